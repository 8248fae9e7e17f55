#include "platform/textinput.h"

#include "platform/bigmemory.h"
#include "platform/errors.h"
#include "platform/longwork.h"
#include "platform/memoryguard.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(const char* what, const QString& path, int code)
{
    throw IOError(QString::fromLatin1(what), QDir::toNativeSeparators(path),
                  QString::fromLocal8Bit(std::strerror(code)), code);
}

const char kCannotOpen[] = "The file could not be opened.";
const char kCannotRead[] = "The file could not be read.";
const char kTooLarge[] = "The file is too large to open.";

const char kNoMemory[] = "There is not enough memory to read it.";

// Running out of memory while a file is read is told as the file being too large.
[[noreturn]] void failTooLarge(const QString& path)
{
    throw IOError(QString::fromLatin1(kTooLarge), QDir::toNativeSeparators(path), QString::fromLatin1(kNoMemory),
                  ENOMEM);
}

void refuseAllButRegular(const struct stat& info, const QString& path)
{
    if (S_ISDIR(info.st_mode))
        fail(kCannotOpen, path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw IOError(QString::fromLatin1(kCannotOpen), QDir::toNativeSeparators(path),
                      QStringLiteral("Not a regular file"));
}

// The last stream that was given up while an error was on its way out, so that
// running out of memory further along can be told with its file.
TextInputStream::Abandoned g_abandoned;

// The file comes in pieces with a yield after each, so that the window paints and
// Quit or a close acts while a big file comes off a slow disk. Reads everything the
// descriptor gives, growing geometrically; returns errno on failure.
constexpr qsizetype kPiece = qsizetype(4) << 20;
int readInPieces(int fd, qsizetype sizeHint, QByteArray& bytes)
{
    // One byte more than the size so that the read that reports the end needs no growth.
    bytes.resize(std::max<qsizetype>(sizeHint + 1, 64 * 1024));
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const size_t chunk = size_t(std::min(bytes.size() - used, kPiece));
        const ssize_t got = ::read(fd, bytes.data() + used, chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            break;
        used += got;
        LongWork::Yield();
    }
    bytes.resize(used);
    if (bytes.capacity() - used > 64 * 1024)
        bytes.squeeze();
    return 0;
}

// Whether the bytes are UTF-8 throughout, looked at in pieces with a yield after each
// when `yielding`. A piece ends before a byte that begins a character, so that no
// character is judged in two halves.
bool isValidUtf8InPieces(const char* data, qsizetype size, bool yielding)
{
    qsizetype at = 0;
    while (at < size) {
        qsizetype end = std::min(size, at + kPiece);
        for (int back = 0; back < 3 && end < size && end > at + 1 && (data[end] & 0xC0) == 0x80; ++back)
            --end;
        if (!IsValidUtf8(data + at, end - at))
            return false;
        at = end;
        if (yielding)
            LongWork::Yield();
    }
    return true;
}

void writeWindows1252(const char* data, qsizetype size, char16_t* out);

// A line that is most of a big file, decoded a piece at a time with a yield after each.
QString decodeInPieces(const char* data, qsizetype size, bool utf8)
{
    // Never more units than bytes; the unused end is cut off below.
    QString line(size, Qt::Uninitialized);
    QChar* out = line.data();
    // Keeps a character cut between two pieces, and any byte-order mark, as it is.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    for (qsizetype at = 0; at < size; at += kPiece) {
        const qsizetype n = std::min(size - at, kPiece);
        if (utf8) {
            out = decoder.appendToBuffer(out, QByteArrayView(data + at, n));
        } else {
            writeWindows1252(data + at, n, reinterpret_cast<char16_t*>(out));
            out += n;
        }
        LongWork::Yield();
    }
    line.truncate(out - line.constData());
    return line;
}

// Closes the descriptor on every way out, a stopped work's included.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

const char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

IOError TooLargeToOpen(const QString& path)
{
    return IOError(QStringLiteral("The file is too large to open."), QDir::toNativeSeparators(path),
                   QStringLiteral("There is not enough memory to read it."), ENOMEM);
}

bool IsValidUtf8(const char* data, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        // Runs of ASCII, eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c == 0xE0) {
            length = 3;
            low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            length = 3;
        } else if (c == 0xED) {
            length = 3;
            high = 0x9F;
        } else if (c == 0xF0) {
            length = 4;
            low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            length = 4;
        } else if (c == 0xF4) {
            length = 4;
            high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

namespace {
void writeWindows1252(const char* data, qsizetype size, char16_t* out)
{
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out[i] = (b >= 0x80 && b <= 0x9F) ? kWindows1252High[b - 0x80] : char16_t(b);
    }
}
} // namespace

