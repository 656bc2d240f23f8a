// The updater against a real HTTP server on 127.0.0.1: what it offers, what it installs, what it
// refuses, and that it leaves the program file whole whatever the server does.
#include "fixture/Fixture.h"
#include "fixture/HttpTestServer.h"
#include "shell/untUpdater.h"
#include "update/ProgramFile.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateInfo.h"
#include "update/UpdateVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <memory>

// Registers the server response type so that refused_data can hand it through a data column.
Q_DECLARE_METATYPE(HttpTestServer::Response)

using Kind = MessagePresenter::Kind;
using State = UpdateClient::State;

namespace {

const QString kInfoPath = QStringLiteral("/download/qen/demo/qen/qen.inf");
const QString kProgramPath = QStringLiteral("/download/qen/demo/qen/qen.exe");
// Each test writes this small script as the program, so that "untouched" can be checked byte for
// byte against it.
const QByteArray kOldProgram = "#!/bin/sh\necho old build\n";

// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE inside a void helper only return from the helper on failure. The calling
// test goes on and usually fails at a later check.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// The fixed seed 4711 makes the build the same bytes in every run. With the 10-byte prefix, 300 *
// 1024 random bytes give 307210 bytes.
QByteArray RandomBuild(int bytes)
{
    QByteArray data(bytes, '\0');
    QRandomGenerator generator(4711);
    for (char &c : data)
        c = char(generator.bounded(256));
    return "NEW BUILD " + data;
}

// Flips the lowest bit of the byte at position at in a copy, so the caller's data stays intact. at
// must lie within the data.
QByteArray Flipped(QByteArray data, qsizetype at)
{
    data[at] = char(data[at] ^ 0x01);
    return data;
}

bool Finished(const UpdateClient *client)
{
    // Both Finished and Installed end the single check, whether or not an update was installed.
    return client->state() == State::Finished || client->state() == State::Installed;
}

} // namespace

// Executables carry ".exe" on Windows; only such a file counts as executable there.
#ifdef Q_OS_WIN
const QString kExeSuffix = QStringLiteral(".exe");
#else
const QString kExeSuffix;
#endif

// Starts the probe program at path and returns the build it says it is (empty if it did not start).
QByteArray StartProbe(QProcess &process, const QString &path)
{
    process.start(path, QStringList{});
    // The probe gets up to 20 s to start and to write its first line. Only that line is returned.
    if (!process.waitForStarted(20000) || !process.waitForReadyRead(20000)) return {};
    return process.readLine().trimmed();
}

void EndProbe(QProcess &process)
{
    // Closes the probe's input and waits up to 20 s. If it is still running it is killed, and the
    // test then waits again so the process is reaped before the directory goes.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000)) process.kill();
    process.waitForFinished(5000);
}

class TestUpdater : public QObject {
    Q_OBJECT

    UpdateKeyPair m_key = GenerateUpdateKeyPair();
    // The build is made once per test object and served by every test that publishes an update.
    QByteArray m_build = RandomBuild(300 * 1024);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpTestServer> m_server;
    QString m_program;
    // Collects the paths passed to the restart handler, which MakeUpdater installs in place of a
    // real restart.
    QStringList m_restarts;

    UpdateInfo SignedInfo(const QString &version, const QByteArray &build, const QByteArray &secretKey) const
    {
        UpdateInfo info;
        info.version = version;
        info.date = QStringLiteral("09/30/2017");
        // SignFile fills in the size, the SHA-256 and the signature from the build and the secret
        // key. infoFileRoundTrip reads these fields back.
        info.SignFile(build, secretKey);
        return info;
    }

    // Serves a correctly signed info file for version and the build.
    void Publish(const QString &version)
    {
        m_server->Serve(kInfoPath, SignedInfo(version, m_build, m_key.secretKey).Format());
        m_server->Serve(kProgramPath, m_build);
    }

