#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// A file-type record as the program fills it in; registering it makes its name
// usable in an open chooser's filter text.
struct FileType {
    QString Name;
    QString Extensions; // ".tsv;.txt": entries separated by ";", blanks around them allowed
    QString MacType;
    QString MacCreator;
    QString MIMEType;
    bool Imported = false;
    QString ConformsTo;
    QString UTI;
    bool Registered = false;

    // "*.tsv *.txt": the extensions as Qt wildcard patterns.
    QStringList Patterns() const;
};

class FileTypeRegistry {
public:
    // Registers a type under its name (the registry does not own the record).
    static void Register(FileType* type);
    static QList<FileType*> Registered();
    static FileType* Find(const QString& name);
    static void Clear();

    // Qt name filters for a filter text of type names separated by ";": first one
    // entry with every pattern of the named types, then one entry per type.
    static QStringList NameFilters(const QString& filterText);
    // Name filters for a save chooser's type filter, a Mac type code such as "TEXT".
    static QStringList SaveFilters(const QString& typeFilter);
};

} // namespace platform
