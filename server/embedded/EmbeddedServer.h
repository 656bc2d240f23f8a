#pragma once
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The alliance database's server side for the embedded (SQLite) engine:
// schema, the two procedures run in-process, the platform administrator and demo data.
// Every function throws DbError (foundation/db/DbError.h) with the driver's text on failure.
namespace EmbeddedServer {

// The schema version this program makes, kept in the database file (PRAGMA user_version):
// 0 the four tables, keys and cascades; 1 the stock search index; 2 the sign-in's count of wrong
// passwords (Sys_LoginFail).
inline constexpr int SchemaVersion = 2;

// Creates the four tables, keys, indexes and cascades, up to the given version (an older one only to
// test the upgrade). Idempotent.
void CreateSchema(QSqlDatabase &db, int version = SchemaVersion);

// Brings a database made by an older program up to SchemaVersion, in one transaction: interrupted,
// it leaves the file as it was, and the next open tries again. Returns whether it changed the file.
bool UpgradeSchema(QSqlDatabase &db);
int SchemaVersionOf(QSqlDatabase &db);

// The stock search index: the trigram text index over the six number and name columns, and the
// indexes in the Chinese order on the columns that lead a sort order.
inline constexpr const char *StockTextTable = "Sys_StockText";
QStringList StockSortColumns();
QString StockSortIndex(const QString &column);

// A merchant's whole stock replaced in one transaction (a stock import): before deletes the merchant's
// rows from the text index and sets its row triggers aside, after indexes the new rows and puts the
// triggers back; a statement with a '?' takes the merchant's number. With remakeSortIndexes the sort
// indexes are dropped before and made again in one pass after, cheaper than keeping them row by row
// when the rows replaced are a large part of the stock.
struct StockReplacement {
    QStringList before;
    QStringList after;
};
StockReplacement ReplaceStockStatements(bool remakeSortIndexes);

// The platform administrator merchant "0000" (Admin set, online) and its user "01"
// holding all six codes, with the stored form of adminPassword.
void CreateAdministrator(QSqlDatabase &db, const QString &adminPassword);

// Deterministic demo merchants, users and about 30 000 stock rows.
void CreateDemoData(QSqlDatabase &db);

// Appends count generated stock rows spread over the existing online merchants
// (deterministic for a given seed). Used by qenadmin and the benchmarks.
void AddStock(QSqlDatabase &db, int count, quint32 seed);

// Whether the named procedure exists in the embedded engine (name compared without case).
bool HasProcedure(const QString &name);

// Runs Sp_Sys_Login or Sp_Sys_Reg in one transaction. params maps parameter names
// (matched without case) to their text values; the procedure reads its inputs from it
// and writes its outputs (ShopName, AllName, Action, RunState) back into it.
void RunProcedure(QSqlDatabase &db, const QString &name, QMap<QString, QString> &params);

} // namespace EmbeddedServer
