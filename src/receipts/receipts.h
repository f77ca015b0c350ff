#pragma once

#include "money.h"
#include "records.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace lirvane {

// One line of the item grid as the clerk left it. A line of the grid counts as filled
// when its amount is not empty; a line handed in from outside the grid (`given`) always
// counts, so a line whose amount could not be computed is refused rather than dropped.
// The stored amount is always quantity × price, computed by the save: `SubTotal` is only
// the figure the caller showed (or was given), empty for none, and one that disagrees
// refuses the receipt.
struct ReceiptLineDraft
{
    QString Code, ProductName, ProductUnit, Num, Price, SubTotal, Remark;
    qint64 ChargeLine = 0; // the charge line (tb_ChargeLine.ID) the line pays, 0 for none
    bool given = false;
    bool isFilled() const { return given || !SubTotal.trimmed().isEmpty(); }
};

// What the entry page holds when a save button is pressed.
struct ReceiptDraft
{
    QString ReceiptNO;
    QString ReceiptDate; // "yyyy-MM-dd HH:mm:ss"
    TStudent Student;
    QString PayType, Accountant, Recheck, Cashier, Remark;
    QList<ReceiptLineDraft> lines;
    // The total the caller showed, or empty; like a line's amount only checked, never stored.
    QString Total;
};

// Where a refused draft is at fault: a heading column (line 0) or a column of line `line`
// (1-based) as tb_ReceiptMain and tb_ReceiptDetail name them; no column when no one field is.
struct DraftFault
{
    int line = 0;
    QString column;
};

