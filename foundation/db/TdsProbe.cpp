/*
 * Asks a SQL Server over a plain TCP socket whether it would encrypt, by sending one PRELOGIN
 * packet and reading the ENCRYPTION option from its reply. PreLoginMessage builds the packet.
 * ProbeTdsEncryption sends it and gathers reply bytes until the length given in the header has
 * arrived, and EncryptionOption walks the reply's option table. A timeout at any step, or a reply
 * without a readable option, gives Unknown.
 */
#include "foundation/db/TdsProbe.h"

#include <QByteArray>
#include <QTcpSocket>
#include <algorithm>

namespace {

constexpr char PreLogin = 0x12;
constexpr char TabularResult = 0x04;
constexpr char EndOfMessage = 0x01;
constexpr unsigned char OptionVersion = 0x00;
constexpr unsigned char OptionEncryption = 0x01;
constexpr unsigned char OptionsEnd = 0xFF;
// The ENCRYPTION option's values: off (the login alone would be encrypted), on, not supported, required.
constexpr unsigned char EncryptOff = 0x00;
constexpr unsigned char EncryptOn = 0x01;
constexpr unsigned char EncryptNotSupported = 0x02;
constexpr int HeaderSize = 8;

void AppendBigEndian16(QByteArray &bytes, int value)
{
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
}

int BigEndian16(const QByteArray &bytes, qsizetype at)
{
    return (int(uchar(bytes.at(at))) << 8) | int(uchar(bytes.at(at + 1)));
}

// PRELOGIN with the client's version (zero: not meaningful to the server) and "encryption on".
QByteArray PreLoginMessage()
{
    // Two 5-byte table entries (token, 2-byte offset, 2-byte length) plus the end byte make 11, so
    // the version data starts at offset 11 and the encryption byte at 11 + 6 = 17.
    const int optionTable = 2 * 5 + 1;
    QByteArray payload;
    payload.append(char(OptionVersion));
    AppendBigEndian16(payload, optionTable);
    AppendBigEndian16(payload, 6);
    payload.append(char(OptionEncryption));
    AppendBigEndian16(payload, optionTable + 6);
    AppendBigEndian16(payload, 1);
    payload.append(char(OptionsEnd));
    // Six zero bytes of version data, followed by the single encryption byte.
    payload.append(6, '\0');
    payload.append(char(EncryptOn));

    QByteArray packet;
    packet.append(PreLogin);
    packet.append(EndOfMessage);
    // The length covers header and payload: 8 + (11 + 6 + 1) = 26 bytes.
    AppendBigEndian16(packet, HeaderSize + int(payload.size()));
    packet.append(4, '\0'); // process id, packet number, window
    return packet + payload;
}

// The server's ENCRYPTION option from its PRELOGIN answer (a whole packet, header included); -1 when
// the answer holds none.
int EncryptionOption(const QByteArray &packet)
{
    if (packet.size() < HeaderSize || packet.at(0) != TabularResult) return -1;
    const QByteArray payload = packet.mid(HeaderSize);
    // Offsets in the table count from the start of the payload, which is why the header is cut off
    // first; the walk stops at the end marker or when fewer than five bytes remain.
    for (qsizetype at = 0; at + 5 <= payload.size() && uchar(payload.at(at)) != OptionsEnd; at += 5) {
        if (uchar(payload.at(at)) != OptionEncryption) continue;
        const int offset = BigEndian16(payload, at + 1);
        const int length = BigEndian16(payload, at + 3);
        // An offset that points past the payload gives -1 rather than a read outside it.
        if (length < 1 || offset >= payload.size()) return -1;
        return uchar(payload.at(offset));
    }
    return -1;
}

} // namespace

TdsEncryption ProbeTdsEncryption(const QString &host, int port, int timeoutSeconds)
{
    // A timeout below one second is raised to one; each of the waits below gets the whole time, so
    // the probe can take several times this in all.
    const int waitMs = std::max(timeoutSeconds, 1) * 1000;
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    if (!socket.waitForConnected(waitMs)) return TdsEncryption::Unknown;
    socket.write(PreLoginMessage());
    if (!socket.waitForBytesWritten(waitMs)) return TdsEncryption::Unknown;

    QByteArray answer;
    // Bytes 2 and 3 of the header give the packet's total length; the size check comes first so
    // that length is read only once the header has arrived.
    while (answer.size() < HeaderSize || answer.size() < BigEndian16(answer, 2)) {
        if (!socket.waitForReadyRead(waitMs)) return TdsEncryption::Unknown;
        answer += socket.readAll();
    }
    socket.abort();
    // Bytes past the stated length are dropped before the option table is read.
    const int option = EncryptionOption(answer.left(BigEndian16(answer, 2)));
    if (option < 0) return TdsEncryption::Unknown;
    // Off and not-supported count as NotOffered; every other value, including on, counts as
    // Offered.
    return option == EncryptOff || option == EncryptNotSupported ? TdsEncryption::NotOffered
                                                                 : TdsEncryption::Offered;
}
