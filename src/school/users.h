#pragma once

#include "records.h"

#include <QList>

#include <optional>

namespace lirvane::Users {

// The valid account whose name equals `userName` (letter case ignored; blanks around it
// are kept and so fail) and whose password matches `password` with its surrounding
// blanks dropped. A plain-text password that matches is replaced by its hash.
// An account set to "失效" never logs in.
std::optional<TUser> CheckLogin(const QString &userName, const QString &password);

// As CheckLogin, for an account that is also an administrator: how a window that only
// administrators may use asks before anyone has logged in.
std::optional<TUser> CheckAdministrator(const QString &userName, const QString &password);

// The account "admin", in any letter case, is the highest administrator.
bool isHighestAdmin(const QString &userName);

// What the logged-in user may do with one account of the user window.
struct Rights
{
    bool powerAndStatus = false; // change the account's power and status
    bool update = false;         // "修改"
    bool remove = false;         // "删除"

    bool operator==(const Rights &) const = default;
};

// Decided from the logged-in user's name and power alone (as fixed at login):
// admin manages every account but cannot demote, disable or delete itself; another
// administrator manages every account but admin's; an ordinary user may change the
// name and password of their own account (user name compared exactly) and nothing else.
Rights RightsOn(const QString &currentUserName, const QString &currentUserPower,
                const QString &clickedUserName);
// Only administrators add accounts.
bool canAdd(const QString &currentUserPower);

// What the user window typed, untrimmed.
struct UserInput
{
    QString UserName, RealName, PWD, ConfPWD, Power, Status;
};

// The box a refused input sends the focus to.
enum class Field { None, UserName, RealName };

// The result of an account operation: the message line's text in every case.
struct Outcome
{
    bool ok = false;
    QString message;
    Field focus = Field::None;
};

// Checks, in this order: user name and full name (not empty, and keeping the text rule of
// textrule.h), the two passwords alike, and power and status being values the program knows. ok with an empty message when all pass.
Outcome Validate(const UserInput &input);

// Every account, oldest first. The password column is not read.
QList<TUser> LoadUsers(bool *ok = nullptr);

// Adds an account (administrators only). User name and full name must be new, letter
// case ignored. The password is stored hashed; two empty boxes give an empty password.
Outcome AddUser(const UserInput &input, const CurrentUser &by);

// Changes the account with key `id` within `by`'s rights. The user name never changes.
// With both password boxes empty the password stays as it is. No change may leave the
// database without a valid administrator.
Outcome UpdateUser(const QString &id, const UserInput &input, const CurrentUser &by);

// Deletes the account with key `id` within `by`'s rights, unless it is the last valid
// administrator.
Outcome DeleteUser(const QString &id, const CurrentUser &by);

} // namespace lirvane::Users
