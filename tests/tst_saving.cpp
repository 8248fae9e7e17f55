/*
 * Checks how Window1's Save button turns the rows of ListBox2 into a text file, through the save
 * dialog answered by the test seams. Each test function gets a fresh temporary folder and the same
 * ten rows from init, so every check of leftover files sees only that function's work. Failures
 * are provoked with the folder's permissions, a file size limit, /dev/full and named pipes, and
 * each case checks the target, the folder and the one message recorded. Stops asked during a long
 * save use a zero-interval timer that fires only while the application reports itself busy. For
 * messages that must be answered, realMessages shows real modal boxes and answers them from inside
 * their own loops.
 */
#include "gradesheet/window1.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/textoutput.h"
#include "support/faults.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// A row holding only a form feed ends each person block, and is written as the one-byte line "\f".
const QString kFormFeed(QChar(12));

// A file that cannot be opened reads as empty, so a missing target compares equal to an empty
// QByteArray.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper only, so the calling test goes on after a failure
// here with the failure already recorded.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Two person blocks of a name row and three grade rows each.
void fillTwoBlocks(Window1* w)
{
    // This gives ten rows in all; the second block's name row is just the five-space indent, which
    // stands for a person with no name.
    w->ListBox2()->RemoveAllRows();
    for (const QString& name : {QStringLiteral("     Zoë Ñúñez"), QStringLiteral("     ")}) {
        w->ListBox2()->AddRow(name);
        w->ListBox2()->AddRow(QStringLiteral("Essay                   18   /20      Quiz                  9   /10   "));
        w->ListBox2()->AddRow(QStringLiteral("Lab                     27   /30      Final                78   /100  "));
        w->ListBox2()->AddRow(QStringLiteral("Project                  5   /5       "));
        w->ListBox2()->AddRow(kFormFeed);
    }
}

// Opens a named pipe for reading before anything writes to it, takes `first` bytes
// once a writer comes, then stops reading: until GoOn (then it reads to the end), or
// until it is finished, or for at most ten seconds; then it closes the pipe.
class StallingReader {
public:
    // Opening a FIFO for reading with O_NONBLOCK returns at once even with no writer, so this can
    // run before the save opens the pipe without blocking the test thread.
    StallingReader(const QString& pipe, qsizetype first)
        : m_fd(::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd < 0)
            qFatal("cannot open the pipe for reading");
        m_thread = std::thread([this, first] {
            // Stops once at least `first` bytes have come, so it may hold somewhat more than
            // `first` after a 64 KiB read.
            readUntil([&] { return m_got.size() >= first; });
            m_stalled = true;
            // At most a thousand 10 ms sleeps, about ten seconds; GoOn or Finish ends the wait
            // sooner.
            for (int waited = 0; m_state == Reading && waited < 10000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // After GoOn the predicate never says enough, so the thread reads until the writer
            // closes its end.
            if (m_state == GoingOn)
                readUntil([] { return false; });
            ::close(m_fd);
        });
    }
    // Joins the thread before the members it uses are destroyed; calling Finish a second time only
    // returns what was read.
    ~StallingReader() { Finish(); }
    bool Stalled() const { return m_stalled; }
    void GoOn() { m_state = GoingOn; }
    // What it read; the pipe is closed.
    QByteArray Finish()
    {
        // GoingOn is left as it is, so Finish after GoOn waits for the reader to drain the pipe
        // instead of cutting it short.
        if (m_state == Reading)
            m_state = Leaving;
        if (m_thread.joinable())
            m_thread.join();
        return m_got;
    }

private:
    enum State { Reading, GoingOn, Leaving };
    // Reads until `enough` says so or the writer, once there, has gone.
    void readUntil(const std::function<bool()>& enough)
    {
        char buffer[65536];
        while (!enough()) {
            pollfd ready{.fd = m_fd, .events = POLLIN, .revents = 0};
            ::poll(&ready, 1, 20);
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                m_got.append(buffer, n);
            else if (n == 0 && !m_got.isEmpty())
                return;
            if (m_state == Leaving)
                return;
        }
    }

