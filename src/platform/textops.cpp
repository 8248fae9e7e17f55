/*
 * Counts text in code points over UTF-16 by stepping across surrogate pairs with nextChar and
 * previousChar. UnitsOfFirst, StartOfLast and charsBefore turn character counts into unit indexes
 * and back, and Left, Right, Mid and InStr build on them. findUnits searches without splitting a
 * pair, and ReplaceFirst and RemoveFirst reuse it. Val copies the leading number as ASCII and
 * parses it under a cached C locale.
 */
#include "platform/textops.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace platform {

namespace {

inline bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool isSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// The index after the character that starts at i.
inline qsizetype nextChar(QStringView s, qsizetype i)
{
    // A high surrogate joins the next unit only when that unit is a low surrogate, so a lone or
    // final high surrogate is one character of one unit.
    if (isHigh(s[i].unicode()) && i + 1 < s.size() && isLow(s[i + 1].unicode()))
        return i + 2;
    return i + 1;
}

// The index where the character that ends just before i starts.
inline qsizetype previousChar(QStringView s, qsizetype i)
{
    if (i >= 2 && isLow(s[i - 1].unicode()) && isHigh(s[i - 2].unicode()))
        return i - 2;
    return i - 1;
}

// Characters in s[0, end).
qsizetype charsBefore(QStringView s, qsizetype end)
{
    qsizetype count = 0;
    // The walk is linear in end, and an end that falls inside a pair still counts that pair once.
    for (qsizetype i = 0; i < end; i = nextChar(s, i))
        ++count;
    return count;
}

// The unit index of the first occurrence of find that neither starts nor ends
// inside a surrogate pair, or -1.
qsizetype findUnits(QStringView s, QStringView find)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = s.indexOf(find, from);
        if (at < 0)
            return -1;
        const qsizetype end = at + find.size();
        // A match is rejected when its first unit is the low half of a pair begun before it, or
        // when its last unit is a high half finished after it.
        const bool splitsStart = at > 0 && isHigh(s[at - 1].unicode()) && isLow(s[at].unicode());
        const bool splitsEnd = end < s.size() && end > 0 && isHigh(s[end - 1].unicode()) && isLow(s[end].unicode());
        if (!splitsStart && !splitsEnd)
            return at;
        // The search retries one unit later so that overlapping candidates are still found.
        from = at + 1;
    }
}

locale_t cLocale()
{
    // The locale is created once on first use and kept, so strtod_l always reads '.' as the
    // decimal point.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

inline bool isDigit(char16_t u) { return u >= '0' && u <= '9'; }

} // namespace

qsizetype UnitsOfFirst(QStringView s, qint64 n)
{
    if (n <= 0)
        return 0;
    // Every character takes at least one unit, so this shortcut is exact: for "a😀" (3 units), n=2
    // walks to 1 then to 3, and n=3 returns 3 at once.
    if (n >= s.size())
        return s.size();
    qsizetype i = 0;
    for (qint64 k = 0; k < n && i < s.size(); ++k)
        i = nextChar(s, i);
    return i;
}

qsizetype StartOfLast(QStringView s, qint64 n)
{
    if (n <= 0)
        return s.size();
    if (n >= s.size())
        return 0;
    qsizetype i = s.size();
    for (qint64 k = 0; k < n && i > 0; ++k)
        i = previousChar(s, i);
    return i;
}

qsizetype Length(QStringView s) { return charsBefore(s, s.size()); }

QString Left(const QString& s, qint64 n) { return s.left(UnitsOfFirst(s, n)); }

QString Right(const QString& s, qint64 n) { return s.mid(StartOfLast(s, n)); }

QString Mid(const QString& s, qint64 start)
{
    if (start <= 0)
        return s;
    return s.mid(UnitsOfFirst(s, start));
}

qint64 InStr(QStringView s, QStringView find)
{
    const qsizetype at = findUnits(s, find);
    // This turns the unit index into a character position: for "😀b" and find "b", at is unit 2 and
    // the result is 1.
    return at < 0 ? -1 : charsBefore(s, at);
}

QString ReplaceFirst(const QString& s, QStringView find, QStringView with)
{
    if (find.isEmpty())
        return s;
    const qsizetype at = findUnits(s, find);
    if (at < 0)
        return s;
    QString result;
    result.reserve(s.size() - find.size() + with.size());
    result.append(QStringView(s).left(at)).append(with).append(QStringView(s).mid(at + find.size()));
    return result;
}

QString RemoveFirst(const QString& s, QStringView find) { return ReplaceFirst(s, find, {}); }

bool IsWhiteSpace(char16_t u)
{
    // Below space, only tab, line feed, vertical tab, form feed and carriage return count.
    if (u <= 0x20)
        return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    if (u < 0x85)
        return false;
    switch (u) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

QString RightTrim(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && IsWhiteSpace(s[end - 1].unicode()))
        --end;
    return end == s.size() ? s : s.left(end);
}

double Val(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    // strtod's blanks: space and the ASCII controls from tab to carriage return.
    while (i < n && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r')))
        ++i;
    // The buffer receives only ASCII sign, digit, point and exponent units, so each char cast
    // keeps its value.
    std::string number;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        number.push_back(char(s[i++].unicode()));
    bool anyDigit = false;
    while (i < n && isDigit(s[i].unicode())) {
        number.push_back(char(s[i++].unicode()));
        anyDigit = true;
    }
    if (i < n && s[i] == u'.') {
        number.push_back('.');
        ++i;
        while (i < n && isDigit(s[i].unicode())) {
            number.push_back(char(s[i++].unicode()));
            anyDigit = true;
        }
    }
    // A sign or point with no digit, such as "-" or ".", yields 0.
    if (!anyDigit)
        return 0.0;
    // An exponent counts only when at least one digit follows its sign.
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        // For "1e" or "1e+" the exponent is not copied, so the value stays 1.
        if (j < n && isDigit(s[j].unicode())) {
            number.push_back('e');
            for (qsizetype k = i + 1; k < j; ++k)
                number.push_back(char(s[k].unicode()));
            while (j < n && isDigit(s[j].unicode()))
                number.push_back(char(s[j++].unicode()));
        }
    }
    return strtod_l(number.c_str(), nullptr, cLocale());
}

QString Chr(qint64 code)
{
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    const char32_t c = char32_t(code);
    return QString::fromUcs4(&c, 1);
}

int Compare(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // UTF-16 unit order differs from code point order only between surrogates
        // and U+E000..U+FFFF: move the surrogates above them.
        auto fix = [](char16_t u) -> int { return isSurrogate(u) ? u + 0x2000 : (u >= 0xE000 ? u - 0x800 : u); };
        return fix(x) < fix(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // After a shared prefix, the shorter string sorts first.
    return a.size() < b.size() ? -1 : 1;
}

} // namespace platform
