#pragma once

#include <QString>
#include <vector>

// The grade table: texts indexed by column, then row, both from 1. It grows to
// exactly the index written, and every read outside what was written is empty.
class GradeTable {
public:
    GradeTable(qint64 columnBound = 150, qint64 rowBound = 40);

    // Never fails: outside the bounds, or never written, reads as empty.
    const QString& Cell(qint64 column, qint64 row) const;
    // Raises the bounds to the index first when it lies beyond them.
    void SetCell(qint64 column, qint64 row, QString text);
    qint64 ColumnBound() const { return m_columnBound; }
    qint64 RowBound() const { return m_rowBound; }
    void RaiseColumnBound(qint64 column);
    void RaiseRowBound(qint64 row);
    // Empties every cell; the bounds stay.
    void Clear();

private:
    // One vector per row, as long as that row's written columns: growing a bound
    // costs nothing, so a line of 20,000 fields stays linear.
    std::vector<std::vector<QString>> m_rows;
    qint64 m_columnBound;
    qint64 m_rowBound;
};
