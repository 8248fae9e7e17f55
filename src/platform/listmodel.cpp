#include "platform/listmodel.h"

#include "platform/textops.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace platform {

// ---- RowStore

namespace {
// Blocks grow with the list, so that a short list stays small and a long one lies in
// few large blocks.
constexpr quint64 kFirstBlockBytes = quint64(64) << 10;
constexpr quint64 kBlockBytes = quint64(4) << 20;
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
    m_core.resize(rowformat::kMostUnitBytes * size_t(core.size()));
    m_core.resize(size_t(rowformat::Encode(reinterpret_cast<const char16_t*>(core.data()), core.size(), m_core.data()) - m_core.data()));
}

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
    writeBlanks(rowformat::kMostUnitBytes * size_t(core.size()));
    char* at = m_bytes.get() + m_size;
    m_size += size_t(rowformat::Encode(reinterpret_cast<const char16_t*>(core.data()), core.size(), at) - at);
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
        // The most bytes a unit takes always fit; only near the end of a block is it
        // worth counting the exact size.
        const quint64 most = rowformat::kMostUnitBytes * quint64(n);
        const quint64 bytes = roomLeft() < most ? rowformat::EncodedSize(s, n) : most;
        char* at = placeFor(bytes);
        m_end += quint64(rowformat::Encode(s, n, at) - at);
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

size_t RowStore::blockOf(quint64 position) const
{
    // The last block that starts at or before the position.
    const auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), position,
                                        [](quint64 at, const Block& b) { return at < b.start; });
    return size_t(block - m_blocks.begin()) - 1;
}

std::string_view RowStore::Bytes(qint64 row) const
{
    if (row < 0 || row >= Count())
        return {};
    const quint64 begin = rowBegin(row);
    const quint64 end = m_ends[size_t(row)];
    if (begin == end)
        return {};
    const Block& block = m_blocks[blockOf(begin)];
    return {block.bytes.get() + (begin - block.start), size_t(end - begin)};
}

QString RowStore::Text(qint64 row, qsizetype maxUnits) const
{
    const std::string_view bytes = Bytes(row);
    if (bytes.empty())
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* e = p + bytes.size();
    const qsizetype limit = maxUnits < 0 ? std::numeric_limits<qsizetype>::max() : maxUnits;
    QString text(rowformat::Decode(p, e, nullptr, limit), Qt::Uninitialized);
    rowformat::Decode(p, e, reinterpret_cast<char16_t*>(text.data()), text.size());
    return text;
}

qint64 RowStore::FindPrefix(QStringView prefix, qint64 from, qint64 count) const
{
    count = std::clamp<qint64>(count, 0, Count());
    from = std::clamp<qint64>(from, 0, count);
    const rowformat::PrefixMatch match(prefix);
    const qint64 found = findIn(match, from, count);
    return found >= 0 ? found : findIn(match, 0, from);
}

qint64 RowStore::findIn(const rowformat::PrefixMatch& match, qint64 first, qint64 last) const
{
    if (first >= last)
        return -1;
    // Rows lie one after another, each whole in one block: walk the blocks along.
    size_t block = m_blocks.empty() ? 0 : blockOf(rowBegin(first));
    for (qint64 row = first; row < last; ++row) {
        const quint64 begin = rowBegin(row);
        const quint64 end = m_ends[size_t(row)];
        if (begin == end) {
            if (match.Matches(nullptr, nullptr))
                return row;
            continue;
        }
        while (block + 1 < m_blocks.size() && m_blocks[block + 1].start <= begin)
            ++block;
        const Block& b = m_blocks[block];
        const auto* p = reinterpret_cast<const unsigned char*>(b.bytes.get()) + (begin - b.start);
        if (match.Matches(p, p + (end - begin)))
            return row;
    }
    return -1;
}

void RowStore::Clear()
{
    // Swapped with empty ones, so that their memory goes too (clearing keeps it).
    decltype(m_blocks)().swap(m_blocks);
    decltype(m_ends)().swap(m_ends);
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

int ListModel::FindShownRow(QStringView prefix, int from) const
{
    const RowStore& rows = m_clearPending ? m_shownBeforeClear : m_rows;
    return int(rows.FindPrefix(prefix, from, m_shown));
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
