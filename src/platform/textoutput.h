#pragma once

#include <QSaveFile>
#include <QString>
#include <memory>

namespace platform {

// Writes a text file line by line, UTF-8 with a line feed after each line. The file
// is written aside and takes the place of any file of that name only when Close
// succeeds: a writer that fails, or is destroyed without Close, leaves the previous
// file byte for byte as it was.
class TextWriter {
public:
    // Starts the file anew; raises IOError naming the file and the reason when it
    // cannot be created.
    static std::unique_ptr<TextWriter> Create(const QString& path);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    // Writes the text and a line end; raises IOError when it cannot.
    void WriteLine(const QString& text);
    // Puts the written file in place; raises IOError when it cannot.
    void Close();

private:
    explicit TextWriter(const QString& path);
    [[noreturn]] void fail(const QString& what);

    QSaveFile m_file;
};

} // namespace platform
