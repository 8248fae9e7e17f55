/*
 * Runs the process. main sets up the runtime, registers the initialiser and finaliser, and calls
 * Main. Main sets up file types, the application object and its menu handlers, then runs the event
 * loop, opening the main window through LateStartup. Errors thrown inside Main go to the
 * application's unhandled-error handler. finaliseGlobals tears down windows, then the application,
 * then the menu bar, then the file types.
 */
#include "app/startup.h"

#include "app/app.h"
#include "app/filetypes.h"
#include "app/menu.h"
#include "app/module1.h"
#include "gradesheet/window1.h"
#include "platform/errors.h"
#include "platform/runtime.h"
#include "platform/trace.h"

#include <memory>

namespace Startup {

namespace {
// Owns the application object; the framework registration holds only a raw pointer, which is
// cleared before this is reset.
std::unique_ptr<App> g_app;

void initialiseGlobals()
{
    Module1::Initialise();
    // Only forgets the pointer; deleting is left to Menu::Release.
    Menu::_implicitInstance = nullptr;
    FileTypes::Reset();
}

void finaliseGlobals()
{
    // Windows first: they show the menu bar's items.
    platform::Trace::Record(QStringLiteral("release windows"));
    for (const char* name : {"Window1.Window1", "WindowDownload.WindowDownload"})
        delete platform::Window::OpenInstance(QString::fromLatin1(name));
    // Unregistered before the object it points to is destroyed.
    platform::Application::Register(nullptr);
    g_app.reset();
    // The menu bar goes after the application that holds it as its menu bar.
    Menu::Release();
    FileTypes::Reset();
}
} // namespace

int main(int argc, char** argv)
{
    platform::Runtime runtime(argc, argv);
    platform::Runtime::AddInitialiser(&initialiseGlobals);
    platform::Runtime::AddFinaliser(&finaliseGlobals);
    runtime.RunInitialisers();
    try {
        Main();
    } catch (const std::exception&) {
        // The unhandled-error path itself failed; nothing is left to tell.
    }
    // Reached on normal and failed exits alike, since exceptions from Main are caught above.
    runtime.RunFinalisers();
    return runtime.Shutdown();
}

void Main()
{
    platform::Runtime::RegisterErrorRoutine();
    try {
        EarlyStartup();
        platform::Runtime::Initialise(&LateStartup);
        platform::Runtime::RunEventLoop();
    } catch (const std::exception& error) {
        platform::Application::HandleUnhandledError(error);
    }
}

void EarlyStartup()
{
    platform::Runtime::EnableHighResolutionDisplays();
    platform::Runtime::EnableDarkAppearance();
    platform::Runtime::SetUpClasses();
    platform::Runtime::SetUpPlugins();
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
}

void InitFileTypes() { FileTypes::Initialize(); }

void NewAppInstance()
{
    g_app = std::make_unique<App>();
    platform::VersionData version;
    version.MajorVersion = 2;
    version.MinorVersion = 5;
    version.BugVersion = 0;
    version.NonReleaseVersion = 0;
    version.StageCode = 2;
    version.LongVersion = QStringLiteral("2023");
    g_app->SetVersionData(version);
    g_app->SetMenuBar(Menu::Instance());
    // Registered last, once version and menu bar are set; ApplicationAddMenuHandlers finds this
    // object through App::Instance.
    platform::Application::Register(g_app.get());
}

void ApplicationAddMenuHandlers()
{
    struct Row {
        const char* item;
        bool (App::*handler)();
    };
    const Row rows[] = {
        {"FileOpen", &App::FileOpen_Action},
        {"Checkforupdates", &App::Checkforupdates_Action},
        {"FileNew", &App::FileNew_Action},
    };
    for (const Row& row : rows) {
        App* target = App::Instance();
        App* bound = App::Instance();
        // Without a registered application this throws, ending EarlyStartup and going to the error
        // handler in Main.
        if (!target || !bound)
            throw platform::NilObjectError(QStringLiteral("the application object"));
        // Copied so the lambda captures the member pointer by value, not the loop's row.
        auto handler = row.handler;
        target->AddMenuHandler(QString::fromLatin1(row.item), [bound, handler]() -> bool {
            // The application object outlives every menu choice, but a callback must
            // never call into an object that is gone.
            if (App::Instance() != bound)
                throw platform::NilObjectError(QStringLiteral("the application object"));
            return (bound->*handler)();
        });
    }
}

void LateStartup() { MakeDefaultView(); }

void MakeDefaultView() { (void)Window1::Instance(); }

} // namespace Startup
