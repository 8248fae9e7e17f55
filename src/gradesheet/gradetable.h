#pragma once

#include "gradesheet/fieldsplit.h"
#include "platform/bigmemory.h"

#include <QString>
#include <QStringView>
#include <vector>

// The grade table: texts indexed by column, then row, both from 1 (index 0 is never
// used). The bounds start at 150 columns by 40 rows and only grow, each to exactly
// the index asked for; every read outside what was written, bounds or not, is empty.
//
// A row keeps its line and the places of its fields in it (all rows' places in one
// flat vector), so storing a sheet copies no text: the line is shared with whatever
// else holds it, such as the input list.
class GradeTable {
public:
    explicit GradeTable(qint64 columnBound = 150, qint64 rowBound = 40);

    // Never fails: outside the bounds, or never written, reads as empty.
    QStringView Cell(qint64 column, qint64 row) const;
    // The number of fields stored in a row; 0 for a row never written.
    qint64 FieldCount(qint64 row) const;

    qint64 ColumnBound() const { return m_columnBound; }
    qint64 RowBound() const { return m_rowBound; }
    // Raise a bound to exactly the index when it lies beyond it; never lower it.
    void RaiseColumnBound(qint64 column);
    void RaiseRowBound(qint64 row);

    // Stores a row as its line and its fields, columns 1 to fields.size(), raising
    // the bounds first where the row or its last column lies beyond them. A place
    // outside the line is cut to fit it. onField, when given, runs once for every field
    // stored.
    void SetRow(qint64 row, QString line, const FieldList& fields, void (*onField)() = nullptr);
    // Empties every cell; the bounds stay.
    void Clear();

private:
    struct Row {
        QString line;
        qsizetype first = 0; // index of column 1 in m_cells
        qsizetype count = 0;
    };
    std::vector<Row, platform::BigAllocator<Row>> m_rows; // index 0 never used
    std::vector<FieldSpan, platform::BigAllocator<FieldSpan>> m_cells;
    qint64 m_columnBound;
    qint64 m_rowBound;
};

// Inline: formatting reads every cell of a big sheet on each option change.
inline QStringView GradeTable::Cell(qint64 column, qint64 row) const
{
    if (row < 1 || row >= qint64(m_rows.size()) || column < 1)
        return {};
    const Row& r = m_rows[size_t(row)];
    if (column > r.count)
        return {};
    const FieldSpan& cell = m_cells[size_t(r.first + column - 1)];
    return QStringView(r.line.constData() + cell.start, cell.length);
}
