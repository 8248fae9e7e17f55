#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QSaveFile;

namespace platform {

// Writes a text file line by line, UTF-8 with a line feed after each line.
//
// A regular file is written aside and takes the place of any file of that name only
// when Close succeeds: a writer that fails, or is destroyed without Close, leaves the
// previous file byte for byte as it was. Two targets are written in place instead:
// an existing file that can be written in a folder where no file can be made beside
// it, and anything that is not a regular file (a named pipe, a device), which must
// stay what it is. Symbolic links are followed to their target.
//
// A pipe or device never holds the program: while its reader lags behind, the writer
// waits with the windows running, as long work yields; once Quit or a close asks the
// work to stop, what cannot be written within a moment is given up, and told.
class TextWriter {
public:
    // Starts the file anew; raises IOError naming the file and the reason when it
    // cannot be created (or, for a named pipe, when nothing reads from it).
    static std::unique_ptr<TextWriter> Create(const QString& path);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes the text and a line end; raises IOError when it cannot.
    void WriteLine(const QString& text);
    // Puts the written file in place; raises IOError when it cannot.
    void Close();

    // Whether the target is written in place rather than replaced at Close.
    bool InPlace() const { return m_inPlace; }

private:
    TextWriter() = default;
    void send(bool all);
    void giveUpWhenStoppedTooLong();
    [[noreturn]] void fail(const QString& what);
    [[noreturn]] void failWriting();
    [[noreturn]] void failSending(const QString& reason, int code);

    std::unique_ptr<QSaveFile> m_file;   // a regular file
    int m_stream = -1;                   // a pipe or a device, written as it is
    QByteArray m_pending;                // what waits to go to it
    QElapsedTimer m_sinceStopAsked;
    QString m_path;
    bool m_inPlace = false;
};

} // namespace platform
