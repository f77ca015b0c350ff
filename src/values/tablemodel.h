#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace lirvane {

// A read-only table for the program's lists and grids: column captions that the interface
// language may replace, an alignment per column, and rows of texts held in the model.
// A list that reads its rows elsewhere (a page at a time, from records) gives its own
// row count and cells and keeps the captions and alignment from here.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TableModel(const QStringList &headers, QObject *parent = nullptr);

    const QStringList &headers() const { return m_headers; }
    // Columns not set are aligned left.
    void setAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment alignment(int column) const;

    // The held rows, shown as they are for DisplayRole and EditRole.
    void setRows(QList<QStringList> rows);
    void clear();
    const QList<QStringList> &rows() const { return m_rows; }
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

protected:
    // For lists that do not hold their rows here.
    virtual int size() const { return int(m_rows.size()); }
    // Every role but the alignment; row and column are within the table.
    virtual QVariant cell(int row, int column, int role) const;

private:
    QStringList m_headers;
    QList<Qt::Alignment> m_alignment;
    QList<QStringList> m_rows;
};

} // namespace lirvane
