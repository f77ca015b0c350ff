#include "rowsmodel.h"

namespace lirvane {

RowsModel::RowsModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers),
      m_alignment(headers.size(), Qt::AlignLeft | Qt::AlignVCenter)
{
}

void RowsModel::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RowsModel::setAlignment(int column, Qt::Alignment alignment)
{
    if (column >= 0 && column < m_alignment.size())
        m_alignment[column] = alignment;
}

QString RowsModel::text(int row, int column) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).value(column).text : QString();
}

int RowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant RowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Cell cell = m_rows.at(index.row()).value(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell.text;
    case SortRole:
        return cell.sortValue.isValid() ? cell.sortValue : QVariant(cell.text);
    case Qt::TextAlignmentRole:
        return int(m_alignment.value(index.column()));
    default:
        return {};
    }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size()
        && (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RowsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace lirvane
