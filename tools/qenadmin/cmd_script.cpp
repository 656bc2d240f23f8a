// run-script: the operator's T-SQL scripts on a SQL Server database, as sqlcmd runs them.
#include "foundation/db/Connection.h"
#include "foundation/db/DbError.h"
#include "foundation/db/SqlScript.h"
#include "tools/qenadmin/Command.h"
#include "tools/qenadmin/Target.h"

#include <QFile>
#include <QMap>
#include <QTextStream>
#include <cstdio>

namespace {

const qenadmin::Register runScript({
    QStringLiteral("run-script"),
    qenadmin::ServerTargetUsage() + QStringLiteral(" [--var NAME=VALUE]... (FILE | --query TEXT)..."),
    QStringLiteral("run T-SQL scripts as sqlcmd -b does (GO batches, $(NAME) variables)"),
    [](const QStringList &arguments) {
        QStringList args = arguments;
        qenadmin::Target target;
        QString error;
        if (!qenadmin::TakeServerTarget(args, target, error)) return qenadmin::Fail(error);
        // Only a server target is accepted; an embedded file or no target at all is refused before
        // any script is read.
        if (!target.server)
            return qenadmin::Fail(QStringLiteral("run-script needs %1").arg(qenadmin::ServerTargetUsage()));
        QMap<QString, QString> variables;
        QList<QPair<QString, QString>> scripts; // name shown in messages, text
        // Scripts keep their command-line order, with files and --query texts interleaved. Every
        // --var applies to every script wherever it stands, because parsing only starts after this
        // loop.
        for (int i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (arg == QLatin1String("--var") || arg == QLatin1String("--query")) {
                if (i + 1 >= args.size()) return qenadmin::Fail(QStringLiteral("%1 needs a value").arg(arg));
                const QString value = args[++i];
                if (arg == QLatin1String("--query")) {
                    scripts.append({QStringLiteral("--query"), value});
                    continue;
                }
                // The first = splits the name from the value, so --var A=b=c sets A to "b=c". eq
                // <= 0 rejects both a missing = and an empty name, and a repeated NAME keeps its
                // last value because QMap::insert replaces.
                const qsizetype eq = value.indexOf(QLatin1Char('='));
                if (eq <= 0)
                    return qenadmin::Fail(QStringLiteral("--var takes NAME=VALUE, not %1").arg(value));
                variables.insert(value.left(eq), value.mid(eq + 1));
                continue;
            }
            // Any other word is taken as a script file and read whole; a file that cannot be
            // opened ends the command before anything is parsed or run.
            QFile file(arg);
            if (!file.open(QIODevice::ReadOnly))
                return qenadmin::Fail(QStringLiteral("cannot read %1").arg(arg));
            scripts.append({arg, QString::fromUtf8(file.readAll())}); // the scripts are UTF-8
        }
        if (scripts.isEmpty())
            return qenadmin::Fail(QStringLiteral("run-script needs a FILE or --query TEXT"));

        // Every script is parsed before any runs, so a mistake in the last stops the first.
        QList<QPair<QString, SqlScript::Parsed>> parsed;
        for (const auto &[name, text] : scripts) {
            try {
                parsed.append({name, SqlScript::Parse(text, variables)});
            } catch (const DbError &e) {
                // A parse error is reported under the script's name (its path or --query) and ends
                // the command before the connection is configured.
                return qenadmin::Fail(QStringLiteral("%1: %2").arg(name, e.text()));
            }
        }
        QTextStream input(stdin);
        Connection connection;
        qenadmin::Configure(connection, target, input);
        // All scripts run in turn on one connection. A DbError in one prints its name and returns
        // 1, leaving the later scripts unrun; scripts run before it are not undone.
        for (const auto &[name, script] : parsed) {
            try {
                SqlScript::Run(
                    connection, script, [](const QString &message) { qenadmin::Print(message); },
                    [&name](const QString &failure) {
                        QTextStream(stderr) << name << ": " << failure << '\n';
                    });
            } catch (const DbError &e) {
                QTextStream(stderr) << "qenadmin: " << name << ": " << e.text() << '\n';
                return 1;
            }
            // "done" is printed only after Run returns without throwing.
            qenadmin::Print(QStringLiteral("%1: done").arg(name));
        }
        return 0;
    },
});

} // namespace
