/*
 * Tests the output list that Window1 builds from an opened sheet. For every row after the heading,
 * the list has a name row, grade rows that pair a left column with a right one, and a form-feed
 * page-break row. Each sheet is written to a new temporary file and opened through the Open button
 * with a queued answer. setOptions first fills the left and right heading widths, the maxima box
 * and the persons per page. Expected rows are spelled out with b(n) blank runs so that every width
 * can be counted. Other tests cover cutting, how options are read as numbers, the per-page warning
 * label, and what option changes do after a cancelled opening.
 */
#include "gradesheet/window1.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// b(n) is a run of n blanks, used to spell out padding exactly.
QString b(int n) { return QString(n, u' '); }
// Character 12 is the form feed; each person's block ends with a row holding only it.
const QString kPageBreak(QChar(12));

// Reads column 0 of every row of the output list, in order.
QStringList outputRows(Window1* w)
{
    QStringList rows;
    for (qint64 i = 0; i < w->ListBox2()->RowCount(); ++i)
        rows.append(w->ListBox2()->CellTextAt(i, 0));
    return rows;
}

} // namespace

class TestFormatter : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_files = 0;
    Window1* window() { return Window1::Instance(); }

    void open(const QByteArray& sheet)
    {
        // Each call writes a fresh file name, so no opening reads a file an earlier test left
        // behind.
        const QString path = m_dir.filePath(QStringLiteral("sheet%1.csv").arg(++m_files));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sheet);
        f.close();
        testsupport::AnswerOpen(path);
        window()->PushButtonOpen()->Press();
        // Messages are never cleared in this class, so one error message from any opening fails
        // every later open() as well.
        QVERIFY(testsupport::Messages().isEmpty());
    }
    void setOptions(const QString& left, const QString& right, bool maxima, const QString& perPage = "1")
    {
        Window1* w = window();
        w->EditField2()->SetText(left);
        w->EditField3()->SetText(right);
        w->CheckBox1()->SetValue(maxima);
        w->EditField4()->SetText(perPage);
    }

