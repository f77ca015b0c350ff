/*
 * Checks a login against tb_User. Every valid account whose name matches regardless of letter case
 * is tried in ID order. The first one whose stored password verifies against the trimmed input is
 * returned.
 */
#include "users.h"

#include "database.h"
#include "password.h"

namespace lirvane::Users {

std::optional<TUser> CheckLogin(const QString &userName, const QString &password)
{
    auto q = GetQuery(QStringLiteral("SELECT ID, UserName, RealName, PWD, Power, Status FROM tb_User "
                                     "WHERE lower(UserName) = lower(:name) AND Status = :status ORDER BY ID"),
                      {{QStringLiteral("name"), userName}, {QStringLiteral("status"), statusValid()}});
    if (!q)
        return std::nullopt;
    const QString typed = password.trimmed();
    // Names that differ only in letter case can match several rows; a password that fails for one
    // row moves on to the next.
    while (q->next()) {
        TUser u;
        u.id = q->value(0).toString();
        u.UserName = q->value(1).toString();
        u.RealName = q->value(2).toString();
        u.PWD = q->value(3).toString();
        u.Power = q->value(4).toString();
        u.Status = q->value(5).toString();
        bool rehash = false;
        if (!verifyPassword(u.PWD, typed, &rehash))
            continue;
        // The result of this update is not checked, so the login still succeeds if the rehash
        // cannot be stored.
        if (rehash)
            ExecSql(QStringLiteral("UPDATE tb_User SET PWD = :pwd WHERE ID = :id"),
                    {{QStringLiteral("pwd"), hashPassword(typed)}, {QStringLiteral("id"), u.id}});
        return u;
    }
    return std::nullopt;
}

} // namespace lirvane::Users
