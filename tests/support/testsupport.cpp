/*
 * Installs recording replacements for the message box and the file choosers. Messages go into a
 * list. Each chooser records the filters it was given, and the save chooser also records its
 * suggested name; then each returns the next queued answer, or nothing (a cancel) once its queue
 * is empty. StartApplication brings the application up as start-up does, once per process.
 * CloseAllWindows closes the known windows and flushes their deletion. ProgramQuits runs work
 * inside the event loop and reports whether the program ended that loop itself.
 */
#include "support/testsupport.h"

#include "app/app.h"
#include "app/filetypes.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/window.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <deque>

namespace testsupport {

namespace {
QList<Message> g_messages;
std::deque<std::optional<QString>> g_openAnswers;
std::deque<std::optional<QString>> g_saveAnswers;
QStringList g_lastOpenFilters;
QStringList g_lastSaveFilters;
QString g_lastSaveName;
} // namespace

void InstallDialogSeams()
{
    auto& d = platform::Dialogs();
    d.message = [](const QString& title, const QString& text) { g_messages.append({title, text}); };
    d.openFile = [](const QStringList& filters) -> std::optional<QString> {
        // Filters are recorded before the queue is checked, so a cancelled chooser still shows
        // what it offered.
        g_lastOpenFilters = filters;
        if (g_openAnswers.empty())
            return std::nullopt;
        auto answer = g_openAnswers.front();
        g_openAnswers.pop_front();
        return answer;
    };
    d.saveFile = [](const QStringList& filters, const QString& name) -> std::optional<QString> {
        g_lastSaveFilters = filters;
        g_lastSaveName = name;
        if (g_saveAnswers.empty())
            return std::nullopt;
        auto answer = g_saveAnswers.front();
        g_saveAnswers.pop_front();
        return answer;
    };
}

QList<Message>& Messages() { return g_messages; }
void AnswerOpen(std::optional<QString> path) { g_openAnswers.push_back(std::move(path)); }
QStringList LastOpenFilters() { return g_lastOpenFilters; }
void AnswerSave(std::optional<QString> path) { g_saveAnswers.push_back(std::move(path)); }
QStringList LastSaveFilters() { return g_lastSaveFilters; }
QString LastSaveDefaultName() { return g_lastSaveName; }

void StartApplication()
{
    // An existing instance ends the call at once, so several test classes can call it in one
    // process. File types are initialised only if they are not already set.
    if (App::Instance())
        return;
    if (!FileTypes::Text())
        Startup::InitFileTypes();
    Startup::NewAppInstance();
    Startup::ApplicationAddMenuHandlers();
    App::Instance()->Event_Opening();
}

void CloseAllWindows()
{
    // Only these two window names are looked up; each one with an open instance is closed.
    for (const char* name : {"Window1.Window1", "WindowDownload.WindowDownload"})
        if (platform::Window* w = platform::Window::OpenInstance(QString::fromLatin1(name)))
            w->Close();
    // Deletions posted by the closes run now, so the windows are gone before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ProgramQuits(const std::function<void()>& work)
{
    // Either timer's timeout sets this to false before it quits. It stays true only when something
    // else ended the loop.
    bool byProgram = true;
    QTimer after, guard;
    for (QTimer* timer : {&after, &guard}) {
        timer->setSingleShot(true);
        // Both timers share this handler; guard caps the whole run at 60 seconds so a test cannot
        // hang.
        QObject::connect(timer, &QTimer::timeout, timer, [&] {
            byProgram = false;
            QCoreApplication::quit();
        });
    }
    // A quit during the work, or asked for as it ends (closing the last window posts
    // it), ends the loop before `after`.
    QTimer::singleShot(0, &after, [&] {
        work();
        // after starts only once work has returned, so a quit posted by the work, such as the one
        // closing the last window posts, is delivered within the 100 ms and ProgramQuits returns
        // true.
        after.start(100);
    });
    guard.start(60000);
    // Returns at the first quit, from the program or from either timer.
    QCoreApplication::exec();
    return byProgram;
}

QString SamplePath(const QString& name) { return QStringLiteral(TESSARY_SAMPLES_DIR "/samples/") + name; }

} // namespace testsupport
