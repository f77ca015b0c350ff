/*
 * Implements the account rules behind the user window: login checks against stored hashes, the
 * rights a logged-in user has over each account, input validation, and adding, changing and
 * deleting accounts. Each change opens a Transaction, rereads the stored account inside it, and
 * checks rights and the last-administrator rule there. The SQL change and its Audit row are then
 * committed together through commitLogged. readUser depends on userColumns listing the columns in
 * the order it reads them.
 */
#include "users.h"

#include "audit.h"
#include "database.h"
#include "password.h"
#include "textrule.h"

#include <QJsonObject>
#include <QSqlQuery>

namespace lirvane::Users {

namespace {

Outcome refuse(const QString &message, Field focus = Field::None)
{
    return {false, message, focus};
}

Outcome success(const QString &message)
{
    return {true, message, Field::None};
}

// The columns an account is read with; the password only where it is checked.
QString userColumns(bool withPassword)
{
    return withPassword ? QStringLiteral("ID, UserName, RealName, PWD, Power, Status")
                        : QStringLiteral("ID, UserName, RealName, Power, Status");
}

// Reads by position in userColumns' order: ID 0, UserName 1, RealName 2, then PWD 3 only with the
// password, so Power is column 3 or 4; without it, PWD stays empty.
TUser readUser(const QSqlQuery &q, bool withPassword)
{
    TUser u;
    int c = 0;
    u.id = q.value(c++).toString();
    u.UserName = q.value(c++).toString();
    u.RealName = q.value(c++).toString();
    if (withPassword)
        u.PWD = q.value(c++).toString();
    u.Power = q.value(c++).toString();
    u.Status = q.value(c++).toString();
    return u;
}

// Reads without the password; nothing when the query fails or no row has the id. A non-numeric id
// converts to 0.
std::optional<TUser> loadUser(const QString &id)
{
    auto q = GetQuery(QStringLiteral("SELECT %1 FROM tb_User WHERE ID = :id").arg(userColumns(false)),
                      {{QStringLiteral("id"), id.toLongLong()}});
    if (!q || !q->next())
        return std::nullopt;
    return readUser(*q, false);
}

// Both values must match exactly, so an administrator set to the invalid status does not count
// towards keeping one.
bool isValidAdmin(const QString &power, const QString &status)
{
    return power == powerAdmin() && status == statusValid();
}

// Whether some valid administrator other than the account `id` exists.
bool otherValidAdminExists(const QString &id)
{
    // `ID <> :id` leaves out the account being changed, so demoting or deleting it is judged only
    // by the others.
    return Exists(QStringLiteral("SELECT 1 FROM tb_User WHERE ID <> :id AND Power = :p AND Status = :s LIMIT 1"),
                  {{QStringLiteral("id"), id.toLongLong()},
                   {QStringLiteral("p"), powerAdmin()},
                   {QStringLiteral("s"), statusValid()}});
}

const QString kLastAdmin = QStringLiteral("提示: 至少要保留一个有效的管理员帐号！");

} // namespace

// The name is matched in lower case through the dialect's folded parameter, and rows come in ID
// order. When several valid accounts share a name apart from case, the first whose password
// verifies is returned.
std::optional<TUser> CheckLogin(const QString &userName, const QString &password)
{
    auto q = GetQuery(QStringLiteral("SELECT %1 FROM tb_User WHERE lower(UserName) = %2 "
                                     "AND Status = :status ORDER BY ID")
                          .arg(userColumns(true), Database::instance().dialect().foldedParam(QStringLiteral("name"))),
                      {{QStringLiteral("name"), userName}, {QStringLiteral("status"), statusValid()}});
    if (!q)
        return std::nullopt;
    // Only the password loses its surrounding blanks; the name is compared as typed.
    const QString typed = password.trimmed();
    while (q->next()) {
        const TUser u = readUser(*q, true);
        bool rehash = false;
        // When verifyPassword reports that the stored form should be replaced, the typed password
        // is hashed anew and written back. The login succeeds whether or not that write works.
        if (!verifyPassword(u.PWD, typed, &rehash))
            continue;
        if (rehash)
            ExecSql(QStringLiteral("UPDATE tb_User SET PWD = :pwd WHERE ID = :id"),
                    {{QStringLiteral("pwd"), hashPassword(typed)}, {QStringLiteral("id"), u.id}});
        return u;
    }
    return std::nullopt;
}

// Wrong credentials and a valid non-administrator both give nothing, so a caller cannot tell them
// apart.
std::optional<TUser> CheckAdministrator(const QString &userName, const QString &password)
{
    auto user = CheckLogin(userName, password);
    if (!user || user->Power != powerAdmin())
        return std::nullopt;
    return user;
}

bool isHighestAdmin(const QString &userName)
{
    // A name with surrounding blanks, such as " admin", does not match.
    return userName.toLower() == QLatin1String("admin");
}

// Rights are {powerAndStatus, update, remove}. Admin clicking "Admin" gets {false, true, false}:
// it may edit its own name and password only. Another administrator clicking "admin" gets nothing,
// and an administrator clicking anyone else gets everything. An ordinary user clicking "tom" while
// logged in as "Tom" gets nothing, and any other power gets nothing.
Rights RightsOn(const QString &currentUserName, const QString &currentUserPower, const QString &clickedUserName)
{
    if (currentUserPower == powerAdmin()) {
        if (isHighestAdmin(clickedUserName))
            return isHighestAdmin(currentUserName) ? Rights{false, true, false} : Rights{};
        return {true, true, true};
    }
    if (currentUserPower == powerUser() && currentUserName == clickedUserName)
        return {false, true, false};
    return {};
}

bool canAdd(const QString &currentUserPower)
{
    return currentUserPower == powerAdmin();
}


namespace {

// An account as the operation log records it; the password never, only whether it changed.
QJsonObject userJson(const QString &name, const QString &realName, const QString &power, const QString &status)
{
    return {{QStringLiteral("UserName"), name},
            {QStringLiteral("RealName"), realName},
            {QStringLiteral("Power"), power},
            {QStringLiteral("Status"), status}};
}

// Writes the change's log row inside `tx` and commits both.
bool commitLogged(Transaction &tx, const QString &action, const QString &userName, const QJsonObject &before,
                  const QJsonObject &after, const CurrentUser &by)
{
    Audit::Change c = Audit::recordChange(action, userName, before, after);
    c.user = by.CurrentUserName;
    return Audit::commitWith(tx, c, nullptr);
}

} // namespace

// Both names are tested for emptiness before either meets the text rule, so an empty user name
// reports emptiness even when the full name breaks the rule. Two empty passwords count as alike.
Outcome Validate(const UserInput &input)
{
    if (input.UserName.trimmed().isEmpty())
        return refuse(QStringLiteral("提示: 用户名不能为空！"), Field::UserName);
    if (input.RealName.trimmed().isEmpty())
        return refuse(QStringLiteral("提示: 真实姓名不能为空！"), Field::RealName);
    if (const QString why = checkText(QStringLiteral("用户名"), input.UserName.trimmed()); !why.isEmpty())
        return refuse(QStringLiteral("提示: ") + why, Field::UserName);
    if (const QString why = checkText(QStringLiteral("真实姓名"), input.RealName.trimmed()); !why.isEmpty())
        return refuse(QStringLiteral("提示: ") + why, Field::RealName);
    if (input.PWD.trimmed() != input.ConfPWD.trimmed())
        return refuse(QStringLiteral("提示: 两次输入的密码不相同！"));
    const QString power = input.Power.trimmed();
    const QString status = input.Status.trimmed();
    if ((power != powerAdmin() && power != powerUser()) || (status != statusValid() && status != statusInvalid()))
        return refuse(QStringLiteral("提示: 用户权限或状态无效！"));
    // An empty message marks success; callers such as AddUser return this Outcome only when it
    // fails.
    return {true, QString(), Field::None};
}

// *ok stays false when the query fails, with the list empty; it becomes true only after every row
// has been read.
QList<TUser> LoadUsers(bool *ok)
{
    QList<TUser> users;
    if (ok)
        *ok = false;
    auto q = GetQuery(QStringLiteral("SELECT %1 FROM tb_User ORDER BY ID").arg(userColumns(false)));
    if (!q)
        return users;
    while (q->next())
        users.append(readUser(*q, false));
    if (ok)
        *ok = true;
    return users;
}

Outcome AddUser(const UserInput &input, const CurrentUser &by)
{
    const QString failed = QStringLiteral("提示: 增加失败！");
    // Rights come before Validate, so a non-administrator gets the rights message even for invalid
    // input.
    if (!canAdd(by.CurrentUserPower))
        return refuse(QStringLiteral("提示: 只有管理员才能增加用户！"));
    Outcome checked = Validate(input);
    if (!checked.ok)
        return checked;

    // The checks and the insert form one unit, so two accounts of one name cannot appear.
    Transaction tx;
    if (!tx.begin())
        return refuse(failed);
    const QString name = input.UserName.trimmed();
    const QString realName = input.RealName.trimmed();
    // The user name is checked before the full name, so when both clash only the user-name box
    // gets the focus.
    if (Exists(QStringLiteral("tb_User"), QStringLiteral("UserName"), name, true))
        return refuse(QStringLiteral("提示: 用户名已存在！"), Field::UserName);
    if (Exists(QStringLiteral("tb_User"), QStringLiteral("RealName"), realName, true))
        return refuse(QStringLiteral("提示: 真实姓名已存在！"), Field::RealName);
    // Trimmed values are stored with the hash of the trimmed password. The log row's "before" is
    // empty and its "after" holds no password.
    if (!ExecSql(QStringLiteral("INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) "
                                "VALUES (:n, :r, :p, :w, :s)"),
                 {{QStringLiteral("n"), name},
                  {QStringLiteral("r"), realName},
                  {QStringLiteral("p"), hashPassword(input.PWD.trimmed())},
                  {QStringLiteral("w"), input.Power.trimmed()},
                  {QStringLiteral("s"), input.Status.trimmed()}})
        || !commitLogged(tx, Audit::Action::userAdd(), name, {},
                         userJson(name, realName, input.Power.trimmed(), input.Status.trimmed()), by))
        return refuse(failed);
    return success(QStringLiteral("提示: 增加成功！"));
}

Outcome UpdateUser(const QString &id, const UserInput &input, const CurrentUser &by)
{
    const QString failed = QStringLiteral("提示: 修改失败！");
    // Validate runs before the transaction opens; everything that depends on the stored row is
    // checked after it is reread inside the transaction.
    Outcome checked = Validate(input);
    if (!checked.ok)
        return checked;

    Transaction tx;
    if (!tx.begin())
        return refuse(failed);
    const auto stored = loadUser(id);
    if (!stored)
        return refuse(failed);
    // Rights are judged on the stored user name, not the typed one.
    const Rights rights = RightsOn(by.CurrentUserName, by.CurrentUserPower, stored->UserName);
    if (!rights.update)
        return refuse(QStringLiteral("提示: 没有修改此帐号的权限！"));
    // The comparison is exact, so even a change of letter case in the user name is refused.
    if (input.UserName.trimmed() != stored->UserName)
        return refuse(QStringLiteral("提示: 用户名不能修改！"), Field::UserName);
    const QString power = input.Power.trimmed();
    const QString status = input.Status.trimmed();
    // Without powerAndStatus, the typed power and status must equal the stored ones. Admin editing
    // itself must therefore send its own values back unchanged.
    if (!rights.powerAndStatus && (power != stored->Power || status != stored->Status))
        return refuse(QStringLiteral("提示: 没有修改用户权限和状态的权限！"));
    // Only a change that takes a valid administrator out is checked. For example, the sole valid
    // administrator set to the invalid status is refused, while demoting one of two succeeds.
    if (isValidAdmin(stored->Power, stored->Status) && !isValidAdmin(power, status) && !otherValidAdminExists(id))
        return refuse(kLastAdmin);

    Params params{{QStringLiteral("id"), id.toLongLong()},
                  {QStringLiteral("r"), input.RealName.trimmed()},
                  {QStringLiteral("w"), power},
                  {QStringLiteral("s"), status}};
    QString sql = QStringLiteral("UPDATE tb_User SET RealName = :r, Power = :w, Status = :s");
    QJsonObject after = userJson(stored->UserName, input.RealName.trimmed(), power, status);
    // Two empty boxes keep the password: correcting a name must not open the account.
    if (!input.PWD.trimmed().isEmpty() || !input.ConfPWD.trimmed().isEmpty()) {
        // Validate has already required the two boxes to be equal after trimming. "after" gains
        // only a PasswordChanged flag, never the hash.
        sql += QStringLiteral(", PWD = :p");
        params.insert(QStringLiteral("p"), hashPassword(input.PWD.trimmed()));
        after.insert(QStringLiteral("PasswordChanged"), true);
    }
    // The log row names the stored user name, with the stored values as "before" and the typed
    // ones as "after".
    if (!ExecSql(sql + QStringLiteral(" WHERE ID = :id"), params)
        || !commitLogged(tx, Audit::Action::userEdit(), stored->UserName,
                         userJson(stored->UserName, stored->RealName, stored->Power, stored->Status), after, by))
        return refuse(failed);
    return success(QStringLiteral("提示: 修改成功！"));
}

Outcome DeleteUser(const QString &id, const CurrentUser &by)
{
    const QString failed = QStringLiteral("提示: 删除失败！");
    Transaction tx;
    if (!tx.begin())
        return refuse(failed);
    const auto stored = loadUser(id);
    if (!stored)
        return refuse(failed);
    if (!RightsOn(by.CurrentUserName, by.CurrentUserPower, stored->UserName).remove)
        return refuse(QStringLiteral("提示: 没有删除此帐号的权限！"));
    if (isValidAdmin(stored->Power, stored->Status) && !otherValidAdminExists(id))
        return refuse(kLastAdmin);
    if (!ExecSql(QStringLiteral("DELETE FROM tb_User WHERE ID = :id"), {{QStringLiteral("id"), id.toLongLong()}})
        || !commitLogged(tx, Audit::Action::userDelete(), stored->UserName,
                         userJson(stored->UserName, stored->RealName, stored->Power, stored->Status), {}, by))
        return refuse(failed);
    return success(QStringLiteral("提示: 删除成功！"));
}

} // namespace lirvane::Users
