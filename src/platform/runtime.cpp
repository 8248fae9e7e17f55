#include "platform/runtime.h"

#include "platform/application.h"
#include "platform/trace.h"

#include <QApplication>
#include <csignal>
#include <vector>

namespace platform {

namespace {
std::vector<std::function<void()>>& initialisers()
{
    static std::vector<std::function<void()>> list;
    return list;
}
std::vector<std::function<void()>>& finalisers()
{
    static std::vector<std::function<void()>> list;
    return list;
}
int g_exitCode = 0;
} // namespace

Runtime::Runtime(int& argc, char** argv)
{
    // A file size limit, and a pipe whose reader has gone, would end the process
    // by signal in the middle of a save or a print; ignored, they fail the write,
    // and the failure is told like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    if (!QApplication::instance())
        m_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    Trace::Record(QStringLiteral("runtime init"));
}

Runtime::~Runtime() = default;

void Runtime::AddInitialiser(std::function<void()> init) { initialisers().push_back(std::move(init)); }
void Runtime::AddFinaliser(std::function<void()> fini) { finalisers().push_back(std::move(fini)); }

void Runtime::RunInitialisers()
{
    Trace::Record(QStringLiteral("initialisers"));
    for (const auto& init : initialisers())
        init();
}

void Runtime::RunFinalisers()
{
    Trace::Record(QStringLiteral("finalisers"));
    // Last made, first undone.
    for (auto it = finalisers().rbegin(); it != finalisers().rend(); ++it)
        (*it)();
}

int Runtime::Shutdown()
{
    Trace::Record(QStringLiteral("shutdown"));
    m_app.reset();
    return g_exitCode;
}

void Runtime::RegisterErrorRoutine() { Trace::Record(QStringLiteral("error routine")); }

// Qt 6 always scales for high-resolution displays and follows the system's light or
// dark palette, so these steps only mark the order.
void Runtime::EnableHighResolutionDisplays() { Trace::Record(QStringLiteral("high resolution")); }
void Runtime::EnableDarkAppearance() { Trace::Record(QStringLiteral("dark appearance")); }
void Runtime::SetUpClasses() { Trace::Record(QStringLiteral("classes")); }
void Runtime::SetUpPlugins() { Trace::Record(QStringLiteral("plugins")); }

void Runtime::Initialise(const std::function<void()>& lateStartup)
{
    Trace::Record(QStringLiteral("initialise"));
    if (Application* app = Application::Registered()) {
        Trace::Record(QStringLiteral("application opening"));
        Application::Dispatch([app] { app->Event_Opening(); });
    }
    Trace::Record(QStringLiteral("late startup"));
    lateStartup();
}

std::function<void()>& Runtime::BeforeEventLoop()
{
    static std::function<void()> hook;
    return hook;
}

int Runtime::RunEventLoop()
{
    Trace::Record(QStringLiteral("event loop"));
    if (BeforeEventLoop())
        BeforeEventLoop()();
    g_exitCode = QApplication::exec();
    Trace::Record(QStringLiteral("event loop ended"));
    return g_exitCode;
}

} // namespace platform
