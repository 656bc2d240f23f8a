/*
 * Imports a stock file for one merchant, replacing all of that merchant's rows in Sys_Stock.
 * Import opens the file and reads its header into a Header that maps file columns to stock
 * columns. Unless it is a dry run, it then takes a transaction, locks the merchant's row, deletes
 * its stock and sets up an Inserter. Every later non-blank row goes through Checker, which turns
 * its cells into values in StockColumns order or into Problems; good rows are batched into
 * multi-row INSERTs. Only an outcome of Imported flushes the last batch and commits.
 */
#include "import/StockImport.h"

#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/untPublic.h"
#include "import/GbkCodec.h"
#include "import/ImportError.h"
#include "import/StockColumns.h"
#include "import/StockFile.h"
#include "import/StockNumber.h"
#include "server/embedded/EmbeddedServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <optional>

namespace StockImport {

namespace {

// ShopNo, ShopName and State, then the file's columns.
constexpr int kValuesPerRow = 3 + StockColumns::Count;
// SQL Server takes at most 2100 parameters in one statement, and parses a long one faster than
// many short ones. The embedded engine runs one prepared statement again and again, where ten rows
// a statement do as well as any larger number.
constexpr int kServerParameters = 2000;
// With 16 values a row, 160 parameters make 10 rows a statement on the embedded engine, and 2000
// make 125 on SQL Server.
constexpr int kEmbeddedParameters = 160;
// Progress is told every 4096 non-blank rows and once after the last.
constexpr qint64 kProgressRows = 4096;

// A merchant is visible when its trimmed State equals this; the flag becomes the State of every
// row imported.
const QString Online = QStringLiteral("已上线");

// A value as a message quotes it: at most 40 characters.
QString Quoted(const QString &text)
{
    // E.g. a 50-character value shows as its first 40 characters followed by ...
    return QLatin1Char('"') + (text.size() > 40 ? text.left(40) + QStringLiteral("...") : text) +
           QLatin1Char('"');
}

QString CodePoint(const QString &text, qsizetype at)
{
    // A surrogate pair is named by its full code point and both its halves; a lone surrogate is
    // named by itself, padded to at least four hex digits.
    const char32_t c = at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()
                           ? QChar::surrogateToUcs4(text[at], text[at + 1])
                           : text[at].unicode();
    const QString character = c > 0xFFFF ? text.mid(at, 2) : text.mid(at, 1);
    return QStringLiteral("\"%1\" (U+%2)").arg(character).arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

bool IsBlank(const SourceRow &row)
{
    // An Undecodable cell counts as content though its text is empty, so its row is checked and
    // reported rather than skipped.
    for (const SourceCell &cell : row.cells)
        if (cell.kind == SourceCell::Kind::Undecodable || !TrimText(cell.text).isEmpty()) return false;
    return true;
}

// The header row: which stock column each of the file's columns fills.
struct Header {
    std::vector<int> columnOf; // by file column; -1 for a column not imported
    QStringList titles;        // by file column, trimmed
    // Non-empty titles that name no stock column, each with its column, for the report.
    QStringList ignored;
};

Header ReadHeader(RowSource &source, const QString &file)
{
    SourceRow row;
    // Blank rows before the header are skipped; the first row with content is the header.
    do {
        if (!source.Next(row)) throw ImportError(QStringLiteral("%1 holds no rows").arg(file));
    } while (IsBlank(row));
    Header header;
    std::vector<int> fileColumn(StockColumns::Count, -1);
    for (size_t i = 0; i < row.cells.size(); ++i) {
        const QString title = TrimText(row.cells[i].text);
        const int id = StockColumns::Find(title);
        header.titles << title;
        header.columnOf.push_back(id);
        const QString where = QStringLiteral("column %1").arg(source.ColumnName(int(i)));
        if (id < 0) {
            if (!title.isEmpty()) header.ignored << QStringLiteral("%1 (%2)").arg(title, where);
            continue;
        }
        // Two file columns naming the same stock column refuse the file, and the message names
        // both.
        if (fileColumn[id] >= 0)
            throw ImportError(QStringLiteral("%1, %2 %3: columns %4 and %5 both name %6")
                                  .arg(file, source.LineWord())
                                  .arg(row.line)
                                  .arg(source.ColumnName(fileColumn[id]), source.ColumnName(int(i)),
                                       StockColumns::Label(id)));
        fileColumn[id] = int(i);
    }
    // Every title empty or unknown means the first row is data, not a header.
    if (std::count(header.columnOf.begin(), header.columnOf.end(), -1) == qsizetype(header.columnOf.size())) {
        QStringList names;
        for (int id = 0; id < StockColumns::Count; ++id)
            names << StockColumns::Label(id);
        throw ImportError(QStringLiteral("%1: its first row is no header: it names none of the stock columns "
                                         "(%2)")
                              .arg(file, names.join(QStringLiteral(", "))));
    }
    // Only these two must have a column; any other stock column may be absent and stays NULL.
    for (const int id : {StockColumns::GoodsNo, StockColumns::GoodsName})
        if (fileColumn[id] < 0)
            throw ImportError(QStringLiteral("%1: no column for %2, which every row needs")
                                  .arg(file, StockColumns::Label(id)));
    return header;
}

class Checker {
public:
    Checker(const RowSource &source, const Header &header) : m_source(source), m_header(header) {}

    // The row's values in the order of StockColumns (NULL for an empty one); false with problems.
    bool Check(const SourceRow &row, QVariantList &values, QList<Problem> &problems) const
    {
        // Every value starts NULL, so a column absent from the file or empty stays NULL.
        values.fill(QVariant(), StockColumns::Count);
        const qsizetype before = problems.size();
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const SourceCell &cell = row.cells[i];
            // A cell under a header naming no column is ignored; a cell beyond the header's last
            // column is a problem unless it is empty.
            const int id = i < m_header.columnOf.size() ? m_header.columnOf[i] : -1;
            if (id >= 0) {
                CheckCell(row, int(i), id, cell, values[id], problems);
            } else if (i >= m_header.columnOf.size() &&
                       (cell.kind == SourceCell::Kind::Undecodable || !TrimText(cell.text).isEmpty())) {
                problems << At(row, int(i),
                               QStringLiteral("a value in a column without a header: %1")
                                   .arg(Quoted(TrimText(cell.text))));
            }
        }
        for (const int id : {StockColumns::GoodsNo, StockColumns::GoodsName}) {
            // ReadHeader made sure both columns exist, so this is a valid file column index.
            const int column = int(std::find(m_header.columnOf.begin(), m_header.columnOf.end(), id) -
                                   m_header.columnOf.begin());
            // A problem already reported for that cell, such as undecodable or too wide, keeps it
            // from also being reported as empty.
            const bool reported =
                std::any_of(problems.begin() + before, problems.end(),
                            [&](const Problem &p) { return p.where == Where(row, column); });
            if (values[id].isNull() && !reported)
                problems << At(row, column,
                               id == StockColumns::GoodsNo ? QStringLiteral("the goods number is empty")
                                                           : QStringLiteral("the goods name is empty"));
        }
        // Only problems added for this row count, so the list may hold earlier ones.
        return problems.size() == before;
    }

private:
    void CheckCell(const SourceRow &row, int column, int id, const SourceCell &cell, QVariant &value,
                   QList<Problem> &problems) const
    {
        if (cell.kind == SourceCell::Kind::Undecodable) {
            problems << At(row, column,
                           QStringLiteral("bytes that are not valid %1").arg(m_source.EncodingName()));
            return;
        }
        const QString text = TrimText(cell.text);
        if (StockColumns::IsNumber(id)) {
            // A workbook's numeric cell is taken as it is, while text is parsed. Messages quote
            // the trimmed text, which for a Number cell is its shortest decimal form.
            const StockNumber n = cell.kind == SourceCell::Kind::Number ? StockNumber::FromDouble(cell.number)
                                                                        : StockNumber::Parse(text);
            switch (n.status) {
            case StockNumber::Status::Ok:
                value = n.value;
                break;
            case StockNumber::Status::Empty:
                break;
            case StockNumber::Status::NotANumber:
                problems << At(row, column, QStringLiteral("not a number: %1").arg(Quoted(text)));
                break;
            case StockNumber::Status::Negative:
                problems << At(row, column, QStringLiteral("a negative number: %1").arg(Quoted(text)));
                break;
            case StockNumber::Status::TooLarge:
                problems << At(
                    row, column,
                    QStringLiteral("too large: %1 (at most 16 digits before the point)").arg(Quoted(text)));
                break;
            }
            return;
        }
        qsizetype bad = 0;
        // Width counts GBK bytes: e.g. 商品编号 is 4 characters of 2 bytes, 8 bytes against GoodsNo's
        // 50. A character beyond the BMP fails, as its surrogates have no width, and an empty text
        // stays NULL.
        const int width = GbkCodec::Instance().Width(text, &bad);
        const int limit = StockColumns::Get(id).width;
        if (width < 0)
            problems << At(
                row, column,
                QStringLiteral("text GBK cannot hold: %1 in %2").arg(CodePoint(text, bad), Quoted(text)));
        else if (width > limit)
            problems << At(row, column,
                           QStringLiteral("too wide: %1 GBK bytes where the column holds %2: %3")
                               .arg(width)
                               .arg(limit)
                               .arg(Quoted(text)));
        else if (!text.isEmpty())
            value = text;
    }

    QString Where(const SourceRow &row, int column) const
    {
        const QString title =
            size_t(column) < size_t(m_header.titles.size()) ? m_header.titles[column] : QString();
        return QStringLiteral("%1 %2, column %3%4")
            .arg(m_source.LineWord())
            .arg(row.line)
            .arg(m_source.ColumnName(column),
                 title.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(title));
    }

    Problem At(const SourceRow &row, int column, const QString &text) const
    {
        return {row.line, Where(row, column), text};
    }

    const RowSource &m_source;
    const Header &m_header;
};

// Multi-row INSERTs of the checked rows, as many rows a statement as the engine takes parameters.
class Inserter {
public:
    // m_rowsPerStatement counts whole rows, rounded down.
    Inserter(Connection &connection, const QString &shopNo, const QVariant &shopName, bool visible)
        : m_connection(connection), m_shop{shopNo, shopName, visible},
          m_rowsPerStatement((connection.IsEmbedded() ? kEmbeddedParameters : kServerParameters) /
                             kValuesPerRow)
    {
        m_values.reserve(m_rowsPerStatement * kValuesPerRow);
    }

