#include "userlistmodel.h"

#include "users.h"

namespace lirvane {

UserListModel::UserListModel(QObject *parent)
    : QAbstractTableModel(parent),
      m_headers({QStringLiteral("序号"), QStringLiteral("ID"), QStringLiteral("用户名"), QStringLiteral("真实姓名"),
                 QStringLiteral("用户权限"), QStringLiteral("状态")})
{
}

bool UserListModel::reload()
{
    bool ok = false;
    QList<TUser> users = Users::LoadUsers(&ok);
    if (!ok)
        return false;
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
    return true;
}

int UserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_users.size());
}

int UserListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_users.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int((index.column() == ColIndex ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const TUser &u = m_users.at(index.row());
    switch (index.column()) {
    case ColIndex: return index.row() + 1;
    case ColID: return u.id;
    case ColUserName: return u.UserName;
    case ColRealName: return u.RealName;
    case ColPower: return m_tr.translate(u.Power);
    case ColStatus: return m_tr.translate(u.Status);
    default: return {};
    }
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool UserListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= m_headers.size())
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace lirvane
