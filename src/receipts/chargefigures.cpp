// What students owe as figures: balances, the desk's owing, the arrears list, receivables,
// a receipt's owing; and the receipt operations' side of paying charges.
#include "charges.h"

#include "chargesql.h"
#include "database.h"
#include "receiptrows.h"

#include <QSet>
#include <QSqlQuery>

namespace lirvane {

using namespace chargesql;

namespace ChargeStore {

// Lists every receipt line that pays any charge of the student, in receipt row order and then line
// order. Lines of cancelled charges are included, and lines of voided receipts are kept but
// flagged through `voided` rather than dropped. A failed query gives nullopt with *error set.
std::optional<QList<ChargePayment>> payments(qint64 studentId, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT m.ReceiptNO, m.ReceiptDate, l.ChargeID, d.ChargeLine, d.ProductName, %1, "
                                 "COALESCE(m.Voided, 0) FROM tb_ReceiptDetail d "
                                 "JOIN tb_ReceiptMain m ON m.ReceiptNO = d.ReceiptNO "
                                 "JOIN tb_ChargeLine l ON l.ID = d.ChargeLine JOIN tb_Charge c ON c.ID = l.ChargeID "
                                 "WHERE c.StudentID = :s ORDER BY m.ID, d.\"index\"")
                      .arg(fen(QStringLiteral("d.SubTotal"))),
                  {{QStringLiteral("s"), studentId}}, error))
        return std::nullopt;
    QList<ChargePayment> out;
    while (q.next()) {
        ChargePayment p;
        p.receiptNO = q.value(0).toString();
        p.receiptDate = q.value(1).toString();
        p.chargeId = q.value(2).toLongLong();
        p.chargeLineId = q.value(3).toLongLong();
        p.item = q.value(4).toString();
        p.amount = q.value(5).toLongLong();
        p.voided = q.value(6).toInt() != 0;
        out.append(p);
    }
    return out;
}

// Two independent sums, each over non-cancelled charges only. The first gives gross and discount
// from the charge lines. The second reads receipt lines of non-voided receipts, counting positive
// subtotals as paid and negative ones as refunded. For example, lines of 50 and -20 give paid 50
// and refunded 20. A failed query is silent and leaves its two fields as Balance initialises them.
Balance balance(qint64 studentId)
{
    Balance b;
    QSqlQuery q;
    if (runQuery(q,
                 QStringLiteral("SELECT %1, %2 FROM tb_ChargeLine l JOIN tb_Charge c ON c.ID = l.ChargeID "
                                "WHERE c.StudentID = :s AND c.Cancelled = 0")
                     .arg(fenSum(QStringLiteral("l.Gross")), fenSum(QStringLiteral("l.Discount"))),
                 {{QStringLiteral("s"), studentId}}, nullptr)
        && q.next()) {
        b.charged = q.value(0).toLongLong();
        b.discount = q.value(1).toLongLong();
    }
    // The same query object is reused. The first result has been read by now, and runQuery is
    // given the new statement.
    if (runQuery(q,
                 QStringLiteral("SELECT %1, %2 FROM tb_ReceiptDetail d "
                                "JOIN tb_ReceiptMain m ON m.ReceiptNO = d.ReceiptNO "
                                "JOIN tb_ChargeLine l ON l.ID = d.ChargeLine JOIN tb_Charge c ON c.ID = l.ChargeID "
                                "WHERE c.StudentID = :s AND c.Cancelled = 0 AND COALESCE(m.Voided, 0) = 0")
                     .arg(fenSum(QStringLiteral("CASE WHEN d.SubTotal > 0 THEN d.SubTotal ELSE 0 END")),
                          fenSum(QStringLiteral("CASE WHEN d.SubTotal < 0 THEN -d.SubTotal ELSE 0 END"))),
                 {{QStringLiteral("s"), studentId}}, nullptr)
        && q.next()) {
        b.paid = q.value(0).toLongLong();
        b.refunded = q.value(1).toLongLong();
    }
    return b;
}

