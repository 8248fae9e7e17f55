// One grade sheet all the way: opened through the menu, formatted, reshaped by an
// option, saved and printed; and a file that cannot be read on the same road.
#include "app/menu.h"
#include "gradesheet/window1.h"
#include "support/printtest.h"
#include "support/testsupport.h"

#include <QAction>
#include <QFile>
#include "platform/rowlistview.h"
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList rows(platform::ListBox* list)
{
    QStringList out;
    for (qint64 i = 0; i < list->RowCount(); ++i)
        out.append(list->CellTextAt(i, 0));
    return out;
}

void chooseMenu(const char* item) { Menu::Instance()->FindItem(QString::fromLatin1(item))->Action()->trigger(); }
QString writeSheet(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the test sheet");
    return f.fileName();
}

void press(platform::PushButton* b) { QTest::mouseClick(static_cast<QPushButton*>(b->Widget()), Qt::LeftButton); }
} // namespace

class TestRoad : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        printtest::InstallPrintSeams();
        testsupport::StartApplication();
    }
    void cleanup() { testsupport::CloseAllWindows(); }

    void openFormatSavePrint()
    {
        // UTF-8 with a byte-order mark and Windows line ends, as spreadsheets export it.
        const QString sheet =
            writeSheet(m_dir, "class.csv", "\xEF\xBB\xBFName,HW1,HW2,Quiz\r\n\"M\xC3\xBCller, Ann\",8,9.5,17\r\nMax,10,10,20\r\n");

        testsupport::AnswerOpen(sheet);
        chooseMenu("FileOpen");
        Window1* w = Window1::Instance();
        QCOMPARE(w->person, 3);
        QCOMPARE(w->nxmax, 4);
        QVERIFY(w->PushButtonPrint()->Visible());
        QVERIFY(w->PushButtonSave()->Visible());
        QCOMPARE(rows(w->ListBox1()).at(1), QStringLiteral("\"Müller, Ann\",8,9.5,17"));
        const QString ff(QChar(12));
        const QStringList expected = {
            "     Müller, Ann",
            "HW1" + QString(21, ' ') + "8/10" + QString(7, ' ') + "Quiz" + QString(19, ' ') + "17/20   ",
            "HW2" + QString(19, ' ') + "9.5/10" + QString(32, ' '),
            ff,
            "     Max",
            "HW1" + QString(20, ' ') + "10/10" + QString(7, ' ') + "Quiz" + QString(19, ' ') + "20/20   ",
            "HW2" + QString(20, ' ') + "10/10" + QString(32, ' '),
            ff};
        QCOMPARE(rows(w->ListBox2()), expected);
        // The list's view has been told of every row by the time the handler returns.
        QCOMPARE(w->ListBox2()->View()->model()->rowCount(), expected.size());

        // Narrower headings rebuild the output at once.
        w->EditField2()->SetText(QStringLiteral("4"));
        QCOMPARE(rows(w->ListBox2()).at(1), "HW1 " + QString(4, ' ') + "8/10" + QString(7, ' ') + "Quiz" + QString(19, ' ') + "17/20   ");

        const QString saved = m_dir.filePath("Gradesheets.txt");
        testsupport::AnswerSave(saved);
        press(w->PushButtonSave());
        QFile out(saved);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(out.readAll()), rows(w->ListBox2()).join('\n') + '\n');
        QCOMPARE(testsupport::LastSaveDefaultName(), QStringLiteral("Gradesheets.txt"));

        const QString pdf = m_dir.filePath("print.pdf");
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(pdf);
        press(w->PushButtonPrint());
        const printtest::PdfText printed = printtest::ReadPdf(pdf);
        QVERIFY(printed.exists);
        QCOMPARE(printed.pages.size(), 2);
        auto topmost = [&](int page) {
            QList<printtest::Word> words = printed.onPage(page);
            return *std::min_element(words.begin(), words.end(), [](const auto& a, const auto& b) {
                return std::pair(a.yMin, a.xMin) < std::pair(b.yMin, b.xMin);
            });
        };
        QCOMPARE(topmost(1).text, QStringLiteral("Müller,"));
        QCOMPARE(topmost(2).text, QStringLiteral("Max"));
        // The second block begins with the empty line that the first one left.
        QVERIFY(topmost(2).yMin > topmost(1).yMin + 10);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    void unreadableFileKeepsPreviousOutput()
    {
        const QString sheet = writeSheet(m_dir, "small.tsv", "Name\tHW1\nAnn\t8\n");
        testsupport::AnswerOpen(sheet);
        chooseMenu("FileOpen");
        Window1* w = Window1::Instance();
        const QStringList before = rows(w->ListBox2());
        QCOMPARE(before.size(), 3);

        testsupport::Messages().clear();
        testsupport::AnswerOpen(m_dir.filePath("gone.csv"));
        press(w->PushButtonOpen());
        QCOMPARE(testsupport::Messages().size(), 1);
        QCOMPARE(testsupport::Messages().at(0).title, QStringLiteral("Tessary"));
        QVERIFY(testsupport::Messages().at(0).text.contains(m_dir.filePath("gone.csv")));
        QVERIFY(testsupport::Messages().at(0).text.contains("No such file or directory"));
        QCOMPARE(w->person, 0);
        QCOMPARE(w->ListBox1()->RowCount(), 0);
        QCOMPARE(rows(w->ListBox2()), before);
        QVERIFY(!w->PushButtonPrint()->Visible());

        // The next opening works.
        testsupport::AnswerOpen(sheet);
        press(w->PushButtonOpen());
        QCOMPARE(w->person, 2);
        QVERIFY(w->PushButtonSave()->Visible());
    }
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
