// qenadmin: the alliance operator's command-line tool.
#include "server/embedded/SqliteEngine.h"
#include "tools/qenadmin/Command.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace qenadmin {

namespace {
QList<Command> &Registry()
{
    // A function-local static is built on first use, so the Register objects in other files'
    // static initializers can append to it whatever order those files initialize in.
    static QList<Command> commands;
    return commands;
}

// Asked for, the usage goes to standard output; after a mistake, to standard error.
void PrintUsage(FILE *to)
{
    QTextStream out(to);
    out << "usage: qenadmin COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const Command &c : Commands())
        out << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
}
} // namespace

Register::Register(Command command)
{
    // Called from each Register constructor, so the usage lists commands in registration order.
    Registry().append(std::move(command));
}

const QList<Command> &Commands()
{
    return Registry();
}

int Fail(const QString &message)
{
    QTextStream(stderr) << "qenadmin: " << message << '\n';
    // Every caller that returns this value exits with the usage error status, whether the mistake
    // was in the arguments or elsewhere.
    return kUsageError;
}

void Print(const QString &text)
{
    QTextStream(stdout) << text << '\n';
}

} // namespace qenadmin

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    InstallSqliteEngine();
    // Set before any command runs, since Qt uses the organization name to place its settings.
    QCoreApplication::setOrganizationName(QStringLiteral("qen"));
    QStringList args = app.arguments().mid(1);
    // With no arguments the usage goes to stderr with the usage error status; an explicit --help
    // or -h prints it to stdout and exits 0.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        qenadmin::PrintUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? qenadmin::kUsageError : 0;
    }
    const QString name = args.takeFirst();
    // Names are matched exactly, and the first registered match runs. Its return value is the exit
    // status, and a std::exception escaping it is printed and gives 1.
    for (const qenadmin::Command &c : qenadmin::Commands())
        if (c.name == name) {
            try {
                return c.run(args);
            } catch (const std::exception &e) {
                QTextStream(stderr) << "qenadmin: " << QString::fromUtf8(e.what()) << '\n';
                return 1;
            }
        }
    // An unknown name prints the full usage, then the error line, and exits with the usage error
    // status.
    qenadmin::PrintUsage(stderr);
    return qenadmin::Fail(QStringLiteral("unknown command: %1").arg(name));
}
