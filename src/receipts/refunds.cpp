/*
 * Creates refund receipts against an original receipt and checks how much of each original line
 * can still be refunded. refund() runs everything inside one transaction. It loads the original,
 * locks its row, then loads it again, and works out what is left of each line: the paid amount
 * minus every refund that is not void, summed by refundedLines. It then checks the requested picks
 * against that remainder. Next it builds a draft with negative quantities, finds a free number,
 * and inserts, settles, logs and commits. refundable() and detail::refundFits() use the same line
 * accounting to show what is left or to check an existing refund.
 */
#include "receipts.h"

#include "audit.h"
#include "database.h"
#include "numbering.h"
#include "receiptrows.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace lirvane::ReceiptStore {

using namespace detail;

namespace {

// Already refunded totals of one original line, kept positive. The units are the whole numbers the
// SQL sums produce: ten-thousandths of a unit for quantity and fen for amount.
struct Refunded
{
    Quantity quantity = 0;
    Fen amount = 0;
};

// Returns false so callers can write `return refuse(...)`. A null error pointer just drops the
// message.
bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// What the refunds of `receiptNO` that are not void paid back, per original line, leaving
// out the refund numbered `except`. Quantities and amounts come back positive.
std::optional<QHash<int, Refunded>> refundedLines(const QString &receiptNO, const QString &except, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT d.RefundLine, SUM(CAST(ROUND(d.Num * 10000) AS BIGINT)), "
                                 "SUM(CAST(ROUND(d.SubTotal * 100) AS BIGINT)) "
                                 "FROM tb_ReceiptMain m JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
                                 "WHERE m.RefundOf = :no AND COALESCE(m.Voided, 0) = 0 AND m.ReceiptNO <> :except "
                                 "GROUP BY d.RefundLine"),
                  {{QStringLiteral("no"), receiptNO}, {QStringLiteral("except"), except}}, error))
        return std::nullopt;
    QHash<int, Refunded> out;
    while (q.next())
        out.insert(q.value(0).toInt(), {-q.value(1).toLongLong(), -q.value(2).toLongLong()});
    return out;
}

// Returns the first value of the named column. A missing column gives an empty string, which
// toInt() and the parsers turn into 0.
QString columnOf(const ColumnValues &line, const QString &column)
{
    for (const auto &[c, v] : line)
        if (c == column)
            return v;
    return QString();
}

// Fills in what was paid from the original's own columns and what was refunded from
// refundedLines(). The left quantity and left amount are derived from these two by RefundableLine.
// Unparseable numbers count as zero.
std::optional<QList<RefundableLine>> linesOf(const StoredReceipt &original, const QString &except, QString *error)
{
    const auto refunded = refundedLines(original.value(QStringLiteral("ReceiptNO")), except, error);
    if (!refunded)
        return std::nullopt;
    QList<RefundableLine> out;
    for (const ColumnValues &l : original.lines) {
        RefundableLine r;
        r.index = columnOf(l, QStringLiteral("index")).toInt();
        r.code = columnOf(l, QStringLiteral("Code"));
        r.name = columnOf(l, QStringLiteral("ProductName"));
        r.unit = columnOf(l, QStringLiteral("ProductUnit"));
        r.chargeLine = columnOf(l, QStringLiteral("ChargeLine")).toLongLong();
        r.paidQuantity = parseQuantity(columnOf(l, QStringLiteral("Num"))).value_or(0);
        r.price = parseAmount(columnOf(l, QStringLiteral("Price"))).value_or(0);
        r.paidAmount = parseAmount(columnOf(l, QStringLiteral("SubTotal"))).value_or(0);
        // A line with no refunds is absent from the hash, so value() gives a Refunded of zeros.
        const Refunded done = refunded->value(r.index);
        r.refundedQuantity = done.quantity;
        r.refundedAmount = done.amount;
        out.append(r);
    }
    return out;
}

