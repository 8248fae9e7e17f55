/*
 * Builds the three text file types at startup, each from one row of a table, and keeps each in a
 * static owning pointer. Each type is also listed in pAllFileTypes and registered with the
 * platform registry. Reset undoes all of this. Initialize appends to pAllFileTypes without
 * clearing it, so it expects the state that Reset leaves.
 */
#include "app/filetypes.h"

#include "platform/errors.h"

std::unique_ptr<platform::FileType> FileTypes::pTextTabSeparatedValues;
std::unique_ptr<platform::FileType> FileTypes::pTextCommaSeparatedValues;
std::unique_ptr<platform::FileType> FileTypes::pText;
QList<platform::FileType*> FileTypes::pAllFileTypes;
bool FileTypes::failNextInitialize = false;

namespace {
// One type's row: member is the owning pointer to fill, accessor reads that pointer back for
// registration, and the remaining fields are Latin-1 texts copied into the type.
struct TypeRow {
    std::unique_ptr<platform::FileType>* member;
    platform::FileType* (*accessor)();
    const char* name;
    const char* extensions;
    const char* macCreator;
    const char* conformsTo;
};
} // namespace

void FileTypes::Initialize()
{
    // The flag is cleared before the throw, so only the one next call fails, and it fails before
    // anything is built or registered.
    if (failNextInitialize) {
        failNextInitialize = false;
        throw platform::RuntimeError(QStringLiteral("The file types could not be registered."));
    }
    const TypeRow rows[] = {
        {&pTextTabSeparatedValues, &TextTabSeparatedValues, "text/tab-separated-values", ".tsv;.txt", "XCEL",
         "public.text"},
        {&pTextCommaSeparatedValues, &TextCommaSeparatedValues, "text/comma-separated-values", ".csv; .txt", "",
         "public.text"},
        {&pText, &Text, "text/plain",
         ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt", "",
         "public.data, public.content"},
    };
    for (const TypeRow& row : rows) {
        *row.member = std::make_unique<platform::FileType>();
        // The type is filled in place after it is stored, so the accessor below returns this same
        // object.
        platform::FileType& t = **row.member;
        t.Name = QString::fromLatin1(row.name);
        t.Extensions = QString::fromLatin1(row.extensions);
        t.MacType = QStringLiteral("TEXT");
        t.MacCreator = QString::fromLatin1(row.macCreator);
        t.MIMEType = QString();
        t.Imported = true;
        t.ConformsTo = QString::fromLatin1(row.conformsTo);
        t.UTI = QStringLiteral("public.text");
        pAllFileTypes.append(row.member->get());
        // The registry and pAllFileTypes get the raw pointer the unique_ptr owns, so they stay
        // valid only until Reset.
        platform::FileTypeRegistry::Register(row.accessor());
    }
}

void FileTypes::Reset()
{
    // Registry entries and the list are dropped before the types they point to are freed.
    platform::FileTypeRegistry::Clear();
    pAllFileTypes.clear();
    pTextTabSeparatedValues.reset();
    pTextCommaSeparatedValues.reset();
    pText.reset();
}
