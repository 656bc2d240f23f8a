// The settings file: path rule, Windows INI semantics, remembered sign-in numbers.
#include "foundation/SettingsIni.h"
#include "foundation/untPublic.h"
#include "tests/fixture/Database.h"
#include "tests/fixture/FullDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// A settings file as a user may have it: a comment, the remembered numbers, another section.
const QByteArray kUsersFile = "; kept\r\n[Set]\r\nShopNo=A001\r\nUserNo=01\r\nOrder=3\r\n\r\n[Other]\r\n"
                              "Name=\xC9\xCC\xBB\xA7\r\n";

// Truncates the file and checks that every byte was written. A failing check returns from this
// helper only.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The text of the SettingsError a write raises, or nothing when the write went through.
[[maybe_unused]] std::optional<QString> WriteError(SettingsIni &ini, const QString &key, const QString &value)
{
    // Only the Unix branches call this helper, which is why it is marked [[maybe_unused]]. Only
    // SettingsError is caught; any other exception leaves the calling test.
    try {
        ini.WriteString(QStringLiteral("Set"), key, value);
        return std::nullopt;
    } catch (const SettingsError &e) {
        // The error text is taken as UTF-8 so tests can look for the file path in it.
        return QString::fromUtf8(e.what());
    }
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

    static QByteArray ReadAll(const QString &path)
    {
        // The open result is ignored. An unreadable file gives an empty array, so the comparison
        // that follows fails instead.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void pathRule_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("settings");
        // Taken together, the rows give the rule. The first lowercase "exe" is replaced by "tmp"
        // wherever it stands ("myexe.exe" becomes "mytmp.exe", "texedit" becomes "ttmpdit"). When
        // there is none, ".tmp" is appended ("qen" and "QEN.EXE" become "qen.tmp" and
        // "QEN.EXE.tmp").
        QTest::newRow("windows name") << "qen.exe"
                                      << "qen.tmp";
        QTest::newRow("first exe only") << "myexe.exe"
                                        << "mytmp.exe";
        QTest::newRow("case-sensitive") << "QEN.EXE"
                                        << "QEN.EXE.tmp";
        QTest::newRow("no exe") << "qen"
                                << "qen.tmp";
        QTest::newRow("exe inside") << "texedit"
                                    << "ttmpdit";
    }
    void pathRule()
    {
        QFETCH(QString, exe);
        QFETCH(QString, settings);
        QCOMPARE(SettingsFileName(exe), settings);
    }

    void settingsFileLivesInConfigDirectory()
    {
#ifdef Q_OS_WIN
        // The system directory, with one backslash at its end; the file the program writes is
        // the user's own, named after the .exe.
        QCOMPARE(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), "test_settings.exe");
        // There must be exactly one trailing backslash, so that appending a file name gives a
        // valid path.
        QVERIFY2(SystemDirPath().endsWith(QLatin1Char('\\')) && !SystemDirPath().endsWith("\\\\"),
                 qPrintable(SystemDirPath()));
        // Finding kernel32.dll there shows it is the real system directory.
        QVERIFY2(QFileInfo::exists(SystemDirPath() + "kernel32.dll"), qPrintable(SystemDirPath()));
        QCOMPARE(SystemSettingsFilePath(), SystemDirPath() + "test_settings.tmp");
        QCOMPARE(UserSettingsDirPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/");
        QCOMPARE(SettingsFilePath(), UserSettingsDirPath() + "test_settings.tmp");
#else
        QVERIFY(SystemDirPath().endsWith(QLatin1Char('/')));
        QVERIFY(!SystemDirPath().endsWith(QLatin1String("//")));
        // Outside Windows the user's directory is the same as the system directory.
        QCOMPARE(UserSettingsDirPath(), SystemDirPath());
        QCOMPARE(SettingsFilePath(), SystemDirPath() + QStringLiteral("test_settings.tmp"));
#endif
    }

    // A file found in the system directory is taken over once into the user's folder, writable
    // even where the original is read-only; from then on the user's file is the one, and the
    // original is never written.
    void systemDirectoryFileTakenOverOnce()
    {
        QTemporaryDir system, user;
        // The target's "qen" folder does not exist yet, so adopting must create it.
        const QString from = system.filePath("qen.tmp"), to = user.filePath("qen/qen.tmp");
        // With no source file there is nothing to take over: the result is false and no target
        // appears.
        QVERIFY(!AdoptSettingsFile(from, to));
        QVERIFY(!QFileInfo::exists(to));

        WriteBytes(from, kUsersFile);
        // The source is made read-only to show that the adopted copy is still writable.
        QVERIFY(QFile::setPermissions(from, QFile::ReadOwner | QFile::ReadUser | QFile::ReadOther));
        QVERIFY(AdoptSettingsFile(from, to));
        SettingsIni ini(to);
        QCOMPARE(ini.ReadString("Set", "ShopNo", QString()), "A001");
        ini.WriteString("Set", "ShopNo", "B002");
        // Writing through the copy leaves the source's bytes as they were.
        QCOMPARE(ReadAll(from), kUsersFile);

        // With the target already present, the call returns false and does not copy A001 back over
        // B002.
        QVERIFY(!AdoptSettingsFile(from, to)); // the user's own file stays
        QCOMPARE(ini.ReadString("Set", "ShopNo", QString()), "B002");
        // Hidden files are listed too, so a leftover temporary file beside the copy would be seen.
        QCOMPARE(QDir(user.filePath("qen")).entryList(QDir::Files | QDir::Hidden), QStringList{"qen.tmp"});
        // Gives the owner write permission back so the temporary directory can be removed.
        QFile::setPermissions(from, QFile::ReadOwner | QFile::WriteOwner);
    }

#ifdef Q_OS_WIN
    // At start-up the program takes the numbers from a file in the system directory, and saves
    // them to the user's file.
    void startUpReadsTheSystemDirectorysFile()
    {
        const QByteArray original = "[Set]\r\nShopNo=C001\r\nUserNo=07\r\n";
        {
            QFile file(SystemSettingsFilePath());
            // Writing into the system directory needs rights this user may lack.
            if (!file.open(QIODevice::WriteOnly)) QSKIP("this user may not write the system directory");
            file.write(original);
        }
        // Removes both files and runs start-up again, so later tests see the usual state even when
        // a check below fails and returns early.
        const auto cleanup = qScopeGuard([] {
            QFile::remove(SystemSettingsFilePath());
            QFile::remove(SettingsFilePath());
            FinalizePublic();
            InitPublic();
        });
        // Removing the user's file forces start-up to take the numbers from the system directory's
        // file.
        QFile::remove(SettingsFilePath());
        // Finalizing and then initializing repeats the program's start-up.
        FinalizePublic();
        InitPublic();
        QCOMPARE(SysSet.ShopNo, "C001");
        QCOMPARE(SysSet.UserNo, "07");
        SysSet.ShopNo = "A002";
        SaveLoginIds();
        QCOMPARE(ReadAll(SystemSettingsFilePath()), original);
        // The saved numbers are written to the user's file, not to the system file.
        QVERIFY(ReadAll(SettingsFilePath()).contains("ShopNo=A002\r\nUserNo=07"));
    }
#endif

    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        // Reading a file that does not exist returns the given defaults.
        SettingsIni ini(dir.filePath(QStringLiteral("none.tmp")));
        QCOMPARE(ini.ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QString()), QString());
        QCOMPARE(ini.ReadInteger(QStringLiteral("Set"), QStringLiteral("Order"), 0), 0);
        QVERIFY(!QFile::exists(ini.FileName())); // reading never creates it
    }

    void keysSurviveEachOtherAndRestarts()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        {
            // The block ends this object's life before the file is opened again, so the reads
            // below see what reached the disk.
            SettingsIni ini(path);
            ini.WriteInteger(QStringLiteral("Set"), QStringLiteral("Order"), 7);
            ini.WriteString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QStringLiteral("A001"));
            ini.WriteString(QStringLiteral("Set"), QStringLiteral("UserNo"), QStringLiteral("01"));
            ini.WriteString(QStringLiteral("Other"), QStringLiteral("Name"), QStringLiteral("商户"));
            // Writing ShopNo a second time replaces its line rather than adding another one.
            ini.WriteString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QStringLiteral("A002"));
        }
        SettingsIni again(path);
        QCOMPARE(again.ReadInteger(QStringLiteral("Set"), QStringLiteral("Order"), 0), 7);
        QCOMPARE(again.ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QString()),
                 QStringLiteral("A002"));
        QCOMPARE(again.ReadString(QStringLiteral("Set"), QStringLiteral("UserNo"), QString()),
                 QStringLiteral("01"));
        QCOMPARE(again.ReadString(QStringLiteral("Other"), QStringLiteral("Name"), QString()),
                 QStringLiteral("商户"));
        // One line per key, GBK on disk, the file readable by the classic routines.
        const QByteArray bytes = ReadAll(path);
        QCOMPARE(bytes.count("ShopNo="), 1);
        QVERIFY(bytes.contains("ShopNo=A002\r\n"));
        QVERIFY(bytes.contains(QByteArray("Name=") + QByteArray("\xC9\xCC\xBB\xA7")));
    }

    void namesIgnoreCaseAndForeignLinesStay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A hand-written file with a lowercase section and key, blanks around '=', a value that is
        // not a number, and keys and sections the program never writes.
        f.write(
            "; written by hand\r\n[set]\r\nshopno = B001\r\nOrder=abc\r\nExtra=1\r\n\r\n[Keep]\r\nX=y\r\n");
        f.close();
        SettingsIni ini(path);
        // "SET" finds [set] and "ShopNo" finds "shopno", and the blanks around the value are
        // dropped.
        QCOMPARE(ini.ReadString(QStringLiteral("SET"), QStringLiteral("ShopNo"), QString()),
                 QStringLiteral("B001"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Set"), QStringLiteral("Order"), 3), 3); // not a number
        // "SHOPNO" rewrites the existing "shopno" line in place, so B001 is gone and C001 appears
        // once.
        ini.WriteString(QStringLiteral("Set"), QStringLiteral("SHOPNO"), QStringLiteral("C001"));
        ini.WriteString(QStringLiteral("Set"), QStringLiteral("UserNo"), QStringLiteral("09"));
        const QByteArray bytes = ReadAll(path);
        QVERIFY(bytes.contains("; written by hand"));
        QVERIFY(bytes.contains("Extra=1"));
        QVERIFY(bytes.contains("[Keep]\r\nX=y"));
        QCOMPARE(bytes.count("C001"), 1);
        QVERIFY(!bytes.contains("B001"));
        // The new key lands in its own section, before the next one.
        QVERIFY(bytes.indexOf("UserNo=09") < bytes.indexOf("[Keep]"));
    }

    void refusedWriteNamesTheFile()
    {
        QTemporaryDir dir;
#ifdef Q_OS_WIN
        // Windows refuses to replace a read-only file, whoever asks.
        WriteBytes(dir.filePath(QStringLiteral("qen.tmp")), "[Set]\r\n");
        // On Windows the file itself is made read-only.
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("qen.tmp")), QFile::ReadOwner));
#else
        // On other systems the directory loses write permission. Root ignores that, so the test
        // would not see a refusal.
        if (geteuid() == 0) QSKIP("root writes into read-only directories");
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
#endif
        SettingsIni ini(dir.filePath(QStringLiteral("qen.tmp")));
        try {
            ini.WriteString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QStringLiteral("A001"));
            QFAIL("the write should have been refused");
        } catch (const SettingsError &e) {
            // The error text must name the file that could not be written.
            QVERIFY(QString::fromUtf8(e.what()).contains(ini.FileName()));
        }
