#include "support/httpsserver.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <cstring>
#include <memory>

namespace testsupport {

namespace {

// Returns empty on success, otherwise the command and openssl's error output; a run longer than 30
// seconds counts as failed.
QString openssl(const QString& dir, const QStringList& arguments)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList newAuthority(const QString& name)
{
    // A self-signed EC P-256 authority, valid for two days, written as name.key and name.pem with
    // no passphrase.
    return {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name};
}

// One piece of a chunked body.
QByteArray chunk(const QByteArray& data)
{
    // Empty data gives nothing, because a zero-size chunk would end the body early; 300 bytes give
    // "12c\r\n", then the data, then "\r\n".
    return data.isEmpty() ? QByteArray() : QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

const QByteArray kLastChunk = "0\r\n\r\n";
// Streamed bodies go out in 256 KiB pieces for as long as less than 1 MiB is queued.
const qint64 kPiece = 256 * 1024;
const qint64 kQueued = 1024 * 1024;

} // namespace

QByteArray GeneratedBytes(qint64 offset, qint64 count)
{
    // (i * 7 + i / 251) mod 256 repeats every 251 * 256 bytes: copy from two periods.
    constexpr qint64 kPeriod = 251 * 256;
    static const QByteArray pattern = [] {
        QByteArray p(2 * kPeriod, Qt::Uninitialized);
        for (qint64 i = 0; i < p.size(); ++i)
            p[i] = char((i * 7 + i / 251) & 0xff);
        return p;
    }();
    QByteArray bytes(count, Qt::Uninitialized);
    for (qint64 done = 0; done < count;) {
        // With offset 70000 the copy starts at 70000 mod 64256 = 5744; copying at most one period
        // from there stays inside the two-period pattern.
        const qint64 from = (offset + done) % kPeriod;
        const qint64 n = std::min(count - done, kPeriod);
        std::memcpy(bytes.data() + done, pattern.constData() + from, size_t(n));
        done += n;
    }
    return bytes;
}

HttpsServer::HttpsServer()
{
    if (!m_dir.isValid() || !makeCertificates())
        return;
    // Clients receive the server certificate followed by the authority's.
    const auto chain = QSslCertificate::fromData(readAll(m_dir.filePath("server.pem")) + m_caPem, QSsl::Pem);
    const QSslKey key(readAll(m_dir.filePath("server.key")), QSsl::Ec, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for certificates.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] { accept(); });
    // Port 0 lets the system pick a free port, which Folder reads back.
    m_ready = !chain.isEmpty() && !key.isNull() && m_server.listen(QHostAddress::LocalHost, 0);
    // An openssl message already set by makeCertificates is kept instead of being replaced by the
    // server's error.
    if (!m_ready && m_problem.isEmpty())
        m_problem = QStringLiteral("the server could not start: %1").arg(m_server.errorString());
}

bool HttpsServer::makeCertificates()
{
    const QString dir = m_dir.path();
    QFile ext(m_dir.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The IP subject name lets a client that checks the host accept 127.0.0.1.
    ext.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    ext.close();
    const QList<QStringList> steps = {
        newAuthority("authority"),
        newAuthority("stranger"),
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
         "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", "server.csr", "-CA", "authority.pem", "-CAkey", "authority.key", "-CAcreateserial",
         "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
    };
    // Stops at the first failing step and leaves its message in m_problem; signing the server
    // certificate needs the authority made first.
    for (const QStringList& step : steps) {
        m_problem = openssl(dir, step);
        if (!m_problem.isEmpty())
            return false;
    }
    m_caPem = readAll(m_dir.filePath("authority.pem"));
    m_strangerPem = readAll(m_dir.filePath("stranger.pem"));
    return !m_caPem.isEmpty() && !m_strangerPem.isEmpty();
}

QString HttpsServer::Folder() const
{
    return QStringLiteral("https://127.0.0.1:%1/classes/programs/").arg(m_server.serverPort());
}

void HttpsServer::Reset()
{
    m_scripts.clear();
    m_requests.clear();
}

void HttpsServer::accept()
{
    // Takes every pending connection, since one signal can stand for several.
    while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            // A request can arrive over several reads, so it is gathered on the socket until the
            // blank line that ends the headers, and "served" lets it be answered only once.
            QByteArray seen = socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", seen);
            if (!seen.contains("\r\n\r\n") || socket->property("served").toBool())
                return;
            socket->setProperty("served", true);
            // In "GET /classes/programs/x HTTP/1.1" the second word is the path; a request line
            // with no second word gives an empty path.
            const QList<QByteArray> first = seen.left(seen.indexOf("\r\n")).split(' ');
            serve(socket, first.size() > 1 ? QString::fromLatin1(first[1]) : QString());
        });
    }
}

void HttpsServer::serve(QSslSocket* socket, const QString& path)
{
    m_requests[path] += 1;
    ScriptedReply reply = m_scripts.value(path, ScriptedReply{.status = 404, .body = "<html>Not Found</html>"});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n"
                      "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (reply.sendLength)
        head += "Content-Length: "
            + QByteArray::number(reply.generatedSize >= 0 ? reply.generatedSize : reply.body.size()) + "\r\n";
    socket->write(head + "\r\n");
    if (reply.generatedSize >= 0) {
        stream(socket, reply);
        return;
    }

    QByteArray body = reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
    const int pieces = std::max(1, reply.pieces);
    // The piece size rounds up, so a 10-byte body in 3 pieces goes out as 4, 4 and 2 bytes.
    const qsizetype step = (body.size() + pieces - 1) / pieces;
    QPointer<QSslSocket> guarded(socket);
    for (int i = 0; i < pieces; ++i) {
        const bool last = i == pieces - 1;
        QByteArray part = body.mid(i * step, step);
        if (reply.chunked)
            part = chunk(part) + (last && reply.cutAfter < 0 ? kLastChunk : QByteArray());
        // Piece i goes out after pauseMs * (i + 1) ms. The QPointer skips a piece whose socket is
        // already gone, and the last piece closes the connection.
        QTimer::singleShot(reply.pauseMs * (i + 1), socket, [guarded, part, last] {
            if (!guarded)
                return;
            guarded->write(part);
            if (last)
                guarded->disconnectFromHost();
        });
    }
}

// Writes the next pieces whenever what is queued runs low, so the server holds
// about kQueued bytes whatever the body's size.
void HttpsServer::stream(QSslSocket* socket, const ScriptedReply& reply)
{
    const qint64 size = reply.generatedSize;
    const bool chunked = reply.chunked;
    // The counters are shared because pump is copied into two connections and both copies must see
    // the same state.
    auto sent = std::make_shared<qint64>(0);
    auto ended = std::make_shared<bool>(false);
    auto pump = [socket, size, chunked, sent, ended] {
        while (*sent < size && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kQueued) {
            const qint64 n = std::min(kPiece, size - *sent);
            const QByteArray piece = GeneratedBytes(*sent, n);
            *sent += n;
            socket->write(chunked ? chunk(piece) : piece);
        }
        // ended keeps a later call from writing the terminator or disconnecting a second time; a
        // size of 0 ends at the first call.
        if (*sent == size && !*ended) {
            *ended = true;
            if (chunked)
                socket->write(kLastChunk);
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QSslSocket::bytesWritten, socket, pump);
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, pump);
    // The first call fills the queue; later calls come as bytes are written.
    pump();
}

} // namespace testsupport
