#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/EmbeddedSupport.h"
#include "server/embedded/SqliteCollation.h"

#include <QSqlQuery>
#include <QStringList>

// The four tables of the alliance database on SQLite, and the stock search index. Widths are written as
// VARCHAR(n) to document the server's columns (SQLite does not enforce them); every text column compares
// without ASCII case, as the server's Chinese_PRC_CI_AS collation does. Flags are INTEGER 0/1.
namespace EmbeddedServer {

namespace {

const char *const SchemaStatements[] = {
    R"(CREATE TABLE IF NOT EXISTS Sys_Shop (
  ShopNo   VARCHAR(10)  COLLATE NOCASE NOT NULL PRIMARY KEY,
  ShopName VARCHAR(30)  COLLATE NOCASE,
  AllName  VARCHAR(60)  COLLATE NOCASE,
  Address  VARCHAR(100) COLLATE NOCASE,
  LinkPer  VARCHAR(20)  COLLATE NOCASE,
  Tel      VARCHAR(30)  COLLATE NOCASE,
  Per01    VARCHAR(20)  COLLATE NOCASE,
  Tel01    VARCHAR(30)  COLLATE NOCASE,
  QQ01     VARCHAR(20)  COLLATE NOCASE,
  Per02    VARCHAR(20)  COLLATE NOCASE,
  Tel02    VARCHAR(30)  COLLATE NOCASE,
  QQ02     VARCHAR(20)  COLLATE NOCASE,
  State    VARCHAR(10)  COLLATE NOCASE NOT NULL DEFAULT '待审核'
           CHECK (State IN ('待审核', '已上线', '已屏蔽')),
  Locked   INTEGER DEFAULT 0 CHECK (Locked IN (0, 1)),
  Admin    INTEGER DEFAULT 0 CHECK (Admin IN (0, 1)),
  Users    INTEGER NOT NULL DEFAULT 1
))",
    // Password holds the stored form: 122 characters for the longest password the sign-in and sign-up
    // dialogs accept, and room beyond that for the change-password dialog, which sets no limit.
    R"(CREATE TABLE IF NOT EXISTS Sys_User (
  ShopNo   VARCHAR(10)  COLLATE NOCASE NOT NULL
           REFERENCES Sys_Shop (ShopNo) ON DELETE CASCADE ON UPDATE CASCADE,
  UserNo   VARCHAR(10)  COLLATE NOCASE NOT NULL,
  UserName VARCHAR(20)  COLLATE NOCASE,
  Password VARCHAR(250) COLLATE NOCASE,
  Action   VARCHAR(50)  COLLATE NOCASE,
  PRIMARY KEY (ShopNo, UserNo)
))",
    R"(CREATE TABLE IF NOT EXISTS Sys_Login (
  ShopNo   VARCHAR(10) COLLATE NOCASE NOT NULL
           REFERENCES Sys_Shop (ShopNo) ON DELETE CASCADE ON UPDATE CASCADE,
  HostId   VARCHAR(20) COLLATE NOCASE NOT NULL,
  HostName VARCHAR(30) COLLATE NOCASE,
  LastUser VARCHAR(30) COLLATE NOCASE,
  LastDate DATETIME,
  PRIMARY KEY (ShopNo, HostId)
))",
    R"(CREATE TABLE IF NOT EXISTS Sys_Stock (
  Id        INTEGER PRIMARY KEY,
  ShopNo    VARCHAR(10)  COLLATE NOCASE NOT NULL
            REFERENCES Sys_Shop (ShopNo) ON DELETE CASCADE ON UPDATE CASCADE,
  ShopName  VARCHAR(30)  COLLATE NOCASE,
  GoodsNo   VARCHAR(50)  COLLATE NOCASE,
  OemNo     VARCHAR(50)  COLLATE NOCASE,
  GoodsName VARCHAR(100) COLLATE NOCASE,
  Model     VARCHAR(255) COLLATE NOCASE,
  Base      VARCHAR(50)  COLLATE NOCASE,
  Factory   VARCHAR(50)  COLLATE NOCASE,
  Unit      VARCHAR(20)  COLLATE NOCASE,
  Qty       REAL,
  PriceSale REAL,
  PriceQen  REAL,
  State     INTEGER NOT NULL DEFAULT 0 CHECK (State IN (0, 1)),
  GoodsNoA  VARCHAR(50)  COLLATE NOCASE,
  OemNoA    VARCHAR(50)  COLLATE NOCASE,
  MoreNo    VARCHAR(255) COLLATE NOCASE
))",
    // A merchant's stock: the cascade on delete and the visibility switch of merchant management.
    "CREATE INDEX IF NOT EXISTS IX_Sys_Stock_ShopNo ON Sys_Stock (ShopNo)",
};

