#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/listmodel.h"
#include "platform/textinput.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QDir>

#include <new>

#include <time.h>

namespace platform {

namespace {
Application* g_registered = nullptr;
int g_dispatchDepth = 0;

// Memory runs out on a file too large for it, or on an output too large to build:
// told with the file where one was being read or its output built.
SystemError outOfMemory()
{
    const TextInputStream::Abandoned abandoned = TextInputStream::TakeAbandoned();
    if (abandoned.whileReading)
        return TooLargeToOpen(abandoned.file);
    return SystemError(QStringLiteral("The output is too large to build."), QDir::toNativeSeparators(abandoned.file),
                       QStringLiteral("There is not enough memory for it."));
}
} // namespace

Application::Application() = default;

Application::~Application()
{
    if (g_registered == this)
        g_registered = nullptr;
}

void Application::SetVersionData(const VersionData& data)
{
    m_version = data;
    Trace::Record(QStringLiteral("app version %1.%2.%3 nonrelease=%4 stage=%5 long=%6")
                      .arg(data.MajorVersion)
                      .arg(data.MinorVersion)
                      .arg(data.BugVersion)
                      .arg(data.NonReleaseVersion)
                      .arg(data.StageCode)
                      .arg(data.LongVersion));
}

void Application::SetMenuBar(MenuBar* bar)
{
    m_menuBar = bar;
    Trace::Record(QStringLiteral("app menubar"));
}

void Application::AddMenuHandler(const QString& itemName, std::function<bool()> handler)
{
    Trace::Record(QStringLiteral("menu handler %1").arg(itemName));
    m_handlers.emplace_back(itemName, std::move(handler));
}

QStringList Application::MenuHandlerNames() const
{
    QStringList names;
    for (const auto& h : m_handlers)
        names.append(h.first);
    return names;
}

bool Application::InvokeMenuHandler(const QString& itemName)
{
    for (const auto& h : m_handlers) {
        if (h.first == itemName) {
            bool result = false;
            Dispatch([&] { result = h.second(); });
            return true;
        }
    }
    return false;
}

void Application::Register(Application* app)
{
    g_registered = app;
    if (app)
        Trace::Record(QStringLiteral("app registered"));
}

Application* Application::Registered() { return g_registered; }

void Application::Dispatch(const std::function<void()>& call)
{
    if (g_dispatchDepth == 0)
        TextInputStream::TakeAbandoned(); // from an earlier call: no concern of this one
    ++g_dispatchDepth;
    try {
        call();
    } catch (const std::bad_alloc&) {
        HandleUnhandledError(outOfMemory());
    } catch (const std::exception& e) {
        HandleUnhandledError(e);
    } catch (...) {
        HandleUnhandledError(RuntimeError(QStringLiteral("An unknown error occurred.")));
    }
    --g_dispatchDepth;
    // Lists filled inside the handler are shown once it is over.
    if (g_dispatchDepth == 0)
        ListModel::FlushAll();
}

QString Application::DescribeError(const std::exception& error)
{
    const auto* known = dynamic_cast<const RuntimeError*>(&error);
    if (!known)
        return QStringLiteral("Something went wrong: %1").arg(QString::fromLocal8Bit(error.what()));
    QString text = known->Message();
    if (!known->File().isEmpty())
        text += QStringLiteral("\n\nFile: %1").arg(known->File());
    if (!known->Reason().isEmpty())
        text += QStringLiteral("\nReason: %1").arg(known->Reason());
    return text;
}

void Application::HandleUnhandledError(const std::exception& error)
{
    Trace::Record(QStringLiteral("unhandled error"));
    ShowMessage(QStringLiteral("Tessary"), DescribeError(error));
}

void Application::Yield()
{
    // Long loops call this once per field: the coarse clock costs a few nanoseconds
    // where the precise one costs tens, and a resolution of a few milliseconds is
    // plenty for a 15 ms throttle.
    auto nowMs = [] {
        timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
        clock_gettime(CLOCK_MONOTONIC, &now);
#endif
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    static qint64 last = -1;
    const qint64 now = nowMs();
    if (last < 0) {
        last = now;
        return;
    }
    if (now - last < 15)
        return;
    ListModel::FlushProgress();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    last = nowMs();
}

} // namespace platform
