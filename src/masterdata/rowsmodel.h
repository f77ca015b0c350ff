#pragma once

#include "tablemodel.h"

#include <QList>
#include <QVariant>

namespace lirvane {

// A small list held in memory (a catalogue, the charge items): texts to show, and per
// cell an optional raw value the header click sorts by (a number as a number).
class RowsModel : public TableModel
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

protected:
    QVariant cell(int row, int column, int role) const override;

private:
    QList<QVariantList> m_sortValues;
};

} // namespace lirvane
