#include "platform/textoutput.h"

#include "platform/errors.h"

#include <QDir>

namespace platform {

TextWriter::TextWriter(const QString& path) : m_file(path) {}

// An uncommitted save file removes what it wrote and leaves the old file alone.
TextWriter::~TextWriter() = default;

std::unique_ptr<TextWriter> TextWriter::Create(const QString& path)
{
    std::unique_ptr<TextWriter> writer(new TextWriter(path));
    if (!writer->m_file.open(QIODevice::WriteOnly))
        writer->fail(QStringLiteral("The file could not be created."));
    return writer;
}

void TextWriter::WriteLine(const QString& text)
{
    const QByteArray line = (text + QLatin1Char('\n')).toUtf8();
    if (m_file.write(line) != line.size())
        fail(QStringLiteral("The file could not be written, so it was not saved; "
                            "a file of that name is left as it was."));
}

void TextWriter::Close()
{
    // commit() does not notice a last flush that falls short and would put the cut-off
    // file in place, so the buffer is written out and checked first.
    if (!m_file.flush())
        fail(QStringLiteral("The file could not be written, so it was not saved; "
                            "a file of that name is left as it was."));
    if (!m_file.commit())
        fail(QStringLiteral("The file could not be saved; a file of that name is left as it was."));
}

void TextWriter::fail(const QString& what)
{
    // A write that falls short (the disk filled up half way through) carries no
    // reason; writing the rest once more fails with the system's own.
    if (m_file.isOpen())
        m_file.flush();
    const QString reason = m_file.errorString();
    const int code = int(m_file.error());
    throw IOError(what, QDir::toNativeSeparators(m_file.fileName()), reason, code);
}

} // namespace platform
