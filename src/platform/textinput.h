#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

class IOError;

// Line-by-line text input from a file.
//
// The bytes are decoded as spreadsheet exports come: a byte-order mark decides
// (UTF-8, UTF-16 LE, UTF-16 BE); without one, a file that is valid UTF-8 is UTF-8,
// and in any other file (Windows1252) each line that is valid UTF-8 is UTF-8 and
// every other line Windows-1252. LF, CRLF and a lone CR each end a line, and a line end at
// the very end of the file adds no line. Finding lines and decoding them takes
// linear time whatever the bytes are.
class TextInputStream {
public:
    enum class Encoding { UTF8, UTF16LE, UTF16BE, Windows1252 };

    // Opens the file and reads it whole, in pieces with a yield after each; raises
    // IOError naming the file and the system's reason when it cannot be opened or read
    // (missing, a folder, no permission), when it is not a regular file (a named pipe, a
    // device, a socket), and when it is too large for the memory (reading its lines too).
    static TextInputStream Open(const QString& path);
    // The same reading over bytes already in memory.
    static TextInputStream FromBytes(QByteArray bytes);

    ~TextInputStream();
    TextInputStream(TextInputStream&&) noexcept = default;
    TextInputStream& operator=(TextInputStream&&) noexcept = default;

    // The last opened stream that an error on its way out destroyed: its file, and
    // whether it was still being read (not yet closed). Given once; then empty.
    struct Abandoned {
        QString file;
        bool whileReading = false;
    };
    static Abandoned TakeAbandoned();

    // True at once for an empty file, and right after the last line was taken.
    bool EndOfFile() const { return m_position >= m_bytes.size(); }
    // The next line without its line end; empty at the end.
    QString ReadLine();
    // Releases the file's contents; the end test is true from here on.
    void Close();

    Encoding DetectedEncoding() const { return m_encoding; }

private:
    // Yielding: the bytes are looked at in pieces with a yield after each.
    TextInputStream(QByteArray bytes, bool yielding);
    QString readByteLine();
    QString readUnitLine();

    QByteArray m_bytes;
    QString m_path;
    int m_errorsAtOpen = 0;
    bool m_closed = false;
    bool m_yielding = false; // long lines are decoded in pieces with yields
    qsizetype m_position = 0;
    Encoding m_encoding = Encoding::UTF8;
    // The next CR and LF at or after the position (cached so that a file that uses
    // only one of them is not searched to its end for the other on every line).
    qsizetype m_nextCR = -1;
    qsizetype m_nextLF = -1;
};

// What running out of memory while the file is read is told as.
IOError TooLargeToOpen(const QString& path);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool IsValidUtf8(const char* data, qsizetype size);
// Windows-1252 bytes as text; the five bytes that code page leaves undefined stand
// for the control characters of the same number.
QString FromWindows1252(const char* data, qsizetype size);

} // namespace platform