struct SaveResult
{
    bool ok = false;
    QString receiptNO;     // the number stored under
    bool numberReplaced = false;
    bool studentAdded = false;
    QString error;         // why nothing was stored
    QString warning;       // stored, but something after it failed (number not advanced)
    DraftFault fault;      // where the draft is at fault, when it is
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

// What a new receipt whose number is already taken gets.
enum class TakenNumber {
    Renumber, // the next free proposed number (the entry page)
    Refuse,   // nothing is stored (an import that is run again stores nothing twice)
};

// Stores a new receipt: heading, filled lines numbered 1, 2, 3…, and the student when
// the register lacks that number and name (a student with neither is never added), all
// in one transaction. The number is stored without blanks around it. A number already
// taken (letter case ignored) is handled as `taken` says. After the commit the running
// number advances. On any error nothing is stored and the running number keeps its value.
SaveResult saveNew(const ReceiptDraft &draft, TakenNumber taken = TakenNumber::Renumber);

// Replaces the stored receipt `oldNO` by the draft in one transaction; on failure the
// old receipt stays. Neither the register nor the running number is touched, and the
// receipt keeps its print count. A void receipt is refused (un-void it first). A receipt
// of a day already closed (Audit::dayClosed) needs a `reason`; it goes into the log row.
SaveResult saveEdit(const QString &oldNO, const ReceiptDraft &draft, const QString &reason = QString());

// Most filled lines one receipt holds. The desk's item grid grows up to it, so whatever a
// writer stores can be loaded and corrected whole.
inline constexpr int kMaxReceiptLines = 1000;

// The rules every stored receipt keeps, whoever saves it: a number that is not empty, at
// least one and at most kMaxReceiptLines filled lines, quantities and prices that are
// numbers, a shown amount and total (if any) equal to quantity × price and their sum, no
// line amount and no total beyond kReceiptAmountLimit (what the receipt's digit boxes can
// print), and no text holding a line break, another control character or broken UTF-16.
// An empty text when the draft is sound, else the message naming the field or line at fault.
// `where`, when given, receives the field or line the message names.
QString validate(const ReceiptDraft &draft, DraftFault *where = nullptr);

// Whether a change to the stored receipt needs a reason: its day has been closed.
bool needsReason(const QString &receiptNO);

// Lookups ignore blanks around the number.
bool numberExists(const QString &receiptNO);
std::optional<StoredReceipt> load(const QString &receiptNO);

// Every change below writes its operation-log row (Audit::append) in its own transaction,
// and refuses, changing nothing, with *error saying why: a reason that is empty once
// trimmed, longer than kMaxReasonLength or holding a line break or control character; a
// `by` who is no administrator (nobody logged in included: lirvane-cli passes the account
// it was given); a receipt that does not exist.

inline constexpr int kMaxReasonLength = 200;
// The reason trimmed, or nothing with *error naming `what` ("作废" …).
std::optional<QString> checkReason(const QString &reason, const QString &what, QString *error);
// The same rule for a dialog that asks the reason: empty when `reason` will do, else why not.
std::function<QString(const QString &)> reasonCheck(const QString &what);

// Heading and lines go together, in one transaction. A reason is required.
bool deleteReceipt(const QString &receiptNO, const QString &reason, const CurrentUser &by,
                   QString *error = nullptr);
// Every receipt, one log row for all of them.
bool deleteAll(const QString &reason, const CurrentUser &by, QString *error = nullptr);

// Marks a stored receipt void: it keeps its number and content, counts in no statistics
// total and prints with a "作废" mark. The reason, time and user are kept on the receipt.
// A receipt already void is refused.
bool voidReceipt(const QString &receiptNO, const QString &reason, const CurrentUser &by,
                 QString *error = nullptr);
// Undoes a void; the receipt counts again. A receipt that is not void is refused.
bool unvoidReceipt(const QString &receiptNO, const QString &reason, const CurrentUser &by,
                   QString *error = nullptr);

// Refunds (退费). A refund is a receipt of its own with a number from the receipt
// numbering, linked to the receipt it pays back (RefundOf), with the original's student
// and heading, the payment method chosen for paying back, and negative quantities and
// amounts; each of its lines names the original line it pays back (RefundLine, 1-based).
// No line can be refunded beyond what was paid less what earlier refunds that are not void
// paid back, in quantity and in amount. A void receipt and a refund cannot be refunded; a
// refund can be voided like any receipt, which gives its amount back to be refunded.
struct RefundLineRequest
{
    int index = 0;    // the original's line, 1-based
    QString quantity; // how much of it; empty: all that is still refundable
};

struct RefundRequest
{
    QString originalNO;
    QList<RefundLineRequest> lines; // empty: every line, all that is still refundable
    QString payType;                // how the money is paid back; empty: as it was paid
    QString reason;                 // required, as for a void
    QString cashier;                // empty: the original's
};

// One line of a receipt with what is left to refund of it.
struct RefundableLine
{
    int index = 0;
    QString code, name, unit;
    qint64 chargeLine = 0; // the charge line it paid, which its refund pays back
    Quantity paidQuantity = 0, refundedQuantity = 0;
    Fen price = 0, paidAmount = 0, refundedAmount = 0;
    Quantity leftQuantity() const { return paidQuantity - refundedQuantity; }
    Fen leftAmount() const { return paidAmount - refundedAmount; }
};

// The lines of `receiptNO` and what is left to refund of each; nothing with *error when
// the receipt does not exist or cannot be refunded (void, or a refund itself).
std::optional<QList<RefundableLine>> refundable(const QString &receiptNO, QString *error = nullptr);

// What the receipt's refunds that are not void paid back, in fen (0 or less).
Fen refundedTotal(const QString &receiptNO);

// Stores the refund in one transaction with its log row ("收据退费", the reason, the
// original's number in Subject). Only an administrator may refund. On success the
// result's receiptNO is the refund's number and the running number advances.
SaveResult refund(const RefundRequest &request, const CurrentUser &by);

// The receipt as the operation log records it: the heading's columns (no ID, no capital
// digit boxes) and "lines", each line's columns.
QJsonObject receiptJson(const StoredReceipt &r);

// Column lists of the two tables, in table order.
const QStringList &mainColumns();
const QStringList &detailColumns();

} // namespace ReceiptStore
} // namespace lirvane
