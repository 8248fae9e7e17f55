#include "platform/textoutput.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char kCannotCreate[] = "The file could not be created.";

[[noreturn]] void failCreating(const QString& path, const QString& reason, int code)
{
    throw IOError(QString::fromLatin1(kCannotCreate), QDir::toNativeSeparators(path), reason, code);
}

// A pipe, a device: opened for writing as it is. Opening a pipe that no program reads
// would wait for a reader without end, so it fails at once instead.
std::unique_ptr<QFile> openAsItIs(const QString& path, bool isPipe)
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
    // Writes wait for the reader to catch up, as writes to any pipe do.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failCreating(path, file->errorString(), int(file->error()));
    }
    return file;
}

bool sameFile(int fd, const QString& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

// An uncommitted save file removes what it wrote and leaves the old file alone.
TextWriter::~TextWriter() = default;

std::unique_ptr<TextWriter> TextWriter::Create(const QString& path)
{
    std::unique_ptr<TextWriter> writer(new TextWriter());
    writer->m_path = path;
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        // Renaming a new file over it would put a plain file in its place.
        writer->m_file = openAsItIs(path, S_ISFIFO(info.st_mode));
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
    if (m_file->write(line) != line.size())
        failWriting();
}

void TextWriter::Close()
{
    // commit() does not notice a last flush that falls short and would put the cut-off
    // file in place, so the buffer is written out and checked first.
    if (!m_file->flush())
        failWriting();
    if (auto* save = dynamic_cast<QSaveFile*>(m_file.get())) {
        if (!save->commit())
            fail(m_inPlace ? QStringLiteral("The file could not be saved in full.")
                           : QStringLiteral("The file could not be saved; a file of that name is left as it was."));
        return;
    }
    m_file->close();
    if (m_file->error() != QFileDevice::NoError)
        fail(QStringLiteral("The file could not be saved in full."));
}

void TextWriter::failWriting()
{
    fail(m_inPlace ? QStringLiteral("The file could not be written, so it holds only part of the output.")
                   : QStringLiteral("The file could not be written, so it was not saved; "
                                    "a file of that name is left as it was."));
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
