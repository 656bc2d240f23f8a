// The operator's tool, run as a separate process the way an operator runs it.
#include "foundation/db/DbError.h"
#include "server/embedded/SqliteCollation.h"
#include "server/embedded/SqliteDriver.h"
#include "tests/fixture/Database.h"
#include "tests/fixture/FullDisk.h"
#include "tests/fixture/QenAdmin.h"
#include "tests/fixture/TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cpuid.h>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// Path of the tool binary. signUpdateRefusesWhatIsNoVersion also passes it as the program to sign,
// since any existing file serves there.
QString Tool()
{
    return QenAdmin::Path();
}

using Result = QenAdmin::Result;
using QenAdmin::Run;

// A file that can't be opened, including one that doesn't exist, reads as empty bytes, so a
// before/after comparison treats absent and empty alike; the directory listing in
// releaseToolsOnFullDisk tells them apart.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates so no earlier contents survive, and checks that every byte was written.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Arguments are in the order the tool takes them: options first, the program to sign last.
QStringList SignUpdate(const QString &keyFile, const QString &version, const QString &out,
                       const QString &program)
{
    QStringList args{QStringLiteral("sign-update"), QStringLiteral("--key"), keyFile};
    args << QStringLiteral("--version") << version << QStringLiteral("--out") << out << program;
    return args;
}

// An independent statement of the stored form: the C library's GBK (glibc's iconv; on Windows
// the system's code page 936, whose bytes test_password checks against fixed vectors), the XOR
// and the literal notation written out plainly.
QString ReferenceForm(const QString &password)
{
    QByteArray utf8 = password.toUtf8();
    // GBK uses at most two bytes per character and UTF-8 at least one, so twice the UTF-8 size
    // plus a margin leaves room for the converted bytes.
    std::string gbk(utf8.size() * 2 + 4, '\0');
#ifdef Q_OS_WIN
    const std::wstring wide = password.toStdWString();
    // The return value is the count of bytes written, and it becomes the string's size.
    gbk.resize(WideCharToMultiByte(936, 0, wide.data(), int(wide.size()), gbk.data(), int(gbk.size()),
                                   nullptr, nullptr));
#else
    // iconv advances out and decreases outLeft by each byte it writes.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    char *in = utf8.data(), *out = gbk.data();
    size_t inLeft = utf8.size(), outLeft = gbk.size();
    iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    // The bytes produced are the buffer size less the room left; for example, "admin" leaves 5
    // bytes.
    gbk.resize(gbk.size() - outLeft);
#endif
    // An empty encoding is replaced by this literal, so the empty password and this exact text
    // share one stored form; this is why set-password refuses that text with exit code 2.
    if (gbk.empty()) gbk = "30417265831950";
    // Each byte is XORed with this seven-byte key, byte i using key[i % 7].
    const unsigned char key[] = {'5', 0xCA, 0xFD, 0xBE, 0xDD, 'Q', 'm'};
    // The form is written between braces: runs of bytes 32 to 127 go inside single quotes and
    // every other byte is written as #$ and hex, so XORed bytes 0x41 0x05 0x42 become {'A'#$5'B'}.
    std::string form = "{";
    bool quoted = false;
    for (size_t i = 0; i < gbk.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(gbk[i]) ^ key[i % 7];
        const bool printable = b >= 32 && b <= 127;
        // Entering a printable run opens a quote and leaving one closes it, so adjacent printable
        // bytes share one quoted run.
        if (printable && !quoted) form += '\'';
        if (!printable && quoted) form += '\'';
        quoted = printable;
        if (printable) {
            form += char(b);
            // A quote byte inside a run is doubled, so 0x27 becomes two quote characters.
            if (b == '\'') form += '\'';
        } else {
            char hex[8];
            // Uppercase hex without leading zeros: 0x05 gives #$5 and 0xAB gives #$AB.
            std::snprintf(hex, sizeof hex, "#$%X", b);
            form += hex;
        }
    }
    // A run that reaches the end is closed before the closing brace.
    if (quoted) form += '\'';
    // Every byte written is below 128, so Latin-1 reads it unchanged.
    return QString::fromLatin1(form + "}");
}

using QenAdmin::DatabaseUnderTest;
using QenAdmin::TargetArgs;

} // namespace

