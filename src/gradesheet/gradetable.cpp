#include "gradesheet/gradetable.h"

#include <algorithm>

namespace {
// From 64 KB to 16 MB of places a block.
constexpr size_t kFirstBlockCells = size_t(4) << 10;
constexpr size_t kBlockCells = size_t(1) << 20;
} // namespace

GradeTable::GradeTable(qint64 columnBound, qint64 rowBound) : m_columnBound(columnBound), m_rowBound(rowBound) {}

qint64 GradeTable::FieldCount(qint64 row) const
{
    if (row < 1 || row >= qint64(m_rows.size()))
        return 0;
    return m_rows[size_t(row)].count;
}

void GradeTable::RaiseColumnBound(qint64 column) { m_columnBound = std::max(m_columnBound, column); }
void GradeTable::RaiseRowBound(qint64 row) { m_rowBound = std::max(m_rowBound, row); }

void GradeTable::SetRow(qint64 row, QString line, const FieldList& fields, void (*onField)())
{
    if (row < 1)
        return;
    RaiseRowBound(row);
    RaiseColumnBound(qint64(fields.size()));
    if (row == qint64(m_rows.size()))
        m_rows.emplace_back();
    else if (row > qint64(m_rows.size()))
        m_rows.resize(size_t(row) + 1);
    Row& r = m_rows[size_t(row)];
    // Rewriting a row leaves its old places unused in their block; the reader writes
    // every row once per opening, so nothing accumulates.
    const size_t count = fields.size();
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < count) {
        // Blocks grow with the table, so that a small sheet stays small.
        const size_t capacity = std::max(std::clamp<size_t>(m_cellCount, kFirstBlockCells, kBlockCells), count);
        const size_t bytes = capacity * sizeof(FieldSpan);
        std::unique_ptr<FieldSpan[], Release> cells(static_cast<FieldSpan*>(platform::AllocateBig(bytes)), Release{bytes});
        m_blocks.push_back({std::move(cells), capacity, 0});
    }
    Block& block = m_blocks.back();
    FieldSpan* first = block.cells.get() + block.used;
    const qsizetype size = line.size();
    FieldSpan* at = first;
    for (const FieldSpan& f : fields) {
        const qsizetype start = std::clamp<qsizetype>(f.start, 0, size);
        *at++ = {start, std::clamp<qsizetype>(f.length, 0, size - start)};
        // A place is stored in a few nanoseconds: once in a few thousand is often
        // enough for a line of millions, and costs an ordinary sheet nothing.
        if (onField && ((at - first) & 4095) == 0)
            onField();
    }
    // Only once every place is in: a stop half way leaves the row as it was, never
    // pointing past the places.
    block.used += count;
    m_cellCount += count;
    r.cells = first;
    r.count = qsizetype(count);
    r.line = std::move(line);
}

void GradeTable::Clear()
{
    // Swapped with empty ones, so that their memory goes too (clearing keeps it).
    decltype(m_rows)().swap(m_rows);
    decltype(m_blocks)().swap(m_blocks);
    m_cellCount = 0;
}
