#pragma once

#include <QString>
#include <QStringList>

// Plain rows of the database. Every field is text, as the windows show and edit them;
// conversion to numbers happens in the operation that needs the number.
namespace lirvane {

struct TName // the twelve simple catalogues
{
    QString id;
    QString Name;
};
using TSchool = TName;
using TGrade = TName;
using TProductUnit = TName;
using TTeacher = TName;
using TClasstime = TName;
using TClassroom = TName;
using TPayType = TName;
using TAccountant = TName;
using TRecheck = TName;
using TCashier = TName;
using TRemark = TName;

struct TMajor
{
    QString id;
    QString SchoolID; // not stored
    QString Name;
};

struct TStudent
{
    QString id;
    QString StudentNO, StudentName, StudentPhone, FatherPhone, MotherPhone, Weixin, QQ, Email,
        IDCard, Address, School, Grade, Major, Teacher, Classtime, Classroom;

    // The sixteen columns of tb_Student in table order, and their values in that order.
    static const QStringList &columns();
    QStringList values() const;
    void setValues(const QStringList &values);
};

struct TProduct
{
    QString id;
    QString Code, ProductName, ProductUnit, Price, Remark;
};

struct TReceiptMain
{
    QString id;
    QString ReceiptNO, ReceiptDate;
    TStudent Student;
    QString PayType, Accountant, Recheck, Cashier;
    QString Total, TotalBig;
    QString TotalBig9, TotalBig8, TotalBig7, TotalBig6, TotalBig5, TotalBig4, TotalBig3, TotalBig2,
        TotalBig1;
    QString Remark;
};

struct TReceiptDetail
{
    QString id;
    QString index;
    TProduct Product;
    QString Num, SubTotal;
    QString SubTotal9, SubTotal8, SubTotal7, SubTotal6, SubTotal5, SubTotal4, SubTotal3, SubTotal2,
        SubTotal1;
    QString Remark;
};

// The real name the account "admin" is created with: a built-in text, shown in the
// interface language until the school renames the account.
inline QString builtInAdminRealName() { return QStringLiteral("系统管理员"); }

struct TUser
{
    QString id;
    QString UserName, RealName, PWD, Power, Status;
};

struct TPrintSetting
{
    QString id;
    QString Logo, QRCode, ReceiptTitle, RightRemark, BottomRemark;
};

// Fixed values of tb_User.
inline QString powerAdmin() { return QStringLiteral("管理员"); }
inline QString powerUser() { return QStringLiteral("普通用户"); }
inline QString statusValid() { return QStringLiteral("有效"); }
inline QString statusInvalid() { return QStringLiteral("失效"); }

// The three values a successful login fixes for the whole run.
struct CurrentUser
{
    QString CurrentUserName;
    QString CurrentRealName;
    QString CurrentUserPower;

    bool isAdmin() const { return CurrentUserPower == powerAdmin(); }
};
CurrentUser &currentUser();

// The rule of every administrator-only operation, whoever calls it (a window, lirvane-cli):
// true when `by` is an administrator; else false with *error "只有管理员才能<what>。".
// Nobody logged in (an empty `by`) is no administrator.
bool adminOnly(const CurrentUser &by, const QString &what, QString *error);

} // namespace lirvane
