/*
 * Reads where a qenadmin command should work from its argument list, then points a Connection
 * there. TakeServerTarget pulls out --server, --database, --user and --encrypt and leaves the
 * remaining words in args for the command to parse. Configure is called after it. For a server
 * target, Configure reads the login's password as one line of input, so any later read from the
 * same stream gets the line after it.
 */
#include "tools/qenadmin/Target.h"

#include "foundation/db/Connection.h"

namespace qenadmin {

QString ServerTargetUsage()
{
    return QStringLiteral("--server HOST[,PORT] --database NAME --user USER [--encrypt]");
}

// One pass over args: "--encrypt" is a bare flag, while the other three options consume the
// following word. Every other word is kept in rest, in its original order. Example: "--server
// db,1500 --database q --user sa 7 9" gives host "db", port 1500 and leaves "7 9".
bool TakeServerTarget(QStringList &args, Target &target, QString &error)
{
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--encrypt")) {
            target.encrypt = true;
            continue;
        }
        const bool option = arg == QLatin1String("--server") || arg == QLatin1String("--database") ||
                            arg == QLatin1String("--user");
        if (!option) {
            rest << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        const QString value = args[++i];
        if (arg == QLatin1String("--server")) {
            target.server = true;
            // Host is the text before the first comma. Without a comma the port keeps its default
            // of 1433. Everything after the first comma must be one number from 1 to 65535, so
            // "db,1,2" fails because "1,2" does not parse.
            target.host = value.section(QLatin1Char(','), 0, 0);
            if (value.contains(QLatin1Char(','))) {
                bool ok = false;
                target.port = value.section(QLatin1Char(','), 1).toInt(&ok);
                if (!ok || target.port <= 0 || target.port > 65535) {
                    error = QStringLiteral("not a port: %1").arg(value.section(QLatin1Char(','), 1));
                    return false;
                }
            }
        } else if (arg == QLatin1String("--database")) {
            target.database = value;
        } else {
            target.user = value;
        }
    }
    // Any one server option makes this a server target, and then all of --server, --database and
    // --user are required. For example, "--database q" alone fails here instead of falling back to
    // a PATH.
    if (target.server || target.encrypt || !target.database.isEmpty() || !target.user.isEmpty()) {
        if (!target.server || target.host.isEmpty() || target.database.isEmpty() || target.user.isEmpty()) {
            error = QStringLiteral("a server target needs all of %1").arg(ServerTargetUsage());
            return false;
        }
        target.server = true;
    }
    // args is replaced only on success. After a failure, args is untouched, but target may already
    // hold some parsed values.
    args = rest;
    return true;
}

void Configure(Connection &connection, const Target &target, QTextStream &input)
{
    connection.StatementTimeoutSeconds = 0;
    if (!target.server) {
        connection.Server.clear();
        connection.SetEmbeddedPath(target.path);
        connection.MayCreateEmbedded = false; // only init-db creates a database
        return;
    }
    connection.Server = target.host;
    connection.Port = target.port;
    connection.Database = target.database;
    connection.Username = target.user;
    // Consumes the first line of input as the login's password. set-password relies on this order
    // and reads the user's new password on the next line.
    connection.Password = input.readLine();
    connection.Encrypt = target.encrypt;
    connection.LoginTimeoutSeconds = 10;
}

} // namespace qenadmin
