/*
 * Builds, formats, parses and checks update info files. SignFile fills size, hash and signature
 * from the program bytes, and Format writes the file. ParseUpdateInfo reads a file back with every
 * field range-checked but leaves the signature unchecked. The caller checks it with
 * SignatureValid, which verifies against SignedText, a fixed rebuild of the signed fields that
 * does not depend on the file's layout, comments or key case.
 */
#include "update/UpdateInfo.h"

#include "update/UpdateCrypto.h"
#include "update/UpdateVersion.h"

#include <QList>
#include <QMap>
#include <QStringDecoder>

namespace {

const QByteArray kSection = "[update]";
// Prefixes the signed text, so a signature only matches text built in this exact form.
const QByteArray kSignedTag = "qen-update-info/1\n";

// Returns false so callers can write "return Fail(...), std::nullopt" in one statement.
bool Fail(QString *error, const QString &why)
{
    if (error) *error = why;
    return false;
}

bool IsHex(const QByteArray &s)
{
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Editors on Windows save text with a byte-order mark, or as UTF-16 ("Unicode"): read as UTF-8
// without the mark. The signature covers the fields, not the file's bytes.
QByteArray WithoutByteOrderMark(const QByteArray &text)
{
    // Detection relies on a byte-order mark. Without one the text is returned unchanged and read
    // as UTF-8.
    const auto encoding = QStringConverter::encodingForData(text);
    if (!encoding) return text;
    QStringDecoder decoder(*encoding); // drops the mark
    return QString(decoder.decode(text)).toUtf8();
}

} // namespace

// Holds the same field lines as Format minus the signature, always in this order. Date is signed
// even when it is empty.
QByteArray UpdateInfo::SignedText() const
{
    QByteArray text = kSignedTag;
    text += "Version=" + version.toUtf8() + '\n';
    text += "Date=" + date.toUtf8() + '\n';
    text += "Size=" + QByteArray::number(size) + '\n';
    text += "Sha256=" + sha256.toHex() + '\n';
    return text;
}

QByteArray UpdateInfo::Format() const
{
    // The section is written as [Update]; the parser lowercases section lines, so it matches
    // kSection.
    QByteArray text = "; qen update info. The signature covers Version, Date, Size and Sha256.\n[Update]\n";
    text += "Version=" + version.toUtf8() + '\n';
    text += "Date=" + date.toUtf8() + '\n';
    text += "Size=" + QByteArray::number(size) + '\n';
    text += "Sha256=" + sha256.toHex() + '\n';
    text += "Signature=" + signature.toBase64() + '\n';
    return text;
}

bool UpdateInfo::SignatureValid(const QByteArray &publicKey) const
{
    return VerifyDetached(SignedText(), signature, publicKey);
}

void UpdateInfo::SignFile(const QByteArray &program, const QByteArray &secretKey)
{
    // Size and hash must be set before SignedText runs, because it reads them.
    size = program.size();
    sha256 = Sha256(program);
    signature = SignDetached(SignedText(), secretKey);
}

std::optional<UpdateInfo> ParseUpdateInfo(const QByteArray &text, QString *error)
{
    if (text.size() > kMaxInfoFileBytes)
        return Fail(error, QStringLiteral("info file too large")), std::nullopt;

    QMap<QByteArray, QByteArray> values;
    bool inSection = false, sawSection = false;
    // Each line is trimmed, so "\r\n" line ends work as well.
    const QList<QByteArray> lines = WithoutByteOrderMark(text).split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            // Any other section stops reading keys. A second [Update] section adds to the same
            // map, so a key repeated there counts as given twice.
            inSection = line.toLower() == kSection;
            sawSection = sawSection || inSection;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf('=');
        // eq is -1 when there is no '=' and 0 when the key is empty. The reported number is
        // 1-based and counts lines after the byte-order mark is removed.
        if (eq <= 0) return Fail(error, QStringLiteral("line %1 is not key=value").arg(n + 1)), std::nullopt;
        const QByteArray key = line.left(eq).trimmed().toLower();
        if (values.contains(key))
            return Fail(error, QStringLiteral("key %1 given twice").arg(QString::fromUtf8(key))),
                   std::nullopt;
        values.insert(key, line.mid(eq + 1).trimmed());
    }
    if (!sawSection) return Fail(error, QStringLiteral("no [Update] section")), std::nullopt;
    for (const char *key : {"version", "size", "sha256", "signature"})
        if (!values.contains(key))
            return Fail(error, QStringLiteral("%1 missing").arg(QLatin1String(key))), std::nullopt;

    UpdateInfo info;
    info.version = QString::fromUtf8(values.value("version"));
    if (!IsValidVersion(info.version)) return Fail(error, QStringLiteral("bad version")), std::nullopt;
    // Date is optional; a missing key yields an empty string.
    info.date = QString::fromUtf8(values.value("date"));

    const QByteArray size = values.value("size");
    // At most 12 digits keeps toLongLong from overflowing. Example: "1843200" passes, "-5" and
    // "1e6" fail the digit check, and "0" fails the > 0 test.
    bool ok = !size.isEmpty() && size.size() <= 12;
    for (char c : size)
        ok = ok && c >= '0' && c <= '9';
    if (ok) info.size = size.toLongLong(&ok);
    if (!ok || info.size <= 0 || info.size > kMaxProgramBytes)
        return Fail(error, QStringLiteral("bad size")), std::nullopt;

    const QByteArray hash = values.value("sha256");
    // Exactly 64 hex digits are required, so fromHex always yields 32 bytes.
    if (hash.size() != 2 * kSha256Bytes || !IsHex(hash))
        return Fail(error, QStringLiteral("bad sha256")), std::nullopt;
    info.sha256 = QByteArray::fromHex(hash);

    const auto signature =
        QByteArray::fromBase64Encoding(values.value("signature"), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != kSignatureBytes)
        return Fail(error, QStringLiteral("bad signature field")), std::nullopt;
    info.signature = signature.decoded;
    return info;
}