private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
    }
    // Each test starts from widths 20 and 20, maxima on, and one person per page, unless it sets
    // its own options.
    void init() { setOptions("20", "20", true); }

    void workedExampleWithoutMaxima()
    {
        setOptions("20", "20", false);
        open("Name,HW1,HW2,Quiz\nAnn,8,9.5,17\n");
        const QStringList expected{
            b(5) + "Ann",
            "HW1" + b(21) + "8" + b(9) + "Quiz" + b(19) + "17",
            "HW2" + b(19) + "9.5" + b(34),
            kPageBreak,
        };
        // A grade row is heading padded to 20, grade right-aligned in 5, 9 blanks, then the right
        // pair of 20 and 5: 20 + 5 + 9 + 20 + 5 = 59. The HW2 row has no right column, so its tail
        // is 34 blanks.
        QCOMPARE(outputRows(window()), expected);
        QCOMPARE(expected[1].size(), 59);
        QCOMPARE(expected[2].size(), 59);
    }

    void workedExampleWithMaxima()
    {
        setOptions("20", "20", true);
        // With maxima on, the last row (Max) supplies the maximum shown after each grade as
        // "/max", and it also gets a block of its own.
        open("Name,HW1,HW2,Quiz\nAnn,8,9.5,17\nMax,10,10,20\n");
        const QStringList expected{
            b(5) + "Ann",
            "HW1" + b(21) + "8/10" + b(7) + "Quiz" + b(19) + "17/20" + b(3),
            "HW2" + b(19) + "9.5/10" + b(32),
            kPageBreak,
            b(5) + "Max",
            "HW1" + b(20) + "10/10" + b(7) + "Quiz" + b(19) + "20/20" + b(3),
            "HW2" + b(20) + "10/10" + b(32),
            kPageBreak,
        };
        QCOMPARE(outputRows(window()), expected);
        // On the HW1 row, the left pair with its maximum field is 3 + 21 + 4 + 7 = 35 characters
        // and the right pair is 4 + 19 + 5 + 3 = 31, making 66. The HW2 row has 20 + 5 + 10 for
        // the left and 25 blanks for the empty right half, making 60.
        QCOMPARE(expected[1].size(), 66);
        QCOMPARE(expected[2].size(), 60);

        // Turning the box off rebuilds at once: the maxima row is a person like any other.
        window()->CheckBox1()->SetValue(false);
        const QStringList rows = outputRows(window());
        // Two people times a name row, two grade rows and a break gives 8.
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[1], "HW1" + b(21) + "8" + b(9) + "Quiz" + b(19) + "17");
        QVERIFY(!rows.join(QString()).contains(u'/'));
    }

    void pairsColumnsByHalf_data()
    {
        QTest::addColumn<int>("nxmax");
        // Worked from the rows: there are nxmax / 2 grade rows, and the left column k + 2 pairs
        // with column k + 2 + nxmax / 2. With nxmax 5, 2 pairs with 4 and 3 with 5. With nxmax 4
        // the last partner, column 5, is beyond the sheet.
        QTest::addColumn<QList<int>>("rightColumns"); // one a grade row; left columns run 2, 3, ...
        QTest::newRow("1") << 1 << QList<int>{};
        QTest::newRow("2") << 2 << QList<int>{3};
        QTest::newRow("3") << 3 << QList<int>{3};
        QTest::newRow("4") << 4 << QList<int>{4, 5};
        QTest::newRow("5") << 5 << QList<int>{4, 5};
        QTest::newRow("6") << 6 << QList<int>{5, 6, 7};
        QTest::newRow("7") << 7 << QList<int>{5, 6, 7};
    }
    void pairsColumnsByHalf()
    {
        QFETCH(int, nxmax);
        QFETCH(QList<int>, rightColumns);
        setOptions("3", "3", false);
        QByteArray heading = "N", person = "P";
        for (int c = 2; c <= nxmax; ++c) {
            heading += ",H" + QByteArray::number(c);
            person += ",g" + QByteArray::number(c);
        }
        open(heading + "\n" + person + "\n" + person + "\n");
        const QStringList rows = outputRows(window());
        // Each block is its grade rows plus a name row and a break row. Maxima are off, so both
        // data rows get a block.
        const int perBlock = int(rightColumns.size()) + 2;
        QCOMPARE(rows.size(), 2 * perBlock);
        for (int k = 0; k < rightColumns.size(); ++k) {
            const QString& row = rows[1 + k];
            const int c = k + 2, r = rightColumns[k];
            // With width 3, the first 8 characters are the heading padded to 3 (the column numbers
            // are single digits) and the grade right-aligned in 5.
            QCOMPARE(row.left(8), "H" + QString::number(c) + b(1) + b(3) + "g" + QString::number(c));
            // Even nxmax: the right half of the last row is width + 5 blanks.
            const QString right = r <= nxmax ? "H" + QString::number(r) + b(4) + "g" + QString::number(r) : b(8);
            // The right pair starts after 8 + 9 characters. A partner beyond nxmax is 3 + 5 = 8
            // blanks.
            QCOMPARE(row.mid(8 + 9), right);
        }
        QCOMPARE(rows[perBlock - 1], kPageBreak);
    }

    void evenNxmaxRightHalfStaysEmptyBeyondTheBounds()
    {
        // A wider sheet first, whose column 201 must not show through later.
        setOptions("2", "2", true);
        // The 201-column sheet leaves something in column 201. The next sheet has 200 columns, so
        // its last grade row pairs column 101 with that stale column.
        QByteArray wide = "N";
        for (int c = 2; c <= 201; ++c)
            wide += ",W";
        open(wide + "\n" + wide + "\n");
        QByteArray heading = "N", row = "P", maxima = "M";
        for (int c = 2; c <= 200; ++c) {
            heading += ",h";
            row += ",1";
            maxima += ",9";
        }
        open(heading + "\n" + row + "\n" + maxima + "\n");
        QCOMPARE(window()->nxmax, 200);
        const QStringList rows = outputRows(window());
        // half is 200 / 2 + 1 = 101 rows, plus one break per person. With maxima on, both P and M
        // get a block: 2 × 102.
        QCOMPARE(rows.size(), 2 * 102);
        // Last grade row: column 101 on the left, the empty column 201 on the right, no slash after it.
        QCOMPARE(rows[100], "h " + b(4) + "1" + "/9" + b(4) + b(4) + b(2) + b(5));
    }

    void cutsHeadingsAndGrades()
    {
        setOptions("4", "0", true);
        open("Name,Homework1,Quiz\nAnn,100.25,\nMax,100.25,\n");
        const QStringList rows = outputRows(window());
        // Heading cut to its first 4, grade to its last 5, maximum to its first 5; the
        // right heading of width 0 leaves out, its empty grade is 5 blanks and no maximum follows.
        QCOMPARE(rows[1], "Home" + QStringLiteral("00.25") + "/100.2" + b(4) + b(5));
        // Width 4 + right width 0 + 20 = 24: grade 5, left maximum field 10, right grade 5.
        QCOMPARE(rows[1].size(), 4 + 0 + 20);

        // An empty maximum on the left is ten blanks.
        open("Name,A,B\nAnn,1,2\nMax,,7\n");
        // The right maximum "/7" is padded to 6, unlike the 10 of the left field.
        QCOMPARE(outputRows(window())[1], "A" + b(3) + b(4) + "1" + b(10) + b(4) + "2" + "/7    ");
    }

    void cutsByCharacterNotByUnit()
    {
        setOptions("2", "2", false);
        const QByteArray grin("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
        // Width 2 keeps two grins, which are four UTF-16 units. The grade keeps its last 5
        // characters, so "23456" remains and the grin goes.
        open("N," + grin + grin + grin + "\nAnn," + grin + "123456\n");
        const QString g = QString::fromUtf8(grin);
        QCOMPARE(outputRows(window())[1], g + g + "23456" + b(9) + b(2) + b(5));
        open("N,x\nAnn," + grin + grin + "\n");
        // Two grins in the grade count as two characters, so three blanks pad the grade to 5.
        QCOMPARE(outputRows(window())[1], "x " + b(3) + g + g + b(9) + b(2) + b(5));
    }

    void emptyLineIsAPersonAndLongNamesStayWhole()
    {
        setOptions("20", "20", false);
        const QByteArray longName(300, 'L');
        open("Name,HW1,HW2\n\n" + longName + ",1,2\n");
        const QStringList rows = outputRows(window());
        // The heading, the empty line and the long-named person make person 3. Each of the two
        // blocks has 3/2 + 1 = 2 rows plus a break, giving 6.
        QCOMPARE(rows.size(), 6);
        // The empty line's name row is just the 5-blank indent, and its grades are blank.
        QCOMPARE(rows[0], b(5));
        QCOMPARE(rows[1], "HW1" + b(17) + b(5) + b(9) + "HW2" + b(17) + b(5));
        QCOMPARE(rows[3], b(5) + QString::fromLatin1(longName));
    }

    void oneRowAfterTheHeadingIsAlsoTheMaximaRow()
    {
        setOptions("20", "20", true);
        open("Name,HW1\nAnn,8\n");
        // Ann is both a person and the maxima row, so her grade reads 8/8. The missing right
        // column is 20 + 5 blanks.
        QCOMPARE(outputRows(window()), (QStringList{b(5) + "Ann", "HW1" + b(17) + b(4) + "8" + "/8" + b(8) + b(25),
                                                    kPageBreak}));
    }

    void widthOptionsReadAsNumbers_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("heading");
        QTest::newRow("fraction truncated") << "4.9" << "Home";
        QTest::newRow("trailing letters") << "3abc" << "Hom";
        QTest::newRow("letters are 0") << "abc" << "";
        QTest::newRow("empty is 0") << "" << "";
        QTest::newRow("negative is 0") << "-5" << "";
        QTest::newRow("exponent") << "1e1" << "Homework1 ";
        // Both an enormous width and one written beyond a double's range give the heading followed
        // by 50 blanks.
        QTest::newRow("huge: heading and 50 blanks") << "1e300" << "Homework1" + b(50);
        QTest::newRow("beyond a double") << "1e999" << "Homework1" + b(50);
    }
    void widthOptionsReadAsNumbers()
    {
        QFETCH(QString, width);
        QFETCH(QString, heading);
        setOptions(width, "0", false);
        open("Name,Homework1\nAnn,8\n");
        // The right width is 0, so only the grade, the 9-blank gap and an empty 5-blank right
        // grade follow the left heading.
        QCOMPARE(outputRows(window())[1], heading + b(4) + "8" + b(9) + b(5));
    }

    void warningLabelThreshold_data()
    {
        QTest::addColumn<QString>("perPage");
        QTest::addColumn<bool>("shown");
        // half 3: 36 points a person.
        QTest::newRow("19 is exactly 684") << "19" << false;
        QTest::newRow("20") << "20" << true;
        QTest::newRow("19.5") << "19.5" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("negative") << "-40" << false;
        QTest::newRow("not a number") << "many" << false;
        QTest::newRow("too large for a double") << "1e999" << true;
    }
    void warningLabelThreshold()
    {
        QFETCH(QString, perPage);
        QFETCH(bool, shown);
        open("Name,HW1,HW2,Quiz\nAnn,8,9.5,17\n");
        // Setting the per-page field alone is enough to update the label; no reopening is needed.
        window()->EditField4()->SetText(perPage);
        QCOMPARE(window()->Label1()->Visible(), shown);
    }

    void headingOnlySheetStillSetsTheLabel()
    {
        setOptions("20", "20", true, "15");
        open("Name,A,B,C,D,E\n"); // half 4: 48 x 15 = 720
        // A heading-only sheet has person 1 and no output rows (person − 1 = 0 blocks), yet the
        // label is still set from nxmax.
        QCOMPARE(window()->person, 1);
        QCOMPARE(window()->ListBox2()->RowCount(), 0);
        QVERIFY(window()->Label1()->Visible());
        window()->EditField4()->SetText("14"); // 672: rebuilt, and hidden
        QVERIFY(!window()->Label1()->Visible());
    }

    void optionChangesIgnoredWhilePersonIsZero()
    {
        setOptions("20", "20", true, "1");
        open("Name,HW1,HW2,Quiz\nAnn,8,9.5,17\n");
        const QStringList before = outputRows(window());
        QVERIFY(!window()->Label1()->Visible());
        testsupport::AnswerOpen(std::nullopt);
        // A cancelled opening sets person to 0. After that, option changes leave both the output
        // list and the label as they were.
        window()->PushButtonOpen()->Press();
        QCOMPARE(window()->person, 0);
        setOptions("3", "3", false, "100");
        QCOMPARE(outputRows(window()), before);
        QVERIFY(!window()->Label1()->Visible());
    }
};

QTEST_MAIN(TestFormatter)
#include "tst_formatter.moc"
