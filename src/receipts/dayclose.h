#pragma once

#include "money.h"
#include "tablemodel.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lirvane {

// The daily close of the cash desk (日结): what one day's receipts took, per payment
// method and per charge item, which receipts were voided or printed more than once, the
// first and last number and the running numbers missing between them. Void receipts
// count in no total but are listed. Refunds count with their negative amounts, so the
// totals are net, and what they paid back is listed per payment method too.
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

    qint64 receiptCount = 0; // void receipts left out, refunds counted
    Fen total = 0;           // net of refunds
    QList<DayCloseCount> byPayType; // largest amount first
    qint64 refundCount = 0;  // refunds that are not void
    Fen refundTotal = 0;     // what they paid back, 0 or less
    QList<DayCloseCount> refundsByPayType; // by how the money went back, largest sum first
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

    // The newest confirmation of this day and cashier (z 0: none): its close number, the
    // running total of all confirmed closes at it, and the operation log row it wrote.
    qint64 z = 0;
    Fen grandTotal = 0;
    qint64 logSeq = 0;
    QString logHash;

    bool isClosed() const { return !closedAt.isEmpty(); }
};

// One confirmed close as tb_DayClose keeps it. Z numbers run 1, 2, 3 … in the order of
// confirmation and are never given twice. The running total counts the newest
// confirmation of each day and cashier: GrandTotal(Z) = GrandTotal(Z-1) + Total(Z) - Total
// of the previous close of the same day and cashier (0 when there is none).
struct DayCloseRecord
{
    qint64 z = 0;
    QDate day;
    QString cashier; // empty: every cashier
    QString closedAt;
    QString closedBy;
    QString firstNO, lastNO;
    qint64 receiptCount = 0;
    Fen total = 0;
    qint64 refundCount = 0;
    Fen refundTotal = 0;
    qint64 voidCount = 0, reprintCount = 0, gapCount = 0;
    Fen grandTotal = 0;
    qint64 logSeq = 0;   // the close's own "确认日结" row, which chains every row before it
    QString logHash;
    QByteArray record;   // the close as JSON (toJson)
    QList<DayCloseCount> byPayType;        // read from the record
    QList<DayCloseCount> refundsByPayType; // read from the record
};

// A month's or a year's closes added up (月结, 年结): the newest close of each day in the
// period for the cashier (empty: the closes over every cashier).
struct DayClosePeriod
{
    QDate from, to; // both days included
    QString cashier;
    QList<DayCloseRecord> closes; // by day
    qint64 firstZ = 0, lastZ = 0; // the smallest and the largest Z among them; 0: none
    qint64 receiptCount = 0;
    Fen total = 0;
    qint64 refundCount = 0;
    Fen refundTotal = 0;
    qint64 voidCount = 0, reprintCount = 0, gapCount = 0;
    QList<DayCloseCount> byPayType;
    QList<DayCloseCount> refundsByPayType;
    Fen grandTotal = 0; // the running total at lastZ
};

namespace DayClose {

// Computes the close of `day` over the receipts dated that day, of one cashier when
// `cashier` is not empty. False with *error when the database fails.
bool compute(const QDate &day, const QString &cashier, DayCloseResult *result, QString *error = nullptr);

// Records the close in one write transaction: the next Z number, the running total, the
// operation log row (as the logged-in user, the record in After) and the tb_DayClose row
// that keeps that log row's hash. Two desks confirming at once get consecutive numbers. A
// day can be confirmed again (after changes); each confirmation is its own close, and the
// first one is the close that later changes are measured against. Once a day is closed,
// correcting, deleting or voiding one of its receipts needs a reason (ReceiptStore).
// After the commit the data folder remembers the new close (LastClose.ini). Only an
// administrator (currentUser()) confirms a close.
bool confirm(const DayCloseResult &result, QString *error = nullptr, DayCloseRecord *closed = nullptr);

// The confirmed closes, oldest first; with a valid `from`/`to` only those of days in
// between (both included). Nothing with *error on a database error.
std::optional<QList<DayCloseRecord>> closes(const QDate &from = {}, const QDate &to = {},
                                            QString *error = nullptr);

// The newest confirmed close (z 0 when there is none).
std::optional<DayCloseRecord> newestClose(QString *error = nullptr);

// Adds up the closes of the days from `from` to `to` (both included) for `cashier`.
bool summarize(const QDate &from, const QDate &to, const QString &cashier, DayClosePeriod *period,
               QString *error = nullptr);

struct CloseBehind
{
    bool behind = false;
    qint64 rememberedZ = 0; // the close the data folder remembers
    qint64 databaseZ = 0;   // the database's newest close (0: none)
};

// Compares the close the data folder remembers with the database's. The database went
// back behind it (a restore of an older backup, an older file copied in, a log cut back)
// when its newest Z is lower, or when the remembered close's hash is no longer that
// close's or not in the log. Then one "数据退回日结之前" log row records it and the data
// folder remembers the database's newest close, so the next start says nothing; with
// `readOnly` nothing is written. False with *error when the database or the file fails.
bool checkBehind(CloseBehind *found, QString *error = nullptr, bool readOnly = false);
// What the desk says about it.
QString behindMessage(const CloseBehind &found, const std::function<QString(const QString &)> &translate = {});

// Where the data folder keeps the number and hash of the newest close confirmed through it.
QString lastClosePath();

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

// The close as JSON text (for scripts), with "z", "grand_total", "log_seq" and
// "log_hash" of its newest confirmation.
QByteArray toJson(const DayCloseResult &result);
// The same without the log fields: what the close's own log row records in After.
QJsonObject recordJson(const DayCloseResult &result);

// The rows and the JSON of a month's or year's summary.
QList<QStringList> periodRows(const DayClosePeriod &period,
                              const std::function<QString(const QString &)> &translate = {});
QByteArray periodJson(const DayClosePeriod &period);

} // namespace DayClose

// The rows of a close for a view and the table exports.
class DayCloseModel : public TableModel
{
    Q_OBJECT

public:
    explicit DayCloseModel(QObject *parent = nullptr);

    void setResult(const DayCloseResult &result,
                   const std::function<QString(const QString &)> &translate = {});
    void setPeriod(const DayClosePeriod &period,
                   const std::function<QString(const QString &)> &translate = {});
};

} // namespace lirvane
