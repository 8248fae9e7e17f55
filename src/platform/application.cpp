#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/listmodel.h"
#include "platform/memoryguard.h"
#include "platform/textinput.h"
#include "platform/trace.h"
#include "platform/window.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSinglePointEvent>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <new>

#include <time.h>

namespace platform {

namespace {
Application* g_registered = nullptr;

// The running handlers, outermost first: the window each belongs to (none for the
// application's own).
std::vector<const Window*> g_work;

// The running work to stop: the handlers from this place in g_work (counted from 1)
// inward unwind at their next yield; 0 when no stop is asked for.
size_t g_stopFrom = 0;
bool g_quitWhenStopped = false;
// Not an error, so nothing reports it: it only carries the stop to the dispatcher.
struct Stopped {};

bool stopDue() { return g_stopFrom != 0 && g_work.size() >= g_stopFrom; }

void requestStop(size_t from)
{
    if (from != 0 && (g_stopFrom == 0 || from < g_stopFrom))
        g_stopFrom = from;
}

// Windows closed while handlers ran, freed once none runs.
std::vector<QPointer<QObject>> g_closed;

// What the user did while a loop was yielding, done once the handlers have returned:
// an event to send again, or a menu choice.
struct Held {
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
    std::function<void()> call;
};
std::vector<Held> g_held;
bool g_holdingInput = false;

bool isMenu(const QObject* object)
{
    for (; object; object = object->parent())
        if (qobject_cast<const QMenuBar*>(object) || qobject_cast<const QMenu*>(object))
            return true;
    return false;
}

// Input that goes to the menus: the menu bar, or an open menu, which takes every
// click and key while it is open.
bool reachesMenu(QObject* receiver, QEvent* event)
{
    if (QApplication::activePopupWidget())
        return true;
    if (!receiver->isWindowType())
        return isMenu(receiver);
    auto* window = static_cast<QWindow*>(receiver);
    if (!event->isPointerEvent())
        return false;
    const QPoint at = static_cast<QSinglePointEvent*>(event)->position().toPoint();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return isMenu(top->childAt(at));
    return false;
}

// Holds back the user's input while a loop yields. A position alone (moves, hovering)
// is dropped, since the next event brings the pointer's place anew; clicks, keys,
// wheel turns and typed text are sent again, in order, once the handlers have
// returned. The shortcut check goes through, so that Quit's key reaches its item.
class InputHold : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!g_holdingInput)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride || (!event->isInputEvent() && type != QEvent::InputMethod))
            return false;
        if (reachesMenu(receiver, event))
            return false;
        switch (type) {
        case QEvent::MouseMove:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
        case QEvent::Enter:
        case QEvent::TabletMove:
        case QEvent::TouchUpdate:
            return true;
        default:
            break;
        }
        g_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone()), {}});
        return true;
    }
};

void ensureInputHold()
{
    static QPointer<InputHold> hold;
    if (!hold && qApp) {
        hold = new InputHold(qApp);
        qApp->installEventFilter(hold);
    }
}

// Once the last handler has returned: windows closed meanwhile are freed, a stopped
// work's held input is dropped (the person asked to end it), other held input is
// delivered, and a Quit asked for meanwhile is carried out.
void finishWork(bool stopped)
{
    for (const QPointer<QObject>& closed : std::exchange(g_closed, {}))
        if (closed)
            closed->deleteLater();
    std::vector<Held> held = std::exchange(g_held, {});
    if (!stopped) {
        for (Held& h : held) {
            if (h.call)
                QMetaObject::invokeMethod(qApp, std::move(h.call), Qt::QueuedConnection);
            else if (h.receiver)
                QCoreApplication::postEvent(h.receiver, h.event.release());
        }
    }
    if (std::exchange(g_quitWhenStopped, false))
        QCoreApplication::quit();
}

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

bool Application::Busy() { return !g_work.empty(); }

void Application::Dispatch(const std::function<void()>& call, const Window* window)
{
    if (g_work.empty())
        TextInputStream::TakeAbandoned(); // from an earlier call: no concern of this one
    g_work.push_back(window);
    // A handler run from inside a yield may wait for the user (a message): the user's
    // input is held back only from the yielding loop itself.
    const bool holding = std::exchange(g_holdingInput, false);
    try {
        call();
    } catch (const Stopped&) {
        // Carried out below, or by the dispatcher of the work the stop is for.
    } catch (const std::bad_alloc&) {
        HandleUnhandledError(outOfMemory());
    } catch (const std::exception& e) {
        HandleUnhandledError(e);
    } catch (...) {
        HandleUnhandledError(RuntimeError(QStringLiteral("An unknown error occurred.")));
    }
    g_holdingInput = holding;
    // The stop is over once the outermost handler it was for has returned.
    const bool stopped = g_stopFrom != 0 && g_work.size() == g_stopFrom;
    if (stopped)
        g_stopFrom = 0;
    g_work.pop_back();
    if (g_work.empty()) {
        // Lists filled inside the handler are shown once it is over.
        ListModel::FlushAll();
        finishWork(stopped);
    }
}

void Application::Quit()
{
    if (g_work.empty()) {
        QCoreApplication::quit();
        return;
    }
    g_quitWhenStopped = true;
    requestStop(1);
}

void Application::WhenIdle(std::function<void()> call)
{
    if (g_work.empty())
        call();
    else
        g_held.push_back({nullptr, nullptr, std::move(call)});
}

void Application::ClosedDuringWork(const Window* window, QObject* widget)
{
    if (std::find(g_closed.begin(), g_closed.end(), widget) == g_closed.end())
        g_closed.emplace_back(widget);
    // The outermost handler that belongs to the window, or is the application's own
    // while the window shows the menu bar.
    for (size_t i = 0; i < g_work.size(); ++i) {
        if (g_work[i] == window || (!g_work[i] && window && window->GetMenuBar())) {
            requestStop(i + 1);
            return;
        }
    }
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
    if (stopDue())
        throw Stopped{};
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
    // The window system's close counts as the user's input to Qt, so no input can be
    // excluded wholesale: it is held back here instead.
    ensureInputHold();
    const bool holding = std::exchange(g_holdingInput, true);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g_holdingInput = holding;
    last = nowMs();
    if (stopDue())
        throw Stopped{};
    // Memory the system cannot give is told as running out of it, while some is left.
    MemoryGuard::Check(last);
}

} // namespace platform
