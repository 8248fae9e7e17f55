#include "platform/listmodel.h"

#include "platform/textops.h"

#include <QSet>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

// ---- RowStore

namespace {

// Bytes of the store: 0x00-0x7F one unit; 0xC0-0xDF and 0xE0-0xEF begin a unit of two
// and three bytes (continuation bytes 0x80-0xBF); kBlankRun is followed by the length
// of a run of blanks, seven bits a byte, lowest first, the top bit set on all but the
// last.
constexpr unsigned char kBlankRun = 0xFF;
// Blocks grow with the list, so that a short list stays small and a long one lies in
// few large blocks.
constexpr quint64 kFirstBlockBytes = quint64(64) << 10;
constexpr quint64 kBlockBytes = quint64(4) << 20;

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

quint64 encodedSize(const char16_t* s, qsizetype n)
{
    quint64 size = 0;
    for (qsizetype i = 0; i < n;) {
        const char16_t c = s[i];
        if (c == u' ') {
            qsizetype run = blankRun(s, i, n);
            i += run;
            if (run < kShortestBlankRun) {
                size += quint64(run);
                continue;
            }
            size += 1;
            do {
                ++size;
                run >>= 7;
            } while (run);
            continue;
        }
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        ++i;
    }
    return size;
}

// A run of at least kShortestBlankRun blanks, as its marker and length: at most ten bytes.
inline char* encodeRun(qsizetype run, char* out)
{
    *out++ = char(kBlankRun);
    while (run >= 0x80) {
        *out++ = char(0x80 | (run & 0x7F));
        run >>= 7;
    }
    *out++ = char(run);
    return out;
}

// Room for three bytes a unit is always enough.
char* encode(const char16_t* s, qsizetype n, char* out)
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
                for (int k = 0; k < plainUnits; ++k)
                    out[k] = char(s[i + k]);
                out += plainUnits;
                i += plainUnits;
                break;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
            out += 8;
            i += 8;
        }
        if (i == n)
            break;
#endif
        const char16_t c = s[i];
        if (c == u' ') {
            qsizetype run = blankRun(s, i, n);
            i += run;
            if (run < kShortestBlankRun) {
                out = std::fill_n(out, run, ' ');
                continue;
            }
            out = encodeRun(run, out);
            continue;
        }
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
        ++i;
    }
    return out;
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

// Decodes units from p until end or until limit units are written to out (when out
// is null, only counts them); returns their number.
qsizetype decode(const unsigned char* p, const unsigned char* end, char16_t* out, qsizetype limit)
{
    qsizetype units = 0;
    while (p < end && units < limit) {
        const unsigned char b = *p;
        char16_t c;
        if (b < 0x80) {
            c = b;
            p += 1;
        } else if (b == kBlankRun) {
            ++p;
            const qsizetype run = std::min(readRun(p), limit - units);
            if (out)
                out = std::fill_n(out, run, u' ');
            units += run;
            continue;
        } else if (b >= 0xE0) {
            c = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            c = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        }
        if (out)
            *out++ = c;
        ++units;
    }
    return units;
}

} // namespace

// ---- RowPiece and RowBuilder

namespace {
qsizetype leadingBlanks(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return i;
}

qsizetype trailingBlanks(QStringView s)
{
    qsizetype i = s.size();
    while (i > 0 && s[i - 1] == u' ')
        --i;
    return s.size() - i;
}

} // namespace

RowPiece::RowPiece(QStringView text) : m_lead(leadingBlanks(text))
{
    if (m_lead == text.size())
        return;
    m_trail = trailingBlanks(text);
    const QStringView core = text.mid(m_lead, text.size() - m_lead - m_trail);
    m_core.resize(3 * size_t(core.size()));
    m_core.resize(size_t(encode(reinterpret_cast<const char16_t*>(core.data()), core.size(), m_core.data()) - m_core.data()));
}

char* RowBuilder::writeRun(qsizetype blanks, char* out) { return encodeRun(blanks, out); }

void RowBuilder::grow(size_t more)
{
    const size_t capacity = std::max(2 * m_capacity, m_size + more);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size)
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

void RowBuilder::addText(QStringView text)
{
    const qsizetype lead = leadingBlanks(text);
    m_blanks += lead;
    if (lead == text.size())
        return;
    const qsizetype trail = trailingBlanks(text);
    const QStringView core = text.mid(lead, text.size() - lead - trail);
    writeBlanks(3 * size_t(core.size()));
    char* at = m_bytes.get() + m_size;
    m_size += size_t(encode(reinterpret_cast<const char16_t*>(core.data()), core.size(), at) - at);
    m_blanks = trail;
}

quint64 RowStore::roomLeft() const
{
    return m_blocks.empty() ? 0 : m_blocks.back().capacity - (m_end - m_blocks.back().start);
}

