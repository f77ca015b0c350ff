#pragma once

#include "money.h"
#include "tablemodel.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lirvane {

// The daily close of the cash desk (日结): what one day's receipts took, per payment
// method and per charge item, which receipts were voided or printed more than once, the
// first and last number and the running numbers missing between them. Void receipts
// count in no total but are listed.
struct DayCloseCount
{
    QString name;
    qint64 count = 0;    // receipts per payment method; the quantity (ten-thousandths) per item
    Fen amount = 0;
};

struct DayCloseReceipt
{
    QString receiptNO;
    QString receiptDate;
    QString cashier;
    Fen total = 0;
    QString reason; // void receipts: why
    int printCount = 0;
};

// Running numbers missing between two numbers of the day: `first` to `last`, both
// missing, `count` numbers in all. Numbers a restore took away (receipts stored after the
// backup it brought back) are gaps of their own that name that restore.
struct DayCloseGap
{
    QString first;
    QString last;
    qint64 count = 0;
    QString removedBy; // the restored backup's file name; empty: a plain gap
    QString removedAt; // when it was restored, "yyyy-MM-dd HH:mm:ss"

    bool removedByRestore() const { return !removedBy.isEmpty(); }
};

// A change to one of the day's receipts made after the day was closed.
struct DayCloseChange
{
    QString time;
    QString user;
    QString action;
    QString receiptNO;
    QString reason;
};

struct DayCloseResult
{
    QDate day;
    QString cashier; // empty: every cashier

    qint64 receiptCount = 0; // void receipts left out
    Fen total = 0;
    QList<DayCloseCount> byPayType; // largest amount first
    QList<DayCloseCount> byItem;    // largest amount first
    QList<DayCloseReceipt> voids;    // in number order
    QList<DayCloseReceipt> reprints; // printed more than once, in number order
    QString firstNO;
    QString lastNO;
    QList<DayCloseGap> gaps;
    qint64 plainGapCount() const
    {
        qint64 n = 0;
        for (const DayCloseGap &g : gaps)
            n += g.removedByRestore() ? 0 : 1;
        return n;
    }

    // The last confirmed close of the day (for this cashier, or of the whole day).
    QString closedAt;
    QString closedBy;
    QList<DayCloseChange> changesAfterClose;

    bool isClosed() const { return !closedAt.isEmpty(); }
};

namespace DayClose {

// Computes the close of `day` over the receipts dated that day, of one cashier when
// `cashier` is not empty. False with *error when the database fails.
bool compute(const QDate &day, const QString &cashier, DayCloseResult *result, QString *error = nullptr);

// Records the close in the operation log as the logged-in user, with the totals; only an
// administrator (currentUser()) confirms a close. A day
// can be confirmed again (after changes); each confirmation is its own log row, and the
// first one is the close that later changes are measured against. Once a day is closed,
// correcting, deleting or voiding one of its receipts needs a reason (ReceiptStore).
bool confirm(const DayCloseResult &result, QString *error = nullptr);

// Whether `day` has been closed (by anyone, for any cashier).
bool isDayClosed(const QDate &day);

// Splits a receipt number into its series (prefix and date part) and running number:
// the part after the configured prefix, or else the trailing digits; a date part
// yyMMdd equal to `day` in front of the running number belongs to the series. False
// when the number ends in no digits.
bool splitNumber(const QString &receiptNO, const QString &prefix, const QDate &day, QString *series,
                 QString *running);

// The rows shown, printed and exported: 类别, 名称, 数量, 金额, 说明.
// Fixed labels pass through `translate` when given.
QList<QStringList> rows(const DayCloseResult &result,
                        const std::function<QString(const QString &)> &translate = {});
const QStringList &headers();
constexpr int kAmountColumn = 3;

// The close as JSON text (for scripts).
QByteArray toJson(const DayCloseResult &result);

} // namespace DayClose

// The rows of a close for a view and the table exports.
class DayCloseModel : public TableModel
{
    Q_OBJECT

public:
    explicit DayCloseModel(QObject *parent = nullptr);

    void setResult(const DayCloseResult &result,
                   const std::function<QString(const QString &)> &translate = {});
};

} // namespace lirvane
