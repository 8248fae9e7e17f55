#pragma once

#include "platform/longwork.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

class QObject;

namespace platform {

class MenuBar;
class Window;

struct VersionData {
    int MajorVersion = 0;
    int MinorVersion = 0;
    int BugVersion = 0;
    int NonReleaseVersion = 0;
    int StageCode = 0;
    QString LongVersion;
    QString ShortVersion;
    QString PackageInfo;
};

// The application object: one per process, registered with the framework.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Raised once, when the framework's initialisation runs.
    virtual void Event_Opening() {}

    void SetVersionData(const VersionData& data);
    const VersionData& Version() const { return m_version; }
    void SetMenuBar(MenuBar* bar);
    MenuBar* GetMenuBar() const { return m_menuBar; }

    // Menu handlers are found by the item's name; a handler returns whether it handled
    // the choice.
    void AddMenuHandler(const QString& itemName, std::function<bool()> handler);
    QStringList MenuHandlerNames() const;
    // Runs the handler registered under the name, through the dispatcher.
    // Returns false when no handler is registered.
    bool InvokeMenuHandler(const QString& itemName);

    static void Register(Application* app);
    static Application* Registered();

    // Every call the framework makes into program code goes through here: an error
    // that escapes reaches the unhandled-error path and goes no further. The window is
    // the one the handler belongs to; none for the application's own (menu choices,
    // its opening), which belong to the windows that show the menu bar.
    static void Dispatch(const std::function<void()>& call, const Window* window = nullptr)
    {
        LongWork::Dispatch(call, window);
    }
    // Whether a handler is running.
    static bool Busy() { return LongWork::Busy(); }
    // Whether Quit or a close has asked the running work to stop: see LongWork.
    static bool StopAsked() { return LongWork::StopAsked(); }
    // Tells the person what failed, on which file, and why; the application goes on.
    static void HandleUnhandledError(const std::exception& error);
    static QString DescribeError(const std::exception& error);

    // The cooperative yield of long loops: cheap to call per field. At most every
    // ~15 ms it lets painting, timers, network events and window closes run, holding
    // back the user's clicks and keys until the handler has returned, so that nothing
    // re-enters the running loop; the menus stay open to the mouse, so that Quit can
    // be chosen. Once a stop is requested for the running work, the next yield ends
    // it: the handlers unwind to the dispatcher, which says nothing about it.
    static void Yield() { LongWork::Yield(); }

    // The Quit item: the application quits at once, or, while a handler runs, as soon
    // as the running work has stopped.
    static void Quit() { LongWork::Quit(); }
    // A menu choice made while a handler runs waits, as clicks do, until it returns.
    static void WhenIdle(std::function<void()> call) { LongWork::WhenIdle(std::move(call)); }
    // A window closed while handlers run: the work that belongs to it stops at its
    // next yield, and its widget is freed only once every handler has returned.
    static void ClosedDuringWork(const Window* window, QObject* widget)
    {
        LongWork::ClosedDuringWork(window, widget);
    }

    // Waits inside a handler until `done` says so (a blocking web request): see LongWork.
    static void WaitUntil(const std::function<bool()>& done, const Window* window)
    {
        LongWork::WaitUntil(done, window);
    }
    using CancelsWait = LongWork::CancelsWait;
    using FinishBeforeStopping = LongWork::FinishBeforeStopping;

private:
    VersionData m_version;
    MenuBar* m_menuBar = nullptr;
    std::vector<std::pair<QString, std::function<bool()>>> m_handlers;
};

} // namespace platform