char* RowStore::placeFor(quint64 bytes)
{
    // A row never straddles two blocks: one that does not fit gets a new block, one
    // larger than a block a block of its own.
    if (roomLeft() < bytes) {
        const quint64 capacity = std::max(std::clamp(m_end, kFirstBlockBytes, kBlockBytes), bytes);
        if (capacity > std::numeric_limits<size_t>::max())
            throw std::bad_alloc();
        char* memory = static_cast<char*>(AllocateBig(size_t(capacity)));
        m_blocks.push_back({std::unique_ptr<char[], Release>(memory, Release{capacity}), m_end, capacity});
    }
    const Block& block = m_blocks.back();
    return block.bytes.get() + (m_end - block.start);
}

void RowStore::Append(QStringView row)
{
    const auto* s = reinterpret_cast<const char16_t*>(row.data());
    const qsizetype n = row.size();
    if (n > 0) {
        // Three bytes a unit always fit; only near the end of a block is it worth
        // counting the exact size.
        const quint64 bytes = roomLeft() < 3 * quint64(n) ? encodedSize(s, n) : 3 * quint64(n);
        char* at = placeFor(bytes);
        m_end += quint64(encode(s, n, at) - at);
    }
    m_ends.push_back(m_end);
}

void RowStore::Append(RowBuilder& row)
{
    const std::string_view bytes = row.Bytes();
    if (!bytes.empty()) {
        std::memcpy(placeFor(bytes.size()), bytes.data(), bytes.size());
        m_end += bytes.size();
    }
    m_ends.push_back(m_end);
}

QString RowStore::Text(qint64 row, qsizetype maxUnits) const
{
    if (row < 0 || row >= Count())
        return {};
    const quint64 begin = row == 0 ? 0 : m_ends[size_t(row - 1)];
    const quint64 end = m_ends[size_t(row)];
    if (begin == end)
        return {};
    // The last block that starts at or before the row's first byte holds it.
    const auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), begin,
                                        [](quint64 at, const Block& b) { return at < b.start; }) - 1;
    const auto* p = reinterpret_cast<const unsigned char*>(block->bytes.get()) + (begin - block->start);
    const auto* e = p + (end - begin);
    const qsizetype limit = maxUnits < 0 ? std::numeric_limits<qsizetype>::max() : maxUnits;
    QString text(decode(p, e, nullptr, limit), Qt::Uninitialized);
    decode(p, e, reinterpret_cast<char16_t*>(text.data()), text.size());
    return text;
}

void RowStore::Clear()
{
    m_blocks.clear();
    m_ends.clear();
    m_end = 0;
}

// ---- ListModel

namespace {
QSet<ListModel*>& pending()
{
    static QSet<ListModel*> set;
    return set;
}

// More rows than any list on any screen shows at once.
constexpr qint64 kScreenful = 1000;
} // namespace

ListModel::ListModel(QObject* parent) : QAbstractListModel(parent) {}

ListModel::~ListModel() { pending().remove(this); }

void ListModel::Append(QStringView row)
{
    m_rows.Append(row);
    markPending();
}

void ListModel::Append(RowBuilder& row)
{
    m_rows.Append(row);
    markPending();
}

void ListModel::markPending()
{
    if (!m_pending) {
        m_pending = true;
        pending().insert(this);
    }
}

void ListModel::Clear()
{
    if (m_clearPending || m_shown == 0) {
        m_rows.Clear();
    } else {
        m_shownBeforeClear = std::move(m_rows);
        m_rows = RowStore();
        m_clearPending = true;
    }
    markPending();
}

void ListModel::Flush() { flush(true); }

void ListModel::flush(bool complete)
{
    const int total = static_cast<int>(std::min<qint64>(m_rows.Count(), INT_MAX));
    if (m_clearPending) {
        if (!complete && total < std::min<qint64>(m_shown, kScreenful))
            return;
        beginResetModel();
        m_shownBeforeClear = RowStore();
        m_clearPending = false;
        m_shown = total;
        endResetModel();
    } else if (total > m_shown) {
        beginInsertRows(QModelIndex(), m_shown, total - 1);
        m_shown = total;
        endInsertRows();
    }
    m_pending = false;
    pending().remove(this);
}

void ListModel::FlushAll()
{
    const auto models = pending().values();
    for (ListModel* m : models)
        m->flush(true);
}

void ListModel::FlushProgress()
{
    const auto models = pending().values();
    for (ListModel* m : models)
        m->flush(false);
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown || role != Qt::DisplayRole)
        return {};
    // A view lays out the whole text of a row each time it paints it: a row of
    // millions of characters (a file with no line ends) would stall every repaint.
    // No window is wide enough to show more than the first few thousand.
    constexpr qint64 kShown = 4096;
    const RowStore& rows = m_clearPending ? m_shownBeforeClear : m_rows;
    // Twice as many units as characters shown, and one more, tell whether the row is
    // longer and hold its first characters even if all are surrogate pairs.
    const QString row = rows.Text(index.row(), 2 * kShown + 1);
    return row.size() > kShown ? row.left(UnitsOfFirst(row, kShown)) : row;
}

} // namespace platform
