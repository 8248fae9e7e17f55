#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>

namespace platform {

// A one-column list view whose rows all have one height: room for the tallest glyphs
// its rows draw, stacked marks from fallback fonts included. It works out where a row
// stands from its number alone, so it never lays out the rows it does not show: rows
// added, a reset or a scroll cost the same at ten rows as at ten million. The scroll
// bar counts rows. To assistive technology it is a list with an item a row, as Qt's
// own list view is; typing finds rows as there, and over the compact rows of a
// ListModel without building a text per row.
class RowListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    int rowCount() const;
    int rowHeight() const;
    // Makes the rows tall enough for every glyph of the rows from first to last, which
    // are about to be drawn; true when they had to grow.
    bool fitRows(int first, int last);
    int firstRow() const;
    // Rows that fit whole in the viewport, at least 1.
    int wholeRowsShown() const;
    // The viewport's y of a row's top, clamped far outside the viewport.
    int rowTop(int row) const;
    // The first row from `from` on, then from the top, whose text begins with prefix.
    int findRow(const QString& prefix, int from) const;

    mutable int m_rowHeight = 0;    // 0: to be measured
    mutable int m_sampleHeight = 0; // what the sample of tall letters needs; 0: to be measured
    // The rows whose glyphs the row height already holds; empty when first > last.
    mutable qint64 m_fittedFirst = 0;
    mutable qint64 m_fittedLast = -1;
    QString m_typed; // the letters typed so far into the search
    QElapsedTimer m_typedTime; // since the last letter
};

} // namespace platform
