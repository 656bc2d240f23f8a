// keygen, sign-update and verify-update: what a publisher needs to release an update that the
// installed programs will accept (docs/releasing.md).
#include "foundation/SaveFile.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateInfo.h"
#include "update/UpdatePublicKey.h"
#include "update/UpdateVersion.h"
#include "tools/qenadmin/Command.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>

namespace {

using qenadmin::Fail;
using qenadmin::Print;

// Splits "--name value" options from positional arguments. Returns false (with *error) for an
// unknown option or one without its value.
bool ParseOptions(QStringList args, const QStringList &valued, const QStringList &flags,
                  QHash<QString, QString> *options, QStringList *positional, QString *error)
{
    // args is taken by value, so consuming it leaves the caller's list alone. Only a word starting
    // with "--" is an option, so "-f" counts as positional. A repeated option keeps its last
    // value, and a flag is stored with an empty value, so only contains() tells anything about it.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (!arg.startsWith(QLatin1String("--"))) {
            positional->append(arg);
        } else if (flags.contains(arg)) {
            options->insert(arg, QString());
        } else if (valued.contains(arg)) {
            if (args.isEmpty()) {
                *error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            options->insert(arg, args.takeFirst());
        } else {
            *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
    }
    return true;
}

bool ReadFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    // On failure *data is left as it was, and *error names the path and the reason the open
    // failed.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *data = file.readAll();
    return true;
}

QString CannotWrite(const QSaveFile &file)
{
    // Uses the QSaveFile's own error string, so the reason is the one from the failed write or
    // commit.
    return QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
}

void Warn(const QString &text)
{
    QTextStream(stderr) << "qenadmin: warning: " << text << '\n';
}

