// The embedded engine's Qt SQL driver: statements, values, errors and the connection's lifetime as
// QSqlQuery sees them.
#include "server/embedded/SqliteCollation.h"
#include "server/embedded/SqliteDriver.h"
#include "tests/fixture/Platform.h"

#include <QByteArray>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <utility>

namespace {

// Connections with our driver to files in a folder of their own, removed at the end.
class Files {
public:
    // Registers a new SqliteDriver under the given name, pointing at a file in the temporary
    // folder. Several names on the same default file give independent connections to one database,
    // which the lock tests need. Any open failure aborts the whole run, since every later step
    // depends on the connection. The name is remembered so it can be cleaned up.
    QSqlDatabase Open(const QString &name, const QString &options = QString(),
                      const QString &file = QStringLiteral("driver.db"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, name);
        db.setDatabaseName(m_dir.filePath(file));
        db.setConnectOptions(options);
        if (!db.open()) qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
        m_names << name;
        return db;
    }
    // Tests declare Files before their QSqlDatabase copies, so those copies are already gone here;
    // removeDatabase warns when a connection is still in use. database(name, false) fetches a
    // connection without reopening it.
    ~Files()
    {
        for (const QString &name : std::as_const(m_names)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

private:
    // The destructor body closes every connection before the members are destroyed, so the folder
    // and its files are removed only after nothing holds them.
    QTemporaryDir m_dir;
    QStringList m_names;
};

// Runs one setup statement and aborts the run if it fails, keeping setup failures apart from the
// checks under test.
void Exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// The table name is formatted straight into the SQL, which suits only the fixed names the tests
// pass.
qint64 Count(QSqlDatabase db, const QString &table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next())
        qFatal("cannot count %s: %s", qPrintable(table), qPrintable(q.lastError().text()));
    return q.value(0).toLongLong();
}

// Id INTEGER PRIMARY KEY is SQLite's rowid alias, so the first inserts get ids 1, 2, 3. Name NOT
// NULL UNIQUE provides the constraint errors tested later.
void CreateParts(QSqlDatabase db)
{
    Exec(db, QStringLiteral("CREATE TABLE Part (Id INTEGER PRIMARY KEY, Name VARCHAR(20) NOT NULL UNIQUE, "
                            "Qty INT, Price REAL, Photo BLOB)"));
}

} // namespace

class TestSqliteDriver : public QObject {
    Q_OBJECT

private slots:
    void preparedStatementRunsAgainWithNewValues()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("prepared"));
        CreateParts(db);
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO Part (Name, Qty) VALUES (?, ?)")));
        const QStringList names{QStringLiteral("滤清器"), QStringLiteral("刹车片"), QStringLiteral("火花塞")};
        for (int i = 0; i < names.size(); ++i) {
            insert.addBindValue(names[i]);
            insert.addBindValue(10 * (i + 1));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            QCOMPARE(insert.numRowsAffected(), 1);
            // lastInsertId comes back as qint64, the rowid of the row just inserted.
            QCOMPARE(insert.lastInsertId(), QVariant(qint64(i + 1)));
        }

        QSqlQuery select(db);
        QVERIFY(select.prepare(QStringLiteral("SELECT Name FROM Part WHERE Qty > ? ORDER BY Id")));
        // Qty values are 10, 20 and 30, so "above 0" lists all three names, "above 15" the last
        // two, and "above 30" none. Each pass rebinds the same prepared statement.
        for (const auto &[above, expected] :
             {std::pair{0, names}, std::pair{15, names.mid(1)}, std::pair{30, QStringList()}}) {
            select.addBindValue(above);
            QVERIFY(select.exec());
            QCOMPARE(select.record().count(), 1);
            QStringList read;
            while (select.next())
                read << select.value(0).toString();
            QCOMPARE(read, expected);
        }

