#include "platform/http.h"

#include "platform/application.h"
#include "platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// What a download may hold in memory before the network waits for it, and so the
// most that one turn of the event loop moves into the file: a megabyte takes about
// a millisecond to write, and keeps a fast local link near its full speed.
constexpr qint64 kReadBuffer = 1024 * 1024;
// What arrives is written to the file in blocks of about this size: slices come in
// a few kilobytes each, and a system call for each would cost more than the copy.
constexpr qint64 kWriteBlock = 64 * 1024;

int toMilliseconds(double seconds)
{
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

QNetworkRequest makeRequest(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QByteArray extra = System().extraCertificateAuthorities ? System().extraCertificateAuthorities() : QByteArray();
    if (!extra.isEmpty())
        tls.addCaCertificates(QSslCertificate::fromData(extra, QSsl::Pem));
    request.setSslConfiguration(tls);
    // Redirects are followed, never from HTTPS down to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QVariant statusOf(const QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); }

// A reply came when the server answered with a status, whatever the status: errors
// that only restate an HTTP status (content and server errors) are answers too.
bool answered(const QNetworkReply* reply)
{
    if (!statusOf(reply).isValid())
        return false;
    const int e = reply->error();
    return e == QNetworkReply::NoError || (e >= 201 && e <= 299) || (e >= 401 && e <= 499);
}

QString describeStatus(const QNetworkReply* reply)
{
    QString reason = QStringLiteral("HTTP status %1").arg(statusOf(reply).toInt());
    const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!phrase.isEmpty())
        reason += QLatin1Char(' ') + phrase;
    return reason;
}

// The last step of a download: the whole archive made durable and put in place,
// on a worker thread, since on a slow disk that takes seconds. It owns what it works
// on, so that whoever started it may go away while it runs.
struct Commit {
    std::unique_ptr<QSaveFile> file;
    bool done = false;
    QString failure;
    QString reason;

    void run()
    {
        // The file's own commit passes over a failed sync; a disk that could not keep
        // the archive must be told, as a failed write is.
        const int synced = ::fdatasync(file->handle());
        const int error = errno;
        if (synced != 0 && error != EINVAL && error != ENOTSUP) {
            failure = QStringLiteral("The download could not be written to the disk.");
            reason = QString::fromLocal8Bit(std::strerror(error));
            file->cancelWriting();
            file->commit();
            return;
        }
        done = file->commit();
        if (!done) {
            failure = QStringLiteral("The download could not be saved.");
            reason = file->errorString();
        }
    }
};

// Commits still running. Nobody waits for one while a window is up; the process
// waits for those left only once its windows are gone, so that an archive is never
// left half renamed.
std::vector<QThread*>& runningCommits()
{
    static std::vector<QThread*> threads;
    return threads;
}

void forgetCommit(QThread* thread)
{
    auto& threads = runningCommits();
    threads.erase(std::remove(threads.begin(), threads.end(), thread), threads.end());
}

void finishCommitsAtExit()
{
    for (QThread* thread : std::exchange(runningCommits(), {})) {
        thread->wait();
        delete thread;
    }
}

// Runs the commit on its own thread; `done` runs on the main thread once it has
// ended, with `context` still there. Everything that hears the end is connected
// before the thread starts: a commit on a fast disk can end before start() returns.
void startCommit(const std::shared_ptr<Commit>& commit, QObject* context, std::function<void()> done)
{
    static const bool registered = [] {
        qAddPostRoutine(finishCommitsAtExit);
        return true;
    }();
    Q_UNUSED(registered);
    QThread* thread = QThread::create([commit] { commit->run(); });
    runningCommits().push_back(thread);
    QObject::connect(thread, &QThread::finished, context, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        forgetCommit(thread);
        thread->deleteLater();
    });
    thread->start();
}

} // namespace

struct HTTPSocket::Impl {
    HTTPSocket* self = nullptr;
    // Each client its own manager: a manager reuses its TLS connections, so trust
    // must never be shared between clients.
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();

    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> file;
    // Arrived, reported, and not yet written to the file.
    QByteArray pending;
    QString url;
    QString destination;
    qint64 received = 0;
    bool boundToWindow = false;
    bool drainPending = false;
    // Set while the finished file is made durable on a worker thread; each transfer
    // has its own number so that a late word from an earlier one is ignored.
    std::shared_ptr<Commit> committing;
    quint64 transfer = 0;

