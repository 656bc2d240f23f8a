#pragma once
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// The order SQL Server's Chinese_PRC_CI_AS gives text on the T-SQL engine the project tests on:
// Chinese by pinyin, letter case ignored, accents not. The embedded engine sorts by it wherever a
// statement orders rows, so a list comes in the same order from either engine.
namespace ChineseOrder {

// The collation's name in the embedded engine. Where Qt's SQLite plugin keeps a private SQLite
// (Qt's own Windows builds) no collation can be installed on its connections: the embedded engine
// then orders text with SQLite's NOCASE, by code point.
#ifdef QEN_SHARED_SQLITE
inline constexpr const char *Name = "QEN_ZH";
inline constexpr bool PinyinOrder = true;
#else
inline constexpr const char *Name = "NOCASE";
inline constexpr bool PinyinOrder = false;
#endif

// Negative, zero or positive as a sorts before, with or after b.
int Compare(const QString &a, const QString &b);

// Registers the collation on an open embedded database connection, or on a connection of the
// SQLite library itself (nothing to do where the collation is SQLite's own NOCASE).
void Install(QSqlDatabase &db);
#ifdef QEN_SHARED_SQLITE
void Install(sqlite3 *connection);
#endif

} // namespace ChineseOrder
