#pragma once

#include <QFileDevice>
#include <QString>
#include <memory>

namespace platform {

// Writes a text file line by line, UTF-8 with a line feed after each line.
//
// A regular file is written aside and takes the place of any file of that name only
// when Close succeeds: a writer that fails, or is destroyed without Close, leaves the
// previous file byte for byte as it was. Two targets are written in place instead:
// an existing file that can be written in a folder where no file can be made beside
// it, and anything that is not a regular file (a named pipe, a device), which must
// stay what it is. Symbolic links are followed to their target.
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
    [[noreturn]] void fail(const QString& what);
    [[noreturn]] void failWriting();

    std::unique_ptr<QFileDevice> m_file;
    QString m_path;
    bool m_inPlace = false;
};

} // namespace platform
