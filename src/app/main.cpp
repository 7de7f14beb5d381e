/*
 * Starts the desktop program. It builds the Qt application, reads the command-line arguments and
 * puts the platform services (message boxes, process end, settings, shell, file dialogs, screen
 * lock) into one AppContext, which it hands to Program. The arguments are checked before any
 * window exists, so a bad one ends the process with status 1 after a critical message box.
 */
#include "windows/context/AppContext.h"
#include "windows/context/ProgramArguments.h"
#include "windows/platform/Accessibility.h"
#include "windows/platform/BrowserLibrary.h"
#include "windows/platform/DesktopScreenLock.h"
#include "windows/platform/DesktopShell.h"
#include "windows/platform/ProcessEnd.h"
#include "windows/platform/QtFileDialogs.h"
#include "windows/platform/QtMessageBoxes.h"
#include "windows/platform/QtSettingsStore.h"
#include "windows/run/Program.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    nameSharedGraphicsContext();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the program ends only where it says so
    installAccessibility();

    const VersionInfo version = builtInVersionInfo();
    QApplication::setApplicationName(version.productName);
    QtMessageBoxes messages(version.productName);
    ProcessEnd programEnd;
    QtSettingsStore settings;
    DesktopShell shell;
    QtFileDialogs files;
    const ProgramArguments arguments = readProgramArguments(app.arguments(), QCoreApplication::applicationDirPath());
    if (!arguments.problem.isEmpty()) {
        // Shown with no parent window, since none exists yet; the process then ends without
        // entering the event loop.
        messages.show(nullptr, arguments.problem, MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Critical);
        return 1;
    }
    DesktopScreenLock screenLock(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    AppContext ctx(Platform{messages, programEnd, settings, shell, files, screenLock}, version,
                   QCoreApplication::applicationDirPath(), arguments.vaultFile);
    ctx.makeBrowser = loadBrowserWindow;

    app.setWindowIcon(QIcon(QStringLiteral(":/images/keyhaven.png")));
    Program program(ctx);
    // When claimVault fails, the process ends with status 0 and start is never called. start runs
    // only after a successful claim, and the event loop only after start.
    if (!program.claimVault())
        return 0;
    program.start();
    return app.exec();
}
