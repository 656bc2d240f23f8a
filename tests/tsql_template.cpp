// Builds (create) or drops (drop) the demo template database the server suites copy from: CTest
// runs it before and after them. Exits 77 (skipped) when no T-SQL server is named.
#include "foundation/db/DbError.h"
#include "server/embedded/SqliteEngine.h"
#include "tests/fixture/TestServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    InstallSqliteEngine();
    const auto server = TsqlServer::FromEnvironment();
    if (!server) {
        std::fprintf(stderr, "SKIPPED: QEN_TSQL_HOST names no T-SQL server\n");
        return 77;
    }
    const QString mode = app.arguments().value(1);
    try {
        if (mode == QLatin1String("create")) {
            DemoTemplate::Create(*server);
            std::printf("built %s\n", qPrintable(DemoTemplate::Name()));
        } else if (mode == QLatin1String("drop")) {
            DemoTemplate::Drop(*server);
            std::printf("dropped %s\n", qPrintable(DemoTemplate::Name()));
        } else {
            std::fprintf(stderr, "usage: tsql_template create|drop\n");
            return 2;
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