    std::unique_ptr<TUpdater> MakeUpdater()
    {
        auto updater = std::make_unique<TUpdater>();
        UpdateClient *client = updater->Client();
        client->infoUrl = m_server->Url(kInfoPath);
        client->programUrl = m_server->Url(kProgramPath);
        client->programPath = m_program;
        client->publicKey = m_key.publicKey;
        // Short delays and intervals keep every check within the tests' waiting times. The 40 ms
        // connect timeout makes the unreachable-host test produce several checks quickly. The
        // restart handler only records the path.
        client->startDelayMs = 10;
        client->checkIntervalMs = 50;
        client->connectTimeoutMs = 40;
        client->transferTimeoutMs = 5000;
        updater->SetRestartHandler([this](const QString &path) { m_restarts << path; });
        return updater;
    }

    // Starts an updater and waits until its one check is over and its messages have been shown.
    std::unique_ptr<TUpdater> RunUpdate()
    {
        auto updater = MakeUpdater();
        updater->Start();
        const UpdateClient *client = updater->Client();
        // qWaitFor runs the event loop for up to 10 s. On timeout it returns nullptr, so the
        // caller's QVERIFY(updater) fails instead of the test reading a half-finished state.
        if (!QTest::qWaitFor([client] { return Finished(client); }, 10000)) return nullptr;
        QCoreApplication::sendPostedEvents(); // the widget side's queued reactions
        return updater;
    }

    void VerifyProgramUntouched()
    {
        // The program file is unchanged and still executable, and neither a staging file nor a
        // backup is left beside it.
        QCOMPARE(ReadAll(m_program), kOldProgram);
        QVERIFY(QFileInfo(m_program).isExecutable());
        QVERIFY(!QFile::exists(StagingPath(m_program)));
        QVERIFY(!QFile::exists(BackupPath(m_program)));
    }

    QList<Kind> Kinds() const
    {
        QList<Kind> kinds;
        for (const auto &m : Messages().messages)
            kinds << m.kind;
        return kinds;
    }

private slots:
    void init()
    {
        Messages().Clear();
        m_restarts.clear();
        // Each test gets a new directory, program and server, so the files and requests of one
        // test never reach the next.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(QStringLiteral("qen") + kExeSuffix);
        WriteAll(m_program, kOldProgram);
        // Owner read, write and execute permissions make isExecutable hold for the old program,
        // which the untouched checks rely on.
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_server = std::make_unique<HttpTestServer>();
        QVERIFY(m_server->Listen());
    }

    void cleanup()
    {
        // The server is stopped before its directory is removed.
        m_server.reset();
        m_dir.reset();
    }