// Version 1: the stock search index. LIKE '%x%' cannot use an ordinary index, so a trigram text index
// over the six number and name columns finds the candidate rows of a term of three or more characters
// (the search checks them with the LIKE tests again). It holds no copy of the text (content is read from
// Sys_Stock), no positions (detail none: the search matches a term as the AND of its trigrams) and no
// column sizes (nothing is ranked); triggers keep it current. For terms that match a large part of
// the stock, the search walks an index in the order it sorts by instead: one per column that leads a
// sort order, in the Chinese order the embedded engine sorts by.
const char *const TextInsertTrigger =
    R"(CREATE TRIGGER IF NOT EXISTS Sys_Stock_TextInsert AFTER INSERT ON Sys_Stock BEGIN
  INSERT INTO Sys_StockText (rowid, GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName)
  VALUES (new.Id, new.GoodsNo, new.OemNo, new.GoodsNoA, new.OemNoA, new.MoreNo, new.GoodsName);
END)";
// An external-content index forgets a row only when it is told the row's old text exactly.
const char *const TextDeleteTrigger =
    R"(CREATE TRIGGER IF NOT EXISTS Sys_Stock_TextDelete AFTER DELETE ON Sys_Stock BEGIN
  INSERT INTO Sys_StockText (Sys_StockText, rowid, GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName)
  VALUES ('delete', old.Id, old.GoodsNo, old.OemNo, old.GoodsNoA, old.OemNoA, old.MoreNo, old.GoodsName);
END)";

const char *const SearchIndexStatements[] = {
    R"(CREATE VIRTUAL TABLE IF NOT EXISTS Sys_StockText USING fts5(
  GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName,
  content='Sys_Stock', content_rowid='Id', tokenize='trigram', detail='none', columnsize=0
))",
    TextInsertTrigger,
    TextDeleteTrigger,
    R"(CREATE TRIGGER IF NOT EXISTS Sys_Stock_TextUpdate
AFTER UPDATE OF Id, GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName ON Sys_Stock BEGIN
  INSERT INTO Sys_StockText (Sys_StockText, rowid, GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName)
  VALUES ('delete', old.Id, old.GoodsNo, old.OemNo, old.GoodsNoA, old.OemNoA, old.MoreNo, old.GoodsName);
  INSERT INTO Sys_StockText (rowid, GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName)
  VALUES (new.Id, new.GoodsNo, new.OemNo, new.GoodsNoA, new.OemNoA, new.MoreNo, new.GoodsName);
END)",
    // The rows already there, when an older database is brought up to this version.
    "INSERT INTO Sys_StockText (Sys_StockText) VALUES ('rebuild')",
};

// Version 2: the sign-in's count of wrong passwords in a row, per merchant and user number as typed
// (whether or not the merchant has that user); Sp_Sys_Login writes it.
const char *const LoginFailStatements[] = {
    R"(CREATE TABLE IF NOT EXISTS Sys_LoginFail (
  ShopNo   VARCHAR(10) COLLATE NOCASE NOT NULL
           REFERENCES Sys_Shop (ShopNo) ON DELETE CASCADE ON UPDATE CASCADE,
  UserNo   VARCHAR(50) COLLATE NOCASE NOT NULL,
  Failures INTEGER NOT NULL,
  LastFail DATETIME NOT NULL,
  PRIMARY KEY (ShopNo, UserNo)
))",
};

QStringList SortIndexStatements()
{
    QStringList statements;
    for (const QString &column : StockSortColumns())
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Sys_Stock (%2 COLLATE %3)")
                          .arg(StockSortIndex(column), column, QLatin1String(ChineseOrder::Name));
    return statements;
}

