#pragma once

#include "records.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace lirvane {

// One line of the item grid as the clerk left it. A line counts as filled when its
// amount is not empty.
struct ReceiptLineDraft
{
    QString Code, ProductName, ProductUnit, Num, Price, SubTotal, Remark;
    bool isFilled() const { return !SubTotal.trimmed().isEmpty(); }
};

// What the entry page holds when a save button is pressed.
struct ReceiptDraft
{
    QString ReceiptNO;
    QString ReceiptDate; // "yyyy-MM-dd HH:mm:ss"
    TStudent Student;
    QString PayType, Accountant, Recheck, Cashier, Remark;
    QList<ReceiptLineDraft> lines;
};

struct SaveResult
{
    bool ok = false;
    QString receiptNO;     // the number stored under
    bool numberReplaced = false;
    bool studentAdded = false;
    QString error;         // why nothing was stored
    QString warning;       // stored, but something after it failed (number not advanced)
};

// Columns of a stored receipt as texts, amounts with two decimals, in table order.
using ColumnValues = QList<QPair<QString, QString>>;
struct StoredReceipt
{
    ColumnValues main;
    QList<ColumnValues> lines; // in line order
    QString value(const QString &column) const;
};

namespace ReceiptStore {

// Stores a new receipt: heading, filled lines numbered 1, 2, 3…, and the student when
// the register lacks that number and name, all in one transaction. A number already
// taken (letter case ignored) is replaced by the next free proposed number. After the
// commit the running number advances. On any error nothing is stored and the running
// number keeps its value.
SaveResult saveNew(const ReceiptDraft &draft);

// Replaces the stored receipt `oldNO` by the draft in one transaction; on failure the
// old receipt stays. Neither the register nor the running number is touched.
SaveResult saveEdit(const QString &oldNO, const ReceiptDraft &draft);

// Checks the filled lines; an empty text when all are sound, else the message naming
// the first line at fault.
QString validate(const ReceiptDraft &draft);

bool numberExists(const QString &receiptNO);
std::optional<StoredReceipt> load(const QString &receiptNO);

// Heading and lines go together, in one transaction.
bool deleteReceipt(const QString &receiptNO, QString *error = nullptr);
bool deleteAll(QString *error = nullptr);

// Column lists of the two tables, in table order.
const QStringList &mainColumns();
const QStringList &detailColumns();

} // namespace ReceiptStore
} // namespace lirvane
