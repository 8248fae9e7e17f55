// Prints, to a PDF file, a grade sheet of two lines and many columns, through the main
// window as a person does: one person with a row for every two assignments, so one
// block of many rows. Reports the time of the print, the longest hold of the event
// loop during it, and how much the peak memory rose over the opening's.
#include "app/app.h"
#include "app/startup.h"
#include "gradesheet/window1.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/printing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const long columns = argc > 1 ? std::atol(argv[1]) : 200000;
    if (columns < 2) {
        std::fprintf(stderr, "usage: bench_print [columns, default 200000]\n");
        return 2;
    }
    Startup::InitFileTypes();
    Startup::NewAppInstance();
    Startup::ApplicationAddMenuHandlers();
    App::Instance()->Event_Opening();
    Window1* w = Window1::Instance();

    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("wide.csv"));
    {
        QFile f(sheet);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (const char* name : {"Name", "Max"}) {
            QByteArray line(name);
            for (long c = 1; c < columns; ++c)
                line += ",A" + QByteArray::number(qlonglong(c));
            f.write(line + '\n');
        }
    }
    platform::Dialogs().openFile = [&](const QStringList&) -> std::optional<QString> { return sheet; };
    platform::Dialogs().message = [](const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    const QString pdfPath = dir.filePath(QStringLiteral("wide.pdf"));
    platform::PrintDialogs().pageSetup = [](platform::PrinterSetup&) { return true; };
    platform::PrintDialogs().print = [&](platform::PrinterSetup& setup) -> std::unique_ptr<platform::PageContext> {
        auto pdf = std::make_shared<QPrinter>(QPrinter::HighResolution);
        pdf->setOutputFormat(QPrinter::PdfFormat);
        pdf->setOutputFileName(pdfPath);
        pdf->setPageLayout(setup.Printer()->pageLayout());
        return std::make_unique<platform::PageContext>(pdf);
    };

    w->processopen();
    const double openedPeak = peakMegabytes();

    // The longest time between two turns of the event loop while the print runs.
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(1);
    QObject::connect(&turns, &QTimer::timeout, &turns, [&] {
        longest = std::max(longest, sinceTurn.restart());
    });
    turns.start();
    sinceTurn.start();
    QElapsedTimer timer;
    timer.start();
    w->PushButtonPrint()->Press();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    longest = std::max(longest, sinceTurn.elapsed());
    turns.stop();

    std::printf("columns %ld, output rows %lld: print %.3f s, longest hold %lld ms, peak +%.1f MB over the opening's "
                "(%.1f MB), PDF %lld bytes\n",
                columns, static_cast<long long>(w->ListBox2()->RowCount()), seconds, static_cast<long long>(longest),
                peakMegabytes() - openedPeak, openedPeak, static_cast<long long>(QFile(pdfPath).size()));
    return 0;
}
