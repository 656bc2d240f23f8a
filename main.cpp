// qen: start-up and shut-down of the alliance client.
#include "foundation/Log.h"
#include "foundation/ui/untDialog.h"
#include "foundation/untData.h"
#include "foundation/untPublic.h"
#include "server/embedded/SqliteEngine.h"
#include "shell/untMain.h"
#include "signin/untLogin.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv); // the program reads no command line of its own
    QApplication::setOrganizationName(QStringLiteral("qen"));
    ApplyApplicationFont();
    InitPublic();          // settings path, settings file object, LoadSettings
    InstallSqliteEngine(); // the embedded database, used when no server address is built in
    Log::Install(Log::DefaultPath());

    new TfrmData(&app); // the data module, owned by the application (frmData)
    SysSet.LoginOk = false;

    // Only a sign-in the server accepted leads on; otherwise the program ends quietly.
    int exitCode = 0;
    if (RunLogin()) {
        TfrmMain mainWindow(true);
        mainWindow.showMaximized();
        mainWindow.activateWindow(); // also where no window manager hands out the focus
        exitCode = QApplication::exec();
    }

    FinalizePublic();
    return exitCode;
}
