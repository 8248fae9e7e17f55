#pragma once

#include <QString>
#include <QStringView>

// Text operations counted in characters (Unicode code points), never in UTF-16
// units: nothing here ever cuts a surrogate pair in two. A lone surrogate counts as
// one character. Positions are zero-based.
namespace platform {

// The number of characters.
qsizetype Length(QStringView s);
// The first n characters (empty for n <= 0, the whole text when n reaches its length).
QString Left(const QString& s, qint64 n);
// The last n characters (empty for n <= 0, the whole text when n reaches its length).
QString Right(const QString& s, qint64 n);
// The characters from position start to the end; empty at or past the end, the
// whole text for a start of 0 or less.
QString Mid(const QString& s, qint64 start);
// The position of the first occurrence of find in s, -1 when absent; 0 for an empty find.
qint64 InStr(QStringView s, QStringView find);
// s with the first occurrence of find replaced by with (unchanged when absent).
QString ReplaceFirst(const QString& s, QStringView find, QStringView with);
// s with the first occurrence of find removed.
QString RemoveFirst(const QString& s, QStringView find);
// s without its trailing white space (Unicode White_Space: blanks, tabs, line ends,
// no-break and typographic spaces among it).
QString RightTrim(const QString& s);
bool IsWhiteSpace(char16_t unit);
// The numeric value of the longest leading decimal number after leading blanks, as
// C's strtod reads it, and independent of the locale: "12abc" is 12, "1e2" is 100,
// "", "abc" and "-" are 0. A value too large for a double is an infinity.
double Val(QStringView s);
// The one-character text of a code point; empty for a code that is no character
// (negative, a surrogate, or beyond U+10FFFF).
QString Chr(qint64 code);
// Three-way ordering by code point: negative, zero or positive.
int Compare(QStringView a, QStringView b);

// The number of UTF-16 units that the first n characters of s take (all of s when
// it has fewer characters).
qsizetype UnitsOfFirst(QStringView s, qint64 n);
// The index of the first UTF-16 unit of the last n characters of s.
qsizetype StartOfLast(QStringView s, qint64 n);

} // namespace platform