const qenadmin::Register keygen({
    QStringLiteral("keygen"),
    QStringLiteral("[--force] NAME"),
    QStringLiteral("make an update signing key pair NAME.key (secret) and NAME.pub"),
    [](const QStringList &args) {
        QHash<QString, QString> options;
        QStringList names;
        QString error;
        // --force is the only option keygen knows; anything else starting with "--" is an unknown
        // option.
        if (!ParseOptions(args, {}, {QStringLiteral("--force")}, &options, &names, &error))
            return Fail(error);
        if (names.size() != 1) return Fail(QStringLiteral("keygen takes one NAME"));
        const QString secretPath = names.first() + QStringLiteral(".key");
        const QString publicPath = names.first() + QStringLiteral(".pub");
        // Without --force, an existing file under either name stops the command before any key is
        // generated.
        if (!options.contains(QStringLiteral("--force")))
            for (const QString &path : {secretPath, publicPath})
                if (QFileInfo::exists(path))
                    return Fail(QStringLiteral("%1 exists; pass --force to replace the key pair").arg(path));

        const UpdateKeyPair pair = GenerateUpdateKeyPair();
        // Both files whole on disk before either takes its name, so a refused write (a full disk)
        // leaves no key file, and never one half of an old pair beside half of a new one.
        QSaveFile secretFile(secretPath), publicFile(publicPath);
        if (!WriteWhole(secretFile, FormatSecretKeyFile(pair.secretKey),
                        QFile::ReadOwner | QFile::WriteOwner))
            return Fail(CannotWrite(secretFile));
        // The secret key file stays readable and writable by its owner only; the public key file
        // is also readable by group and others.
        if (!WriteWhole(publicFile, FormatPublicKeyFile(pair.publicKey),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            return Fail(CannotWrite(publicFile));
        if (!secretFile.commit()) return Fail(CannotWrite(secretFile));
        // Reaching here, the secret key has already taken its name, replacing any old one, so the
        // message says where it is.
        if (!publicFile.commit())
            return Fail(
                QStringLiteral("%1; %2 holds the new secret key").arg(CannotWrite(publicFile), secretPath));
        Print(QStringLiteral("secret key: %1 (keep it private, never in the repository)").arg(secretPath));
        Print(QStringLiteral("public key: %1").arg(publicPath));
        // The raw public key in base64, for pasting in as the built-in key; sign-update and
        // verify-update read the built-in key through DecodePublicKey.
        Print(QStringLiteral("built-in form for update/UpdatePublicKey.h: %1")
                  .arg(QString::fromLatin1(pair.publicKey.toBase64())));
        return 0;
    },
});

const qenadmin::Register signUpdate({
    QStringLiteral("sign-update"),
    QStringLiteral("OPTIONS PROGRAM"),
    QStringLiteral("sign PROGRAM: --key NAME.key --version V [--date MM/DD/YYYY] [--out qen.inf]"),
    [](const QStringList &args) {
        QHash<QString, QString> options;
        QStringList files;
        QString error;
        if (!ParseOptions(args,
                          {QStringLiteral("--key"), QStringLiteral("--version"), QStringLiteral("--date"),
                           QStringLiteral("--out")},
                          {}, &options, &files, &error))
            return Fail(error);
        if (files.size() != 1) return Fail(QStringLiteral("sign-update takes one PROGRAM file"));
        if (!options.contains(QStringLiteral("--key")) || !options.contains(QStringLiteral("--version")))
            return Fail(QStringLiteral("sign-update needs --key and --version"));

        UpdateInfo info;
        info.version = options.value(QStringLiteral("--version"));
        if (!IsValidVersion(info.version)) {
            // For an invalid version, a hint is added when any character is at or below code 32,
            // which covers space and control characters such as a tab.
            const bool blank = std::any_of(info.version.cbegin(), info.version.cend(),
                                           [](QChar c) { return c.unicode() <= 32; });
            return Fail(QStringLiteral("--version \"%1\" is not a version number%2 (such as 1.2 or 1.2.Beta)")
                            .arg(info.version, blank ? QStringLiteral(": it holds a blank") : QString()));
        }
        // This is only a warning: a version not newer than kVersionNumber is still signed.
        if (!IsNewerVersion(info.version, QString::fromLatin1(kVersionNumber)))
            Warn(QStringLiteral("%1 is not above %2: programs of that version won't offer it")
                     .arg(info.version, QString::fromLatin1(kVersionNumber)));
        // The default is today in the same MM/dd/yyyy form it is then checked against, so a
        // missing --date always passes.
        info.date = options.value(QStringLiteral("--date"),
                                  QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
        if (!QDate::fromString(info.date, QStringLiteral("MM/dd/yyyy")).isValid())
            return Fail(QStringLiteral("--date %1 is not MM/DD/YYYY").arg(info.date));

        QByteArray keyText, program;
        // Short-circuit: if the key file cannot be read, the program is not read, and error names
        // the key file.
        if (!ReadFile(options.value(QStringLiteral("--key")), &keyText, &error) ||
            !ReadFile(files.first(), &program, &error))
            return Fail(error);
        const QByteArray secretKey = ParseSecretKeyFile(keyText, &error);
        // An empty key marks failure; error then holds the parser's reason, prefixed here with the
        // key path.
        if (secretKey.isEmpty()) return Fail(QStringLiteral("%1: %2").arg(options.value(QStringLiteral("--key")), error));
        // Checked before signing, so an empty program or one over kMaxProgramBytes gets no info
        // file at all.
        if (program.isEmpty() || program.size() > kMaxProgramBytes)
            return Fail(QStringLiteral("%1 is empty or larger than the updater accepts").arg(files.first()));

        info.SignFile(program, secretKey);
        const QByteArray text = info.Format();
        // Read back what is written, as an installed program will.
        const auto check = ParseUpdateInfo(text, &error);
        if (!check) return Fail(QStringLiteral("the info file would not be readable: %1").arg(error));
        if (!check->SignatureValid(PublicKeyOf(secretKey)))
            return Fail(
                QStringLiteral("the info file would not verify: its fields read back other than signed"));
        // This is only a warning: signing with another key still writes the info file.
        if (PublicKeyOf(secretKey) != DecodePublicKey(kUpdatePublicKey))
            Warn(QStringLiteral("this key is not the one built into qen; only programs built with its "
                                "public key will accept the update"));

        // --out defaults to qen.inf, a relative path resolved against the current directory.
        const QString out = options.value(QStringLiteral("--out"), QStringLiteral("qen.inf"));
        QSaveFile outFile(out);
        if (!SaveWhole(outFile, text,
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
            return Fail(CannotWrite(outFile));
        Print(QStringLiteral("%1: version %2, %3 bytes, sha256 %4")
                  .arg(out, info.version)
                  .arg(info.size)
                  .arg(QString::fromLatin1(info.sha256.toHex())));
        return 0;
    },
});

const qenadmin::Register verifyUpdate({
    QStringLiteral("verify-update"),
    QStringLiteral("OPTIONS PROGRAM"),
    QStringLiteral("check PROGRAM as the updater does: --info qen.inf [--pub NAME.pub]"),
    [](const QStringList &args) {
        QHash<QString, QString> options;
        QStringList files;
        QString error;
        if (!ParseOptions(args, {QStringLiteral("--info"), QStringLiteral("--pub")}, {}, &options, &files,
                          &error))
            return Fail(error);
        if (files.size() != 1 || !options.contains(QStringLiteral("--info")))
            return Fail(QStringLiteral("verify-update needs --info FILE and one PROGRAM"));

        // The built-in key is the default, and --pub replaces it. For example, a release signed
        // with a key from keygen can be checked before that key is built in.
        QByteArray infoText, program, publicKey = DecodePublicKey(kUpdatePublicKey);
        if (!ReadFile(options.value(QStringLiteral("--info")), &infoText, &error) ||
            !ReadFile(files.first(), &program, &error))
            return Fail(error);
        if (options.contains(QStringLiteral("--pub"))) {
            QByteArray pubText;
            if (!ReadFile(options.value(QStringLiteral("--pub")), &pubText, &error)) return Fail(error);
            publicKey = ParsePublicKeyFile(pubText, &error);
            if (publicKey.isEmpty()) return Fail(error);
        }
        const auto info = ParseUpdateInfo(infoText, &error);
        if (!info) return Fail(QStringLiteral("unreadable info file: %1").arg(error));
        // All three checks run and every failure is listed, so one line can read "size differs,
        // SHA-256 differs". Any problem returns 1 directly instead of the usage error status from
        // Fail.
        QStringList problems;
        if (!info->SignatureValid(publicKey)) problems << QStringLiteral("signature does not verify");
        if (info->size != program.size()) problems << QStringLiteral("size differs");
        if (info->sha256 != Sha256(program)) problems << QStringLiteral("SHA-256 differs");
        if (!problems.isEmpty()) {
            QTextStream(stderr) << "qenadmin: REFUSED: " << problems.join(QStringLiteral(", ")) << '\n';
            return 1;
        }
        Print(QStringLiteral("OK: version %1, %2 bytes").arg(info->version).arg(info->size));
        return 0;
    },
});

} // namespace