// An invalid asOf means today. If list() fails, the Owing is returned as constructed.
Owing owing(qint64 studentId, QDate asOf)
{
    if (!asOf.isValid())
        asOf = QDate::currentDate();
    Owing o;
    const auto charges = list(studentId, false, nullptr);
    if (!charges)
        return o;
    for (const Charge &c : *charges) {
        o.owed += c.owed();
        for (const Instalment &i : c.instalments) {
            if (i.open <= 0)
                continue;
            // The next due date is the earliest date of any instalment with something open, and
            // instalments sharing that date add up. For example, open 100 and 50 due one day and
            // 80 due a week earlier give the earlier date with 80. The later 100 and 50 are
            // dropped when the earlier date replaces them, or ignored if seen after it.
            if (!o.nextDue || i.dueDate < *o.nextDue) {
                o.nextDue = i.dueDate;
                o.nextAmount = i.open;
            } else if (i.dueDate == *o.nextDue) {
                o.nextAmount += i.open;
            }
        }
    }
    // Only a next due date strictly before asOf counts as overdue. A date nine days before asOf
    // gives 9, and a date equal to asOf gives 0.
    if (o.nextDue && *o.nextDue < asOf)
        o.daysOverdue = int(o.nextDue->daysTo(asOf));
    return o;
}

// Lines with something still due (due() > 0), in the order list() returns charges and their lines.
// The list is empty when list() fails.
QList<ChargeLine> openLines(qint64 studentId)
{
    QList<ChargeLine> out;
    const auto charges = list(studentId, false, nullptr);
    if (!charges)
        return out;
    for (const Charge &c : *charges)
        for (const ChargeLine &l : c.lines)
            if (l.due() > 0)
                out.append(l);
    return out;
}

// Finds the line's charge first and then loads the whole charge, so the returned line is built the
// same way load() builds it. Nullopt when the line row, the charge or the line within it is not
// found.
std::optional<ChargeLine> line(qint64 chargeLineId)
{
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT ChargeID FROM tb_ChargeLine WHERE ID = :id"),
                  {{QStringLiteral("id"), chargeLineId}}, nullptr)
        || !q.next())
        return std::nullopt;
    const auto c = load(q.value(0).toLongLong());
    if (!c)
        return std::nullopt;
    for (const ChargeLine &l : c->lines)
        if (l.id == chargeLineId)
            return l;
    return std::nullopt;
}

