// The embedded engine's own side: how its in-process procedures take their parameters, and the demo
// data generator. The rules of the procedures, the schema and the cascades are checked on both engines
// in test_conformance.
#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/untPublic.h"
#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/SqliteDriver.h"
#include "server/embedded/SqliteEngine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using Params = QMap<QString, QString>;

namespace {

// A fresh database file with schema (of this program, or of an older one) and platform administrator
// (password "admin").
class TempDatabase {
public:
    explicit TempDatabase(int schemaVersion = EmbeddedServer::SchemaVersion)
    {
        static int serial = 0;
        m_name = QStringLiteral("test_embedded_%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, m_name);
        db.setDatabaseName(Path());
        if (!db.open()) qFatal("cannot open the test database: %s", qPrintable(db.lastError().text()));
        EmbeddedServer::CreateSchema(db, schemaVersion);
        EmbeddedServer::CreateAdministrator(db, QStringLiteral("admin"));
    }
    ~TempDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QString Path() const { return m_dir.filePath(QStringLiteral("alliance.db")); }

private:
    QTemporaryDir m_dir;
    QString m_name;
};

void Exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        qFatal("prepare failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

QVariant Scalar(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        qFatal("no value: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query.value(0);
}

int Count(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    return Scalar(db, sql, values).toInt();
}

void AddShop(QSqlDatabase db, const QString &shopNo, const QVariant &allName, const QString &state,
             int locked)
{
    Exec(db,
         QStringLiteral("INSERT INTO Sys_Shop (ShopNo, ShopName, AllName, State, Locked, Admin, Users) "
                        "VALUES (?, ?, ?, ?, ?, 0, 3)"),
         {shopNo, shopNo + QStringLiteral("简称"), allName, state, locked});
}

void AddUser(QSqlDatabase db, const QString &shopNo, const QString &userNo, const QString &password,
             const QString &action)
{
    Exec(db,
         QStringLiteral(
             "INSERT INTO Sys_User (ShopNo, UserNo, UserName, Password, Action) VALUES (?, ?, ?, ?, ?)"),
         {shopNo, userNo, QStringLiteral("用户") + userNo, EncodePassword(password), action});
}

Params LoginParams(const QString &shopNo, const QString &userNo, const QString &password,
                   const QString &hostId, const QString &hostName = QStringLiteral("PC-TEST"))
{
    return {{QStringLiteral("ShopNo"), shopNo},
            {QStringLiteral("UserNo"), userNo},
            {QStringLiteral("Password"), EncodePassword(password)},
            {QStringLiteral("HostId"), hostId},
            {QStringLiteral("HostName"), hostName},
            {QStringLiteral("ShopName"), QString()},
            {QStringLiteral("AllName"), QString()},
            {QStringLiteral("Action"), QString()},
            {QStringLiteral("RunState"), QString()}};
}

// Every stock row, in id order, hashed.
QByteArray StockChecksum(QSqlDatabase db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM Sys_Stock ORDER BY Id")))
        qFatal("%s", qPrintable(query.lastError().text()));
    while (query.next()) {
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            hash.addData(record.value(i).toString().toUtf8().append('\x1f'));
        hash.addData(QByteArrayView("\x1e"));
    }
    return hash.result().toHex();
}

const QString OtherHost = QStringLiteral("178BFBFF00A50F00");

// Opens the file as the program does (upgrading it), and closes it again.
void OpenAsTheProgramDoes(const QString &path)
{
    const QString name = QStringLiteral("test_embedded_program");
    {
        QSqlDatabase db = OpenEmbeddedDatabase(name, path, EmbeddedCreation::Never);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int SearchObjects(QSqlDatabase db)
{
    return Count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'Sys_StockText%' OR "
                                    "type = 'trigger' OR name LIKE 'IX_Sys_Stock_Sort_%'"));
}

// How many (trigram, row) entries of the stock text index differ from those of the same index built
// afresh from the rows as they are now; fails when the index is empty.
int IndexDifferences(QSqlDatabase db)
{
    QString definition =
        Scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'Sys_StockText'")).toString();
    definition.replace(QLatin1String("Sys_StockText"), QLatin1String("Fresh_StockText"));
    Exec(db, definition);
    Exec(db, QStringLiteral("INSERT INTO Fresh_StockText (Fresh_StockText) VALUES ('rebuild')"));
    Exec(db, QStringLiteral("CREATE VIRTUAL TABLE temp.Kept USING fts5vocab(main, Sys_StockText, instance)"));
    Exec(db,
         QStringLiteral("CREATE VIRTUAL TABLE temp.Fresh USING fts5vocab(main, Fresh_StockText, instance)"));
    if (Count(db, QStringLiteral("SELECT COUNT(*) FROM Kept")) == 0) qFatal("the stock text index is empty");
    const int differences =
        Count(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM (SELECT term, doc FROM Kept EXCEPT "
                                 "SELECT term, doc FROM Fresh)) + (SELECT COUNT(*) FROM (SELECT term, doc "
                                 "FROM Fresh EXCEPT SELECT term, doc FROM Kept))"));
    for (const char *table : {"temp.Kept", "temp.Fresh", "Fresh_StockText"})
        Exec(db, QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    return differences;
}

} // namespace

class TestEmbedded : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InstallSqliteEngine(); }
    void procedureCalls_data();
    void procedureCalls();
    void procedureWaitsForAnotherWriter();
    void statementPreparedAgainAfterSchemaChanges();
    void demoStockFollowsMerchants();
    void generatedDataIsDeterministic();
    void addStockGoesToOnlineMembers();
    void aDatabaseThatWasThereIsNeverRebuilt();
    void aForeignFileIsNeverReplaced();
    void upgradeAddsTheSearchIndex();
    void failedUpgradeLeavesTheFileAsItWas();
    void upgradeAddsTheSignInFailureCount();
    void searchIndexFollowsTheStock();

private:
    // An online merchant M001 with user 01 (password Secret9, codes 01 and 03).
    void AddMerchant(QSqlDatabase db);
};

void TestEmbedded::AddMerchant(QSqlDatabase db)
{
    AddShop(db, QStringLiteral("M001"), QStringLiteral("甲汽配有限公司"), QStringLiteral("已上线"), 0);
    AddUser(db, QStringLiteral("M001"), QStringLiteral("01"), QStringLiteral("Secret9"),
            QStringLiteral("01,03,"));
}

void TestEmbedded::procedureCalls_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<Params>("params");
    QTest::addColumn<bool>("throws");

