/*
 * Splits each row of cells into texts handed to TableModel and a parallel table of sort values
 * kept here. cell() answers SortRole from that table and every other role from the base.
 */
#include "rowsmodel.h"

namespace lirvane {

RowsModel::RowsModel(const QStringList &headers, QObject *parent) : TableModel(headers, parent) {}

void RowsModel::setRows(QList<Row> rows)
{
    QList<QStringList> texts;
    QList<QVariantList> sortValues;
    texts.reserve(rows.size());
    sortValues.reserve(rows.size());
    for (const Row &row : std::as_const(rows)) {
        QStringList t;
        QVariantList v;
        for (const Cell &c : row) {
            t.append(c.text);
            v.append(c.sortValue);
        }
        texts.append(t);
        sortValues.append(v);
    }
    // The sort values are stored before the base takes the texts, so both tables describe the same
    // rows by the time TableModel::setRows returns.
    m_sortValues = std::move(sortValues);
    TableModel::setRows(std::move(texts));
}

QVariant RowsModel::cell(int row, int column, int role) const
{
    if (role != SortRole)
        return TableModel::cell(row, column, role);
    // QList::value returns an invalid QVariant for a missing row or column, so short rows sort by
    // their text. For example, a cell {"12.50", 12.5} sorts as a number, while {"甲", invalid}
    // sorts by "甲".
    const QVariant value = m_sortValues.value(row).value(column);
    return value.isValid() ? value : QVariant(text(row, column));
}

} // namespace lirvane
