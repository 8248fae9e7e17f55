// Memory the system cannot give: the figures are read from the kernel's files (here a
// folder the test writes, standing for /proc and /sys), and an opening or a rebuild
// that would take what is left is stopped with the message running out of memory
// gives; printing and saving go on.
#include "gradesheet/window1.h"
#include "platform/application.h"
#include "platform/memoryguard.h"
#include "support/drive.h"
#include "support/printtest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using platform::MemoryGuard;

namespace {

constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 GiB = qint64(1) << 30;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Files of a system folder, by their path in it.
using Files = QMap<QString, QByteArray>;

QByteArray kB(qint64 bytes) { return QByteArray::number(bytes / 1024) + " kB"; }

// A system with this much memory and this much of it left, in no group with a limit.
void writeMachine(const QString& root, qint64 total, qint64 available)
{
    writeFile(root + "/proc/meminfo",
              "MemTotal:       " + kB(total) + "\nMemFree:        " + kB(available / 2)
                  + "\nMemAvailable:   " + kB(available) + "\nBuffers:          1024 kB\n");
}

// The process's resident memory, as the system counts it.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    qFatal("no VmRSS");
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_root;

    Window1* loaded(const QString& sheet)
    {
        testsupport::AnswerOpen(sheet);
        Window1* w = Window1::Instance();
        testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
        if (w->person < 2 || !testsupport::Messages().isEmpty())
            qFatal("the sheet did not load");
        return w;
    }

private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        printtest::InstallPrintSeams();
        testsupport::StartApplication();
    }
    void init()
    {
        testsupport::Messages().clear();
        m_root = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + "-"
                                + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
        MemoryGuard::SetSystemRoot(m_root);
    }
    void cleanup()
    {
        MemoryGuard::SetSystemRoot(QStringLiteral("/"));
        testsupport::CloseAllWindows();
    }

    // What is left is the tightest of the machine and every group the process runs
    // in, up to the top of the hierarchy, each with its own margin.
    void figuresAreRead_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("margin");

        const QByteArray meminfo = "MemTotal:        8388608 kB\nMemFree:         1048576 kB\n"
                                   "MemAvailable:    3145728 kB\nCached:           524288 kB\n";
        QTest::newRow("machine, no group limit")
            << Files{{"proc/meminfo", meminfo},
                                         {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
                                         {"proc/self/mountinfo",
                                          "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n"},
                                         {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
                                         {"sys/fs/cgroup/user.slice/memory.max", "max\n"}}
            << 3 * GiB << 512 * MiB;

        // Version 1, another controller on the same line, the hierarchical cache counts
        // and the group above with the value that means no limit.
        QTest::newRow("version 1 group, its file cache counted as free")
            << Files{
                   {"proc/meminfo", meminfo},
                   {"proc/self/cgroup", "5:devices:/\n4:cpu,memory:/box/job\n0::/\n"},
                   {"proc/self/mountinfo", "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
                                           "35 31 0:32 / /sys/fs/cgroup/mem\\040ory rw - cgroup cgroup rw,cpu,memory\n"
                                           "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
                   {"sys/fs/cgroup/mem ory/box/job/memory.limit_in_bytes", "2147483648\n"},
                   {"sys/fs/cgroup/mem ory/box/job/memory.usage_in_bytes", "1610612736\n"},
                   {"sys/fs/cgroup/mem ory/box/job/memory.stat",
                    "cache 1\nactive_file 1\ninactive_file 1\ntotal_active_file 104857600\n"
                    "total_inactive_file 314572800\n"},
                   {"sys/fs/cgroup/mem ory/box/memory.limit_in_bytes", "9223372036854771712\n"},
                   {"sys/fs/cgroup/mem ory/box/memory.usage_in_bytes", "1\n"}}
            << 2 * GiB - 1536 * MiB + 400 * MiB << 320 * MiB;

        // The group's own limit is loose; the one above it holds other processes too.
        QTest::newRow("version 2, the group above is tighter")
            << Files{
                   {"proc/meminfo", meminfo},
                   {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
                   {"proc/self/mountinfo", "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n"},
                   {"sys/fs/cgroup/user.slice/app.scope/memory.max", "4294967296\n"},
                   {"sys/fs/cgroup/user.slice/app.scope/memory.current", "104857600\n"},
                   {"sys/fs/cgroup/user.slice/memory.max", "1073741824\n"},
                   {"sys/fs/cgroup/user.slice/memory.current", "943718400\n"},
                   {"sys/fs/cgroup/user.slice/memory.stat", "anon 900000000\nfile 0\nactive_file 0\n"}}
            << 1 * GiB - 900 * MiB << 256 * MiB;

        // A container that mounts only its own part of the hierarchy.
        QTest::newRow("version 2, the mount shows the group's part only")
            << Files{
                   {"proc/meminfo", meminfo},
                   {"proc/self/cgroup", "0::/docker/abc\n"},
                   {"proc/self/mountinfo", "30 23 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
                   {"sys/fs/cgroup/memory.max", "536870912\n"},
                   {"sys/fs/cgroup/memory.current", "104857600\n"}}
            << 412 * MiB << 128 * MiB;

        QTest::newRow("nothing to read") << Files{} << qint64(-1) << qint64(0);
        QTest::newRow("a kernel without MemAvailable")
            << Files{{"proc/meminfo", "MemTotal:        8388608 kB\nMemFree:  1 kB\n"}}
            << qint64(-1) << qint64(0);
    }
    void figuresAreRead()
    {
        QFETCH(Files, files);
        QFETCH(qint64, left);
        QFETCH(qint64, margin);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            writeFile(m_root + "/" + it.key(), it.value());
        const MemoryGuard::Room room = MemoryGuard::Measure();
        QCOMPARE(room.left, left);
        QCOMPARE(room.margin, margin);
        QCOMPARE(room.Low(), left >= 0 && left < margin);
    }

    // The margin: a floor and a share of the memory, never more than a quarter of it.
    void marginLeavesTheDesktopRoom()
    {
        QCOMPARE(MemoryGuard::MarginOf(24 * GiB), 256 * MiB + 768 * MiB);
        QCOMPARE(MemoryGuard::MarginOf(1 * GiB), 256 * MiB);
        QCOMPARE(MemoryGuard::MarginOf(256 * MiB), 64 * MiB);
        QCOMPARE(MemoryGuard::MarginOf(0), qint64(0));
    }

    // The work stops with the message running out of memory gives, and the window
    // stays as that message leaves it; once memory is back, the next opening works.
    void workThatWouldTakeWhatIsLeftStops_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("message");
        QTest::newRow("opening, a file larger than what is left") << "before reading"
                                                                   << "The file is too large to open.";
        QTest::newRow("opening, memory runs short while reading") << "while reading"
                                                                   << "The file is too large to open.";
        // What is left stays above the margin, but growing the table copies more.
        QTest::newRow("opening, the table's growth would not fit") << "table growth"
                                                                    << "The file is too large to open.";
        // What is left stays above the margin, but the output list's next block would not.
        QTest::newRow("opening, the output's growth would not fit") << "list growth"
                                                                     << "The output is too large to build.";
        // 600,000 one-field lines: the table's list of rows grows past 32 MB at once.
        QTest::newRow("opening, the table's row list would not fit") << "row list"
                                                                      << "The file is too large to open.";
        // A heading of a million fields: what the rebuild keeps for each grade row's
        // headings takes more than the table.
        QTest::newRow("opening, the rebuild's headings would not fit") << "headings"
                                                                        << "The output is too large to build.";
        QTest::newRow("rebuild after an option change") << "rebuild" << "The output is too large to build.";
    }
    void workThatWouldTakeWhatIsLeftStops()
    {
        QFETCH(QString, when);
        QFETCH(QString, message);
        // 12,000 people of 100 grades: the table's places grow past 16 MB at once.
        const int people = when == "table growth" ? 12000
            : when == "list growth"                ? 3000
            : when == "row list"                   ? 599999
            : when == "headings"                   ? 1
                                                   : 2000;
        const int grades = when == "table growth" ? 100 : 40;
        QString sheet = m_dir.filePath(when + ".csv");
        if (when == "row list")
            writeFile(sheet, QByteArray("p\n").repeated(people + 1));
        else if (when == "headings")
            writeFile(sheet, "Name" + QByteArray(",h").repeated(999999) + "\nAnn,1\n");
        else
            testsupport::WriteSheet(sheet, people, grades);
        const qint64 size = QFileInfo(sheet).size();
        writeMachine(m_root, 8 * GiB, 4 * GiB);
        const qint64 margin = MemoryGuard::MarginOf(8 * GiB);

        Window1* w = Window1::Instance();
        if (when == "before reading") {
            writeMachine(m_root, 8 * GiB, margin + size / 2);
            testsupport::AnswerOpen(sheet);
            testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
            QCOMPARE(w->ListBox1()->RowCount(), 0);
        } else if (when == "row list" || when == "headings") {
            writeMachine(m_root, 8 * GiB, margin + size + (when == "row list" ? 32 : 20) * MiB);
            testsupport::AnswerOpen(sheet);
            testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
        } else if (when == "table growth") {
            writeMachine(m_root, 8 * GiB, margin + size + 8 * MiB);
            testsupport::AnswerOpen(sheet);
            testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
        } else if (when == "list growth") {
            // Long headings shown 60 wide make each output row some 100 bytes: 6.6 MB of
            // output from a 0.3 MB file, with a table under the size that is checked.
            QFile file(sheet);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            QByteArray heading = "Name";
            for (int c = 1; c <= grades; ++c)
                heading += ",Assignment " + QByteArray::number(c) + " of the autumn term marked in class";
            bytes.replace(0, bytes.indexOf('\n'), heading);
            file.resize(0);
            file.write(bytes);
            file.close();
            static_cast<QLineEdit*>(w->EditField2()->Widget())->setText(QStringLiteral("60"));
            static_cast<QLineEdit*>(w->EditField3()->Widget())->setText(QStringLiteral("60"));
            // Room for the table's 2 MB growth, not for the output's next 4 MB block.
            writeMachine(m_root, 8 * GiB, margin + file.size() + 3 * MiB);
            testsupport::AnswerOpen(sheet);
            testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
        } else if (when == "while reading") {
            // Once the file is being read, the rest of the memory goes elsewhere.
            QTimer ticker;
            ticker.setInterval(0);
            connect(&ticker, &QTimer::timeout, [&] {
                if (platform::Application::Busy()) {
                    writeMachine(m_root, 8 * GiB, margin - MiB);
                    ticker.stop();
                }
            });
            ticker.start();
            testsupport::AnswerOpen(sheet);
            testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
        } else {
            loaded(sheet);
            const qint64 rows = w->ListBox2()->RowCount();
            writeMachine(m_root, 8 * GiB, margin - MiB);
            // Far enough from the last yield that the rebuild's first one checks.
            QTest::qWait(20);
            QVERIFY(rows > 0);
            QTest::keyClick(static_cast<QLineEdit*>(w->EditField2()->Widget()), Qt::Key_0);
        }

        QCOMPARE(testsupport::Messages().size(), 1);
        const testsupport::Message told = testsupport::Messages().constFirst();
        QCOMPARE(told.title, QStringLiteral("Tessary"));
        QVERIFY2(told.text.startsWith(message), qPrintable(told.text));
        QVERIFY2(told.text.contains("not enough memory"), qPrintable(told.text));
        if (when != "rebuild")
            QVERIFY2(told.text.contains(QDir::toNativeSeparators(sheet)), qPrintable(told.text));
        // No part of a sheet or of an output is left to format, print or save.
        QVERIFY(!w->PushButtonPrint()->Visible());
        QVERIFY(!w->PushButtonSave()->Visible());
        if (when != "rebuild" && when != "before reading") {
            QCOMPARE(w->person, qint64(0));
            QCOMPARE(w->ListBox1()->RowCount(), 0);
        }
        if (when == "list growth" || when == "headings" || when == "rebuild")
            QCOMPARE(w->ListBox2()->RowCount(), 0);

        writeMachine(m_root, 8 * GiB, 4 * GiB);
        testsupport::Messages().clear();
        loaded(sheet);
        QCOMPARE(w->person, qint64(people + 1));
        QVERIFY(w->PushButtonSave()->Visible());
    }

    // An opening that runs short of memory half way gives back what it took: once the
    // message is up, the process holds little more than before the opening, and no
    // part of the sheet is left in the lists.
    void failedOpeningGivesItsMemoryBack_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while the lines are read") << "lines";
        QTest::newRow("while the output is built") << "output";
    }
    void failedOpeningGivesItsMemoryBack()
    {
        QFETCH(QString, when);
        // 200,000 people of 40 grades: some 35 MB of file, 200 MB of table.
        const QString sheet = testsupport::WriteSheet(m_dir.filePath("big.csv"), 200000, 40);
        writeMachine(m_root, 64 * GiB, 32 * GiB);
        Window1* w = Window1::Instance();
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, [&] {
            const bool late = when == "lines" ? w->ListBox1()->RowCount() > 180000 : w->ListBox2()->RowCount() > 2000000;
            if (platform::Application::Busy() && late) {
                writeMachine(m_root, 64 * GiB, MiB);
                ticker.stop();
            }
        });
        QTest::qWait(20);
        const qint64 before = residentBytes();
        ticker.start();
        testsupport::AnswerOpen(sheet);
        testsupport::ClickInWindow(w->PushButtonOpen()->Widget());
        const qint64 after = residentBytes();

        QCOMPARE(testsupport::Messages().size(), 1);
        QVERIFY2(testsupport::Messages().constFirst().text.contains("not enough memory"),
                 qPrintable(testsupport::Messages().constFirst().text));
        QCOMPARE(w->ListBox1()->RowCount(), 0);
        QCOMPARE(w->ListBox2()->RowCount(), 0);
        QCOMPARE(w->person, qint64(0));
        QVERIFY(!w->PushButtonSave()->Visible());
#if !defined(__SANITIZE_ADDRESS__)
        // (The address sanitizer holds freed memory back on purpose.)
        QVERIFY2(after - before < 100 * MiB,
                 qPrintable(QStringLiteral("%1 MB before, %2 MB after").arg(before / MiB).arg(after / MiB)));
#endif
    }

    // After a rebuild that ran out of memory there is nothing to print or save: a
    // click where Print or Save stood does nothing. Once a rebuild succeeds, Save
    // writes the whole output again.
    void nothingIsSavedOrPrintedAfterAFailedRebuild()
    {
        printtest::Reset();
        writeMachine(m_root, 8 * GiB, 4 * GiB);
        Window1* w = loaded(testsupport::WriteSheet(m_dir.filePath("small.csv"), 30, 6));
        QByteArray output;
        for (qint64 i = 0; i < w->ListBox2()->RowCount(); ++i)
            output += w->ListBox2()->CellTextAt(i, 0).toUtf8() + '\n';
        QWidget* window = w->NativeWindow();
        QWidget* save = w->PushButtonSave()->Widget();
        QWidget* print = w->PushButtonPrint()->Widget();
        const QPoint savePlace = save->mapTo(window, save->rect().center());
        const QPoint printPlace = print->mapTo(window, print->rect().center());
        auto* width = static_cast<QLineEdit*>(w->EditField2()->Widget());

        writeMachine(m_root, 8 * GiB, MemoryGuard::MarginOf(8 * GiB) - MiB);
        QTest::qWait(20);
        QTest::keyClick(width, Qt::Key_0);
        QCOMPARE(testsupport::Messages().size(), 1);
        QVERIFY(testsupport::Messages().constFirst().text.startsWith("The output is too large to build."));
        writeMachine(m_root, 8 * GiB, 4 * GiB);

        const QString saved = m_dir.filePath("Gradesheets.txt");
        QFile::remove(saved);
        testsupport::AnswerSave(saved);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, savePlace);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, printPlace);
        QVERIFY(!QFile::exists(saved));
        QCOMPARE(printtest::PageSetupsShown(), 0);
        QCOMPARE(testsupport::Messages().size(), 1);

        QTest::keyClick(width, Qt::Key_Backspace);
        QVERIFY(w->PushButtonSave()->Visible());
        QVERIFY(w->PushButtonPrint()->Visible());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, savePlace);
        QCOMPARE(testsupport::ReadAll(saved), output);
    }

    // Printing and saving read the output already built and hold one block or one
    // line at a time: short memory stops neither, and nothing is said.
    void printAndSaveAreNotStopped()
    {
        writeMachine(m_root, 8 * GiB, 4 * GiB);
        Window1* w = loaded(testsupport::WriteSheet(m_dir.filePath("small.csv"), 30, 6));
        QByteArray output;
        for (qint64 i = 0; i < w->ListBox2()->RowCount(); ++i)
            output += w->ListBox2()->CellTextAt(i, 0).toUtf8() + '\n';
        writeMachine(m_root, 8 * GiB, MiB);

        const QString saved = m_dir.filePath("Gradesheets.txt");
        testsupport::AnswerSave(saved);
        QTest::qWait(20);
        testsupport::ClickInWindow(w->PushButtonSave()->Widget());
        QCOMPARE(testsupport::ReadAll(saved), output);

        const QString pdf = m_dir.filePath("print.pdf");
        printtest::AnswerPageSetup(true);
        printtest::AnswerPrint(pdf);
        QTest::qWait(20);
        testsupport::ClickInWindow(w->PushButtonPrint()->Widget());
        const printtest::PdfText printed = printtest::ReadPdf(pdf);
        QVERIFY(printed.exists);
        QCOMPARE(printed.pages.size(), 30); // one person a sheet
        QVERIFY(testsupport::Messages().isEmpty());
    }
};

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
