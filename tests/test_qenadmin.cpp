// The operator's tool, run as a separate process the way an operator runs it.
#include "foundation/db/DbError.h"
#include "foundation/db/SqliteCollation.h"
#include "tests/fixture/Fixture.h"
#include "tests/fixture/TestServer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cpuid.h>
#include <iconv.h>

namespace {

QString Tool()
{
    return qEnvironmentVariable("QEN_TEST_BINARY_DIR") + QStringLiteral("/qenadmin");
}

struct Result {
    int code;
    QString out;
    QString err;
};

Result Run(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(Tool(), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError())};
}

// An independent statement of the stored form: glibc's iconv for GBK, the XOR and the
// literal notation written out plainly.
QString ReferenceForm(const QString &password)
{
    QByteArray utf8 = password.toUtf8();
    std::string gbk(utf8.size() * 2 + 4, '\0');
    iconv_t cd = iconv_open("GBK", "UTF-8");
    char *in = utf8.data(), *out = gbk.data();
    size_t inLeft = utf8.size(), outLeft = gbk.size();
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    gbk.resize(gbk.size() - outLeft);
    if (gbk.empty()) gbk = "30417265831950";
    const unsigned char key[] = {'5', 0xCA, 0xFD, 0xBE, 0xDD, 'Q', 'm'};
    std::string form = "{";
    bool quoted = false;
    for (size_t i = 0; i < gbk.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(gbk[i]) ^ key[i % 7];
        const bool printable = b >= 32 && b <= 127;
        if (printable && !quoted) form += '\'';
        if (!printable && quoted) form += '\'';
        quoted = printable;
        if (printable) {
            form += char(b);
            if (b == '\'') form += '\'';
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "#$%X", b);
            form += hex;
        }
    }
    if (quoted) form += '\'';
    return QString::fromLatin1(form + "}");
}

// The arguments that name the database under test, and what standard input must begin with for it
// (the login's password, for a server).
struct TargetArgs {
    QStringList args;
    QByteArray input;
};

TargetArgs DatabaseUnderTest(FreshDb &db)
{
    if (!OnSqlServer()) return {{db.Data()->rdConn.EmbeddedPath()}, {}};
    const TsqlServer server = *TsqlServer::FromEnvironment();
    return {{QStringLiteral("--server"), QStringLiteral("%1,%2").arg(server.host).arg(server.port),
             QStringLiteral("--database"), TestServerDb::Instance().Db().Name(), QStringLiteral("--user"),
             server.user},
            server.password.toUtf8() + '\n'};
}

} // namespace

