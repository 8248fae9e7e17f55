#include "platform/rowlistview.h"

#include "platform/listmodel.h"
#include "platform/rowlistaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace platform {

namespace {
// Vietnamese names carry them: two marks above a capital reach highest.
constexpr char kStackedMarks[] = "Nguyễn ẤẦẨẪẬẮẰẲẴẶẾỀỂỄỆỐỒỔỖỘỚỜỞỠỢỨỪỬỮỰ gj";
} // namespace

RowListView::RowListView(QWidget* parent) : QAbstractItemView(parent)
{
    InstallRowListAccessibility();
    setVerticalScrollMode(ScrollPerItem);
    verticalScrollBar()->setSingleStep(1);
}

int RowListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int RowListView::rowHeight() const
{
    if (m_rowHeight <= 0) {
        // Every row gets the height that Qt's list view gives a row of the letters
        // with two stacked marks (some come from a fallback font with other metrics),
        // or the first row's when that is taller.
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.text = QString::fromUtf8(kStackedMarks);
        option.features |= QStyleOptionViewItem::HasDisplay;
        int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
        if (rowCount() > 0) {
            initViewItemOption(&option);
            height = std::max(height, itemDelegate()->sizeHint(option, model()->index(0, 0, rootIndex())).height());
        }
        m_rowHeight = std::max(1, height > 0 ? height : fontMetrics().height());
    }
    return m_rowHeight;
}

int RowListView::firstRow() const { return verticalScrollBar()->value(); }

int RowListView::wholeRowsShown() const { return std::max(1, viewport()->height() / rowHeight()); }

int RowListView::rowTop(int row) const
{
    const qint64 top = qint64(row - qint64(firstRow())) * rowHeight();
    return int(std::clamp<qint64>(top, INT_MIN / 2, INT_MAX / 2));
}

int RowListView::verticalOffset() const
{
    return int(std::min<qint64>(qint64(firstRow()) * rowHeight(), INT_MAX / 2));
}

QRect RowListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    return QRect(0, rowTop(index.row()), viewport()->width(), rowHeight());
}

void RowListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int shown = wholeRowsShown();
    int first = firstRow();
    switch (hint) {
    case EnsureVisible:
        if (row < first)
            first = row;
        else if (row >= first + shown)
            first = row - shown + 1;
        break;
    case PositionAtTop:
        first = row;
        break;
    case PositionAtBottom:
        first = row - shown + 1;
        break;
    case PositionAtCenter:
        first = row - shown / 2;
        break;
    }
    verticalScrollBar()->setValue(first);
}

QModelIndex RowListView::indexAt(const QPoint& point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = qint64(firstRow()) + point.y() / rowHeight();
    if (row >= rowCount())
        return {};
    return model()->index(int(row), 0, rootIndex());
}

void RowListView::reset()
{
    m_rowHeight = 0;
    QAbstractItemView::reset();
    verticalScrollBar()->setValue(0);
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    qint64 row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= wholeRowsShown();
        break;
    case MovePageDown:
        row += wholeRowsShown();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(int(std::clamp<qint64>(row, 0, rows - 1)), 0, rootIndex());
}

void RowListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = rowCount();
    const QRect r = rect.normalized();
    if (rows == 0 || r.bottom() < 0)
        return;
    const qint64 top = qint64(firstRow()) + std::max(0, r.top()) / rowHeight();
    const qint64 bottom = std::min<qint64>(qint64(firstRow()) + r.bottom() / rowHeight(), rows - 1);
    if (top > bottom)
        return;
    const QItemSelection selection(model()->index(int(top), 0, rootIndex()), model()->index(int(bottom), 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion RowListView::visualRegionForSelection(const QItemSelection& selection) const
{
    const int first = firstRow();
    const int last = first + wholeRowsShown();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom)
            region += QRect(0, rowTop(top), viewport()->width(), (bottom - top + 1) * rowHeight());
    }
    return region;
}

void RowListView::updateGeometries()
{
    const int shown = wholeRowsShown();
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - shown));
    verticalScrollBar()->setPageStep(shown);
    QAbstractItemView::updateGeometries();
}

void RowListView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (start == 0)
        m_rowHeight = 0;
    updateGeometries();
    // Rows added below the last one shown change only the scroll bar.
    if (start <= firstRow() + wholeRowsShown())
        viewport()->update();
}

void RowListView::scrollContentsBy(int, int) { viewport()->update(); }

void RowListView::keyboardSearch(const QString& search)
{
    // As Qt's item views search: letters typed within the keyboard input interval of
    // each other add up to one prefix, a new search and one of a letter repeated
    // ("aaa") start below the current row, and the search wraps around.
    const int rows = rowCount();
    if (rows == 0 || !model()->columnCount(rootIndex()))
        return;
    const QModelIndex current = currentIndex();
    int start = current.isValid() ? current.row() : 0;
    const bool timing = m_typedTime.isValid();
    const qint64 since = timing ? m_typedTime.restart() : 0;
    if (!timing)
        m_typedTime.start();
    bool skipRow = false;
    if (search.isEmpty() || !timing || since > QApplication::keyboardInputInterval()) {
        m_typed = search;
        skipRow = current.isValid();
    } else {
        m_typed += search;
    }
    const bool sameKey = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size();
    if (sameKey || skipRow)
        start = start < rows - 1 ? start + 1 : 0;
    const int found = findRow(m_typed, start);
    if (found >= 0)
        setCurrentIndex(model()->index(found, 0, rootIndex()));
}

int RowListView::findRow(const QString& prefix, int from) const
{
    if (const auto* rows = dynamic_cast<const ListModel*>(model()); rows && !rootIndex().isValid())
        return rows->FindShownRow(prefix, from);
    // Any other model is searched as Qt's views search it, row by row.
    const QModelIndexList found = model()->match(model()->index(from, 0, rootIndex()), Qt::DisplayRole, prefix, 1,
                                                 Qt::MatchStartsWith | Qt::MatchWrap);
    return found.isEmpty() ? -1 : found.first().row();
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // A screen reader follows the focus to the new current row.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void RowListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The first row of each change is told, as Qt's list view tells it; naming every
    // row of a large range would visit each one.
    if (QAccessible::isActive()) {
        if (!selected.isEmpty()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(selected.first().top());
            QAccessible::updateAccessibility(&event);
        }
        if (!deselected.isEmpty()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(deselected.first().top());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

void RowListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_rowHeight = 0;
    QAbstractItemView::changeEvent(event);
}

void RowListView::paintEvent(QPaintEvent* event)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int height = rowHeight();
    const int first = firstRow() + std::max(0, area.top()) / height;
    const int last = int(std::min<qint64>(qint64(firstRow()) + area.bottom() / height, rows - 1));
    const QModelIndex current = currentIndex();
    const QStyle::State base = option.state & ~QStyle::State_HasFocus;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = QRect(0, rowTop(row), viewport()->width(), height);
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
}

} // namespace platform