std::optional<QList<ArrearsRow>> arrears(const ArrearsFilter &filter, QString *error)
{
    // The bands use four bound dates: asOf and 30, 60 and 90 days before it. B0 is not yet
    // overdue, B1 is 1 to 30 days overdue, B2 is 31 to 60, B3 is 61 to 90 and B4 is more than 90.
    // Together the five ranges cover every due date.
    const QDate asOf = filter.asOf.isValid() ? filter.asOf : QDate::currentDate();
    QStringList where;
    Params p = {{QStringLiteral("d0"), asOf.toString(kDate)},
                {QStringLiteral("d30"), asOf.addDays(-30).toString(kDate)},
                {QStringLiteral("d60"), asOf.addDays(-60).toString(kDate)},
                {QStringLiteral("d90"), asOf.addDays(-90).toString(kDate)}};
    // Blank filter values add nothing. Others are trimmed and bound as parameters, while the
    // column name in the SQL text comes only from the literals passed below.
    const auto addFilter = [&](const QString &column, const QString &value, const QString &name) {
        if (value.trimmed().isEmpty())
            return;
        where.append(QStringLiteral("s.%1 = :%2").arg(column, name));
        p.insert(name, value.trimmed());
    };
    addFilter(QStringLiteral("Major"), filter.course, QStringLiteral("course"));
    addFilter(QStringLiteral("Grade"), filter.className, QStringLiteral("cls"));
    addFilter(QStringLiteral("Teacher"), filter.teacher, QStringLiteral("teacher"));
    // Keeps only students whose oldest open instalment fell due before asOf.
    if (filter.overdueOnly)
        where.append(QStringLiteral("a.Oldest < :d0"));
    // Payments cover a charge's instalments in order of due date. A school's charges are
    // mostly paid up, so those are left out by their lines' totals before any instalment is
    // read; of a charge with nothing paid every instalment is open, and only of a partly
    // paid one is an instalment's open part its running sum less what was paid, within 0
    // and its amount. The bands are summed per student before the register is joined.
    const QString amount = fen(QStringLiteral("i.Amount"));
    // The partly paid branch uses a running sum per charge in due-date order, with the instalment
    // index breaking ties. For example, three instalments of 100 with 150 paid give running sums
    // 100, 200 and 300, which minus 150 are -50, 50 and 150. The first row is dropped, and the
    // others open min(50, 100) = 50 and min(150, 100) = 100. Paid comes from the stored
    // tb_ChargeLine.Paid, which is kept current by the settle functions at the end of this file.
    // The WHERE text lands after the register join, so filters can name both s and a columns.
    const QString sql = QStringLiteral(
        "WITH c AS (SELECT l.ChargeID AS ID, %1 AS Amount, %2 AS Paid FROM tb_ChargeLine l GROUP BY l.ChargeID), "
        "oc AS (SELECT c.ID, ch.StudentID, c.Paid FROM c JOIN tb_Charge ch ON ch.ID = c.ID "
        "WHERE ch.Cancelled = 0 AND c.Amount > c.Paid), "
        "o AS (SELECT oc.StudentID, i.DueDate, %3 AS Open FROM oc JOIN tb_ChargeInstalment i ON i.ChargeID = oc.ID "
        "WHERE oc.Paid = 0 "
        "UNION ALL SELECT w.StudentID, w.DueDate, CASE WHEN w.Remaining < w.Amount THEN w.Remaining ELSE w.Amount END "
        "FROM (SELECT oc.StudentID, i.DueDate, %3 AS Amount, SUM(%3) OVER (PARTITION BY i.ChargeID "
        "ORDER BY i.DueDate, i.\"index\" ROWS UNBOUNDED PRECEDING) - oc.Paid AS Remaining "
        "FROM oc JOIN tb_ChargeInstalment i ON i.ChargeID = oc.ID WHERE oc.Paid <> 0) w WHERE w.Remaining > 0), "
        "a AS (SELECT o.StudentID, MIN(o.DueDate) AS Oldest, "
        "SUM(CASE WHEN o.DueDate >= :d0 THEN o.Open ELSE 0 END) AS B0, "
        "SUM(CASE WHEN o.DueDate < :d0 AND o.DueDate >= :d30 THEN o.Open ELSE 0 END) AS B1, "
        "SUM(CASE WHEN o.DueDate < :d30 AND o.DueDate >= :d60 THEN o.Open ELSE 0 END) AS B2, "
        "SUM(CASE WHEN o.DueDate < :d60 AND o.DueDate >= :d90 THEN o.Open ELSE 0 END) AS B3, "
        "SUM(CASE WHEN o.DueDate < :d90 THEN o.Open ELSE 0 END) AS B4, SUM(o.Open) AS Owed "
        "FROM o WHERE o.Open > 0 GROUP BY o.StudentID) "
        "SELECT s.ID, s.StudentNO, s.StudentName, s.StudentPhone, s.Major, s.Grade, s.Teacher, a.Oldest, "
        "a.B0, a.B1, a.B2, a.B3, a.B4, a.Owed FROM a JOIN tb_Student s ON s.ID = a.StudentID %4"
        "ORDER BY a.Oldest, s.ID")
                            .arg(fenSum(QStringLiteral("l.Gross - l.Discount")), fenSum(QStringLiteral("l.Paid")),
                                 amount,
                                 where.isEmpty() ? QString()
                                                 : QStringLiteral("WHERE %1 ").arg(where.join(QStringLiteral(" AND "))));
    QSqlQuery q;
    // The rows are read once, front to back, so the query does not need to allow scrolling back.
    q.setForwardOnly(true);
    if (!runQuery(q, sql, p, error))
        return std::nullopt;
    QList<ArrearsRow> out;
    while (q.next()) {
        ArrearsRow r;
        r.studentId = q.value(0).toLongLong();
        r.studentNO = q.value(1).toString();
        r.studentName = q.value(2).toString();
        r.phone = q.value(3).toString();
        r.course = q.value(4).toString();
        r.className = q.value(5).toString();
        r.teacher = q.value(6).toString();
        r.oldestDue = QDate::fromString(q.value(7).toString(), kDate);
        // Days overdue is counted from the oldest open due date. It is 0 when that date does not
        // parse or is not before asOf.
        r.daysOverdue = r.oldestDue.isValid() && r.oldestDue < asOf ? int(r.oldestDue.daysTo(asOf)) : 0;
        // Columns 8 to 12 hold the five bands in order. Since the bands cover every date, owed in
        // column 13 equals their sum.
        for (int b = 0; b < 5; ++b)
            r.bands[b] = q.value(8 + b).toLongLong();
        r.owed = q.value(13).toLongLong();
        out.append(r);
    }
    return out;
}

