/*
 * Starts the program: without a display it prints a message and returns 2, otherwise it builds the
 * QApplication and runs the application object's InitInstance, event loop and ExitInstance.
 */
#include "platform/ui/winapp.h"

#include <QApplication>
#include <QFileInfo>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

bool HasDisplay()
{
    // Any non-empty platform name counts as a display, whatever platform it names.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int AfxWinMain(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    const QString program = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "program")).fileName();
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s: no graphical display found (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session.\n",
                     program.toLocal8Bit().constData());
        return 2;
    }
    // Arguments are not read: Qt gets only the program name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return 1;
    int result = 0;
    // The event loop runs only when InitInstance succeeds, but ExitInstance runs either way.
    if (pApp->InitInstance())
        result = app.exec();
    int exitCode = pApp->ExitInstance();
    // A non-zero loop result wins: if exec returns 0 and ExitInstance returns 3, the program
    // returns 3.
    return result ? result : exitCode;
}