    // The rows give the order. Parts are compared as numbers, missing parts count as zero and
    // leading zeros are ignored. A label after "." or "-" is compared without regard to case and
    // sorts a version below its release, with Alpha below Beta below RC. A numeric label sorts
    // below a word, label numbers compare as numbers (2 < 10), and numbers longer than any integer
    // type still compare.
    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("release above its beta") << "1.1"
                                                << "1.1.Beta" << 1;
        QTest::newRow("same beta") << "1.1.Beta"
                                   << "1.1.Beta" << 0;
        QTest::newRow("label case ignored") << "1.1.beta"
                                            << "1.1.Beta" << 0;
        QTest::newRow("dash label same as dot label") << "1.1-Beta"
                                                      << "1.1.Beta" << 0;
        QTest::newRow("numbers not text") << "1.10"
                                          << "1.9" << 1;
        QTest::newRow("leading zeros") << "01.02"
                                       << "1.2" << 0;
        QTest::newRow("missing parts are zero") << "1.1"
                                                << "1.1.0" << 0;
        QTest::newRow("patch above release") << "1.1.1"
                                             << "1.1" << 1;
        QTest::newRow("patch beta above release") << "1.1.1.Beta"
                                                  << "1.1" << 1;
        QTest::newRow("next minor beta above beta") << "1.2.Beta"
                                                    << "1.1.Beta" << 1;
        QTest::newRow("older release below beta") << "1.0"
                                                  << "1.1.Beta" << -1;
        QTest::newRow("major wins") << "2"
                                    << "1.99.99" << 1;
        QTest::newRow("alpha below beta") << "1.1.Alpha"
                                          << "1.1.Beta" << -1;
        QTest::newRow("beta below rc") << "1.1.Beta"
                                       << "1.1.RC" << -1;
        QTest::newRow("beta below beta.2") << "1.1.Beta"
                                           << "1.1.Beta.2" << -1;
        QTest::newRow("beta.2 below beta.10") << "1.1.Beta.2"
                                              << "1.1.Beta.10" << -1;
        QTest::newRow("number label below word") << "1.1-2"
                                                 << "1.1-Beta" << -1;
        QTest::newRow("huge number, no overflow") << "99999999999999999999999.0"
                                                  << "99999999999999999999998.9" << 1;
    }

    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(CompareVersions(a, b), order);
        // Swapping the arguments must negate the result, and IsNewerVersion must agree with the
        // sign.
        QCOMPARE(CompareVersions(b, a), -order);
        QCOMPARE(IsNewerVersion(a, b), order > 0);
    }

    void notVersions_data()
    {
        QTest::addColumn<QString>("text");
        // The rows cover an empty text, a leading letter, empty parts, a trailing separator, a
        // comma, blanks before, after or inside, and a tab inside a label; all are refused.
        for (const char *text : {"", "Beta", "v1.2", "1..2", ".1", "1.", "1.1-", "1.1.Beta..2", " 1.2", "1,2",
                                 "1.2 ", "1.2 Beta", "1.1.Be\tta"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }

    void notVersions()
    {
        QFETCH(QString, text);
        QVERIFY(!IsValidVersion(text));
        // An invalid version is never offered as newer, and any valid version sorts above an
        // invalid one.
        QVERIFY(!IsNewerVersion(text, QStringLiteral("1.1.Beta")));
        QVERIFY(IsNewerVersion(QStringLiteral("0.1"), text)); // a valid one sorts above
    }

    void infoFileRoundTrip()
    {
        const UpdateInfo info = SignedInfo(QStringLiteral("1.2"), m_build, m_key.secretKey);
        QString error;
        const auto read = ParseUpdateInfo(info.Format(), &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->version, info.version);
        QCOMPARE(read->date, info.date);
        QCOMPARE(read->size, qint64(m_build.size()));
        QCOMPARE(read->sha256, Sha256(m_build));
        QVERIFY(read->SignatureValid(m_key.publicKey));
        // A signature checked against some other public key must fail.
        QVERIFY(!read->SignatureValid(GenerateUpdateKeyPair().publicKey));

        // Written by hand: CR LF, comments, other case, unknown keys and other sections are fine.
        QByteArray text =
            "# hand made\r\n[Other]\r\nVersion=9\r\n[UPDATE]\r\nversion = 1.2\r\nDATE=09/30/2017\r\n"
            "size=" +
            QByteArray::number(info.size) + "\r\nSHA256=" + info.sha256.toHex().toUpper() +
            "\r\nNote=anything\r\nsignature=" + info.signature.toBase64() + "\r\n";
        // The parser accepts CR LF line ends, comment lines, any case in section and key names,
        // blanks around '=', unknown keys and other sections. The Version=9 in [Other] is not
        // taken as the version.
        const auto manual = ParseUpdateInfo(text, &error);
        QVERIFY2(manual, qPrintable(error));
        QVERIFY(manual->SignatureValid(m_key.publicKey));
    }

    // An info file saved again by an editor, with a byte-order mark or as UTF-16, is read all the
    // same and its version offered.
    void infoFileSavedByAnEditor_data()
    {
        const QByteArray text = SignedInfo(QStringLiteral("1.2"), m_build, m_key.secretKey).Format();
        // Everything up to the first newline is dropped, so the encoded text starts with the
        // section header and not a comment line.
        const QString sectionFirst = QString::fromUtf8(text.mid(text.indexOf('\n') + 1)); // no comment
        auto saved = [&](QStringConverter::Encoding encoding) {
            QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
            return QByteArray(encoder.encode(sectionFirst));
        };
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("UTF-8 with mark") << saved(QStringConverter::Utf8);
        QTest::newRow("UTF-16 LE") << saved(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << saved(QStringConverter::Utf16BE);
    }
    void infoFileSavedByAnEditor()
    {
        QFETCH(QByteArray, saved);
        // Each encoding must start with its byte-order mark, or the row would not test what it is
        // named for.
        QVERIFY(saved.startsWith("\xEF\xBB\xBF") || saved.startsWith("\xFF\xFE") ||
                saved.startsWith("\xFE\xFF"));
        QString error;
        const auto info = ParseUpdateInfo(saved, &error);
        QVERIFY2(info, qPrintable(error));
        QCOMPARE(info->version, QStringLiteral("1.2"));
        QVERIFY(info->SignatureValid(m_key.publicKey));

        m_server->Serve(kInfoPath, saved);
        m_server->Serve(kProgramPath, m_build);
        // The offer is declined, so the test ends after the single question, whose text names the
        // served version.
        Messages().answers = {false};
        auto updater = RunUpdate();
        QVERIFY(updater);
        QCOMPARE(Kinds(), QList<Kind>{Kind::Ask});
        QVERIFY(Messages().LastText().contains(QStringLiteral("1.2")));
    }

    // Every signed field is covered: changing any one of them breaks the signature.
    void signatureCoversEveryField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("version") << "Version" << QByteArray("9.0");
        QTest::newRow("date") << "Date" << QByteArray("01/01/2030");
        QTest::newRow("size") << "Size" << QByteArray("1000");
        QTest::newRow("hash") << "Sha256" << Sha256("other build").toHex();
    }

    void signatureCoversEveryField()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, value);
        QByteArray text = SignedInfo(QStringLiteral("1.2"), m_build, m_key.secretKey).Format();
        const QByteArray key = field.toLatin1() + '=';
        // The +1 puts at just past the newline. A key that is missing gives -1 + 1 = 0, which the
        // next check catches.
        const qsizetype at = text.indexOf('\n' + key) + 1;
        QVERIFY(at > 0);
        // Only the value is replaced, up to the end of its line. Parsing must still succeed, so
        // the refusal comes from the signature and not from the syntax.
        text.replace(at, text.indexOf('\n', at) - at, key + value);
        const auto info = ParseUpdateInfo(text);
        QVERIFY(info);
        QVERIFY(!info->SignatureValid(m_key.publicKey));
    }

    void unreadableInfoFiles_data()
    {
        const UpdateInfo good = SignedInfo(QStringLiteral("1.2"), m_build, m_key.secretKey);
        const QByteArray text = good.Format();
        auto without = [&](const QByteArray &key) {
            QByteArray t = text;
            const qsizetype at = t.indexOf('\n' + key + '=') + 1;
            // Removes the key's whole line, including its newline.
            return t.remove(at, t.indexOf('\n', at) - at + 1);
        };
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html error page") << QByteArray("<html><body>Not Found</body></html>");
        QTest::newRow("no section") << QByteArray(text).replace("[Update]", "");
        QTest::newRow("no version") << without("Version");
        QTest::newRow("no size") << without("Size");
        QTest::newRow("no hash") << without("Sha256");
        QTest::newRow("no signature") << without("Signature");
        QTest::newRow("key twice") << text + "Version=9.9\n";
        QTest::newRow("bad version") << QByteArray(text).replace("Version=1.2", "Version=latest");
        QTest::newRow("negative size") << QByteArray(text).replace("Size=", "Size=-");
        QTest::newRow("zero size") << without("Size") + "Size=0\n";
        // An extra leading 0 makes the hash hex one digit longer than a SHA-256 has.
        QTest::newRow("short hash") << QByteArray(text).replace("Sha256=", "Sha256=0");
        QTest::newRow("signature not base64") << without("Signature") + "Signature=%%%%\n";
        // Appending kMaxInfoFileBytes filler bytes puts the text over the limit however long the
        // valid part is.
        QTest::newRow("too large") << text + QByteArray(kMaxInfoFileBytes, ';');
    }

    void unreadableInfoFiles()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!ParseUpdateInfo(text));
    }

    void keyFiles()
    {
        QString error;
        QCOMPARE(ParseSecretKeyFile(FormatSecretKeyFile(m_key.secretKey), &error), m_key.secretKey);
        QCOMPARE(ParsePublicKeyFile(FormatPublicKeyFile(m_key.publicKey), &error), m_key.publicKey);
        QCOMPARE(DecodePublicKey(m_key.publicKey.toBase64()), m_key.publicKey);
        // A public key file is not a secret key file, and a secret key whose halves don't belong
        // together is refused rather than producing signatures nobody can check.
        QVERIFY(ParseSecretKeyFile(FormatPublicKeyFile(m_key.publicKey), &error).isEmpty());
        QByteArray mixed = m_key.secretKey;
        // The second 32 bytes of the secret key are replaced by another pair's public key, so the
        // two halves no longer belong together.
        mixed.replace(32, 32, GenerateUpdateKeyPair().publicKey);
        QVERIFY(ParseSecretKeyFile(FormatSecretKeyFile(mixed), &error).isEmpty());
        // The key built into the program is a usable public key.
        QCOMPARE(TUpdater::BuiltInPublicKey().size(), kPublicKeyBytes);
    }

    void builtInLocations()
    {
        QCOMPARE(TUpdater::VersionNumber, QStringLiteral("1.1.Beta"));
        // The test server's paths are the same as the built-in ones. The scheme is plain http, so
        // only the signature vouches for what is downloaded.
        QCOMPARE(TUpdater::DefaultInfoFileUrl().path(), kInfoPath);
        QCOMPARE(TUpdater::DefaultProgramUrl().path(), kProgramPath);
        QCOMPARE(TUpdater::DefaultInfoFileUrl().scheme(), QStringLiteral("http"));
        TUpdater updater;
        QCOMPARE(updater.Client()->currentVersion, TUpdater::VersionNumber);
        QCOMPARE(updater.Client()->infoUrl, TUpdater::DefaultInfoFileUrl());
        QCOMPARE(updater.Client()->publicKey, TUpdater::BuiltInPublicKey());
    }

    void noNewerVersionIsSilent_data()
    {
        QTest::addColumn<QString>("served");
        QTest::newRow("same version") << "1.1.Beta";
        QTest::newRow("older release") << "1.0";
        QTest::newRow("older pre-release") << "1.1.Alpha";
        // "1.1.0-beta" equals the built-in "1.1.Beta": the missing part counts as zero, a dash
        // label is the same as a dot label, and case is ignored.
        QTest::newRow("same, other spelling") << "1.1.0-beta";
    }

    void noNewerVersionIsSilent()
    {
        QFETCH(QString, served);
        Publish(served);
        auto updater = RunUpdate();
        QVERIFY(updater);
        QCOMPARE(updater->Client()->state(), State::Finished);
        QCOMPARE(Messages().Count(), 0);
        // Only the info file is requested; the program is never downloaded.
        QCOMPARE(m_server->Requests(), QStringList{kInfoPath});
        VerifyProgramUntouched();
    }

    void silentWhenNothingUsable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("missing info file") << 404 << QByteArray("not found");
        QTest::newRow("server error") << 500 << QByteArray("oops");
        QTest::newRow("not an info file") << 200 << QByteArray("<html>parked domain</html>");
    }

    void silentWhenNothingUsable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // A 404, a 500 and a 200 with an HTML page all end the check without a message and without
        // a program request.
        m_server->Serve(kInfoPath, HttpTestServer::Response{status, body});
        m_server->Serve(kProgramPath, m_build);
        auto updater = RunUpdate();
        QVERIFY(updater);
        QCOMPARE(Messages().Count(), 0);
        QCOMPARE(m_server->Requests(), QStringList{kInfoPath});
        VerifyProgramUntouched();
    }

    // An unreachable host is looked at again and again without a word; once it answers, the
    // info file is read.
    void unreachableHostIsSilentUntilOnline()
    {
        // The port is remembered before closing, because the client's URLs, set in MakeUpdater,
        // keep naming it. Publish only sets what a later server on that port will return.
        const quint16 port = m_server->Port();
        m_server->Close();
        Publish(QStringLiteral("1.2"));
        auto updater = MakeUpdater();
        QSignalSpy looks(updater->Client(), &UpdateClient::onlineChecked);
        updater->Start();
        // Each look reports false, the client stays in WaitingOnline, no message is shown and no
        // request reaches the server.
        QTRY_VERIFY_WITH_TIMEOUT(looks.count() >= 3, 10000);
        for (const auto &look : looks)
            QCOMPARE(look.first().toBool(), false);
        QCOMPARE(updater->Client()->state(), State::WaitingOnline);
        QCOMPARE(Messages().Count(), 0);
        QVERIFY(m_server->Requests().isEmpty());

        // Listening again on the same port lets the waiting client reach the server. If another
        // process took the port meanwhile, the test is skipped.
        if (!m_server->Listen(port)) QSKIP("the port was taken meanwhile");
        Messages().answers = {false};
        QTRY_COMPARE_WITH_TIMEOUT(Messages().Count(), 1, 10000);
        QCOMPARE(Messages().LastKind(), Kind::Ask);
        QVERIFY(Messages().LastText().contains(QStringLiteral("1.2")));
        // The look that found the host reports true, and exactly the info file has been requested.
        QCOMPARE(looks.last().first().toBool(), true);
        QCOMPARE(m_server->Requests(), QStringList{kInfoPath});
    }

    void newerVersionAccepted_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("restart later") << false;
        QTest::newRow("restart now") << true;
    }

    void newerVersionAccepted()
    {
        QFETCH(bool, restart);
        // "1.1" is newer than the built-in "1.1.Beta" because a release sorts above its beta. The
        // first answer accepts the download and the second decides on a restart.
        Publish(QStringLiteral("1.1"));
        Messages().answers = {true, restart};
        auto updater = RunUpdate();
        QVERIFY(updater);
        QCOMPARE(updater->Client()->state(), State::Installed);

        QCOMPARE(Kinds(), (QList<Kind>{Kind::Ask, Kind::Ask}));
        QVERIFY(Messages().messages[0].text.contains(QStringLiteral("1.1")));
        QVERIFY(Messages().messages[0].text.contains(QStringLiteral("1.1.Beta")));
        QCOMPARE(ReadAll(m_program), m_build);
        QVERIFY(QFileInfo(m_program).isExecutable());
        // The old program is kept as the backup, and the restart handler gets the program path
        // only when the second answer was yes. The progress dialog is gone afterwards.
        QCOMPARE(ReadAll(BackupPath(m_program)), kOldProgram);
        QVERIFY(!QFile::exists(StagingPath(m_program)));
        QCOMPARE(m_restarts, restart ? QStringList{m_program} : QStringList{});
        QVERIFY(!updater->Progress());

        // The previous build comes back in one step, and the new one becomes the backup.
        QString error;
        // The rollback swaps the program and its backup in one call.
        QVERIFY2(RollbackProgram(m_program, &error), qPrintable(error));
        QCOMPARE(ReadAll(m_program), kOldProgram);
        QCOMPARE(ReadAll(BackupPath(m_program)), m_build);
    }

    // A leftover backup and a half-written staging file of an earlier attempt don't get in the way.
    void leftoversOfEarlierAttemptsReplaced()
    {
        WriteAll(BackupPath(m_program), "ancient build");
        WriteAll(StagingPath(m_program), "half of an interrupted download");
        Publish(QStringLiteral("1.2"));
        Messages().answers = {true, false};
        auto updater = RunUpdate();
        QVERIFY(updater);
        QCOMPARE(updater->Client()->state(), State::Installed);
        QCOMPARE(ReadAll(m_program), m_build);
        // The old backup is overwritten by the program just replaced, and the stale staging file
        // does not remain.
        QCOMPARE(ReadAll(BackupPath(m_program)), kOldProgram);
        QVERIFY(!QFile::exists(StagingPath(m_program)));
    }

    // The program is replaced while it runs, the new build starts from the same path, and the old
    // one comes back while the new one runs; a further update while both still run (the backup is
    // then a running program, which Windows will not remove) sets the backup aside for later.
    void runningProgramReplacedAndRolledBack()
    {
        const QByteArray probe =
            ReadAll(QCoreApplication::applicationDirPath() + "/update_probe" + kExeSuffix);
        QVERIFY(!probe.isEmpty());
        const auto build = [&](const char *name) { return probe + "\nbuild=" + name + "\n"; };
        const QString program = m_dir->filePath("running" + kExeSuffix);
        WriteAll(program, build("old"));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess old, renewed, restored;
        // If a check fails part way, the guard still ends all three probes, so none is left
        // running over the temporary directory.
        const auto end = qScopeGuard([&] {
            for (QProcess *p : {&old, &renewed, &restored})
                EndProbe(*p);
        });
        QCOMPARE(StartProbe(old, program), "build=old");

        WriteAll(StagingPath(program), build("new"));
        QString error;
        QVERIFY2(InstallStagedProgram(program, &error), qPrintable(error));
        QCOMPARE(ReadAll(program), build("new"));
        QCOMPARE(ReadAll(BackupPath(program)), build("old"));
        QVERIFY(!QFile::exists(StagingPath(program)));
        // The old process keeps running after its file has been replaced.
        QCOMPARE(old.state(), QProcess::Running);
        QCOMPARE(StartProbe(renewed, program), "build=new"); // the restart

        QVERIFY2(RollbackProgram(program, &error), qPrintable(error));
        QCOMPARE(ReadAll(program), build("old"));
        QCOMPARE(ReadAll(BackupPath(program)), build("new"));
        QCOMPARE(renewed.state(), QProcess::Running);
        QCOMPARE(StartProbe(restored, program), "build=old");

        WriteAll(StagingPath(program), build("newer"));
        QVERIFY2(InstallStagedProgram(program, &error), qPrintable(error));
        QCOMPARE(ReadAll(program), build("newer"));
        QCOMPARE(ReadAll(BackupPath(program)), build("old"));
        const QStringList setAside =
            QDir(m_dir->path()).entryList({QFileInfo(program).fileName() + ".*.del"}, QDir::Files);
#ifdef Q_OS_WIN
        QCOMPARE(setAside.size(), 1); // the running "new" build
        QCOMPARE(ReadAll(m_dir->filePath(setAside.first())), build("new"));
#else
        QCOMPARE(setAside, QStringList{}); // a running program's file is removed like any other
#endif
        // The probes are ended before RemoveProgramLeftovers, so that any set-aside file is no
        // longer in use. The count it returns must equal the set-aside files found, and afterwards
        // only the backup matches the program name plus an extension.
        for (QProcess *p : {&old, &renewed, &restored})
            EndProbe(*p);
        QCOMPARE(RemoveProgramLeftovers(program), int(setAside.size()));
        QCOMPARE(QDir(m_dir->path()).entryList({QFileInfo(program).fileName() + ".*"}, QDir::Files),
                 QStringList{QFileInfo(BackupPath(program)).fileName()});
    }

    void newerVersionDeclined()
    {
        Publish(QStringLiteral("1.2"));
        Messages().answers = {false};
        auto updater = RunUpdate();
        QVERIFY(updater);
        QCOMPARE(Kinds(), QList<Kind>{Kind::Ask});
        // After a No only the info file has been requested, and the program is unchanged.
        QCOMPARE(m_server->Requests(), QStringList{kInfoPath});
        VerifyProgramUntouched();
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<HttpTestServer::Response>("program");
        // asked tells whether the user is asked before the download. A bad signature is refused
        // before any question and before the program is requested. reason is a text the final
        // warning must contain.
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("reason");

        const QByteArray build = m_build;
        const QByteArray tampered = Flipped(build, build.size() / 2);
        const QByteArray good = SignedInfo(QStringLiteral("1.2"), build, m_key.secretKey).Format();
        const HttpTestServer::Response served{200, build};

        QTest::newRow("tampered file") << good << HttpTestServer::Response{200, tampered} << true << "校验值";

        // The info is signed again after the hash is replaced, so the signature is valid but names
        // the tampered build while the real one is served; the refusal must cite the hash.
        UpdateInfo wrongHash = SignedInfo(QStringLiteral("1.2"), build, m_key.secretKey);
        wrongHash.sha256 = Sha256(tampered);
        wrongHash.signature = SignDetached(wrongHash.SignedText(), m_key.secretKey);
        QTest::newRow("wrong hash") << wrongHash.Format() << served << true << "校验值";

        // The info is signed for the build plus four bytes while the plain build is served, so the
        // size differs.
        UpdateInfo longer = SignedInfo(QStringLiteral("1.2"), build + "more", m_key.secretKey);
        QTest::newRow("shorter than signed") << longer.Format() << served << true << "大小";
        QTest::newRow("longer than signed")
            << good << HttpTestServer::Response{200, build + "appended"} << true << "大小";

        QTest::newRow("signed by another key")
            << SignedInfo(QStringLiteral("1.2"), build, GenerateUpdateKeyPair().secretKey).Format() << served
            << false << "签名";
        QByteArray edited = good;
        edited.replace(Sha256(build).toHex(), Sha256(tampered).toHex());
        QTest::newRow("hash edited after signing")
            << edited << HttpTestServer::Response{200, tampered} << false << "签名";
        QByteArray badSignature = good;
        // Adding 12 skips the 10 characters of "Signature=" and two characters of base64. That
        // character is then set to A, or to B if it already was A, so it always changes.
        const qsizetype at = badSignature.indexOf("Signature=") + 12;
        badSignature[at] = badSignature[at] == 'A' ? 'B' : 'A';
        QTest::newRow("signature damaged") << badSignature << served << false << "签名";

        QTest::newRow("truncated, connection closed")
            << good << HttpTestServer::Response{200, build, -1, build.size() / 3} << true << "未作任何更改";
        QTest::newRow("truncated, short length")
            << good << HttpTestServer::Response{200, build.left(build.size() / 3)} << true << "大小";
        QTest::newRow("program missing")
            << good << HttpTestServer::Response{404, "not found"} << true << "找不到";
        // An error page is no program, however long: the user hears what the server answered.
        const QByteArray longPage = "<html>" + QByteArray(build.size() + 100, ' ') + "</html>";
        QTest::newRow("program missing, long error page")
            << good << HttpTestServer::Response{404, longPage} << true << "HTTP 404";
        QTest::newRow("server error") << good << HttpTestServer::Response{500, "oops"} << true << "HTTP 500";
    }

    void refused()
    {
        QFETCH(QByteArray, info);
        QFETCH(HttpTestServer::Response, program);
        QFETCH(bool, asked);
        QFETCH(QString, reason);
        m_server->Serve(kInfoPath, info);
        m_server->Serve(kProgramPath, program);
        // The single queued Yes accepts the download where a question comes. No answer is left for
        // a second question.
        Messages().answers = {true};
        auto updater = RunUpdate();
        QVERIFY(updater);

        QCOMPARE(Kinds(), (asked ? QList<Kind>{Kind::Ask, Kind::Warn} : QList<Kind>{Kind::Warn}));
        QVERIFY2(Messages().LastText().contains(reason), qPrintable(Messages().LastText()));
        // The program is requested exactly in the rows where the user was asked.
        QCOMPARE(m_server->Requests().contains(kProgramPath), asked);
        QVERIFY(!updater->Progress());
        VerifyProgramUntouched();
    }

    void cancelledDownload()
    {
        Publish(QStringLiteral("1.2"));
        m_server->Serve(kProgramPath, HttpTestServer::Response{200, m_build, -1, m_build.size() / 2, true});
        Messages().answers = {true};
        auto updater = MakeUpdater();
        QSignalSpy progress(updater->Client(), &UpdateClient::downloadProgress);
        updater->Start();
        // The test waits until progress has been reported and the dialog exists, and then until
        // half of the build has arrived. Only then is the staging file checked, while the download
        // is still running.
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() > 0 && updater->Progress(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(progress.last().at(0).toLongLong() >= m_build.size() / 2, 10000);
        QVERIFY(updater->Progress()->isVisible());
        QVERIFY(QFile::exists(StagingPath(m_program)));

        // The test clicks the first push button in the progress dialog. Afterwards the client must
        // end in Finished with no further message, no dialog and no staging file.
        auto *cancel = updater->Progress()->findChild<QPushButton *>();
        QVERIFY(cancel);
        cancel->click();
        QTRY_COMPARE_WITH_TIMEOUT(updater->Client()->state(), State::Finished, 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Kinds(), QList<Kind>{Kind::Ask});
        QVERIFY(!updater->Progress());
        VerifyProgramUntouched();
    }

    // Closing the main window mid-download (the updater goes with it) leaves no half file.
    void destroyedDuringDownload()
    {
        Publish(QStringLiteral("1.2"));
        m_server->Serve(kProgramPath, HttpTestServer::Response{200, m_build, -1, m_build.size() / 2, true});
        Messages().answers = {true};
        auto updater = MakeUpdater();
        QSignalSpy progress(updater->Client(), &UpdateClient::downloadProgress);
        updater->Start();
        QTRY_VERIFY_WITH_TIMEOUT(progress.count() > 0, 10000);
        // Destroying the updater mid-download must remove the staging file during destruction
        // itself. The untouched check follows at once without running the event loop.
        updater.reset();
        VerifyProgramUntouched();
    }
};

QEN_TEST_MAIN(TestUpdater)
#include "test_updater.moc"