namespace {

// `key` is spliced into the SQL text as a grouping expression, and the two callers below pass only
// fixed literals. The student join is a LEFT JOIN, so charges without a register row are still
// counted. Owed is derived here: charged 1000, discount 100 and paid 600 give 300.
std::optional<QList<ReceivableRow>> receivables(const QString &key, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT %1, COUNT(DISTINCT c.ID), %2, %3, %4 FROM tb_ChargeLine l "
                                 "JOIN tb_Charge c ON c.ID = l.ChargeID LEFT JOIN tb_Student s ON s.ID = c.StudentID "
                                 "WHERE c.Cancelled = 0 GROUP BY %1 ORDER BY %1")
                      .arg(key, fenSum(QStringLiteral("l.Gross")), fenSum(QStringLiteral("l.Discount")),
                           fenSum(QStringLiteral("l.Paid"))),
                  {}, error))
        return std::nullopt;
    QList<ReceivableRow> out;
    while (q.next()) {
        ReceivableRow r;
        r.key = q.value(0).toString();
        r.charges = q.value(1).toLongLong();
        r.charged = q.value(2).toLongLong();
        r.discount = q.value(3).toLongLong();
        r.paid = q.value(4).toLongLong();
        r.owed = r.charged - r.discount - r.paid;
        out.append(r);
    }
    return out;
}

} // namespace

std::optional<QList<ReceivableRow>> receivablesByItem(QString *error)
{
    // One row per product name over non-cancelled charge lines.
    return receivables(QStringLiteral("l.ProductName"), error);
}

std::optional<QList<ReceivableRow>> receivablesByCourse(QString *error)
{
    // One row per student course. Charges whose student row is missing or has no course fall into
    // the empty key.
    return receivables(QStringLiteral("COALESCE(s.Major, '')"), error);
}

