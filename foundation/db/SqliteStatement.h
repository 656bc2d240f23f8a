#pragma once
#include "foundation/db/Engine.h"

#include <QString>
#include <QVariantList>

struct sqlite3;

// One statement on an open SQLite connection, through the library itself rather than Qt's driver:
// Qt's driver hands every text through UTF-16 (the statement and each value read), which costs a
// search of a few hundred rows as much as a quarter of the engine's own time. Values come back as
// Qt's driver gives them: integers as qint64, reals as double, text as QString, NULL as a null QString.
namespace SqliteStatement {

// Runs text with positional '?' values and, when rows is given, reads every row. Returns the number of
// rows the last write changed. Throws DbError (a timeout after timeoutSeconds when the database stayed
// locked).
int Run(sqlite3 *db, const QString &text, const QVariantList &values, ResultRows *rows, int timeoutSeconds);

} // namespace SqliteStatement