    const Params login =
        LoginParams(QStringLiteral("M001"), QStringLiteral("01"), QStringLiteral("Secret9"), OtherHost);
    Params lowerNames;
    for (auto it = login.cbegin(); it != login.cend(); ++it)
        lowerNames.insert(it.key().toLower(), it.value());
    Params missingHost = login;
    missingHost.remove(QStringLiteral("HostId"));
    Params extra = login;
    extra.insert(QStringLiteral("Bogus"), QStringLiteral("1"));
    Params noOutputs = login;
    for (const char *name : {"ShopName", "AllName", "Action", "RunState"})
        noOutputs.remove(QString::fromLatin1(name));

    QTest::newRow("parameter names in any case") << "sp_sys_login" << lowerNames << false;
    QTest::newRow("outputs created when absent") << "Sp_Sys_Login" << noOutputs << false;
    QTest::newRow("unknown procedure") << "Sp_Sys_Logout" << login << true;
    QTest::newRow("input missing") << "Sp_Sys_Login" << missingHost << true;
    QTest::newRow("unknown parameter") << "Sp_Sys_Login" << extra << true;
}

void TestEmbedded::procedureCalls()
{
    QFETCH(QString, procedure);
    QFETCH(Params, params);
    QFETCH(bool, throws);

    TempDatabase temp;
    QSqlDatabase db = temp.db();
    AddMerchant(db);
    QCOMPARE(EmbeddedServer::HasProcedure(procedure),
             procedure.compare("Sp_Sys_Login", Qt::CaseInsensitive) == 0);
    if (throws) {
        const Params before = params;
        QVERIFY_THROWS_EXCEPTION(DbError, EmbeddedServer::RunProcedure(db, procedure, params));
        QCOMPARE(params, before);
        return;
    }
    EmbeddedServer::RunProcedure(db, procedure, params);
    QString runState, action;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.key().compare(QLatin1String("RunState"), Qt::CaseInsensitive) == 0) runState = it.value();
        if (it.key().compare(QLatin1String("Action"), Qt::CaseInsensitive) == 0) action = it.value();
    }
    QCOMPARE(runState, QStringLiteral("0"));
    QCOMPARE(action, QStringLiteral("01,03,"));
    // Outputs are written under the caller's spelling, never as a second entry.
    QCOMPARE(params.size(), 9);
}

