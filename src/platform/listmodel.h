#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace platform {

// The rows of a one-column list. Appending is immediate (the row count is always
// exact); the view is told in batches, at a yield or when the handler returns, so
// filling a list with hundreds of thousands of rows costs milliseconds.
class ListModel : public QAbstractListModel {
public:
    explicit ListModel(QObject* parent = nullptr);
    ~ListModel() override;

    void Append(QString row);
    void Clear();
    qint64 Count() const { return static_cast<qint64>(m_rows.size()); }
    const QString& At(qint64 row) const { return m_rows[static_cast<size_t>(row)]; }
    void Reserve(qint64 rows) { m_rows.reserve(static_cast<size_t>(rows)); }

    // Tells the view about the rows appended since the last flush.
    void Flush();
    static void FlushAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QString> m_rows;
    int m_shown = 0;
    bool m_pending = false;
};

} // namespace platform
