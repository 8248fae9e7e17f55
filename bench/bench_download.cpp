// Downloads a large update archive through the update window from an HTTPS server on
// 127.0.0.1 at full speed, and prints how much the program's memory rose above idle
// at its peak and how long the window's event loop was held at the longest.
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_download [megabytes] [length|nolength|chunked]
//
// The server runs as a second copy of this program (so its memory is not counted),
// streams its body as the connection drains and ends by itself after a while.
#include "app/app.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "support/httpsserver.h"
#include "update/windowdownload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// The path the server scripts the generated archive body under; the update window has to request
// this path inside the served folder for the download to run.
const QString kArchivePath = QStringLiteral("/classes/programs/Tessary.app.zip");
// The server quits by itself after ten minutes, so a server process left behind still ends even if
// main exits early without killing it.
constexpr int kServerLifetimeMs = 10 * 60 * 1000;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKilobytes(const char* field)
{
    // Reads the Linux per-process status file; -1 comes back when it cannot be opened or the field
    // is absent.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the kernel's peak-RSS mark; false means the reset did not
    // happen, and main then falls back to sampling VmRSS.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Runs in the child process: it writes the authority file before printing the folder, so by the
// time main reads the folder line the certificate file is complete.
int serve(qint64 size, const QString& mode, const QString& authorityFile)
{
    testsupport::HttpsServer server;
    if (!server.Ready()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.Problem()));
        return 1;
    }
    server.Script(QStringLiteral("/classes/programs/tessary_version.txt"), {.body = "2.51 October 2, 2024"});
    // The "length" mode sends a length, "chunked" uses chunked encoding, and "nolength" uses
    // neither.
    server.Script(kArchivePath, {.sendLength = mode == QLatin1String("length"),
                                 .chunked = mode == QLatin1String("chunked"),
                                 .generatedSize = size});
    QFile ca(authorityFile);
    // A short write of the PEM counts as failure, so main never reads a partial certificate.
    if (!ca.open(QIODevice::WriteOnly) || ca.write(server.AuthorityPem()) != server.AuthorityPem().size())
        return 1;
    ca.close();
    std::printf("%s\n", qPrintable(server.Folder()));
    std::fflush(stdout);
    QTimer::singleShot(kServerLifetimeMs, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

// Whether the file holds exactly the server's bytes.
bool arrivedWhole(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != size)
        return false;
    // Compares in 4 MiB reads; for a 10 MiB file the reads start at 0, 4 and 8 MiB, and the last
    // one is min(4, 10-8) = 2 MiB.
    constexpr qint64 kStep = 4 * 1024 * 1024;
    for (qint64 at = 0; at < size; at += kStep)
        if (f.read(kStep) != testsupport::GeneratedBytes(at, std::min(kStep, size - at)))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The child is recognised by exactly five arguments with "--serve" first; it needs no GUI, so
    // a QCoreApplication is enough.
    if (argc == 5 && QByteArray(argv[1]) == "--serve") {
        QCoreApplication core(argc, argv);
        return serve(QByteArray(argv[2]).toLongLong(), QString::fromLatin1(argv[3]), QString::fromLocal8Bit(argv[4]));
    }

    QApplication application(argc, argv);
    // A non-numeric argument gives 0, which the size check below rejects.
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const QString mode = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("length");
    // The default 200 MB becomes 209,715,200 bytes.
    const qint64 size = megabytes * 1024 * 1024;
    if (size <= 0 || !QStringList({"length", "nolength", "chunked"}).contains(mode)) {
        std::fprintf(stderr, "usage: bench_download [megabytes] [length|nolength|chunked]\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString authority = dir.filePath(QStringLiteral("authority.pem"));
    QProcess server;
    // The server's stderr passes through to ours, while its stdout stays readable for the folder
    // line.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--serve"), QString::number(size), mode, authority});
    // Waits up to a minute for the server's first output, which is the folder line.
    if (!server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QString folder = QString::fromLatin1(server.readLine()).trimmed();

    // Messages are printed instead of shown, so the run never waits on a dialog.
    platform::Dialogs().message = [](const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    QString opened;
    auto& s = platform::System();
    s.hasNetworkConnection = [] { return true; };
    // The download lands in the temporary directory, and "opening" the result records the file's
    // path instead of launching anything.
    s.desktopFolder = [&] { return dir.path(); };
    s.openWithDefaultApplication = [&](const QString& file) {
        opened = file;
        return true;
    };
    s.updateSource = [&] { return folder; };
    // The certificate is reread on every call, so the update code trusts the server's freshly made
    // authority.
    s.extraCertificateAuthorities = [&] {
        QFile f(authority);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Startup::InitFileTypes();
    Startup::NewAppInstance();
    Startup::ApplicationAddMenuHandlers();
    App::Instance()->Event_Opening();
    App::Instance()->InvokeMenuHandler(QStringLiteral("Checkforupdates"));
    // The update check has to have opened the download window; a visible PushButton2 is taken to
    // mean a download was offered.
    auto* w = static_cast<WindowDownload*>(platform::Window::OpenInstance(QStringLiteral("WindowDownload.WindowDownload")));
    if (!w || !w->PushButton2()->Visible()) {
        std::fprintf(stderr, "no download offered\n");
        return 1;
    }
    QElapsedTimer settling;
    settling.start();
    // Lets the update check's own work finish before measuring, so that work is counted neither as
    // idle memory nor as an event-loop hold.
    while (settling.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The event loop's longest hold, seen two ways: a 10 ms timer's lateness, and how
    // long an event posted from another thread every 5 ms waits to be handled.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.nsecsElapsed();
    qint64 worstTimerGap = 0;
    qint64 worstTimerAt = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - lastTick > worstTimerGap) {
            worstTimerGap = now - lastTick;
            worstTimerAt = now;
        }
        lastTick = now;
    });
    std::atomic<bool> posting{true};
    qint64 worstPostedWait = 0;
    qint64 worstPostedAt = 0;
    QObject receiver;
    QThread* poster = QThread::create([&] {
        while (posting) {
            const qint64 sent = clock.nsecsElapsed();
            // The lambda is queued to an object of the main thread, so it runs there; sent is
            // captured by value, and the worst values are written only on the main thread.
            QMetaObject::invokeMethod(&receiver, [&, sent] {
                const qint64 now = clock.nsecsElapsed();
                if (now - sent > worstPostedWait) {
                    worstPostedWait = now - sent;
                    worstPostedAt = now;
                }
            }, Qt::QueuedConnection);
            QThread::msleep(5);
        }
    });

    // Idle memory is read before the peak reset, so the peak starts from this same resident size.
    const qint64 idleKb = statusKilobytes("VmRSS");
    const bool peakReset = resetPeak();
    qint64 sampledPeakKb = idleKb;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { sampledPeakKb = std::max(sampledPeakKb, statusKilobytes("VmRSS")); });

    // Resets the last tick so that setup time is not reported as a timer gap.
    lastTick = clock.nsecsElapsed();
    ticker.start(10);
    sampler.start(20);
    poster->start();
    const qint64 started = clock.nsecsElapsed();
    w->PushButton2()->Press();
    QElapsedTimer deadline;
    deadline.start();
    // The loop stops when the file is opened, the window closes, the download reports failure or
    // five minutes pass.
    while (opened.isEmpty() && platform::Window::OpenInstance(QStringLiteral("WindowDownload.WindowDownload"))
           && deadline.elapsed() < 5 * 60 * 1000) {
        if (w->StaticText1()->Text().startsWith(QStringLiteral("The download was unsuccessful")))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const double seconds = double(clock.nsecsElapsed() - started) / 1e9;
    ticker.stop();
    sampler.stop();
    // Clearing the flag before wait lets the poster leave its loop within one 5 ms sleep.
    posting = false;
    poster->wait();
    delete poster;
    // Handles posted events still queued; they may still raise worstPostedWait.
    QCoreApplication::processEvents();

    // VmHWM is used only when the reset succeeded; otherwise the 20 ms samples give the peak,
    // which can miss short spikes.
    const qint64 peakKb = peakReset ? statusKilobytes("VmHWM") : sampledPeakKb;
    // The download counts as whole only if the file was opened and every byte matches the
    // generated stream.
    const bool whole = !opened.isEmpty() && arrivedWhole(opened, size);
    std::printf("archive %lld MB (%s): %s in %.2f s (%.0f MB/s)\n", static_cast<long long>(megabytes),
                qPrintable(mode), whole ? "arrived whole" : "DID NOT ARRIVE WHOLE", seconds,
                double(megabytes) / seconds);
    std::printf("idle RSS %.1f MB, peak RSS %.1f MB: +%.1f MB over idle (%s)\n", idleKb / 1024.0, peakKb / 1024.0,
                (peakKb - idleKb) / 1024.0, peakReset ? "VmHWM" : "sampled every 20 ms");
    std::printf("longest gap between 10 ms timer ticks %.1f ms (at %.2f s); longest wait of a posted event %.1f ms "
                "(at %.2f s)\n",
                worstTimerGap / 1e6, (worstTimerAt - started) / 1e9, worstPostedWait / 1e6,
                (worstPostedAt - started) / 1e9);
    // Ends the server now instead of leaving it to its ten-minute lifetime.
    server.kill();
    server.waitForFinished(5000);
    return whole ? 0 : 1;
}
