// Long work and the user: Quit and closing the window stop an opening, a rebuild, a
// print or a save at its next yield; other input waits until the work is over, then
// goes where it was aimed, one action at a time; a window closed under a running loop
// is freed only after it.
#include "app/app.h"
#include "app/menu.h"
#include "gradesheet/window1.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "support/drive.h"
#include "support/printtest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

Window1* openMainWindow() { return static_cast<Window1*>(platform::Window::OpenInstance("Window1.Window1")); }

// The shared helpers, under the names these tests use.
QString writeSheet(const QString& path, int people, int assignments)
{
    return testsupport::WriteSheet(path, people, assignments);
}
QByteArray readAll(const QString& path) { return testsupport::ReadAll(path); }
void clickInWindow(QWidget* target, QPoint at = {}) { testsupport::ClickInWindow(target, at); }

// Runs `act` at each turn of the event loop during the work that `start` begins, until
// it returns true; counts the work's turns after that. The work runs inside a button press
// or a typed key, so it goes through the dispatcher as a person's would.
struct DuringWork {
    int turnsAfter = -1;
    void run(const std::function<void()>& start, const std::function<bool()>& act)
    {
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!platform::Application::Busy())
                return;
            if (turnsAfter >= 0)
                ++turnsAfter;
            else if (act())
                turnsAfter = 0;
        });
        // Far enough from the last yield that the work's first one lets events run.
        QTest::qWait(20);
        ticker.start();
        start();
        ticker.stop();
    }
};

} // namespace

class TestLongWork : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_sheet;

    // The main window with the sheet loaded.
    Window1* loaded()
    {
        testsupport::AnswerOpen(m_sheet);
        Window1* w = Window1::Instance();
        w->PushButtonOpen()->Press();
        if (w->person != 1001)
            qFatal("the sheet did not load");
        return w;
    }