// The original as a refund may be made of it; nothing with *error saying why not.
std::optional<StoredReceipt> refundableOriginal(const QString &number, QString *error)
{
    // The number is trimmed once here; the messages and the lookup both use the trimmed form.
    const QString receiptNO = number.trimmed();
    auto original = load(receiptNO);
    if (!original) {
        refuse(error, QStringLiteral("收据“%1”不存在。").arg(receiptNO));
        return std::nullopt;
    }
    if (isVoid(*original)) {
        refuse(error, QStringLiteral("收据“%1”已作废，不能退费。").arg(receiptNO));
        return std::nullopt;
    }
    // A receipt that is itself a refund names its original, so a non-empty link means it cannot be
    // refunded again.
    if (!refundOf(*original).isEmpty()) {
        refuse(error, QStringLiteral("收据“%1”是退费收据，不能再退费。").arg(receiptNO));
        return std::nullopt;
    }
    return original;
}

// Points into the list passed to picks(), so that list must outlive every Pick made from it.
struct Pick
{
    const RefundableLine *line = nullptr;
    Quantity quantity = 0;
};

// The lines and quantities the request refunds, each within what is left of its line.
std::optional<QList<Pick>> picks(const RefundRequest &request, const QString &receiptNO,
                                 const QList<RefundableLine> &lines, QString *error)
{
    QList<Pick> out;
    // With no lines named, every line that still has both quantity and amount left is refunded in
    // full. If none has, the whole receipt counts as already refunded.
    if (request.lines.isEmpty()) {
        for (const RefundableLine &l : lines)
            if (l.leftQuantity() > 0 && l.leftAmount() > 0)
                out.append({&l, l.leftQuantity()});
        if (out.isEmpty()) {
            refuse(error, QStringLiteral("收据“%1”已全部退费。").arg(receiptNO));
            return std::nullopt;
        }
        return out;
    }
    QSet<int> seen;
    for (const RefundLineRequest &r : request.lines) {
        const RefundableLine *line = nullptr;
        // No break: if two lines share an index, the last one is taken.
        for (const RefundableLine &l : lines)
            if (l.index == r.index)
                line = &l;
        if (!line) {
            refuse(error, QStringLiteral("收据“%1”没有第%2行。").arg(receiptNO).arg(r.index));
            return std::nullopt;
        }
        // The existence check runs before the duplicate check, so an unknown index is reported as
        // missing even when it is repeated.
        if (seen.contains(r.index)) {
            refuse(error, QStringLiteral("第%1行重复给出。").arg(r.index));
            return std::nullopt;
        }
        seen.insert(r.index);
        if (line->leftQuantity() <= 0 || line->leftAmount() <= 0) {
            refuse(error, QStringLiteral("第%1行（%2）已全部退费。").arg(r.index).arg(line->name));
            return std::nullopt;
        }
        Quantity quantity = line->leftQuantity();
        // A blank quantity means everything left on the line. A quantity that fails to parse is
        // reported as too large or as not a number, depending on isOversizedNumber().
        if (!r.quantity.trimmed().isEmpty()) {
            const auto given = parseQuantity(r.quantity);
            if (!given) {
                refuse(error, isOversizedNumber(r.quantity)
                                  ? QStringLiteral("第%1行的退费数量“%2”过大。").arg(r.index).arg(r.quantity.trimmed())
                                  : QStringLiteral("第%1行的退费数量“%2”不是数字。").arg(r.index).arg(r.quantity));
                return std::nullopt;
            }
            quantity = *given;
        }
        if (quantity <= 0) {
            refuse(error, QStringLiteral("第%1行的退费数量必须大于零。").arg(r.index));
            return std::nullopt;
        }
        if (quantity > line->leftQuantity()) {
            refuse(error, QStringLiteral("第%1行（%2）最多还能退 %3，不能退 %4。")
                              .arg(r.index)
                              .arg(line->name, formatQuantity(line->leftQuantity()), formatQuantity(quantity)));
            return std::nullopt;
        }
        // Quantity alone is not enough. With a price of 3000 fen and 2 refunded, the amount is
        // 6000. If earlier refunds left only 5000 on the line, the request is refused even though
        // the quantity fits. An overflowing product also refuses.
        const auto amount = checkedLineAmount(line->price, quantity);
        if (!amount || *amount > line->leftAmount()) {
            refuse(error, QStringLiteral("第%1行（%2）最多还能退 %3 元，退 %4 元超出了。")
                              .arg(r.index)
                              .arg(line->name, formatAmount(line->leftAmount()), formatAmount(amount.value_or(0))));
            return std::nullopt;
        }
        out.append({line, quantity});
    }
    return out;
}

