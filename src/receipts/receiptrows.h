#pragma once

// The row writers the receipt operations share (receipts.cpp, refunds.cpp); not for
// other callers, which go through ReceiptStore.

#include "audit.h"
#include "keptquery.h"
#include "numbering.h"
#include "receipts.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lirvane::ReceiptStore::detail {

// What links a refund's rows to the receipt it pays back; empty for other receipts.
struct RefundLink
{
    QString refundOf;
    QString reason;
    QList<int> lines; // per filled line of the draft, the original's line index
};

std::optional<Fen> computedAmount(const ReceiptLineDraft &line);
std::optional<Fen> totalOf(const ReceiptDraft &d);
// The number the draft would be stored under: `wanted` when it is free, else the next one of
// the numbering's series above the highest stored (asked of the database in the writer's
// lock, which the caller holds). *runningAfter gets the running number that follows the
// replacement, empty when `wanted` is kept.
std::optional<QString> freeNumber(const QString &wanted, bool *replaced, QString *error,
                                  QString *runningAfter = nullptr);
// freeNumber() in two steps, so the read travels with other statements: the settings'
// series, read before the writer's lock, and the statement that asks whether `wanted` is
// taken and the series' highest number; then, from its rows, the number.
struct NumberCheck
{
    QString wanted;
    std::optional<ReceiptNumberParts> parts; // nothing: no series to draw from (`why`)
    QString why;
    int place = -1;
};
NumberCheck addNumberCheck(StatementBatch &batch, const QString &wanted);
bool wantedTaken(const NumberCheck &check, const StatementBatch &batch);
std::optional<QString> decideNumber(const NumberCheck &check, const StatementBatch &batch, bool *replaced,
                                    QString *error, QString *runningAfter);
// After the commit: the settings' running number moves past the stored one, written once.
bool advanceNumbering(const QString &runningAfter, QString *error);
bool insertMain(const QString &number, const ReceiptDraft &d, Fen total, QString *error, qint64 printCount = 0,
                const RefundLink &link = {});
bool insertLines(const QString &number, const ReceiptDraft &d, QString *error, const RefundLink &link = {});
// The same rows added to a batch (false with *error when the total cannot be printed).
bool addMain(StatementBatch &batch, const QString &number, const ReceiptDraft &d, Fen total, QString *error,
             qint64 printCount = 0, const RefundLink &link = {});
void addLines(StatementBatch &batch, const QString &number, const ReceiptDraft &d, const RefundLink &link = {});
// load() in two steps: the statement, then the receipt from its rows.
int addLoad(StatementBatch &batch, const QString &number);
std::optional<StoredReceipt> loadedFrom(const QList<QVariantList> &rows);
// The log row's change to one receipt: as it was and as it is (nothing when new or gone).
Audit::Change receiptChange(const QString &action, const QString &receiptNO, const std::optional<StoredReceipt> &before,
                            const QString &reason, const QString &subject, const std::optional<StoredReceipt> &after);
// The log row of a change to one receipt, inside the open transaction.
bool logReceiptChange(const QString &action, const QString &receiptNO, const std::optional<StoredReceipt> &before,
                      const QString &reason, QString *error, const QString &subject = QString());
SaveResult failed(const QString &error);
// A void receipt's mark, a refund's original (empty for other receipts), and how many
// refunds (void or not) name `receiptNO` as their original.
bool isVoid(const StoredReceipt &r);
QString refundOf(const StoredReceipt &r);
qint64 refundCount(const QString &receiptNO, bool countVoid);
// Whether the stored refund `refund` fits in what its original has left to refund, the
// refund itself not counted; false with *error naming the line that does not.
bool refundFits(const StoredReceipt &refund, QString *error);

// Payments against charges (charges.cpp). The draft's lines that name a charge line must
// name one that exists, is not cancelled, belongs to the receipt's student and is paid a
// positive amount; false with *error and *where naming the line otherwise.
bool checkChargePayments(const ReceiptDraft &draft, QString *error, DraftFault *where);
// The charge lines the stored receipt's lines pay.
std::optional<QSet<qint64>> chargeLinesOf(const QString &receiptNO, QString *error);
// Recomputes what receipts that are not void paid on each of `lines`, inside the open
// transaction; false with *error when one would be paid beyond its amount (the draft's
// line paying it named, when `draft` is given) or below nothing.
bool settleChargeLines(const QSet<qint64> &lines, const ReceiptDraft *draft, QString *error,
                       DraftFault *where = nullptr);
bool settleAllChargeLines(QString *error);

} // namespace lirvane::ReceiptStore::detail
