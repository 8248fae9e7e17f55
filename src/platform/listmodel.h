#pragma once

#include "platform/bigmemory.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace platform {

// Rows of text kept compactly, for lists of millions of rows. Every UTF-16 unit is
// stored as one to three bytes on its own, so any text comes back unit for unit
// (unpaired surrogates included), and a run of three or more blanks is stored as a
// marker and its length: rows of fixed-width columns are mostly padding. The bytes
// lie in large blocks that never move, so appending never copies earlier rows.
class RowStore {
public:
    qint64 Count() const { return qint64(m_ends.size()); }
    void Append(QStringView row);
    // The row's text; with a limit, at most its first maxUnits units.
    QString Text(qint64 row, qsizetype maxUnits = -1) const;
    void Reserve(qint64 rows) { m_ends.reserve(size_t(rows)); }
    void Clear();

private:
    struct Release {
        quint64 capacity;
        void operator()(char* bytes) const { FreeBig(bytes, size_t(capacity)); }
    };
    struct Block {
        std::unique_ptr<char[], Release> bytes;
        quint64 start; // the position of its first byte among all rows' bytes
        quint64 capacity;
    };
    std::vector<Block> m_blocks;
    std::vector<quint64, BigAllocator<quint64>> m_ends; // where each row's bytes end; a row begins where the one before ends
    quint64 m_end = 0;
};

// The rows of a one-column list. Appending is immediate (the row count is always
// exact); the view is told in batches, at a yield or when the handler returns, so
// filling a list with millions of rows costs milliseconds.
class ListModel : public QAbstractListModel {
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    void Append(QStringView row);
    // Empties the list at once for Count and At; the view keeps showing the old rows
    // until the next flush, so that a list refilled inside one handler changes on the
    // screen in one step instead of going blank first.
    void Clear();
    qint64 Count() const { return m_rows.Count(); }
    QString At(qint64 row) const { return m_rows.Text(row); }
    void Reserve(qint64 rows) { m_rows.Reserve(rows); }

    // Brings the view up to date with the rows.
    void Flush();
    static void FlushAll();
    // A flush in the middle of long work: new rows are shown, but a list emptied
    // since the last flush goes on showing its old rows until the new ones fill a
    // screen, and shows them all at the end of the handler.
    static void FlushProgress();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void flush(bool complete);

    RowStore m_rows;
    RowStore m_shownBeforeClear; // what the view shows while a clear waits for the next flush
    bool m_clearPending = false;
    int m_shown = 0;
    bool m_pending = false;
};

} // namespace platform
