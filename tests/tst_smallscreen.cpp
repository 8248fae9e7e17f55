// The windows on an 800 x 600 screen, smaller than the main window's design.
#include "app/app.h"
#include "gradesheet/window1.h"
#include "platform/system.h"
#include "support/testsupport.h"
#include "update/windowdownload.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

using namespace platform;

class TestSmallScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
    }
    void cleanup() { testsupport::CloseAllWindows(); }

    void mainWindowOpensInsideTheScreen()
    {
        Window1* w = Window1::Instance();
        QWidget* native = w->NativeWindow();
        QVERIFY(QRect(0, 0, 800, 600).contains(native->frameGeometry()));
        // Smaller than its design, as if the person had made it so: the lists follow.
        QVERIFY(w->Height() < 600);
        QCOMPARE(w->Width(), 640);
        QCOMPARE(w->ListBox2()->Height(), w->Height() - 251);
        const QWidget* output = w->ListBox2()->Widget();
        QVERIFY(native->rect().contains(QRect(output->mapTo(native, QPoint(0, 0)), output->size())));
    }

    void updateWindowOpensInsideTheScreen()
    {
        // The main window as the person left it, its centre line 478 from the left:
        // the update window's frame would end at 848.
        Window1* main = Window1::Instance();
        main->NativeWindow()->move(158, 0);
        auto& system = platform::System();
        const auto before = system.hasNetworkConnection;
        system.hasNetworkConnection = [] { return false; };
        App::Instance()->InvokeMenuHandler(QStringLiteral("Checkforupdates"));
        system.hasNetworkConnection = before;
        auto* update = static_cast<WindowDownload*>(Window::OpenInstance(QStringLiteral("WindowDownload.WindowDownload")));
        QVERIFY(update);
        QCOMPARE(update->NativeWindow()->frameGeometry(), QRect(800 - 370, update->Top(), 370, 200));
        QCOMPARE(main->Left(), 158);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            QByteArrayLiteral("offscreen:configfile=" TESSARY_SOURCE_DIR "/tests/offscreen-800x600.json"));
    QApplication app(argc, argv);
    TestSmallScreen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
