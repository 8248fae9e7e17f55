/*
 * Keeps one process-wide list of file-type records it does not own, and turns type names into Qt
 * name filters for the choosers. Find looks a name up in registration order. NameFilters builds
 * one entry per named type from Patterns, plus a combined entry. SaveFilters depends only on the
 * Mac type code.
 */
#include "platform/filetypes.h"

#include "platform/trace.h"

namespace platform {

namespace {
QList<FileType*>& registry()
{
    static QList<FileType*> types;
    return types;
}
} // namespace

QStringList FileType::Patterns() const
{
    QStringList patterns;
    // For " .tsv; txt;.tsv" the result is "*.tsv", "*.txt": the dot and blanks go, and empty and
    // repeated entries are dropped.
    for (QString ext : Extensions.split(u';', Qt::SkipEmptyParts)) {
        ext = ext.trimmed();
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        if (!ext.isEmpty() && !patterns.contains(QStringLiteral("*.") + ext))
            patterns.append(QStringLiteral("*.") + ext);
    }
    return patterns;
}

void FileTypeRegistry::Register(FileType* type)
{
    Trace::Record(QStringLiteral("filetype %1 creator=%2 type=%3 extensions=%4 uti=%5")
                      .arg(type->Name, type->MacCreator, type->MacType, type->Extensions, type->UTI));
    // Registering the same record again moves it to the end instead of adding it twice; two
    // records with one name both stay, and Find returns the earlier.
    registry().removeAll(type);
    registry().append(type);
    type->Registered = true;
}

QList<FileType*> FileTypeRegistry::Registered() { return registry(); }

FileType* FileTypeRegistry::Find(const QString& name)
{
    for (FileType* t : registry())
        if (t->Name == name)
            return t;
    return nullptr;
}

void FileTypeRegistry::Clear()
{
    // The records are unmarked and forgotten, never deleted.
    for (FileType* t : registry())
        t->Registered = false;
    registry().clear();
}

QStringList FileTypeRegistry::NameFilters(const QString& filterText)
{
    QStringList perType;
    QStringList all;
    for (const QString& part : filterText.split(u';', Qt::SkipEmptyParts)) {
        const FileType* t = Find(part.trimmed());
        // Names that are not registered are skipped.
        if (!t)
            continue;
        const QStringList patterns = t->Patterns();
        perType.append(QStringLiteral("%1 (%2)").arg(t->Name, patterns.join(u' ')));
        for (const QString& p : patterns)
            if (!all.contains(p))
                all.append(p);
    }
    // When no named type is registered, or none has an extension, the chooser offers every file.
    if (all.isEmpty())
        return {QStringLiteral("All files (*)")};
    if (perType.size() == 1)
        return perType;
    // For "A;B", with A ".tsv" and B ".txt;.tsv", this gives "Grade sheets (*.tsv *.txt)", "A
    // (*.tsv)", "B (*.txt *.tsv)".
    return QStringList{QStringLiteral("Grade sheets (%1)").arg(all.join(u' '))} + perType;
}

QStringList FileTypeRegistry::SaveFilters(const QString& typeFilter)
{
    // The type filter is a Mac type code; "TEXT" is what every plain-text type carries,
    // and a saved grade sheet is a .txt file.
    QStringList filters;
    if (typeFilter.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0)
        filters.append(QStringLiteral("Text files (*.txt)"));
    // Any other type code gives only this entry.
    filters.append(QStringLiteral("All files (*)"));
    return filters;
}

} // namespace platform