// The refund's heading: the original's, with the payment method and cashier of the refund.
ReceiptDraft refundDraft(const StoredReceipt &original, const RefundRequest &request)
{
    ReceiptDraft d;
    // May come back blank; refund() checks for that after the lines are added.
    d.ReceiptNO = GetNextReceiptNO();
    d.ReceiptDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList student;
    // Copies the original's student columns in the order TStudent::columns() gives, which is the
    // order setValues() receives them.
    for (const QString &column : TStudent::columns())
        student.append(original.value(column));
    d.Student.setValues(student);
    // A blank or whitespace-only request value falls back to the original's value; the same holds
    // for the cashier below.
    d.PayType = request.payType.trimmed().isEmpty() ? original.value(QStringLiteral("PayType"))
                                                    : request.payType.trimmed();
    d.Accountant = original.value(QStringLiteral("Accountant"));
    d.Recheck = original.value(QStringLiteral("Recheck"));
    d.Cashier = request.cashier.trimmed().isEmpty() ? original.value(QStringLiteral("Cashier"))
                                                    : request.cashier.trimmed();
    d.Remark = original.value(QStringLiteral("Remark"));
    return d;
}

} // namespace

// Uses the same checks as a refund, so a void receipt or a refund receipt yields nothing and an
// error rather than lines.
std::optional<QList<RefundableLine>> refundable(const QString &receiptNO, QString *error)
{
    const auto original = refundableOriginal(receiptNO, error);
    if (!original)
        return std::nullopt;
    return linesOf(*original, QString(), error);
}

// Sums the totals of the non-void refunds of the receipt in fen, with the sign they are stored
// with. A failed query returns 0, which looks the same as having no refunds.
Fen refundedTotal(const QString &receiptNO)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT COALESCE(SUM(CAST(ROUND(Total * 100) AS BIGINT)), 0) FROM tb_ReceiptMain "
                                 "WHERE RefundOf = :no AND COALESCE(Voided, 0) = 0"),
                  {{QStringLiteral("no"), receiptNO.trimmed()}}, nullptr)
        || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

namespace detail {

// Checks that an existing refund still fits what is left of its original. Its own lines are
// excluded from the refunded sums by passing its number as `except`, so it is not counted against
// itself.
bool refundFits(const StoredReceipt &refund, QString *error)
{
    const QString refundNO = refund.value(QStringLiteral("ReceiptNO"));
    const QString originalNO = refundOf(refund);
    const auto original = load(originalNO);
    if (!original)
        return refuse(error, QStringLiteral("退费收据“%1”的原收据“%2”已不存在。").arg(refundNO, originalNO));
    if (isVoid(*original))
        return refuse(error, QStringLiteral("退费收据“%1”的原收据“%2”已作废。").arg(refundNO, originalNO));
    const auto lines = linesOf(*original, refundNO, error);
    if (!lines)
        return false;
    int row = 0;
    for (const ColumnValues &l : refund.lines) {
        ++row;
        const int index = columnOf(l, QStringLiteral("RefundLine")).toInt();
        // Stored negative, negated here so they compare with the positive remainders.
        const Quantity quantity = -parseQuantity(columnOf(l, QStringLiteral("Num"))).value_or(0);
        const Fen amount = -parseAmount(columnOf(l, QStringLiteral("SubTotal"))).value_or(0);
        bool fits = false;
        // A refund line whose index matches no original line keeps fits false and is refused.
        // `row` counts the refund's lines from 1 for the message.
        for (const RefundableLine &o : *lines)
            if (o.index == index)
                fits = quantity <= o.leftQuantity() && amount <= o.leftAmount();
        if (!fits)
            return refuse(error, QStringLiteral("退费收据“%1”第%2行超出了原收据“%3”还能退的部分。")
                                     .arg(refundNO)
                                     .arg(row)
                                     .arg(originalNO));
    }
    return true;
}

} // namespace detail

