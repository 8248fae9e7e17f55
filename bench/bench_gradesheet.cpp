// Opens and formats generated grade sheets through the main window, as a person
// would with the Open button, and prints how long it takes and how much memory the
// process needed at its peak.
#include "app/app.h"
#include "app/startup.h"
#include "gradesheet/window1.h"
#include "platform/dialogs.h"
#include "platform/listmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

struct Size {
    int people;
    int assignments;
};

// A heading row, one row a person (names with letters outside ASCII, grades of one
// to five characters) and a maxima row, tab-separated.
QByteArray makeSheet(const Size& size)
{
    static const char* const first[] = {"Zoë", "Jürgen", "Ñandú", "Łucja", "Chloé", "Søren", "Ana", "Bob"};
    static const char* const last[] = {"Müller", "García", "Dvořák", "O'Brien", "Ångström", "Smith", "Nguyễn"};
    std::mt19937 random(12345);
    QByteArray sheet = "Name";
    for (int c = 1; c <= size.assignments; ++c)
        sheet += "\tHW" + QByteArray::number(c);
    sheet += '\n';
    const char digits[] = "0123456789";
    for (int p = 0; p <= size.people; ++p) {
        if (p == size.people)
            sheet += "Max";
        else
            sheet += QByteArray(last[random() % 7]) + ", " + first[random() % 8] + " " + QByteArray::number(p);
        for (int c = 1; c <= size.assignments; ++c) {
            sheet += '\t';
            const int length = 1 + int(random() % 5);
            for (int k = 0; k < length; ++k)
                sheet += (k == 2 && length > 3) ? '.' : digits[random() % 10];
        }
        sheet += '\n';
    }
    return sheet;
}

// Lets the views take in their new rows, lay them out and paint.
void settle()
{
    platform::ListModel::FlushAll();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Startup::InitFileTypes();
    Startup::NewAppInstance();
    Startup::ApplicationAddMenuHandlers();
    App::Instance()->Event_Opening();
    Window1* w = Window1::Instance();
    settle();

    QTemporaryDir dir;
    QString chosen;
    platform::Dialogs().openFile = [&](const QStringList&) -> std::optional<QString> { return chosen; };
    platform::Dialogs().message = [](const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };

    // Sizes to run as PEOPLExCOLUMNS arguments; without any, the three sizes below.
    std::vector<Size> sizes;
    for (int i = 1; i < argc; ++i) {
        const QStringList parts = QString::fromLocal8Bit(argv[i]).split(u'x');
        bool peopleOk = false, columnsOk = false;
        const int people = parts.value(0).toInt(&peopleOk);
        const int columns = parts.size() == 2 ? parts[1].toInt(&columnsOk) : 0;
        if (!peopleOk || !columnsOk || people < 0 || columns < 0) {
            std::fprintf(stderr, "usage: bench_gradesheet [PEOPLExCOLUMNS ...], e.g. 10000x100 100000x100\n");
            return 2;
        }
        sizes.push_back({people, columns});
    }
    if (sizes.empty())
        sizes = {{100, 10}, {1000, 40}, {10000, 100}};

    std::printf("%-14s %10s %12s %10s %12s %10s %14s\n", "people x cols", "file MB", "open+fmt s", "MB/s",
                "output rows", "rebuild ms", "peak RSS MB");
    for (const Size& size : sizes) {
        const QByteArray sheet = makeSheet(size);
        chosen = dir.filePath(QStringLiteral("sheet-%1x%2.tsv").arg(size.people).arg(size.assignments));
        QFile file(chosen);
        if (!file.open(QIODevice::WriteOnly) || file.write(sheet) != sheet.size())
            return 1;
        file.close();
        const double megabytes = double(sheet.size()) / (1024.0 * 1024.0);

        std::vector<double> opens, rebuilds;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            w->PushButtonOpen()->Press();
            settle();
            opens.push_back(double(timer.nsecsElapsed()) / 1e9);

            // An option change, as a keystroke in the left width field would make it.
            timer.restart();
            w->EditField2()->SetText(run % 2 ? QStringLiteral("20") : QStringLiteral("21"));
            settle();
            rebuilds.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const double open = median(opens);
        std::printf("%-14s %10.2f %12.3f %10.1f %12lld %10.1f %14.1f\n",
                    qPrintable(QStringLiteral("%1 x %2").arg(size.people).arg(size.assignments)), megabytes, open,
                    megabytes / open, static_cast<long long>(w->ListBox2()->RowCount()), median(rebuilds),
                    peakMegabytes());
        std::fflush(stdout);
    }
    return 0;
}
