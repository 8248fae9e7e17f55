#include "platform/http.h"

#include "platform/application.h"
#include "platform/system.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <cmath>

namespace platform {

namespace {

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

} // namespace

struct HTTPSocket::Impl {
    HTTPSocket* self = nullptr;
    // Each client its own manager: a manager reuses its TLS connections, so trust
    // must never be shared between clients.
    std::unique_ptr<QNetworkAccessManager> manager = std::make_unique<QNetworkAccessManager>();

    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> file;
    QString url;
    QString destination;
    qint64 received = 0;
    bool boundToWindow = false;

    ProgressHandler progressed;
    FileReceivedHandler fileReceived;
    ErrorHandler failed;

    bool stillWanted() const { return !boundToWindow || (self->Owner() && self->Owner()->IsOpen()); }

    // Forgets the running transfer: the reply is stopped without a word, and the
    // temporary file goes unless it was committed.
    void drop()
    {
        if (QNetworkReply* r = reply) {
            reply = nullptr;
            r->disconnect();
            r->abort();
            r->deleteLater();
        }
        if (file) {
            file->cancelWriting();
            file.reset();
        }
        received = 0;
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
            Application::Dispatch([&] { failed(error); });
    }

    // Moves what has arrived into the temporary file; false (after raising Error)
    // when it cannot be written.
    bool store(QByteArray& chunk)
    {
        chunk = reply->readAll();
        if (chunk.isEmpty() || !successStatus())
            return true;
        if (file->write(chunk) != chunk.size()) {
            const QString reason = file->errorString();
            fail(IOError(QStringLiteral("The download could not be written."), QDir::toNativeSeparators(destination),
                         reason));
            return false;
        }
        received += chunk.size();
        return true;
    }

    void onReadyRead()
    {
        if (!stillWanted()) {
            drop();
            return;
        }
        QByteArray chunk;
        if (!store(chunk) || chunk.isEmpty() || !successStatus())
            return;
        const qint64 total = expectedLength();
        if (progressed) {
            const qint64 soFar = received;
            Application::Dispatch([&] { progressed(soFar, total, QString::fromUtf8(chunk)); });
        }
    }

    void onFinished()
    {
        if (!stillWanted()) {
            drop();
            return;
        }
        QByteArray rest;
        if (!store(rest))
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
        if (!file->commit()) {
            const QString reason = file->errorString();
            fail(IOError(QStringLiteral("The download could not be saved."), QDir::toNativeSeparators(destination),
                         reason));
            return;
        }
        const qint64 status = statusOf(reply).toLongLong();
        const QString doneUrl = url;
        const QString doneFile = destination;
        file.reset();
        drop();
        if (fileReceived)
            Application::Dispatch([&] { fileReceived(doneUrl, status, doneFile); });
    }
};

HTTPSocket::HTTPSocket() : d(std::make_unique<Impl>()) { d->self = this; }

HTTPSocket::~HTTPSocket() { d->drop(); }

void HTTPSocket::OnReceivingProgressed(ProgressHandler handler) { d->progressed = std::move(handler); }
void HTTPSocket::OnFileReceived(FileReceivedHandler handler) { d->fileReceived = std::move(handler); }
void HTTPSocket::OnError(ErrorHandler handler) { d->failed = std::move(handler); }

bool HTTPSocket::IsBusy() const { return !d->reply.isNull(); }

void HTTPSocket::Cancel() { d->drop(); }

QString HTTPSocket::SendSync(const QString& method, const QString& url, double timeoutSeconds)
{
    QNetworkReply* reply = d->manager->sendCustomRequest(makeRequest(url), method.toLatin1());
    const std::unique_ptr<QNetworkReply> owned(reply);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (timeoutSeconds > 0)
        timer.start(toMilliseconds(timeoutSeconds));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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
    if (!out->open(QIODevice::WriteOnly))
        throw IOError(QStringLiteral("The download could not be saved."), QDir::toNativeSeparators(file),
                      out->errorString());
    QNetworkRequest request = makeRequest(url);
    if (timeoutSeconds > 0)
        request.setTransferTimeout(toMilliseconds(timeoutSeconds));
    d->file = std::move(out);
    d->url = url;
    d->destination = file;
    d->received = 0;
    d->boundToWindow = Owner() != nullptr;
    QNetworkReply* reply = d->manager->sendCustomRequest(request, method.toLatin1());
    d->reply = reply;
    Impl* impl = d.get();
    QObject::connect(reply, &QNetworkReply::readyRead, d->manager.get(), [impl] { impl->onReadyRead(); });
    QObject::connect(reply, &QNetworkReply::finished, d->manager.get(), [impl] { impl->onFinished(); });
}

} // namespace platform
