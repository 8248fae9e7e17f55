#pragma once

#include <QAbstractItemView>

namespace platform {

// A one-column list view whose rows all have the height of the first. It works out
// where a row stands from its number alone, so it never lays out the rows it does
// not show: rows added, a reset or a scroll cost the same at ten rows as at ten
// million. The scroll bar counts rows.
class RowListView : public QAbstractItemView {
public:
    explicit RowListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void reset() override;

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

private:
    int rowCount() const;
    int rowHeight() const;
    int firstRow() const;
    // Rows that fit whole in the viewport, at least 1.
    int wholeRowsShown() const;
    // The viewport's y of a row's top, clamped far outside the viewport.
    int rowTop(int row) const;

    mutable int m_rowHeight = 0; // 0: to be measured
};

} // namespace platform
