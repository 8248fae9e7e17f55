#include "gradesheet/window1.h"
#include "support/testsupport.h"

#include <QtTest>

class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
    }
    void mainWindowOpensAtDesignSize()
    {
        Window1* w = Window1::Instance();
        QCOMPARE(w->Width(), 640);
        QCOMPARE(w->Height(), 600);
        QCOMPARE(w->Title(), QStringLiteral("Tessary"));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
