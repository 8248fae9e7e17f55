#include "app/module1.h"
#include "gradesheet/window1.h"
#include "platform/printing.h"
#include "support/faults.h"
#include "support/printtest.h"
#include "support/testsupport.h"

#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

using printtest::PdfText;
using printtest::Word;

namespace {

const QString kFormFeed(QChar(12));

// Fills the output list with person blocks shaped as the formatter makes them: a
// name row, grade rows and a form-feed row. Every word names its block, so that
// each block can be found on the sheets.
void fillBlocks(Window1* w, int blocks, int gradeRows = 3)
{
    w->ListBox2()->RemoveAllRows();
    for (int b = 1; b <= blocks; ++b) {
        w->ListBox2()->AddRow(QStringLiteral("     Person%1").arg(b));
        for (int g = 1; g <= gradeRows; ++g)
            w->ListBox2()->AddRow(QStringLiteral("Hw%1-P%2                 10         Quiz%1-P%2             9    ")
                                      .arg(g)
                                      .arg(b));
        w->ListBox2()->AddRow(kFormFeed);
    }
}

std::optional<Word> findWord(const PdfText& pdf, const QString& text)
{
    for (const Word& w : pdf.words)
        if (w.text == text)
            return w;
    return std::nullopt;
}

// The first block that a window ever prints begins with its name row at y 36; the
// name row's yMin there gives the font's box offset, and the first grade row below
// it gives the line pitch.
struct Metrics {
    double offset = 0;
    double pitch = 0;
};

Metrics firstBlockMetrics(const PdfText& pdf)
{
    const auto name = findWord(pdf, QStringLiteral("Person1"));
    const auto grade = findWord(pdf, QStringLiteral("Hw1-P1"));
    if (!name || !grade)
        return {};
    return {name->yMin - 36.0, grade->yMin - name->yMin};
}

// A four-assignment sheet with a maxima row, opened with the Open button.
void openFourAssignmentSheet(Window1* w, const QString& path, int people)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Name\tA1\tA2\tA3\tA4\n");
    for (int p = 1; p <= people; ++p)
        f.write(QStringLiteral("Person%1\t1\t2\t3\t4\n").arg(p).toLatin1());
    f.write("Max\t10\t10\t10\t10\n");
    f.close();
    testsupport::AnswerOpen(path);
    QTest::mouseClick(w->PushButtonOpen()->Widget(), Qt::LeftButton);
    QCOMPARE(w->nxmax, 5);
}

// A sheet of one assignment, a row for each name, opened with the Open button.
void openSheet(Window1* w, const QString& path, const QStringList& names)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Name\tA1\n");
    for (const QString& name : names)
        f.write((name + QStringLiteral("\t1\n")).toUtf8());
    f.close();
    testsupport::AnswerOpen(path);
    QTest::mouseClick(w->PushButtonOpen()->Widget(), Qt::LeftButton);
    QCOMPARE(w->ListBox1()->RowCount(), names.size() + 1);
}

