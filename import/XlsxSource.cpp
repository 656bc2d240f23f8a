/*
 * Reads the first sheet of an .xlsx workbook as rows of cells. The constructor opens the archive,
 * finds the first sheet through xl/workbook.xml and its relationships part, loads the shared
 * strings whole into m_strings with offsets in m_starts, and opens the sheet member last. Next
 * then pulls XML tokens from the sheet, with Feed adding a piece whenever the parser runs dry,
 * tracks the open row and cell in member fields, and hands each cell's collected text to EndCell,
 * which converts it by the cell's type. Failures are thrown as ImportError naming the file.
 */
#include "import/XlsxSource.h"

#include "import/ImportError.h"

#include <QFile>
#include <zip.h>

namespace {

// Bytes asked of libzip per read (256 KiB) for the sheet and the shared strings; the XML reader
// gets that much at a time.
constexpr zip_uint64_t kPiece = 1 << 18;
// Workbook and relationship parts are small; a larger one is no workbook of a stock program.
constexpr qint64 kMaxSmallPart = 16 << 20;

// Compares a local name, so a namespace prefix makes no difference.
bool Is(QStringView name, const char *local)
{
    return name == QLatin1String(local);
}

// The first attribute with that local name, or an empty string when there is none; callers treat
// empty as absent.
QString Attribute(const QXmlStreamAttributes &attributes, const char *local)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == QLatin1String(local)) return a.value().toString();
    return {};
}

// Excel writes characters XML cannot carry as _xHHHH_ ("_x000D_" for a carriage return).
QString Unescape(const QString &text)
{
    // Text without any "_x" is returned untouched.
    if (!text.contains(QLatin1String("_x"))) return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs six characters after the underscore: in "a_x000D_b" the match is at i = 1, a
        // carriage return is appended and the loop resumes after the closing underscore, at "b".
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            // A run whose four characters are not hex, such as "_xZZZZ_", is copied as it stands.
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "C12" -> 2; -1 without letters.
int ColumnOf(QStringView reference)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].unicode();
        if (c >= 'a' && c <= 'z')
            column = column * 26 + (c - 'a' + 1);
        else if (c >= 'A' && c <= 'Z')
            column = column * 26 + (c - 'A' + 1);
        else
            break;
        // Letters count in base 26 without a zero digit: "AA" is 1*26+1 = 27, index 26. Past
        // 16384, the last column XFD, the reference is refused, which also keeps a long run of
        // letters from overflowing.
        if (column > 16384) return -1;
    }
    // Parsing stops at the first non-letter, so the row digits are ignored.
    return i == 0 ? -1 : column - 1;
}

// A part named in a relationship, relative to the folder of the part that names it.
QString Resolve(const QString &folder, const QString &target)
{
    // A target starting with "/" is taken from the archive root.
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            // ".." drops the last folder but never climbs above the root: folder "xl" with
            // "../docProps/app.xml" gives "docProps/app.xml".
            if (!parts.isEmpty()) parts.removeLast();
        } else if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

void XlsxSource::ArchiveCloser::operator()(zip *archive) const
{
    // Closes the archive without writing anything back to it.
    zip_discard(archive);
}

void XlsxSource::FileCloser::operator()(zip_file *file) const
{
    zip_fclose(file);
}

