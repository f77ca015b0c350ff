#pragma once

// What each student owes (应收): charges of the register's students, their discounts and
// instalments, what receipts paid against them, balances and the arrears list.

#include "money.h"
#include "records.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace lirvane {

// One line of a charge as the user gave it.
struct ChargeLineDraft
{
    qint64 id = 0;    // a stored line kept by a change; 0 for a new line
    QString code;     // a charge item's code; its name, unit and price are used unless given
    QString name, unit;
    QString quantity; // empty: 1
    QString price;    // empty: the item's price
    // Empty for none, "50" or "50.00" an amount, "10%" a percentage of quantity × price
    // (rounded half away from zero to fen). Only administrators give discounts, with a reason.
    QString discount;
    QString discountReason;
};

struct InstalmentDraft
{
    QString dueDate; // "yyyy-MM-dd"
    QString amount;
};

struct ChargeDraft
{
    qint64 studentId = 0; // tb_Student.ID
    QString remark;
    QList<ChargeLineDraft> lines;
    // Empty: one instalment of the whole total, due `due` (empty: today). Otherwise they
    // must add up exactly to the charge's total.
    QList<InstalmentDraft> instalments;
    QString due;
};

struct ChargeLine
{
    qint64 id = 0, chargeId = 0;
    int index = 0; // 1-based within the charge
    QString code, name, unit;
    Quantity quantity = 0;
    Fen price = 0, gross = 0, discount = 0;
    QString discountText, discountReason; // as given: "10%" or "50.00"
    Fen paid = 0; // by receipts that are not void, refunds taken off
    Fen amount() const { return gross - discount; }
    Fen due() const { return amount() - paid; }
};

struct Instalment
{
    int index = 0;
    QDate dueDate;
    Fen amount = 0;
    Fen open = 0; // not yet covered: payments cover the instalments in order of due date
};

struct Charge
{
    qint64 id = 0, studentId = 0;
    QString studentNO, studentName;
    QString createdAt, createdBy, remark;
    bool cancelled = false;
    QString cancelReason, cancelledAt, cancelledBy;
    QList<ChargeLine> lines;
    QList<Instalment> instalments;
    Fen gross() const;
    Fen discount() const;
    Fen total() const { return gross() - discount(); }
    Fen paid() const;
    Fen owed() const { return cancelled ? 0 : total() - paid(); }
    // The first instalment not wholly covered; nothing when the charge is paid or cancelled.
    std::optional<Instalment> nextInstalment() const;
};

// A student's figures over the charges that are not cancelled. `paid` is what receipts
// paid, `refunded` what refunds of those receipts paid back (0 or more).
struct Balance
{
    Fen charged = 0, discount = 0, paid = 0, refunded = 0;
    Fen owed() const { return charged - discount - paid + refunded; }
};

// What the desk shows when a student is picked.
struct Owing
{
    Fen owed = 0;
    std::optional<QDate> nextDue; // the first instalment not wholly covered
    Fen nextAmount = 0;           // what is open of it
    int daysOverdue = 0;          // of the oldest open instalment already due; 0 when none
};

// One student of the arrears list. Bands: not yet due, 1–30, 31–60, 61–90, over 90 days.
struct ArrearsRow
{
    qint64 studentId = 0;
    QString studentNO, studentName, phone, course, className, teacher;
    QDate oldestDue; // the oldest open instalment
    int daysOverdue = 0;
    Fen bands[5] = {0, 0, 0, 0, 0};
    Fen owed = 0;
};

struct ArrearsFilter
{
    QDate asOf;                       // invalid: today
    QString course, className, teacher; // tb_Student.Major, Grade, Teacher; empty: all
    bool overdueOnly = false;         // leave out students whose open instalments are not yet due
};

// Receivables grouped by charge item or by course.
struct ReceivableRow
{
    QString key;   // the item's name, or the course
    qint64 charges = 0;
    Fen charged = 0, discount = 0, paid = 0, owed = 0;
};

// A receipt line that paid (or, negative, refunded) a charge line.
struct ChargePayment
{
    QString receiptNO, receiptDate;
    qint64 chargeId = 0, chargeLineId = 0;
    QString item;
    Fen amount = 0;
    bool voided = false; // a void receipt pays nothing
};

