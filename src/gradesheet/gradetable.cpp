#include "gradesheet/gradetable.h"

#include <algorithm>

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
    // Rewriting a row leaves its old places unused in the flat vector; the reader
    // writes every row once per opening, so nothing accumulates.
    const qsizetype first = qsizetype(m_cells.size());
    const qsizetype size = line.size();
    for (const FieldSpan& f : fields) {
        const qsizetype start = std::clamp<qsizetype>(f.start, 0, size);
        m_cells.push_back({start, std::clamp<qsizetype>(f.length, 0, size - start)});
        if (onField)
            onField();
    }
    // Only once every place is in: memory running out half way leaves the row as it
    // was, never pointing past the places.
    r.first = first;
    r.count = qsizetype(fields.size());
    r.line = std::move(line);
}

void GradeTable::Clear()
{
    // Swapped with empty ones, so that their memory goes too (clearing keeps it).
    decltype(m_rows)().swap(m_rows);
    decltype(m_cells)().swap(m_cells);
}