    int m_fd;
    QByteArray m_got;
    // Both flags are atomic because the test thread reads or sets them while the reader thread
    // runs.
    std::atomic<bool> m_stalled{false};
    std::atomic<State> m_state{Reading};
    std::thread m_thread;
};

// Files in the folder other than the ones named: a save must leave nothing aside.
QStringList othersIn(const QString& folder, const QStringList& known)
{
    // Hidden files are listed as well, so a dot-named file left beside the target still counts;
    // folders are not listed at all.
    QStringList others = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& k : known)
        others.removeAll(k);
    return others;
}

} // namespace

class TestSaving : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // kAll holds the read bits and kEnter the execute bits; together they let a folder be listed
    // and entered but gain no entries.
    static constexpr auto kAll = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    static constexpr auto kEnter = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

    // The target holds `old` in a folder where, but for root, no file can be made.
    void lockedFolderAround(const QString& target, const QByteArray& old, bool fileWritable)
    {
        const QString folder = QFileInfo(target).path();
        QVERIFY(QDir().mkpath(folder));
        writeAll(target, old);
        const auto allWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        // A read-only target has no write bit for anyone; otherwise every class may write it.
        QVERIFY(QFile::setPermissions(target, fileWritable ? kAll | allWrite : kAll));
        QVERIFY(QFile::setPermissions(folder, kAll | kEnter));
        // The temporary folder itself keeps owner write, so only the inner folder is locked.
        QVERIFY(QFile::setPermissions(m_dir->path(), kAll | kEnter | QFileDevice::WriteOwner));
    }

    // Until the guard returned goes, messages show as Tessary shows them, in a modal
    // box, and `answer` is given the box once it shows; `shown` counts the boxes that did.
    auto realMessages(const std::function<void(QWidget*)>& answer, int& shown)
    {
        // The real message function is taken from the reset dialogs; reinstalling the seams then
        // yields the recording one, which the guard puts back.
        platform::ResetDialogs();
        const auto real = platform::Dialogs().message;
        testsupport::InstallDialogSeams();
        const auto record = platform::Dialogs().message;
        // Records first, then queues the answer before showing the real box; the box runs its own
        // event loop, so the zero timer fires while it is up and finds it as the active modal
        // widget. `shown` is held by reference and must outlive the guard.
        platform::Dialogs().message = [=, &shown](const QString& title, const QString& text) {
            record(title, text);
            QTimer::singleShot(0, [answer, &shown] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    ++shown;
                    answer(box);
                }
            });
            real(title, text);
        };
        return qScopeGuard([record] { platform::Dialogs().message = record; });
    }
    static void pressReturn(QWidget* box) { QTest::keyClick(box->windowHandle(), Qt::Key_Return); }

    // A null answer makes the save dialog act as cancelled; Press calls the button's handler
    // directly, without a mouse click.
    void press(const std::optional<QString>& answer)
    {
        testsupport::AnswerSave(answer);
        Window1::Instance()->PushButtonSave()->Press();
    }