// The statements that take a database from version v to v + 1.
QStringList Step(int v)
{
    QStringList statements;
    if (v == 0) {
        for (const char *statement : SearchIndexStatements)
            statements << QString::fromUtf8(statement);
        statements << SortIndexStatements();
    } else if (v == 1) {
        for (const char *statement : LoginFailStatements)
            statements << QString::fromUtf8(statement);
    }
    return statements;
}

int ReadVersion(QSqlDatabase &db)
{
    QSqlQuery query = detail::Prepare(db, QStringLiteral("PRAGMA user_version"));
    detail::Exec(query);
    return query.next() ? query.value(0).toInt() : 0;
}

// Applies the steps from the database's version up to version, inside the caller's transaction.
void Upgrade(QSqlDatabase &db, int version)
{
    const int from = ReadVersion(db);
    if (from >= version) return;
    for (int v = from; v < version; ++v)
        for (const QString &statement : Step(v))
            detail::Exec(db, statement);
    detail::Exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// BEGIN IMMEDIATE: two programs opening an old file at once must not both read the old version and
// then both try to write; the second waits for the first and then finds the work done.
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase &db) : m_db(db)
    {
        detail::Exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteTransaction()
    {
        if (!m_open) return;
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("ROLLBACK"));
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    void Commit()
    {
        detail::Exec(m_db, QStringLiteral("COMMIT"));
        m_open = false;
    }

private:
    QSqlDatabase &m_db;
    bool m_open = true;
};

} // namespace

QStringList StockSortColumns()
{
    return {QStringLiteral("GoodsNo"), QStringLiteral("GoodsName"), QStringLiteral("Model"),
            QStringLiteral("Base"),    QStringLiteral("Factory"),   QStringLiteral("ShopNo")};
}

QString StockSortIndex(const QString &column)
{
    return QStringLiteral("IX_Sys_Stock_Sort_") + column;
}

StockReplacement ReplaceStockStatements(bool remakeSortIndexes)
{
    const QString columns = QStringLiteral("GoodsNo, OemNo, GoodsNoA, OemNoA, MoreNo, GoodsName");
    StockReplacement r;
    r.before << QStringLiteral("INSERT INTO Sys_StockText (Sys_StockText, rowid, %1) SELECT 'delete', Id, %1 "
                               "FROM Sys_Stock WHERE ShopNo = ?")
                    .arg(columns)
             << QStringLiteral("DROP TRIGGER IF EXISTS Sys_Stock_TextInsert")
             << QStringLiteral("DROP TRIGGER IF EXISTS Sys_Stock_TextDelete");
    r.after << QStringLiteral(
                   "INSERT INTO Sys_StockText (rowid, %1) SELECT Id, %1 FROM Sys_Stock WHERE ShopNo = ?")
                   .arg(columns)
            << QString::fromUtf8(TextInsertTrigger) << QString::fromUtf8(TextDeleteTrigger);
    if (remakeSortIndexes) {
        for (const QString &column : StockSortColumns())
            r.before << QStringLiteral("DROP INDEX IF EXISTS %1").arg(StockSortIndex(column));
        r.after << SortIndexStatements();
    }
    return r;
}

int SchemaVersionOf(QSqlDatabase &db)
{
    return ReadVersion(db);
}

void CreateSchema(QSqlDatabase &db, int version)
{
    // Cascades need foreign keys on; the data layer's connection also sets this on every open.
    // The pragma has no effect inside a transaction, so it comes first.
    detail::Exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    ChineseOrder::Install(db); // the sort indexes are in its order
    WriteTransaction transaction(db);
    for (const char *statement : SchemaStatements)
        detail::Exec(db, QString::fromUtf8(statement));
    Upgrade(db, version);
    transaction.Commit();
}

bool UpgradeSchema(QSqlDatabase &db)
{
    if (ReadVersion(db) >= SchemaVersion) return false;
    ChineseOrder::Install(db);
    WriteTransaction transaction(db);
    const bool upgrading = ReadVersion(db) < SchemaVersion; // another program may have done it meanwhile
    Upgrade(db, SchemaVersion);
    transaction.Commit();
    return upgrading;
}

} // namespace EmbeddedServer