QString FromWindows1252(const char* data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    writeWindows1252(data, size, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

TextInputStream TextInputStream::Open(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A name with a NUL in it would open a different file.
    if (name.isEmpty() || name.contains('\0'))
        fail(kCannotOpen, path, ENOENT);
    // A named pipe blocks the opening until some program writes to it, and a device
    // reads without end: only regular files are read, refused before anything can block.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        fail(kCannotOpen, path, errno);
    refuseAllButRegular(info, path);
    int fd;
    do {
        // Non-blocking in case the name was given to a pipe since the check.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(kCannotOpen, path, errno);
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        fail(kCannotOpen, path, code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        refuseAllButRegular(info, path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The whole file is kept while its lines are taken: its bytes must leave the margin free.
    if (info.st_size >= std::numeric_limits<qsizetype>::max() / 2 || !MemoryGuard::Fits(info.st_size)) {
        ::close(fd);
        failTooLarge(path);
    }
    QByteArray bytes;
    int code = 0;
    {
        const Descriptor file{fd};
        try {
            code = readInPieces(fd, qsizetype(info.st_size), bytes);
        } catch (const std::bad_alloc&) {
            failTooLarge(path);
        }
    }
    if (code != 0)
        fail(kCannotRead, path, code);
    try {
        TextInputStream stream(std::move(bytes), true);
        stream.m_path = path;
        stream.m_errorsAtOpen = std::uncaught_exceptions();
        return stream;
    } catch (const std::bad_alloc&) {
        failTooLarge(path);
    }
}

TextInputStream::~TextInputStream()
{
    // Left behind on an error's way out: the error may be memory spent on this file.
    if (!m_path.isEmpty() && std::uncaught_exceptions() > m_errorsAtOpen)
        g_abandoned = {m_path, !m_closed};
}

TextInputStream::Abandoned TextInputStream::TakeAbandoned() { return std::exchange(g_abandoned, Abandoned()); }

TextInputStream TextInputStream::FromBytes(QByteArray bytes) { return TextInputStream(std::move(bytes), false); }

TextInputStream::TextInputStream(QByteArray bytes, bool yielding) : m_bytes(std::move(bytes)), m_yielding(yielding)
{
    const auto* b = reinterpret_cast<const unsigned char*>(m_bytes.constData());
    const qsizetype n = m_bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        m_encoding = Encoding::UTF8;
        m_position = 3;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        m_encoding = Encoding::UTF16LE;
        m_position = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        m_encoding = Encoding::UTF16BE;
        m_position = 2;
    } else {
        m_encoding = isValidUtf8InPieces(m_bytes.constData(), n, yielding) ? Encoding::UTF8 : Encoding::Windows1252;
    }
}

QString TextInputStream::ReadLine()
{
    if (EndOfFile())
        return {};
    try {
        if (m_encoding == Encoding::UTF16LE || m_encoding == Encoding::UTF16BE)
            return readUnitLine();
        return readByteLine();
    } catch (const std::bad_alloc&) {
        if (m_path.isEmpty())
            throw;
        failTooLarge(m_path);
    }
}

QString TextInputStream::readByteLine()
{
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    if (m_nextLF < m_position) {
        const void* at = std::memchr(data + m_position, '\n', size_t(size - m_position));
        m_nextLF = at ? static_cast<const char*>(at) - data : size;
    }
    if (m_nextCR < m_position) {
        const void* at = std::memchr(data + m_position, '\r', size_t(size - m_position));
        m_nextCR = at ? static_cast<const char*>(at) - data : size;
    }
    const qsizetype end = std::min(m_nextLF, m_nextCR);
    const char* start = data + m_position;
    const qsizetype length = end - m_position;
    // Line ends are ASCII, so a line cut at one never splits a UTF-8 sequence. In a file
    // that is not UTF-8 as a whole, a line that is valid UTF-8 was most likely typed
    // as such (one stray byte elsewhere should not garble every accented name).
    // A line of a file without line ends can be most of it, and becomes one text of up
    // to two bytes a byte.
    RefuseWhatCannotBeGiven(2 * size_t(length));
    const bool inPieces = m_yielding && length >= kPiece;
    const bool utf8 = m_encoding == Encoding::UTF8 || isValidUtf8InPieces(start, length, inPieces);
    QString line = inPieces ? decodeInPieces(start, length, utf8)
                   : utf8   ? QString::fromUtf8(start, length)
                            : FromWindows1252(start, length);
    if (end >= size)
        m_position = size;
    else if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
        m_position = end + 2;
    else
        m_position = end + 1;
    return line;
}

QString TextInputStream::readUnitLine()
{
    const auto* b = reinterpret_cast<const unsigned char*>(m_bytes.constData());
    const qsizetype size = m_bytes.size();
    const bool little = m_encoding == Encoding::UTF16LE;
    auto unitAt = [&](qsizetype i) -> char16_t {
        return little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]);
    };
    qsizetype end = m_position;
    while (end + 1 < size) {
        const char16_t u = unitAt(end);
        if (u == u'\n' || u == u'\r')
            break;
        end += 2;
    }
    const bool atLineEnd = end + 1 < size;
    // An odd byte left at the very end is half a unit: a replacement character.
    const bool dangling = !atLineEnd && end < size;
    const qsizetype units = (end - m_position) / 2;
    RefuseWhatCannotBeGiven(2 * size_t(units + 1));
    QString line(units + (dangling ? 1 : 0), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(line.data());
    for (qsizetype k = 0; k < units; ++k)
        out[k] = unitAt(m_position + 2 * k);
    if (dangling)
        out[units] = 0xFFFD;
    // Unpaired surrogates are no characters: replace them.
    for (qsizetype k = 0; k < units; ++k) {
        if (isHigh(out[k]) && k + 1 < units && isLow(out[k + 1]))
            ++k;
        else if (isHigh(out[k]) || isLow(out[k]))
            out[k] = 0xFFFD;
    }
    if (!atLineEnd)
        m_position = size;
    else if (unitAt(end) == u'\r' && end + 3 < size && unitAt(end + 2) == u'\n')
        m_position = end + 4;
    else
        m_position = end + 2;
    return line;
}

void TextInputStream::Close()
{
    m_closed = true;
    m_bytes = QByteArray();
    m_position = 0;
    m_nextCR = m_nextLF = -1;
}

} // namespace platform
