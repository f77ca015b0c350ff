/*
 * Keeps the accounts returned by Users::LoadUsers and answers the list's display text cell by
 * cell. The columns follow the Column enum, in the same order as the header names given to
 * TableModel.
 */
#include "userlistmodel.h"

#include "users.h"

namespace lirvane {

UserListModel::UserListModel(QObject *parent)
    : TableModel({QStringLiteral("序号"), QStringLiteral("ID"), QStringLiteral("用户名"), QStringLiteral("真实姓名"),
                  QStringLiteral("用户权限"), QStringLiteral("状态")},
                 parent)
{
    // Only the running number is centred.
    setAlignment(ColIndex, Qt::AlignHCenter | Qt::AlignVCenter);
}

bool UserListModel::reload()
{
    bool ok = false;
    QList<TUser> users = Users::LoadUsers(&ok);
    // On failure the model is left untouched and no reset is signalled, so the view keeps showing
    // the previous accounts.
    if (!ok)
        return false;
    // The reset wraps the swap, so the view never sees the old row count with the new list.
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
    return true;
}

QVariant UserListModel::cell(int row, int column, int role) const
{
    // Only display text comes from here; every other role gets an empty value.
    if (role != Qt::DisplayRole)
        return {};
    const TUser &u = m_users.at(row);
    switch (column) {
    // The running number follows the model row: the first account shows 1.
    case ColIndex: return row + 1;
    case ColID: return u.id;
    case ColUserName: return u.UserName;
    case ColRealName: return u.RealName;
    // Translated when shown, so a translator set later applies to the next repaint without
    // reloading.
    case ColPower: return m_tr.translate(u.Power);
    case ColStatus: return m_tr.translate(u.Status);
    default: return {};
    }
}

} // namespace lirvane