QString XlsxSource::ColumnLetters(int index)
{
    QString letters;
    // Bijective base 26: index 27 gives n = 28, last letter 'B', then n = 1, letter 'A', so "AB".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString XlsxSource::ColumnName(int index) const
{
    return ColumnLetters(index);
}

XlsxSource::XlsxSource(const QString &path) : m_path(path)
{
    int code = 0;
    // libzip takes UTF-8 names on every platform (not the ANSI code page of QFile::encodeName on Windows).
    m_archive.reset(zip_open(path.toUtf8().constData(), ZIP_RDONLY, &code));
    if (!m_archive) {
        zip_error_t error;
        // Turns the code zip_open reported into libzip's own message.
        zip_error_init_with_code(&error, code);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ImportError(QStringLiteral("cannot read %1 as a workbook: %2").arg(path, reason));
    }

    // The first sheet in the workbook's order, found through the workbook's relationships.
    QXmlStreamReader workbook(ReadWhole(QStringLiteral("xl/workbook.xml")));
    QString sheetId;
    // Only the first <sheet> in document order is wanted. The "id" matched is the relationship id
    // (r:id), not sheetId, because attributes are matched by local name. A malformed workbook.xml
    // makes atEnd() true and ends in the no-sheet error.
    while (!workbook.atEnd() && sheetId.isEmpty())
        if (workbook.readNext() == QXmlStreamReader::StartElement && Is(workbook.name(), "sheet")) {
            m_sheetName = Attribute(workbook.attributes(), "name");
            sheetId = Attribute(workbook.attributes(), "id");
        }
    if (sheetId.isEmpty()) throw ImportError(QStringLiteral("%1: the workbook has no sheet").arg(path));
    QString sheetPart, stringsPart;
    QXmlStreamReader relations(ReadWhole(QStringLiteral("xl/_rels/workbook.xml.rels")));
    // The whole relationships part is read, since the shared strings entry may come before or
    // after the sheet's; targets are relative to the xl folder.
    while (!relations.atEnd())
        if (relations.readNext() == QXmlStreamReader::StartElement && Is(relations.name(), "Relationship")) {
            const QXmlStreamAttributes a = relations.attributes();
            const QString target = Resolve(QStringLiteral("xl"), Attribute(a, "Target"));
            if (Attribute(a, "Id") == sheetId) sheetPart = target;
            if (Attribute(a, "Type").endsWith(QLatin1String("/sharedStrings"))) stringsPart = target;
        }
    if (sheetPart.isEmpty())
        throw ImportError(QStringLiteral("%1: the workbook does not say where its first sheet is").arg(path));
    // Loaded before the sheet is opened, because EndCell resolves every "s" cell against them;
    // without this part m_starts stays empty and any "s" cell fails the index check.
    if (!stringsPart.isEmpty()) LoadSharedStrings(stringsPart);
    // The sheet stays open for Next to read piece by piece; its uncompressed size becomes
    // BytesTotal.
    m_sheet = OpenMember(sheetPart, &m_total);
}

XlsxSource::~XlsxSource() = default;

QString XlsxSource::Description() const
{
    return QStringLiteral("Excel workbook, sheet \"%1\"").arg(m_sheetName);
}

std::unique_ptr<zip_file, XlsxSource::FileCloser> XlsxSource::OpenMember(const QString &name,
                                                                         qint64 *size) const
{
    const QByteArray utf8 = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    // zip_stat tells whether the member exists and its uncompressed size; the size is 0 when
    // libzip does not know it.
    if (zip_stat(m_archive.get(), utf8.constData(), 0, &stat) != 0)
        throw ImportError(QStringLiteral("%1 is no Excel workbook: it lacks %2").arg(m_path, name));
    if (size) *size = (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
    // The handle reads through m_archive; m_sheet is declared after m_archive, so it is destroyed
    // first.
    std::unique_ptr<zip_file, FileCloser> file(zip_fopen(m_archive.get(), utf8.constData(), 0));
    if (!file)
        throw ImportError(QStringLiteral("%1: cannot read %2: %3")
                              .arg(m_path, name, QString::fromLocal8Bit(zip_strerror(m_archive.get()))));
    return file;
}

QByteArray XlsxSource::ReadWhole(const QString &name) const
{
    qint64 size = 0;
    auto file = OpenMember(name, &size);
    // The cap is checked before the buffer is allocated, so a huge declared size is refused
    // instead of allocated.
    if (size > kMaxSmallPart) throw ImportError(QStringLiteral("%1: %2 is too large").arg(m_path, name));
    QByteArray bytes(size, Qt::Uninitialized);
    // One read for the whole part; a short read is an error rather than a partial document.
    if (zip_fread(file.get(), bytes.data(), zip_uint64_t(size)) != size)
        throw ImportError(QStringLiteral("%1: cannot read %2: %3")
                              .arg(m_path, name, QString::fromLocal8Bit(zip_file_strerror(file.get()))));
    return bytes;
}

// Each <si> is one string: the text of its <t> elements, those of phonetic runs (<rPh>) left out.
void XlsxSource::LoadSharedStrings(const QString &name)
{
    auto file = OpenMember(name);
    QXmlStreamReader xml;
    QByteArray piece(kPiece, Qt::Uninitialized);
    QString current;
    bool inText = false, inPhonetic = false;
    // The reader starts with no data, so the first readNext already reports a premature end, which
    // is when a piece is read; when the member runs out with the document still open, the
    // broken-part error follows.
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.hasError()) {
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                const zip_int64_t n = zip_fread(file.get(), piece.data(), kPiece);
                if (n < 0)
                    throw ImportError(
                        QStringLiteral("%1: cannot read %2: %3")
                            .arg(m_path, name, QString::fromLocal8Bit(zip_file_strerror(file.get()))));
                if (n > 0) {
                    xml.addData(piece.left(n));
                    continue;
                }
            }
            throw ImportError(QStringLiteral("%1: %2 is broken: %3").arg(m_path, name, xml.errorString()));
        }
        if (token == QXmlStreamReader::EndDocument) break;
        if (token == QXmlStreamReader::StartElement) {
            if (Is(xml.name(), "si"))
                current.clear();
            else if (Is(xml.name(), "rPh"))
                inPhonetic = true;
            else if (Is(xml.name(), "t"))
                inText = !inPhonetic;
            else if (Is(xml.name(), "sst")) {
                // uniqueCount only sizes the reservation; counts of 2^24 or more are ignored, and
                // one slot is added for the closing offset.
                const qsizetype count = Attribute(xml.attributes(), "uniqueCount").toLongLong();
                if (count > 0 && count < (1 << 24)) m_starts.reserve(count + 1);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (Is(xml.name(), "t"))
                inText = false;
            else if (Is(xml.name(), "rPh"))
                inPhonetic = false;
            else if (Is(xml.name(), "si")) {
                // Rich-text runs in one <si> each have a <t>, so their texts join into one string.
                m_starts.push_back(m_strings.size());
                m_strings += Unescape(current);
            }
        } else if (token == QXmlStreamReader::Characters && inText) {
            current += xml.text();
        }
    }
    // Closing offset: string i spans m_starts[i] to m_starts[i+1], so n strings need n + 1
    // offsets; "ab", "c" and "" give 0, 2, 3, 3.
    m_starts.push_back(m_strings.size());
}

