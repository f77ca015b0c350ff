#pragma once

// Charges read from a spreadsheet: one charge of one line per row, planned before anything
// is written, then added in one transaction through the same rules and log rows as a
// charge typed into its window.

#include "charges.h"
#include "import.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane::ChargeImport {

// The captions a header may use for each column (built-in, column name, English), compared
// without regard to case and surrounding blanks. Order: student number, student name,
// item (its code or name), quantity, price, due date, discount, discount reason, remark.
QList<QStringList> fieldCaptions();

struct Plan
{
    QList<ChargeDraft> charges; // to be added, in file order
    QList<int> rows;            // the spreadsheet row of each
    QList<Import::Refusal> refused;
    Fen total = 0;   // what the charges add up to, discounts taken off
    QString source;  // the file's name, for the operation log

    qsizetype toAdd() const { return charges.size(); }
    // "将登记 n 笔应收，合计 x 元，拒绝 k 行。" and the first `shown` refused rows.
    QString summary(int shown = 10) const;
};

// The header is the first row with any text; it needs a student number or name column and
// an item column. A row's student is found by number (letter case ignored) or, without
// one, by a name only one student has; a number whose student has another name than the
// row gives is refused. The item is a charge item's code or, failing that, its name. Each
// row is then checked as ChargeStore::add would check it for `by` (a discount needs an
// administrator); a row refused says why. Empty rows are passed over.
std::optional<Plan> plan(const Import::Cells &cells, const CurrentUser &by, QString *error);
std::optional<Plan> plan(const QString &path, const CurrentUser &by, QString *error);

// Adds the plan's charges in one transaction, all or none, with the log rows of each and
// one import row. The progress is asked before each charge and before the commit; a stop
// adds none and fails with Progress::cancelledText().
bool apply(const Plan &plan, const CurrentUser &by, QString *error, const ProgressFn &progress = {});

} // namespace lirvane::ChargeImport
