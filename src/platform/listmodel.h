#pragma once

#include "platform/bigmemory.h"
#include "platform/rowformat.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A text that recurs in many rows, encoded once so that each row copies its bytes
// instead of encoding it again.
class RowPiece {
public:
    RowPiece() = default;
    explicit RowPiece(QStringView text);

private:
    friend class RowBuilder;
    qsizetype m_lead = 0; // blanks before the first other unit; all of them when there is none
    std::string m_core; // the bytes from that unit to the last unit that is not a blank
    qsizetype m_trail = 0; // blanks after it
};

// One row built from pieces straight in the store's encoding, byte for byte as
// appending their joined text would encode it, but without staging the text. Blanks
// at either end of a piece are held back, so that they join the blanks of the next
// piece into one run. Clear starts the next row and keeps the room. The small steps
// are inline: a big sheet builds millions of rows of a few pieces each.
class RowBuilder {
public:
    void Clear()
    {
        m_size = 0;
        m_blanks = 0;
    }
    void AddBlanks(qsizetype n) { m_blanks += n; }
    void Add(const RowPiece& piece)
    {
        m_blanks += piece.m_lead;
        if (piece.m_core.empty())
            return;
        writeBlanks(piece.m_core.size());
        std::memcpy(m_bytes.get() + m_size, piece.m_core.data(), piece.m_core.size());
        m_size += piece.m_core.size();
        m_blanks = piece.m_trail;
    }
    void Add(QStringView text)
    {
        // A short text of plain characters without blanks (most grades) is its own
        // bytes; anything else, the empty text too, takes the general way.
        const auto plain = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x80; };
        if (text.isEmpty() || text.size() > kShortText || !std::all_of(text.begin(), text.end(), plain)) {
            addText(text);
            return;
        }
        writeBlanks(size_t(text.size()));
        char* out = m_bytes.get() + m_size;
        for (qsizetype i = 0; i < text.size(); ++i)
            out = rowformat::WriteUnit(text[i].unicode(), out);
        m_size = size_t(out - m_bytes.get());
    }
    // The row's bytes, the blanks held back at its end included.
    std::string_view Bytes()
    {
        writeBlanks(0);
        return {m_bytes.get(), m_size};
    }

private:
    // Writes the blanks held back, with room for `more` bytes after them.
    void writeBlanks(size_t more)
    {
        if (m_size + more + rowformat::kMostRunBytes > m_capacity)
            grow(more + rowformat::kMostRunBytes);
        m_size = size_t(rowformat::WriteBlanks(m_blanks, m_bytes.get() + m_size) - m_bytes.get());
        m_blanks = 0;
    }
    void addText(QStringView text);
    static constexpr qsizetype kShortText = 8;
    void grow(size_t more);
    std::unique_ptr<char[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity = 0;
    qsizetype m_blanks = 0; // blanks not yet written
};

// Rows of text kept compactly, for lists of millions of rows, in the bytes of
// rowformat.h: any text comes back unit for unit, and padding takes a few bytes a
// run. The bytes lie in large blocks that never move, so appending never copies
// earlier rows.
class RowStore {
public:
    qint64 Count() const { return qint64(m_ends.size()); }
    void Append(QStringView row);
    void Append(RowBuilder& row);
    // The row's text; with a limit, at most its first maxUnits units.
    QString Text(qint64 row, qsizetype maxUnits = -1) const;
    // The row's stored bytes; empty outside the rows.
    std::string_view Bytes(qint64 row) const;
    // The first of rows from..count-1, then 0..from-1, whose text begins with prefix
    // (as QString::startsWith without case); -1 when none does. count is at most Count().
    qint64 FindPrefix(QStringView prefix, qint64 from, qint64 count) const;
    void Reserve(qint64 rows) { m_ends.reserve(size_t(rows)); }
    void Clear();

private:
    quint64 roomLeft() const;
    quint64 rowBegin(qint64 row) const { return row == 0 ? 0 : m_ends[size_t(row - 1)]; }
    // The block that holds the byte at the position.
    size_t blockOf(quint64 position) const;
    // The first row of first..last-1 that matches, or -1.
    qint64 findIn(const rowformat::PrefixMatch& match, qint64 first, qint64 last) const;
    // Where the next row's bytes go, in a new block when they do not fit in the last.
    char* placeFor(quint64 bytes);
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
    void Append(RowBuilder& row);
    // Empties the list at once for Count and At; the view keeps showing the old rows
    // until the next flush, so that a list refilled inside one handler changes on the
    // screen in one step instead of going blank first.
    void Clear();
    qint64 Count() const { return m_rows.Count(); }
    QString At(qint64 row) const { return m_rows.Text(row); }
    const RowStore& Rows() const { return m_rows; }
    // The first row the view shows, from `from` on and then from the top, whose text
    // begins with prefix (without case, as the view's type-ahead compares); -1 when none does.
    int FindShownRow(QStringView prefix, int from) const;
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
    void markPending();

    RowStore m_rows;
    RowStore m_shownBeforeClear; // what the view shows while a clear waits for the next flush
    bool m_clearPending = false;
    int m_shown = 0;
    bool m_pending = false;
};

} // namespace platform
