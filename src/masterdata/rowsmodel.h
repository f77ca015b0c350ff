#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace lirvane {

// A small list held in memory (a catalogue, the charge items): texts to show, and per
// cell an optional raw value the header click sorts by (a number as a number).
class RowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role { SortRole = Qt::UserRole + 1 };
    struct Cell
    {
        QString text;
        QVariant sortValue; // the text when invalid
    };
    using Row = QList<Cell>;

    explicit RowsModel(const QStringList &headers, QObject *parent = nullptr);

    void setRows(QList<Row> rows);
    void setAlignment(int column, Qt::Alignment alignment);
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QStringList m_headers;
    QList<Qt::Alignment> m_alignment;
    QList<Row> m_rows;
};

} // namespace lirvane