// The receipt's row ID, date and student come from its first line that joins to a charge line. A
// receipt that pays no charge gives nullopt, as does any failed query.
std::optional<ReceiptOwing> receiptOwing(const QString &receiptNO)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT m.ID, m.ReceiptDate, c.StudentID FROM tb_ReceiptMain m "
                                 "JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
                                 "JOIN tb_ChargeLine l ON l.ID = d.ChargeLine JOIN tb_Charge c ON c.ID = l.ChargeID "
                                 "WHERE m.ReceiptNO = :no ORDER BY d.\"index\""),
                  {{QStringLiteral("no"), receiptNO.trimmed()}}, nullptr)
        || !q.next())
        return std::nullopt;
    const qint64 mainId = q.value(0).toLongLong();
    const QString date = q.value(1).toString();
    const qint64 student = q.value(2).toLongLong();
    // Releases the first result before q runs the next statement.
    q.finish();
    // The charges the student had when the receipt was written, and what receipts stored
    // before it paid on them; the receipt's own payments make the difference.
    const Params p = {{QStringLiteral("s"), student},
                      {QStringLiteral("date"), date},
                      {QStringLiteral("m"), mainId},
                      {QStringLiteral("no"), receiptNO.trimmed()}};
    // A charge added after the receipt's day does not count, unless the receipt pays it.
    const QString charges = QStringLiteral(
        "c.StudentID = :s AND c.Cancelled = 0 AND (c.CreatedAt <= :date OR c.ID IN (SELECT l2.ChargeID "
        "FROM tb_ReceiptDetail d2 JOIN tb_ChargeLine l2 ON l2.ID = d2.ChargeLine WHERE d2.ReceiptNO = :no))");
    // The sum of gross minus discount over the charges that count for this receipt.
    Fen owed = 0;
    if (!runQuery(q,
                  QStringLiteral("SELECT %1 FROM tb_ChargeLine l JOIN tb_Charge c ON c.ID = l.ChargeID WHERE %2")
                      .arg(fenSum(QStringLiteral("l.Gross - l.Discount")), charges),
                  p, nullptr)
        || !q.next())
        return std::nullopt;
    owed = q.value(0).toLongLong();
    // Receipts are ordered by row ID. Column 0 sums earlier non-voided receipts, and column 1 sums
    // this receipt even when it is voided. For example, owed 1000, earlier payments 300 and this
    // receipt 200 give before 700 and after 500.
    if (!runQuery(q,
                  QStringLiteral("SELECT %1, %2 FROM tb_ReceiptDetail d JOIN tb_ReceiptMain m ON m.ReceiptNO = d.ReceiptNO "
                                 "JOIN tb_ChargeLine l ON l.ID = d.ChargeLine JOIN tb_Charge c ON c.ID = l.ChargeID "
                                 "WHERE %3 AND m.ID <= :m AND (COALESCE(m.Voided, 0) = 0 OR m.ID = :m)")
                      .arg(fenSum(QStringLiteral("CASE WHEN m.ID < :m THEN d.SubTotal ELSE 0 END")),
                           fenSum(QStringLiteral("CASE WHEN m.ID = :m THEN d.SubTotal ELSE 0 END")), charges),
                  p, nullptr)
        || !q.next())
        return std::nullopt;
    ReceiptOwing r;
    r.before = owed - q.value(0).toLongLong();
    r.after = r.before - q.value(1).toLongLong();
    return r;
}

} // namespace ChargeStore

namespace ReceiptStore::detail {

// The distinct charge lines a receipt pays, leaving out lines with ChargeLine 0. This is the set
// shape settleChargeLines takes.
std::optional<QSet<qint64>> chargeLinesOf(const QString &receiptNO, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT DISTINCT ChargeLine FROM tb_ReceiptDetail WHERE ReceiptNO = :no AND ChargeLine <> 0"),
                  {{QStringLiteral("no"), receiptNO}}, error))
        return std::nullopt;
    QSet<qint64> out;
    while (q.next())
        out.insert(q.value(0).toLongLong());
    return out;
}

// `row` counts only filled lines, so messages and *where use the 1-based position among filled
// lines. Checking stops at the first bad line.
bool checkChargePayments(const ReceiptDraft &draft, QString *error, DraftFault *where)
{
    int row = 0;
    for (const ReceiptLineDraft &l : draft.lines) {
        if (!l.isFilled())
            continue;
        ++row;
        if (l.ChargeLine == 0)
            continue;
        const auto fail = [&](const QString &why) {
            if (where)
                *where = {row, QStringLiteral("ChargeLine")};
            return refuse(error, QStringLiteral("第%1行：%2").arg(row).arg(why));
        };
        QSqlQuery q;
        if (!runQuery(q,
                      QStringLiteral("SELECT c.Cancelled, s.StudentNO, s.StudentName, l.ProductName, c.ID "
                                     "FROM tb_ChargeLine l JOIN tb_Charge c ON c.ID = l.ChargeID "
                                     "LEFT JOIN tb_Student s ON s.ID = c.StudentID WHERE l.ID = :id"),
                      {{QStringLiteral("id"), l.ChargeLine}}, error))
            return false;
        if (!q.next())
            return fail(QStringLiteral("应收行 %1 不存在。").arg(l.ChargeLine));
        if (q.value(0).toInt() != 0)
            return fail(QStringLiteral("应收 %1 已取消，不能再收款。").arg(q.value(4).toLongLong()));
        const QString number = q.value(1).toString().trimmed();
        const QString name = q.value(2).toString().trimmed();
        // The student matches by number, ignoring case, when the charge's student has one, and
        // otherwise by exact trimmed name. A charge whose student row is missing has an empty
        // name, so it matches only a draft with an empty trimmed name.
        const bool same = !number.isEmpty()
            ? number.compare(draft.Student.StudentNO.trimmed(), Qt::CaseInsensitive) == 0
            : name == draft.Student.StudentName.trimmed();
        if (!same)
            return fail(QStringLiteral("应收行 %1 是学生“%2 %3”的，不是这张收据的学生。").arg(l.ChargeLine).arg(number, name));
        // A line that pays a charge must have a positive computed amount. Negative amounts against
        // a charge line are refused here.
        const auto amount = computedAmount(l);
        if (!amount || *amount <= 0)
            return fail(QStringLiteral("收应收款的金额必须大于零。"));
    }
    return true;
}

