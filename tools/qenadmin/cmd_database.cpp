// init-db, demo-data and set-password: an embedded alliance database file, or (demo-data and
// set-password) a database on SQL Server.
#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/untPublic.h"
#include "server/embedded/EmbeddedServer.h"
#include "server/embedded/SqliteEngine.h"
#include "server/transfer/AllianceCopy.h"
#include "tools/qenadmin/Command.h"
#include "tools/qenadmin/Target.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

// Database opens and removes the Qt connection under this one name.
const QString kConnection = QStringLiteral("qenadmin");

struct Database {
    QSqlDatabase db;
    Database(const QString &path, EmbeddedCreation creation)
        : db(OpenEmbeddedDatabase(kConnection, path, creation))
    {
    }
    // Closing and resetting db before removeDatabase means this object no longer holds a handle to
    // the named connection when it is removed.
    ~Database()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }
};

// Takes "--stock N" and "--seed S" out of args.
bool TakeStockOptions(QStringList &args, int &count, quint32 &seed)
{
    // Looks for each option once, so only its first occurrence is taken. A missing value or
    // non-numeric text returns false. A negative count is rejected by the final check. Example:
    // ["a.db","--stock","50"] gives count 50 and leaves ["a.db"].
    for (const QString &option : {QStringLiteral("--stock"), QStringLiteral("--seed")}) {
        const qsizetype i = args.indexOf(option);
        if (i < 0) continue;
        if (i + 1 >= args.size()) return false;
        bool ok = false;
        if (option == QLatin1String("--stock"))
            count = args[i + 1].toInt(&ok);
        else
            seed = args[i + 1].toUInt(&ok);
        if (!ok) return false;
        args.remove(i, 2);
    }
    return count >= 0;
}

const qenadmin::Register initDb({
    QStringLiteral("init-db"),
    QStringLiteral("PATH"),
    QStringLiteral("create an embedded database with the administrator and demo data"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return qenadmin::Fail(QStringLiteral("init-db takes exactly one argument: PATH"));
        // Refuses to touch an existing file, so init-db never adds demo data over a database.
        if (QFileInfo::exists(args.first()))
            return qenadmin::Fail(QStringLiteral("%1 exists already").arg(args.first()));
        // Built only for its side effect of creating the file with demo data. The connection is
        // closed again when database leaves scope.
        Database database(args.first(), EmbeddedCreation::WithDemo);
        qenadmin::Print(QStringLiteral("created %1").arg(args.first()));
        return 0;
    },
});