private slots:
    void initTestCase()
    {
        // As Tessary does at start-up: a reader that goes away fails the write instead.
        std::signal(SIGPIPE, SIG_IGN);
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
    }

    void init()
    {
        // Replacing the pointer deletes the previous folder and its contents before the new one is
        // made.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        testsupport::Messages().clear();
        fillTwoBlocks(Window1::Instance());
    }

    void rowsBecomeLines()
    {
        Window1* w = Window1::Instance();
        // This makes eleven rows, yet the file must hold ten lines.
        w->ListBox2()->AddRow(QString()); // an empty row is not written
        press(path(QStringLiteral("out.txt")));

        QVERIFY(testsupport::Messages().isEmpty());
        QCOMPARE(testsupport::LastSaveDefaultName(), QStringLiteral("Gradesheets.txt"));
        QCOMPARE(testsupport::LastSaveFilters(),
                 QStringList({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")}));

        const QByteArray bytes = readAll(path(QStringLiteral("out.txt")));
        QVERIFY(bytes.endsWith('\n'));
        QVERIFY(!bytes.contains('\r'));
        // Dropping the final newline before splitting gives exactly one entry per line: ten here,
        // not eleven.
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        QCOMPARE(lines.size(), 10);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(QString::fromUtf8(lines[i]), w->ListBox2()->CellTextAt(i, 0));
        QCOMPARE(lines[4], QByteArray("\f"));
        QCOMPARE(lines[9], QByteArray("\f"));
        QCOMPARE(lines[5], QByteArray("     ")); // a person with no name
        QCOMPARE(lines[0], QStringLiteral("     Zoë Ñúñez").toUtf8());
        QCOMPARE(othersIn(m_dir->path(), {QStringLiteral("out.txt")}), QStringList());
    }

    void emptyListGivesEmptyFile()
    {
        Window1::Instance()->ListBox2()->RemoveAllRows();
        press(path(QStringLiteral("empty.txt")));
        QVERIFY(QFile::exists(path(QStringLiteral("empty.txt"))));
        QCOMPARE(QFileInfo(path(QStringLiteral("empty.txt"))).size(), 0);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    void existingFileIsReplaced()
    {
        const QString target = path(QStringLiteral("Gradesheets.txt"));
        // The old content, over 5000 bytes, is far longer than the new output, so any byte left
        // behind by an overwrite without truncation would still show as an x.
        writeAll(target, QByteArray(5000, 'x') + "\nold tail\n");
        press(target);
        const QByteArray bytes = readAll(target);
        QVERIFY(!bytes.contains("x") && !bytes.contains("old tail"));
        QCOMPARE(bytes.count('\n'), 10);
        QCOMPARE(othersIn(m_dir->path(), {QStringLiteral("Gradesheets.txt")}), QStringList());
    }

    void cancelCreatesOrChangesNothing()
    {
        const QString target = path(QStringLiteral("keep.txt"));
        writeAll(target, "keep me\n");
        press(std::nullopt);
        QCOMPARE(readAll(target), QByteArray("keep me\n"));
        QCOMPARE(othersIn(m_dir->path(), {QStringLiteral("keep.txt")}), QStringList());
        QVERIFY(testsupport::Messages().isEmpty());
    }

    void fileThatCannotBeCreatedIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder missing") << "no-such-folder/out.txt" << "No such file or directory";
        QTest::newRow("a folder") << "folder" << "directory";
    }
    void fileThatCannotBeCreatedIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // The folder is made for both rows, so in the "a folder" row the target path names an
        // existing directory.
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("folder")));
        press(path(name));

        QCOMPARE(testsupport::Messages().size(), 1);
        const QString text = testsupport::Messages()[0].text;
        QCOMPARE(testsupport::Messages()[0].title, QStringLiteral("Tessary"));
        QVERIFY2(text.contains(QStringLiteral("could not be created")), qPrintable(text));
        // The message shows the path with the platform's separators, so the check converts it the
        // same way.
        QVERIFY2(text.contains(QDir::toNativeSeparators(path(name))), qPrintable(text));
        QVERIFY2(text.contains(reason, Qt::CaseInsensitive), qPrintable(text));
        // No known names are given: the made folder is not a file and is not listed, so any listed
        // entry is a leftover from the failed save.
        QCOMPARE(othersIn(m_dir->path(), {}), QStringList());
        // The application goes on: the next save works.
        press(path(QStringLiteral("after.txt")));
        QCOMPARE(readAll(path(QStringLiteral("after.txt"))).count('\n'), 10);
    }

    void writeFailingHalfWayLeavesOldFile_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("while writing the lines") << 2000;
        // Each row is about 45 to 46 bytes; 100 rows are 10 × 45 + 90 × 46 = 4590 bytes, already
        // past the 4096-byte limit.
        QTest::newRow("while closing") << 100; // the lines all fit in the write buffer
    }
    void writeFailingHalfWayLeavesOldFile()
    {
        QFETCH(int, rows);
        const QString target = path(QStringLiteral("Gradesheets.txt"));
        const QByteArray old = "the previous gradesheets\n\f\n";
        writeAll(target, old);
        Window1* w = Window1::Instance();
        for (int i = 0; i < rows; ++i)
            w->ListBox2()->AddRow(QStringLiteral("Row %1 of a sheet too big for the disk's room").arg(i));
        {
            // The limit holds only in this scope, so the reads and checks below run without it.
            const testsupport::FileSizeLimit limit(4096);
            press(target);
        }
        // The previous bytes are kept exactly and no partial file remains beside them.
        QCOMPARE(readAll(target), old);
        QCOMPARE(othersIn(m_dir->path(), {QStringLiteral("Gradesheets.txt")}), QStringList());

        QCOMPARE(testsupport::Messages().size(), 1);
        const QString text = testsupport::Messages()[0].text;
        QVERIFY2(text.contains(QStringLiteral("left as it was")), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(target)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("File too large"), Qt::CaseInsensitive), qPrintable(text));
    }

    // Saving needs a new file beside the target; where the folder allows none, a file
    // that can be written is written in place, and one that cannot is left alone.
    void fileInAFolderThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("fileWritable");
        QTest::newRow("file writable: written in place") << true;
        QTest::newRow("file read-only: refused, kept") << false;
    }
    void fileInAFolderThatCannotBeWritten()
    {
        QFETCH(bool, fileWritable);
        const QString folder = path(QStringLiteral("locked"));
        const QString target = QDir(folder).filePath(QStringLiteral("Gradesheets.txt"));
        const QByteArray old = QByteArray(3000, 'o') + "\n";
        lockedFolderAround(target, old, fileWritable);
        {
            // The scope ends before permissions are restored, so the save alone runs as an
            // unprivileged user; the QSKIP also ends the scope as it returns.
            const testsupport::UnprivilegedFiles unprivileged;
            if (!unprivileged.Applies())
                QSKIP("cannot set root's permissions aside");
            press(target);
        }
        // Write permission on the folder is given back so its entries can be listed and, at
        // cleanup, removed by QTemporaryDir.
        QFile::setPermissions(folder, kAll | kEnter | QFileDevice::WriteOwner);
        QCOMPARE(othersIn(folder, {QStringLiteral("Gradesheets.txt")}), QStringList());
        if (fileWritable) {
            QVERIFY(testsupport::Messages().isEmpty());
            const QByteArray bytes = readAll(target);
            QCOMPARE(bytes.count('\n'), 10);
            QVERIFY(bytes.startsWith(QStringLiteral("     Zoë Ñúñez\n").toUtf8()));
        } else {
            QCOMPARE(testsupport::Messages().size(), 1);
            const QString text = testsupport::Messages()[0].text;
            QVERIFY2(text.contains(QStringLiteral("could not be created")), qPrintable(text));
            QVERIFY2(text.contains(QDir::toNativeSeparators(target)), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Permission denied")), qPrintable(text));
            QCOMPARE(readAll(target), old);
        }
    }

    // A file written in place holds part of the output until its last line is in, so
    // a close or Quit during the save waits for the save to end, then is carried out.
    void inPlaceSaveFinishesBeforeAStop_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("window closed") << false;
        QTest::newRow("Quit") << true;
    }
    void inPlaceSaveFinishesBeforeAStop()
    {
        QFETCH(bool, quit);
        const QString folder = path(QStringLiteral("locked"));
        const QString target = QDir(folder).filePath(QStringLiteral("Gradesheets.txt"));
        lockedFolderAround(target, "the previous save\n", true);
        // The guard gives the folder write permission back even when the function leaves early
        // through QSKIP or a failed check.
        const auto unlock = qScopeGuard([&] { QFile::setPermissions(folder, kAll | kEnter | QFileDevice::WriteOwner); });
        Window1* w = Window1::Instance();
        // 300000 rows make the save long enough that the ticker sees it busy at least once.
        const int rows = 300000;
        for (int i = 0; i < rows; ++i)
            w->ListBox2()->AddRow(QStringLiteral("Row %1 of a long output").arg(i));
        // QPointer clears itself when the window is deleted, which the last check relies on.
        QPointer<QWidget> native = w->NativeWindow();

        const testsupport::UnprivilegedFiles unprivileged;
        if (!unprivileged.Applies())
            QSKIP("cannot set root's permissions aside");
        // The stop comes at the save's first yield that lets events run.
        bool stopAsked = false;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // A zero-interval timer fires on every pass of the event loop, so this acts at the
            // first pass the save lets run; `stopAsked` keeps it to one stop.
            if (stopAsked || !platform::Application::Busy())
                return;
            stopAsked = true;
            if (quit)
                QTest::keyClick(native->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            else
                native->close();
        });
        const bool quitted = testsupport::ProgramQuits([&] {
            QTest::qWait(20);
            ticker.start();
            press(target);
            ticker.stop();
        });
        QVERIFY(stopAsked);
        // Closing the only window ends Tessary as Quit does, once the save is done.
        QVERIFY(quitted);
        QVERIFY(testsupport::Messages().isEmpty());
        const QByteArray bytes = readAll(target);
        // Ten fixed rows plus every added row: the whole output was written despite the stop.
        QCOMPARE(bytes.count('\n'), 10 + rows);
        QVERIFY(bytes.endsWith(QStringLiteral("Row %1 of a long output\n").arg(rows - 1).toUtf8()));
        // Delivers pending deferred deletions, so a window scheduled for deleteLater is really
        // gone before `native` is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!native);
    }

    // A reader of a named pipe that takes a little and stops, as a paused pager does:
    // Quit and the close box end Tessary at once, once the message that tells the save
    // was partial is answered, and the pipe stays a pipe; a reader that goes on again
    // gets the whole output.
    void pipeWhoseReaderStops_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("Ctrl+Q") << "Ctrl+Q";
        QTest::newRow("close box") << "close box";
        QTest::newRow("the reader goes on") << "goes on";
    }
    void pipeWhoseReaderStops()
    {
        QFETCH(QString, then);
        const QString pipe = path(QStringLiteral("pipe.txt"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        Window1* w = Window1::Instance();
        const int rows = 300000;
        for (int i = 0; i < rows; ++i)
            w->ListBox2()->AddRow(QStringLiteral("Row %1 of a long output").arg(i));
        QPointer<QWidget> native = w->NativeWindow();
        // The reader is opened before the save starts, so the pipe has a reader when the save
        // opens it; it takes 1000 bytes and then stops reading.
        StallingReader reader(pipe, 1000);
        int shown = 0;
        const auto answered = realMessages(pressReturn, shown);

        bool stopAsked = false;
        QElapsedTimer sinceStop;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            // The stop is asked only once the reader has stalled, so the save is by then blocked
            // on a full pipe.
            if (stopAsked || !platform::Application::Busy() || !reader.Stalled())
                return;
            stopAsked = true;
            sinceStop.start();
            if (then == "Ctrl+Q") {
                QTest::keyClick(native->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            } else if (then == "close box") {
                // A close event sent straight to the window handle stands for the close box.
                QCloseEvent close;
                QCoreApplication::sendEvent(native->windowHandle(), &close);
            } else {
                reader.GoOn();
            }
        });
        const bool quitted = testsupport::ProgramQuits([&] {
            QTest::qWait(20);
            ticker.start();
            press(pipe);
            ticker.stop();
        });
        // Measured before Finish, whose join may wait on the reader thread; -1 means the stop
        // never came.
        const qint64 stopToEnd = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        // Finish moves a reader still in Reading to Leaving, so its thread ends within one poll
        // timeout instead of waiting out its ten seconds.
        const QByteArray got = reader.Finish();
        QVERIFY(stopAsked);
        struct stat info {};
        QVERIFY(::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        QCOMPARE(othersIn(m_dir->path(), {QStringLiteral("pipe.txt")}), QStringList());
        const QByteArray last = QStringLiteral("Row %1 of a long output\n").arg(rows - 1).toUtf8();
        if (then == "goes on") {
            QVERIFY(!quitted);
            QVERIFY(testsupport::Messages().isEmpty());
            QCOMPARE(got.count('\n'), 10 + rows);
            QVERIFY(got.endsWith(last));
            return;
        }
        QVERIFY(quitted);
        // Long before the reader would have gone away by itself.
        QVERIFY2(stopToEnd < 5000, qPrintable(QString::number(stopToEnd)));
        QCOMPARE(testsupport::Messages().size(), 1);
        QCOMPARE(shown, 1);
        const QString text = testsupport::Messages()[0].text;
        QVERIFY2(text.contains(QStringLiteral("holds only part of the output")), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(pipe)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("stopped")), qPrintable(text));
        // The last row must be missing, since the reader stopped before it.
        QVERIFY(!got.endsWith(last));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!native);
    }

    // Quit pressed as a save fails (a full disk) is carried out once the failure's
    // message has been answered, whether the key reaches the message or the main
    // window behind it, which the message keeps from every key while it shows.
    void quitAsASaveFailsIsCarriedOutAfterItsMessage_data()
    {
        QTest::addColumn<bool>("intoTheMessage");
        QTest::newRow("into the main window") << false;
        QTest::newRow("into the message") << true;
    }
    void quitAsASaveFailsIsCarriedOutAfterItsMessage()
    {
        QFETCH(bool, intoTheMessage);
        QWidget* native = Window1::Instance()->NativeWindow();
        int shown = 0;
        const auto answered = realMessages(
            [&](QWidget* box) {
                // Ctrl+Q goes to the box or to the main window, and Return then closes the box;
                // with the main window, the key is sent while the box is still modal.
                QTest::keyClick((intoTheMessage ? box : native)->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                pressReturn(box);
            },
            shown);
        // On Linux every write to /dev/full fails with ENOSPC, which gives the "No space left on
        // device" text checked below.
        const bool quitted = testsupport::ProgramQuits([&] { press(QStringLiteral("/dev/full")); });
        QVERIFY(quitted);
        QCOMPARE(shown, 1);
        QCOMPARE(testsupport::Messages().size(), 1);
        const QString text = testsupport::Messages()[0].text;
        QVERIFY2(text.contains(QStringLiteral("No space left on device")), qPrintable(text));
        // No modal box may be left showing once the program has quit.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A named pipe is written to, never replaced by a plain file; with no program
    // reading it, saving fails at once rather than waiting for one.
    void namedPipeIsWrittenToAndStaysAPipe()
    {
        const QString pipe = path(QStringLiteral("pipe.txt"));
        const QByteArray name = QFile::encodeName(pipe);
        QCOMPARE(mkfifo(name.constData(), 0600), 0);
        const auto isPipe = [&] {
            struct stat info {};
            return ::lstat(name.constData(), &info) == 0 && S_ISFIFO(info.st_mode);
        };

        // No reader has the pipe open, so this save must fail and report that, not wait.
        press(pipe);
        QCOMPARE(testsupport::Messages().size(), 1);
        const QString text = testsupport::Messages()[0].text;
        QVERIFY2(text.contains(QStringLiteral("could not be created")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("No program is reading from it")), qPrintable(text));
        QVERIFY(isPipe());
        testsupport::Messages().clear();

        // Opened non-blocking, so this open returns at once although no writer is there yet.
        const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([&] { ::close(reader); });
        press(pipe);
        QVERIFY(testsupport::Messages().isEmpty());
        // The ten rows come to far less than 64 KiB, so a single read gets the whole output.
        QByteArray got(1 << 16, '\0');
        const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
        QVERIFY(n > 0);
        got.truncate(n);
        QCOMPARE(got.count('\n'), 10);
        QVERIFY(got.startsWith(QStringLiteral("     Zoë Ñúñez\n").toUtf8()));
        QVERIFY(isPipe());
        // No names are given, so the pipe itself, not being a regular file, is not listed; any
        // entry is a leftover.
        QCOMPARE(othersIn(m_dir->path(), {}), QStringList());
    }

    void writerDroppedWithoutCloseReplacesNothing()
    {
        const QString target = path(QStringLiteral("kept.txt"));
        writeAll(target, "kept\n");
        {
            // The writer is destroyed at the end of this block without being closed, after writing
            // one line.
            auto writer = platform::TextWriter::Create(target);
            writer->WriteLine(QStringLiteral("half"));
        }
        QCOMPARE(readAll(target), QByteArray("kept\n"));
        QCOMPARE(othersIn(m_dir->path(), {QStringLiteral("kept.txt")}), QStringList());
    }
};

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