#ifdef Q_OS_WIN
        QFile::setPermissions(ini.FileName(), QFile::ReadOwner | QFile::WriteOwner);
#endif
        // Write permission comes back so the temporary directory can be removed.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void refusedWriteWhereFileIsADirectory()
    {
        // Works as root too: the settings path is taken by a directory.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        // mkpath puts a directory where the settings file should be.
        QVERIFY(QDir().mkpath(path));
        SettingsIni ini(path);
        QVERIFY_THROWS_EXCEPTION(
            SettingsError, ini.WriteString(QStringLiteral("Set"), QStringLiteral("A"), QStringLiteral("1")));
        // The failed write leaves the directory where it was.
        QVERIFY(QFileInfo(path).isDir());
    }

    // Lines that aren't GBK (a stray byte, a lead byte without its trail) and lines with other line
    // ends go back byte for byte: only the line of the key written changes.
    void foreignBytesKeptByteForByte()
    {
        // The lines mix CRLF and LF ends, and the file's last line has no line end at all.
        const QByteArray before = "; \xFF stray byte\r\n[Set]\n"
                                  "ShopNo=B001\r\n"
                                  "Note=\xA1\n"
                                  "Order=2\n"
                                  "\r\n[Keep]\r\nX=\xFF\xFE";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        WriteBytes(path, before);
        SettingsIni ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QString()),
                 QStringLiteral("B001"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Set"), QStringLiteral("Order"), 0), 2);

        ini.WriteString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QStringLiteral("C001"));
        QByteArray expected = before;
        // Only the ShopNo line is rewritten; every other byte stays.
        expected.replace("ShopNo=B001\r\n", "ShopNo=C001\r\n");
        QCOMPARE(ReadAll(path), expected);

        ini.WriteString(QStringLiteral("Set"), QStringLiteral("UserNo"), QStringLiteral("09"));
        // A new key goes straight after the last line of its section (here "Order=2\n"), with a
        // CRLF end. It lands before the blank line that comes ahead of [Keep].
        expected.replace("Order=2\n", "Order=2\nUserNo=09\r\n");
        QCOMPARE(ReadAll(path), expected);

        ini.WriteString(QStringLiteral("New"), QStringLiteral("K"), QStringLiteral("商户"));
        expected += "\r\n\r\n[New]\r\nK=\xC9\xCC\xBB\xA7\r\n";
        QCOMPARE(ReadAll(path), expected);
    }

    // Blanks are characters of code 32 or below; U+3000, the ideographic space, is text.
    void blanksAreCode32OrBelow_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // what ReadString gives; null: the key is not there
        // Unlike the ASCII blanks, U+3000 is kept at either end of a value.
        QTest::newRow("ideographic space leads the value")
            << QStringLiteral("Name=\u3000A001") << QStringLiteral("Name") << QStringLiteral("\u3000A001");
        QTest::newRow("ideographic space ends the value")
            << QStringLiteral("Name=A001\u3000") << QStringLiteral("Name") << QStringLiteral("A001\u3000");
        QTest::newRow("ideographic space leads the key")
            << QStringLiteral("\u3000Name=1") << QStringLiteral("\u3000Name") << QStringLiteral("1");
        QTest::newRow("so it is another key")
            << QStringLiteral("\u3000Name=1") << QStringLiteral("Name") << QString();
        // Spaces and tabs around both the key and the value are dropped.
        QTest::newRow("ASCII blanks around key and value")
            << QStringLiteral(" \tName \t= \t1 \t") << QStringLiteral("Name") << QStringLiteral("1");
    }
    void blanksAreCode32OrBelow()
    {
        QFETCH(QString, line);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        // The line is stored as GBK bytes, the way the program's files hold text.
        WriteBytes(path, "[Set]\r\n" + ToGbk(line) + "\r\n");
        SettingsIni ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("Set"), key, QStringLiteral("<none>")),
                 value.isNull() ? QStringLiteral("<none>") : value);
        // What is written is read back as it was.
        ini.WriteString(QStringLiteral("Set"), key, QStringLiteral("\u3000B002\u3000"));
        // The value ends in U+3000 on both sides, so a read that trimmed U+3000 would fail here.
        // In the "another key" row this write adds a new "Name" line.
        QCOMPARE(ini.ReadString(QStringLiteral("Set"), key, QString()), QStringLiteral("\u3000B002\u3000"));
    }

    // Names given with blanks around them are the names without: a write finds the line the file has,
    // and reads find what was written, in an existing section or a new one.
    void namesGivenWithBlanksAreTrimmed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        WriteBytes(path, "[Set]\r\nShopNo=A001\r\n");
        SettingsIni ini(path);
        // Padded section and key names find the existing unpadded line.
        QCOMPARE(ini.ReadString(QStringLiteral(" Set\t"), QStringLiteral("\tShopNo "), QString()),
                 QStringLiteral("A001"));
        ini.WriteString(QStringLiteral(" Set "), QStringLiteral(" ShopNo "), QStringLiteral("B002"));
        ini.WriteString(QStringLiteral(" Win "), QStringLiteral(" Left "), QStringLiteral("100"));
        QCOMPARE(ini.ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QString()),
                 QStringLiteral("B002"));
        QCOMPARE(ini.ReadString(QStringLiteral(" Win "), QStringLiteral(" Left "), QString()),
                 QStringLiteral("100"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Win"), QStringLiteral("Left"), 0), 100);
        // The exact bytes show both effects. The existing line is rewritten in place, and the new
        // section follows one blank line. Section and key are stored without their blanks.
        QCOMPARE(ReadAll(path), QByteArray("[Set]\r\nShopNo=B002\r\n\r\n[Win]\r\nLeft=100\r\n"));
    }

    // Names a line of the file cannot hold so that it reads back are refused, and the file stays as it
    // was: a key beginning with "[" (with a value ending in "]" its line would read as a section).
    void namesThatCannotReadBackAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as is, "[s]ShopNo=,\"]" would begin with '[' and end with ']', and so would read
        // back as a section.
        QTest::newRow("key like a section") << QStringLiteral("[s]ShopNo") << QStringLiteral(",\"]");
        QTest::newRow("key beginning with [ after blanks") << QStringLiteral("\t[x") << QStringLiteral("1");
        // An '=' inside the key would stop the line reading back as that key.
        QTest::newRow("key holding =") << QStringLiteral("a=b") << QStringLiteral("1");
        // The key trims to nothing.
        QTest::newRow("blank key") << QStringLiteral(" \t") << QStringLiteral("1");
        // A line break would split the entry across two lines.
        QTest::newRow("key with a line break") << QStringLiteral("a\nb") << QStringLiteral("1");
    }
    void namesThatCannotReadBackAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        WriteBytes(path, kUsersFile);
        SettingsIni ini(path);
        QVERIFY_THROWS_EXCEPTION(SettingsError, ini.WriteString(QStringLiteral("Set"), key, value));
        // The refusal leaves the file unchanged, byte for byte.
        QCOMPARE(ReadAll(path), kUsersFile);
    }

    // A full disk refuses the write: the error names the file, and the file keeps every line it
    // had (no short or empty file, no temporary file left beside it).
    void fullDiskKeepsTheFile_data()
    {
        QTest::addColumn<bool>("tmpfs");
        QTest::newRow("file size limit") << false;
        QTest::newRow("full tmpfs") << true;
    }
    void fullDiskKeepsTheFile()
    {
#ifndef Q_OS_UNIX
        QSKIP("Windows has no way to fill a disk for one process");
#else
        QFETCH(bool, tmpfs);
        QTemporaryDir dir;
        SmallTmpfs disk;
        // Mounting needs privileges; without them only the tmpfs row is skipped.
        if (tmpfs && !disk.Mount(dir.path(), 64)) QSKIP("this process may not mount a tmpfs");
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        WriteBytes(path, kUsersFile);
        SettingsIni ini(path);
        std::optional<QString> error;
        if (tmpfs) {
            // The space left on the small file system is filled with a file called "filler", which
            // the "qen.tmp*" filter below does not match.
            QVERIFY(disk.FillUp(QStringLiteral("filler")));
            error = WriteError(ini, QStringLiteral("ShopNo"), QStringLiteral("B002"));
        } else {
            // The limit is held only for the write inside this block.
            const FileSizeLimit limit(16);
            error = WriteError(ini, QStringLiteral("ShopNo"), QStringLiteral("B002"));
        }
        QVERIFY2(error, "the write should have been refused");
        QVERIFY2(error->contains(path), qPrintable(*error));
        // The file keeps every byte it had, so it was neither cut short nor emptied.
        QCOMPARE(ReadAll(path), kUsersFile);
        // Only qen.tmp matches the pattern, so no temporary copy was left beside it.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("qen.tmp*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("qen.tmp")});
#endif
    }

    // A file that is there but can't be read is never replaced by one holding only the new key.
    void unreadableFileIsNotReplaced_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::newRow("write-only file") << false;
        QTest::newRow("socket in its place") << true;
    }
    void unreadableFileIsNotReplaced()
    {
#ifndef Q_OS_UNIX
        QSKIP("a file's permission bits cannot make it unreadable on Windows (that takes an ACL)");
#else
        QFETCH(bool, socket);
        // Root can read files without read permission, so the write-only case would prove nothing.
        if (!socket && geteuid() == 0) QSKIP("root reads files without read permission");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qen.tmp"));
        int fd = -1;
        if (socket) {
            // A Unix socket is bound at the settings path, so the path exists but is not a regular
            // file.
            fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            // The path must fit in sun_path with room for its terminating zero, which the
            // zero-initialized address already holds.
            QVERIFY(fd >= 0 && size_t(name.size()) < sizeof address.sun_path);
            memcpy(address.sun_path, name.constData(), name.size());
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        } else {
            WriteBytes(path, kUsersFile);
            // Only write permission is left, so the file exists but cannot be read.
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        }
        SettingsIni ini(path);
        // An unreadable file reads as a missing one and gives the default.
        QCOMPARE(ini.ReadString(QStringLiteral("Set"), QStringLiteral("ShopNo"), QStringLiteral("<none>")),
                 QStringLiteral("<none>"));
        const auto error = WriteError(ini, QStringLiteral("ShopNo"), QStringLiteral("B002"));
        if (socket) {
            // The socket is still at the path, so no regular file was put in its place.
            QVERIFY(!QFileInfo(path).isFile());
            ::close(fd);
        } else {
            // Read permission comes back so the contents can be compared.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(ReadAll(path), kUsersFile);
        }
        QVERIFY2(error, "the write should have been refused");
        QVERIFY2(error->contains(path), qPrintable(*error));
#endif
    }

    void loadAndSaveLoginIds()
    {
        // With no settings file, LoadSettings must fall back on its defaults, checked below.
        QFile::remove(settingsIni->FileName());
        LoadSettings();
        QCOMPARE(SysSet.ShopNo, QString());
        QCOMPARE(SysSet.UserNo, QString());
        QCOMPARE(SysSet.DbPort, QStringLiteral("1433"));
        QCOMPARE(SysSet.DbName, QStringLiteral("Darel"));
        QCOMPARE(SysSet.DbUser, QStringLiteral("Demo"));
        QCOMPARE(SysSet.DbPassword, QStringLiteral("Mbtk1974Mbtk"));
        QCOMPARE(SysSet.AppTitle, QStringLiteral("Tavrin经销商联盟库存共享系统"));
        // Order is written separately to show that saving the sign-in numbers keeps the file's
        // other keys.
        settingsIni->WriteInteger(QStringLiteral("Set"), QStringLiteral("Order"), 5);
        SysSet.ShopNo = QStringLiteral("A001");
        SysSet.UserNo = QStringLiteral("01");
        SaveLoginIds();
        // Resetting to a default-constructed TSysSet shows that the values below come from the
        // file.
        SysSet = TSysSet();
        LoadSettings();
        QCOMPARE(SysSet.ShopNo, QStringLiteral("A001"));
        QCOMPARE(SysSet.UserNo, QStringLiteral("01"));
        QCOMPARE(settingsIni->ReadInteger(QStringLiteral("Set"), QStringLiteral("Order"), 0), 5);
        const QByteArray bytes = ReadAll(settingsIni->FileName());
        QVERIFY(bytes.contains("[Set]\r\n"));
        QVERIFY(bytes.contains("ShopNo=A001\r\n"));
        QVERIFY(bytes.contains("UserNo=01\r\n"));
        // Removes the file so the test leaves no settings behind.
        QFile::remove(settingsIni->FileName());
    }
};

QEN_UNIT_TEST_MAIN(TestSettings)
#include "test_settings.moc"
