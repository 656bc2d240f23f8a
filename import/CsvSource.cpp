/*
 * Opens a CSV file and hands its records out as decoded cells. The constructor settles everything
 * before the first row: it refuses UTF-16 by its byte-order mark, picks UTF-8 or GBK and skips a
 * UTF-8 mark. It then chooses the separator from the first 64 KiB and gives the file, positioned
 * after any mark, to a CsvParser. Next decodes each field's bytes, marking bytes invalid in the
 * chosen encoding as Undecodable rather than failing the file.
 */
#include "import/CsvSource.h"

#include "import/CsvParser.h"
#include "import/GbkCodec.h"
#include "import/ImportError.h"
#include "import/StockColumns.h"

#include <QBuffer>

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool IsAscii(const std::string &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when invalid, -1 when cut short.
int Utf8Sequence(const unsigned char *p, qsizetype n)
{
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    int length = 0;
    // Only the second byte's range narrows: E0 and F0 shut out overlong forms, ED surrogates, F4
    // values above U+10FFFF; later bytes may be any continuation byte.
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        // Running short yields -1 only when the bytes so far are valid, so a sequence cut at a
        // piece boundary can be finished by the next piece.
        if (i >= n) return -1;
        const unsigned char c = p[i];
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
    }
    return length;
}

// Whether the whole file is UTF-8, read a piece at a time.
bool FileIsUtf8(QFile &file)
{
    QByteArray carry;
    for (;;) {
        QByteArray piece = file.read(1 << 20);
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw ImportError(QStringLiteral("cannot read the file: %1").arg(file.errorString()));
            // A sequence still carried at the end means the file stops inside a character.
            return carry.isEmpty();
        }
        piece.prepend(carry);
        carry.clear();
        const auto *p = reinterpret_cast<const unsigned char *>(piece.constData());
        qsizetype i = 0;
        while (i < piece.size()) {
            const int length = Utf8Sequence(p + i, piece.size() - i);
            if (length == 0) return false;
            if (length < 0) {
                carry = piece.mid(i);
                break;
            }
            i += length;
        }
    }
}

// The separator that makes the most cells of the first record name a stock column; comma on a tie.
char DetectSeparator(const QByteArray &head, TextEncoding encoding)
{
    char best = ',';
    int bestNames = -1;
    for (const char separator : {',', '\t', ';'}) {
        // QBuffer needs an array it may write to, so each try reads its own copy of the head.
        QByteArray copy = head;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        CsvParser parser(buffer, separator);
        std::vector<std::string> fields;
        qsizetype count = 0;
        qint64 line = 0;
        int names = 0;
        try {
            if (!parser.Next(fields, count, line)) return ',';
        } catch (const ImportError &) {
            continue; // a quote the first piece cuts off; another separator may do
        }
        for (qsizetype i = 0; i < count; ++i) {
            QString text;
            if (encoding == TextEncoding::Gbk) {
                if (!GbkCodec::Instance().Decode(
                        QByteArrayView(fields[i].data(), qsizetype(fields[i].size())), text))
                    continue;
            } else {
                text = QString::fromUtf8(fields[i].data(), qsizetype(fields[i].size()));
            }
            if (StockColumns::Find(text) >= 0) ++names;
        }
        // Strictly greater, with comma tried first and bestNames starting at -1, keeps comma on a
        // tie. E.g. a header GoodsNo;Qty finds 0 names by comma or tab and 2 by semicolon.
        if (names > bestNames) {
            best = separator;
            bestNames = names;
        }
    }
    return best;
}

} // namespace

bool IsValidUtf8(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size;) {
        const int length = Utf8Sequence(p + i, size - i);
        // Unlike FileIsUtf8, a sequence cut short is invalid here, as the field is whole.
        if (length <= 0) return false;
        i += length;
    }
    return true;
}

CsvSource::CsvSource(const QString &path, TextEncoding encoding) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString()));
    m_size = m_file.size();
    // peek leaves the position at the start, so FileIsUtf8 scans the whole file.
    const QByteArray start = m_file.peek(4);
    if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
        throw ImportError(QStringLiteral("%1 is UTF-16 text; save it as CSV in UTF-8 or GBK").arg(path));
    const bool bom = start.startsWith(kBom);
    m_encoding = encoding;
    if (encoding == TextEncoding::Auto) {
        m_detected = true;
        // With a mark the scan is skipped; without one, a single invalid sequence anywhere makes
        // the file GBK.
        m_encoding = bom || FileIsUtf8(m_file) ? TextEncoding::Utf8 : TextEncoding::Gbk;
    }
    m_start = bom && m_encoding == TextEncoding::Utf8 ? 3 : 0;
    // Needed after the scan, which leaves the file at its end.
    if (!m_file.seek(m_start))
        throw ImportError(QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString()));
    // peek does not move the position, so the parser also starts at m_start.
    m_separator = DetectSeparator(m_file.peek(1 << 16), m_encoding);
    m_parser = std::make_unique<CsvParser>(m_file, m_separator);
}

CsvSource::~CsvSource() = default;

qint64 CsvSource::BytesDone() const
{
    // The parser counts from where it was handed the file, so the skipped mark is added back.
    return m_start + m_parser->BytesDone();
}

QString CsvSource::EncodingName() const
{
    return m_encoding == TextEncoding::Gbk ? QStringLiteral("GBK") : QStringLiteral("UTF-8");
}

QString CsvSource::Description() const
{
    const QString encoding = EncodingName();
    const QString separator = m_separator == ','   ? QStringLiteral("comma")
                              : m_separator == ';' ? QStringLiteral("semicolon")
                                                   : QStringLiteral("tab");
    return QStringLiteral("CSV, %1%2, %3-separated")
        .arg(encoding, m_detected ? QStringLiteral(" (detected)") : QString(), separator);
}

void CsvSource::Decode(const std::string &bytes, SourceCell &cell) const
{
    cell.kind = SourceCell::Kind::Text;
    const char *data = bytes.data();
    const qsizetype size = qsizetype(bytes.size());
    // ASCII bytes read the same in both encodings.
    if (IsAscii(bytes)) {
        cell.text = QString::fromLatin1(data, size);
    } else if (m_encoding == TextEncoding::Gbk) {
        if (!GbkCodec::Instance().Decode(QByteArrayView(data, size), cell.text)) {
            cell.kind = SourceCell::Kind::Undecodable;
            cell.text.clear();
        }
    } else if (IsValidUtf8(data, size)) {
        cell.text = QString::fromUtf8(data, size);
    } else {
        cell.kind = SourceCell::Kind::Undecodable;
        cell.text.clear();
    }
}

bool CsvSource::Next(SourceRow &row)
{
    qsizetype count = 0;
    if (!m_parser->Next(m_fields, count, row.line)) return false;
    // m_fields may hold more strings than this record has; only count of them are decoded.
    row.cells.resize(count);
    for (qsizetype i = 0; i < count; ++i)
        Decode(m_fields[i], row.cells[i]);
    return true;
}