// For each line, Paid is recomputed from all non-voided receipt lines, then compared with gross
// minus discount. QSet order is unspecified, so with several bad lines the one reported is not
// fixed. Updates made before a refusal are not undone here.
bool settleChargeLines(const QSet<qint64> &lines, const ReceiptDraft *draft, QString *error, DraftFault *where)
{
    QSqlQuery q;
    for (const qint64 id : lines) {
        if (!runQuery(q,
                      QStringLiteral("UPDATE tb_ChargeLine SET Paid = (SELECT COALESCE(SUM(d.SubTotal), 0) "
                                     "FROM tb_ReceiptDetail d JOIN tb_ReceiptMain m ON m.ReceiptNO = d.ReceiptNO "
                                     "WHERE d.ChargeLine = :id AND COALESCE(m.Voided, 0) = 0) WHERE ID = :id"),
                      {{QStringLiteral("id"), id}}, error))
            return false;
        if (!runQuery(q,
                      QStringLiteral("SELECT ProductName, %1, %2 FROM tb_ChargeLine WHERE ID = :id")
                          .arg(fen(QStringLiteral("Gross - Discount")), fen(QStringLiteral("Paid"))),
                      {{QStringLiteral("id"), id}}, error))
            return false;
        // A line ID with no row is skipped without error.
        if (!q.next())
            continue;
        const QString name = q.value(0).toString();
        const Fen amount = q.value(1).toLongLong();
        const Fen paid = q.value(2).toLongLong();
        // When the draft's own filled rows pay this line, the message names the first of them. It
        // reports their total against what was owing before them. For example, amount 1000, paid
        // 1200 and this draft 400 mean others paid 800, so 200 was owing.
        if (paid > amount) {
            Fen here = 0;
            int row = 0, named = 0;
            if (draft)
                for (const ReceiptLineDraft &l : draft->lines) {
                    if (!l.isFilled())
                        continue;
                    ++row;
                    if (l.ChargeLine == id) {
                        here += computedAmount(l).value_or(0);
                        if (named == 0)
                            named = row;
                    }
                }
            if (named != 0 && where)
                *where = {named, QStringLiteral("SubTotal")};
            if (named != 0)
                return refuse(error, QStringLiteral("第%1行（%2）收 %3 元，超出了应收还欠的 %4 元。")
                                         .arg(named)
                                         .arg(name, formatAmount(here), formatAmount(amount - (paid - here))));
            return refuse(error, QStringLiteral("应收“%1”的收款将超出应收金额 %2 元。").arg(name, formatAmount(amount)));
        }
        // A negative Paid means refunds on the line exceed what receipts paid into it.
        if (paid < 0)
            return refuse(error, QStringLiteral("应收“%1”的退费将超出已收金额。").arg(name));
    }
    return true;
}

// Recomputes Paid for every charge line in one statement, with no over- or under-payment check.
// Lines with no paying receipt line get 0.
bool settleAllChargeLines(QString *error)
{
    QSqlQuery q;
    return runQuery(q,
                    QStringLiteral("UPDATE tb_ChargeLine SET Paid = (SELECT COALESCE(SUM(d.SubTotal), 0) "
                                   "FROM tb_ReceiptDetail d JOIN tb_ReceiptMain m ON m.ReceiptNO = d.ReceiptNO "
                                   "WHERE d.ChargeLine = tb_ChargeLine.ID AND COALESCE(m.Voided, 0) = 0)"),
                    {}, error);
}

} // namespace ReceiptStore::detail
} // namespace lirvane