SaveResult refund(const RefundRequest &request, const CurrentUser &by)
{
    // Permission and reason are checked before the database is touched, so a refusal leaves no
    // transaction open.
    if (!by.isAdmin())
        return failed(QStringLiteral("只有管理员才能退费。"));
    QString error;
    const auto reason = checkReason(request.reason, QStringLiteral("退费"), &error);
    if (!reason)
        return failed(error);
    if (!Database::instance().isOpen())
        return failed(QStringLiteral("连接数据库失败"));
    // Every early return after this point leaves before tx.commit(), so nothing written inside it
    // is committed.
    Transaction tx;
    if (!tx.begin(&error))
        return failed(QStringLiteral("无法开始退费：%1").arg(error));
    auto original = refundableOriginal(request.originalNO, &error);
    if (!original)
        return failed(error);
    const QString originalNO = original->value(QStringLiteral("ReceiptNO"));
    // On the server two desks may refund the same receipt at once: the row lock makes the
    // second wait and then see the first one's refund.
    QSqlQuery lock;
    if (!runQuery(lock, QStringLiteral("UPDATE tb_ReceiptMain SET RefundOf = RefundOf WHERE ReceiptNO = :no"),
                  {{QStringLiteral("no"), originalNO}}, &error))
        return failed(error);
    // The first load happened before the lock. Loading again after it sees a void or a refund that
    // another desk committed in the meantime, and linesOf() then counts that desk's refund.
    original = refundableOriginal(originalNO, &error);
    if (!original)
        return failed(error);
    const auto lines = linesOf(*original, QString(), &error);
    if (!lines)
        return failed(error);
    // The picks hold pointers into *lines, which lives until the end of this function.
    const auto chosen = picks(request, originalNO, *lines, &error);
    if (!chosen)
        return failed(error);

    ReceiptDraft draft = refundDraft(*original, request);
    RefundLink link;
    link.refundOf = originalNO;
    link.reason = *reason;
    for (const Pick &p : *chosen) {
        ReceiptLineDraft line;
        line.Code = p.line->code;
        line.ProductName = p.line->name;
        line.ProductUnit = p.line->unit;
        // Refund lines carry the negated quantity at the original price. The original line index
        // goes into the link, so refundedLines() can later group the refund by it.
        line.Num = formatQuantity(-p.quantity);
        line.Price = formatAmount(p.line->price);
        line.ChargeLine = p.line->chargeLine;
        line.given = true;
        draft.lines.append(line);
        link.lines.append(p.line->index);
    }
    // Checked only now because the number comes from the numbering settings inside refundDraft().
    if (draft.ReceiptNO.trimmed().isEmpty())
        return failed(QStringLiteral("无法生成退费收据的编号，请检查收据编号设置。"));
    if (const QString problem = validate(draft); !problem.isEmpty())
        return failed(problem);

    SaveResult r;
    QString runningAfter;
    // May replace a number that is already taken, which is reported through r.numberReplaced.
    // runningAfter is kept so numbering is advanced only after the commit.
    const auto number = freeNumber(draft.ReceiptNO.trimmed(), &r.numberReplaced, &error, &runningAfter);
    if (!number)
        return failed(error);
    // Lines without a charge line carry 0 and are skipped; a set passes each charge line once even
    // when several picks share it.
    QSet<qint64> charged;
    for (const Pick &p : *chosen)
        if (p.line->chargeLine != 0)
            charged.insert(p.line->chargeLine);
    // The steps short-circuit, so error holds the message of the first one that failed.
    if (!insertMain(*number, draft, *totalOf(draft), &error, 0, link) || !insertLines(*number, draft, &error, link)
        || !settleChargeLines(charged, nullptr, &error)
        || !logReceiptChange(Audit::Action::receiptRefund(), *number, std::nullopt, *reason, &error, originalNO)
        || !tx.commit(&error))
        return failed(QStringLiteral("退费未保存：%1").arg(error));
    r.ok = true;
    r.receiptNO = *number;
    QString incError;
    // The refund is already committed here, so a numbering failure becomes a warning and not a
    // failure.
    if (!advanceNumbering(runningAfter, &incError))
        r.warning = QStringLiteral("退费已保存，但收据编号未能自动递增：%1").arg(incError);
    return r;
}

} // namespace lirvane::ReceiptStore