class TestQenAdmin : public QObject {
    Q_OBJECT
private slots:
    // Compares the tool's encode-password output with ReferenceForm for fixed and random
    // passwords, including the empty password and the filler text.
    void encodePasswordAgreesWithReference()
    {
        QStringList passwords{"", "admin", "123456", "it's", "密码", "汽配 联盟", "€uro", "30417265831950"};
        // Random GBK passwords: ASCII and common Chinese characters.
        QRandomGenerator rng(20171);
        // The fixed seed makes these 40 passwords the same on every run, so a failure can be
        // repeated.
        for (int n = 0; n < 40; ++n) {
            QString p;
            // Lengths run from 1 to 12.
            const int len = 1 + rng.bounded(12);
            for (int i = 0; i < len; ++i)
                p += rng.bounded(3) == 0 ? QChar(0x4E00 + rng.bounded(0x5000)) : QChar(33 + rng.bounded(94));
            passwords << p;
        }
        for (const QString &p : passwords) {
            // Each password is passed as a single argument, and the output must equal the
            // reference form exactly.
            const Result r = Run({QStringLiteral("encode-password"), p});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, ReferenceForm(p));
            // Trimmed as the sign-in trims a typed password: blanks of code 32 or below only.
            QCOMPARE(Run({QStringLiteral("encode-password"), QStringLiteral(" admin\t")}).out,
                     ReferenceForm("admin"));
            // U+3000 lies above code 32, so it is not trimmed and its GBK bytes are part of the
            // stored form.
            QCOMPARE(Run({QStringLiteral("encode-password"), QStringLiteral("\u3000密码")}).out,
                     ReferenceForm(QStringLiteral("\u3000密码")));
        }
    }

    void wrongCallsExitWithTwo_data()
    {
        // Each row is a call the tool must reject as misuse.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList();
        QTest::newRow("unknown command") << QStringList{"frobnicate"};
        QTest::newRow("missing text") << QStringList{"encode-password"};
        QTest::newRow("two texts") << QStringList{"encode-password", "a", "b"};
        // The emoji has no GBK form, so the text can't be encoded.
        QTest::newRow("not GBK") << QStringList{"encode-password", "pass😀"};
        QTest::newRow("host-id with argument") << QStringList{"host-id", "x"};
        QTest::newRow("demo-data without count") << QStringList{"demo-data", "/tmp/x.db"};
        QTest::newRow("server without database")
            << QStringList{"run-script", "--server", "h", "--user", "sa", "x.sql"};
        // The port follows the comma, and x is not a number.
        QTest::newRow("server port not a number")
            << QStringList{"run-script", "--server", "h,x", "--database", "d", "--user", "sa", "x.sql"};
        // run-script takes only a server target, not a database file.
        QTest::newRow("run-script on a file") << QStringList{"run-script", "/tmp/x.db", "x.sql"};
        QTest::newRow("run-script without a script")
            << QStringList{"run-script", "--server", "h", "--database", "d", "--user", "sa"};
        // $(X) is set neither by --var nor by :setvar.
        QTest::newRow("script variable never given") << QStringList{
            "run-script", "--server", "h", "--database", "d", "--user", "sa", "--query", "SELECT $(X)"};
    }
    // Misuse exits with 2, explains itself on stderr and prints nothing on stdout, unlike a
    // failing run, which exits with 1 as runScriptOnTheServer shows.
    void wrongCallsExitWithTwo()
    {
        QFETCH(QStringList, args);
        const Result r = Run(args);
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(r.out.isEmpty());
    }

    // The host id is CPUID leaf 1's EDX followed by its EAX, each as eight zero-padded uppercase
    // hex digits, so EDX 0x1F and EAX 0x2 give 0000001F00000002.
    void hostIdIsCpuidLeafOne()
    {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // __get_cpuid returns 0 when leaf 1 is unavailable.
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
        // Holds the arguments for this run's database, plus stdin bytes that go in front of the
        // new password.
        const TargetArgs target = DatabaseUnderTest(db);
        const QStringList user{QStringLiteral("a001"), QStringLiteral("01")}; // the number in any case
        const Result set = Run(QStringList{QStringLiteral("set-password")} + target.args + user,
                               target.input + QByteArray(" 新密码9 \n"));
        QCOMPARE(set.code, 0);
        QCOMPARE(
            db.Scalar(QStringLiteral("SELECT PassWord FROM Sys_User WHERE ShopNo='A001' AND UserNo='01'"))
                .toString(),
            ReferenceForm(QStringLiteral("新密码9")));
        // The real sign-in procedure accepts the trimmed password, so the tool and the sign-in
        // agree on the stored form.
        QCOMPARE(TrimText(SignInThroughProcedure(QStringLiteral("A001"), QStringLiteral("01"),
                                                 QStringLiteral("新密码9"))),
                 QStringLiteral("0"));
        const Result nobody =
            Run(QStringList{QStringLiteral("set-password")} + target.args + QStringList{"A001", "99"},
                target.input + QByteArray("x\n"));
        // An unknown user number counts as misuse and exits with 2.
        QCOMPARE(nobody.code, 2);
    }

    // run-script runs the batches as sqlcmd -b does: variables filled in, a batch repeated by
    // "GO n", what the server prints passed on, and the first failing batch named by its line and
    // stopping the rest.
    void runScriptOnTheServer()
    {
        // Without a server there are no T-SQL batches to run.
        if (!OnSqlServer()) QSKIP("T-SQL scripts run on a server");
        FreshDb db;
        const TargetArgs target = DatabaseUnderTest(db);
        // The guard drops the table however the function is left, including through a failed
        // check.
        const auto drop =
            qScopeGuard([&] { db.Exec(QStringLiteral("DROP TABLE IF EXISTS dbo.Qen_Script")); });
        QTemporaryDir dir;
        QFile script(dir.filePath(QStringLiteral("script.sql")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The GO inside the block comment separates nothing, and GO 2 runs the first insert twice.
        // The insert of text fails; its batch starts on the script's eleventh line, and the insert
        // after it never runs.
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
        // A failing batch ends the run with exit code 1.
        QCOMPARE(r.code, 1);
        // PRINT output reaches stdout with both the :setvar value and the --var value filled in.
        QVERIFY2(r.out.contains(QStringLiteral("qen 你好")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("batch at line 11")), qPrintable(r.err));
        // The two rows come from the insert repeated by GO 2; the failing batch and the one after
        // it added nothing.
        QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM dbo.Qen_Script")).toInt(), 2);
    }

    // demo-data copies the demo alliance into a server database, leaving the merchants it holds alone.
    void demoDataOnTheServer()
    {
        if (!OnSqlServer()) QSKIP("copies into a server database; the embedded form adds stock rows (below)");
        FreshDb db;
        const TargetArgs target = DatabaseUnderTest(db);
        // Returns two columns for one shop: its stock rows and its users.
        const QString counts = QStringLiteral("SELECT (SELECT COUNT(*) FROM Sys_Stock WHERE ShopNo=?), "
                                              "(SELECT COUNT(*) FROM Sys_User WHERE ShopNo=?)");
        // Counts are taken before the deletions below.
        const QStringList b002 = db.Row(counts, {QStringLiteral("B002"), QStringLiteral("B002")});
        const QStringList a001 = db.Row(counts, {QStringLiteral("A001"), QStringLiteral("A001")});
        // Only B002's shop row is deleted. The tool must report one merchant copied, and
        // afterwards B002's counts equal those taken before.
        db.Exec(QStringLiteral("DELETE FROM Sys_Shop WHERE ShopNo='B002'"));
        // A001 keeps its shop row but loses user 02. Since A001 is present the tool leaves it
        // alone, so its user count ends one lower, for example 2 becomes 1.
        db.Exec(QStringLiteral("DELETE FROM Sys_User WHERE ShopNo='A001' AND UserNo='02'"));
        const Result r = Run(QStringList{QStringLiteral("demo-data")} + target.args, target.input);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("copied 1 merchants")), qPrintable(r.out));
        QCOMPARE(db.Row(counts, {QStringLiteral("B002"), QStringLiteral("B002")}), b002);
        // A001 was there: its missing user stays missing.
        QCOMPARE(db.Row(counts, {QStringLiteral("A001"), QStringLiteral("A001")}),
                 (QStringList{a001[0], QString::number(a001[1].toInt() - 1)}));
    }

    // A publisher's release: a key pair, an info file signed with it, checked as a program checks
    // it, also once an editor has saved it again with a byte-order mark.
    void releaseTools()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("release"));
        const QString program = dir.filePath(QStringLiteral("qen"));
        const QString info = dir.filePath(QStringLiteral("qen.inf"));
        WriteBytes(program, "new build");
        // keygen writes name.key and name.pub, which sign-update and verify-update use below.
        const Result keygen = Run({QStringLiteral("keygen"), name});
        QVERIFY2(keygen.code == 0, qPrintable(keygen.err));
        QVERIFY(keygen.out.contains(QStringLiteral("built-in form")));
        // Signs the program as version 1.2 into the info file.
        const Result sign = Run(SignUpdate(name + ".key", QStringLiteral("1.2"), info, program));
        QVERIFY2(sign.code == 0, qPrintable(sign.err));
        QStringList verify{QStringLiteral("verify-update"), QStringLiteral("--info"), info};
        verify << QStringLiteral("--pub") << name + ".pub" << program;
        // verify-update checks the program against the info file with the public key; exit 0 means
        // they match.
        QCOMPARE(Run(verify).code, 0);

        // Saved again by an editor: the comment gone, a byte-order mark in front.
        QByteArray text = ReadAll(info);
        // Drops everything up to and including the first newline, which is the info file's first
        // line.
        text.remove(0, text.indexOf('\n') + 1);
        // EF BB BF is the UTF-8 byte-order mark.
        WriteBytes(info, "\xEF\xBB\xBF" + text);
        const Result withMark = Run(verify);
        // The edited file must still verify.
        QVERIFY2(withMark.code == 0, qPrintable(withMark.err));
    }

    // On a full disk nothing is reported as written: no empty key file beside a printed public
    // key, no empty info file, and files already there stay as they were.
    void releaseToolsOnFullDisk_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("keygen") << "keygen" << false;
        QTest::newRow("keygen --force") << "keygen" << true;
        QTest::newRow("sign-update") << "sign-update" << false;
        QTest::newRow("sign-update over an info file") << "sign-update" << true;
    }
    void releaseToolsOnFullDisk()
    {
        // if constexpr keeps the rest compiled on every platform but skips the test where the disk
        // can't be filled.
        if constexpr (!kCanFillDisk) QSKIP("Windows has no way to fill a disk for one process");
        QFETCH(QString, command);
        QFETCH(bool, replacing);
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("old"));
        // The key is made before the disk is filled: sign-update needs it, and keygen --force
        // replaces it.
        QCOMPARE(Run({QStringLiteral("keygen"), key}).code, 0);
        const QString program = dir.filePath(QStringLiteral("qen"));
        WriteBytes(program, "new build");
        const QString info = dir.filePath(QStringLiteral("qen.inf"));
        const QStringList sign = SignUpdate(key + ".key", QStringLiteral("1.2"), info, program);
        QStringList args, written; // the command, and the files it writes
        if (command == QLatin1String("keygen")) {
            // When replacing, the existing key's name is reused, which only --force overwrites;
            // otherwise a new name is used.
            const QString name = replacing ? key : dir.filePath(QStringLiteral("new"));
            args = QStringList{QStringLiteral("keygen"), QStringLiteral("--force"), name};
            written = QStringList{name + ".key", name + ".pub"};
        } else {
            // An info file is written first, so there is one that must stay intact.
            if (replacing) QCOMPARE(Run(sign).code, 0);
            args = sign;
            written = QStringList{info};
        }
        // Contents before the run; absent files read as empty.
        QList<QByteArray> before;
        for (const QString &path : written)
            before << ReadAll(path);
        // Hidden files are listed too, so a temporary file left behind is caught.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

        // Runs with no stdin while the disk is full.
        const Result r = Run(args, {}, true);
        QVERIFY(r.code != 0);
        // The error names the first file the command writes, which for keygen is the .key file.
        QVERIFY2(r.err.contains(written.first()), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        // Each file must hold exactly what it held before.
        for (qsizetype i = 0; i < written.size(); ++i)
            QCOMPARE(ReadAll(written[i]), before[i]);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files); // nothing new, nothing left
    }

    // A version sign-update can't use is refused with the version as given, blanks and all, and
    // no info file is written.
    void signUpdateRefusesWhatIsNoVersion_data()
    {
        QTest::addColumn<QString>("version");
        // Leading and trailing blanks, a tab, a suffix, a word and the empty text.
        for (const char *version : {"1.2 ", " 1.2", "1.2 Beta", "1.2\t", "latest", ""})
            QTest::newRow(version) << QString::fromLatin1(version);
    }
    void signUpdateRefusesWhatIsNoVersion()
    {
        QFETCH(QString, version);
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("release"));
        QCOMPARE(Run({QStringLiteral("keygen"), key}).code, 0);
        const QString info = dir.filePath(QStringLiteral("qen.inf"));
        // The tool binary serves as the program to sign; the version must be refused before
        // anything is written.
        const Result r = Run(SignUpdate(key + ".key", version, info, Tool()));
        QCOMPARE(r.code, 2);
        // The version appears between double quotes exactly as given, so "1.2 " keeps its blank.
        QVERIFY2(r.err.contains(QLatin1Char('"') + version + QLatin1Char('"')), qPrintable(r.err));
        QVERIFY(!QFile::exists(info));
    }

    void databaseCommands()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alliance.db"));
        // init-db creates the database file; a second call on the same path exits with 2 instead
        // of overwriting it.
        QCOMPARE(Run({QStringLiteral("init-db"), path}).code, 0);
        QCOMPARE(Run({QStringLiteral("init-db"), path}).code, 2); // never overwrites

        // Adds demo data with at least 500 stock rows, which is checked below.
        const Result added =
            Run({QStringLiteral("demo-data"), path, QStringLiteral("--stock"), QStringLiteral("500")});
        QCOMPARE(added.code, 0);

        // A file target needs only the password on stdin.
        const Result set =
            Run({QStringLiteral("set-password"), path, QStringLiteral("A001"), QStringLiteral("01")},
                QByteArray("新密码9\n"));
        QCOMPARE(set.code, 0);
        const Result nobody =
            Run({QStringLiteral("set-password"), path, QStringLiteral("A001"), QStringLiteral("99")},
                QByteArray("x\n"));
        QCOMPARE(nobody.code, 2);
        // A file that is not an alliance database is refused and left alone, and only init-db creates.
        const QString foreign = dir.filePath(QStringLiteral("notes.txt"));
        QFile notes(foreign);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a database");
        notes.close();
        // Both commands must refuse the foreign file and name it with native separators.
        for (const QStringList &args : {QStringList{"set-password", foreign, "A001", "01"},
                                        QStringList{"demo-data", foreign, "--stock", "5"}}) {
            const Result refused = Run(args, QByteArray("x\n"));
            QVERIFY2(refused.code != 0, qPrintable(args.join(' ')));
            QVERIFY2(refused.err.contains(QDir::toNativeSeparators(foreign)), qPrintable(refused.err));
        }
        QVERIFY(notes.open(QIODevice::ReadOnly));
        // The foreign file's contents are untouched.
        QCOMPARE(notes.readAll(), QByteArray("not a database"));
        const QString missing = dir.filePath(QStringLiteral("missing.db"));
        // demo-data on a missing path fails and, since it is not init-db, creates no file.
        QVERIFY(Run({QStringLiteral("demo-data"), missing, QStringLiteral("--stock"), QStringLiteral("5")})
                    .code != 0);
        QVERIFY(!QFileInfo::exists(missing));

        const Result filler =
            Run({QStringLiteral("set-password"), path, QStringLiteral("A001"), QStringLiteral("01")},
                QByteArray("30417265831950\n"));
        // Refused with exit code 2 because its stored form is the empty password's (see
        // ReferenceForm).
        QCOMPARE(filler.code, 2);

        // Opened under its own connection name so it can be removed by that name afterwards.
        QSqlDatabase db = QSqlDatabase::addDatabase(new SqliteDriver, QStringLiteral("check"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        ChineseOrder::Install(db); // the order of the stock's sort indexes
        {
            // The query lives in this block so that it is destroyed before the connection is
            // closed.
            QSqlQuery q(db);
            QVERIFY(
                q.exec(QStringLiteral("SELECT PassWord FROM Sys_User WHERE ShopNo='A001' AND UserNo='01'")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), ReferenceForm(QStringLiteral("新密码9")));
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM Sys_Stock")));
            QVERIFY(q.next());
            // At least the 500 stock rows that were asked for.
            QVERIFY(q.value(0).toInt() >= 500);
        }
        db.close();
        // The handle is released before removeDatabase, which otherwise warns that the connection
        // is still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
};

QEN_UNIT_TEST_MAIN(TestQenAdmin)
#include "test_qenadmin.moc"
