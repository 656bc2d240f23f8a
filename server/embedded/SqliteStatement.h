#pragma once
#include "foundation/db/Engine.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One statement on an open SQLite connection, through the library itself rather than Qt's driver:
// Qt's driver hands every text through UTF-16 (the statement and each value read), which costs a
// search of a few hundred rows as much as a quarter of the engine's own time. Values come back as
// Qt's driver gives them: integers as qint64, reals as double, text as QString, NULL as a null QString.
// The pieces are shared with the engine's Qt SQL driver (SqliteDriver), which reads the same way.
namespace SqliteStatement {

struct Finalize {
    void operator()(sqlite3_stmt *stmt) const;
};
using Handle = std::unique_ptr<sqlite3_stmt, Finalize>;

// A statement run without reading rows, kept prepared for its next run: a batch of writes (a stock
// import's inserts) then skips preparing each time. Reset after its run, it holds no lock.
struct Kept {
    QString text;
    Handle stmt;
};

// The first statement of a text. stmt is null when rc is not SQLITE_OK or the text holds nothing but
// blanks and comments; more tells that another statement follows the first.
struct Prepared {
    int rc = 0;
    Handle stmt;
    bool more = false;
};
inline constexpr const char *MultipleStatements = "Unable to execute multiple statements at a time";

// Prepares text, again while another connection changes the schema under it.
Prepared Prepare(sqlite3 *db, const QString &text);
// Binds v to the 1-based index, null as Qt's driver takes it (no value, a null text or byte array).
int Bind(sqlite3_stmt *stmt, int index, const QVariant &v);
// The column of the current row.
QVariant Value(sqlite3_stmt *stmt, int column);

// Runs text with positional '?' values and, when rows is given, reads every row. Returns the number of
// rows the last write changed. Throws DbError (a timeout after timeoutSeconds when the database stayed
// locked). With kept, a statement without rows is taken from and left in it.
int Run(sqlite3 *db, const QString &text, const QVariantList &values, ResultRows *rows, int timeoutSeconds,
        Kept *kept = nullptr);

} // namespace SqliteStatement
