#pragma once

#include <QtGlobal>
#include <cstddef>
#include <functional>

class QObject;

namespace platform {

class PushButton;
class Window;

// Long work on the main thread, and the person meanwhile. Every handler runs through
// Dispatch; long loops yield; Quit and closing a window ask the running work to stop,
// and it unwinds at its next yield; input made while work runs is held, then done
// where it was aimed, one action at a time, keys where the focus stands as the held
// input before them moves it; windows closed under running work are freed once it has
// returned; a Quit asked for while the work fails is carried out after its message.
// The application object's entry points of the same names lead here.
class LongWork {
public:
    // Runs a handler: an error that escapes reaches the unhandled-error path and goes
    // no further. The window is the one the handler belongs to; none for the
    // application's own (menu choices, its opening).
    static void Dispatch(const std::function<void()>& call, const Window* window);
    // Whether a handler is running.
    static bool Busy();
    // Whether Quit or a close has asked the running work to stop, even where the work
    // finishes first (FinishBeforeStopping).
    static bool StopAsked();
    // The cooperative yield of long loops: cheap to call per field. At most every
    // ~15 ms it lets painting, timers, network events and window closes run, holding
    // back the user's clicks and keys until the handler has returned; the menus stay
    // open to the mouse, so that Quit can be chosen. Once a stop is requested for the
    // running work, the next yield ends it.
    static void Yield();
    // The Quit item: at once, or, while a handler runs, once the running work has stopped.
    static void Quit();
    // A menu choice made while a handler runs waits, as clicks do, until it returns.
    static void WhenIdle(std::function<void()> call);
    // A window closed while handlers run: the work that belongs to it stops at its
    // next yield, and its widget is freed only once every handler has returned.
    static void ClosedDuringWork(const Window* window, QObject* widget);
    // Waits inside a handler until `done` says so (a blocking web request), the way a
    // long loop yields: painting, timers and network events run, and the user's input
    // waits. Quit ends the wait and the running work, as at a yield. Closing the window
    // the wait is for, or clicking its CancelsWait button, abandons the wait: the
    // handler unwinds, then the window closes or the click is carried out. Another
    // window closes at once, and the wait goes on.
    static void WaitUntil(const std::function<bool()>& done, const Window* window);

    // While one lives, a click on the button abandons the running handler's wait as
    // closing its window does.
    class CancelsWait {
    public:
        explicit CancelsWait(const PushButton* button);
        ~CancelsWait();
        CancelsWait(const CancelsWait&) = delete;
        CancelsWait& operator=(const CancelsWait&) = delete;

    private:
        QObject* m_saved;
    };

    // While one lives, a failure is being told in a message: a Quit or a close made
    // just before it, or the Quit key pressed while the message shows, is carried out
    // once the message has been answered (and, inside a handler, once it has returned).
    class TellingFailure {
    public:
        TellingFailure();
        ~TellingFailure();
        TellingFailure(const TellingFailure&) = delete;
        TellingFailure& operator=(const TellingFailure&) = delete;

    private:
        bool m_saved;
    };

    // While one lives, Quit and closes do not stop the running handler at its yields;
    // they are carried out once it has returned.
    class FinishBeforeStopping {
    public:
        FinishBeforeStopping();
        ~FinishBeforeStopping();
        FinishBeforeStopping(const FinishBeforeStopping&) = delete;
        FinishBeforeStopping& operator=(const FinishBeforeStopping&) = delete;

    private:
        size_t m_saved;
    };
};

} // namespace platform
