// The data layer on either engine: statement adaptation, named parameters, reading, write-back,
// procedures, script batches, and every statement the client sends.
#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/db/GridModel.h"
#include "foundation/db/OdbcEngine.h"
#include "foundation/db/Query.h"
#include "foundation/db/SqlScript.h"
#include "foundation/db/Statement.h"
#include "foundation/db/StoredProc.h"
#include "foundation/db/TdsProbe.h"
#include "foundation/ui/DBGrid.h"
#include "foundation/untPublic.h"
#include "server/embedded/SqliteCollation.h"
#include "tests/fixture/Fixture.h"
#include "tests/fixture/Platform.h"
#include "tests/fixture/TestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <optional>

// Qt Test runs each private slot below as one test; a slot ending in _data fills a table of named
// rows, and its partner of the same name without the suffix runs once per row, reading the columns
// with QFETCH.
class TestDataLayer : public QObject {
    Q_OBJECT
private slots:
    void adaptForEmbedded_data()
    {
        // Each row pairs a statement as the client writes it for the server with the text expected
        // after AdaptForEmbedded rewrites it for SQLite.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("adapted");
        // TOP n is removed from the select list and becomes LIMIT n at the very end, after the
        // collation clause added to the sort column; the trailing space of the input is not kept.
        QTest::newRow("top to limit at the end")
            << "SELECT TOP 200 ShopNo FROM Sys_Stock WHERE State=1\r\nORDER BY GoodsNo "
            << "SELECT ShopNo FROM Sys_Stock WHERE State=1\r\nORDER BY GoodsNo COLLATE QEN_ZH LIMIT 200";
        // Every named sort column gets the collation, placed before any ASC or DESC; a sort by
        // position such as 3 is left bare.
        QTest::newRow("every sort column in the Chinese order")
            << "SELECT * FROM t ORDER BY GoodsName,ShopNo DESC, 3, x.Model ASC"
            << "SELECT * FROM t ORDER BY GoodsName COLLATE QEN_ZH,ShopNo COLLATE QEN_ZH DESC, 3, "
               "x.Model COLLATE QEN_ZH ASC";
        // Only the last ORDER BY, the outer one, is rewritten; the one inside the subquery stays
        // as written.
        QTest::newRow("only the last order by")
            << "SELECT a FROM (SELECT a FROM t ORDER BY a) ORDER BY b"
            << "SELECT a FROM (SELECT a FROM t ORDER BY a) ORDER BY b COLLATE QEN_ZH";
        // ISNULL becomes SQLite's IFNULL; the arguments and the alias are untouched.
        QTest::newRow("isnull") << "SELECT ISNULL(Admin,0) AS Admin FROM Sys_Shop"
                                << "SELECT IFNULL(Admin,0) AS Admin FROM Sys_Shop";
        // Keywords match in any case, while the LIMIT that is added is always upper case.
        QTest::newRow("lower case keywords") << "select top 5 * from t"
                                             << "select * from t LIMIT 5";
        // Text inside quotes, including a doubled quote that stands for one quote, is skipped, so
        // keywords there are not rewritten.
        QTest::newRow("literals untouched") << "SELECT 'TOP 1 ISNULL(' FROM t WHERE a='x''ISNULL('"
                                            << "SELECT 'TOP 1 ISNULL(' FROM t WHERE a='x''ISNULL('";
        // ISNULL is rewritten only as a whole word, never as the tail of a longer name.
        QTest::newRow("word inside a name") << "SELECT MyISNULL(a) FROM t"
                                            << "SELECT MyISNULL(a) FROM t";
        // A statement with nothing to adapt comes back character for character, named parameters
        // and the double space included.
        QTest::newRow("verbatim otherwise") << "UPDATE Sys_User SET PassWord=:PassWord  WHERE ShopNo=:ShopNo"
                                            << "UPDATE Sys_User SET PassWord=:PassWord  WHERE ShopNo=:ShopNo";
    }
    void adaptForEmbedded()
    {
        QFETCH(QString, text);
        QFETCH(QString, adapted);
        // The rows name the pinyin collation; a build without it orders by SQLite's NOCASE.
        QCOMPARE(Statement::AdaptForEmbedded(text), adapted.replace("QEN_ZH", ChineseOrder::Name));
    }

    // The embedded engine sorts as the server's Chinese collation: its quick path for ASCII text
    // must agree with the collator it stands in for, and Chinese goes by pinyin.
    void chineseOrderInTheEmbeddedEngine()
    {
        // A fixed seed makes the 400 random texts the same on each run, so a failing order can be
        // reproduced.
        QRandomGenerator rng(4711);
        // Every ASCII character but NUL, alone and in random text: the engine's own order of ASCII text.
        QString alphabet;
        for (int c = 1; c < 128; ++c)
            alphabet += QChar(c);
        // Mixed case, punctuation, spaces, Chinese, Chinese after a Latin letter and the empty
        // text are all placed in the same column.
        QStringList texts{QStringLiteral("QZQ-19"), QStringLiteral("qzq19"),      QStringLiteral("QZQ 19"),
                          QStringLiteral("刹车片"), QStringLiteral("滤清器"),     QStringLiteral("阿"),
                          QStringLiteral("爱"),     QStringLiteral("机油滤清器"), QStringLiteral("a刹"),
                          QStringLiteral("")};
        // Each ASCII character is added alone and between 'a' and 'b', so it is compared both as
        // the whole text and in the middle of one.
        for (QChar c : alphabet)
            texts << QString(c) << QStringLiteral("a%1b").arg(c);
        for (int i = 0; i < 400; ++i) {
            QString text;
            // bounded(6) yields 0 to 5, so some random texts are empty and many repeat each other.
            for (int n = rng.bounded(6); n > 0; --n)
                text += alphabet.at(rng.bounded(int(alphabet.size())));
            texts << text;
        }
        QTemporaryDir dir;
        Connection c;
        c.SetEmbeddedPath(dir.filePath(QStringLiteral("order.db")));
        c.Run(QStringLiteral("CREATE TABLE t (s TEXT)"), {});
        // The inserts run inside one transaction, committed before the table is read back.
        DbTransaction transaction(c);
        for (const QString &text : texts)
            c.Run(QStringLiteral("INSERT INTO t VALUES (?)"), {text});
        transaction.Commit();
        ResultRows rows;
        // The select goes through AdaptForEmbedded so its ORDER BY carries the collation; without
        // that SQLite would sort by its own default order.
        c.Run(Statement::AdaptForEmbedded(QStringLiteral("SELECT s FROM t ORDER BY s")), {}, &rows);
        // Equal counts show each text, the empty one and any repeats included, was stored and read
        // back.
        QCOMPARE(int(rows.rows.size()), int(texts.size()));
        // Checking each adjacent pair against ChineseOrder::Compare suffices: if every neighbour
        // is in order, the whole list is; a result of 0 lets equal or case-only different texts
        // sit side by side.
        for (size_t i = 1; i < rows.rows.size(); ++i) {
            const QString a = rows.rows[i - 1][0].toString(), b = rows.rows[i][0].toString();
            QVERIFY2(ChineseOrder::Compare(a, b) <= 0,
                     qPrintable(QStringLiteral("[%1] before [%2]").arg(a, b)));
        }
        // Case is ignored for ASCII letters: the two texts differ only in case and compare equal.
        QCOMPARE(ChineseOrder::Compare(QStringLiteral("qzq-1a9"), QStringLiteral("QZQ-1A9")), 0);
        // The skip comes after the ASCII checks, so under Wine those still run and only the pinyin
        // checks are dropped.
        if (RunsUnderWine()) QSKIP("Wine's Chinese collation has no pinyin order (Windows' has)");
        // Pinyin: ai (爱) after a (阿), lü (滤) before sha (刹); case is ignored.
        QVERIFY(ChineseOrder::Compare(QStringLiteral("阿"), QStringLiteral("爱")) < 0);
        QVERIFY(ChineseOrder::Compare(QStringLiteral("滤清器"), QStringLiteral("刹车片")) < 0);
    }

