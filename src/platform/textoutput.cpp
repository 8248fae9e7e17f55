#include "platform/textoutput.h"

#include "platform/errors.h"
#include "platform/longwork.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char kCannotCreate[] = "The file could not be created.";
const char kPartial[] = "The file could not be written, so it holds only part of the output.";

// What gathers before it goes to a pipe or device in one write, and the most that may
// wait while the reader lags behind: beyond it the save waits for the reader.
constexpr qsizetype kSendBlock = 64 * 1024;
constexpr qsizetype kMostWaiting = 1024 * 1024;
// How long a save to a pipe or device that has been asked to stop may go on to finish.
constexpr qint64 kStopGraceMs = 200;

[[noreturn]] void failCreating(const QString& path, const QString& reason, int code)
{
    throw IOError(QString::fromLatin1(kCannotCreate), QDir::toNativeSeparators(path), reason, code);
}

// A pipe, a device: opened for writing as it is, and written without waiting on it.
// Opening a pipe that no program reads would wait for a reader without end, so it
// fails at once instead.
int openAsItIs(const QString& path, bool isPipe)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        failCreating(path,
                     isPipe && code == ENXIO ? QStringLiteral("No program is reading from it.")
                                             : QString::fromLocal8Bit(std::strerror(code)),
                     code);
    }
    return fd;
}

bool sameFile(int fd, const QString& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

// An uncommitted save file removes what it wrote and leaves the old file alone.
TextWriter::~TextWriter()
{
    if (m_stream >= 0)
        ::close(m_stream);
}

std::unique_ptr<TextWriter> TextWriter::Create(const QString& path)
{
    std::unique_ptr<TextWriter> writer(new TextWriter());
    writer->m_path = path;
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // Renaming a new file over it would put a plain file in its place.
        writer->m_stream = openAsItIs(path, S_ISFIFO(info.st_mode));
        writer->m_inPlace = true;
        return writer;
    }
    auto file = std::make_unique<QSaveFile>(path);
    // Only when the file beside the target cannot be made for want of permission on
    // the folder is the target written in place, and only if it can be written.
    file->setDirectWriteFallback(true);
    if (!file->open(QIODevice::WriteOnly))
        failCreating(path, file->errorString(), int(file->error()));
    writer->m_inPlace = exists && sameFile(int(file->handle()), path);
    writer->m_file = std::move(file);
    return writer;
}

void TextWriter::WriteLine(const QString& text)
{
    const QByteArray line = (text + QLatin1Char('\n')).toUtf8();
    if (m_stream >= 0) {
        giveUpWhenStoppedTooLong();
        m_pending += line;
        if (m_pending.size() >= kSendBlock)
            send(false);
        return;
    }
    if (m_file->write(line) != line.size())
        failWriting();
}

// Hands what waits to the pipe or device: all of it, or as much as it takes now while
// little waits. Waiting for its reader, the windows go on running as at a yield.
void TextWriter::send(bool all)
{
    qsizetype sent = 0;
    const auto dropSent = qScopeGuard([&] { m_pending.remove(0, sent); });
    while (sent < m_pending.size()) {
        giveUpWhenStoppedTooLong();
        const ssize_t n = ::write(m_stream, m_pending.constData() + sent, size_t(m_pending.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int code = errno;
            failSending(QString::fromLocal8Bit(std::strerror(code)), code);
        }
        if (!all && m_pending.size() - sent < kMostWaiting)
            return;
        pollfd ready{.fd = m_stream, .events = POLLOUT, .revents = 0};
        ::poll(&ready, 1, 15);
        LongWork::Yield();
    }
}

// Asked to stop, a save to a pipe or device finishes if it can within a moment; past
// it, its reader lags too far behind, and the rest is given up.
void TextWriter::giveUpWhenStoppedTooLong()
{
    if (!LongWork::StopAsked())
        return;
    if (!m_sinceStopAsked.isValid())
        m_sinceStopAsked.start();
    else if (m_sinceStopAsked.elapsed() > kStopGraceMs)
        failSending(QStringLiteral("The save was stopped before the pipe or device took everything."), ECANCELED);
}

void TextWriter::Close()
{
    if (m_stream >= 0) {
        send(true);
        const int stream = std::exchange(m_stream, -1);
        if (::close(stream) != 0 && errno != EINTR) {
            const int code = errno;
            failSending(QString::fromLocal8Bit(std::strerror(code)), code);
        }
        return;
    }
    // commit() does not notice a last flush that falls short and would put the cut-off
    // file in place, so the buffer is written out and checked first.
    if (!m_file->flush())
        failWriting();
    if (!m_file->commit())
        fail(m_inPlace ? QStringLiteral("The file could not be saved in full.")
                       : QStringLiteral("The file could not be saved; a file of that name is left as it was."));
}

void TextWriter::failWriting()
{
    fail(m_inPlace ? QString::fromLatin1(kPartial)
                   : QStringLiteral("The file could not be written, so it was not saved; "
                                    "a file of that name is left as it was."));
}

void TextWriter::failSending(const QString& reason, int code)
{
    throw IOError(QString::fromLatin1(kPartial), QDir::toNativeSeparators(m_path), reason, code);
}

void TextWriter::fail(const QString& what)
{
    // A write that falls short (the disk filled up half way through) carries no
    // reason; writing the rest once more fails with the system's own.
    if (m_file->isOpen())
        m_file->flush();
    const QString reason = m_file->errorString();
    const int code = int(m_file->error());
    throw IOError(what, QDir::toNativeSeparators(m_path), reason, code);
}

} // namespace platform
