#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// What the server answers for one path.
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    bool sendLength = true; // a Content-Length header; without it the close ends the body
    int pieces = 1;         // the body goes out in this many parts...
    int pauseMs = 0;        // ...each after this pause
    qint64 cutAfter = -1;   // the connection closes after this many body bytes
    bool chunked = false;   // chunked transfer coding, no Content-Length
    // When 0 or more, the body is this many bytes of GeneratedBytes(), made as the
    // connection drains so that a large body never sits in memory whole.
    qint64 generatedSize = -1;
};

// The bytes from offset on of a fixed pattern that repeats only after a long stretch,
// so that a moved or lost piece shows.
QByteArray GeneratedBytes(qint64 offset, qint64 count);

// An HTTPS server on 127.0.0.1 inside the test process. Its certificate authority
// is made at start with the openssl tool; clients trust it only when told to.
class HttpsServer : public QObject {
public:
    HttpsServer();
    bool Ready() const { return m_ready; }
    QString Problem() const { return m_problem; }
    // https://127.0.0.1:<port>/classes/programs/
    QString Folder() const;
    // The authority that signed the server's certificate, and one that did not.
    QByteArray AuthorityPem() const { return m_caPem; }
    QByteArray StrangerPem() const { return m_strangerPem; }

    // Paths without a script get 404.
    void Script(const QString& path, const ScriptedReply& reply) { m_scripts.insert(path, reply); }
    int Requests(const QString& path) const { return m_requests.value(path); }
    void Reset();

private:
    bool makeCertificates();
    void accept();
    void serve(QSslSocket* socket, const QString& path);
    void stream(QSslSocket* socket, const ScriptedReply& reply);

    QTemporaryDir m_dir;
    QSslServer m_server;
    bool m_ready = false;
    QString m_problem;
    QByteArray m_caPem;
    QByteArray m_strangerPem;
    QHash<QString, ScriptedReply> m_scripts;
    QHash<QString, int> m_requests;
};

} // namespace testsupport
