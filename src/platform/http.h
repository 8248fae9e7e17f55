#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

#include "platform/errors.h"
#include "platform/window.h"

namespace platform {

// The bytes that one progress event brings. They are read as UTF-8 text only when a
// handler asks for the text, and stay valid only while the event's handler runs.
class ReceivedData {
public:
    ReceivedData() = default;
    explicit ReceivedData(QByteArrayView bytes) : m_bytes(bytes) {}
    QByteArrayView Bytes() const { return m_bytes; }
    QString Text() const { return QString::fromUtf8(m_bytes); }

private:
    QByteArrayView m_bytes;
};

// An HTTP client that a window holds as a non-visual member. Each client keeps its
// own connections, so what one client trusts never carries over to another. TLS
// certificates are always checked against the system's authorities; a server whose
// certificate does not validate is a failed request.
class HTTPSocket : public Member {
public:
    HTTPSocket();
    ~HTTPSocket() override;

    // Sends the request and waits for the whole reply, at most timeoutSeconds (0 or
    // less: no limit); returns the body, its bytes taken as UTF-8, whatever the
    // reply's status. Raises HTTPError when no reply came (time-out, refused, unknown
    // host, failed TLS). The person's clicks and keys wait until it returns.
    QString SendSync(const QString& method, const QString& url, double timeoutSeconds);

    // Starts a transfer into a file and returns at once. The body goes to a temporary
    // file beside the destination, which replaces the destination only when the reply
    // has a success status and arrived whole; otherwise the temporary file is removed
    // and Error is raised: an IOError when the file could not be written, synced or
    // put in place, an HTTPError when the network or the server failed. A time-out is
    // the longest wait for further data. While a transfer runs, a further Send is
    // ignored. Raises IOError when the temporary file cannot be made. However fast the
    // data comes, the client holds only a bounded part of it in memory and keeps each
    // turn of the event loop short; the whole file is made durable and put in place
    // on a worker thread, which nothing in the program waits for (the process does,
    // at its end, once its windows are gone). When the reply gave no length,
    // progress events carry a total of -1 and, once the file is in place, a last one
    // gives the whole size as the total, just before the file-received event.
    void Send(const QString& method, const QString& url, const QString& file, double timeoutSeconds);

    // Whether a transfer started by Send is under way.
    bool IsBusy() const;
    // Stops a running transfer at once and removes its partial file; raises no event.
    // A file already being put in place still arrives, and nothing more is told of it.
    void Cancel();

    // Raised on the main thread, each through Application::Dispatch. A client that
    // belongs to a window raises nothing once that window has closed: its transfer
    // stops there (as Cancel does).
    using ProgressHandler =
        std::function<void(qint64 bytesReceived, qint64 totalBytes, const ReceivedData& newData)>;
    using FileReceivedHandler = std::function<void(const QString& url, qint64 httpStatus, const QString& file)>;
    using ErrorHandler = std::function<void(const RuntimeError& error)>;
    void OnReceivingProgressed(ProgressHandler handler);
    void OnFileReceived(FileReceivedHandler handler);
    void OnError(ErrorHandler handler);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
