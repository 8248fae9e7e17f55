#include "platform/listmodel.h"

#include "platform/textops.h"

#include <QSet>

namespace platform {

namespace {
QSet<ListModel*>& pending()
{
    static QSet<ListModel*> set;
    return set;
}
} // namespace

ListModel::ListModel(QObject* parent) : QAbstractListModel(parent) {}

ListModel::~ListModel() { pending().remove(this); }

void ListModel::Append(QString row)
{
    m_rows.push_back(std::move(row));
    if (!m_pending) {
        m_pending = true;
        pending().insert(this);
    }
}

void ListModel::Clear()
{
    if (m_shown > 0) {
        beginResetModel();
        m_rows.clear();
        m_shown = 0;
        endResetModel();
    } else {
        m_rows.clear();
    }
}

void ListModel::Flush()
{
    m_pending = false;
    pending().remove(this);
    const int total = static_cast<int>(std::min<size_t>(m_rows.size(), INT_MAX));
    if (total <= m_shown)
        return;
    beginInsertRows(QModelIndex(), m_shown, total - 1);
    m_shown = total;
    endInsertRows();
}

void ListModel::FlushAll()
{
    const auto models = pending().values();
    for (ListModel* m : models)
        m->Flush();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown)
        return {};
    if (role == Qt::DisplayRole) {
        // A view lays out the whole text of a row each time it paints it: a row of
        // millions of characters (a file with no line ends) would stall every repaint.
        // No window is wide enough to show more than the first few thousand.
        const QString& row = m_rows[static_cast<size_t>(index.row())];
        constexpr qint64 kShown = 4096;
        return row.size() > kShown ? row.left(UnitsOfFirst(row, kShown)) : row;
    }
    return {};
}

} // namespace platform