// Types into a text field as a person does: click, select all, type.
void typeInto(platform::TextField* field, const QString& text)
{
    QWidget* edit = field->Widget();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString newPdfPath() { return m_dir.filePath(QStringLiteral("job%1.pdf").arg(++m_files)); }

    // One press of "Print" with both dialogs accepted; the PDF it wrote, read back.
    PdfText printAccepted(Window1* w)
    {
        const QString path = newPdfPath();
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(path);
        w->PushButtonPrint()->Press();
        return printtest::ReadPdf(path);
    }

    // The same with a click on "Print".
    PdfText printClicked(Window1* w)
    {
        const QString path = newPdfPath();
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(path);
        QTest::mouseClick(w->PushButtonPrint()->Widget(), Qt::LeftButton);
        return printtest::ReadPdf(path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        testsupport::InstallDialogSeams();
        printtest::InstallPrintSeams();
        testsupport::StartApplication();
    }

    void init()
    {
        // A new main window has an empty print buffer.
        testsupport::CloseAllWindows();
        testsupport::Messages().clear();
        printtest::Reset();
        Module1::psettings.clear();
    }

    void blocksLandWhereExpected_data()
    {
        QTest::addColumn<QString>("perPage");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QList<int>>("sheets"); // the sheet of each block
        QTest::addColumn<QList<int>>("tops");   // the y of each block

        QTest::newRow("1 a sheet") << "1" << 3 << QList<int>{1, 2, 3} << QList<int>{36, 36, 36};
        QTest::newRow("2 a sheet, last sheet half full")
            << "2" << 5 << QList<int>{1, 1, 2, 2, 3} << QList<int>{36, 396, 36, 396, 36};
        QTest::newRow("3 a sheet") << "3" << 3 << QList<int>{1, 1, 1} << QList<int>{36, 276, 516};
        QTest::newRow("5 a sheet: the fourth at 467")
            << "5" << 7 << QList<int>{1, 1, 1, 1, 1, 2, 2} << QList<int>{36, 180, 324, 467, 612, 36, 180};
        QTest::newRow("10 a sheet") << "10" << 11 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}
                                    << QList<int>{36, 108, 180, 251, 324, 396, 467, 540, 612, 684, 36};
        QTest::newRow("leading number of a longer text")
            << " 2 people" << 3 << QList<int>{1, 1, 2} << QList<int>{36, 396, 36};
    }
    void blocksLandWhereExpected()
    {
        QFETCH(QString, perPage);
        QFETCH(int, blocks);
        QFETCH(QList<int>, sheets);
        QFETCH(QList<int>, tops);

        Window1* w = Window1::Instance();
        fillBlocks(w, blocks);
        w->EditField4()->SetText(perPage);
        const PdfText pdf = printAccepted(w);
        QVERIFY(testsupport::Messages().isEmpty());
        QVERIFY(pdf.exists);

        // A new page follows the last block too, yet brings out no blank sheet.
        QCOMPARE(pdf.pages.size(), sheets.last());
        const Metrics m = firstBlockMetrics(pdf);
        QVERIFY2(qAbs(m.offset) < 2, qPrintable(QString::number(m.offset)));
        // Rows are 12 points apart, whatever face the machine gives "Courier".
        QVERIFY2(qAbs(m.pitch - 12) < 0.05, qPrintable(QString::number(m.pitch)));

        for (int b = 1; b <= blocks; ++b) {
            const auto name = findWord(pdf, QStringLiteral("Person%1").arg(b));
            const auto grade = findWord(pdf, QStringLiteral("Hw1-P%1").arg(b));
            QVERIFY(name && grade);
            QCOMPARE(name->page, sheets[b - 1]);
            // Every block after a window's first begins with an empty line.
            const double top = name->yMin - m.offset - (b == 1 ? 0 : m.pitch);
            QVERIFY2(qAbs(top - tops[b - 1]) < 0.25,
                     qPrintable(QStringLiteral("block %1 at %2, expected %3").arg(b).arg(top).arg(tops[b - 1])));
            QVERIFY(qAbs(grade->xMin - 36) < 1);
            QVERIFY(qAbs(name->xMin - (36 + 5 * 7.2)) < 1); // after the name row's five blanks
        }
        // Only the rows' own words are drawn: the form feeds leave no glyph.
        QCOMPARE(pdf.words.size(), blocks * (1 + 3 * 4));
    }

    void buffersLineFeedCarriesIntoTheNextJob()
    {
        Window1* w = Window1::Instance();
        fillBlocks(w, 3);
        const PdfText first = printAccepted(w);
        const Metrics m = firstBlockMetrics(first);
        QCOMPARE(first.pages.size(), 3);
        // The first job's first block begins with its name row, the others with an empty line.
        for (int b = 2; b <= 3; ++b)
            QCOMPARE(findWord(first, QStringLiteral("Person%1").arg(b))->yMin, 36 + m.offset + m.pitch);
        QCOMPARE(w->EditField1()->Text(), QStringLiteral("\n"));

        const PdfText second = printAccepted(w);
        QCOMPARE(second.pages.size(), 3);
        QCOMPARE(findWord(second, QStringLiteral("Person1"))->yMin, 36 + m.offset + m.pitch);
        QCOMPARE(w->EditField1()->Text(), QStringLiteral("\n"));
    }

    void tallBlockIsCutAtWholeLines()
    {
        Window1* w = Window1::Instance();
        fillBlocks(w, 1, 100);
        const PdfText pdf = printAccepted(w);
        QCOMPARE(pdf.pages.size(), 1);
        const Metrics m = firstBlockMetrics(pdf);
        QVERIFY(!findWord(pdf, QStringLiteral("Hw100-P1")));
        // The lines drawn are those whose whole height fits in 720 points below y 36.
        int drawn = 0;
        while (findWord(pdf, QStringLiteral("Hw%1-P1").arg(drawn + 1)))
            ++drawn;
        const double lastBottom = findWord(pdf, QStringLiteral("Hw%1-P1").arg(drawn))->yMin - m.offset + m.pitch;
        QVERIFY2(lastBottom <= 36 + 720 + 0.01, qPrintable(QString::number(lastBottom)));
        QVERIFY(lastBottom + m.pitch > 36 + 720);
        // Nothing of the next line shows either.
        for (const Word& word : pdf.words)
            QVERIFY(word.yMin - m.offset < lastBottom);
    }

    void warningLabelFollowsTypedCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("warned");
        // Three rows of 12 points a block: 19 blocks fit in 684 points, 20 do not.
        QTest::newRow("fits") << "19" << false;
        QTest::newRow("too large to hold") << "1e400" << true;
    }
    void warningLabelFollowsTypedCount()
    {
        QFETCH(QString, typed);
        QFETCH(bool, warned);
        Window1* w = Window1::Instance();
        openFourAssignmentSheet(w, m_dir.filePath(QStringLiteral("four.txt")), 3);
        typeInto(w->EditField4(), typed);
        QCOMPARE(w->EditField4()->Text(), typed);
        QCOMPARE(w->Label1()->Visible(), warned);
    }

    // Every printed row sits on the 12-point grid whichever font gives its glyphs: the
    // name line of a name whose letters come from a fallback font stands where that of
    // a plain name does, and so do the grade lines under it.
    void namesFromFallbackFontsStayOnTheGrid_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<QList<int>>("tops"); // the y of each block
        QTest::newRow("1 a sheet") << 1 << QList<int>{36, 36, 36, 36, 36};
        QTest::newRow("2 a sheet") << 2 << QList<int>{36, 396, 36, 396, 36};
        QTest::newRow("5 a sheet") << 5 << QList<int>{36, 180, 324, 467, 612};
    }
    void namesFromFallbackFontsStayOnTheGrid()
    {
        QFETCH(int, perPage);
        QFETCH(QList<int>, tops);
        Window1* w = Window1::Instance();
        const QStringList names{QStringLiteral("Brown, Nguyen"), QStringLiteral("Brown, Nguyễn"),
                                QStringLiteral("Brown, NGUYỄN VĂN ẤN"), QStringLiteral("Brown, Ễ Ỗ Ữ"),
                                QStringLiteral("Brown, Zoë")};
        openSheet(w, m_dir.filePath(QStringLiteral("names.txt")), names);
        typeInto(w->EditField4(), QString::number(perPage));
        const PdfText pdf = printClicked(w);
        QVERIFY(testsupport::Messages().isEmpty());

        // "Brown," and the grade heading "A1" are set in the list's own font on every
        // line; where they stand below their block's top tells where the line stands.
        QList<Word> nameWords, gradeWords;
        for (const Word& word : pdf.words) {
            if (word.text == QLatin1String("Brown,"))
                nameWords.append(word);
            else if (word.text == QLatin1String("A1"))
                gradeWords.append(word);
        }
        QCOMPARE(nameWords.size(), names.size());
        QCOMPARE(gradeWords.size(), names.size());
        // Every block after a window's first begins with an empty line.
        auto below = [&](const Word& word, int b) { return word.yMin - tops[b] - (b == 0 ? 0 : 12); };
        for (int b = 0; b < names.size(); ++b) {
            QVERIFY2(qAbs(below(nameWords[b], b) - below(nameWords[0], 0)) < 0.05,
                     qPrintable(QStringLiteral("the name line of %1 stands %2 pt from its block's top, that of %3 %4 pt")
                                    .arg(names[b]).arg(below(nameWords[b], b)).arg(names[0])
                                    .arg(below(nameWords[0], 0))));
            QVERIFY2(qAbs(below(gradeWords[b], b) - below(nameWords[0], 0) - 12) < 0.05,
                     qPrintable(QStringLiteral("the grade line of %1 stands %2 pt from its block's top")
                                    .arg(names[b]).arg(below(gradeWords[b], b))));
        }
    }

    void blocksBelowTheWarningDoNotOverlap()
    {
        Window1* w = Window1::Instance();
        openFourAssignmentSheet(w, m_dir.filePath(QStringLiteral("four.txt")), 45);
        // The largest count that the label lets pass.
        int perPage = 1;
        while (perPage < 100) {
            w->EditField4()->SetText(QString::number(perPage + 1));
            if (w->Label1()->Visible())
                break;
            ++perPage;
        }
        QVERIFY(perPage > 1 && perPage < 100);
        typeInto(w->EditField4(), QString::number(perPage));
        QVERIFY(!w->Label1()->Visible());

        const PdfText pdf = printClicked(w);
        QVERIFY(testsupport::Messages().isEmpty());
        QCOMPARE(pdf.pages.size(), 3);

        for (int page = 1; page <= 2; ++page) {
            // Each block: its name row's top, then the tops of the rows under it.
            QList<double> tops;
            QList<double> nameTops;
            for (const Word& word : pdf.onPage(page)) {
                if (!tops.contains(word.yMin))
                    tops.append(word.yMin);
                if (word.text.startsWith(QLatin1String("Person")))
                    nameTops.append(word.yMin);
            }
            std::sort(tops.begin(), tops.end());
            QList<QList<double>> blocks;
            for (double top : tops) {
                if (nameTops.contains(top))
                    blocks.append(QList<double>{top});
                else if (!blocks.isEmpty())
                    blocks.last().append(top);
            }
            QCOMPARE(blocks.size(), perPage);
            for (int b = 0; b < blocks.size(); ++b) {
                const QList<double>& rows = blocks[b];
                QCOMPARE(rows.size(), 3);
                for (int r = 1; r < rows.size(); ++r)
                    QVERIFY2(qAbs(rows[r] - rows[r - 1] - 12) < 0.05,
                             qPrintable(QStringLiteral("page %1 block %2: rows %3 apart").arg(page).arg(b + 1).arg(rows[r] - rows[r - 1])));
                // The last row's 12 points end before the next block's first row begins.
                if (b + 1 < blocks.size())
                    QVERIFY2(rows.last() + 12 <= blocks[b + 1].first() + 0.01,
                             qPrintable(QStringLiteral("page %1: block %2 ends at %3, block %4 begins at %5")
                                            .arg(page).arg(b + 1).arg(rows.last() + 12).arg(b + 2)
                                            .arg(blocks[b + 1].first())));
            }
        }
    }

    void pageSetupCancelledStopsEverything()
    {
        Module1::psettings = platform::PrinterSetup().SetupString();
        const QString before = Module1::psettings;
        Window1* w = Window1::Instance();
        fillBlocks(w, 2);
        printtest::AnswerPageSetup(false);
        printtest::AnswerPrint(newPdfPath());
        w->PushButtonPrint()->Press();
        QCOMPARE(printtest::PageSetupsShown(), 1);
        QCOMPARE(printtest::PrintDialogsShown(), 0);
        QCOMPARE(Module1::psettings, before);
        QCOMPARE(w->EditField1()->Text(), QString());
        QVERIFY(testsupport::Messages().isEmpty());
    }

    void acceptedPageSetupIsRememberedAndApplied()
    {
        Window1* w = Window1::Instance();
        fillBlocks(w, 1);
        const QString defaults = platform::PrinterSetup().SetupString();

        // First press of the run: nothing applied; the choice is kept though printing is cancelled.
        printtest::AnswerPageSetup(true, [](QPrinter& p) {
            p.setPageLayout(QPageLayout(QPageSize(QPageSize::Legal), QPageLayout::Landscape,
                                        QMarginsF(18, 27, 36, 45), QPageLayout::Point));
        });
        printtest::AnswerPrint(std::nullopt);
        w->PushButtonPrint()->Press();
        QCOMPARE(printtest::LastPageSetupSettings(), defaults);
        QCOMPARE(printtest::PrintDialogsShown(), 1);
        QVERIFY(!Module1::psettings.isEmpty());
        QVERIFY(Module1::psettings != defaults);
        const QString chosen = Module1::psettings;
        QCOMPARE(w->EditField1()->Text(), QString());

        // The next press opens the page set-up with it, in a re-made window too, and prints on it.
        testsupport::CloseAllWindows();
        w = Window1::Instance();
        fillBlocks(w, 1);
        const PdfText pdf = printAccepted(w);
        QCOMPARE(printtest::LastPageSetupSettings(), chosen);
        QCOMPARE(Module1::psettings, chosen);
        QCOMPARE(pdf.pages.size(), 1);
        QCOMPARE(pdf.pages[0], QSizeF(1008, 612));
        // Blocks stay at the paper's corner whatever the margins.
        QVERIFY(qAbs(findWord(pdf, QStringLiteral("Hw1-P1"))->xMin - 36) < 1);
    }

    void emptyOutputListPrintsNoSheet()
    {
        Window1* w = Window1::Instance();
        w->ListBox2()->RemoveAllRows();
        const QString path = newPdfPath();
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(path);
        w->PushButtonPrint()->Press();
        QCOMPARE(printtest::PageSetupsShown(), 1);
        QCOMPARE(printtest::PrintDialogsShown(), 1);
        const PdfText pdf = printtest::ReadPdf(path);
        QVERIFY(!pdf.exists || pdf.pages.isEmpty());
        QCOMPARE(w->EditField1()->Text(), QString());
        QVERIFY(testsupport::Messages().isEmpty());

        // With no block ever drawn, the window's first block still begins with its name row.
        fillBlocks(w, 2);
        const PdfText next = printAccepted(w);
        const Metrics m = firstBlockMetrics(next);
        QCOMPARE(findWord(next, QStringLiteral("Person2"))->yMin, findWord(next, QStringLiteral("Person1"))->yMin + m.pitch);
    }

    // A disk that fills up half way through cuts the printed file short: the person is
    // told which file and why, and the next print works.
    void fileCutShortIsTold_data()
    {
        QTest::addColumn<QString>("perPage");
        QTest::newRow("found at a new sheet") << "1";
        QTest::newRow("found at the end of the job") << "30";
    }
    void fileCutShortIsTold()
    {
        QFETCH(QString, perPage);
        Window1* w = Window1::Instance();
        fillBlocks(w, 30);
        w->EditField4()->SetText(perPage);
        const QString path = newPdfPath();
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(path);
        {
            const testsupport::FileSizeLimit limit(4096);
            w->PushButtonPrint()->Press();
        }
        QCOMPARE(testsupport::Messages().size(), 1);
        const auto message = testsupport::Messages().constFirst();
        QCOMPARE(message.title, QStringLiteral("Tessary"));
        QVERIFY2(message.text.contains(QStringLiteral("could not be written in full")), qPrintable(message.text));
        QVERIFY2(message.text.contains(QDir::toNativeSeparators(path)), qPrintable(message.text));
        QVERIFY2(message.text.contains(QStringLiteral("File too large")), qPrintable(message.text));
        QCOMPARE(QFileInfo(path).size(), 4096);

        testsupport::Messages().clear();
        const PdfText next = printAccepted(w);
        QCOMPARE(next.pages.size(), 30 / perPage.toInt());
        QVERIFY(testsupport::Messages().isEmpty());
    }

    // A print that fails half way leaves the print buffer as a finished print leaves
    // it, so the block it stopped at never reaches the next print.
    void failedPrintLeavesNothingForTheNextPrint()
    {
        Window1* w = Window1::Instance();
        w->EditField4()->SetText(QStringLiteral("1"));
        QStringList many;
        for (int p = 1; p <= 30; ++p)
            many.append(QStringLiteral("Many%1").arg(p));
        openSheet(w, m_dir.filePath(QStringLiteral("many.txt")), many);
        const QString failed = newPdfPath();
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(failed);
        {
            const testsupport::FileSizeLimit limit(4096);
            QTest::mouseClick(w->PushButtonPrint()->Widget(), Qt::LeftButton);
        }
        QCOMPARE(testsupport::Messages().size(), 1);
        QVERIFY(testsupport::Messages()[0].text.contains(QStringLiteral("File too large")));
        // Some blocks were drawn before the failure: one line feed carries over, as after any print.
        QCOMPARE(w->EditField1()->Text(), QStringLiteral("\n"));

        testsupport::Messages().clear();
        openSheet(w, m_dir.filePath(QStringLiteral("solo.txt")), {QStringLiteral("Solo")});
        const PdfText pdf = printClicked(w);
        QVERIFY(testsupport::Messages().isEmpty());
        QCOMPARE(pdf.pages.size(), 1);
        QStringList words;
        for (const Word& word : pdf.words)
            words.append(word.text);
        words.sort();
        QCOMPARE(words, QStringList({"1/1", "A1", "Solo"}));
    }

    // A print whose job cannot even start draws nothing: the buffer keeps what it held.
    void printThatCannotStartLeavesTheBufferAsItWas()
    {
        Window1* w = Window1::Instance();
        openSheet(w, m_dir.filePath(QStringLiteral("two.txt")), {QStringLiteral("One"), QStringLiteral("Two")});
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(m_dir.filePath(QStringLiteral("no such folder/job.pdf")));
        QTest::mouseClick(w->PushButtonPrint()->Widget(), Qt::LeftButton);
        QCOMPARE(testsupport::Messages().size(), 1);
        QVERIFY2(testsupport::Messages()[0].text.contains(QStringLiteral("could not be started")),
                 qPrintable(testsupport::Messages()[0].text));
        QCOMPARE(w->EditField1()->Text(), QString());
        testsupport::Messages().clear();

        // So the window's first block drawn still begins with its name row.
        const PdfText pdf = printAccepted(w);
        const auto one = findWord(pdf, QStringLiteral("One"));
        QVERIFY(one);
        QVERIFY2(qAbs(one->yMin - 36) < 2, qPrintable(QString::number(one->yMin)));
    }

    void perPageThatIsNoWholeCountIsRefused_data()
    {
        QTest::addColumn<QString>("perPage");
        QTest::newRow("zero") << "0";
        QTest::newRow("empty") << "";
        QTest::newRow("negative") << "-2";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("below one") << "0.5";
        QTest::newRow("text") << "two";
        QTest::newRow("number after text") << "x3";
    }
    void perPageThatIsNoWholeCountIsRefused()
    {
        QFETCH(QString, perPage);
        Window1* w = Window1::Instance();
        fillBlocks(w, 2);
        w->EditField4()->SetText(perPage);
        const QString path = newPdfPath();
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(path);
        w->PushButtonPrint()->Press();

        QCOMPARE(testsupport::Messages().size(), 1);
        QCOMPARE(testsupport::Messages()[0].title, QStringLiteral("Tessary"));
        QCOMPARE(testsupport::Messages()[0].text,
                 QStringLiteral("People printed per page must be a whole number of 1 or more."));
        QCOMPARE(printtest::PageSetupsShown(), 0);
        QCOMPARE(printtest::PrintDialogsShown(), 0);
        QVERIFY(!QFile::exists(path));
        QVERIFY(Module1::psettings.isEmpty());
        QCOMPARE(w->EditField1()->Text(), QString());
    }

    void realDialogsReportCancel()
    {
        platform::ResetPrintDialogs();
        const auto cancelSoon = [] {
            QTimer::singleShot(100, [] {
                if (QWidget* dialog = QApplication::activeModalWidget())
                    QMetaObject::invokeMethod(dialog, "reject");
            });
        };
        platform::PrinterSetup setup;
        cancelSoon();
        const bool accepted = platform::ShowPageSetupDialog(setup);
        cancelSoon();
        const bool printing = platform::OpenPrinterDialog(setup) != nullptr;
        printtest::InstallPrintSeams();
        QVERIFY(!accepted);
        QVERIFY(!printing);
    }

    void settingsTextRoundTrips()
    {
        platform::PrinterSetup chosen;
        const QPageLayout layout(QPageSize(QPageSize::Legal), QPageLayout::Landscape, QMarginsF(18, 27, 36, 45),
                                 QPageLayout::Point);
        chosen.Printer()->setPageLayout(layout);
        const QString text = chosen.SetupString();

        platform::PrinterSetup restored;
        restored.SetSetupString(text);
        QCOMPARE(restored.Printer()->pageLayout(), layout);
        QCOMPARE(restored.Printer()->pageLayout().pageSize().id(), QPageSize::Legal);
        QCOMPARE(restored.SetupString(), text);
    }

    void textsThatAreNoSettingsAreIgnored_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not base64") << "%%% not settings %%%";
        QTest::newRow("other bytes") << QString::fromLatin1(QByteArray("something else entirely").toBase64());
        QString cut = platform::PrinterSetup().SetupString();
        cut.chop(12);
        QTest::newRow("cut short") << cut;
    }
    void textsThatAreNoSettingsAreIgnored()
    {
        QFETCH(QString, text);
        platform::PrinterSetup setup;
        const QString defaults = setup.SetupString();
        setup.SetSetupString(text);
        QCOMPARE(setup.SetupString(), defaults);
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
