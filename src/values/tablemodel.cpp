/*
 * Shows rows of strings in Qt views, with headers and a per-column alignment set by the owner. All
 * rows are replaced at once through setRows, which resets the model so attached views rebuild.
 */
#include "tablemodel.h"

namespace lirvane {

TableModel::TableModel(const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(headers),
      m_alignment(headers.size(), Qt::AlignLeft | Qt::AlignVCenter)
{
}

void TableModel::setAlignment(int column, Qt::Alignment alignment)
{
    // Columns outside the header range are ignored; for them alignment() falls back to left and
    // vertically centred.
    if (column >= 0 && column < m_alignment.size())
        m_alignment[column] = alignment;
}

Qt::Alignment TableModel::alignment(int column) const
{
    return m_alignment.value(column, Qt::AlignLeft | Qt::AlignVCenter);
}

void TableModel::setRows(QList<QStringList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void TableModel::clear()
{
    setRows({});
}

QString TableModel::text(int row, int column) const
{
    // An out-of-range row gives an empty text, and value() does the same for a column past the end
    // of a short row.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).value(column) : QString();
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : size();
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects an index that is invalid, out of range, from another model, or has a
    // parent, so cell receives only rows that exist.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(alignment(index.column()));
    return cell(index.row(), index.column(), role);
}

QVariant TableModel::cell(int row, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A row shorter than the header count shows empty cells.
    return m_rows.at(row).value(column);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headers.size()
        && (role == Qt::DisplayRole || role == Qt::EditRole))
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size()
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    // Attached views refresh the header only when they receive this signal.
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace lirvane
