#pragma once
#include "foundation/db/Statement.h"

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// The order SQL Server's Chinese_PRC_CI_AS gives text on the T-SQL engine the project tests on:
// Chinese by pinyin, letter case ignored, accents not. The embedded engine sorts by it wherever a
// statement orders rows, so a list comes in the same order from either engine.
namespace ChineseOrder {

// The collation's name in the embedded engine.
inline constexpr const char *Name = Statement::EmbeddedOrder;

// Negative, zero or positive as a sorts before, with or after b.
int Compare(const QString &a, const QString &b);

// Registers the collation on an open embedded database connection, or on a connection of the
// SQLite library itself.
void Install(QSqlDatabase &db);
void Install(sqlite3 *connection);

} // namespace ChineseOrder
