// Runs the real start-up sequence with the event loop quitting at once, and prints
// what the framework recorded, for tst_startup. "--fail-filetypes" makes building the
// file types fail.
#include "app/app.h"
#include "app/filetypes.h"
#include "app/menu.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "platform/window.h"

#include <QApplication>
#include <QWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>

// Sets up the hooks before it runs the real start-up, so Startup::main itself runs unchanged in
// the probe.
int main(int argc, char** argv)
{
    // The flag may come at any position; it only makes the next FileTypes initialisation fail.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--fail-filetypes") == 0)
            FileTypes::failNextInitialize = true;
    // Messages go to standard output instead of a dialog, so no modal box waits for a click and
    // the test can read them.
    platform::Dialogs().message = [](const QString& title, const QString& text) {
        std::printf("message %s: %s\n", qPrintable(title), qPrintable(text));
    };
    // Runs when start-up reaches its event loop: prints what exists, counting only visible
    // top-level widgets, then quits.
    platform::Runtime::BeforeEventLoop() = [] {
        int windows = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            windows += top->isVisible() ? 1 : 0;
        std::printf("at loop: app=%d menubar=%d handlers=%s main=%d update=%d visible=%d\n",
                    App::Instance() != nullptr, Menu::_implicitInstance != nullptr,
                    App::Instance() ? qPrintable(App::Instance()->MenuHandlerNames().join(u',')) : "",
                    platform::Window::OpenInstance(QStringLiteral("Window1.Window1")) != nullptr,
                    platform::Window::OpenInstance(QStringLiteral("WindowDownload.WindowDownload")) != nullptr,
                    windows);
        // A zero-delay timer fires only once the loop runs, so the loop starts and ends at once
        // and Startup::main returns its status.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    const int status = Startup::main(argc, argv);
    for (const QString& step : platform::Trace::Steps())
        std::printf("step %s\n", qPrintable(step));
    std::printf("exit %d\n", status);
    return status;
}
