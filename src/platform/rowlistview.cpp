#include "platform/rowlistview.h"

#include "platform/listmodel.h"
#include "platform/rowlistaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace platform {

namespace {

// Letters that reach highest and lowest: capitals with two marks stacked above them,
// as Vietnamese names written in capitals carry (several come from fallback fonts
// with other metrics), tall Latin capitals, and letters that hang below the line.
constexpr char16_t kTallLetters[] = u"ẤẦẨẪẬẮẰẲẴẶẾỀỂỄỆỐỒỔỖỘỚỜỞỠỢỨỪỬỮỰǺǼǾÅÇgjpqy";
// The letters of the list's own font that a row of tall letters stands beside.
constexpr char16_t kPlainLetters[] = u"Agj";
// No more of a row is ever shown.
constexpr qsizetype kMeasuredLength = 400;
// A row's line stands at the row's bottom: the room that stacked marks need is then
// above the letters, where they reach, and none is wasted below them.
constexpr Qt::Alignment kRowAlignment = Qt::AlignLeft | Qt::AlignBottom;

// Rows of nothing but these are drawn by the list's own font, whose tallest letters
// the sample holds; rows with any other character are measured.
bool onlyLatin(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x0250; });
}

// The least height of a row of this text, its line at the row's bottom as the style
// lays it out, that holds every glyph whole: measured from the boxes of the glyphs
// themselves in the fonts that draw them, fallback fonts included, since marks
// stacked on a capital reach well above a font's line.
int heightHolding(QStringView text, const QFont& font)
{
    QTextLayout layout(text.left(kMeasuredLength).toString(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return 0;
    double top = 0; // of the highest glyph, from the line's top
    for (QGlyphRun run : layout.glyphRuns()) {
        run.setBoundingRect(QRectF()); // the run reports the line's box, not its glyphs', unless told
        top = std::min(top, run.boundingRect().top());
    }
    return qRound(line.height()) + int(std::ceil(-top));
}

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
        if (m_sampleHeight <= 0) {
            // At least what the style gives a row of the font; then room for each tall
            // letter, alone and beside the font's own letters (the line's box differs).
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.text = QString::fromUtf16(kPlainLetters);
            option.features |= QStyleOptionViewItem::HasDisplay;
            int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
            for (const char16_t letter : std::u16string_view(kTallLetters)) {
                const QString alone(QChar{letter});
                height = std::max({height, heightHolding(alone, font()),
                                   heightHolding(QString::fromUtf16(kPlainLetters) + alone, font())});
            }
            m_sampleHeight = std::max({1, height, fontMetrics().height()});
        }
        m_rowHeight = m_sampleHeight;
        m_fittedFirst = 0;
        m_fittedLast = -1;
    }
    return m_rowHeight;
}

bool RowListView::fitRows(int first, int last)
{
    const int before = rowHeight();
    if (first > last)
        return false;
    const bool joins = first <= m_fittedLast + 1 && last >= m_fittedFirst - 1 && m_fittedFirst <= m_fittedLast;
    int height = before;
    for (int row = first; row <= last; ++row) {
        if (joins && row >= m_fittedFirst && row <= m_fittedLast)
            continue;
        const QString text = model()->index(row, 0, rootIndex()).data(Qt::DisplayRole).toString();
        if (!onlyLatin(text))
            height = std::max(height, heightHolding(text, font()));
    }
    if (joins) {
        m_fittedFirst = std::min<qint64>(m_fittedFirst, first);
        m_fittedLast = std::max<qint64>(m_fittedLast, last);
    } else {
        m_fittedFirst = first;
        m_fittedLast = last;
    }
    if (height == before)
        return false;
    // Rows only grow until the list is refilled, so the list does not jump back and forth.
    m_rowHeight = height;
    return true;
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowHeight = 0;
        m_sampleHeight = 0;
    }
    QAbstractItemView::changeEvent(event);
}

void RowListView::paintEvent(QPaintEvent* event)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    const QRect area = event->rect();
    auto firstPainted = [&] { return firstRow() + std::max(0, area.top()) / rowHeight(); };
    auto lastPainted = [&] {
        return int(std::min<qint64>(qint64(firstRow()) + area.bottom() / rowHeight(), rows - 1));
    };
    if (const int from = firstPainted(), to = lastPainted(); fitRows(from, to)) {
        // Taller rows move every row below the first: all of them are drawn again, and
        // the current row, if it was to be shown, stays in view.
        updateGeometries();
        if (const QModelIndex current = currentIndex(); current.isValid() && current.row() >= from
            && current.row() <= to)
            scrollTo(current);
        viewport()->update();
    }
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.displayAlignment = kRowAlignment;
    const int height = rowHeight();
    const int first = firstPainted();
    const int last = lastPainted();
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