// Another connection holds the write lock while a sign-in starts, and commits a change while the
// sign-in waits: the sign-in must wait for it and then succeed, not fail at once because what it read
// before is no longer the latest (as with many clients on one file).
void TestEmbedded::procedureWaitsForAnotherWriter()
{
    TempDatabase temp;
    QSqlDatabase db = temp.db();
    AddMerchant(db);
    Exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(db, QStringLiteral("PRAGMA busy_timeout=10000"));

    std::atomic<bool> holding{false};
    std::thread other([path = temp.Path(), &holding] {
        const QString name = QStringLiteral("test_embedded_other_writer");
        {
            QSqlDatabase o = QSqlDatabase::addDatabase(new SqliteDriver, name);
            o.setDatabaseName(path);
            if (!o.open()) qFatal("cannot open the second connection");
            Exec(o, QStringLiteral("BEGIN IMMEDIATE"));
            Exec(o, QStringLiteral("UPDATE Sys_Shop SET Tel='010-1' WHERE ShopNo='0000'"));
            holding = true;
            QThread::msleep(400);
            Exec(o, QStringLiteral("COMMIT"));
            o.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (!holding)
        QThread::msleep(5);
    Params params =
        LoginParams(QStringLiteral("M001"), QStringLiteral("01"), QStringLiteral("Secret9"), OtherHost);
    QString failure;
    try {
        EmbeddedServer::RunProcedure(db, QStringLiteral("Sp_Sys_Login"), params);
    } catch (const DbError &e) {
        failure = e.text();
    }
    other.join();
    QCOMPARE(failure, QString());
    QCOMPARE(params.value(QStringLiteral("RunState")), QStringLiteral("0"));
    QCOMPARE(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Login WHERE ShopNo='M001' AND HostId=?"),
                   {OtherHost}),
             1);
    QCOMPARE(Scalar(db, QStringLiteral("SELECT Tel FROM Sys_Shop WHERE ShopNo='0000'")).toString(),
             QStringLiteral("010-1"));
}

namespace {

// Another connection changes the schema while this one prepares a statement: from the authorizer,
// which SQLite calls as it prepares, at the start of each try, as many times as asked.
struct SchemaChanger {
    QSqlDatabase other;
    int changes = 0;
};

int ChangeSchemaWhilePreparing(void *context, int action, const char *table, const char *, const char *,
                               const char *)
{
    auto *changer = static_cast<SchemaChanger *>(context);
    if (action == SQLITE_DELETE && qstrcmp(table, "Sys_Shop") == 0 && changer->changes > 0) {
        --changer->changes;
        Exec(changer->other, changer->changes % 2 ? QStringLiteral("CREATE TABLE Scratch (x)")
                                                  : QStringLiteral("DROP TABLE Scratch"));
    }
    return SQLITE_OK;
}

} // namespace

// A stock import makes the search index's triggers and the sort indexes anew, so with many clients
// the schema changes while others prepare their statements. SQLite prepares once more by itself; when
// the schema changed again meanwhile it gave up with "no such table: Sys_Shop" for a merchant being
// deleted. The client prepares again until the schema holds still.
void TestEmbedded::statementPreparedAgainAfterSchemaChanges()
{
    TempDatabase temp;
    Exec(temp.db(), QStringLiteral("PRAGMA journal_mode=WAL"));
    AddMerchant(temp.db());
    Connection client;
    client.SetEmbeddedPath(temp.Path());
    client.MayCreateEmbedded = false;
    client.Run(QStringLiteral("SELECT COUNT(*) FROM Sys_Shop"), {}); // opened, schema read

    SchemaChanger changer{temp.db(), 4};
    QSqlDatabase db = client.EmbeddedDb();
    sqlite3 *handle = SqliteDriver::Connection(db);
    sqlite3_set_authorizer(handle, ChangeSchemaWhilePreparing, &changer);
    QString failure;
    try {
        QCOMPARE(client.Run(QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo=?"), {QStringLiteral("M001")}),
                 1);
    } catch (const DbError &e) {
        failure = e.text();
    }
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    QCOMPARE(failure, QString());
    QCOMPARE(changer.changes, 0);
    QCOMPARE(Count(temp.db(), QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo='M001'")), 0);
}

void TestEmbedded::demoStockFollowsMerchants()
{
    TempDatabase temp;
    QSqlDatabase db = temp.db();
    EmbeddedServer::CreateDemoData(db);

    const int merchants = Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Shop"));
    QVERIFY2(merchants >= 8 && merchants <= 14, qPrintable(QString::number(merchants)));
    for (const QString &state :
         {QStringLiteral("待审核"), QStringLiteral("已上线"), QStringLiteral("已屏蔽")})
        QVERIFY2(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Shop WHERE State = ?"), {state}) > 0,
                 qPrintable(state));

    const int rows = Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock"));
    QVERIFY2(rows >= 20000 && rows <= 50000, qPrintable(QString::number(rows)));
    // Visible exactly when the merchant is online, held under the merchant's short name.
    QCOMPARE(
        Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock s JOIN Sys_Shop m ON m.ShopNo = s.ShopNo "
                                 "WHERE s.State <> (m.State = '已上线') OR s.ShopName IS NOT m.ShopName")),
        0);
    QVERIFY(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE State = 0")) > 0);
    // Prices and quantities make sense; the alliance price is the lower one.
    QCOMPARE(Count(db, QStringLiteral(
                           "SELECT COUNT(*) FROM Sys_Stock WHERE NOT (PriceQen > 0 AND "
                           "PriceQen < PriceSale AND Qty > 0) OR GoodsName IS NULL OR GoodsNo IS NULL")),
             0);
    // Variety: many part names, brands, origins and models.
    QVERIFY(Count(db, QStringLiteral("SELECT COUNT(DISTINCT GoodsName) FROM Sys_Stock")) >= 30);
    QVERIFY(Count(db, QStringLiteral("SELECT COUNT(DISTINCT Factory) FROM Sys_Stock")) >= 15);
    QVERIFY(Count(db, QStringLiteral("SELECT COUNT(DISTINCT Base) FROM Sys_Stock")) >= 4);
    QVERIFY(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE Model LIKE '%大众朗逸%'")) > 0);
    QVERIFY(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE GoodsName = '火花塞' AND "
                                     "Factory = 'NGK'")) > 0);
    // The demo merchants carry contact data.
    QCOMPARE(Count(db, QStringLiteral(
                           "SELECT COUNT(*) FROM Sys_Shop WHERE IFNULL(AllName, '') = '' OR "
                           "IFNULL(Address, '') = '' OR IFNULL(Tel, '') = '' OR IFNULL(LinkPer, '') = ''")),
             0);
}

void TestEmbedded::generatedDataIsDeterministic()
{
    TempDatabase first, second, third;
    QSqlDatabase a = first.db(), b = second.db(), c = third.db();
    for (QSqlDatabase *db : {&a, &b, &c})
        EmbeddedServer::CreateDemoData(*db);
    QCOMPARE(StockChecksum(b), StockChecksum(a));

    EmbeddedServer::AddStock(a, 500, 7);
    EmbeddedServer::AddStock(b, 500, 7);
    EmbeddedServer::AddStock(c, 500, 8);
    QCOMPARE(StockChecksum(b), StockChecksum(a));
    QVERIFY(StockChecksum(c) != StockChecksum(a));
}

void TestEmbedded::addStockGoesToOnlineMembers()
{
    TempDatabase temp;
    QSqlDatabase db = temp.db();
    EmbeddedServer::CreateDemoData(db);
    const int before = Count(db, QStringLiteral("SELECT MAX(Id) FROM Sys_Stock"));
    EmbeddedServer::AddStock(db, 3000, 42);
    QCOMPARE(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE Id > ?"), {before}), 3000);
    // Only online members that are not the platform administrator, visible, spread over all of them.
    QCOMPARE(Count(db,
                   QStringLiteral("SELECT COUNT(*) FROM Sys_Stock s JOIN Sys_Shop m ON m.ShopNo = s.ShopNo "
                                  "WHERE s.Id > ? AND (m.State <> '已上线' OR m.Admin = 1 OR s.State <> 1 "
                                  "OR s.ShopName IS NOT m.ShopName)"),
                   {before}),
             0);
    QCOMPARE(Count(db, QStringLiteral("SELECT COUNT(DISTINCT ShopNo) FROM Sys_Stock WHERE Id > ?"), {before}),
             Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Shop WHERE State = '已上线' AND Admin = 0")));

    // Without any online member there is nowhere to put stock.
    TempDatabase empty;
    QSqlDatabase none = empty.db();
    Exec(none, QStringLiteral("UPDATE Sys_Shop SET State = '已屏蔽'"));
    QVERIFY_THROWS_EXCEPTION(DbError, EmbeddedServer::AddStock(none, 10, 1));
}

// The demo alliance, with its known administrator password, is made only the first time: once a
// database was there, a missing or emptied one is reported with its path and nothing is created.
void TestEmbedded::aDatabaseThatWasThereIsNeverRebuilt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Darel.db"));
    auto count = [&](Connection &c) {
        ResultRows rows;
        c.Run(QStringLiteral("SELECT COUNT(*) FROM Sys_Shop"), {}, &rows);
        return rows.rows.at(0).at(0).toInt();
    };
    {
        Connection first;
        first.SetEmbeddedPath(path);
        QVERIFY(count(first) > 5); // the first start builds the demo alliance
    }
    QVERIFY(QFile::remove(path));
    for (const bool emptied : {false, true}) {
        if (emptied) QFile(path).open(QIODevice::WriteOnly);
        Connection later;
        later.SetEmbeddedPath(path);
        try {
            later.Open();
            QFAIL("a database that has gone was built again");
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::NoDatabase);
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
        }
        QCOMPARE(QFileInfo::exists(path), emptied);
        if (emptied) QCOMPARE(QFileInfo(path).size(), 0);
    }
    // The note of the first start taken away, the next start is a first start again.
    QVERIFY(QFile::remove(path + QStringLiteral(".created")));
    Connection again;
    again.SetEmbeddedPath(path);
    QVERIFY(count(again) > 5);
}

// A file that holds anything but an alliance database is refused and left as it was, by the
// client and by every way of opening one.
void TestEmbedded::aForeignFileIsNeverReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.db"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("shopping list: brake pads\n");
    file.close();
    Connection c;
    c.SetEmbeddedPath(path);
    QVERIFY_THROWS_EXCEPTION(DbError, c.Open());
    for (const EmbeddedCreation creation :
         {EmbeddedCreation::WithDemo, EmbeddedCreation::Plain, EmbeddedCreation::Never})
        QVERIFY_THROWS_EXCEPTION(DbError, OpenEmbeddedDatabase(QStringLiteral("foreign"), path, creation));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("shopping list: brake pads\n"));
}

// A file made before the stock search index (schema version 0) gets it when the program opens it:
// every stock row in the text index, the sort indexes, the new version stored.
void TestEmbedded::upgradeAddsTheSearchIndex()
{
    TempDatabase old(0);
    QSqlDatabase db = old.db();
    EmbeddedServer::CreateDemoData(db);
    QCOMPARE(EmbeddedServer::SchemaVersionOf(db), 0);
    QCOMPARE(SearchObjects(db), 0);

    OpenAsTheProgramDoes(old.Path());
    QCOMPARE(EmbeddedServer::SchemaVersionOf(db), EmbeddedServer::SchemaVersion);
    QCOMPARE(IndexDifferences(db), 0);
    for (const QString &column : EmbeddedServer::StockSortColumns())
        QCOMPARE(Count(db,
                       QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ? "
                                      "AND tbl_name = 'Sys_Stock'"),
                       {EmbeddedServer::StockSortIndex(column)}),
                 1);
    // The index finds what LIKE finds (for a term whose case nothing folds).
    QCOMPARE(Count(db, QStringLiteral(
                           "SELECT COUNT(*) FROM Sys_StockText WHERE Sys_StockText MATCH '\"滤清器\"'")),
             Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE GoodsName LIKE '%滤清器%'")));
    QVERIFY(!EmbeddedServer::UpgradeSchema(db)); // once is enough
}

// An upgrade that fails half-way (here: a table stands where the last sort index goes) leaves the file
// as it was, still usable; the next open completes it.
void TestEmbedded::failedUpgradeLeavesTheFileAsItWas()
{
    TempDatabase old(0);
    QSqlDatabase db = old.db();
    EmbeddedServer::CreateDemoData(db);
    Exec(db,
         QStringLiteral("CREATE TABLE %1 (x)").arg(EmbeddedServer::StockSortIndex(QStringLiteral("ShopNo"))));
    const int before = SearchObjects(db);
    QVERIFY_THROWS_EXCEPTION(DbError, OpenAsTheProgramDoes(old.Path()));
    QCOMPARE(EmbeddedServer::SchemaVersionOf(db), 0);
    QCOMPARE(SearchObjects(db), before);
    AddMerchant(db);
    Exec(db, QStringLiteral("INSERT INTO Sys_Stock (ShopNo, GoodsNo, State) VALUES ('M001', 'NEW-1', 1)"));

    Exec(db, QStringLiteral("DROP TABLE %1").arg(EmbeddedServer::StockSortIndex(QStringLiteral("ShopNo"))));
    OpenAsTheProgramDoes(old.Path());
    QCOMPARE(EmbeddedServer::SchemaVersionOf(db), EmbeddedServer::SchemaVersion);
    QCOMPARE(IndexDifferences(db), 0);
}

// A file of version 1 gets the sign-in's count of wrong passwords, and the sign-in then counts in it,
// cascades included; its other rows stay as they were.
void TestEmbedded::upgradeAddsTheSignInFailureCount()
{
    TempDatabase old(1);
    QSqlDatabase db = old.db();
    EmbeddedServer::CreateDemoData(db);
    const QByteArray stock = StockChecksum(db);
    QCOMPARE(Count(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Sys_LoginFail'")), 0);

    OpenAsTheProgramDoes(old.Path());
    QCOMPARE(EmbeddedServer::SchemaVersionOf(db), EmbeddedServer::SchemaVersion);
    QCOMPARE(StockChecksum(db), stock);
    Params params = LoginParams(QStringLiteral("a001"), QStringLiteral("01"), QStringLiteral("wrong"),
                                QStringLiteral("HOST-1"));
    EmbeddedServer::RunProcedure(db, QStringLiteral("Sp_Sys_Login"), params);
    QCOMPARE(params.value(QStringLiteral("RunState")), QStringLiteral("用户编号或密码错误,请重新输入!"));
    QCOMPARE(Count(db, QStringLiteral(
                           "SELECT Failures FROM Sys_LoginFail WHERE ShopNo = 'A001' AND UserNo = '01'")),
             1);
    Exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    Exec(db, QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo = 'A001'"));
    QCOMPARE(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_LoginFail")), 0);
}

// Rows added, changed (in the columns it holds, in others, in their id) and removed, one by one or with
// their merchant: the text index holds what the rows hold.
void TestEmbedded::searchIndexFollowsTheStock()
{
    TempDatabase temp;
    QSqlDatabase db = temp.db();
    EmbeddedServer::CreateDemoData(db);
    EmbeddedServer::AddStock(db, 200, 5);
    Exec(db, QStringLiteral("UPDATE Sys_Stock SET GoodsNo = 'NEW-' || Id, OemNoA = NULL, MoreNo = 'Ä ä' "
                            "WHERE Id % 7 = 0"));
    Exec(db, QStringLiteral(
                 "UPDATE Sys_Stock SET GoodsName = '新' || GoodsName, Qty = Qty + 1 WHERE Id % 5 = 0"));
    Exec(db, QStringLiteral("UPDATE Sys_Stock SET Model = '别的车型' WHERE Id % 3 = 0"));
    Exec(db, QStringLiteral("UPDATE Sys_Stock SET Id = Id + 1000000 WHERE Id % 13 = 0"));
    Exec(db, QStringLiteral("DELETE FROM Sys_Stock WHERE Id % 11 = 0"));
    const int before = Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo = 'A003'"));
    QVERIFY(before > 0);
    Exec(db, QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo = 'A003'"));
    QCOMPARE(Count(db, QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo = 'A003'")), 0);
    QCOMPARE(IndexDifferences(db), 0);
}

QTEST_MAIN(TestEmbedded)
#include "test_embedded.moc"