    ProgressHandler progressed;
    FileReceivedHandler fileReceived;
    ErrorHandler failed;

    bool stillWanted() const { return !boundToWindow || (self->Owner() && self->Owner()->IsOpen()); }

    void dropReply()
    {
        if (QNetworkReply* r = reply) {
            reply = nullptr;
            r->disconnect();
            r->abort();
            r->deleteLater();
        }
    }

    // Forgets the running transfer at once: the reply is stopped without a word, and
    // the temporary file goes unless it is being committed. A commit under way goes
    // on by itself; what it comes to is no longer told.
    void drop()
    {
        dropReply();
        committing.reset();
        if (file) {
            file->cancelWriting();
            file.reset();
        }
        pending.clear();
        received = 0;
        drainPending = false;
        ++transfer;
    }

    qint64 expectedLength() const
    {
        const QVariant length = reply ? reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        return length.isValid() ? length.toLongLong() : -1;
    }

    bool successStatus() const
    {
        const int status = reply ? statusOf(reply).toInt() : 0;
        return status >= 200 && status <= 299;
    }

    void fail(const RuntimeError& error)
    {
        drop();
        if (failed)
            Application::Dispatch([&] { failed(error); }, self->Owner());
    }

    // Writes what is pending to the temporary file. False when it could not be
    // written: the transfer is over and the error told.
    bool writePending()
    {
        // A write that falls short is followed by one that tells why.
        for (qint64 written = 0; written < pending.size();) {
            const qint64 n = file->write(pending.constData() + written, pending.size() - written);
            if (n <= 0) {
                const QString reason = file->errorString();
                fail(IOError(QStringLiteral("The download could not be written."),
                             QDir::toNativeSeparators(destination), reason));
                return false;
            }
            written += n;
        }
        pending.resize(0);
        return true;
    }

    // Moves at most one read buffer's worth of what has arrived towards the temporary
    // file and reports it. False when the transfer is over: the file could not be
    // written, or the progress handler cancelled it.
    bool storeSlice()
    {
        const QByteArray chunk = reply->read(kReadBuffer);
        if (chunk.isEmpty() || !successStatus())
            return true;
        pending.append(chunk);
        if (pending.size() >= kWriteBlock && !writePending())
            return false;
        received += chunk.size();
        if (!progressed)
            return true;
        const quint64 current = transfer;
        const qint64 soFar = received;
        const qint64 total = expectedLength();
        const ReceivedData data(chunk);
        Application::Dispatch([&] { progressed(soFar, total, data); }, self->Owner());
        return current == transfer;
    }

    void onReadyRead()
    {
        if (!reply)
            return;
        if (!stillWanted()) {
            drop();
            return;
        }
        if (!storeSlice())
            return;
        // Whatever is left waits for the next turn, so clicks and painting come in between.
        if (reply->bytesAvailable() > 0 && !drainPending) {
            drainPending = true;
            const quint64 current = transfer;
            QTimer::singleShot(0, manager.get(), [this, current] {
                if (current != transfer)
                    return;
                drainPending = false;
                onReadyRead();
            });
        }
    }

    void onFinished()
    {
        if (!stillWanted()) {
            drop();
            return;
        }
        while (reply->bytesAvailable() > 0)
            if (!storeSlice())
                return;
        const qint64 expected = expectedLength();
        if (reply->error() != QNetworkReply::NoError && !answered(reply)) {
            fail(HTTPError(QStringLiteral("The download was unsuccessful."), url, reply->errorString(),
                           reply->error()));
            return;
        }
        if (!successStatus()) {
            fail(HTTPError(QStringLiteral("The download was unsuccessful."), url, describeStatus(reply),
                           statusOf(reply).toInt()));
            return;
        }
        if (reply->error() != QNetworkReply::NoError || (expected >= 0 && received != expected)) {
            fail(HTTPError(QStringLiteral("The download was unsuccessful."), url,
                           QStringLiteral("The reply ended after %1 bytes.").arg(received), reply->error()));
            return;
        }
        if (!writePending())
            return;
        const qint64 status = statusOf(reply).toLongLong();
        dropReply();
        // The commit waits until the disk has the whole file, which for a large
        // archive on a slow disk takes seconds: the window goes on meanwhile.
        committing = std::make_shared<Commit>();
        committing->file = std::move(file);
        const quint64 current = transfer;
        startCommit(committing, manager.get(), [this, current, status, expected] {
            if (current == transfer)
                onCommitted(status, expected);
        });
    }

