#pragma once

#include "platform/bigmemory.h"

#include <QStringView>
#include <vector>

// One field of a grade-sheet line: where it stands in the line, in UTF-16 units.
// Every field is a contiguous piece of its line, quoted fields included (the quotes
// lie just outside it), so a row can keep its line and the fields' places in it.
struct FieldSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

// The fields of one line: a line of a file without line ends can have millions.
using FieldList = std::vector<FieldSpan, platform::BigAllocator<FieldSpan>>;

// Splits one line (its trailing white space already trimmed) into its fields and
// returns their number, at least 1.
//
// Each field ends at the first tab while a tab remains in the rest of the line, else
// at the first comma, else at the end of the line. A field that begins with a double
// quote runs to the next double quote; that quote and the one character after it are
// dropped, and a quote never closed takes the rest of the line. A quote anywhere else
// is an ordinary character. The character dropped after a closing quote is always a
// whole character, never half a surrogate pair.
//
// onSeparator, when given, runs once for every field that a separator ends.
// Linear in the length of the line, however many fields it has.
qsizetype SplitFields(QStringView line, FieldList& fields, void (*onSeparator)() = nullptr);
