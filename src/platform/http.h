#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/errors.h"
#include "platform/window.h"

namespace platform {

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
    // and Error is raised. A time-out is the longest wait for further data. While a
    // transfer runs, a further Send is ignored. Raises IOError when the temporary
    // file cannot be made.
    void Send(const QString& method, const QString& url, const QString& file, double timeoutSeconds);

    // Whether a transfer started by Send is under way.
    bool IsBusy() const;
    // Stops a running transfer and removes its partial file; raises no event.
    void Cancel();

    // Raised on the main thread, each through Application::Dispatch. A client that
    // belongs to a window raises nothing once that window has closed: its transfer
    // stops there.
    using ProgressHandler = std::function<void(qint64 bytesReceived, qint64 totalBytes, const QString& newData)>;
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
