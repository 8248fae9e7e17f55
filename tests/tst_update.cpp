/*
 * Exercises the update window end to end: the menu's version check against a local HTTPS server,
 * the offer that follows, and the archive download to a desktop folder the tests control. Before
 * each slot, init resets the server's scripts and request counts, clears captured messages,
 * empties the temporary desktop, and points the system seams at the server and at a recorder of
 * opened files. Two symbols are defined here ahead of the libraries' own: the file-data sync and
 * the thread start. Tests use them to hold or fail a sync, or to slow the thread that starts a
 * worker, and both forward to the next definition found with RTLD_NEXT. After each slot, cleanup
 * requires that no message was shown, so a test that expects one must take it or clear it.
 */
#include "app/app.h"
#include "app/module1.h"
#include "gradesheet/window1.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "support/httpsserver.h"
#include "support/testsupport.h"
#include "update/windowdownload.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>

#include "support/faults.h"

using testsupport::ScriptedReply;

namespace {
// The disk's sync, as this process sees it: a test may hold it (a slow disk) or
// make it fail (a disk that could not keep the data).
struct SyncFault {
    // Guards the other fields; fdatasync and the test thread both read and write them under it.
    std::mutex lock;
    // Wakes a sync that is waiting on hold, so it looks at hold again.
    std::condition_variable released;
    // While true, a caller of fdatasync waits here, for up to ten seconds.
    bool hold = false;
    // True only while a caller is inside fdatasync's wait, so a test can tell that the commit has
    // reached the sync and has not left it.
    bool inside = false;
    // An errno value to fail with; 0 lets the sync go on to the system's own.
    int failWith = 0;

    // Read under the lock because the flag is written by whichever thread is syncing.
    bool Inside()
    {
        const std::lock_guard guard(lock);
        return inside;
    }
    // notify_all follows every change, so releasing the hold lets a sync that is already waiting
    // return at once instead of after its ten seconds.
    void Hold(bool on)
    {
        const std::lock_guard guard(lock);
        hold = on;
        released.notify_all();
    }
    // Stays in force for every later sync until it is set back to 0, which removeFault does.
    void FailWith(int error)
    {
        const std::lock_guard guard(lock);
        failWith = error;
    }
};
// A function-local static is built on first use, so fdatasync finds it whenever it is first
// called.
SyncFault& syncFault()
{
    static SyncFault fault;
    return fault;
}
} // namespace

// Every sync of file data in this process comes here first, then goes to the system.
extern "C" int fdatasync(int fd)
{
    // The wait, the inside flag and the failure check all happen under one lock, so a test sees
    // inside go false only after the decision to fail has been made.
    SyncFault& f = syncFault();
    {
        std::unique_lock guard(f.lock);
        f.inside = true;
        // Held for long, but never for ever: a test that fails must still end.
        f.released.wait_for(guard, std::chrono::seconds(10), [&] { return !f.hold; });
        f.inside = false;
        // The failure is checked after the wait, so a held sync that is also set to fail fails
        // only once it is released.
        if (f.failWith != 0) {
            errno = f.failWith;
            return -1;
        }
    }
    // RTLD_NEXT finds the next definition after this one in lookup order, the system's own sync;
    // it is looked up once and kept.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

namespace {
// A main thread that is slow to go on after it has started a thread (a busy machine,
// a page fault): while set, whoever starts a thread waits until that thread has run
// to its end, or a second has passed for threads that live on.
std::atomic<bool> slowAfterThreadStart{false};
} // namespace

// Every thread this process starts through Qt is started here first.
void QThread::start(Priority priority)
{
    using Start = void (*)(QThread*, Priority);
    // The mangled name is that of this same member, so this resolves to the library's
    // QThread::start and not back to this definition.
    static const auto real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "_ZN7QThread5startENS_8PriorityE"));
    real(this, priority);
    // wait on the new thread blocks the starter until that thread ends or 1000 ms pass, so a short
    // worker can finish its whole job before the starter continues.
    if (slowAfterThreadStart)
        wait(QDeadlineTimer(1000));
}

namespace {
// Paths the local server is scripted for; the window asks for them under the folder given by the
// updateSource seam.
const QString kVersionPath = QStringLiteral("/classes/programs/tessary_version.txt");
const QString kArchivePath = QStringLiteral("/classes/programs/Tessary.app.zip");
// Must equal Module1::version (checked in versionCheckOutcome) for the "up to date" rows to mean
// what they say.
const QString kOwnVersion = QStringLiteral("2.50 September 26, 2023");
// Exact texts the window shows in StaticText1 when the check, or the download, gets no usable
// answer.
const QString kOffline = QStringLiteral("Web connection was unsuccessful.\n"
                                        "Please check network or use a browser to access link.");
const QString kDownloadFailed = QStringLiteral("The download was unsuccessful.\n"
                                               "Please check network or use a browser to access link.");

// Bytes that follow from their index, so an arrived file can be compared with what was served; &
// 0xff keeps each byte in range, e.g. index 37 gives 259 & 0xff = 3.
QByteArray archiveBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The real system answers for one seam; the test's answers stay for the rest.
template <typename Seam>
void useRealSystemFor(Seam platform::SystemSeams::*seam)
{
    const platform::SystemSeams answered = platform::System();
    platform::ResetSystem();
    const Seam real = platform::System().*seam;
    platform::System() = answered;
    platform::System().*seam = real;
}

// Null when no update window is open; many checks use that to see that the window has closed.
WindowDownload* openInstance()
{
    return static_cast<WindowDownload*>(platform::Window::OpenInstance(QStringLiteral("WindowDownload.WindowDownload")));
}

// Each bool adds 0 or 1, so this counts visible top-level widgets titled "Update", whatever object
// made them.
int visibleUpdateWindows()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() && w->windowTitle() == QLatin1String("Update");
    return n;
}
} // namespace

// One slot per behaviour; slots that have a _data partner run once per row.
class TestUpdate : public QObject {
    Q_OBJECT

    testsupport::HttpsServer* m_server = nullptr;
    // Serves as the desktop folder through the desktopFolder seam, and is emptied before each
    // slot.
    QTemporaryDir m_desktop;
    // Files the openWithDefaultApplication seam was asked to open, in order, in place of launching
    // them.
    QStringList m_opened;