    void namedParametersToPositional()
    {
        // Each :Name becomes ? and its name is listed in order of appearance, case kept; colons
        // inside quoted literals such as '10:30' are not parameters.
        const auto p = Statement::ToPositional(QStringLiteral(
            "SELECT * FROM t WHERE a=:A AND b LIKE :B OR c LIKE :a AND d='x:y' AND e='10:30'"));
        QCOMPARE(p.text, QStringLiteral(
                             "SELECT * FROM t WHERE a=? AND b LIKE ? OR c LIKE ? AND d='x:y' AND e='10:30'"));
        // A and a are both listed because positions, not names, bind values here: three
        // placeholders need three entries.
        QCOMPARE(p.names, QStringList({"A", "B", "a"}));
        // A double colon and a colon followed by a digit start no parameter, so neither yields a
        // name.
        QCOMPARE(Statement::ToPositional(QStringLiteral("SELECT a::int, :1")).names, QStringList());
    }

    // Scripts split as sqlcmd splits them: "GO" alone on a line outside comments and literals,
    // "GO n" repeating the batch, $(Name) variables (also from :setvar), sqlcmd's own commands.
    void scriptBatches_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("batches"); // each as "line:text", text without its last newline
        QTest::newRow("batches and their lines") << "SELECT 1\nGO\n\nSELECT 2\ngo\nSELECT 3"
                                                 << QStringList{"1:SELECT 1", "4:SELECT 2", "6:SELECT 3"};
        // The byte-order mark is stripped, CR LF ends a line like LF, and batches holding only
        // blanks are dropped, which leaves one batch out of four.
        QTest::newRow("CR LF, byte-order mark, blank batches")
            << "\uFEFFSELECT 1\r\nGO\r\nGO\r\n  \r\nGO" << QStringList{"1:SELECT 1"};
        QTest::newRow("GO repeats") << "INSERT t VALUES (1)\nGO 3 -- three times"
                                    << QStringList{"1:INSERT t VALUES (1)", "1:INSERT t VALUES (1)",
                                                   "1:INSERT t VALUES (1)"};
        QTest::newRow("GO inside a comment or a literal")
            << "/* a /* nested\nGO\n*/ still\nGO\n*/ SELECT 'x\nGO\ny'\nGO\nSELECT 2"
            << QStringList{"1:/* a /* nested\nGO\n*/ still\nGO\n*/ SELECT 'x\nGO\ny'", "9:SELECT 2"};
        // GO splits only when it stands alone on its line, not as an alias or the start of GOTO.
        QTest::newRow("GO as part of a statement")
            << "SELECT 1 AS GO\nGOTO x" << QStringList{"1:SELECT 1 AS GO\nGOTO x"};
        QTest::newRow("variables, also from setvar, names without case")
            << ":setvar Who \"the \"\"op\"\"\"\nPRINT '$(who) $(Form)'"
            << QStringList{"2:PRINT 'the \"op\" {x''y}'"};
    }
    void scriptBatches()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, batches);
        // The second argument predefines variables; here FORM, whose value keeps its doubled quote
        // untouched in the result.
        const SqlScript::Parsed parsed =
            SqlScript::Parse(script, {{QStringLiteral("FORM"), QStringLiteral("{x''y}")}});
        QStringList got;
        for (const SqlScript::Batch &b : parsed.batches)
            got << QStringLiteral("%1:%2").arg(b.line).arg(b.text.chopped(1));
        QCOMPARE(got, batches);
        // With no :on error command in the script, exitOnError stays true.
        QVERIFY(parsed.exitOnError);
    }

    void scriptCommandsAndMistakes()
    {
        // The :on error command and its value are read in any case; ignore turns exitOnError off
        // and exit keeps it on.
        QVERIFY(!SqlScript::Parse(QStringLiteral(":on error ignore\nSELECT 1")).exitOnError);
        QVERIFY(SqlScript::Parse(QStringLiteral(":ON ERROR EXIT\nSELECT 1")).exitOnError);
        // An undefined variable in a later batch, an include via :r and :connect are each refused,
        // with the error text starting with the script line.
        for (const char *wrong : {"SELECT 1\nGO\nSELECT $(Missing)", ":r other.sql", ":connect host"}) {
            try {
                SqlScript::Parse(QString::fromUtf8(wrong));
                // QFAIL is reached only when Parse returns instead of throwing.
                QFAIL(wrong);
            } catch (const DbError &e) {
                QVERIFY2(e.text().startsWith(QLatin1String("line ")), qPrintable(e.text()));
            }
        }
    }

    void queryReadsLinesParametersAndNulls()
    {
        FreshDb db;
        // Shop A002 gets NULLs in AllName and Admin so the reads below meet NULL values.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET AllName=NULL, Admin=NULL WHERE ShopNo='A002'"));
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT ShopNo, AllName, ISNULL(Admin,0) AS Admin, Users")
              << QStringLiteral("FROM Sys_Shop") << QStringLiteral("WHERE ShopNo=:ShopNo OR ShopNo=:Other")
              << QStringLiteral("ORDER BY ShopNo");
        // The four SQL lines are joined with CR LF, so three separators appear in the statement
        // text.
        QCOMPARE(q.StatementText().count(QLatin1String("\r\n")), 3);
        q.SetParam(QStringLiteral("shopno"), QStringLiteral("a001")); // names and values ignore case
        q.SetParam(QStringLiteral("Other"), QStringLiteral("A002"));
        // Open runs the statement and stands on the first row; ORDER BY ShopNo makes that A001 and
        // the next one A002.
        q.Open();
        QCOMPARE(q.RecordCount(), 2);
        QCOMPARE(q.FieldText(QStringLiteral("ShopNo")), QStringLiteral("A001"));
        q.Next();
        QCOMPARE(q.FieldText(QStringLiteral("allname")), QStringLiteral("")); // NULL reads as empty
        // The empty text is a non-null QString, so callers see the same kind of value for NULL and
        // for an empty column.
        QVERIFY(!q.FieldText(QStringLiteral("allname")).isNull());
        // ISNULL(Admin,0) turns A002's NULL into 0, which FieldBool reads as false.
        QCOMPARE(q.FieldBool(QStringLiteral("Admin")), false);
        q.Next();
        // The second Next moves past the last of the two rows, setting Eof.
        QVERIFY(q.Eof());
        // An unknown field name throws instead of reading as empty.
        QVERIFY_THROWS_EXCEPTION(DbError, q.FieldText(QStringLiteral("NoSuchField")));

        Query missing(&db.Data()->rdConn);
        missing.SQL << QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo");
        QVERIFY_THROWS_EXCEPTION(DbError, missing.Open()); // an unset parameter is an error, not NULL
        // Assigning SQL replaces all lines of the statement, leaving no part of the earlier one.
        missing.SQL = QStringList{QStringLiteral("SELECT * FROM NoSuchTable")};
        try {
            missing.Open();
            QFAIL("no error");
        } catch (const DbError &e) {
            // The engine's message names the missing table; the check ignores case because engines
            // differ in how they quote it back.
            QVERIFY2(e.text().contains(QLatin1String("NoSuchTable"), Qt::CaseInsensitive),
                     qPrintable(e.text()));
        }
        // A failed Open leaves the query inactive rather than holding the earlier rows.
        QVERIFY(!missing.Active());
    }

    // The embedded engine reads values as Qt's driver gives them: integers as qint64, reals as double,
    // text whole, NULL as a null text; a byte array stays bytes; one statement at a time.
    void embeddedValueTypes()
    {
        if (OnSqlServer()) QSKIP("the embedded engine's own reading");
        FreshDb db;
        ResultRows rows;
        // Placeholders here are plain ? bound by position; 1 << 40 is beyond 32 bits, so reading
        // it back whole shows a 64-bit integer.
        db.Data()->rdConn.Run(
            QStringLiteral("SELECT ? AS i, ? AS r, ? AS t, ? AS n, ? AS b, ? AS f"),
            {qint64(1) << 40, 2.5, QStringLiteral("汽配 Ä"), QVariant(), QByteArray("\0\xff", 2), true},
            &rows);
        QCOMPARE(rows.fields, (QStringList{"i", "r", "t", "n", "b", "f"}));
        const std::vector<QVariant> &row = rows.rows.at(0);
        QCOMPARE(row[0].typeId(), int(QMetaType::LongLong));
        QCOMPARE(row[0].toLongLong(), qint64(1) << 40);
        QCOMPARE(row[1].typeId(), int(QMetaType::Double));
        QCOMPARE(row[1].toDouble(), 2.5);
        QCOMPARE(row[2].toString(), QStringLiteral("汽配 Ä"));
        // NULL comes back as a null QVariant that still carries the QString type, as the next
        // check shows.
        QVERIFY(row[3].isNull());
        QCOMPARE(row[3].typeId(), int(QMetaType::QString));
        QCOMPARE(row[4].toByteArray(), QByteArray("\0\xff", 2));
        // The boolean true is stored and read back as the integer 1.
        QCOMPARE(row[5].toLongLong(), 1);
        // Two statements in one Run call throw instead of running only the first.
        QVERIFY_THROWS_EXCEPTION(DbError, db.Data()->rdConn.Run(QStringLiteral("SELECT 1; SELECT 2"), {}));
    }

    // Numbers in the general format of up to 15 significant digits; whole numbers take a shorter way
    // that must print the same.
    void generalNumberFormat_data()
    {
        QTest::addColumn<double>("value");
        // The values sit around the 15-digit limit: 999999999999999 still prints whole, while 1e15
        // and larger switch to an exponent; 9007199254740993 cannot be held exactly as a double
        // and is stored as its nearest neighbour. Row names use %.17g so every row gets a
        // distinct, exact name.
        for (double v : {0.0, -0.0, 3.0, -7.0, 0.1, 1234567.5, 12.25, 1e14, 999999999999999.0, 1e15, -1e15,
                         1e16, 123456789012345678.0, 9007199254740993.0, 1e-7, -2.5e-3})
            QTest::addRow("%.17g", v) << v;
    }

    void generalNumberFormat()
    {
        QFETCH(double, value);
        // The reference is QString::number with the 'g' format and precision 15, so GeneralFormat,
        // whatever way it takes, must give exactly that text.
        QCOMPARE(GridModel::GeneralFormat(value), QString::number(value, 'g', 15));
        // The float overload is checked against the float widened to double; 0.1f, for instance,
        // widens to 0.100000001490116119…, whose 15 digits print as 0.100000001490116.
        QCOMPARE(GridModel::GeneralFormat(float(value)), QString::number(double(float(value)), 'g', 15));
    }

    void booleanParameters()
    {
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("UPDATE Sys_Shop SET Locked=:Locked WHERE ShopNo=:ShopNo");
        // SetParamBool binds the flag as a boolean rather than as text.
        q.SetParamBool(QStringLiteral("Locked"), true);
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        q.ExecSQL();
        // RowsAffected counts the one shop row the UPDATE changed.
        QCOMPARE(q.RowsAffected(), 1);
        // The stored flag reads back as 1 for true and, after the second run, 0 for false; the
        // same Query reruns with only the one parameter changed.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Locked FROM Sys_Shop WHERE ShopNo='A001'")).toInt(), 1);
        q.SetParamBool(QStringLiteral("Locked"), false);
        q.ExecSQL();
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Locked FROM Sys_Shop WHERE ShopNo='A001'")).toInt(), 0);
    }

    void writeBackUpdateInsertDelete()
    {
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo");
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        q.Open();
        // SetUpdateTable comes after Open and names the table rows are written back to and the key
        // columns that find each row there.
        q.SetUpdateTable(QStringLiteral("Sys_User"), {QStringLiteral("ShopNo"), QStringLiteral("UserNo")});
        const int users = q.RecordCount();
        // At least two users are needed so that edits to the first row leave another row to
        // compare against.
        QVERIFY(users >= 2);

        // Update, including the key itself, located by the values as read.
        q.First();
        q.Edit();
        // The key itself changes: the row read as UserNo 01 is found by its original values and
        // rewritten as 91, so no row 01 remains for A001.
        q.SetField(QStringLiteral("UserNo"), QStringLiteral("91"));
        q.SetField(QStringLiteral("UserName"), QStringLiteral("新名字"));
        q.Post();
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT UserName FROM Sys_User WHERE ShopNo='A001' AND UserNo='91'"))
                .toString(),
            QStringLiteral("新名字"));
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo='A001' AND UserNo='01'"))
                .toInt(),
            0);
        // Another merchant's user of the same number is untouched.
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo='A002' AND UserNo='01'"))
                .toInt(),
            1);

        // Insert writes the columns that were set.
        q.Append();
        // Append adds an empty row at the end and puts the query in Insert state until Post or
        // Cancel.
        QCOMPARE(q.GetState(), Query::State::Insert);
        q.SetField(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        q.SetField(QStringLiteral("UserNo"), QStringLiteral("77"));
        q.SetField(QStringLiteral("UserName"), QStringLiteral("新用户"));
        q.SetField(QStringLiteral("Password"), QStringLiteral("{x}"));
        // An empty text set explicitly is stored as empty, not NULL, as the comparison with an
        // empty QVariant below shows.
        q.SetField(QStringLiteral("Action"), QStringLiteral(""));
        q.Post();
        // The new row sits at the end: RecNo counts from 0, so with 3 users before, the list holds
        // 4 and the new row is number 3.
        QCOMPARE(q.RecordCount(), users + 1);
        QCOMPARE(q.RecNo(), users);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Action FROM Sys_User WHERE ShopNo='A001' AND UserNo='77'")),
                 QVariant(QStringLiteral("")));

        // The inserted row can be edited and deleted in the same list.
        q.Edit();
        q.SetField(QStringLiteral("UserName"), QStringLiteral("改过"));
        q.Post();
        // Delete removes the current row from both the list and the table; it needs the key
        // written by the insert and the edit above.
        q.Delete();
        QCOMPARE(q.RecordCount(), users);
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo='A001' AND UserNo='77'"))
                .toInt(),
            0);
    }

    void onlyChangedColumnsAreWritten()
    {
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo");
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        q.Open();
        // ShopNo alone is the key, so the written row is found by it.
        q.SetUpdateTable(QStringLiteral("Sys_Shop"), {QStringLiteral("ShopNo")});
        // Someone else changes the address meanwhile; our edit of Tel must not undo it.
        db.Exec(QStringLiteral("UPDATE Sys_Shop SET Address='新地址' WHERE ShopNo='A001'"));
        q.Edit();
        q.SetField(QStringLiteral("Tel"), QStringLiteral("010-1234"));
        q.Post();
        // Were Post to write every column, the Address read before the outside UPDATE would
        // overwrite the new one.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Address FROM Sys_Shop WHERE ShopNo='A001'")).toString(),
                 QStringLiteral("新地址"));
        QCOMPARE(db.Scalar(QStringLiteral("SELECT Tel FROM Sys_Shop WHERE ShopNo='A001'")).toString(),
                 QStringLiteral("010-1234"));
    }

    void rowGoneMeanwhileIsAnError()
    {
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT * FROM Sys_Login WHERE ShopNo=:ShopNo ORDER BY HostId");
        // The two login rows are inserted before Open, so the list holds both, H1 first by HostId.
        db.Exec(QStringLiteral("INSERT INTO Sys_Login (ShopNo, HostId, HostName, LastUser) VALUES "
                               "('A002','H1','pc1','01'),('A002','H2','pc2','01')"));
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A002"));
        q.Open();
        q.SetUpdateTable(QStringLiteral("Sys_Login"), {QStringLiteral("ShopNo"), QStringLiteral("HostId")});
        QCOMPARE(q.RecordCount(), 2);
        // H1 disappears behind the query's back while it is still the current row.
        db.Exec(QStringLiteral("DELETE FROM Sys_Login WHERE HostId='H1'"));
        // Delete finds no row under H1's key and throws instead of silently doing nothing.
        QVERIFY_THROWS_EXCEPTION(DbError, q.Delete());
        QCOMPARE(q.RecordCount(), 2); // the list keeps the row it could not delete
        q.Edit();
        q.SetField(QStringLiteral("HostName"), QStringLiteral("pc9"));
        // Post of an edit to the vanished row fails the same way.
        QVERIFY_THROWS_EXCEPTION(DbError, q.Post());
        QCOMPARE(q.GetState(), Query::State::Edit); // the pending edit is not lost
        q.Cancel();
        // Cancel drops the failed edit and the row shows the value as read, pc1.
        QCOMPARE(q.FieldText(QStringLiteral("HostName")), QStringLiteral("pc1"));
        q.Next();
        // H2 still exists, so deleting it succeeds and A002 has no login rows left.
        q.Delete();
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_Login WHERE ShopNo='A002'")).toInt(), 0);
    }

    void cancelRestoresTheRow()
    {
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT * FROM Sys_Shop ORDER BY ShopNo");
        q.Open();
        q.SetUpdateTable(QStringLiteral("Sys_Shop"), {QStringLiteral("ShopNo")});
        const int count = q.RecordCount();
        const QString name = q.FieldText(QStringLiteral("AllName"));
        q.Edit();
        q.SetField(QStringLiteral("AllName"), QStringLiteral("临时"));
        // Cancel during Edit puts the values back as read and returns to Browse.
        q.Cancel();
        QCOMPARE(q.FieldText(QStringLiteral("AllName")), name);
        QCOMPARE(q.GetState(), Query::State::Browse);
        q.Append();
        // Cancel after Append removes the new row, so the count is unchanged.
        q.Cancel();
        QCOMPARE(q.RecordCount(), count);
        // The table still holds the value shown on the current row, so neither cancelled change
        // reached the database.
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT AllName FROM Sys_Shop WHERE ShopNo=?"), {q.FieldText("ShopNo")})
                .toString(),
            q.FieldText(QStringLiteral("AllName")));
    }

    void cancelUnderAGridDropsTheNewRow()
    {
        // The grid moves its selection as the new row disappears; that must not post it.
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo");
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        q.Open();
        q.SetUpdateTable(QStringLiteral("Sys_User"), {QStringLiteral("ShopNo"), QStringLiteral("UserNo")});
        // The grid is bound to the query and follows its current row.
        TDBGrid grid(&q, {MakeColumn(QStringLiteral("UserNo"), QStringLiteral("编号"), 80)});
        grid.show();
        const int count = q.RecordCount();
        q.Append();
        q.SetField(QStringLiteral("UserName"), QStringLiteral("半途"));
        // After Append the grid's selection is on the new row, whose index equals the old count.
        QCOMPARE(grid.View()->currentIndex().row(), count);
        // Messages are cleared so the count below only sees what Cancel itself raises.
        Messages().Clear();
        q.Cancel();
        QCOMPARE(q.RecordCount(), count);
        QCOMPARE(q.GetState(), Query::State::Browse);
        // With the new row gone the selection falls back to the last real row, count - 1.
        QCOMPARE(grid.View()->currentIndex().row(), count - 1);
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM Sys_User WHERE ShopNo='A001'")).toInt(),
                 count);
        // No message means the selection change did not try to post the half-filled row.
        QCOMPARE(Messages().Count(), 0);
    }

    // Moving to another row stores the pending one; when that fails inside the grid's selection
    // signal, the error box shows it and the grid goes back to the row still being edited.
    void failedStoreOnLeavingARowIsShownInPlace()
    {
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo");
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        q.Open();
        q.SetUpdateTable(QStringLiteral("Sys_User"), {QStringLiteral("ShopNo"), QStringLiteral("UserNo")});
        TDBGrid grid(&q, {MakeColumn(QStringLiteral("UserNo"), QStringLiteral("编号"), 80)});
        grid.show();
        q.Edit();
        q.SetField(QStringLiteral("UserName"), QStringLiteral("改名"));
        // From here writes to Sys_User are refused with the given text, so storing the pending
        // edit fails.
        db.RefuseWrites(QStringLiteral("Sys_User"), QStringLiteral("users are read-only"));
        Messages().Clear();
        // Moving the grid's selection to row 1 asks the query to leave row 0, which first stores
        // the pending edit.
        grid.View()->setCurrentIndex(grid.Model()->index(1, 0));
        // The error box shows the refusal text once, with a full stop added.
        QCOMPARE(Messages().Texts(), QStringList{"users are read-only."});
        // The query stays on row 0, still in Edit and with the unsaved name, so the user's change
        // is not lost.
        QCOMPARE(q.RecNo(), 0);
        QCOMPARE(q.GetState(), Query::State::Edit);
        QCOMPARE(q.FieldText(QStringLiteral("UserName")), QStringLiteral("改名"));
        // QTRY_COMPARE keeps processing events until the grid is back on row 0 or the wait runs
        // out, so a selection reset that happens after the signal returns still counts.
        QTRY_COMPARE(grid.View()->currentIndex().row(), 0);
    }

    void everyClientStatementRuns_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("params"); // name=value pairs; "!" marks a boolean
        QTest::addColumn<bool>("rows");
        // Most rows need only the shop number A001.
        const QStringList shop{"ShopNo=A001"};
        QTest::newRow("all shops") << "SELECT * FROM Sys_Shop" << QStringList() << true;
        QTest::newRow("shops ordered") << "SELECT * FROM Sys_Shop ORDER BY ShopNo" << QStringList() << true;
        QTest::newRow("pending") << "SELECT * FROM Sys_Shop WHERE State='待审核' ORDER BY ShopNo"
                                 << QStringList() << true;
        QTest::newRow("online") << "SELECT * FROM Sys_Shop WHERE State='已上线' ORDER BY ShopNo"
                                << QStringList() << true;
        QTest::newRow("blocked") << "SELECT * FROM Sys_Shop WHERE State='已屏蔽' ORDER BY ShopNo"
                                 << QStringList() << true;
        QTest::newRow("one shop") << "SELECT * FROM Sys_Shop WHERE ShopNo=:ShopNo" << shop << true;
        QTest::newRow("admin flag") << "SELECT ISNULL(Admin,0) AS Admin FROM Sys_Shop WHERE ShopNo=:ShopNo"
                                    << shop << true;
        QTest::newRow("lock flag") << "SELECT ISNULL(Locked,0) AS Locked FROM Sys_Shop WHERE ShopNo=:ShopNo"
                                   << shop << true;
        QTest::newRow("set lock") << "UPDATE Sys_Shop SET Locked=:Locked WHERE ShopNo=:ShopNo"
                                  << QStringList{"!Locked=1", "ShopNo=A001"} << false;
        QTest::newRow("stock state") << "UPDATE Sys_Stock SET State=:State WHERE ShopNo=:ShopNo"
                                     << QStringList{"!State=1", "ShopNo=A001"} << false;
        // This statement keeps its CR LF, as the client sends it; the test splits on CR LF into
        // SQL lines, so the text run is rejoined the same way.
        QTest::newRow("stock search")
            << "SELECT TOP 200 "
               "ShopNo,ShopName,GoodsNo,OemNo,GoodsName,Model,Base,Factory,Unit,Qty,PriceSale,PriceQen "
               "FROM Sys_Stock WHERE State=1 AND ShopNo<>:ShopNo \r\nORDER BY GoodsNo"
            << shop << true;
        QTest::newRow("users") << "SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo" << shop
                               << true;
        QTest::newRow("hosts") << "SELECT * FROM Sys_Login WHERE ShopNo=:ShopNo ORDER BY HostId" << shop
                               << true;
        QTest::newRow("password") << "SELECT PassWord FROM Sys_User WHERE ShopNo=:ShopNo AND UserNo=:UserNo"
                                  << QStringList{"ShopNo=A001", "UserNo=01"} << true;
        // The double space before WHERE and the braces and quotes of the value are kept as sent.
        QTest::newRow("set password")
            << "UPDATE Sys_User SET PassWord=:PassWord  WHERE ShopNo=:ShopNo AND UserNo=:UserNo"
            << QStringList{"PassWord={'x'}", "ShopNo=A001", "UserNo=01"} << false;
    }
    void everyClientStatementRuns()
    {
        QFETCH(QString, statement);
        QFETCH(QStringList, params);
        QFETCH(bool, rows);
        FreshDb db;
        Query q(&db.Data()->rdConn);
        q.SQL = statement.split(QStringLiteral("\r\n"));
        // p is taken by value, so removing the '!' marker leaves the row's list untouched.
        for (QString p : params) {
            const bool flag = p.startsWith(QLatin1Char('!'));
            if (flag) p.remove(0, 1);
            // section(…, 1) takes everything after the first '=', so a value containing '=' stays
            // whole.
            const QString name = p.section(QLatin1Char('='), 0, 0), value = p.section(QLatin1Char('='), 1);
            if (flag)
                q.SetParamBool(name, value == QLatin1String("1"));
            else
                q.SetParam(name, value);
        }
        // A select must return rows and a write must change some, so each statement has to match
        // the FreshDb data, not merely run.
        if (rows) {
            q.Open();
            QVERIFY(q.RecordCount() > 0);
        } else {
            q.ExecSQL();
            QVERIFY(q.RowsAffected() > 0);
        }
    }

    void stockVisibilityFollowsTheStatement()
    {
        FreshDb db;
        const QString visible =
            QStringLiteral("SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo='A002' AND State=1");
        // The FreshDb data must hold visible stock for A002, or the hiding below would prove
        // nothing.
        const int before = db.Scalar(visible).toInt();
        QVERIFY(before > 0);
        Query q(&db.Data()->rdConn);
        q.SQL << QStringLiteral("UPDATE Sys_Stock SET State=:State WHERE ShopNo=:ShopNo");
        // The boolean false hides every A002 row, so the visible count drops to 0.
        q.SetParamBool(QStringLiteral("State"), false);
        q.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A002"));
        q.ExecSQL();
        QCOMPARE(db.Scalar(visible).toInt(), 0);
        q.SetParamBool(QStringLiteral("State"), true);
        q.ExecSQL();
        // Setting the flag back to true restores the old count only because every A002 stock row
        // was visible to begin with.
        QCOMPARE(db.Scalar(visible).toInt(), before);
    }

    void embeddedProcedureThroughStoredProc()
    {
        FreshDb db;
        // rdProc is the data module's shared procedure object; Close first so state from earlier
        // use does not carry into this call.
        StoredProc &proc = db.Data()->rdProc;
        proc.Close();
        proc.StoredProcName = QStringLiteral("Sp_Sys_Login");
        proc.SetParam(QStringLiteral("ShopNo"), QStringLiteral("A001"));
        proc.SetParam(QStringLiteral("UserNo"), QStringLiteral("01"));
        proc.SetParam(QStringLiteral("Password"), EncodePassword(QStringLiteral("123456")));
        proc.SetParam(QStringLiteral("HostId"), HostIdentity());
        proc.SetParam(QStringLiteral("HostName"), LocalComputerName());
        // The four outputs are registered as InOut with empty values so the procedure can fill
        // them in.
        for (const char *out : {"ShopName", "AllName", "Action", "RunState"})
            proc.SetParam(QLatin1String(out), QString(), StoredProc::Direction::InOut);
        proc.ExecProc();
        // TrimText strips padding around the returned code before it is compared with 0.
        QCOMPARE(TrimText(proc.ParamText(QStringLiteral("RunState"))), QStringLiteral("0"));
        QCOMPARE(proc.ParamText(QStringLiteral("Action")), QStringLiteral("01,03,04,05,06,"));
        proc.StoredProcName = QStringLiteral("Sp_No_Such");
        // An unknown procedure name throws from ExecProc.
        QVERIFY_THROWS_EXCEPTION(DbError, proc.ExecProc());
    }

    void serverStatementsGoUnchanged()
    {
        Connection server;
        // Only Server is set and the connection is never opened; EngineText is checked without any
        // engine.
        server.Server = QStringLiteral("10.1.2.3");
        Query q(&server);
        q.SQL << QStringLiteral("SELECT TOP 200 ISNULL(Admin,0) FROM Sys_Shop WHERE ShopNo=:ShopNo ");
        // For a server the text run is the statement as written, TOP and ISNULL included.
        QCOMPARE(q.EngineText(), q.StatementText());
    }

    // The connection string for each driver: FreeTDS on Linux, Microsoft's drivers on Windows.
    void connectionString_data()
    {
        using Driver = Connection::OdbcDriver;
        QTest::addColumn<Connection::OdbcDriver>("driver");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QString>("section"); // the freetds.conf section naming the certificate to trust
        QTest::addColumn<QString>("expected");
        const QString account = "DATABASE=Darel;UID=Demo;PWD=Mbtk1974Mbtk;";
        // FreeTDS takes host and port as separate keys and fixes TDS version 7.4 and UTF-8 as the
        // client character set.
        const QString freeTds = "DRIVER={FreeTDS};SERVER=192.168.1.10;PORT=1433;" + account +
                                "TDS_Version=7.4;ClientCharset=UTF-8;";
        QTest::newRow("FreeTDS") << Driver::FreeTds << false << "" << freeTds;
        QTest::newRow("FreeTDS, encrypted")
            << Driver::FreeTds << true << "" << freeTds + "Encryption=require;";
        // With a section, SERVERNAME names the freetds.conf section instead of giving a host, so
        // the file supplies the host and the certificate to check.
        QTest::newRow("FreeTDS, certificate checked")
            << Driver::FreeTds << true << "alliance"
            << "DRIVER={FreeTDS};SERVERNAME=alliance;PORT=1433;" + account +
                   "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;";
        const QString ms18 = "DRIVER={ODBC Driver 18 for SQL Server};SERVER=tcp:192.168.1.10,1433;" + account;
        // Driver 18 encrypts unless told not to: the string always says which.
        QTest::newRow("ODBC Driver 18") << Driver::MsOdbc18 << false << "" << ms18 + "Encrypt=no;";
        QTest::newRow("ODBC Driver 18, encrypted")
            << Driver::MsOdbc18 << true << "" << ms18 + "Encrypt=yes;TrustServerCertificate=yes;";
        QTest::newRow("ODBC Driver 18, certificate checked")
            << Driver::MsOdbc18 << true << "alliance" << ms18 + "Encrypt=yes;TrustServerCertificate=no;";
        QTest::newRow("ODBC Driver 17, encrypted")
            << Driver::MsOdbc17 << true << ""
            << "DRIVER={ODBC Driver 17 for SQL Server};SERVER=tcp:192.168.1.10,1433;" + account +
                   "Encrypt=yes;TrustServerCertificate=yes;";
        // The legacy driver takes host and port joined by a comma without the tcp: prefix and
        // names its network library.
        const QString legacy = "DRIVER={SQL Server};SERVER=192.168.1.10,1433;Network=DBMSSOCN;" + account;
        QTest::newRow("SQL Server") << Driver::WindowsLegacy << false << "" << legacy + "Encrypt=no;";
        QTest::newRow("SQL Server, encrypted")
            << Driver::WindowsLegacy << true << "" << legacy + "Encrypt=yes;TrustServerCertificate=yes;";
    }
    void connectionString()
    {
        QFETCH(Connection::OdbcDriver, driver);
        QFETCH(bool, encrypt);
        QFETCH(QString, section);
        QFETCH(QString, expected);
        QCOMPARE(Connection::OdbcConnectionString(driver, QStringLiteral("192.168.1.10"), 1433,
                                                  QStringLiteral("Darel"), QStringLiteral("Demo"),
                                                  QStringLiteral("Mbtk1974Mbtk"), encrypt, section),
                 expected);
        // A value with ';' or braces can't break out of its field.
        const QString text = Connection::OdbcConnectionString(driver, "h;x", 1, "d", "u", "a;b}c");
        // ODBC braces protect the value: ';' inside braces is plain text and a '}' is doubled, so
        // a;b}c becomes {a;b}}c}.
        QVERIFY2(text.contains("PWD={a;b}}c};"), qPrintable(text));
        // The server field has a different shape for each driver, so any of the three braced forms
        // is accepted.
        QVERIFY2(text.contains("SERVER={h;x}") || text.contains("SERVER={tcp:h;x,1}") ||
                     text.contains("SERVER={h;x,1}"),
                 qPrintable(text));
    }

    // Which driver a computer uses, from the drivers it has installed.
    void odbcDriverChoice_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<Connection::OdbcDriver>("expected");
        const QStringList all{"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"};
        // Off Windows the choice is FreeTDS whatever the list holds.
        QTest::newRow("Linux") << false << QStringList{"FreeTDS", "SQL Server"}
                               << Connection::OdbcDriver::FreeTds;
        // On Windows Driver 18 is preferred over 17, and 17 over the legacy driver.
        QTest::newRow("Windows, all three") << true << all << Connection::OdbcDriver::MsOdbc18;
        QTest::newRow("Windows, 17") << true << QStringList{"SQL Server", "ODBC Driver 17 for SQL Server"}
                                     << Connection::OdbcDriver::MsOdbc17;
        QTest::newRow("Windows, only its own")
            << true << QStringList{"SQL Server", "Microsoft Access Driver (*.mdb)"}
            << Connection::OdbcDriver::WindowsLegacy;
        // An empty list falls back to Windows' own legacy driver.
        QTest::newRow("Windows, none listed")
            << true << QStringList{} << Connection::OdbcDriver::WindowsLegacy;
        // A Windows build that finds only FreeTDS listed uses it.
        QTest::newRow("Wine with the host's FreeTDS")
            << true << QStringList{"FreeTDS"} << Connection::OdbcDriver::FreeTds;
        // Driver names match without regard to case.
        QTest::newRow("names without case")
            << true << QStringList{"odbc driver 18 for sql server"} << Connection::OdbcDriver::MsOdbc18;
    }
    void odbcDriverChoice()
    {
        QFETCH(bool, windows);
        QFETCH(QStringList, installed);
        QFETCH(Connection::OdbcDriver, expected);
        QCOMPARE(Connection::PickOdbcDriver(windows, installed), expected);
    }

    // This build's own choice: FreeTDS on Linux; on Windows one of Windows' drivers, or FreeTDS
    // only where that is all the driver manager lists (Wine on a Linux host).
    void platformOdbcDriver()
    {
#ifdef Q_OS_WIN
        // The installed drivers are logged so a failing run shows what the machine had.
        const QStringList installed = InstalledOdbcDrivers();
        qInfo() << "ODBC drivers:" << installed;
        QCOMPARE(Connection::PlatformOdbcDriver(), Connection::PickOdbcDriver(true, installed));
#else
        QCOMPARE(Connection::PlatformOdbcDriver(), Connection::OdbcDriver::FreeTds);
#endif
    }

    // Encrypted TDS against a server that offers it (QEN_TSQL_TLS_PORT on QEN_TSQL_HOST, its self-signed
    // certificate in QEN_TSQL_TLS_CA) and against the shared test server, which does not: the client asks
    // for encryption and gets it, or refuses to talk in clear and says why. The server reports each
    // session's encryption itself.
    void encryptedConnections()
    {
        if (!OnSqlServer()) QSKIP("runs with the SQL Server suite");
        const QString tlsPort = qEnvironmentVariable("QEN_TSQL_TLS_PORT");
        const QString certificate = qEnvironmentVariable("QEN_TSQL_TLS_CA");
        if (tlsPort.isEmpty() || certificate.isEmpty())
            QSKIP("no T-SQL server with encryption is named (QEN_TSQL_TLS_PORT, QEN_TSQL_TLS_CA)");
        const std::optional<TsqlServer> plain = TsqlServer::FromEnvironment();
        QVERIFY(plain);
        TsqlServer tls = *plain;
        // tls copies the plain server's settings and changes only the port.
        tls.port = tlsPort.toInt();

        // Opens a connection to master and asks the server for its own session's encrypt_option,
        // upper-cased; an empty text means no row came back.
        auto encryption = [](const TsqlServer &server, bool encrypt, const QString &section = QString()) {
            Connection c;
            server.Configure(c, QStringLiteral("master"));
            c.Encrypt = encrypt;
            c.FreeTdsSection = section;
            ResultRows rows;
            c.Run(
                QStringLiteral("SELECT encrypt_option FROM sys.dm_exec_connections WHERE session_id=@@SPID"),
                {}, &rows);
            return rows.rows.empty() ? QString() : rows.rows[0][0].toString().toUpper();
        };
        QCOMPARE(encryption(tls, true), QStringLiteral("TRUE"));
        QCOMPARE(encryption(tls, false), QStringLiteral("FALSE"));

        try {
            // Asking the plain server for encryption must throw; the message holds a fixed
            // explanation and the server's host.
            encryption(*plain, true);
            QFAIL("connected without encryption");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("不提供加密连接")) && e.text().contains(plain->host),
                     qPrintable(e.text()));
        }
        // The probe asks each server whether it offers encryption; the listener that never answers
        // gives Unknown.
        QCOMPARE(ProbeTdsEncryption(tls.host, tls.port, 5), TdsEncryption::Offered);
        QCOMPARE(ProbeTdsEncryption(plain->host, plain->port, 5), TdsEncryption::NotOffered);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QCOMPARE(ProbeTdsEncryption(QStringLiteral("127.0.0.1"), silent.serverPort(), 1),
                 TdsEncryption::Unknown);

        // The server's certificate checked through a freetds.conf section: trusted when it is the one the
        // section names, refused otherwise. (The test certificate names the address without a
        // subjectAltName, which FreeTDS's host name check does not accept.)
        QTemporaryDir dir;
        const QString conf = dir.filePath(QStringLiteral("freetds.conf"));
        // FREETDSCONF points FreeTDS at the temporary file; the scope guard restores the old
        // value, or unsets it when it was not set, on every way out of this test.
        const QByteArray oldConf = qgetenv("FREETDSCONF");
        qputenv("FREETDSCONF", conf.toLocal8Bit());
        auto restore = qScopeGuard([&] {
            if (oldConf.isNull())
                qunsetenv("FREETDSCONF");
            else
                qputenv("FREETDSCONF", oldConf);
        });
        // Each call truncates and rewrites the section, pointing the certificate check at the
        // given file and turning off the host name check.
        auto writeConf = [&](const QString &caFile) {
            QFile f(conf);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(
                QStringLiteral("[alliance]\n\thost = %1\n\tca file = %2\n\tcheck certificate hostname = no\n")
                    .arg(tls.host, caFile)
                    .toLocal8Bit());
        };
        writeConf(certificate);
        QCOMPARE(encryption(tls, true, QStringLiteral("alliance")), QStringLiteral("TRUE"));

        // Another certificate: one made here, which never signed the server's.
        const QString stranger = dir.filePath(QStringLiteral("stranger.crt"));
        // openssl makes a throwaway self-signed certificate, valid for one day and with an
        // unencrypted key, which never signed the server's certificate.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-nodes"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=stranger"), QStringLiteral("-keyout"),
                       dir.filePath(QStringLiteral("stranger.key")), QStringLiteral("-out"), stranger});
        // Without openssl, or if it fails or takes over 30 seconds, the rest is skipped.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a certificate");
        writeConf(stranger);
        try {
            // With the stranger certificate named, the connection must be refused with the
            // untrusted-certificate message.
            encryption(tls, true, QStringLiteral("alliance"));
            QFAIL("trusted a certificate nobody vouched for");
        } catch (const DbError &e) {
            QVERIFY2(e.text().contains(QStringLiteral("证书不被本机信任")), qPrintable(e.text()));
        }
    }

    void deadServerIsReportedPromptly()
    {
        // The test needs the FreeTDS ODBC driver, so it is skipped unless /etc/odbcinst.ini has a
        // [FreeTDS] section.
        if (!QFile::exists(QStringLiteral("/etc/odbcinst.ini")) ||
            !QString::fromUtf8([] {
                 QFile f(QStringLiteral("/etc/odbcinst.ini"));
                 f.open(QIODevice::ReadOnly);
                 return f.readAll();
             }())
                 .contains(QLatin1String("[FreeTDS]")))
            QSKIP("the FreeTDS ODBC driver is not registered");
        // A listener that accepts and never answers: only the login timeout ends the wait.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Port 1 is expected to refuse at once, while the silent listener accepts and then never
        // answers; both must fail.
        for (quint16 port : {quint16(1), silent.serverPort()}) {
            Connection server;
            server.Server = QStringLiteral("127.0.0.1");
            server.Port = port;
            server.Database = QStringLiteral("Darel");
            server.Username = QStringLiteral("Demo");
            server.Password = QStringLiteral("x");
            // A two-second login timeout bounds the wait; the 30-second check below only rules out
            // an unbounded hang.
            server.LoginTimeoutSeconds = 2;
            QElapsedTimer timer;
            timer.start();
            try {
                server.Open();
                QFAIL("connected to nothing");
            } catch (const DbError &e) {
                QVERIFY2(!e.text().isEmpty(), "the driver's text is carried");
            }
            QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
            // After a failed Open the connection does not report itself as connected.
            QVERIFY(!server.Connected());
        }
    }

    void interruptedCreationIsRedone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.db"));
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly)); // an empty file, as a crash might leave
        empty.close();
        // A leftover .part file beside it marks a creation that did not finish.
        QFile(path + QStringLiteral(".part")).open(QIODevice::WriteOnly);
        Connection c;
        c.SetEmbeddedPath(path);
        // Open sees the empty database and the .part file and creates the database again.
        c.Open();
        Query q(&c);
        q.SQL << QStringLiteral("SELECT COUNT(*) AS N FROM Sys_Shop WHERE ShopNo='0000'");
        q.Open();
        // Shop 0000 exists only if the creation ran through and filled in its rows.
        QCOMPARE(q.FieldInt(QStringLiteral("N")), 1);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    }
};

QEN_TEST_MAIN(TestDataLayer)
#include "test_datalayer.moc"
