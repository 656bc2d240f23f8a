#pragma once
#include "import/CsvSource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// A merchant's stock replaced by the rows of a stock file (CSV or Excel workbook), checked on the
// way in. The whole replacement is one transaction: the old stock stays until the new one is
// committed, and a failure leaves it as it was. See README.md, "Importing stock".
namespace StockImport {

struct Options {
    QString shopNo;
    QString file;
    TextEncoding encoding = TextEncoding::Auto;
    bool skipBad = false; // import the good rows of a file with bad ones
    bool dryRun = false;  // check and count, write nothing
    int problemLimit = 50;
};

// What is wrong with one cell (or a row), where the file has it.
struct Problem {
    qint64 line = 0;
    QString where; // "line 12, column 3 (商品名称)"
    QString text;  // "too wide: 104 GBK bytes where the column holds 100"
    QString ToString() const { return where + QStringLiteral(": ") + text; }
};

struct Progress {
    qint64 rows = 0; // data rows read
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    double seconds = 0;
};

struct Report {
    enum class Outcome {
        Imported, // the new stock is committed
        Checked,  // a dry run that would have imported
        Refused,  // rows with problems, and no skipBad: nothing changed
        Empty     // no row to import: nothing changed
    };
    Outcome outcome = Outcome::Refused;
    QString format; // how the file was read
    QString shopNo, shopName;
    bool visible = false; // the rows are visible to the other merchants (the merchant is online)
    QStringList ignoredColumns;
    qint64 rows = 0;     // data rows read; blank rows are not counted
    qint64 imported = 0; // good rows: written, or that would be
    qint64 badRows = 0;  // rows with at least one problem (skipped under skipBad)
    qint64 problemCount = 0;
    QList<Problem> problems; // the first problemLimit of them
    qint64 replaced = 0;     // the merchant's rows before
    double seconds = 0;
};

// Throws ImportError for a file it cannot use at all or an unknown merchant, DbError from the
// database; in both cases nothing has changed. progress is called every few thousand rows.
Report Import(Connection &connection, const Options &options,
              const std::function<void(const Progress &)> &progress = {});

} // namespace StockImport