    // The menu handler runs the whole check before it returns, so the window's outcome can be read
    // right after; other slots' timers fire while it is still inside.
    WindowDownload* chooseCheckForUpdates()
    {
        App::Instance()->InvokeMenuHandler(QStringLiteral("Checkforupdates"));
        return openInstance();
    }
    // Hidden files are listed too, so a partial or temporary file left beside the archive would
    // show.
    QStringList desktopEntries() const
    {
        return QDir(m_desktop.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString destination() const { return QDir(m_desktop.path()).filePath(QStringLiteral("Tessary.app.zip")); }
    // True only when the file opened and at least one byte was written.
    bool writeOlderArchive() const
    {
        QFile old(destination());
        return old.open(QIODevice::WriteOnly) && old.write("an older archive") > 0;
    }
    // An update window that offers the download.
    WindowDownload* offeringWindow()
    {
        // A scripted newer version makes the window offer Download; if it does not, the warning
        // prints the message shown, so the later failure can be traced.
        m_server->Script(kVersionPath, {.body = "2.51 October 2, 2024"});
        WindowDownload* w = chooseCheckForUpdates();
        if (w && !w->PushButton2()->Visible())
            qWarning() << "no download offered:" << w->StaticText1()->Text();
        return w;
    }

private slots:
    // The dialog seams go in before the application starts, so every message from then on is
    // captured in Messages().
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
        m_server = new testsupport::HttpsServer();
        // QVERIFY2 reports the server's own problem text when it could not start.
        QVERIFY2(m_server->Ready(), qPrintable(m_server->Problem()));
        QVERIFY(m_desktop.isValid());
    }

    // Order matters: windows close before messages are cleared, so a message raised while closing
    // does not reach the next slot.
    void init()
    {
        testsupport::CloseAllWindows();
        testsupport::Messages().clear();
        m_server->Reset();
        m_opened.clear();
        for (const QString& f : desktopEntries())
            QFile::remove(QDir(m_desktop.path()).filePath(f));
        auto& s = platform::System();
        // Every seam is set again each time because single slots replace them (no network, dark
        // mode, another source or authority).
        s.hasNetworkConnection = [] { return true; };
        s.isDarkMode = [] { return false; };
        s.desktopFolder = [this] { return m_desktop.path(); };
        s.openWithDefaultApplication = [this](const QString& file) {
            m_opened.append(file);
            return true;
        };
        s.updateSource = [this] { return m_server->Folder(); };
        // The server's certificate is issued by its own authority; handing that authority over
        // lets the check trust it.
        s.extraCertificateAuthorities = [this] { return m_server->AuthorityPem(); };
    }

    // Windows close first, so anything they report on closing is counted too.
    void cleanup()
    {
        testsupport::CloseAllWindows();
        // Nothing reached the unhandled-error path.
        for (const auto& m : testsupport::Messages())
            qWarning() << "message shown:" << m.text;
        // Any message left over fails the slot; slots that expect one take it (takeFirst) or clear
        // it in a scope guard.
        QVERIFY(testsupport::Messages().isEmpty());
    }

    void cleanupTestCase()
    {
        // Puts the system's own seams back before the server whose folder and authority they
        // pointed at is deleted.
        platform::ResetSystem();
        delete m_server;
    }

    void windowMadeFromItsDesign()
    {
        // With no network the check sends nothing, so the window stays as built, apart from its
        // message.
        platform::System().hasNetworkConnection = [] { return false; };
        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        QCOMPARE(w->Title(), QStringLiteral("Update"));
        QCOMPARE(w->Width(), 370);
        QCOMPARE(w->Height(), 200);
        QWidget* native = w->NativeWindow();
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(native->minimumSize(), native->maximumSize());
        QVERIFY(native->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(native->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                           | Qt::WindowFullscreenButtonHint)));
        // The order of the expected names matters, since QCOMPARE on lists compares them element
        // by element.
        QCOMPARE(w->MemberNames(), QStringList({"ProgressBar1", "StaticText2", "StaticText1", "PushButton1",
                                                "PushButton2", "StaticText3", "EditField1", "Label1",
                                                "FileDownloader", "Checker"}));
        QVERIFY(!w->GetMenuBar());

        struct Placed {
            platform::Control* control;
            int left, top, width, height;
            bool visible;
        };
        // Each row holds the control's rectangle, its visibility as built, and the checks below,
        // which are the same for every control.
        const Placed table[] = {
            {w->ProgressBar1(), 18, 155, 335, 20, false}, {w->StaticText2(), 18, 124, 248, 35, false},
            {w->StaticText1(), 17, 43, 341, 75, true},    {w->PushButton1(), 192, 119, 80, 20, true},
            {w->PushButton2(), 278, 119, 80, 20, false},  {w->StaticText3(), 17, 13, 100, 20, true},
            {w->EditField1(), 14, 173, 342, 22, true},    {w->Label1(), 280, 4, 88, 38, true},
        };
        for (const Placed& p : table) {
            const QString name = p.control->Name();
            QCOMPARE(QRect(p.control->Left(), p.control->Top(), p.control->Width(), p.control->Height()),
                     QRect(p.left, p.top, p.width, p.height));
            QVERIFY2(p.control->Visible() == p.visible, qPrintable(name));
            QCOMPARE(p.control->LockFlags(), platform::LockLeft | platform::LockTop);
            // Only StaticText3 is bold; the == makes the check fail both for a bold control other
            // than StaticText3 and for StaticText3 shown plain.
            QVERIFY2(p.control->Font().bold() == (name == QLatin1String("StaticText3")), qPrintable(name));
        }
        QCOMPARE(w->ProgressBar1()->Value(), 0.0);
        QCOMPARE(w->ProgressBar1()->Maximum(), qint64(100));
        QCOMPARE(w->PushButton1()->Caption(), QStringLiteral("Close"));
        QVERIFY(!w->PushButton1()->IsDefault());
        QCOMPARE(w->PushButton2()->Caption(), QStringLiteral("Download"));
        QVERIFY(w->PushButton2()->IsDefault());
        QCOMPARE(w->StaticText3()->Text(), QStringLiteral("Tessary"));
        QCOMPARE(w->Label1()->Font().pixelSize(), 12);
        QVERIFY(!w->EditField1()->HasBorder());
        QCOMPARE(w->EditField1()->BackgroundColor(), QColor(Qt::white));
        QCOMPARE(w->EditField1()->TextColor(), QColor(Qt::black));
        QCOMPARE(w->StaticText1()->TextColor(), QColor(Qt::black));

        // The two texts with a carriage return keep it, and still show two lines.
        QCOMPARE(w->StaticText2()->Text(),
                 QStringLiteral("Downloading to desktop...\rThis window will close when finished."));
        QCOMPARE(w->Label1()->Text(), QStringLiteral("Tessary\r2.5.0"));
        // The shown QLabel must hold exactly one '\n' for each text, so its '\r' is drawn as a
        // line break even though Text() keeps the '\r'.
        for (platform::Label* twoLines : {w->StaticText2(), w->Label1()}) {
            auto* shown = qobject_cast<QLabel*>(twoLines->Widget());
            QCOMPARE(shown->text().count(QLatin1Char('\n')), 1);
        }
    }

