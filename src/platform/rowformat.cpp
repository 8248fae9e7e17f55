#include "platform/rowformat.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

namespace platform::rowformat {

namespace {

inline qsizetype blankRun(const char16_t* s, qsizetype i, qsizetype n)
{
    qsizetype j = i + 1;
#ifdef __SSE2__
    // Padding comes in long runs: eight units a compare.
    const __m128i blank = _mm_set1_epi16(0x20);
    while (n - j >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, blank)));
        if (same != 0xFFFF)
            return j + qsizetype(__builtin_ctz(~same) / 2) - i;
        j += 8;
    }
#endif
    while (j < n && s[j] == u' ')
        ++j;
    return j - i;
}

// Where the walk below puts its bytes. Writing, they go to the row; counting, each
// piece goes to a scratch room and only its size is kept, so that the count is the
// size of the very bytes the writer would write.
struct Writer {
    char* out;
    char* At() { return out; }
    void Advance(char* end) { out = end; }
};

struct Counter {
    char scratch[16];
    quint64 size = 0;
    char* At() { return scratch; }
    void Advance(char* end) { size += quint64(end - scratch); }
};
static_assert(sizeof(Counter::scratch) >= 8 && sizeof(Counter::scratch) >= kMostRunBytes);

template <class Sink>
inline void encode(const char16_t* s, qsizetype n, Sink& sink)
{
    for (qsizetype i = 0; i < n;) {
#ifdef __SSE2__
        // Eight units at a time while they are ASCII and not blanks: most of a row.
        const __m128i blank = _mm_set1_epi16(0x20);
        const __m128i high = _mm_set1_epi16(short(0xFF80));
        while (n - i >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i plain = _mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128());
            const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(units, blank), _mm_xor_si128(plain, _mm_set1_epi16(-1)));
            if (const unsigned mask = unsigned(_mm_movemask_epi8(special))) {
                // The plain units before the first blank or wider unit, one byte each.
                const int plainUnits = __builtin_ctz(mask) / 2;
                char* out = sink.At();
                for (int k = 0; k < plainUnits; ++k)
                    out[k] = char(s[i + k]);
                sink.Advance(out + plainUnits);
                i += plainUnits;
                break;
            }
            char* out = sink.At();
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            sink.Advance(out + 8);
            i += 8;
        }
        if (i == n)
            break;
#endif
        const char16_t c = s[i];
        if (c == u' ') {
            const qsizetype run = blankRun(s, i, n);
            i += run;
            sink.Advance(WriteBlanks(run, sink.At()));
            continue;
        }
        sink.Advance(WriteUnit(c, sink.At()));
        ++i;
    }
}

inline qsizetype readRun(const unsigned char*& p)
{
    qsizetype run = 0;
    int shift = 0;
    while (*p & 0x80) {
        run |= qsizetype(*p++ & 0x7F) << shift;
        shift += 7;
    }
    return run | (qsizetype(*p++) << shift);
}

// The unit at p, which is not a run of blanks; p moves past it.
inline char16_t readUnit(const unsigned char*& p)
{
    const unsigned char b = *p;
    if (b < 0x80) {
        p += 1;
        return b;
    }
    if (b >= 0xE0) {
        const auto c = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        p += 3;
        return c;
    }
    const auto c = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
    p += 2;
    return c;
}

} // namespace

char* Encode(const char16_t* s, qsizetype n, char* out)
{
    Writer writer{out};
    encode(s, n, writer);
    return writer.out;
}

quint64 EncodedSize(const char16_t* s, qsizetype n)
{
    Counter counter;
    encode(s, n, counter);
    return counter.size;
}

qsizetype Decode(const unsigned char* p, const unsigned char* end, char16_t* out, qsizetype limit)
{
    qsizetype units = 0;
    while (p < end && units < limit) {
        if (*p == kBlankRun) {
            ++p;
            const qsizetype run = std::min(readRun(p), limit - units);
            if (out)
                out = std::fill_n(out, run, u' ');
            units += run;
            continue;
        }
        const char16_t c = readUnit(p);
        if (out)
            *out++ = c;
        ++units;
    }
    return units;
}

// ---- PrefixMatch

namespace {
// The first byte of a unit's bytes.
unsigned char firstByte(char16_t c)
{
    char bytes[kMostUnitBytes];
    WriteUnit(c, bytes);
    return static_cast<unsigned char>(bytes[0]);
}
} // namespace

PrefixMatch::PrefixMatch(QStringView prefix) : m_prefix(prefix.toString())
{
    m_folded.resize(prefix.size());
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = prefix[i].unicode();
        m_pairs = m_pairs || QChar::isSurrogate(c);
        m_folded[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(c))));
    }
    if (m_prefix.isEmpty())
        return;
    if (m_pairs) {
        // Folding a pair depends on both its halves: any row may begin with such a
        // character or with a half of it.
        m_firstBytes.fill(true);
        return;
    }
    // Every unit that folds as the first one does: a handful, among them some far
    // from it ('K' and the Kelvin sign fold to 'k').
    const char16_t first = m_folded[0].unicode();
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (!QChar::isSurrogate(c) && QChar::toCaseFolded(c) == first)
            m_firstBytes[firstByte(char16_t(c))] = true;
    }
    if (first == u' ')
        m_firstBytes[kBlankRun] = true;
}

bool PrefixMatch::matchesFrom(const unsigned char* p, const unsigned char* end) const
{
    const qsizetype n = m_folded.size();
    if (m_pairs) {
        // Rare enough to read the row's first units as text.
        QString start(n, Qt::Uninitialized);
        start.resize(Decode(p, end, reinterpret_cast<char16_t*>(start.data()), n));
        return start.startsWith(m_prefix, Qt::CaseInsensitive);
    }
    const char16_t* folded = reinterpret_cast<const char16_t*>(m_folded.constData());
    qsizetype i = 0;
    while (i < n) {
        if (p >= end)
            return false;
        if (*p == kBlankRun) {
            ++p;
            const qsizetype run = std::min(readRun(p), n - i);
            for (const qsizetype stop = i + run; i < stop; ++i) {
                if (folded[i] != u' ')
                    return false;
            }
            continue;
        }
        const char16_t c = readUnit(p);
        if (c != folded[i]) {
            // A surrogate here cannot match a prefix that holds none.
            if (QChar::isSurrogate(c) || QChar::toCaseFolded(char32_t(c)) != folded[i])
                return false;
        }
        ++i;
    }
    return true;
}

} // namespace platform::rowformat
