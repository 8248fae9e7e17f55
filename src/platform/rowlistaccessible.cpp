/*
 * Exposes a RowListView to assistive technology through Qt's accessibility factory.
 * InstallRowListAccessibility registers rowListFactory once, and for a RowListView the factory
 * yields a RowListAccessible that answers both as a list and as a table of one column. Its row
 * children are RowAccessible objects made on demand in child() and registered with QAccessible.
 * Only their ids are kept in m_rows, keyed by row number, until modelChange or the destructor
 * deletes them. Each row looks up its model index anew at every call from its row number and the
 * view's root index, so it answers for whatever row now holds that number.
 */
#include "platform/rowlistaccessible.h"

#include "platform/rowlistview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace platform {

namespace {

// In single selection a row chosen by a tool replaces the old selection; in any other mode it is
// added to it.
QItemSelectionModel::SelectionFlags selectFlags(const QAbstractItemView* view)
{
    return view->selectionMode() == QAbstractItemView::SingleSelection ? QItemSelectionModel::ClearAndSelect
                                                                       : QItemSelectionModel::Select;
}

// One row, made when a tool asks for it and kept by the list's interface below until
// the rows change under it: a list of millions of rows costs nothing until read.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    RowAccessible(RowListView* view, int row) : m_view(view), m_row(row) {}

    // A row stays valid only while the view lives and its number still names a row of the model
    // under the root index.
    bool isValid() const override { return m_view && index().isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    // The parent is the list's own interface, which Qt finds through the factory installed below.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        const QModelIndex i = index();
        if (!i.isValid())
            return {};
        switch (t) {
        // The accessible text role wins when it is set; an empty one falls back to the shown text.
        case QAccessible::Name: {
            const QString name = i.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? i.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return i.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, and accessibility wants screen coordinates, so
        // the rectangle is moved by the viewport's screen origin.
        QRect r = m_view->visualRect(index());
        r.translate(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
        return r;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QModelIndex i = index();
        // The row is invisible when its screen rectangle misses the view's on-screen rectangle, as
        // a row scrolled out of view does.
        const QRect shown(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        s.invisible = !shown.intersects(rect());
        s.selected = isSelected();
        s.focused = m_view->currentIndex() == i;
        const auto mode = m_view->selectionMode();
        // Under NoSelection, rows are neither selectable nor focusable, and both multi flags stay
        // false.
        if (mode != QAbstractItemView::NoSelection) {
            s.selectable = true;
            s.focusable = true;
            s.multiSelectable = mode == QAbstractItemView::MultiSelection;
            s.extSelectable = mode == QAbstractItemView::ExtendedSelection;
        }
        return s;
    }

    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // The index is looked up afresh at each call, in column 0 under the view's root; with no view
    // or no model it is invalid.
    QModelIndex index() const
    {
        if (!m_view || !m_view->model())
            return {};
        return m_view->model()->index(m_row, 0, m_view->rootIndex());
    }

    // QPointer becomes null once the view is destroyed, so a registered row that outlives its view
    // reports itself invalid instead of touching freed memory.
    QPointer<RowListView> m_view;
    int m_row;
};

// The list: a child a row, found by number.
class RowListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit RowListAccessible(RowListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    // Passing 0 deletes every registered row interface, so none outlives the list.
    ~RowListAccessible() override { forgetRows(0); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return rowCount(); }

    QAccessibleInterface* child(int row) const override
    {
        if (row < 0 || row >= rowCount())
            return nullptr;
        // A kept id returns the same interface for the same row until forgetRows drops it.
        if (const auto kept = m_rows.constFind(row); kept != m_rows.cend())
            return QAccessible::accessibleInterface(*kept);
        auto* made = new RowAccessible(view(), row);
        // Qt's registry takes ownership of the new interface; only its id is kept here, and
        // forgetRows frees it through deleteAccessibleInterface.
        m_rows.insert(row, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only children whose parent is this list are answered, and then by the row number their
        // table cell interface reports.
        if (!child || child->parent() != this)
            return -1;
        const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        return cell ? cell->rowIndex() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // x and y arrive in screen coordinates and are mapped into the viewport before the hit
        // test.
        const QModelIndex i = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return i.isValid() ? child(i.row()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? child(current.row()) : nullptr;
    }

    // ---- as a table of one column
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            cells.append(child(row));
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return model() ? model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override
    {
        int count = 0;
        if (view()->selectionModel()) {
            // Each range adds its height: ranges over rows 2-4 and row 7 count 3 + 1 = 4.
            for (const QItemSelectionRange& range : view()->selectionModel()->selection())
                count += range.height();
        }
        return count;
    }
    int columnCount() const override { return 1; }
    int rowCount() const override { return model() ? model()->rowCount(view()->rootIndex()) : 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (view()->selectionModel()) {
            for (const QItemSelectionRange& range : view()->selectionModel()->selection()) {
                // Every row of each range is listed, top to bottom, in the order the ranges come.
                for (int row = range.top(); row <= range.bottom(); ++row)
                    rows.append(row);
            }
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel() && view()->selectionModel()->isRowSelected(row, view()->rootIndex());
    }
    bool selectRow(int row) override { return select(row, selectFlags(view())); }
    bool unselectRow(int row) override { return select(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Rows added at the end leave the ones kept as they are; any other change may
        // have moved every row.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted)
            forgetRows(event->firstRow());
        else
            forgetRows(0);
    }

private:
    RowListView* view() const { return static_cast<RowListView*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }

    bool select(int row, QItemSelectionModel::SelectionFlags flags)
    {
        // A row is refused, with false returned, when the view selects nothing, has no selection
        // model, or the number lies outside 0 to rowCount() - 1.
        if (view()->selectionMode() == QAbstractItemView::NoSelection || !view()->selectionModel() || row < 0
            || row >= rowCount())
            return false;
        view()->selectionModel()->select(model()->index(row, 0, view()->rootIndex()), flags);
        return true;
    }

    // Deletes the registered interfaces of rows numbered from and above: from 5 keeps rows 0-4,
    // from 0 drops all of them.
    void forgetRows(int from)
    {
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (it.key() >= from) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Mutable because the const child() fills it. It maps a row number to a registered interface
    // id.
    mutable QHash<int, QAccessible::Id> m_rows;
};

QAccessibleInterface* rowListFactory(const QString& className, QObject* object)
{
    // Answers only for a widget when asked with RowListView's own class name; any other request
    // gets null, so Qt looks further.
    if (object && object->isWidgetType() && className == QLatin1String(RowListView::staticMetaObject.className()))
        return new RowListAccessible(static_cast<RowListView*>(object));
    return nullptr;
}

} // namespace

void InstallRowListAccessibility()
{
    // A function-local static is initialised only once, so the comma expression installs the
    // factory on the first call alone, however many views call this.
    static const bool installed = (QAccessible::installFactory(rowListFactory), true);
    Q_UNUSED(installed);
}

} // namespace platform