    // Each row gives a reply body and status, the dark-mode answer, the exact message expected,
    // and whether Download is offered.
    void versionCheckOutcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("offered");

        const QString upToDate = "You are running version " + kOwnVersion + ".\n\n"
                                 "This 64 bit version of Tessary is up to date.";
        const QString badLink = "There is a problem with the update link.\nPlease use a browser to access link.";
        QTest::newRow("equal, light") << kOwnVersion.toUtf8() << 200 << false << upToDate << false;
        QTest::newRow("equal, dark") << kOwnVersion.toUtf8() << 200 << true
                                     << upToDate + "\nCurrently running in dark mode." << false;
        // Letter case is ignored when comparing with the program's own version.
        QTest::newRow("other capitals read as equal") << QByteArray("2.50 SEPTEMBER 26, 2023") << 200 << false
                                                      << upToDate << false;
        QTest::newRow("newer online") << QByteArray("2.51 October 2, 2024") << 200 << true
                                      << "The newest version is 2.51 October 2, 2024.\nYou are running version "
                                             + kOwnVersion + ".\n\nDownload latest version to desktop?"
                                      << true;
        QTest::newRow("older online") << QByteArray("2.49 May 1, 2022") << 200 << false
                                      << "You are running version " + kOwnVersion
                                             + "\nwhich is newer than online 2.49 May 1, 2022."
                                      << false;
        // An empty body is not an error; it counts as an older version, leaving an empty name
        // before the full stop.
        QTest::newRow("empty reply") << QByteArray() << 200 << false
                                     << "You are running version " + kOwnVersion + "\nwhich is newer than online ."
                                     << false;
        // A '<' anywhere in the body, first or later, gives the bad-link message instead of a
        // comparison.
        QTest::newRow("< first") << QByteArray("<html>moved</html>") << 200 << false << badLink << false;
        QTest::newRow("< later") << QByteArray("2.99 <b>new</b>") << 200 << false << badLink << false;
        // The body is not trimmed: the line end makes it differ from the program's version, it is
        // offered as newer, and it appears in the message before the full stop.
        QTest::newRow("trailing line end, untrimmed")
            << (kOwnVersion + "\n").toUtf8() << 200 << false
            << "The newest version is " + kOwnVersion + "\n.\nYou are running version " + kOwnVersion
                   + ".\n\nDownload latest version to desktop?"
            << true;
        // A 404 body is still compared like any other reply.
        QTest::newRow("status not looked at") << QByteArray("2.40") << 404 << false
                                              << "You are running version " + kOwnVersion
                                                     + "\nwhich is newer than online 2.40."
                                              << false;
        QTest::newRow("body read as UTF-8") << QString("2.6 été").toUtf8() << 200 << false
                                            << QString("The newest version is 2.6 été.\nYou are running version ")
                                                   + kOwnVersion + ".\n\nDownload latest version to desktop?"
                                            << true;
    }

    void versionCheckOutcome()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, dark);
        QFETCH(QString, message);
        QFETCH(bool, offered);
        // Dark mode adds one line, but only to the up-to-date message, as the rows show.
        platform::System().isDarkMode = [dark] { return dark; };
        m_server->Script(kVersionPath, {.status = status, .body = body});

        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        QCOMPARE(w->StaticText1()->Text(), message);
        // A screen reader reads the message as the description of a dialog named by its title.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(w->NativeWindow());
        QCOMPARE(read->text(QAccessible::Description), message);
        QCOMPARE(read->role(), QAccessible::Dialog);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Update"));
        QCOMPARE(Module1::version, kOwnVersion);
        QCOMPARE(Module1::websource, m_server->Folder());
        QCOMPARE(w->EditField1()->Text(), m_server->Folder());
        // Exactly one request, so building the window and showing it do not repeat the check.
        QCOMPARE(m_server->Requests(kVersionPath), 1);
        // The Close button reads Later only while Download is offered.
        QCOMPARE(w->PushButton1()->Caption(), offered ? QStringLiteral("Later") : QStringLiteral("Close"));
        QCOMPARE(w->PushButton2()->Visible(), offered);
        QVERIFY(!w->ProgressBar1()->Visible());
        QVERIFY(!w->StaticText2()->Visible());
    }

    void unansweredRequestShowsOffline_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("authority");
        // Row names choose which authority is handed to the window: the server's, a stranger's, or
        // none besides the system's.
        QTest::newRow("no network: nothing sent") << false << QString() << QByteArray("server's");
        QTest::newRow("certificate from an untrusted authority") << true << QString() << QByteArray("stranger");
        QTest::newRow("only the system's authorities") << true << QString() << QByteArray();
        // Port 1 on the loopback address, where the connection is expected to be refused.
        QTest::newRow("connection refused") << true << QString("https://127.0.0.1:1/classes/programs/")
                                            << QByteArray("server's");
    }

    void unansweredRequestShowsOffline()
    {
        QFETCH(bool, network);
        QFETCH(QString, source);
        QFETCH(QByteArray, authority);
        auto& s = platform::System();
        s.hasNetworkConnection = [network] { return network; };
        // An empty source keeps the server's folder set by init.
        if (!source.isEmpty())
            s.updateSource = [source] { return source; };
        const QByteArray pem = authority == "server's"   ? m_server->AuthorityPem()
                               : authority == "stranger" ? m_server->StrangerPem()
                                                         : QByteArray();
        s.extraCertificateAuthorities = [pem] { return pem; };
        m_server->Script(kVersionPath, {.body = "2.51 October 2, 2024"});

        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        QCOMPARE(w->StaticText1()->Text(), kOffline);
        // The server never got to answer: no request reached it.
        QCOMPARE(m_server->Requests(kVersionPath), 0);
        QCOMPARE(w->PushButton1()->Caption(), QStringLiteral("Close"));
        QVERIFY(!w->PushButton2()->Visible());
        // The address field shows the source even when no answer came.
        QCOMPARE(w->EditField1()->Text(), Module1::websource);
    }

    // The check waits on a server that took the connection and never answers. Close,
    // the close box and Quit abandon it long before its 30 s time-out: the window
    // closes, or Tessary quits, and nothing is told.
    void waitingCheckCanBeAbandoned_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close box";
        QTest::newRow("Close") << "Close";
        QTest::newRow("Ctrl+Q") << "Ctrl+Q";
    }
    // silent accepts the connection but never reads or answers, so the check waits on it.
    void waitingCheckCanBeAbandoned()
    {
        QFETCH(QString, how);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Captures silent by reference; the seam is replaced in init before the next slot.
        platform::System().updateSource = [&] {
            return QStringLiteral("https://127.0.0.1:%1/classes/programs/").arg(silent.serverPort());
        };
        QElapsedTimer clock;
        qint64 actedAt = -1, returnedAt = -1;
        bool closed = false;
        // ProgramQuits runs the body and reports whether the program quit during it; only the
        // Ctrl+Q row may quit.
        const bool quitted = testsupport::ProgramQuits([&] {
            // Fires 300 ms in, while chooseCheckForUpdates below has not yet returned, which is
            // possible only because the check keeps handling events.
            QTimer::singleShot(300, this, [&] {
                WindowDownload* opening = openInstance();
                if (!opening)
                    return;
                QWidget* native = opening->NativeWindow();
                actedAt = clock.elapsed();
                if (how == "close box") {
                    // As the window manager's close reaches the window.
                    QCloseEvent close;
                    QCoreApplication::sendEvent(native->windowHandle(), &close);
                } else if (how == "Close") {
                    QWidget* button = opening->PushButton1()->Widget();
                    // A click delivered at the button's centre, mapped into the window's
                    // coordinates, goes through real input handling rather than a direct Press.
                    QTest::mouseClick(native->windowHandle(), Qt::LeftButton, {},
                                      button->mapTo(native, button->rect().center()));
                } else {
                    QTest::keyClick(native->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                }
            });
            clock.start();
            chooseCheckForUpdates();
            returnedAt = clock.elapsed();
            closed = QTest::qWaitFor([] { return !openInstance(); }, 2000);
        });
        QVERIFY(actedAt >= 0);
        // Well under the 30 s time-out: e.g. acting at 300 ms and returning at 400 ms gives 100.
        QVERIFY2(returnedAt - actedAt < 5000, qPrintable(QString::number(returnedAt - actedAt)));
        QVERIFY(closed);
        QCOMPARE(quitted, how == "Ctrl+Q");
    }

    // Other input waits for the check: a click on Open in the main window is carried
    // out once the check has told its outcome.
    void otherInputWaitsForTheCheck()
    {
        // pauseMs holds the answer for 300 ms, long enough for the click at 100 ms to land during
        // the check.
        m_server->Script(kVersionPath, {.body = kOwnVersion.toUtf8(), .pauseMs = 300});
        Window1* main = Window1::Instance();
        QPointer<QWidget> mainNative = main->NativeWindow();
        QString messageAtChooser;
        auto& seams = platform::Dialogs();
        const auto chooser = seams.openFile;
        // The file chooser is replaced to record the update window's message at the moment Open is
        // carried out; returning nullopt acts as a cancelled choice.
        seams.openFile = [&](const QStringList&) -> std::optional<QString> {
            WindowDownload* w = openInstance();
            messageAtChooser = w ? w->StaticText1()->Text() : QStringLiteral("no window");
            return std::nullopt;
        };
        // The scope guard puts the real chooser back however this slot ends.
        const auto restore = qScopeGuard([&] { seams.openFile = chooser; });
        QTimer::singleShot(100, this, [&] {
            QWidget* open = main->PushButtonOpen()->Widget();
            QTest::mouseClick(mainNative->windowHandle(), Qt::LeftButton, {},
                              open->mapTo(mainNative, open->rect().center()));
        });
        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        // Empty right after the check returns, so the click was held back during it.
        QVERIFY(messageAtChooser.isEmpty());
        // Then the held click runs, and it finds the outcome already shown.
        QTRY_VERIFY(!messageAtChooser.isEmpty());
        QVERIFY2(messageAtChooser.endsWith(QStringLiteral("is up to date.")), qPrintable(messageAtChooser));
        QCOMPARE(openInstance(), w);
    }

    // The main window's close box during the check closes it at once, as Quit ends
    // Tessary at once; the check goes on in the update window and tells its outcome.
    void mainWindowClosesAtOnceDuringTheCheck()
    {
        // The answer is held for 600 ms; the close at 100 ms comes while the check is still
        // waiting.
        m_server->Script(kVersionPath, {.body = kOwnVersion.toUtf8(), .pauseMs = 600});
        QPointer<QWidget> mainNative = Window1::Instance()->NativeWindow();
        bool closedAtOnce = false;
        QTimer::singleShot(100, this, [&] {
            // As the window manager's close reaches the window.
            QCloseEvent close;
            QCoreApplication::sendEvent(mainNative->windowHandle(), &close);
            // Still checking: the server holds its answer.
            closedAtOnce = !mainNative->isVisible() && !platform::Window::OpenInstance("Window1.Window1")
                && openInstance() && platform::Application::Busy();
        });
        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(closedAtOnce);
        QVERIFY(w);
        QVERIFY(w->NativeWindow()->isVisible());
        QVERIFY2(w->StaticText1()->Text().endsWith(QStringLiteral("is up to date.")), qPrintable(w->StaticText1()->Text()));
        // Flushing deferred deletes lets the QPointer become null if the main window was deleted
        // with deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!mainNative);
    }

    // The window's left edge is the main window's left plus half its width, truncated to an int.
    void placedOnMainWindowCentreLine_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("100 + 640/2") << 100 << 640 << 420;
        // 100 + 641 × 0.5 = 420.5, truncated to 420.
        QTest::newRow("truncated") << 100 << 641 << 420;
        // A main window dragged half off the screen's left: the update window opens on it.
        QTest::newRow("kept on screen") << -500 << 641 << 0;
    }

    void placedOnMainWindowCentreLine()
    {
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, expected);
        m_server->Script(kVersionPath, {.body = kOwnVersion.toUtf8()});
        Window1* main = Window1::Instance();
        main->SetLeft(left);
        main->Resize(width, main->Height());
        QCOMPARE(main->Left(), left);
        QCOMPARE(main->Width(), width);
        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        QCOMPARE(w->Left(), expected);
    }

    void placementMakesMainWindowWhenNoneIsOpen()
    {
        m_server->Script(kVersionPath, {.body = kOwnVersion.toUtf8()});
        // init closed every window, so no main window is open here.
        QVERIFY(!platform::Window::OpenInstance(QStringLiteral("Window1.Window1")));
        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        Window1* main = static_cast<Window1*>(platform::Window::OpenInstance(QStringLiteral("Window1.Window1")));
        QVERIFY(main);
        // The same formula the window uses, applied to the main window it created.
        QCOMPARE(w->Left(), int(main->Width() * 0.5 + main->Left()));
    }

    void oneWindowAndOneRequestUntilClosed()
    {
        WindowDownload* first = offeringWindow();
        QVERIFY(first);
        // Choosing the menu again while the window is open brings back the same window and sends
        // no new request.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(chooseCheckForUpdates(), first);
        QCOMPARE(visibleUpdateWindows(), 1);
        QCOMPARE(m_server->Requests(kVersionPath), 1);

        // "Later" only closes; the next window starts from its design and checks again.
        QCOMPARE(first->PushButton1()->Caption(), QStringLiteral("Later"));
        first->PushButton1()->Press();
        // Deferred deletes are flushed so the closed window is really gone before the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!openInstance());
        // Scripted as up to date, so the new window shows Close and no Download, unlike the first.
        m_server->Script(kVersionPath, {.body = kOwnVersion.toUtf8()});
        WindowDownload* second = chooseCheckForUpdates();
        QVERIFY(second);
        QCOMPARE(m_server->Requests(kVersionPath), 2);
        QCOMPARE(second->PushButton1()->Caption(), QStringLiteral("Close"));
        QVERIFY(!second->PushButton2()->Visible());
        second->PushButton1()->Press();
        QVERIFY(!openInstance());
    }

    void returnPressesTheDownloadButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("inAddressField");
        // Return and keypad Enter both press the default button, even when the address field has
        // focus.
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
        QTest::newRow("Return in the address field") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    }
    void returnPressesTheDownloadButton()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, inAddressField);
        // The archive is scripted before the offer, so pressing Download finds it.
        m_server->Script(kArchivePath, {.body = archiveBytes(1000)});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        QWidget* native = w->NativeWindow();
        // Key clicks go to the window handle, so the window must be active for them to reach the
        // focused widget.
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        if (inAddressField) {
            QWidget* field = w->EditField1()->Widget();
            QTest::mouseClick(native->windowHandle(), Qt::LeftButton, {}, field->mapTo(native, field->rect().center()));
            QCOMPARE(QApplication::focusWidget(), field);
        }
        QTest::keyClick(native->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The download has finished and the archive was handed to the opener; the 10 s allows for
        // the transfer.
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QStringList({destination()}), 10000);
        QCOMPARE(m_server->Requests(kArchivePath), 1);
    }

    void returnWithoutTheDownloadButtonDoesNothing()
    {
        // Up to date: "Download" stays hidden, and Return neither downloads nor closes.
        m_server->Script(kVersionPath, {.body = kOwnVersion.toUtf8()});
        WindowDownload* w = chooseCheckForUpdates();
        QVERIFY(w);
        QVERIFY(!w->PushButton2()->Visible());
        QWidget* native = w->NativeWindow();
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        QTest::keyClick(native->windowHandle(), Qt::Key_Return);
        // A short wait gives a wrongly started download or close time to show before the checks.
        QTest::qWait(50);
        QCOMPARE(openInstance(), w);
        QCOMPARE(m_server->Requests(kArchivePath), 0);
        QVERIFY(desktopEntries().isEmpty());
    }

    void progressValueIsSetBeforeMaximum()
    {
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        QProgressBar* bar = w->ProgressBar1()->Bar();
        // The maximum is read at each value change, so the pair shows the range the value was
        // shown against.
        QList<QPair<int, int>> seen; // (value, maximum) whenever the shown value changes
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { seen.append({v, bar->maximum()}); });
        // 150 of 1000: set while the maximum is still 100, it first shows a full bar.
        w->FileDownloader_ReceivingProgressed(w->FileDownloader(), 150, 1000, platform::ReceivedData());
        // The first change is the full bar at 100 of 100; only after the maximum becomes 1000 does
        // the bar show 150.
        QCOMPARE(seen.value(0), qMakePair(100, 100));
        QCOMPARE(w->ProgressBar1()->Value(), 150.0);
        QCOMPARE(w->ProgressBar1()->Maximum(), qint64(1000));
        QCOMPARE(bar->value(), 150);
    }

    void barShowsTheTotal_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        // -1 leaves the shown maximum unchecked; only the fraction is compared.
        QTest::addColumn<int>("maximum"); // of the shown bar; 0 is busy
        QTest::addColumn<double>("fraction");
        QTest::newRow("part of a known total") << qint64(150) << qint64(1000) << 1000 << 0.15;
        // 2000 of 1000 is shown as a full bar, fraction 1.0.
        QTest::newRow("more than the total: full") << qint64(2000) << qint64(1000) << 1000 << 1.0;
        // A total of -1 or 0 gives minimum and maximum 0, which a QProgressBar draws as busy.
        QTest::newRow("total unknown: busy") << qint64(150) << qint64(-1) << 0 << 0.0;
        QTest::newRow("total 0: busy") << qint64(0) << qint64(0) << 0 << 0.0;
        // 6,000,000,000 does not fit an int, so only the ratio, 3e9 / 6e9 = 0.5, is checked.
        QTest::newRow("total beyond int") << qint64(3) * 1000 * 1000 * 1000 << qint64(6) * 1000 * 1000 * 1000
                                          << -1 << 0.5;
    }

    void barShowsTheTotal()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, maximum);
        QFETCH(double, fraction);
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        w->FileDownloader_ReceivingProgressed(w->FileDownloader(), received, total, platform::ReceivedData());
        // The total is kept as given, whatever the bar makes of it.
        QCOMPARE(w->ProgressBar1()->Maximum(), total);
        const QProgressBar* bar = w->ProgressBar1()->Bar();
        QCOMPARE(bar->minimum(), 0);
        if (maximum >= 0)
            QCOMPARE(bar->maximum(), maximum);
        // With a busy bar (maximum 0) there is no fraction to check, which would divide by zero.
        if (bar->maximum() > 0)
            QVERIFY(qAbs(double(bar->value()) / bar->maximum() - fraction) < 1e-6);
    }

    // A client on its own, as the update window's is: every byte reaches the file and
    // the progress events once, in order, in bounded slices.
    void progressHandsOverEveryByteOnce()
    {
        // 3 × 1024 × 1024 + 17 = 3,145,745 bytes: more than three 1 MiB slices, with a remainder.
        const qint64 size = 3 * 1024 * 1024 + 17;
        // Chunked with generatedSize: the server produces the bytes itself and sends no length.
        m_server->Script(kArchivePath, {.chunked = true, .generatedSize = size});
        platform::HTTPSocket client;
        QByteArray handedOver;
        QList<qint64> totals;
        bool inOrder = true;
        qsizetype largest = 0;
        client.OnReceivingProgressed([&](qint64 received, qint64 total, const platform::ReceivedData& data) {
            handedOver += data.Bytes();
            // received is the running count, so it must equal the bytes handed over so far after
            // each event.
            inOrder = inOrder && received == handedOver.size();
            largest = std::max(largest, data.Bytes().size());
            totals.append(total);
        });
        QString arrived;
        client.OnFileReceived([&](const QString&, qint64, const QString& file) { arrived = file; });
        client.Send(QStringLiteral("GET"), m_server->Folder().section('/', 0, 2) + kArchivePath, destination(), 60);
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 20000);
        QVERIFY(!client.IsBusy());
        QVERIFY(inOrder);
        QVERIFY(handedOver == testsupport::GeneratedBytes(0, size));
        // No slice handed to a progress event may exceed 1 MiB.
        QVERIFY2(largest <= 1024 * 1024, qPrintable(QString::number(largest)));
        // Without a length: -1 while it comes, then the whole size once it is in place.
        QVERIFY(totals.size() >= 2);
        QCOMPARE(totals.constLast(), size);
        // Every total but the last is -1, which holds only if the full size is reported exactly
        // once, at the end.
        QCOMPARE(totals.count(qint64(-1)), totals.size() - 1);
        QFile file(arrived);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), size);
        QVERIFY(file.readAll() == handedOver);
    }

    void downloadArrivesOpensAndCloses_data()
    {
        QTest::addColumn<bool>("sendLength");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("olderFile");
        // Rows cover a known length with an empty desktop, no length with an older archive to
        // replace, and a chunked reply.
        QTest::newRow("length known, nothing there before") << true << false << false;
        QTest::newRow("length unknown, older archive replaced") << false << false << true;
        QTest::newRow("chunked") << false << true << false;
    }

    void downloadArrivesOpensAndCloses()
    {
        QFETCH(bool, sendLength);
        QFETCH(bool, chunked);
        QFETCH(bool, olderFile);
        if (olderFile)
            QVERIFY(writeOlderArchive());
        const QByteArray archive = archiveBytes(200000);
        // Eight pieces 20 ms apart make several progress events before the archive is complete.
        m_server->Script(kArchivePath,
                         {.body = archive, .sendLength = sendLength, .pieces = 8, .pauseMs = 20, .chunked = chunked});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        QProgressBar* bar = w->ProgressBar1()->Bar();
        QList<QPair<int, int>> seen; // (value, maximum) whenever the shown value changes
        connect(bar, &QProgressBar::valueChanged, this, [&](int v) { seen.append({v, bar->maximum()}); });
        QPointer<QWidget> native = w->NativeWindow();

        w->PushButton2()->Press();
        QVERIFY(w->ProgressBar1()->Visible());
        QVERIFY(w->StaticText2()->Visible());
        // A second press while it runs starts nothing.
        w->PushButton2()->Press();

        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        QCOMPARE(m_opened.constFirst(), destination());
        // Only the archive remains; no temporary file is left beside it.
        QCOMPARE(desktopEntries(), QStringList({"Tessary.app.zip"}));
        QFile arrived(destination());
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
        QCOMPARE(m_server->Requests(kArchivePath), 1);
        QVERIFY(!openInstance());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Flushing deferred deletes shows the closed window was deleted, not only hidden.
        QVERIFY(native.isNull());
        // The bar ends full, whether or not the length was known beforehand.
        QVERIFY(seen.size() >= 2);
        // The last shown change is the full bar, 200000 of 200000.
        QCOMPARE(seen.constLast(), qMakePair(int(archive.size()), int(archive.size())));
        if (!sendLength) {
            // Until then it shows that it is busy (minimum and maximum 0), never an empty or stuck bar.
            const qsizetype busy = seen.indexOf(qMakePair(0, 0));
            QVERIFY2(busy >= 0, qPrintable(QDebug::toString(seen)));
            for (qsizetype i = busy; i < seen.size() - 1; ++i)
                QCOMPARE(seen[i], qMakePair(0, 0));
        }
    }

    // With no launcher, or a launcher that finds no program for the archive, the
    // person learns where the archive was saved; the archive stays, the window closes.
    void archiveThatCannotBeOpenedIsTold_data()
    {
        // The script prints to stderr and exits with status 3, as a launcher that found nothing to
        // open the file with.
        QTest::addColumn<QByteArray>("launcher"); // a script to stand as xdg-open, or none
        QTest::newRow("no launcher") << QByteArray();
        QTest::newRow("launcher finds no program") << QByteArray("#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
    }
    void archiveThatCannotBeOpenedIsTold()
    {
        QFETCH(QByteArray, launcher);
        QTemporaryDir bin;
        if (!launcher.isEmpty()) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly) && script.write(launcher) == launcher.size());
            script.close();
            // Read and execute for the owner only, enough for it to be run from PATH.
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // The real opening, with only that folder to find a launcher in.
        const QByteArray path = qgetenv("PATH");
        // PATH holds only the temporary folder, so no other launcher can be found; in the "no
        // launcher" row that folder is empty.
        qputenv("PATH", bin.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            // The guard also clears the expected message, or cleanup would fail on it.
            testsupport::Messages().clear();
        });
        // The real opening runs; the rest of the seams still answer as init set them.
        useRealSystemFor(&platform::SystemSeams::openWithDefaultApplication);

        const QByteArray archive = archiveBytes(50000);
        m_server->Script(kArchivePath, {.body = archive});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        w->PushButton2()->Press();
        // Exactly one message, naming the saved file and saying it could not be opened.
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::Messages().size(), 1, 10000);
        const auto message = testsupport::Messages().constFirst();
        QCOMPARE(message.title, QStringLiteral("Tessary"));
        QVERIFY2(message.text.contains(destination()), qPrintable(message.text));
        QVERIFY2(message.text.contains(QStringLiteral("could not be opened")), qPrintable(message.text));
        QVERIFY(!openInstance());
        QFile arrived(destination());
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
    }

    void failedDownloadLeavesNoFileAndCanBeRetried_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cutAfter");
        QTest::addColumn<bool>("olderFile");
        // cutAfter -1 means the server sends the whole reply.
        QTest::newRow("404") << 404 << qint64(-1) << false;
        QTest::newRow("500, older archive kept") << 500 << qint64(-1) << true;
        // Status 200 with the connection cut after 50,000 of the 100,000 bytes.
        QTest::newRow("connection cut half way") << 200 << qint64(50000) << false;
    }

    void failedDownloadLeavesNoFileAndCanBeRetried()
    {
        QFETCH(int, status);
        QFETCH(qint64, cutAfter);
        QFETCH(bool, olderFile);
        if (olderFile)
            QVERIFY(writeOlderArchive());
        const QByteArray archive = archiveBytes(100000);
        m_server->Script(kArchivePath, {.status = status,
                                        .body = status == 200 ? archive : QByteArray("<html>error</html>"),
                                        .pieces = 2,
                                        .pauseMs = 20,
                                        .cutAfter = cutAfter});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        w->PushButton2()->Press();

        // The window stays open with the download failure text; the progress and the note under it
        // are hidden again.
        QTRY_COMPARE_WITH_TIMEOUT(w->StaticText1()->Text(), kDownloadFailed, 10000);
        QCOMPARE(QAccessible::queryAccessibleInterface(w->NativeWindow())->text(QAccessible::Description),
                 kDownloadFailed);
        QCOMPARE(openInstance(), w);
        QVERIFY(!w->ProgressBar1()->Visible());
        QVERIFY(!w->StaticText2()->Visible());
        QVERIFY(w->PushButton2()->Visible());
        QCOMPARE(w->PushButton1()->Caption(), QStringLiteral("Later"));
        QVERIFY(m_opened.isEmpty());
        // A failed download leaves an older archive untouched and never leaves a partial file.
        if (olderFile) {
            QCOMPARE(desktopEntries(), QStringList({"Tessary.app.zip"}));
            QFile kept(destination());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("an older archive"));
        } else {
            QCOMPARE(desktopEntries(), QStringList());
        }

        // "Download" again fetches the same archive into the same place.
        m_server->Script(kArchivePath, {.body = archive});
        w->PushButton2()->Press();
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QStringList({destination()}), 10000);
        // The count covers both the failed and the retried request.
        QCOMPARE(m_server->Requests(kArchivePath), 2);
        QFile arrived(destination());
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
    }

    // What goes wrong with the file (no Desktop, a folder that may not be written, a
    // disk that fills up or fails, something in the archive's place) is told with the
    // file and the system's reason, not as a network failure; the window goes back to
    // its offer, and "Download" works once the fault is gone.
    void fileFailuresAreToldWithTheFileAndReason_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // Each row names a fault and the system's text expected after "Reason: ".
        QTest::newRow("no Desktop, and none can be made") << "blocked desktop" << "Not a directory";
        QTest::newRow("Desktop that may not be written") << "read-only desktop" << "Permission denied";
        QTest::newRow("file-size limit half way") << "size limit" << "File too large";
        QTest::newRow("sync fails") << "sync" << "Input/output error";
        QTest::newRow("a folder put in the archive's place") << "folder" << "Is a directory";
    }
    void fileFailuresAreToldWithTheFileAndReason()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QByteArray archive = archiveBytes(200000);
        m_server->Script(kArchivePath, {.body = archive, .pieces = 4, .pauseMs = 30});
        // A plain file named blocker inside the real desktop; a Desktop folder below it cannot be
        // made because blocker is not a folder.
        const QString blocker = QDir(m_desktop.path()).filePath(QStringLiteral("blocker"));
        QString desktop = m_desktop.path();
        if (fault == "blocked desktop") {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
            desktop = blocker + QStringLiteral("/Desktop");
            platform::System().desktopFolder = [desktop] { return desktop; };
        }
        const QString target = QDir(desktop).filePath(QStringLiteral("Tessary.app.zip"));
        // Undoes every fault; it runs before the retry below and again from the guard at the end,
        // and a second run finds nothing left to undo.
        const auto removeFault = [&] {
            QFile::setPermissions(m_desktop.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::remove(blocker);
            QDir(target).removeRecursively();
            syncFault().FailWith(0);
            platform::System().desktopFolder = [this] { return m_desktop.path(); };
        };
        const auto atEnd = qScopeGuard(removeFault);
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        const QString offer = w->StaticText1()->Text();
        QWidget* button = w->PushButton2()->Widget();

        if (fault == "read-only desktop") {
            // Read and execute only, so no file can be created in the desktop.
            QVERIFY(QFile::setPermissions(m_desktop.path(), QFile::ReadOwner | QFile::ExeOwner));
            const testsupport::UnprivilegedFiles unprivileged;
            // A process with enough privilege is not stopped by permissions, so the row is skipped
            // there.
            if (!unprivileged.Applies())
                QSKIP("the process cannot act as an unprivileged user");
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (fault == "size limit") {
            // The limit is scoped to this block, so the wait for the message stays inside it while
            // the limit is in force.
            const testsupport::FileSizeLimit limit(50000);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!testsupport::Messages().isEmpty(), 10000);
        } else {
            // Only the sync row sets an error; every other row leaves syncs passing through.
            syncFault().FailWith(fault == "sync" ? EIO : 0);
            QTest::mouseClick(button, Qt::LeftButton);
            if (fault == "folder") {
                // The folder is put in the target's place only once bytes have arrived, so the
                // transfer has started before its final placing.
                QTRY_VERIFY_WITH_TIMEOUT(w->ProgressBar1()->Value() > 0, 10000);
                QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::Messages().isEmpty(), 10000);

        QCOMPARE(testsupport::Messages().size(), 1);
        const auto message = testsupport::Messages().takeFirst();
        QCOMPARE(message.title, QStringLiteral("Tessary"));
        // With no Desktop, the message names the folder that could not be made; otherwise it names
        // the archive.
        const QString shown = fault == "blocked desktop" ? desktop : target;
        QVERIFY2(message.text.contains(QStringLiteral("File: ") + QDir::toNativeSeparators(shown)),
                 qPrintable(message.text));
        QVERIFY2(message.text.contains(QStringLiteral("Reason: ") + reason), qPrintable(message.text));
        // The message must not read as a network failure.
        QVERIFY2(!message.text.contains(QStringLiteral("network")), qPrintable(message.text));
        // As it was before "Download" was pressed.
        QCOMPARE(openInstance(), w);
        QCOMPARE(w->StaticText1()->Text(), offer);
        QVERIFY(!w->ProgressBar1()->Visible());
        QVERIFY(!w->StaticText2()->Visible());
        QVERIFY(w->PushButton2()->Visible());
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!QFileInfo(target).isFile());
        // Matches the archive's name with any suffix, hidden files too, so no leftover temporary
        // file remains in the desktop.
        QCOMPARE(QDir(m_desktop.path()).entryList({"Tessary.app.zip*"}, QDir::Files | QDir::Hidden), QStringList());

        // Clearing the faults lets the same window's Download succeed.
        removeFault();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QStringList({destination()}), 10000);
        QFile arrived(destination());
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
    }

    // With no Desktop folder yet, the download makes it where the desktop says it is,
    // under the user's configured (and translated) name.
    void missingDesktopIsMadeWhereTheDesktopSaysItIs()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config")));
        QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Names the desktop folder under HOME; the folder itself is never made here.
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        dirs.close();
        const QByteArray oldHome = qgetenv("HOME");
        // A null value means the variable was unset, which the guard restores by unsetting it.
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            if (oldConfig.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        // The real desktop lookup runs, so it reads the configuration file written above.
        useRealSystemFor(&platform::SystemSeams::desktopFolder);

        const QByteArray archive = archiveBytes(30000);
        m_server->Script(kArchivePath, {.body = archive});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        QTest::mouseClick(w->PushButton2()->Widget(), Qt::LeftButton);
        // The download must create the Schreibtisch folder and place the archive in it.
        const QString expected = home.filePath(QStringLiteral("Schreibtisch/Tessary.app.zip"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened, QStringList({expected}), 10000);
        QFile arrived(expected);
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
    }

    // The last step, the sync of the whole archive, may take seconds on a slow disk:
    // leaving the window meanwhile returns at once; the archive is still put in place,
    // and nothing more is done with it.
    void leavingDuringTheCommitReturnsAtOnce_data()
    {
        QTest::addColumn<QString>("how");
        // Ways to leave: Later, the close box, cancelling the transfer, or deleting the window
        // outright.
        QTest::newRow("Later") << "later";
        QTest::newRow("close box") << "close box";
        QTest::newRow("the transfer cancelled") << "cancel";
        QTest::newRow("the window freed, as at quit") << "freed";
    }
    void leavingDuringTheCommitReturnsAtOnce()
    {
        QFETCH(QString, how);
        const QByteArray archive = archiveBytes(100000);
        m_server->Script(kArchivePath, {.body = archive});
        SyncFault& sync = syncFault();
        // Held before Download is pressed, so the commit blocks inside the sync.
        sync.Hold(true);
        // Releasing on every way out keeps a worker from sitting in the sync for up to ten seconds
        // after a failed check.
        const auto release = qScopeGuard([&] { sync.Hold(false); });
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        QTest::mouseClick(w->PushButton2()->Widget(), Qt::LeftButton);
        // Waits until the commit has reached the sync.
        QTRY_VERIFY_WITH_TIMEOUT(sync.Inside(), 10000);

        if (how == "later")
            QTest::mouseClick(w->PushButton1()->Widget(), Qt::LeftButton);
        else if (how == "close box")
            QVERIFY(w->NativeWindow()->close());
        else if (how == "cancel")
            w->FileDownloader()->Cancel();
        else
            delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Back while the disk is still busy.
        QVERIFY(sync.Inside());
        // Only a cancel leaves the window open; the other three ways close or delete it.
        QCOMPARE(openInstance() != nullptr, how == "cancel");

        sync.Hold(false);
        // After release, the archive is in place and the sync has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(destination()).isFile() && !sync.Inside(), 10000);
        QTest::qWait(100); // the commit's late word, if any, has come
        QFile arrived(destination());
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
        QCOMPARE(desktopEntries(), QStringList({"Tessary.app.zip"}));
        // Nothing is opened after leaving, even though the archive arrived.
        QVERIFY(m_opened.isEmpty());
    }

    // However quickly the archive is put in place, the window hears of it: it opens
    // the archive and closes, and the next download can start.
    void archiveInPlaceBeforeTheMainThreadGoesOnIsHeard()
    {
        const QByteArray archive = archiveBytes(50000);
        m_server->Script(kArchivePath, {.body = archive});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        // From here each thread start makes the starter wait for the new thread, so the archive
        // can be in place before the window goes on past the start.
        slowAfterThreadStart = true;
        // Disarmed on every way out, so later slots start threads at normal speed.
        const auto disarm = qScopeGuard([] { slowAfterThreadStart = false; });
        QTest::mouseClick(w->PushButton2()->Widget(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        QCOMPARE(m_opened.constFirst(), destination());
        QVERIFY(!openInstance());
        QFile arrived(destination());
        QVERIFY(arrived.open(QIODevice::ReadOnly));
        QVERIFY(arrived.readAll() == archive);
    }

    void closingStopsTheDownload()
    {
        // Twenty pieces 50 ms apart take about a second to serve, so closing comes in the middle.
        m_server->Script(kArchivePath, {.body = archiveBytes(400000), .pieces = 20, .pauseMs = 50});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        w->PushButton2()->Press();
        QTRY_VERIFY_WITH_TIMEOUT(w->ProgressBar1()->Value() > 0, 10000);
        w->PushButton1()->Press();
        QVERIFY(!openInstance());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // 1.5 s is longer than the remaining transfer, so a transfer that kept going would have
        // finished.
        QTest::qWait(1500);
        QVERIFY(m_opened.isEmpty());
        // Neither the archive nor a partial file is left behind.
        QCOMPARE(desktopEntries(), QStringList());
    }

    void closedWindowIsNotActedOn()
    {
        // Events that arrive between the close and the window's deletion find a closed window.
        m_server->Script(kArchivePath, {.body = archiveBytes(100000), .pieces = 4, .pauseMs = 30});
        WindowDownload* w = offeringWindow();
        QVERIFY(w);
        w->PushButton2()->Press();
        QTRY_VERIFY_WITH_TIMEOUT(w->ProgressBar1()->Value() > 0, 10000);
        QPointer<QWidget> native = w->NativeWindow();
        // Without delete-on-close the widget outlives the close, so late events reach a closed but
        // living window.
        native->setAttribute(Qt::WA_DeleteOnClose, false); // keep it closed but alive
        w->Close();
        QVERIFY(!openInstance());
        const double valueAtClose = w->ProgressBar1()->Value();
        // Long enough for four 30 ms pieces to have arrived.
        QTest::qWait(500); // the transfer would have finished by now
        QVERIFY(!native.isNull());
        // The value is unchanged since the close, so no progress was applied to the closed window.
        QCOMPARE(w->ProgressBar1()->Value(), valueAtClose);
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(desktopEntries(), QStringList());
        // The offer text is still there: no outcome was shown after the close.
        QVERIFY(w->StaticText1()->Text().startsWith(QStringLiteral("The newest version is")));
        // Deleted by hand, because delete-on-close was turned off above.
        delete native.data();
    }

    void blockingRequestWaitsNoLongerThanItsTimeOut()
    {
        // The reply is held for 3 s, ten times the 0.3 s time-out given below.
        m_server->Script(QStringLiteral("/slow"), {.body = "late", .pauseMs = 3000});
        platform::HTTPSocket client;
        QElapsedTimer clock;
        clock.start();
        bool raised = false;
        try {
            // SendSync blocks until it has a reply or its time-out runs out, and reports a failure
            // by throwing HTTPError.
            client.SendSync(QStringLiteral("GET"), m_server->Folder().section('/', 0, 2) + "/slow", 0.3);
        } catch (const platform::HTTPError& e) {
            raised = true;
            QVERIFY(!e.File().isEmpty());
        }
        QVERIFY(raised);
        // Under 2.5 s, so it gave up well before the 3 s pause ended.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }
};

// QTEST_MAIN builds the application object and runs each private slot in order; the moc include is
// needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
