#pragma once

#include "gradesheet/fieldsplit.h"
#include "platform/bigmemory.h"

#include <QString>
#include <QStringView>
#include <memory>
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
    // outside the line is cut to fit it. onField, when given, runs after every few
    // thousand fields stored (the long work's yield, for lines of millions of fields).
    void SetRow(qint64 row, QString line, const FieldList& fields, void (*onField)() = nullptr);
    // Empties every cell; the bounds stay.
    void Clear();

private:
    struct Row {
        QString line;
        const FieldSpan* cells = nullptr; // column 1's place
        qsizetype count = 0;
    };
    // The places of all rows' fields lie in blocks that never move, each row's together
    // in one block: a big sheet's hundreds of megabytes of places are never copied to
    // grow, and fresh memory is touched a row at a time.
    struct Release {
        size_t bytes;
        void operator()(FieldSpan* cells) const { platform::FreeBig(cells, bytes); }
    };
    struct Block {
        std::unique_ptr<FieldSpan[], Release> cells;
        size_t capacity;
        size_t used;
    };
    std::vector<Row, platform::BigAllocator<Row>> m_rows; // index 0 never used
    std::vector<Block> m_blocks;
    size_t m_cellCount = 0; // in all blocks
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
    const FieldSpan& cell = r.cells[column - 1];
    return QStringView(r.line.constData() + cell.start, cell.length);
}