    void Add(const QVariantList &row)
    {
        // Three shop values, then the row's Count values, in the column order Text lists.
        m_values << m_shop << row;
        if (++m_rows == m_rowsPerStatement) Flush();
    }

    void Flush()
    {
        if (m_rows == 0) return;
        // The text for a full batch is built once and kept; a short final batch builds its own.
        if (m_rows == m_rowsPerStatement && !m_fullText.isEmpty())
            m_connection.Run(m_fullText, m_values);
        else {
            const QString text = Text(m_rows);
            m_connection.Run(text, m_values);
            if (m_rows == m_rowsPerStatement) m_fullText = text;
        }
        m_values.clear();
        m_rows = 0;
    }

private:
    static QString Text(int rows)
    {
        QStringList columns{QStringLiteral("ShopNo"), QStringLiteral("ShopName"), QStringLiteral("State")};
        for (int id = 0; id < StockColumns::Count; ++id)
            columns << QLatin1String(StockColumns::Get(id).name);
        // E.g. two rows give INSERT INTO Sys_Stock (ShopNo,ShopName,State,GoodsNo,...,MoreNo)
        // VALUES (?,...),(?,...), with sixteen markers a row.
        const QString row = QLatin1Char('(') +
                            QStringList(kValuesPerRow, QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
        return QStringLiteral("INSERT INTO Sys_Stock (%1) VALUES ").arg(columns.join(QLatin1Char(','))) +
               QStringList(rows, row).join(QLatin1Char(','));
    }

    Connection &m_connection;
    const QVariantList m_shop;
    const int m_rowsPerStatement;
    QVariantList m_values;
    int m_rows = 0;
    QString m_fullText;
};

qint64 Count(Connection &connection, const QString &text, const QVariantList &values)
{
    ResultRows rows;
    connection.Run(text, values, &rows);
    // Takes the first column of the first row, as a COUNT(*) returns it.
    return rows.rows.at(0).at(0).toLongLong();
}

// On the embedded engine the search index is told of the whole replacement at once rather than row by
// row through its triggers. Its sort indexes are made anew when the rows replaced are a third of the
// stock or more (the new rows estimated from the file's size, at a generous 200 bytes a row).
EmbeddedServer::StockReplacement EmbeddedReplacement(Connection &connection, const QString &shopNo,
                                                     const QString &file)
{
    // Without that trigger, a default StockReplacement is returned.
    if (Count(connection,
              QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
                             "'Sys_Stock_TextInsert'"),
              {}) == 0)
        return {};
    const qint64 old =
        Count(connection, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo=?"), {shopNo});
    const qint64 all = Count(connection, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock"), {});
    const qint64 coming = QFileInfo(file).size() / 200;
    // E.g. a 2,000,000-byte file estimates 10000 new rows. With 1000 old rows of 50000, (1000 +
    // 10000) * 3 = 33000 is compared against 50000 - 1000 + 10000 = 59000, so the test is false.
    return EmbeddedServer::ReplaceStockStatements((old + coming) * 3 >= all - old + coming);
}

void RunEach(Connection &connection, const QStringList &statements, const QString &shopNo)
{
    // A statement with a parameter marker gets the merchant number as its one parameter; others
    // get none.
    for (const QString &statement : statements)
        connection.Run(statement,
                       statement.contains(QLatin1Char('?')) ? QVariantList{shopNo} : QVariantList{});
}

} // namespace

Report Import(Connection &connection, const Options &options,
              const std::function<void(const Progress &)> &progress)
{
    QElapsedTimer clock;
    clock.start();
    Report report;
    // Opening the file and reading its header come before any write, so a file refused here
    // changes nothing in the database.
    const std::unique_ptr<RowSource> source = OpenStockFile(options.file, options.encoding);
    report.format = source->Description();
    const Header header = ReadHeader(*source, options.file);
    report.ignoredColumns = header.ignored;

    // An import writes far more than the embedded engine's page cache holds; with a rollback journal
    // it would then lock every reader out of the file until it commits. With a write-ahead log the
    // others go on reading the old stock meanwhile. The file keeps this mode from now on; asking
    // for it again would wait for every other connection to let go of the file.
    if (!options.dryRun && connection.IsEmbedded()) {
        ResultRows mode;
        connection.Run(QStringLiteral("PRAGMA journal_mode"), {}, &mode);
        if (mode.rows.at(0).at(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            connection.Run(QStringLiteral("PRAGMA journal_mode=WAL"), {});
    }
    // The merchant's row is locked for the whole import (a dummy update), so that its state cannot
    // change half-way and a second import of the same merchant waits for this one.
    const QString given = TrimText(options.shopNo);
    std::optional<DbTransaction> transaction;
    if (!options.dryRun) {
        transaction.emplace(connection);
        // Run's count of changed rows tells whether the merchant exists.
        if (connection.Run(QStringLiteral("UPDATE Sys_Shop SET State=State WHERE ShopNo=?"), {given}) == 0)
            throw ImportError(QStringLiteral("there is no merchant %1").arg(given));
    }
    ResultRows shop;
    // A dry run takes no lock and finds the merchant only here; from now on the stored, trimmed
    // ShopNo is used, not the given text.
    connection.Run(QStringLiteral("SELECT ShopNo, ShopName, State FROM Sys_Shop WHERE ShopNo=?"), {given},
                   &shop);
    if (shop.rows.empty()) throw ImportError(QStringLiteral("there is no merchant %1").arg(given));
    report.shopNo = TrimText(shop.rows[0][0].toString());
    // A NULL name stays NULL in every row written.
    const QVariant shopName =
        shop.rows[0][1].isNull() ? QVariant() : QVariant(TrimText(shop.rows[0][1].toString()));
    report.shopName = shopName.toString();
    report.visible = TrimText(shop.rows[0][2].toString()) == Online;

    std::optional<Inserter> inserter;
    EmbeddedServer::StockReplacement replacement;
    if (options.dryRun) {
        ResultRows count;
        connection.Run(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo=?"), {report.shopNo},
                       &count);
        // A dry run reports the rows a real import would replace, deleting nothing.
        report.replaced = count.rows.at(0).at(0).toLongLong();
    } else {
        if (connection.IsEmbedded())
            replacement = EmbeddedReplacement(connection, report.shopNo, options.file);
        // The before statements run ahead of the DELETE and the after statements just before the
        // commit, so the two bracket the whole replacement.
        RunEach(connection, replacement.before, report.shopNo);
        // The DELETE's changed-row count is the number replaced.
        report.replaced =
            connection.Run(QStringLiteral("DELETE FROM Sys_Stock WHERE ShopNo=?"), {report.shopNo});
        inserter.emplace(connection, report.shopNo, shopName, report.visible);
    }

    const Checker checker(*source, header);
    SourceRow row;
    QVariantList values;
    QList<Problem> problems;
    auto tell = [&] {
        if (progress)
            progress({report.rows, source->BytesDone(), source->BytesTotal(), clock.elapsed() / 1000.0});
    };
    while (source->Next(row)) {
        // Blank rows are neither counted nor checked.
        if (IsBlank(row)) continue;
        ++report.rows;
        problems.clear();
        if (checker.Check(row, values, problems)) {
            ++report.imported;
            // Add copies the values into its batch, so the list is reused for the next row.
            if (inserter) inserter->Add(values);
        } else {
            ++report.badRows;
            report.problemCount += problems.size();
            // problemCount counts every problem; the report keeps only the first problemLimit of
            // them.
            for (const Problem &p : problems)
                if (report.problems.size() < options.problemLimit) report.problems << p;
            // Later good rows are still counted, so the report tells how many rows were good.
            if (!options.skipBad) inserter.reset(); // the file is refused: no use writing more
        }
        if (report.rows % kProgressRows == 0) tell();
    }
    tell();

    // Refused comes before Empty, so with skipBad a file whose every row is bad ends as Empty.
    if (report.badRows > 0 && !options.skipBad)
        report.outcome = Report::Outcome::Refused;
    else if (report.imported == 0)
        report.outcome = Report::Outcome::Empty;
    else if (options.dryRun)
        report.outcome = Report::Outcome::Checked;
    else {
        // inserter is set on this branch: it is not a dry run, and inserter is reset only when the
        // outcome is Refused.
        inserter->Flush();
        RunEach(connection, replacement.after, report.shopNo);
        transaction->Commit();
        report.outcome = Report::Outcome::Imported;
    }
    report.seconds = clock.elapsed() / 1000.0;
    return report;
}

} // namespace StockImport
