/*
 * Tests how Window1 reads a sheet into its grade table. The cases cover splitting lines on tabs,
 * commas and quotes; line ends and text encodings; how the table's bounds grow and are reused;
 * sample exports from grading systems; very large or odd files; and files that cannot be opened at
 * all. Each case opens a file through the Open button, or the FileOpen menu handler, with a queued
 * answer. It then checks person, nxmax, the stored fields, the input list, the output list, the
 * Print and Save buttons, and the recorded messages.
 */
#include "app/app.h"
#include "gradesheet/window1.h"
#include "support/faults.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Truncates any earlier file of the same name. A failed or short write stops the whole test run
// with qFatal.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Opens the file through the Open button, as a person would.
void openThroughButton(Window1* w, const QString& path)
{
    testsupport::AnswerOpen(path);
    w->PushButtonOpen()->Press();
}

QStringList rowFields(const Window1* w, qint64 row)
{
    QStringList fields;
    // Reads fields from column 1 through the row's field count, so empty trailing fields come back
    // as empty strings.
    for (qint64 c = 1; c <= w->a.FieldCount(row); ++c)
        fields.append(w->a.Cell(c, row).toString());
    return fields;
}

QStringList listRows(platform::ListBox* list)
{
    QStringList rows;
    for (qint64 i = 0; i < list->RowCount(); ++i)
        rows.append(list->CellTextAt(i, 0));
    return rows;
}

// Everything the grade table holds for the current sheet, row by row.
QList<QStringList> table(const Window1* w)
{
    QList<QStringList> rows;
    // Only rows 1 to person are read, so rows left over from a longer earlier sheet stay out.
    for (qint64 r = 1; r <= w->person; ++r)
        rows.append(rowFields(w, r));
    return rows;
}

// One character outside the Basic Multilingual Plane, which takes two UTF-16 units.
const QString kGrin = QString::fromUcs4(U"\U0001F600");

} // namespace

class TestGradesheetInput : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    Window1* window() { return Window1::Instance(); }

