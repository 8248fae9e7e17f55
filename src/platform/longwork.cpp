#include "platform/longwork.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/errors.h"
#include "platform/listmodel.h"
#include "platform/memoryguard.h"
#include "platform/menu.h"
#include "platform/textinput.h"
#include "platform/window.h"
#include "platform/windowwidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QEventLoopLocker>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <time.h>

namespace platform {

namespace {

// The windows the running handlers belong to (none for the application's own),
// outermost first: its size is the depth of the running handlers.
std::vector<const Window*> g_runningOwners;

// The depth, counted from 1 for the outermost handler, from which the running handlers
// unwind at their next yield; 0 when no stop is asked for.
size_t g_stopFromDepth = 0;
bool g_quitWhenStopped = false;
// Not an error, so nothing reports it: it only carries the stop to the dispatcher.
struct Stopped {};

void requestStopFromDepth(size_t from)
{
    if (from != 0 && (g_stopFromDepth == 0 || from < g_stopFromDepth))
        g_stopFromDepth = from;
}

// Windows closed while handlers ran, freed once none runs.
std::vector<QPointer<QObject>> g_closed;

// The running handler's wait (WaitUntil), if it is waiting.
struct Waiting {
    QPointer<QWidget> window;   // whose close abandons it; none outside a handler
    QPointer<QWidget> cancel;   // the button whose click abandons it
    bool cancelPressed = false; // the press of a click on it has come
    bool abandoned = false;
    bool byClick = false;
};
Waiting* g_waiting = nullptr;
// The button a CancelsWait names.
QPointer<QObject> g_cancelButton;

// Handlers up to this depth finish before a stop is carried out; 0: none.
size_t g_finishFirstUpToDepth = 0;

bool stopAsked() { return g_stopFromDepth != 0 && g_runningOwners.size() >= g_stopFromDepth; }

bool stopDue() { return stopAsked() && g_stopFromDepth > g_finishFirstUpToDepth; }

// A failure of the running work is being told.
bool g_tellingFailure = false;

// What the user did while a loop was yielding, done once the handlers have returned,
// in order and one at a time: an event for the widget it was aimed at, a key for
// the focus of its window, or a call (a menu choice, a held close).
struct Held {
    std::unique_ptr<QEvent> event;
    QPointer<QObject> receiver;   // what the window system gave the event to
    QPointer<QWidget> target;     // the widget that would have taken it then
    QPointer<QWidget> focusOf;    // a key: the window whose focus takes it
    bool pointer = false;         // aimed at a place: `at`, in the target's window
    QPoint at;
    std::function<void()> call;
};
std::deque<Held> g_held;
// How much held input of earlier work was still to be done when the current work
// began: a stopped work drops only what was held during it.
size_t g_heldCountAtWorkStart = 0;

// Where the focus of each window with held keys stands for them: where it was when
// the first was typed, then moved only by the held input as it is done (a Tab, a
// click, a shortcut), never by the work, so that each key lands where it would have
// without the work.
struct HeldFocus {
    QPointer<QWidget> window;
    QPointer<QWidget> focus;
};
std::vector<HeldFocus> g_heldFocus;

HeldFocus* heldFocusOf(const QWidget* window)
{
    for (HeldFocus& f : g_heldFocus)
        if (f.window == window)
            return &f;
    return nullptr;
}

// The widget a key for the window reaches now.
QWidget* focusIn(QWidget* window) { return window->focusWidget() ? window->focusWidget() : window; }

void noteHeldFocus(QWidget* window)
{
    if (!heldFocusOf(window))
        g_heldFocus.push_back({window, focusIn(window)});
}
bool g_holdingInput = false;
bool g_replaying = false;
bool g_replayPosted = false;

bool isMenu(const QObject* object)
{
    for (; object; object = object->parent())
        if (qobject_cast<const QMenuBar*>(object) || qobject_cast<const QMenu*>(object))
            return true;
    return false;
}

QWidget* widgetOf(const QObject* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

// The place of a pointer event that has exactly one point (a touch may have several,
// or none when it is cancelled), in its receiver's coordinates.
std::optional<QPoint> onePoint(QEvent* event)
{
    if (!event->isPointerEvent())
        return std::nullopt;
    auto* pointer = static_cast<QPointerEvent*>(event);
    if (pointer->pointCount() != 1)
        return std::nullopt;
    return pointer->point(0).position().toPoint();
}

// Input that goes to the menus: the menu bar, or an open menu, which takes every
// click and key while it is open.
bool reachesMenu(QObject* receiver, QEvent* event)
{
    if (QApplication::activePopupWidget())
        return true;
    if (!receiver->isWindowType())
        return isMenu(receiver);
    const std::optional<QPoint> at = onePoint(event);
    if (!at)
        return false;
    QWidget* top = widgetOf(receiver);
    return top && isMenu(top->childAt(*at));
}

// The widget an input event is aimed at now: for a click, the widget under the pointer;
// for a key or typed text, the widget with the focus.
Held aimed(QObject* receiver, QEvent* event)
{
    Held held;
    held.receiver = receiver;
    const std::optional<QPoint> at = onePoint(event);
    held.pointer = at.has_value();
    if (receiver->isWindowType()) {
        QWidget* top = widgetOf(receiver);
        if (!top)
            return held;
        if (at) {
            held.at = *at;
            QWidget* under = top->childAt(*at);
            held.target = under ? under : top;
        } else {
            held.focusOf = top;
            noteHeldFocus(top);
        }
    } else if (receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        held.target = widget;
        if (at)
            held.at = widget->mapTo(widget->window(), *at);
    }
    return held;
}

bool blockedByModal(const QWidget* target)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    for (const QWidget* w = target->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == modal)
            return false;
    return true;
}

// Held input goes where it was aimed, or nowhere: not to a widget that is gone, hidden,
// disabled or behind a modal dialog, and a click not where another widget stands now.
// A key goes where its window's focus stands for it.
void deliver(Held& held)
{
    if (held.call) {
        held.call();
        return;
    }
    if (held.focusOf) {
        const HeldFocus* focus = heldFocusOf(held.focusOf);
        held.target = focus ? focus->focus : nullptr;
    }
    QWidget* target = held.target;
    if (!target || !held.receiver || !target->isVisible() || !target->isEnabled() || blockedByModal(target))
        return;
    // The focus is given back where the work took it away: a Tab moves on from there.
    if (held.focusOf && target != held.focusOf && focusIn(held.focusOf) != target)
        target->setFocus(Qt::OtherFocusReason);
    if (held.pointer) {
        QWidget* top = target->window();
        QWidget* now = top->childAt(held.at);
        if ((now ? now : top) != target)
            return;
    }
    if (held.receiver->isWindowType()) {
        // A click goes through its window, which presses and grabs as for a fresh one.
        if (held.pointer && target->window()->windowHandle() == held.receiver)
            QCoreApplication::sendEvent(held.receiver, held.event.get());
        else if (!held.pointer)
            QCoreApplication::sendEvent(target, held.event.get());
        return;
    }
    QCoreApplication::sendEvent(target, held.event.get());
}

// One held action at a time, each done before the next begins: a chooser or a message
// that one opens is answered before the next comes, and whatever new work one starts
// holds the rest behind it.
void replayHeld()
{
    if (g_replaying || !g_runningOwners.empty())
        return;
    g_replaying = true;
    while (!g_held.empty() && g_runningOwners.empty()) {
        Held held = std::move(g_held.front());
        g_held.pop_front();
        std::vector<std::pair<QPointer<QWidget>, QWidget*>> before;
        for (const HeldFocus& f : g_heldFocus)
            if (f.window)
                before.emplace_back(f.window, focusIn(f.window));
        deliver(held);
        // What was done moved the focus: the keys after it follow.
        for (const auto& [window, focus] : before) {
            HeldFocus* f = window ? heldFocusOf(window) : nullptr;
            if (f && focusIn(window) != focus)
                f->focus = focusIn(window);
        }
    }
    g_replaying = false;
    if (g_held.empty())
        g_heldFocus.clear();
}

void scheduleReplay()
{
    if (g_replayPosted || g_held.empty() || !qApp)
        return;
    g_replayPosted = true;
    QMetaObject::invokeMethod(
        qApp,
        [] {
            g_replayPosted = false;
            replayHeld();
        },
        Qt::QueuedConnection);
}

// Input is held while a loop yields or a handler waits, and while earlier held input
// waits to be done, so that nothing overtakes it.
bool holdingNow() { return g_holdingInput || (!g_held.empty() && g_runningOwners.empty() && !g_replaying); }

// During a wait: a close of the waited-for window abandons the wait; another window
// closes at once, as during long work, stopping any work of its own. Outside a
// handler nothing would keep a closed window alive for the wait: closes wait for it.
bool closeDuringWait(QObject* receiver, QEvent* event)
{
    auto* window = dynamic_cast<WindowWidget*>(receiver);
    if (!window)
        return false;
    if (window != g_waiting->window && !g_runningOwners.empty())
        return false;
    event->ignore();
    if (window == g_waiting->window) {
        g_waiting->abandoned = true;
        return true;
    }
    g_held.push_back({.call = [w = QPointer<QWidget>(window)] {
                          if (w)
                              w->close();
                      }});
    return true;
}

// A click on the wait's cancel button: the press is taken, the release abandons it.
bool clickOnCancel(const Held& held, QEvent* event)
{
    if (!g_waiting || !g_waiting->cancel || held.target != g_waiting->cancel)
        return false;
    const QEvent::Type type = event->type();
    const auto button = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        ? static_cast<QMouseEvent*>(event)->button()
        : Qt::NoButton;
    if (button != Qt::LeftButton)
        return false;
    if (type == QEvent::MouseButtonPress) {
        g_waiting->cancelPressed = true;
    } else if (g_waiting->cancelPressed) {
        g_waiting->abandoned = true;
        g_waiting->byClick = true;
    }
    return true;
}

const MenuItem* quitItemIn(const MenuItem* menu)
{
    if (!menu || menu->IsQuitItem())
        return menu;
    for (int i = 0; i < menu->Count(); ++i)
        if (const MenuItem* found = quitItemIn(menu->Item(i)))
            return found;
    return nullptr;
}

QAction* quitAction()
{
    const Application* app = Application::Registered();
    const MenuItem* quit = app ? quitItemIn(app->GetMenuBar()) : nullptr;
    return quit ? quit->Action() : nullptr;
}

// Holds back the user's input while a loop yields. A position alone (moves, hovering)
// is dropped, since the next event brings the pointer's place anew; clicks, keys,
// wheel turns and typed text are kept, with the widget each was aimed at, and done in
// order once the handlers have returned. The shortcut check goes through, so that
// Quit's key reaches its item.
class InputHold : public QObject {
public:
    using QObject::QObject;

protected:
    // A message that tells a failure takes the Quit key, which its modal state keeps
    // from the windows behind it, and the keys typed into them while it comes up.
    static void takesQuitKey(QWidget* widget)
    {
        if (QAction* quit = quitAction(); quit && widget->isWindow() && !widget->actions().contains(quit))
            widget->addAction(quit);
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (g_tellingFailure && type == QEvent::Show && receiver->isWidgetType())
            takesQuitKey(static_cast<QWidget*>(receiver));
        if (!holdingNow())
            return false;
        if (type == QEvent::Close && g_waiting && g_holdingInput)
            return closeDuringWait(receiver, event);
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
            return true;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            // Not taken: the click Qt makes of a tap is held as any click is.
            event->ignore();
            return true;
        default:
            break;
        }
        Held held = aimed(receiver, event);
        if (g_holdingInput && clickOnCancel(held, event))
            return true;
        held.event.reset(event->clone());
        g_held.push_back(std::move(held));
        if (g_runningOwners.empty())
            scheduleReplay();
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
// done, and a Quit asked for meanwhile is carried out.
void finishWork(bool stopped)
{
    for (const QPointer<QObject>& closed : std::exchange(g_closed, {}))
        if (closed)
            closed->deleteLater();
    if (stopped && g_held.size() > g_heldCountAtWorkStart)
        g_held.erase(g_held.begin() + std::ptrdiff_t(g_heldCountAtWorkStart), g_held.end());
    if (g_held.empty())
        g_heldFocus.clear();
    if (std::exchange(g_quitWhenStopped, false)) {
        g_held.clear();
        g_heldFocus.clear();
        QCoreApplication::quit();
        return;
    }
    scheduleReplay();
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

bool LongWork::Busy() { return !g_runningOwners.empty(); }

bool LongWork::StopAsked() { return stopAsked(); }

void LongWork::Dispatch(const std::function<void()>& call, const Window* window)
{
    // Closing the last window ends Tessary; while work runs, only once the work has
    // returned, so that a message it still shows (a save given up) is seen and answered.
    std::optional<QEventLoopLocker> quitWaits;
    if (g_runningOwners.empty()) {
        TextInputStream::TakeAbandoned(); // from an earlier call: no concern of this one
        g_heldCountAtWorkStart = g_held.size();
        if (QCoreApplication::instance())
            quitWaits.emplace();
    }
    g_runningOwners.push_back(window);
    // A handler run from inside a yield may wait for the user (a message): the user's
    // input is held back only from the yielding loop itself.
    const bool holding = std::exchange(g_holdingInput, false);
    try {
        call();
    } catch (const Stopped&) {
        // Carried out below, or by the dispatcher of the work the stop is for.
    } catch (const std::bad_alloc&) {
        Application::HandleUnhandledError(outOfMemory());
    } catch (const std::exception& e) {
        Application::HandleUnhandledError(e);
    } catch (...) {
        Application::HandleUnhandledError(RuntimeError(QStringLiteral("An unknown error occurred.")));
    }
    g_holdingInput = holding;
    // The stop is over once the outermost handler it was for has returned.
    const bool stopped = g_stopFromDepth != 0 && g_runningOwners.size() == g_stopFromDepth;
    if (stopped)
        g_stopFromDepth = 0;
    g_runningOwners.pop_back();
    if (g_runningOwners.empty()) {
        // Lists filled inside the handler are shown once it is over.
        ListModel::FlushAll();
        finishWork(stopped);
    }
}

void LongWork::Quit()
{
    if (g_runningOwners.empty()) {
        QCoreApplication::quit();
        return;
    }
    g_quitWhenStopped = true;
    requestStopFromDepth(1);
}

void LongWork::WhenIdle(std::function<void()> call)
{
    if (g_runningOwners.empty() && g_held.empty() && !g_replaying) {
        call();
        return;
    }
    g_held.push_back({.call = std::move(call)});
    if (g_runningOwners.empty())
        scheduleReplay();
}

void LongWork::WaitUntil(const std::function<bool()>& done, const Window* window)
{
    ensureInputHold();
    // Outside a handler there is nothing to unwind: the window's close waits as others do.
    Waiting waiting{.window = window && !g_runningOwners.empty() ? window->NativeWindow() : nullptr,
                    .cancel = qobject_cast<QWidget*>(g_cancelButton.data())};
    struct Restore {
        Waiting* outer = std::exchange(g_waiting, nullptr);
        bool holding = std::exchange(g_holdingInput, true);
        ~Restore()
        {
            g_waiting = outer;
            g_holdingInput = holding;
        }
    } restore;
    g_waiting = &waiting;
    QEventLoop loop;
    while (!done() && !stopDue() && !waiting.abandoned)
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (stopDue())
        throw Stopped{};
    if (waiting.abandoned) {
        // Carried out once the handler has unwound: a window still opening keeps itself.
        QPointer<QWidget> target = waiting.byClick ? waiting.cancel : waiting.window;
        const bool byClick = waiting.byClick;
        QMetaObject::invokeMethod(
            qApp,
            [target, byClick] {
                if (auto* button = qobject_cast<QAbstractButton*>(target.data()); button && byClick)
                    button->click();
                else if (target)
                    target->close();
            },
            Qt::QueuedConnection);
        throw Stopped{};
    }
}

LongWork::CancelsWait::CancelsWait(const PushButton* button) : m_saved(g_cancelButton.data())
{
    g_cancelButton = button ? button->Widget() : nullptr;
}

LongWork::CancelsWait::~CancelsWait() { g_cancelButton = m_saved; }

// The message takes every key and click while it shows: input already on its way is
// taken first, so that a Quit or a close made just before the failure is not lost to it.
LongWork::TellingFailure::TellingFailure()
{
    ensureInputHold();
    const bool holding = std::exchange(g_holdingInput, true);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    g_holdingInput = holding;
    m_saved = std::exchange(g_tellingFailure, true);
}

LongWork::TellingFailure::~TellingFailure() { g_tellingFailure = m_saved; }

LongWork::FinishBeforeStopping::FinishBeforeStopping() : m_saved(g_finishFirstUpToDepth)
{
    g_finishFirstUpToDepth = std::max(g_finishFirstUpToDepth, g_runningOwners.size());
}

LongWork::FinishBeforeStopping::~FinishBeforeStopping() { g_finishFirstUpToDepth = m_saved; }

void LongWork::ClosedDuringWork(const Window* window, QObject* widget)
{
    if (std::find(g_closed.begin(), g_closed.end(), widget) == g_closed.end())
        g_closed.emplace_back(widget);
    // The outermost handler that belongs to the window, or is the application's own
    // while the window shows the menu bar, unless that handler waits for another
    // window (it is opening that one).
    const bool waitsForAnother = g_waiting && g_waiting->window && window && g_waiting->window != window->NativeWindow();
    for (size_t i = 0; i < g_runningOwners.size(); ++i) {
        if (g_runningOwners[i] == window || (!g_runningOwners[i] && window && window->GetMenuBar() && !waitsForAnother)) {
            requestStopFromDepth(i + 1);
            return;
        }
    }
}

void LongWork::Yield()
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
