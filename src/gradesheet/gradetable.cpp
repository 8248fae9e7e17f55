#include "gradesheet/gradetable.h"

namespace {
const QString kEmpty;
}

GradeTable::GradeTable(qint64 columnBound, qint64 rowBound) : m_columnBound(columnBound), m_rowBound(rowBound) {}

const QString& GradeTable::Cell(qint64 column, qint64 row) const
{
    if (row < 0 || column < 0 || row >= qint64(m_rows.size()))
        return kEmpty;
    const auto& cells = m_rows[size_t(row)];
    if (column >= qint64(cells.size()))
        return kEmpty;
    return cells[size_t(column)];
}

void GradeTable::SetCell(qint64 column, qint64 row, QString text)
{
    if (row < 0 || column < 0)
        return;
    RaiseColumnBound(column);
    RaiseRowBound(row);
    if (row >= qint64(m_rows.size()))
        m_rows.resize(size_t(row) + 1);
    auto& cells = m_rows[size_t(row)];
    if (column >= qint64(cells.size()))
        cells.resize(size_t(column) + 1);
    cells[size_t(column)] = std::move(text);
}

void GradeTable::RaiseColumnBound(qint64 column) { m_columnBound = std::max(m_columnBound, column); }
void GradeTable::RaiseRowBound(qint64 row) { m_rowBound = std::max(m_rowBound, row); }

void GradeTable::Clear()
{
    m_rows.clear();
}