namespace ChargeStore {

struct Result
{
    bool ok = false;
    qint64 id = 0;
    QString error;
};

// The ageing bands' captions, in order.
const QStringList &bandCaptions();

// The discount of a line of `gross` fen given as `text`: empty for none, an amount, or a
// percentage ("10%") rounded half away from zero to fen. Nothing with *error ("减免“…”不是…")
// when it is neither; *stored gets the text as kept.
// Whether it exceeds the line is the caller's check.
std::optional<Fen> discountAmount(Fen gross, const QString &text, QString *error = nullptr,
                                  QString *stored = nullptr);
// `total` over `count` instalments a month apart from `first`: equal fen, the last taking
// what is left. Empty for a count or total not above zero.
QList<Instalment> spread(Fen total, int count, QDate first);

// Stores a new charge with its lines and instalments, and its log row ("应收新增"; one
// "减免" row more when a line has a discount), in one transaction. Refused with a message
// naming the field at fault: a student who is not in the register, no line, an item code
// that does not exist, a quantity or price that is not a number or not above zero, an
// amount beyond kReceiptAmountLimit, a discount beyond the line's amount or given by
// someone who is no administrator or without a reason, instalments whose dates are not
// dates or whose amounts are not above zero or do not add up to the total.
Result add(const ChargeDraft &draft, const CurrentUser &by);
// The same inside the caller's open write transaction (an import adds all its rows or
// none): the new charge's id, or nothing with *error, the transaction then to be rolled back.
std::optional<qint64> addWithin(const ChargeDraft &draft, const CurrentUser &by, QString *error);
// Why add() would refuse the draft now, or empty with the charge's total (discounts taken
// off) in *total; nothing is written.
QString check(const ChargeDraft &draft, const CurrentUser &by, Fen *total = nullptr);

// Replaces the charge's lines and instalments (logged "应收修改"; "减免" when a discount
// changed). A line with payments stays (it may not be left out) and may not become less
// than what was paid on it. A cancelled charge cannot be changed.
Result change(qint64 id, const ChargeDraft &draft, const CurrentUser &by);

// Cancels the charge ("应收取消", the reason kept on it): it owes nothing more. What was
// paid against it stays on its receipts. Only administrators cancel.
bool cancel(qint64 id, const QString &reason, const CurrentUser &by, QString *error = nullptr);

std::optional<Charge> load(qint64 id, QString *error = nullptr);
// The charges of one student (0: every student), oldest first.
std::optional<QList<Charge>> list(qint64 studentId, bool withCancelled, QString *error = nullptr);
// The student of the register numbered `studentNO` (blanks around it ignored, letter case
// too); nothing with *error when there is none or more than one.
std::optional<qint64> studentByNumber(const QString &studentNO, QString *error = nullptr);

// The receipt lines that paid the student's charges (void receipts too), in the order
// the receipts were written.
std::optional<QList<ChargePayment>> payments(qint64 studentId, QString *error = nullptr);

Balance balance(qint64 studentId);
Owing owing(qint64 studentId, QDate asOf = QDate());
// The lines of the student's charges that still owe something, oldest charge first.
QList<ChargeLine> openLines(qint64 studentId);
// The charge line with what is paid on it now; nothing when it does not exist.
std::optional<ChargeLine> line(qint64 chargeLineId);

// Students who owe, oldest open instalment first.
std::optional<QList<ArrearsRow>> arrears(const ArrearsFilter &filter, QString *error = nullptr);
std::optional<QList<ReceivableRow>> receivablesByItem(QString *error = nullptr);
std::optional<QList<ReceivableRow>> receivablesByCourse(QString *error = nullptr);

// What the receipt's student owed before the receipt and owes after it, over the charges
// the receipt paid against; nothing when the receipt paid no charge (its lines name none).
struct ReceiptOwing
{
    Fen before = 0, after = 0;
};
std::optional<ReceiptOwing> receiptOwing(const QString &receiptNO);

QJsonObject chargeJson(const Charge &c);

} // namespace ChargeStore
} // namespace lirvane
