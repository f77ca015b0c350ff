#pragma once

#include "charges.h"
#include "report.h"

#include <functional>

namespace lirvane {

// One student's page of the payment reminder (缴费通知单).
struct ReminderPage
{
    ArrearsRow student;
    QList<Instalment> instalments; // the open ones, oldest due first
    QList<qint64> chargeIds;       // the charge of each instalment
};

// The student's open instalments, for the reminder. Nothing with *error when the charges
// cannot be read.
std::optional<ReminderPage> reminderPage(const ArrearsRow &student, QString *error = nullptr);

// The reminder's layout, built in like the daily close: the school's name and the title,
// the student (source "s": SchoolName, StudentNO, StudentName, Phone, Course, ClassName,
// Teacher, AsOf, Owed, OldestDue, DaysOverdue), one line per open instalment (source "i":
// Index, ChargeID, DueDate, Amount, Open, DaysOverdue), the total owed and a line for the
// date of payment. Fixed texts pass through `translate` when given.
ReportDocument reminderLayout(const std::function<QString(const QString &)> &translate = {});

// The school's name as the reminder heads it: the receipt title of the print settings
// without a closing "收款收据" (spaces between its characters ignored).
QString reminderSchoolName(QString *error = nullptr);

// One page per student, in the order given, each numbered on its own.
Report reminderReport(const QList<ReminderPage> &pages, QDate asOf, const QString &schoolName,
                      const std::function<QString(const QString &)> &translate = {});

} // namespace lirvane