const qenadmin::Register demoData({
    QStringLiteral("demo-data"),
    QStringLiteral("(PATH --stock N | %1 [--stock N]) [--seed S]").arg(qenadmin::ServerTargetUsage()),
    QStringLiteral("embedded: add N generated stock rows to an alliance database; "
                   "server: copy the demo alliance and N more stock rows in"),
    [](const QStringList &arguments) {
        QStringList args = arguments;
        qenadmin::Target target;
        QString error;
        if (!qenadmin::TakeServerTarget(args, target, error)) return qenadmin::Fail(error);
        int count = 0;
        quint32 seed = 1;
        const QString usage = QStringLiteral("usage: demo-data (PATH --stock N | %1 [--stock N]) [--seed S]")
                                  .arg(qenadmin::ServerTargetUsage());
        // Checked before TakeStockOptions strips the option. An embedded target requires --stock,
        // while a server target may omit it, leaving count at 0.
        const bool counted = args.contains(QStringLiteral("--stock"));
        // After the options are removed, a server target must leave no words and an embedded
        // target exactly one, its PATH.
        if (!TakeStockOptions(args, count, seed) || args.size() != (target.server ? 0 : 1) ||
            (!target.server && !counted))
            return qenadmin::Fail(usage);
        if (!target.server) {
            // Never: the file must already exist as an alliance database, because this command
            // does not create one.
            Database database(args[0], EmbeddedCreation::Never);
            EmbeddedServer::AddStock(database.db, count, seed);
            qenadmin::Print(QStringLiteral("added %1 stock rows to %2").arg(count).arg(args[0]));
            return 0;
        }
        // The same generator as the embedded demo, built in a file of its own and copied across.
        QTemporaryDir dir;
        // The source is a fresh file in the temporary directory. With count 0 no stock is
        // generated and the file is copied as it is.
        Connection demo;
        demo.SetEmbeddedPath(dir.filePath(QStringLiteral("demo.db")));
        if (count > 0) {
            QSqlDatabase db = demo.EmbeddedDb();
            EmbeddedServer::AddStock(db, count, seed);
        }
        // Configure reads the server login's password from this stream.
        QTextStream input(stdin);
        Connection server;
        qenadmin::Configure(server, target, input);
        // Copies from the temporary demo file into the server database. The counts include
        // merchants skipped because the server already held them.
        const AllianceCopy::Counts copied = AllianceCopy::Copy(demo, server);
        qenadmin::Print(QStringLiteral("copied %1 merchants, %2 users, %3 computers and %4 stock rows to %5; "
                                       "%6 merchants it holds already were left alone")
                            .arg(copied.shops)
                            .arg(copied.users)
                            .arg(copied.hosts)
                            .arg(copied.stock)
                            .arg(target.database)
                            .arg(copied.skippedShops));
        return 0;
    },
});

const qenadmin::Register setPassword({
    QStringLiteral("set-password"),
    QStringLiteral("(PATH | %1) SHOP USER").arg(qenadmin::ServerTargetUsage()),
    QStringLiteral("set a user's password, read from standard input (after the login's password)"),
    [](const QStringList &arguments) {
        QStringList args = arguments;
        qenadmin::Target target;
        QString error;
        if (!qenadmin::TakeServerTarget(args, target, error)) return qenadmin::Fail(error);
        // Both forms end in SHOP USER; the embedded form also starts with PATH.
        if (args.size() != (target.server ? 2 : 3))
            return qenadmin::Fail(
                QStringLiteral("usage: set-password (PATH | %1) SHOP USER (password on standard "
                               "input, after the login's password for a server)")
                    .arg(qenadmin::ServerTargetUsage()));
        if (!target.server) {
            // Taking PATH off the front leaves args[0] and args[1] as shop and user in both forms.
            target.path = args.takeFirst();
            if (!QFileInfo::exists(target.path))
                return qenadmin::Fail(QStringLiteral("%1 does not exist").arg(target.path));
        }
        const QString shopNo = args[0], userNo = args[1];
        // One stream serves both reads. For a server it gives the login's password, then the new
        // password. For a file Configure reads nothing, so the first line is the new password.
        QTextStream input(stdin);
        Connection connection;
        qenadmin::Configure(connection, target, input);
        // The password is trimmed first, then checked against GBK and the stored empty form,
        // before anything is written.
        const QString password = TrimText(input.readLine());
        if (!GbkCanHold(password))
            return qenadmin::Fail(QStringLiteral("the password holds characters that GBK cannot encode"));
        if (IsPasswordFiller(password))
            return qenadmin::Fail(
                QStringLiteral("this password has the same stored form as the empty password"));
        const int changed =
            connection.Run(QStringLiteral("UPDATE Sys_User SET PassWord=? WHERE ShopNo=? AND UserNo=?"),
                           {EncodePassword(password), shopNo, userNo});
        // Run's result is taken as the number of rows changed. Zero means no row matched that shop
        // and user pair.
        if (changed == 0)
            return qenadmin::Fail(QStringLiteral("no user %1 in merchant %2").arg(userNo, shopNo));
        qenadmin::Print(QStringLiteral("password of user %1 in merchant %2 changed").arg(userNo, shopNo));
        return 0;
    },
});

} // namespace