private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
        QVERIFY(m_dir.isValid());
    }
    // Cleared before each test so that message counts start at zero.
    void init() { testsupport::Messages().clear(); }

    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("fields");
        // The rows show that while a tab remains in the line, a field runs to the next tab, commas
        // included; once no tab remains, commas split. A quoted field ends at its closing quote
        // and the character after it is dropped, a surrogate pair counting as one. Trailing white
        // space is trimmed before splitting.
        QTest::newRow("comma kept before a tab") << QByteArray("Last, First\t88\t91")
                                                 << QStringList{"Last, First", "88", "91"};
        QTest::newRow("comma splits once no tab remains") << QByteArray("Name\t88,5\t91,5")
                                                          << QStringList{"Name", "88,5", "91", "5"};
        QTest::newRow("tab wins over earlier comma") << QByteArray("Name,88\t91") << QStringList{"Name,88", "91"};
        QTest::newRow("tab, then commas, then tab") << QByteArray("a\tb,c\td") << QStringList{"a", "b,c", "d"};
        QTest::newRow("trailing commas kept") << QByteArray("Name,88,,") << QStringList{"Name", "88", "", ""};
        QTest::newRow("trailing tabs trimmed") << QByteArray("Name\t88\t\t") << QStringList{"Name", "88"};
        QTest::newRow("quoted then comma") << QByteArray("\"Last, First\",88") << QStringList{"Last, First", "88"};
        QTest::newRow("quoted then tab") << QByteArray("\"Last, First\"\t88") << QStringList{"Last, First", "88"};
        QTest::newRow("closed quote last adds a field") << QByteArray("Name,\"88\"") << QStringList{"Name", "88", ""};
        QTest::newRow("character after quote dropped") << QByteArray("\"ab\"cd,ef") << QStringList{"ab", "d", "ef"};
        QTest::newRow("doubled quote ends the field") << QByteArray("\"a\"\"b\",1") << QStringList{"a", "b\"", "1"};
        QTest::newRow("quote never closed") << QByteArray("\"Last, First\t88") << QStringList{"Last, First\t88"};
        QTest::newRow("quote inside a field") << QByteArray("ab\"cd,90") << QStringList{"ab\"cd", "90"};
        QTest::newRow("leading blank kept") << QByteArray(" Name,88") << QStringList{" Name", "88"};
        QTest::newRow("inner blanks kept") << QByteArray("a , b ,c") << QStringList{"a ", " b ", "c"};
        QTest::newRow("empty line") << QByteArray("") << QStringList{""};
        QTest::newRow("white space only") << QByteArray(" \t \xC2\xA0") << QStringList{""};
        QTest::newRow("lone quote") << QByteArray("\"") << QStringList{""};
        QTest::newRow("two quotes") << QByteArray("\"\"") << QStringList{"", ""};
        QTest::newRow("lone comma") << QByteArray(",") << QStringList{"", ""};
        QTest::newRow("non-ASCII") << QByteArray("Zo\xC3\xAB\xF0\x9F\x98\x80,9\t\xC3\xA9")
                                   << QStringList{"Zoë" + kGrin + ",9", "é"};
        QTest::newRow("pair after a quote dropped whole") << QByteArray("\"x\"\xF0\x9F\x98\x80y,1")
                                                          << QStringList{"x", "y", "1"};
    }
    void splitsLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, fields);
        Window1* w = window();
        openThroughButton(w, writeFile(m_dir, "line.csv", line + "\n"));
        QVERIFY(testsupport::Messages().isEmpty());
        QCOMPARE(w->person, 1);
        // nxmax equals the field count of the only line.
        QCOMPARE(w->nxmax, fields.size());
        QCOMPARE(rowFields(w, 1), fields);
        // The column just past the last field reads empty.
        QCOMPARE(w->a.Cell(fields.size() + 1, 1).toString(), QString());
        // The input list shows the line trimmed, otherwise unchanged.
        QCOMPARE(w->ListBox1()->RowCount(), 1);
        const QString shown = w->ListBox1()->CellTextAt(0, 0);
        QVERIFY(shown.isEmpty() || !shown.back().isSpace());
        // The shown line must have no trailing white space and must be a prefix of the raw line,
        // so only trailing white space was removed.
        QVERIFY(QString::fromUtf8(line).startsWith(shown));
    }

    void emptyFileGivesNoRows()
    {
        Window1* w = window();
        openThroughButton(w, writeFile(m_dir, "empty.csv", ""));
        QCOMPARE(w->person, 0);
        QCOMPARE(w->nxmax, 0);
        QCOMPARE(w->ListBox1()->RowCount(), 0);
        QCOMPARE(w->ListBox2()->RowCount(), 0);
        // An empty file leaves Print and Save visible, unlike a cancel, which hides them.
        QVERIFY(w->PushButtonPrint()->Visible());
        QVERIFY(w->PushButtonSave()->Visible());
    }

    void finalLineEndAddsNoRowButEmptyLineDoes()
    {
        Window1* w = window();
        openThroughButton(w, writeFile(m_dir, "ends.csv", "Name,HW1\nAnn,8\n\n"));
        QCOMPARE(w->person, 3);
        QCOMPARE(listRows(w->ListBox1()), (QStringList{"Name,HW1", "Ann,8", ""}));
        // The final line end adds no row, but the empty line before it is a row holding one empty
        // field.
        QCOMPARE(rowFields(w, 3), QStringList{""});
    }

    void growsPastTheBoundsAndForgetsWiderSheets()
    {
        Window1* w = window();
        QByteArray wide;
        for (int r = 1; r <= 45; ++r) {
            QByteArrayList cells;
            const int count = r == 7 ? 160 : 3;
            for (int c = 1; c <= count; ++c)
                cells.append(QByteArray::number(r * 1000 + c));
            wide += cells.join('\t') + "\n";
        }
        openThroughButton(w, writeFile(m_dir, "wide.tsv", wide));
        QCOMPARE(w->person, 45);
        QCOMPARE(w->nxmax, 160);
        QCOMPARE(w->a.RowBound(), 45);
        QCOMPARE(w->a.ColumnBound(), 160);
        QCOMPARE(w->a.Cell(160, 7).toString(), QStringLiteral("7160"));
        QCOMPARE(w->a.Cell(151, 7).toString(), QStringLiteral("7151"));
        QCOMPARE(w->a.Cell(3, 45).toString(), QStringLiteral("45003"));
        QCOMPARE(w->a.Cell(1, 1).toString(), QStringLiteral("1001"));
        QCOMPARE(w->a.Cell(161, 7).toString(), QString());
        QCOMPARE(w->a.Cell(1, 46).toString(), QString());
        // Cells past the bounds and indices of 0 or below read empty.
        QCOMPARE(w->a.Cell(-1, 0).toString(), QString());

        openThroughButton(w, writeFile(m_dir, "narrow.csv", "H,A\nAnn,1\n"));
        QCOMPARE(w->person, 2);
        QCOMPARE(w->nxmax, 2);
        // The bounds stay; nothing of the wider, longer sheet shows.
        QCOMPARE(w->a.RowBound(), 45);
        QCOMPARE(w->a.ColumnBound(), 160);
        QCOMPARE(w->a.Cell(3, 1).toString(), QString());
        QCOMPARE(w->a.Cell(160, 7).toString(), QString());
        QCOMPARE(w->a.Cell(1, 3).toString(), QString());
        QCOMPARE(table(w), (QList<QStringList>{{"H", "A"}, {"Ann", "1"}}));
    }

    void samplesLoad_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<qint64>("nxmax");
        QTest::newRow("04") << "04-moodle-assignment-worksheet.csv" << qint64(6) << qint64(8);
        QTest::newRow("05") << "05-moodle-rubric-plugin-export.csv" << qint64(8) << qint64(18);
        QTest::newRow("06") << "06-apogee-moodle-semicolon.csv" << qint64(46) << qint64(1);
        QTest::newRow("07") << "07-blackboard-offline-upload.tsv" << qint64(10) << qint64(5);
        QTest::newRow("08") << "08-sakai-gradebook2-export.csv" << qint64(19) << qint64(42);
        QTest::newRow("11") << "11-spanish-names-utf8.csv" << qint64(81) << qint64(4);
        QTest::newRow("12") << "12-excel-windows-crlf-no-heading.csv" << qint64(5) << qint64(12);
        QTest::newRow("13") << "13-mixed-eol-space-separated.txt" << qint64(11) << qint64(1);
        QTest::newRow("14") << "14-mac-excel-cr-only.csv" << qint64(101) << qint64(3);
    }
    void samplesLoad()
    {
        QFETCH(QString, file);
        QFETCH(qint64, lines);
        QFETCH(qint64, nxmax);
        Window1* w = window();
        openThroughButton(w, testsupport::SamplePath(file));
        QVERIFY(testsupport::Messages().isEmpty());
        QCOMPARE(w->person, lines);
        QCOMPARE(w->nxmax, nxmax);
        // The input list has one row per line of the sample.
        QCOMPARE(w->ListBox1()->RowCount(), lines);
        for (qint64 i = 0; i < lines; ++i) {
            const QString row = w->ListBox1()->CellTextAt(i, 0);
            QVERIFY(!row.contains(u'\r') && !row.contains(u'\n'));
            // Neither carriage returns nor line feeds are left in a shown line, and no U+FFFD
            // replacement character appears, so the decoding lost nothing.
            QVERIFY(!row.contains(QChar(0xFFFD)));
        }
    }

    void accentsSurviveInTheUtf8Sample()
    {
        Window1* w = window();
        openThroughButton(w, testsupport::SamplePath("11-spanish-names-utf8.csv"));
        const QString all = listRows(w->ListBox1()).join(u'\n');
        for (const char16_t* accent : {u"á", u"é", u"í", u"ñ", u"ó", u"ú", u"Á"})
            QVERIFY2(all.contains(QStringView(accent)), qPrintable(QString::fromUtf16(accent)));
    }

    void encodingsGiveTheSameTable()
    {
        // Mixes tab and comma lines and a quoted field. The third row, "Ñandú",8, splits on the
        // comma because it has no tab.
        const QString sheet = QStringLiteral("Name\tHW1\tQuiz\nMüller, Zoë\t9,5\t€17\n\"Ñandú\",8\n");
        QByteArray utf8 = sheet.toUtf8();
        // The same text with a UTF-8 byte order mark and CRLF line ends.
        QByteArray bomCrlf = "\xEF\xBB\xBF" + QByteArray(utf8).replace("\n", "\r\n");
        QByteArray utf16le("\xFF\xFE", 2);
        // UTF-16LE written by hand, low byte first. Every character of the sheet is a single
        // UTF-16 unit.
        for (QChar c : sheet)
            utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        // A hand-written single-byte Windows-1252 version, expected to decode to the same table.
        QByteArray cp1252("Name\tHW1\tQuiz\nM\xFCller, Zo\xEB\t9,5\t\x80" "17\n\"\xD1" "and\xFA\",8\n");
        QByteArray crOnly = QByteArray(utf8).replace("\n", "\r");

        Window1* w = window();
        openThroughButton(w, writeFile(m_dir, "utf8.tsv", utf8));
        const QList<QStringList> expected = table(w);
        const QStringList expectedLines = listRows(w->ListBox1());
        QCOMPARE(expected, (QList<QStringList>{{"Name", "HW1", "Quiz"},
                                               {"Müller, Zoë", "9,5", "€17"},
                                               {"Ñandú", "8"}}));
        const QList<QPair<QString, QByteArray>> variants{
            {"bom-crlf", bomCrlf}, {"utf16le", utf16le}, {"cp1252", cp1252}, {"cr", crOnly}};
        // Each variant must give the same fields, the same input list and the same nxmax as the
        // plain UTF-8 file.
        for (const auto& [name, bytes] : variants) {
            openThroughButton(w, writeFile(m_dir, name + ".tsv", bytes));
            QCOMPARE(table(w), expected);
            QCOMPARE(listRows(w->ListBox1()), expectedLines);
            QCOMPARE(w->nxmax, 3);
        }
    }

    void openingTwiceGivesTheSame()
    {
        Window1* w = window();
        const QString path = testsupport::SamplePath("08-sakai-gradebook2-export.csv");
        openThroughButton(w, path);
        const auto firstTable = table(w);
        const auto firstOutput = listRows(w->ListBox2());
        openThroughButton(w, path);
        QCOMPARE(table(w), firstTable);
        QCOMPARE(listRows(w->ListBox2()), firstOutput);
    }

    void cancellingKeepsTheOutputAndHidesTheButtons()
    {
        Window1* w = window();
        openThroughButton(w, writeFile(m_dir, "keep.csv", "Name,HW1\nAnn,8\nMax,10\n"));
        const QStringList output = listRows(w->ListBox2());
        QVERIFY(!output.isEmpty());
        testsupport::AnswerOpen(std::nullopt);
        w->PushButtonOpen()->Press();
        // The chooser must offer tsv, csv and txt files, even though this opening is cancelled.
        const QString filters = testsupport::LastOpenFilters().join(u';');
        QVERIFY2(filters.contains("*.tsv") && filters.contains("*.csv") && filters.contains("*.txt"),
                 qPrintable(filters));
        QCOMPARE(w->person, 0);
        QCOMPARE(w->ListBox1()->RowCount(), 0);
        QVERIFY(!w->PushButtonPrint()->Visible());
        QVERIFY(!w->PushButtonSave()->Visible());
        // A cancel clears person and the input list and hides Print and Save, but keeps the old
        // output list and shows no message.
        QCOMPARE(listRows(w->ListBox2()), output);
        QVERIFY(testsupport::Messages().isEmpty());
    }

    void unopenableFilesAreReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("throughMenu");
        // strerror gives the system's own text, which the message has to contain.
        const auto why = [](int code) { return QString::fromLocal8Bit(strerror(code)); };
        QTest::newRow("missing") << "gone.csv" << why(ENOENT) << false;
        QTest::newRow("folder") << "afolder" << why(EISDIR) << false;
        QTest::newRow("no permission") << "locked.csv" << why(EACCES) << false;
        QTest::newRow("missing, from the menu") << "gone.csv" << why(ENOENT) << true;
        // A pipe would block the opening until a writer came, a device never ends.
        QTest::newRow("named pipe") << "pipe.csv" << "Not a regular file" << false;
        QTest::newRow("device") << "/dev/null" << "Not a regular file" << false;
        QTest::newRow("socket") << "socket.csv" << "Not a regular file" << false;
        QTest::newRow("too large for the memory") << "huge.csv" << "not enough memory" << false;
    }
    void unopenableFilesAreReported()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QFETCH(bool, throughMenu);
        if (name == "locked.csv" && geteuid() == 0)
            QSKIP("permissions do not stop root");
        // The huge-file row is skipped where AddressSpaceLimit says it does not apply.
        const bool huge = name == "huge.csv";
        if (huge && !testsupport::AddressSpaceLimit::Applies())
            QSKIP("no address space limit under the address sanitizer");
        // Every fixture is made on every row, whichever one is under test. The fifo is made only
        // when an earlier row has not already made it.
        QDir(m_dir.path()).mkdir("afolder");
        const QString locked = writeFile(m_dir, "locked.csv", "x\n");
        QFile::setPermissions(locked, QFileDevice::Permissions());
        const QString pipe = m_dir.filePath("pipe.csv");
        QVERIFY(QFile::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        // Should the opening wait for a writer, one comes and goes, so that the
        // test fails rather than hangs.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            while (!done) {
                // A non-blocking write-only open of a fifo fails until a reader has it open, so
                // the thread retries every 20 ms. Once the program opens the pipe for reading,
                // this open succeeds and the close at once lets a blocked read see end of file.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // Stops and joins the thread on every exit, including a failed check. Destroying a
        // joinable std::thread would terminate the process.
        const auto stopWriter = qScopeGuard([&] {
            done = true;
            writer.join();
        });
        testsupport::UnixSocket socket(m_dir.filePath("socket.csv"));
        if (huge) {
            QFile sparse(m_dir.filePath(name));
            // qint64(20) << 30 is a 20 GiB file, made by resizing without writing any data.
            QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(20) << 30));
        }

        Window1* w = window();
        // A good sheet is opened first, so the test can check what a failed opening keeps from it.
        openThroughButton(w, writeFile(m_dir, "before.csv", "Name,HW1\nAnn,8\nMax,10\n"));
        const QStringList output = listRows(w->ListBox2());
        const qint64 nxmaxBefore = w->nxmax;

        // A name with a leading slash, such as /dev/null, is used as it stands.
        const QString path = name.startsWith(u'/') ? name : m_dir.filePath(name);
        testsupport::AnswerOpen(path);
        {
            std::optional<testsupport::AddressSpaceLimit> limit;
            // rlim_t(1) << 30 is 1,073,741,824. The limit lives only inside these braces, so the
            // checks below run without it.
            if (huge)
                limit.emplace(rlim_t(1) << 30);
            if (throughMenu)
                QVERIFY(App::Instance()->InvokeMenuHandler(QStringLiteral("FileOpen")));
            else
                w->PushButtonOpen()->Press();
        }

        QCOMPARE(testsupport::Messages().size(), 1);
        const auto message = testsupport::Messages().constFirst();
        QCOMPARE(message.title, QStringLiteral("Tessary"));
        QVERIFY2(message.text.contains(path), qPrintable(message.text));
        QVERIFY2(message.text.contains(reason), qPrintable(message.text));
        QVERIFY2(message.text.startsWith(huge ? "The file is too large to open." : "The file could not be opened."),
                 qPrintable(message.text));
        QCOMPARE(w->person, 0);
        QCOMPARE(w->ListBox1()->RowCount(), 0);
        QVERIFY(!w->PushButtonPrint()->Visible());
        QVERIFY(!w->PushButtonSave()->Visible());
        // A failure clears person and the input list and hides Print and Save, yet nxmax, the
        // stored Ann cell and the output list from the earlier sheet remain.
        QCOMPARE(w->nxmax, nxmaxBefore);
        QCOMPARE(w->a.Cell(1, 2).toString(), QStringLiteral("Ann"));
        QCOMPARE(listRows(w->ListBox2()), output);

        // The application goes on, and the next opening works.
        openThroughButton(w, writeFile(m_dir, "after.csv", "H,A\nBo,7\n"));
        // The next opening succeeds and adds no message, so the count stays at 1.
        QCOMPARE(testsupport::Messages().size(), 1);
        QCOMPARE(w->person, 2);
        QVERIFY(w->PushButtonPrint()->Visible());
        QVERIFY(w->PushButtonSave()->Visible());
    }

    void bigAndStrangeFilesLoad_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<qint64>("nxmax");

        QByteArray longLine(50 * 1024 * 1024, 'x');
        // Commas at 1000 and every 1,000,000 bytes after, below 52,428,800, number 53. The line
        // therefore has 54 fields.
        for (qsizetype i = 1000; i < longLine.size(); i += 1000000)
            longLine[i] = ',';
        QTest::newRow("one line of 50 MB") << longLine << qint64(1) << qint64(longLine.count(',') + 1);

        QByteArray manyLines;
        manyLines.reserve(8 * 1000000);
        // A million one-field lines, each at most 6 bytes, fit in the reserved 8 MB.
        for (int i = 0; i < 1000000; ++i)
            manyLines += "p" + QByteArray::number(i % 9973) + "\n";
        QTest::newRow("1,000,000 short lines") << manyLines << qint64(1000000) << qint64(1);

        QByteArray wide;
        for (int c = 0; c < 20000; ++c)
            wide += (c ? "," : "") + QByteArray::number(c);
        wide += "\nAnn,1,2\nMax,3,4\n";
        QTest::newRow("a line of 20,000 fields") << wide << qint64(3) << qint64(20000);

        QByteArray binary;
        // Pseudo-random bytes from a multiplicative hash of the index. Their line and field counts
        // of −1 mean that only the consistency checks below apply.
        for (int i = 0; i < 1 << 20; ++i)
            binary += char((i * 2654435761u) >> 13);
        QTest::newRow("binary bytes and NULs") << binary << qint64(-1) << qint64(-1);
        QTest::newRow("lone BOM") << QByteArray("\xEF\xBB\xBF") << qint64(0) << qint64(0);
        // CRLF, LF, CR and CRLF are four line ends, which give four empty lines of one field each.
        QTest::newRow("only line ends") << QByteArray("\r\n\n\r\r\n") << qint64(4) << qint64(1);
        QTest::newRow("quotes only") << QByteArray(100000, '"') << qint64(1) << qint64(33334);
    }
    void bigAndStrangeFilesLoad()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, lines);
        QFETCH(qint64, nxmax);
        Window1* w = window();
        openThroughButton(w, writeFile(m_dir, "big.txt", bytes));
        QVERIFY(testsupport::Messages().isEmpty());
        // Exact counts are checked only when the data row gives them.
        if (lines >= 0) {
            QCOMPARE(w->person, lines);
            QCOMPARE(w->nxmax, nxmax);
        }
        QCOMPARE(w->ListBox1()->RowCount(), w->person);
        QVERIFY(w->PushButtonSave()->Visible());
        // Every row is a name row, its grade rows and a page break.
        const qint64 half = w->nxmax / 2 + 1;
        // With 20,000 fields, half is 10,001, and each of the two people after the heading gets
        // 10,002 rows: 20,004 in all. When person is 0, max gives 0.
        QCOMPARE(w->ListBox2()->RowCount(), std::max<qint64>(w->person - 1, 0) * (half + 1));
        // Opening an empty file releases the memory held by the big table before the next data row
        // runs.
        openThroughButton(w, writeFile(m_dir, "big.txt", "")); // let the memory go
    }
};

QTEST_MAIN(TestGradesheetInput)
#include "tst_gradesheet_input.moc"
