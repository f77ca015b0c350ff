/*
 * Gives the student row one column order, shared by columns, values and setValues, and keeps the
 * logged-in user and the administrator check.
 */
#include "records.h"

namespace lirvane {

const QStringList &TStudent::columns()
{
    static const QStringList c = {
        QStringLiteral("StudentNO"),   QStringLiteral("StudentName"), QStringLiteral("StudentPhone"),
        QStringLiteral("FatherPhone"), QStringLiteral("MotherPhone"), QStringLiteral("Weixin"),
        QStringLiteral("QQ"),          QStringLiteral("Email"),       QStringLiteral("IDCard"),
        QStringLiteral("Address"),     QStringLiteral("School"),      QStringLiteral("Grade"),
        QStringLiteral("Major"),       QStringLiteral("Teacher"),     QStringLiteral("Classtime"),
        QStringLiteral("Classroom")};
    return c;
}

QStringList TStudent::values() const
{
    return {StudentNO, StudentName, StudentPhone, FatherPhone, MotherPhone, Weixin, QQ, Email,
            IDCard,    Address,     School,       Grade,       Major,       Teacher, Classtime,
            Classroom};
}

void TStudent::setValues(const QStringList &v)
{
    QString *fields[] = {&StudentNO, &StudentName, &StudentPhone, &FatherPhone,
                         &MotherPhone, &Weixin, &QQ, &Email, &IDCard, &Address, &School,
                         &Grade, &Major, &Teacher, &Classtime, &Classroom};
    // Values map to fields by position, in the order of columns(). A short list leaves the
    // remaining fields empty, and entries past the sixteenth are ignored.
    for (int i = 0; i < 16; ++i)
        *fields[i] = i < v.size() ? v.at(i) : QString();
}

CurrentUser &currentUser()
{
    // One instance for the whole process, created on first use. Every caller gets the same object,
    // so what a login writes here is what later checks read.
    static CurrentUser user;
    return user;
}

bool adminOnly(const CurrentUser &by, const QString &what, QString *error)
{
    if (by.isAdmin())
        return true;
    if (error)
        *error = QStringLiteral("只有管理员才能%1。").arg(what);
    return false;
}

} // namespace lirvane