class TestQenAdmin : public QObject {
    Q_OBJECT
private slots:
    void encodePasswordAgreesWithReference()
    {
        QStringList passwords{"", "admin", "123456", "it's", "密码", "汽配 联盟", "€uro", "30417265831950"};
        // Random GBK passwords: ASCII and common Chinese characters.
        QRandomGenerator rng(20171);
        for (int n = 0; n < 40; ++n) {
            QString p;
            const int len = 1 + rng.bounded(12);
            for (int i = 0; i < len; ++i)
                p += rng.bounded(3) == 0 ? QChar(0x4E00 + rng.bounded(0x5000)) : QChar(33 + rng.bounded(94));
            passwords << p;
        }
        for (const QString &p : passwords) {
            const Result r = Run({QStringLiteral("encode-password"), p});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, ReferenceForm(p));
        }
    }

    void wrongCallsExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList();
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("missing text") << QStringList{"encode-password"};
        QTest::newRow("two texts") << QStringList{"encode-password", "a", "b"};
        QTest::newRow("not GBK") << QStringList{"encode-password", "pass😀"};
        QTest::newRow("host-id with argument") << QStringList{"host-id", "x"};
        QTest::newRow("demo-data without count") << QStringList{"demo-data", "/tmp/x.db"};
        QTest::newRow("server without database")
            << QStringList{"run-script", "--server", "h", "--user", "sa", "x.sql"};
        QTest::newRow("server port not a number")
            << QStringList{"run-script", "--server", "h,x", "--database", "d", "--user", "sa", "x.sql"};
        QTest::newRow("run-script on a file") << QStringList{"run-script", "/tmp/x.db", "x.sql"};
        QTest::newRow("run-script without a script")
            << QStringList{"run-script", "--server", "h", "--database", "d", "--user", "sa"};
        QTest::newRow("script variable never given") << QStringList{
            "run-script", "--server", "h", "--database", "d", "--user", "sa", "--query", "SELECT $(X)"};
    }
    void wrongCallsExitWithTwo()
    {
        QFETCH(QStringList, args);
        const Result r = Run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(r.out.isEmpty());
    }

    void hostIdIsCpuidLeafOne()
    {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        QVERIFY(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
        const Result r = Run({QStringLiteral("host-id")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("%1%2")
                            .arg(edx, 8, 16, QLatin1Char('0'))
                            .arg(eax, 8, 16, QLatin1Char('0'))
                            .toUpper());
    }

    // set-password on the database under test, a file or a server database.
    void setPasswordOnEitherEngine()
    {
        FreshDb db;
        const TargetArgs target = DatabaseUnderTest(db);
        const QStringList user{QStringLiteral("a001"), QStringLiteral("01")}; // the number in any case
        const Result set = Run(QStringList{QStringLiteral("set-password")} + target.args + user,
                               target.input + QByteArray(" 新密码9 \n"));
        QCOMPARE(set.code, 0);
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT PassWord FROM Sys_User WHERE ShopNo='A001' AND UserNo='01'"))
                .toString(),
            ReferenceForm(QStringLiteral("新密码9")));
        QCOMPARE(TrimText(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("01"),
                                                 QStringLiteral("新密码9"))),
                 QStringLiteral("0"));
        const Result nobody =
            Run(QStringList{QStringLiteral("set-password")} + target.args + QStringList{"A001", "99"},
                target.input + QByteArray("x\n"));
        QCOMPARE(nobody.code, 2);
    }

    // run-script runs the batches as sqlcmd -b does: variables filled in, a batch repeated by
    // "GO n", what the server prints passed on, and the first failing batch named by its line and
    // stopping the rest.
    void runScriptOnTheServer()
    {
        if (!OnSqlServer()) QSKIP("T-SQL scripts run on a server");
        FreshDb db;
        const TargetArgs target = DatabaseUnderTest(db);
        const auto drop =
            qScopeGuard([&] { db.Exec(QStringLiteral("DROP TABLE IF EXISTS dbo.Qen_Script")); });
        QTemporaryDir dir;
        QFile script(dir.filePath(QStringLiteral("script.sql")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("/* GO inside a comment\nGO\n*/\n"
                     ":setvar Name qen\n"
                     "PRINT N'$(Name) $(Greeting)';\n"
                     "GO\n"
                     "CREATE TABLE dbo.Qen_Script (n INT);\n"
                     "GO\n"
                     "INSERT INTO dbo.Qen_Script VALUES (1);\n"
                     "GO 2\n"
                     "INSERT INTO dbo.Qen_Script VALUES ('not a number');\n"
                     "GO\n"
                     "INSERT INTO dbo.Qen_Script VALUES (3);\n");
        script.close();
        const Result r =
            Run(QStringList{QStringLiteral("run-script")} + target.args +
                    QStringList{QStringLiteral("--var"), QStringLiteral("Greeting=你好"), script.fileName()},
                target.input);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains(QStringLiteral("qen 你好")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("batch at line 11")), qPrintable(r.err));
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM dbo.Qen_Script")).toInt(), 2);
    }

    // demo-data copies the demo alliance into a server database, leaving the merchants it holds alone.
    void demoDataOnTheServer()
    {
        if (!OnSqlServer()) QSKIP("copies into a server database; the embedded form adds stock rows (below)");
        FreshDb db;
        const TargetArgs target = DatabaseUnderTest(db);
        const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo=?), "
                                              "(SELECT COUNT(*) FROM Sys_User WHERE ShopNo=?)");
        const QStringList b002 = db.Row(counts, {QStringLiteral("B002"), QStringLiteral("B002")});
        const QStringList a001 = db.Row(counts, {QStringLiteral("A001"), QStringLiteral("A001")});
        db.Exec(QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo='B002'"));
        db.Exec(QStringLiteral("DELETE FROM Sys_User WHERE ShopNo='A001' AND UserNo='02'"));
        const Result r = Run(QStringList{QStringLiteral("demo-data")} + target.args, target.input);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("copied 1 merchants")), qPrintable(r.out));
        QCOMPARE(db.Row(counts, {QStringLiteral("B002"), QStringLiteral("B002")}), b002);
        // A001 was there: its missing user stays missing.
        QCOMPARE(db.Row(counts, {QStringLiteral("A001"), QStringLiteral("A001")}),
                 (QStringList{a001[0], QString::number(a001[1].toInt() - 1)}));
    }

    void databaseCommands()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alliance.db"));
        QCOMPARE(Run({QStringLiteral("init-db"), path}).code, 0);
        QCOMPARE(Run({QStringLiteral("init-db"), path}).code, 2); // never overwrites

        const Result added =
            Run({QStringLiteral("demo-data"), path, QStringLiteral("--stock"), QStringLiteral("500")});
        QCOMPARE(added.code, 0);

        const Result set =
            Run({QStringLiteral("set-password"), path, QStringLiteral("A001"), QStringLiteral("01")},
                QByteArray("新密码9\n"));
        QCOMPARE(set.code, 0);
        const Result nobody =
            Run({QStringLiteral("set-password"), path, QStringLiteral("A001"), QStringLiteral("99")},
                QByteArray("x\n"));
        QCOMPARE(nobody.code, 2);
        const Result filler =
            Run({QStringLiteral("set-password"), path, QStringLiteral("A001"), QStringLiteral("01")},
                QByteArray("30417265831950\n"));
        QCOMPARE(filler.code, 2);

        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        ChineseOrder::Install(db); // the order of the stock's sort indexes
        {
            QSqlQuery q(db);
            QVERIFY(
                q.exec(QStringLiteral("SELECT PassWord FROM Sys_User WHERE ShopNo='A001' AND UserNo='01'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), ReferenceForm(QStringLiteral("新密码9")));
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock")));
            QVERIFY(q.next());
            QVERIFY(q.value(0).toInt() >= 500);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

QEN_TEST_MAIN(TestQenAdmin)
#include "test_qenadmin.moc"
