#pragma once

#include "platform/filetypes.h"

#include <QList>
#include <memory>

// The three kinds of file in which grade sheets are looked for.
class FileTypes {
public:
    static void Initialize();
    static platform::FileType* TextTabSeparatedValues() { return pTextTabSeparatedValues.get(); }
    static platform::FileType* TextCommaSeparatedValues() { return pTextCommaSeparatedValues.get(); }
    static platform::FileType* Text() { return pText.get(); }

    static std::unique_ptr<platform::FileType> pTextTabSeparatedValues;
    static std::unique_ptr<platform::FileType> pTextCommaSeparatedValues;
    static std::unique_ptr<platform::FileType> pText;
    static QList<platform::FileType*> pAllFileTypes;

    // The members' initialiser: nothing held, nothing registered.
    static void Reset();
    // Test seam: makes Initialize fail, as a platform call inside it would.
    static bool failNextInitialize;
};