private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        printtest::InstallPrintSeams();
        testsupport::StartApplication();
        // 1,000 people of 40 assignments: 22,000 output rows, 1,000 printed blocks.
        m_sheet = writeSheet(m_dir.filePath("class.csv"), 1000, 40);
    }
    void init() { testsupport::Messages().clear(); }
    void cleanup() { testsupport::CloseAllWindows(); }

    // A close that comes while a loop runs (the window manager's close box, a session
    // manager, a timer) stops the loop at its next yield; the window is gone at once
    // and freed once the handler has returned, and nothing tells of an error.
    void closingTheWindowStopsTheWork_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("opening") << "opening";
        // The file comes in pieces: the close acts before its first line is in.
        QTest::newRow("opening, while the file is read") << "reading";
        // A heading of two million fields: the close acts before the output's first row.
        QTest::newRow("opening, while the output's headings are made") << "headings";
        QTest::newRow("rebuild") << "rebuild";
        QTest::newRow("printing") << "printing";
        QTest::newRow("saving") << "saving";
    }
    void closingTheWindowStopsTheWork()
    {
        QFETCH(QString, work);
        const QString big = writeSheet(m_dir.filePath("big.csv"), 10000, 100);
        const QString saved = m_dir.filePath("Gradesheets.txt");
        const QString pdf = m_dir.filePath("print.pdf");
        QFile::remove(pdf);
        QFile::remove(saved);
        QFile previous(saved);
        QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("the previous save\n") > 0);
        previous.close();

        const bool opening = work == "opening" || work == "reading" || work == "headings";
        Window1* w = opening ? Window1::Instance() : loaded();
        QPointer<QWidget> native = w->NativeWindow();
        std::function<void()> start;
        std::function<bool()> ready = [] { return true; };
        if (opening) {
            testsupport::AnswerOpen(big);
            start = [&] { clickInWindow(w->PushButtonOpen()->Widget()); };
            if (work == "reading")
                ready = [&] { return w->ListBox1()->RowCount() == 0; };
            if (work == "headings") {
                QFile wide(big);
                QVERIFY(wide.open(QIODevice::WriteOnly));
                wide.write("Name" + QByteArray(",h").repeated(2000000) + "\nAnn,1\n");
                wide.close();
                ready = [&] { return w->ListBox1()->RowCount() == 2 && w->ListBox2()->RowCount() == 0; };
            }
        } else if (work == "rebuild") {
            // Wider headings: every output row is built anew.
            auto* field = static_cast<QLineEdit*>(w->EditField2()->Widget());
            start = [field] { QTest::keyClick(field, Qt::Key_0); };
        } else if (work == "printing") {
            printtest::AnswerPageSetup(true);
            printtest::AnswerPrint(pdf);
            start = [&] { clickInWindow(w->PushButtonPrint()->Widget()); };
            // Once a block is on paper: the print buffer begins with the line end the
            // first block left.
            ready = [&] { return w->EditField1()->Text().startsWith('\n'); };
        } else {
            testsupport::AnswerSave(saved);
            start = [&] { clickInWindow(w->PushButtonSave()->Widget()); };
        }

        DuringWork during;
        during.run(start, [&] {
            if (!ready())
                return false;
            native->close();
            return true;
        });
        QCOMPARE(during.turnsAfter, 0);
        QVERIFY(!openMainWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!native);
        QVERIFY(testsupport::Messages().isEmpty());

        if (work == "saving") {
            QCOMPARE(readAll(saved), QByteArray("the previous save\n"));
            QCOMPARE(QDir(m_dir.path()).entryList({"Gradesheets*"}, QDir::Files | QDir::Hidden),
                     QStringList{"Gradesheets.txt"});
        }
        if (work == "printing") {
            // The job ends with what was drawn.
            const printtest::PdfText printed = printtest::ReadPdf(pdf);
            QVERIFY(printed.exists);
            QVERIFY(printed.pages.size() >= 1);
            QVERIFY(printed.pages.size() < 1000);
        }
    }

    // Quit, by its key or from the File menu, during an opening: the loop stops at
    // its next yield, then the windows close and the event loop ends.
    void quitStopsTheWork_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("Ctrl+Q") << false;
        QTest::newRow("File > Quit") << true;
    }
    void quitStopsTheWork()
    {
        QFETCH(bool, byMenu);
        const QString big = writeSheet(m_dir.filePath("big.csv"), 10000, 100);
        Window1* w = Window1::Instance();
        QPointer<QWidget> native = w->NativeWindow();
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        auto* bar = native->findChild<QMenuBar*>();
        QVERIFY(bar);
        testsupport::AnswerOpen(big);

        DuringWork during;
        int step = 0;
        bool quitChosen = false;
        QTimer::singleShot(0, [&] {
            during.run([&] { clickInWindow(w->PushButtonOpen()->Widget()); }, [&] {
                if (!byMenu) {
                    QTest::keyClick(native->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
                    return quitChosen = true;
                }
                // The menu bar takes clicks during the work; the menu it opens, too.
                if (step++ == 0) {
                    clickInWindow(bar, bar->actionGeometry(bar->actions().at(0)).center());
                    return false;
                }
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return false;
                QAction* quit = Menu::Instance()->FindItem("FileQuit")->Action();
                clickInWindow(menu, menu->actionGeometry(quit).center());
                return quitChosen = true;
            });
        });
        // Should the quit never come, the test ends all the same, and fails.
        QTimer::singleShot(60000, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        QVERIFY(quitChosen);
        QCOMPARE(during.turnsAfter, 0);
        // Quitting closed the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!native);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // A click or a menu key during the work does not reach into it: it is done once
    // the work has ended.
    void otherInputWaitsForTheWork_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click on Open") << false;
        QTest::newRow("Ctrl+O") << true;
    }
    void otherInputWaitsForTheWork()
    {
        QFETCH(bool, byKey);
        Window1* w = Window1::Instance();
        QWidget* native = w->NativeWindow();
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        const QString small = writeSheet(m_dir.filePath("small.csv"), 3, 2);
        testsupport::AnswerOpen(m_sheet);
        testsupport::AnswerOpen(small);
        // How much output there was when each opening asked for its file.
        QList<qint64> outputAtChooser;
        auto& seams = platform::Dialogs();
        const auto chooser = seams.openFile;
        seams.openFile = [&](const QStringList& filters) {
            outputAtChooser.append(w->ListBox2()->RowCount());
            return chooser(filters);
        };
        bool inputDuringWork = false;
        DuringWork during;
        during.run([&] { clickInWindow(w->PushButtonOpen()->Widget()); }, [&] {
            if (byKey)
                QTest::keyClick(native->windowHandle(), Qt::Key_O, Qt::ControlModifier);
            else
                clickInWindow(w->PushButtonOpen()->Widget());
            inputDuringWork = w->person < 1001;
            return true;
        });
        QTRY_COMPARE(outputAtChooser.size(), 2);
        seams.openFile = chooser;
        QVERIFY(inputDuringWork);
        // The second opening began after the first had built all its output.
        QCOMPARE(outputAtChooser, (QList<qint64>{0, 22000}));
        QTRY_COMPARE(w->person, 4);
        QCOMPARE(w->ListBox1()->RowCount(), 4);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // Held input goes where it was aimed: a click on the empty place where Print
    // appears once the sheet is read opens nothing, and a digit typed after it goes to
    // the field that had the focus, not to the button now under the click.
    void heldInputGoesWhereItWasAimed()
    {
        printtest::Reset();
        Window1* w = Window1::Instance();
        QWidget* native = w->NativeWindow();
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        auto* perPage = static_cast<QLineEdit*>(w->EditField4()->Widget());
        perPage->setFocus();
        perPage->end(false);
        QVERIFY(!w->PushButtonPrint()->Visible());
        QWidget* print = w->PushButtonPrint()->Widget();
        const QPoint printPlace = print->mapTo(native, print->rect().center());

        testsupport::AnswerOpen(m_sheet);
        DuringWork during;
        during.run([&] { QTest::keyClick(native->windowHandle(), Qt::Key_O, Qt::ControlModifier); }, [&] {
            QTest::mouseClick(native->windowHandle(), Qt::LeftButton, {}, printPlace);
            QTest::keyClick(native->windowHandle(), Qt::Key_7);
            return true;
        });
        QTRY_COMPARE(w->EditField4()->Text(), QStringLiteral("17"));
        QCOMPARE(w->person, 1001);
        QVERIFY(w->PushButtonPrint()->Visible());
        QCOMPARE(printtest::PageSetupsShown(), 0);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // Held keys follow the focus as the held input moves it: after a held click into
    // the left width field, `25`, Tab, `7` give 25 there and 7 in the right one, as
    // they do without the work.
    void heldKeysFollowTheFocus()
    {
        Window1* w = Window1::Instance();
        QWidget* native = w->NativeWindow();
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        // The person had emptied the left field before.
        w->EditField2()->SetText(QString());
        testsupport::AnswerOpen(m_sheet);
        DuringWork during;
        during.run([&] { clickInWindow(w->PushButtonOpen()->Widget()); }, [&] {
            clickInWindow(w->EditField2()->Widget());
            for (Qt::Key key : {Qt::Key_2, Qt::Key_5, Qt::Key_Tab, Qt::Key_7})
                QTest::keyClick(native->windowHandle(), key);
            return true;
        });
        QTRY_COMPARE(w->EditField3()->Text(), QStringLiteral("7"));
        QCOMPARE(w->EditField2()->Text(), QStringLiteral("25"));
        QCOMPARE(w->person, 1001);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // Two openings asked for during an opening run one after the other, each with its
    // chooser answered before the next begins: the table holds the last sheet alone.
    void heldChoicesRunOneAtATime_data()
    {
        QTest::addColumn<bool>("clickFirst");
        QTest::newRow("Ctrl+O twice") << false;
        QTest::newRow("click on Open, then Ctrl+O") << true;
    }
    void heldChoicesRunOneAtATime()
    {
        QFETCH(bool, clickFirst);
        Window1* w = Window1::Instance();
        QWidget* native = w->NativeWindow();
        native->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(native));
        const QString sheetA = writeSheet(m_dir.filePath("a.csv"), 3, 2);
        const QString sheetB = writeSheet(m_dir.filePath("b.csv"), 2, 5);
        testsupport::AnswerOpen(m_sheet);
        testsupport::AnswerOpen(sheetA);
        testsupport::AnswerOpen(sheetB);
        // Each chooser stays open a while, running events as a modal one does.
        auto& seams = platform::Dialogs();
        const auto chooser = seams.openFile;
        int open = 0, most = 0, asked = 0;
        seams.openFile = [&](const QStringList& filters) {
            ++asked;
            most = std::max(most, ++open);
            QTest::qWait(50);
            --open;
            return chooser(filters);
        };
        const auto restore = qScopeGuard([&] { seams.openFile = chooser; });
        DuringWork during;
        during.run([&] { clickInWindow(w->PushButtonOpen()->Widget()); }, [&] {
            // Once the first sheet is being read: its chooser is answered.
            if (asked == 0 || open > 0)
                return false;
            if (clickFirst)
                clickInWindow(w->PushButtonOpen()->Widget());
            else
                QTest::keyClick(native->windowHandle(), Qt::Key_O, Qt::ControlModifier);
            QTest::keyClick(native->windowHandle(), Qt::Key_O, Qt::ControlModifier);
            return true;
        });
        QTRY_COMPARE(asked, 3);
        QTRY_VERIFY(!platform::Application::Busy() && w->PushButtonSave()->Visible());
        QCOMPARE(most, 1);
        QCOMPARE(w->person, 3);
        QCOMPARE(w->ListBox1()->RowCount(), 3);
        QCOMPARE(w->ListBox1()->CellTextAt(0, 0), QStringLiteral("Name,HW1,HW2,HW3,HW4,HW5"));
        QCOMPARE(w->ListBox1()->CellTextAt(2, 0), QStringLiteral("Person 2,2,4,6,8,10"));
        // Two people: a name row, three grade rows and a page break each.
        QCOMPARE(w->ListBox2()->RowCount(), 10);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // Touches carry no single point to aim by, and a cancelled one none at all: during
    // the work they are let go, and the work ends as usual.
    void touchesDuringWork_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("type");
        QTest::newRow("cancelled, no points") << 0 << int(QEvent::TouchCancel);
        QTest::newRow("two fingers down") << 2 << int(QEvent::TouchBegin);
        QTest::newRow("one finger down") << 1 << int(QEvent::TouchBegin);
    }
    void touchesDuringWork()
    {
        QFETCH(int, points);
        QFETCH(int, type);
        static QPointingDevice* screen = QTest::createTouchDevice();
        Window1* w = Window1::Instance();
        QWidget* native = w->NativeWindow();
        QList<QEventPoint> down;
        for (int i = 0; i < points; ++i)
            down.append(QEventPoint(i, QEventPoint::Pressed, QPointF(20 + 30 * i, 40), QPointF(20 + 30 * i, 40)));
        testsupport::AnswerOpen(m_sheet);
        DuringWork during;
        during.run([&] { clickInWindow(w->PushButtonOpen()->Widget()); }, [&] {
            QTouchEvent touch(QEvent::Type(type), screen, Qt::NoModifier, down);
            QCoreApplication::sendEvent(native->windowHandle(), &touch);
            return true;
        });
        QCOMPARE(w->person, 1001);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // The update window closed during the main window's work: it goes at once, the
    // work goes on, and the window is freed after it.
    void anotherWindowClosedLeavesTheWork()
    {
        Window1* w = Window1::Instance();
        auto& system = platform::System();
        const auto before = system.hasNetworkConnection;
        system.hasNetworkConnection = [] { return false; };
        App::Instance()->InvokeMenuHandler("Checkforupdates");
        system.hasNetworkConnection = before;
        platform::Window* update = platform::Window::OpenInstance("WindowDownload.WindowDownload");
        QVERIFY(update);
        QPointer<QWidget> updateNative = update->NativeWindow();

        testsupport::AnswerOpen(m_sheet);
        bool goneAtOnce = false;
        DuringWork during;
        during.run([&] { clickInWindow(w->PushButtonOpen()->Widget()); }, [&] {
            updateNative->close();
            goneAtOnce = !platform::Window::OpenInstance("WindowDownload.WindowDownload") && !updateNative->isVisible()
                && w->person < 1001;
            return true;
        });
        QVERIFY(goneAtOnce);
        QCOMPARE(w->person, 1001);
        QVERIFY(w->PushButtonSave()->Visible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!updateNative);
    }
};

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