QString XlsxSource::SharedString(qint64 index) const
{
    // Out-of-range indexes give an empty string; EndCell checks the range first and throws
    // instead.
    if (index < 0 || index + 1 >= qint64(m_starts.size())) return {};
    return m_strings.mid(m_starts[index], m_starts[index + 1] - m_starts[index]);
}

bool XlsxSource::Feed()
{
    QByteArray piece(kPiece, Qt::Uninitialized);
    // m_done counts uncompressed bytes, the same measure as m_total from zip_stat.
    const zip_int64_t n = zip_fread(m_sheet.get(), piece.data(), kPiece);
    if (n < 0)
        throw ImportError(QStringLiteral("%1: cannot read the sheet: %2")
                              .arg(m_path, QString::fromLocal8Bit(zip_file_strerror(m_sheet.get()))));
    // False at the end of the member; Next then reports the sheet as broken.
    if (n == 0) return false;
    piece.truncate(n);
    m_done += n;
    m_xml.addData(piece);
    return true;
}

void XlsxSource::EndCell()
{
    // -1 means no cell is open: a <c> outside a row, or a cell already ended.
    if (m_column < 0) return;
    // Cells may skip columns; the gap fills with default cells, so a lone cell at C gives three
    // cells.
    if (size_t(m_column) >= m_row.cells.size()) m_row.cells.resize(m_column + 1);
    SourceCell &cell = m_row.cells[m_column];
    cell = SourceCell{};
    const QString &t = m_cellType;
    if (t == QLatin1String("s")) {
        bool ok = false;
        const qint64 index = m_cellText.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index + 1 >= qint64(m_starts.size()))
            throw ImportError(
                QStringLiteral("%1: row %2, column %3 points to a shared string that is not there")
                    .arg(m_path)
                    .arg(m_row.line)
                    .arg(ColumnLetters(m_column)));
        cell.text = SharedString(index);
    } else if (t == QLatin1String("inlineStr")) {
        cell.text = Unescape(m_cellText);
    } else if (t == QLatin1String("b")) {
        cell.text =
            m_cellText.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (t.isEmpty() || t == QLatin1String("n")) {
        const QString v = m_cellText.trimmed();
        bool ok = false;
        const double number = v.toDouble(&ok);
        // Text that does not read as a double stays text as it is.
        if (v.isEmpty() || !ok) {
            cell.text = v;
        } else {
            cell.kind = SourceCell::Kind::Number;
            cell.number = number;
            // As a text column shows it: whole numbers without decimals, others to 15 digits.
            cell.text = number == double(qint64(number)) && qAbs(number) < 1e15
                            ? QString::number(qint64(number))
                            : QString::number(number, 'g', 15);
        }
    } else { // str (a formula's text), e (an error such as #N/A), d (a date as text)
        cell.text = Unescape(m_cellText);
    }
    // A further </c> for the same cell is then ignored rather than stored twice.
    m_column = -1;
}