    void onCommitted(qint64 status, qint64 expected)
    {
        const std::shared_ptr<Commit> commit = std::exchange(committing, nullptr);
        if (!stillWanted()) {
            drop();
            return;
        }
        if (!commit->done) {
            fail(IOError(commit->failure, QDir::toNativeSeparators(destination), commit->reason));
            return;
        }
        const qint64 whole = received;
        const QString doneUrl = url;
        const QString doneFile = destination;
        drop();
        // Without a length the bar could not show how far it was; now it can show all.
        if (expected < 0 && progressed)
            Application::Dispatch([&] { progressed(whole, whole, ReceivedData()); }, self->Owner());
        if (fileReceived)
            Application::Dispatch([&] { fileReceived(doneUrl, status, doneFile); }, self->Owner());
    }
};

HTTPSocket::HTTPSocket() : d(std::make_unique<Impl>()) { d->self = this; }

HTTPSocket::~HTTPSocket() { d->drop(); }

void HTTPSocket::OnReceivingProgressed(ProgressHandler handler) { d->progressed = std::move(handler); }
void HTTPSocket::OnFileReceived(FileReceivedHandler handler) { d->fileReceived = std::move(handler); }
void HTTPSocket::OnError(ErrorHandler handler) { d->failed = std::move(handler); }

bool HTTPSocket::IsBusy() const { return !d->reply.isNull() || d->committing != nullptr; }

void HTTPSocket::Cancel() { d->drop(); }

QString HTTPSocket::SendSync(const QString& method, const QString& url, double timeoutSeconds)
{
    QNetworkReply* reply = d->manager->sendCustomRequest(makeRequest(url), method.toLatin1());
    const std::unique_ptr<QNetworkReply> owned(reply);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        timedOut = true;
        reply->abort();
    });
    if (timeoutSeconds > 0)
        timer.start(toMilliseconds(timeoutSeconds));
    // The user's input waits, as during long work; Quit, and closing the window the
    // request is for, abandon it (the reply is aborted as it is freed).
    Application::WaitUntil([reply] { return reply->isFinished(); }, Owner());
    reply->disconnect();
    if (timedOut)
        throw HTTPError(QStringLiteral("The web server did not answer in time."), url,
                        QStringLiteral("No answer within %1 seconds.").arg(timeoutSeconds), reply->error());
    if (!answered(reply))
        throw HTTPError(QStringLiteral("The web request failed."), url, reply->errorString(), reply->error());
    return QString::fromUtf8(reply->readAll());
}

void HTTPSocket::Send(const QString& method, const QString& url, const QString& file, double timeoutSeconds)
{
    if (IsBusy())
        return;
    auto out = std::make_unique<QSaveFile>(file);
    // Unbuffered, a write that fails says why at once (a buffered one says it only at
    // the commit); writes come in blocks of kWriteBlock all the same.
    if (!out->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw IOError(QStringLiteral("The download could not be saved."), QDir::toNativeSeparators(file),
                      out->errorString());
    QNetworkRequest request = makeRequest(url);
    if (timeoutSeconds > 0)
        request.setTransferTimeout(toMilliseconds(timeoutSeconds));
    // The bound on the read buffer below holds through TCP's own back-pressure; over
    // HTTP/2 the network thread would go on taking frames in. One file gains nothing
    // from HTTP/2's streams.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    d->file = std::move(out);
    d->url = url;
    d->destination = file;
    d->received = 0;
    d->boundToWindow = Owner() != nullptr;
    QNetworkReply* reply = d->manager->sendCustomRequest(request, method.toLatin1());
    // Bounded, the network waits for the file instead of piling the reply up in memory.
    reply->setReadBufferSize(kReadBuffer);
    d->reply = reply;
    Impl* impl = d.get();
    QObject::connect(reply, &QNetworkReply::readyRead, d->manager.get(), [impl] { impl->onReadyRead(); });
    QObject::connect(reply, &QNetworkReply::finished, d->manager.get(), [impl] { impl->onFinished(); });
}

} // namespace platform
