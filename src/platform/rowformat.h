#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <limits>

// How the list's row store lays out a row's text in bytes: the one place that knows
// it, for writing, counting, reading and searching rows.
//
// Every UTF-16 unit is one to three bytes on its own, so any text comes back unit for
// unit (unpaired surrogates included): 0x00-0x7F is a unit of itself; 0xC0-0xDF and
// 0xE0-0xEF begin a unit of two and three bytes (continuation bytes 0x80-0xBF). A run
// of kShortestBlankRun or more blanks is kBlankRun followed by the run's length, seven
// bits a byte, lowest first, the top bit set on all but the last: rows of fixed-width
// columns are mostly padding. Fewer blanks stay blanks: as a run they would take no
// less room.
namespace platform::rowformat {

inline constexpr unsigned char kBlankRun = 0xFF;
inline constexpr qsizetype kShortestBlankRun = 3;
inline constexpr std::size_t kMostUnitBytes = 3;
inline constexpr std::size_t kMostRunBytes = 1 + (std::numeric_limits<qsizetype>::digits + 6) / 7;

inline char* WriteUnit(char16_t c, char* out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Writes `blanks` blanks (none, too): at most kMostRunBytes bytes.
inline char* WriteBlanks(qsizetype blanks, char* out)
{
    if (blanks < kShortestBlankRun) {
        for (qsizetype i = 0; i < blanks; ++i)
            *out++ = ' ';
        return out;
    }
    *out++ = char(kBlankRun);
    while (blanks >= 0x80) {
        *out++ = char(0x80 | (blanks & 0x7F));
        blanks >>= 7;
    }
    *out++ = char(blanks);
    return out;
}

// Writes the n units of s; room for kMostUnitBytes a unit is always enough.
char* Encode(const char16_t* s, qsizetype n, char* out);
// The bytes Encode writes for the same units.
quint64 EncodedSize(const char16_t* s, qsizetype n);

// Reads the units of the bytes from p to end into out until limit units are read
// (when out is null, only counts them); returns their number.
qsizetype Decode(const unsigned char* p, const unsigned char* end, char16_t* out, qsizetype limit);

// Whether a row's text begins with a prefix, compared as QString::startsWith does
// without case (Qt::CaseInsensitive), read straight from the row's bytes: a search
// through millions of rows builds no text per row.
class PrefixMatch {
public:
    explicit PrefixMatch(QStringView prefix);
    bool Matches(const unsigned char* p, const unsigned char* end) const
    {
        if (m_folded.isEmpty())
            return true;
        return p < end && m_firstBytes[*p] && matchesFrom(p, end);
    }

private:
    bool matchesFrom(const unsigned char* p, const unsigned char* end) const;
    QString m_prefix;
    QString m_folded; // the prefix's units case-folded
    bool m_pairs = false; // the prefix holds surrogates, compared the slow way
    std::array<bool, 256> m_firstBytes{}; // bytes that can begin a matching row
};

} // namespace platform::rowformat