bool XlsxSource::Next(SourceRow &row)
{
    // Tokens are read until a </row> queues a finished row; a premature end means the parser needs
    // more bytes, which Feed supplies.
    while (m_ready.empty()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (m_xml.hasError()) {
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && Feed()) continue;
            // Anything else, including running out of bytes before the document ends, is a broken
            // sheet; the row named is the open one, or the one after the last.
            throw ImportError(QStringLiteral("%1: the sheet is broken near row %2: %3")
                                  .arg(m_path)
                                  .arg(m_inRow ? m_row.line : m_lastRow + 1)
                                  .arg(m_xml.errorString()));
        }
        if (token == QXmlStreamReader::EndDocument) return false;
        const QStringView name = m_xml.name();
        if (token == QXmlStreamReader::StartElement) {
            if (Is(name, "row")) {
                bool ok = false;
                const qint64 r = Attribute(m_xml.attributes(), "r").toLongLong(&ok);
                m_row.line = ok && r > 0 ? r : m_lastRow + 1;
                m_lastRow = m_row.line;
                m_row.cells.clear();
                m_inRow = true;
            } else if (Is(name, "c") && m_inRow) {
                const QXmlStreamAttributes a = m_xml.attributes();
                const int column = ColumnOf(a.value(QLatin1String("r")));
                // Without a usable r, the cell takes the column after those already there.
                m_column = column >= 0 ? column : int(m_row.cells.size());
                m_cellType = a.value(QLatin1String("t")).toString();
                m_cellText.resize(0); // keeps its room for the next cell
            } else if (Is(name, "v")) {
                m_inValue = true;
            } else if (Is(name, "is")) {
                m_inInline = true;
            } else if (Is(name, "rPh")) {
                m_inPhonetic = true;
            } else if (Is(name, "t") && m_inInline && !m_inPhonetic) {
                m_inValue = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (Is(name, "v") || Is(name, "t")) {
                m_inValue = false;
            } else if (Is(name, "is")) {
                m_inInline = false;
            } else if (Is(name, "rPh")) {
                m_inPhonetic = false;
            } else if (Is(name, "c")) {
                EndCell();
            } else if (Is(name, "row")) {
                m_inRow = false;
                m_ready.push_back(std::move(m_row));
                // A fresh row replaces the moved-from one, whose contents are not relied on.
                m_row = SourceRow{};
            }
        } else if (token == QXmlStreamReader::Characters && m_inValue) {
            m_cellText += m_xml.text();
        }
    }
    // Rows leave in the order their </row> was read.
    row = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}
