/*
 * Scoped faults. Each constructor saves the current limit or identity and then narrows it, and
 * each destructor puts the saved one back. The limits apply to the whole process, the filesystem
 * user only to the calling thread, and the socket file is removed when its object goes.
 */
#include "support/faults.h"

#include <QFile>

#include <csignal>
#include <cstring>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process;
    // the old handler is kept so it can be restored.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_oldHandler);
}

namespace {

// A status line such as "VmSize:  123456 kB" gives 123456 * 1024 bytes; an unreadable file or a
// missing line gives 0.
rlim_t mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

} // namespace

bool AddressSpaceLimit::Applies()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    // Without /proc the limit has no size to start from, so it is reported as unusable.
    return mappedBytes() > 0;
}

AddressSpaceLimit::AddressSpaceLimit(rlim_t headroomBytes)
{
    getrlimit(RLIMIT_AS, &m_saved);
    rlimit limit = m_saved;
    // Only the soft limit moves and the hard one stays, so the destructor can raise it back again.
    limit.rlim_cur = mappedBytes() + headroomBytes;
    setrlimit(RLIMIT_AS, &limit);
}

AddressSpaceLimit::~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_saved); }

UnprivilegedFiles::UnprivilegedFiles()
{
    if (geteuid() != 0)
        return; // permission bits already hold
    constexpr uid_t kNobody = 65534;
    // setfsuid returns the previous id whether or not the change worked, so a second call reads
    // back the current id to learn whether it took.
    m_saved = setfsuid(kNobody);
    m_applies = int(setfsuid(kNobody)) == int(kNobody);
}

UnprivilegedFiles::~UnprivilegedFiles()
{
    // m_saved stays -1 when the process was not root, and then nothing is restored.
    if (m_saved >= 0)
        setfsuid(uid_t(m_saved));
}

UnixSocket::UnixSocket(const QString& path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating zero, so the name must be shorter than sun_path.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        qFatal("socket path too long: %s", name.constData());
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_fd, 1) != 0)
        qFatal("cannot make a socket at %s", name.constData());
}

UnixSocket::~UnixSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

} // namespace testsupport