        QSqlQuery update(db);
        QVERIFY(update.exec(QStringLiteral("UPDATE Part SET Qty = Qty + 1 WHERE Qty >= 20")));
        // Only the rows with Qty 20 and 30 qualify, so two rows are affected.
        QCOMPARE(update.numRowsAffected(), 2);
        QVERIFY(update.exec(QStringLiteral("SELECT 1")));
        // A SELECT reports -1 affected rows and leaves no insert id.
        QCOMPARE(update.numRowsAffected(), -1);
        QVERIFY(!update.lastInsertId().isValid());
    }

    void namedPlaceholdersBecomePositional()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("named"));
        CreateParts(db);
        Exec(db, QStringLiteral("INSERT INTO Part (Name, Qty) VALUES ('a:b', 5), ('c', 7), ('d', 9)"));
        QSqlQuery q(db);
        // One name twice, and a colon inside a literal that is no placeholder.
        QVERIFY(q.prepare(QStringLiteral(
            "SELECT Name FROM Part WHERE (Qty = :qty OR Id = :qty - 6 OR Name = :name) AND Name <> 'x:y' "
            "ORDER BY Id")));
        q.bindValue(QStringLiteral(":name"), QStringLiteral("a:b"));
        // :qty is bound once but used twice. Qty = 9 and Id = 9 - 6 = 3 both pick 'd', and :name
        // picks 'a:b', while 'c' (Qty 7, Id 2) matches neither. Colons inside the literals are
        // left alone.
        q.bindValue(QStringLiteral(":qty"), 9);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList read;
        while (q.next())
            read << q.value(0).toString();
        QCOMPARE(read, (QStringList{QStringLiteral("a:b"), QStringLiteral("d")}));
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");
        QTest::addColumn<bool>("null");
        // The out column gives the type read back. A missing value or null text reads as a null
        // QString, and int and bool come back as qint64, with true becoming 1.
        QTest::newRow("no value") << QVariant() << QVariant(QMetaType::fromType<QString>()) << true;
        QTest::newRow("null text") << QVariant(QString()) << QVariant(QMetaType::fromType<QString>()) << true;
        QTest::newRow("int") << QVariant(42) << QVariant(qint64(42)) << false;
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << QVariant(qint64(1) << 40) << false;
        QTest::newRow("bool") << QVariant(true) << QVariant(qint64(1)) << false;
        QTest::newRow("real") << QVariant(-2.5) << QVariant(-2.5) << false;
        QTest::newRow("text") << QVariant(QStringLiteral("库存 ü")) << QVariant(QStringLiteral("库存 ü"))
                              << false;
        // Empty text must stay non-null, so it can be told apart from the null rows above.
        QTest::newRow("empty text") << QVariant(QLatin1String("")) << QVariant(QLatin1String("")) << false;
        // The explicit length of 8 keeps the embedded zero bytes, which a plain C-string
        // constructor would stop at.
        const QByteArray bytes("\x00\x01\xff zero", 8);
        QTest::newRow("blob") << QVariant(bytes) << QVariant(bytes) << false;
    }

    void valuesRoundTrip()
    {
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        QFETCH(bool, null);
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("values"));
        Exec(db, QStringLiteral("CREATE TABLE V (X)")); // no declared type: the value keeps its own
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO V VALUES (?)")));
        q.addBindValue(in);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("SELECT X FROM V")));
        QVERIFY(q.next());
        // The null flag, the type and the value are each checked, because a QVariant comparison
        // alone can hold across numeric types, e.g. int 42 against qint64 42.
        QCOMPARE(q.isNull(0), null);
        const QVariant read = q.value(0);
        QCOMPARE(read.metaType(), out.metaType());
        QCOMPARE(read.isNull(), out.isNull());
        QCOMPARE(read, out);
        QVERIFY(!q.next());
    }

    void valuesByColumnName()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("names"));
        CreateParts(db);
        Exec(db, QStringLiteral("INSERT INTO Part (Name, Qty, Price) VALUES ('滤清器', 3, 1.5)"));
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("SELECT Id, Name AS PartName, Qty, Price, Qty * 2 AS Twice FROM Part")));
        const QSqlRecord record = q.record();
        QCOMPARE(record.count(), 5);
        QCOMPARE(record.indexOf(QStringLiteral("PartName")), 1);
        // Field types follow the declared column types: Id as qint64, the aliased Name as QString
        // and Price as double.
        QCOMPARE(record.field(0).metaType(), QMetaType::fromType<qint64>());
        QCOMPARE(record.field(1).metaType(), QMetaType::fromType<QString>());
        QCOMPARE(record.field(3).metaType(), QMetaType::fromType<double>());
        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("PartName")).toString(), QStringLiteral("滤清器"));
        QCOMPARE(q.value(QStringLiteral("twice")).toLongLong(), 6); // names as SQLite compares them
        QCOMPARE(q.record().value(QStringLiteral("Price")).toDouble(), 1.5);
        // An unknown name yields an invalid QVariant rather than an error.
        QVERIFY(!q.value(QStringLiteral("Missing")).isValid());
    }

    // SQLite's own text and primary result code: the engine tells a timeout by "5" and "6".
    void errorsCarrySqliteTextAndCode()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("errors"));
        CreateParts(db);
        // Seeds 'a' so the first case repeats it and hits the UNIQUE constraint.
        Exec(db, QStringLiteral("INSERT INTO Part (Name) VALUES ('a')"));
        // Each case holds a statement with SQLite's message and primary result code: 19 is
        // SQLITE_CONSTRAINT and 1 is SQLITE_ERROR.
        struct Case {
            QString sql;
            QString text;
            QString code;
        };
        const Case cases[] = {
            {QStringLiteral("INSERT INTO Part (Name) VALUES ('a')"),
             QStringLiteral("UNIQUE constraint failed: Part.Name"), QStringLiteral("19")},
            {QStringLiteral("INSERT INTO Part (Qty) VALUES (1)"),
             QStringLiteral("NOT NULL constraint failed: Part.Name"), QStringLiteral("19")},
            {QStringLiteral("SELECT * FROM Missing"), QStringLiteral("no such table: Missing"),
             QStringLiteral("1")},
        };
        for (const Case &c : cases) {
            QSqlQuery q(db);
            QVERIFY(!q.exec(c.sql)); // a write's constraint fails the exec, not a later fetch
            QCOMPARE(q.lastError().databaseText(), c.text);
            QCOMPARE(q.lastError().nativeErrorCode(), c.code);
            // A failed exec leaves the query inactive.
            QVERIFY(!q.isActive());
        }

        QSqlQuery q(db);
        // Two statements in one exec are rejected as a whole, not run one by one.
        QVERIFY(!q.exec(QStringLiteral("SELECT 1; SELECT 2")));
        QCOMPARE(q.lastError().text().trimmed(),
                 QStringLiteral("Unable to execute multiple statements at a time"));
        QVERIFY(!q.prepare(QStringLiteral("DELETE FROM Part; DROP TABLE Part")));
        QVERIFY(!q.exec()); // what a failed prepare left is never run
        // The row count is still 1, proving that neither the DELETE nor the DROP ran.
        QCOMPARE(Count(db, QStringLiteral("Part")), 1);
        // A single statement followed by a semicolon and blanks is accepted.
        QVERIFY2(q.exec(QStringLiteral("SELECT 1;  ")), qPrintable(q.lastError().text()));

        QVERIFY(q.prepare(QStringLiteral("SELECT ?, ?")));
        q.addBindValue(1);
        // With two placeholders and only one bound value, exec fails instead of treating the
        // missing value as NULL.
        QVERIFY(!q.exec());
        QCOMPARE(q.lastError().text().trimmed(), QStringLiteral("Parameter count mismatch"));
    }

    void busyWhileAnotherConnectionWrites()
    {
        Files files;
        // A 50 ms busy timeout lets the locked attempts below give up quickly.
        QSqlDatabase db = files.Open(QStringLiteral("busy"), QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
        CreateParts(db);
        QSqlDatabase other = files.Open(QStringLiteral("busy_other"));
        // BEGIN IMMEDIATE takes the write lock on the other connection and holds it until its
        // COMMIT.
        Exec(other, QStringLiteral("BEGIN IMMEDIATE"));
        QSqlQuery q(db);
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO Part (Name) VALUES ('a')")));
        // Code 5 is SQLITE_BUSY.
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("5"));
        QCOMPARE(q.lastError().databaseText(), QStringLiteral("database is locked"));
        QVERIFY(db.transaction()); // deferred: takes no lock yet
        // The insert inside the transaction still needs the write lock, so it fails busy as well.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO Part (Name) VALUES ('a')")));
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("5"));
        QVERIFY(db.rollback());
        Exec(other, QStringLiteral("COMMIT"));
        // Once COMMIT has released the other connection's lock, the same insert succeeds.
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO Part (Name) VALUES ('a')")),
                 qPrintable(q.lastError().text()));
    }

    void transactionsCommitAndRollBack()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("transactions"));
        CreateParts(db);
        QVERIFY(db.transaction());
        Exec(db, QStringLiteral("INSERT INTO Part (Name) VALUES ('gone')"));
        QVERIFY(db.rollback());
        QCOMPARE(Count(db, QStringLiteral("Part")), 0);
        QVERIFY(db.transaction());
        Exec(db, QStringLiteral("INSERT INTO Part (Name) VALUES ('kept')"));
        QVERIFY(db.commit());
        QCOMPARE(Count(db, QStringLiteral("Part")), 1);
        // Committing with no open transaction fails and carries SQLite's own message.
        QVERIFY(!db.commit());
        QCOMPARE(db.lastError().databaseText(), QStringLiteral("cannot commit - no transaction is active"));
    }

    // A query steps its rows as they are fetched and holds the file's read lock while it has more:
    // another connection cannot write until the last row is read or the query is finished.
    void rowsAreReadAsFetched()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("lazy"));
        CreateParts(db);
        Exec(db, QStringLiteral("INSERT INTO Part (Name) VALUES ('a'), ('b'), ('c')"));
        QSqlDatabase other =
            files.Open(QStringLiteral("lazy_other"), QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
        QSqlQuery write(other);
        const QString insert = QStringLiteral("INSERT INTO Part (Name) VALUES ('w%1')");

        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT Name FROM Part ORDER BY Id")));
        QVERIFY(q.next());
        // q still has rows pending, so its read lock keeps the other connection from writing.
        QVERIFY(!write.exec(insert.arg(1)));
        QCOMPARE(write.lastError().nativeErrorCode(), QStringLiteral("5"));
        // finish ends q's statement and releases the lock, so the same insert now goes through.
        q.finish();
        QVERIFY2(write.exec(insert.arg(1)), qPrintable(write.lastError().text()));

        // Name < 'w' leaves out the row just written, so only the original three names are read.
        QVERIFY(q.exec(QStringLiteral("SELECT Name FROM Part WHERE Name < 'w' ORDER BY Id")));
        QStringList read;
        while (q.next())
            read << q.value(0).toString();
        QCOMPARE(read, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QVERIFY(q.isActive()); // read to the end, not finished, yet the lock is gone
        QVERIFY2(write.exec(insert.arg(2)), qPrintable(write.lastError().text()));
    }

    void scrollableQueryMovesBothWays()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("scroll"));
        Exec(db, QStringLiteral("CREATE TABLE N (X INT)"));
        Exec(db, QStringLiteral("INSERT INTO N VALUES (0), (1), (2), (3), (4)"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT X FROM N ORDER BY X")));
        // The row count is not known in advance, since rows are stepped as they are fetched.
        QCOMPARE(q.size(), -1);
        QVERIFY(q.seek(2));
        QCOMPARE(q.value(0).toInt(), 2);
        // Moving backwards works after a forward seek.
        QVERIFY(q.previous());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.last());
        QCOMPARE(q.value(0).toInt(), 4);
        QCOMPARE(q.at(), 4);
        QVERIFY(q.first());
        QCOMPARE(q.value(0).toInt(), 0);
        // With rows 0 to 4, seeking to 5 runs past the end and fails.
        QVERIFY(!q.seek(5));
        // A failed seek does not break the query: seeking back to row 3 still works.
        QVERIFY(q.seek(3));
        QCOMPARE(q.value(0).toInt(), 3);
    }

    void forwardOnlyQueryReadsManyRows()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("forward"));
        Exec(db, QStringLiteral("CREATE TABLE N (X INT, T TEXT)"));
        constexpr int rows = 20000;
        // One transaction around the 20000 inserts commits them once instead of once per
        // statement.
        QVERIFY(db.transaction());
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO N VALUES (?, ?)")));
        for (int i = 0; i < rows; ++i) {
            insert.addBindValue(i);
            insert.addBindValue(QString::number(i));
            QVERIFY(insert.exec());
        }
        QVERIFY(db.commit());

        QSqlQuery q(db);
        q.setForwardOnly(true);
        QVERIFY(q.exec(QStringLiteral("SELECT X, T FROM N ORDER BY X")));
        qint64 sum = 0;
        int count = 0;
        while (q.next()) {
            // The text column is checked on every row to catch values coming back out of step with
            // their rows.
            if (q.value(1).toString() != QString::number(count)) QFAIL(qPrintable(q.value(1).toString()));
            sum += q.value(0).toLongLong();
            ++count;
        }
        QCOMPARE(count, rows);
        // 0 + 1 + … + 19999 = 19999 × 20000 / 2 = 199990000.
        QCOMPARE(sum, qint64(rows) * (rows - 1) / 2);
        QVERIFY(q.exec(QStringLiteral("SELECT X FROM N ORDER BY X")));
        // last() on this scrollable rerun reaches the final row, 19999.
        QVERIFY(q.last());
        QCOMPARE(q.value(0).toInt(), rows - 1);
    }

    void handleIsTheSqliteConnection()
    {
        Files files;
        QSqlDatabase db = files.Open(QStringLiteral("handle"));
        const QVariant handle = db.driver()->handle();
        // The handle is typed sqlite3*, so code that extracts the connection from Qt's own SQLite
        // driver can do the same here.
        QCOMPARE(handle.typeName(), "sqlite3*");
        sqlite3 *connection = SqliteDriver::Connection(db);
        QVERIFY(connection);
        QCOMPARE(handle.value<sqlite3 *>(), connection);
        // The file the engine opened as "main" is the one set as the database name.
        QVERIFY(QDir::fromNativeSeparators(QString::fromUtf8(sqlite3_db_filename(connection, "main")))
                    .endsWith(QStringLiteral("/driver.db")));
        // Registers the collation on this connection only.
        ChineseOrder::Install(db);
        Exec(db, QStringLiteral("CREATE TABLE W (T TEXT)"));
        Exec(db, QStringLiteral("INSERT INTO W VALUES ('张'), ('阿'), ('b'), ('A')"));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT T FROM W ORDER BY T COLLATE %1").arg(ChineseOrder::Name)));
        QStringList order;
        while (q.next())
            order << q.value(0).toString();
        // expected is the same rows re-sorted with ChineseOrder::Compare, so the check proves the
        // SQL collation agrees with Compare.
        QStringList expected = order;
        std::sort(expected.begin(), expected.end(),
                  [](const QString &a, const QString &b) { return ChineseOrder::Compare(a, b) < 0; });
        QCOMPARE(order, expected);
        if (!RunsUnderWine()) // (Wine's Chinese collation has no pinyin order)
            QVERIFY(order.indexOf(QStringLiteral("阿")) <
                    order.indexOf(QStringLiteral("张"))); // not by code point
        db.close();
        // After close, both the driver handle and Connection report nothing, and so does
        // Connection on a default, invalid QSqlDatabase.
        QVERIFY(!db.driver()->handle().isValid());
        QVERIFY(!SqliteDriver::Connection(db));
        QVERIFY(!SqliteDriver::Connection(QSqlDatabase()));
    }

    void openFailuresAreReported()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("open_failures");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, name);
            // The parent folder does not exist, so the open fails with code 14, SQLITE_CANTOPEN.
            db.setDatabaseName(dir.filePath(QStringLiteral("missing/folder.db")));
            QVERIFY(!db.open());
            QCOMPARE(db.lastError().nativeErrorCode(), QStringLiteral("14"));
            QCOMPARE(db.lastError().databaseText(), QStringLiteral("unable to open database file"));
            db.setDatabaseName(dir.filePath(QStringLiteral("ok.db")));
            // ok.db does not exist yet and a read-only open cannot create it; the error text names
            // the option involved.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(!db.open());
            QVERIFY(db.lastError().text().contains(QStringLiteral("QSQLITE_OPEN_READONLY")));
            // The same connection object, with new options, opens and creates the file.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10"));
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QVERIFY(db.isOpen());
        }
        // The block has ended, so the db copy inside it is gone before the connection is removed.
        QSqlDatabase::removeDatabase(name);
    }

    // Queries may outlive their connection, closed or removed: they fail from then on, never reach a
    // connection opened later, and let go of the file when they are destroyed (run this under the
    // sanitizers to see nothing is used after it is freed).
    void queriesOutliveTheirConnection()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("outlive");
        // Declared outside the block so the queries outlive both the connection and its
        // registration.
        std::unique_ptr<QSqlQuery> reading, prepared, scrolled;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, name);
            db.setDatabaseName(dir.filePath(QStringLiteral("outlive.db")));
            QVERIFY(db.open());
            Exec(db, QStringLiteral("CREATE TABLE N (X INT)"));
            Exec(db, QStringLiteral("INSERT INTO N VALUES (1), (2), (3)"));
            reading = std::make_unique<QSqlQuery>(db);
            reading->setForwardOnly(true);
            QVERIFY(reading->exec(QStringLiteral("SELECT X FROM N ORDER BY X")));
            QVERIFY(reading->next());
            prepared = std::make_unique<QSqlQuery>(db);
            QVERIFY(prepared->prepare(QStringLiteral("INSERT INTO N VALUES (?)")));

            db.close();
            // Closing the connection ends the rows of a query that was still reading.
            QVERIFY(!reading->next());
            QVERIFY(db.open()); // a new connection: what was prepared before stays with the old one
            prepared->addBindValue(4);
            QVERIFY(!prepared->exec());
            // The failure is typed as a connection error, and the count of 3 shows that value 4
            // never reached the new connection.
            QCOMPARE(prepared->lastError().type(), QSqlError::ConnectionError);
            QCOMPARE(Count(db, QStringLiteral("N")), 3);

            scrolled = std::make_unique<QSqlQuery>(db);
            QVERIFY(scrolled->exec(QStringLiteral("SELECT X FROM N ORDER BY X")));
            QVERIFY(scrolled->next());
        }
        QSqlDatabase::removeDatabase(name); // deletes the driver
        // After removal, fetching and running new statements both fail.
        QVERIFY(!scrolled->next());
        QVERIFY(!scrolled->exec(QStringLiteral("SELECT 1")));
        scrolled.reset();
        reading.reset();
        prepared.reset();
        // Nothing holds the file any more: it can be opened and written at once.
        QSqlDatabase again = QSqlDatabase::addDatabase(new SqliteDriver, name);
        again.setDatabaseName(dir.filePath(QStringLiteral("outlive.db")));
        // A zero busy timeout makes the insert fail at once if any of the destroyed queries still
        // held a lock on the file.
        again.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(again.open());
        Exec(again, QStringLiteral("INSERT INTO N VALUES (5)"));
        QCOMPARE(Count(again, QStringLiteral("N")), 4);
        again.close();
        // The copy is reset before removal so no QSqlDatabase keeps the connection in use.
        again = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

QTEST_GUILESS_MAIN(TestSqliteDriver)
#include "test_sqlite_driver.moc"
