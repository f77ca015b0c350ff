/*
 * Keeps charges in the database: amounts a student owes, made of priced lines and split into dated
 * instalments. build() checks a draft, and when changing a charge also the charge before the
 * change, and computes its lines and instalments. writeRows() stores them, and logCharge() reloads
 * the charge to write an audit row. loadWhere() reads charges back with their lines and
 * instalments and spreads paid amounts over instalments with cover(). add, change and cancel each
 * run in their own Transaction; addWithin does add's work without one, so a caller can put many
 * charges in one transaction. Amounts are integer Fen; quantities and percents are integers scaled
 * by 10000.
 */
#include "charges.h"

#include "audit.h"
#include "chargesql.h"
#include "database.h"
#include "receiptrows.h"
#include "textrule.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace lirvane {

using namespace chargesql;

// These sums cover every line, including lines that are already paid.
Fen Charge::gross() const
{
    Fen s = 0;
    for (const ChargeLine &l : lines)
        s += l.gross;
    return s;
}

Fen Charge::discount() const
{
    Fen s = 0;
    for (const ChargeLine &l : lines)
        s += l.discount;
    return s;
}

Fen Charge::paid() const
{
    Fen s = 0;
    for (const ChargeLine &l : lines)
        s += l.paid;
    return s;
}

// Returns the first instalment still open, in list order; loadWhere and cover() both put that list
// in due-date order. A cancelled charge has no next instalment.
std::optional<Instalment> Charge::nextInstalment() const
{
    if (cancelled)
        return std::nullopt;
    for (const Instalment &i : instalments)
        if (i.open > 0)
            return i;
    return std::nullopt;
}

namespace ChargeStore {

namespace {

// A Result that carries only the message; the caller returns it as the refusal.
Result refused(const QString &why)
{
    Result r;
    r.error = why;
    return r;
}

// Spreads the paid amount over the instalments in order of due date.
void cover(QList<Instalment> &instalments, Fen paid)
{
    // Sorts by due date, with ties broken by index, so the earliest instalment is covered first.
    std::stable_sort(instalments.begin(), instalments.end(), [](const Instalment &a, const Instalment &b) {
        return a.dueDate != b.dueDate ? a.dueDate < b.dueDate : a.index < b.index;
    });
    for (Instalment &i : instalments) {
        // Each instalment takes what is left of paid, capped at its own amount. Example:
        // instalments of 300 and 200 with 400 paid end up with 0 and 100 open. A negative paid is
        // clamped to 0, which leaves every instalment fully open.
        const Fen taken = std::clamp(paid, Fen(0), i.amount);
        i.open = i.amount - taken;
        paid -= taken;
    }
}

struct Student
{
    qint64 id = 0;
    QString number, name;
};

// Returns nullopt for a non-positive id, for a failed query (its message is dropped) and for an id
// that has no row.
std::optional<Student> registered(qint64 id)
{
    QSqlQuery q;
    if (id <= 0 || !runQuery(q, QStringLiteral("SELECT ID, StudentNO, StudentName FROM tb_Student WHERE ID = :id"),
                             {{QStringLiteral("id"), id}}, nullptr)
        || !q.next())
        return std::nullopt;
    return Student{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()};
}

struct Item
{
    QString name, unit;
    Fen price = 0;
};

// When a code repeats, the row with the lowest ID wins. The price comes back as integer Fen
// through fen().
std::optional<Item> itemByCode(const QString &code)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT ProductName, ProductUnit, %1 FROM tb_Product WHERE Code = :code ORDER BY ID")
                      .arg(fen(QStringLiteral("Price"))),
                  {{QStringLiteral("code"), code}}, nullptr)
        || !q.next())
        return std::nullopt;
    return Item{q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong()};
}

// Fen of a percentage (ten-thousandths of a per cent) of `gross`, half away from zero.
Fen percentOf(Fen gross, Quantity percent)
{
    // 128-bit arithmetic keeps gross × percent from overflowing. With the percent in
    // ten-thousandths, 100% is 1000000. Example: 10% of 12345 fen is 100000, the product is
    // 1234500000, adding 500000 and dividing by 1000000 gives 1235.
    __extension__ typedef __int128 Wide;
    const Wide product = Wide(gross) * Wide(percent);
    const Wide divisor = 1000000;
    const Wide rounded = (product >= 0 ? product + divisor / 2 : product - divisor / 2) / divisor;
    return Fen(rounded);
}

// The draft checked and computed; the lines keep the draft's order and the stored ids
// of the lines a change keeps.
struct Built
{
    // The student as the register holds it now; addWithin copies its number and name onto the
    // charge row.
    Student student;
    QList<ChargeLine> lines;
    QList<Instalment> instalments;
    // Set when any line's discount, or its reason, differs from the charge before the change. It
    // requires an administrator and selects the discount audit action.
    bool discounted = false;
};

// Checks run in order and the first failure wins; messages name lines by their one-based position
// in the draft. before is given only by change(), which lets a draft keep line ids and their paid
// amounts.
std::optional<Built> build(const ChargeDraft &draft, const CurrentUser &by, const std::optional<Charge> &before,
                           QString *error)
{
    Built b;
    const auto student = registered(draft.studentId);
    if (!student) {
        refuse(error, QStringLiteral("学生不在学生档案中，不能登记应收。"));
        return std::nullopt;
    }
    b.student = *student;
    // A charge can never move to a different student.
    if (before && before->studentId != draft.studentId) {
        refuse(error, QStringLiteral("应收的学生不能更改；请取消后重新登记。"));
        return std::nullopt;
    }
    if (const QString why = checkText(QStringLiteral("备注"), draft.remark.trimmed()); !why.isEmpty()) {
        refuse(error, why);
        return std::nullopt;
    }
    if (draft.lines.isEmpty()) {
        refuse(error, QStringLiteral("应收至少要有一个收费项目。"));
        return std::nullopt;
    }
    QSet<qint64> keptIds;
    int index = 0;
    for (const ChargeLineDraft &d : draft.lines) {
        ++index;
        const QString where = QString::number(index);
        ChargeLine l;
        l.index = index;
        l.id = d.id;
        // A non-zero id must belong to a line of before, and may appear only once in the draft.
        // The line inherits that line's paid amount, which is checked against its new amount
        // further down.
        if (d.id != 0) {
            const ChargeLine *old = nullptr;
            if (before)
                for (const ChargeLine &o : before->lines)
                    if (o.id == d.id)
                        old = &o;
            if (!old || keptIds.contains(d.id)) {
                refuse(error, QStringLiteral("第%1行不是这笔应收的行。").arg(where));
                return std::nullopt;
            }
            keptIds.insert(d.id);
            l.paid = old->paid;
        }
        l.code = d.code.trimmed();
        std::optional<Item> item;
        // An empty code means the name, unit and price must all come from the draft; an unknown
        // code refuses the whole draft.
        if (!l.code.isEmpty()) {
            item = itemByCode(l.code);
            if (!item) {
                refuse(error, QStringLiteral("第%1行的收费项目编号“%2”不存在。").arg(where, l.code));
                return std::nullopt;
            }
        }
        // Text given in the draft wins; the item's name and unit fill in only when the draft's
        // text is empty.
        l.name = d.name.trimmed().isEmpty() && item ? item->name : d.name.trimmed();
        l.unit = d.unit.trimmed().isEmpty() && item ? item->unit : d.unit.trimmed();
        if (l.name.isEmpty()) {
            refuse(error, QStringLiteral("第%1行没有收费项目。").arg(where));
            return std::nullopt;
        }
        for (const auto &[label, text] : {std::pair{QStringLiteral("收费项目"), l.name},
                                          std::pair{QStringLiteral("单位"), l.unit},
                                          std::pair{QStringLiteral("减免原因"), d.discountReason.trimmed()}})
            if (const QString why = checkText(label, text); !why.isEmpty()) {
                refuse(error, QStringLiteral("第%1行：%2").arg(where, why));
                return std::nullopt;
            }
        // An empty quantity counts as 1; zero or negative quantities are refused.
        const QString quantityText = d.quantity.trimmed().isEmpty() ? QStringLiteral("1") : d.quantity.trimmed();
        const auto quantity = parseQuantity(quantityText);
        if (!quantity || *quantity <= 0) {
            refuse(error, QStringLiteral("第%1行的数量“%2”必须是大于零的数字。").arg(where, quantityText));
            return std::nullopt;
        }
        l.quantity = *quantity;
        // Without an item there is nothing to fall back on, which also keeps the item->price below
        // from being read when item is empty.
        if (d.price.trimmed().isEmpty() && !item) {
            refuse(error, QStringLiteral("第%1行没有单价。").arg(where));
            return std::nullopt;
        }
        const auto price = d.price.trimmed().isEmpty() ? std::optional<Fen>(item->price) : parseAmount(d.price);
        if (!price || *price < 0) {
            refuse(error, QStringLiteral("第%1行的单价“%2”不是不小于零的金额。").arg(where, d.price.trimmed()));
            return std::nullopt;
        }
        l.price = *price;
        const auto gross = checkedLineAmount(l.price, l.quantity);
        // A missing gross gets the limit message; a gross of zero or less gets the positive-amount
        // message.
        if (!gross || *gross > kReceiptAmountLimit || *gross <= 0) {
            refuse(error, gross && *gross <= 0 ? QStringLiteral("第%1行的金额必须大于零。").arg(where)
                                      : QStringLiteral("第%1行的金额超出了 9999999.99 元。").arg(where));
            return std::nullopt;
        }
        l.gross = *gross;
        const QString discountText = d.discount.trimmed();
        if (!discountText.isEmpty()) {
            QString why;
            // discountAmount also writes the normalised discount text into l.discountText.
            const auto discount = discountAmount(l.gross, discountText, &why, &l.discountText);
            if (!discount) {
                refuse(error, QStringLiteral("第%1行：%2").arg(where, why));
                return std::nullopt;
            }
            l.discount = *discount;
            if (l.discount > l.gross) {
                refuse(error, QStringLiteral("第%1行的减免 %2 元超出了金额 %3 元。")
                                  .arg(where, formatAmount(l.discount), formatAmount(l.gross)));
                return std::nullopt;
            }
        }
        // A zero discount clears both its text and its reason, so a reason typed without a
        // discount is not kept.
        if (l.discount == 0)
            l.discountText.clear();
        l.discountReason = l.discount == 0 ? QString() : d.discountReason.trimmed();
        Fen oldDiscount = 0;
        QString oldReason;
        // New lines, whose id is 0, compare against no discount and an empty reason.
        if (before)
            for (const ChargeLine &o : before->lines)
                if (o.id == l.id && l.id != 0) {
                    oldDiscount = o.discount;
                    oldReason = o.discountReason;
                }
        // Giving, changing or removing a discount, or changing the reason on a non-zero one, needs
        // an administrator. Only a non-zero discount also needs a reason. A new line without any
        // discount passes untouched, because 0 equals 0.
        if (l.discount != oldDiscount || (l.discount != 0 && l.discountReason != oldReason)) {
            b.discounted = true;
            if (!by.isAdmin()) {
                refuse(error, QStringLiteral("只有管理员才能给减免。"));
                return std::nullopt;
            }
            if (l.discount != 0 && l.discountReason.isEmpty()) {
                refuse(error, QStringLiteral("第%1行的减免须填写原因。").arg(where));
                return std::nullopt;
            }
        }
        // A changed line may not fall below what has already been received on it.
        if (l.paid > l.amount()) {
            refuse(error, QStringLiteral("第%1行（%2）已收 %3 元，应收不能少于已收。")
                              .arg(where, l.name, formatAmount(l.paid)));
            return std::nullopt;
        }
        b.lines.append(l);
    }
    // A stored line with payments must stay in the draft; an unpaid line may be dropped, and
    // writeRows then deletes it.
    if (before)
        for (const ChargeLine &o : before->lines)
            if (!keptIds.contains(o.id) && o.paid != 0) {
                refuse(error, QStringLiteral("“%1”已有收款，不能从应收中去掉。").arg(o.name));
                return std::nullopt;
            }

    Fen total = 0;
    for (const ChargeLine &l : b.lines)
        total += l.amount();
    if (total > kReceiptAmountLimit) {
        refuse(error, QStringLiteral("应收合计超出了 9999999.99 元。"));
        return std::nullopt;
    }
    // Without instalment drafts there is one instalment for the whole total, due on the given date
    // or today. When discounts bring the total to 0, no instalment is created at all.
    if (draft.instalments.isEmpty()) {
        const QString dueText = draft.due.trimmed();
        const QDate due = dueText.isEmpty() ? QDate::currentDate() : QDate::fromString(dueText, kDate);
        if (!due.isValid()) {
            refuse(error, QStringLiteral("到期日“%1”不是日期（yyyy-MM-dd）。").arg(dueText));
            return std::nullopt;
        }
        if (total > 0)
            b.instalments.append({1, due, total, total});
        return b;
    }
    // Instalments are numbered from 1 in draft order and must add up exactly: a total of 1000
    // split as 600 and 300 is refused.
    Fen sum = 0;
    int n = 0;
    for (const InstalmentDraft &i : draft.instalments) {
        ++n;
        const QDate due = QDate::fromString(i.dueDate.trimmed(), kDate);
        if (!due.isValid()) {
            refuse(error, QStringLiteral("第%1期的到期日“%2”不是日期（yyyy-MM-dd）。").arg(n).arg(i.dueDate.trimmed()));
            return std::nullopt;
        }
        const auto amount = parseAmount(i.amount);
        if (!amount || *amount <= 0) {
            refuse(error, QStringLiteral("第%1期的金额“%2”必须是大于零的金额。").arg(n).arg(i.amount.trimmed()));
            return std::nullopt;
        }
        sum += *amount;
        b.instalments.append({n, due, *amount, *amount});
    }
    if (sum != total) {
        refuse(error, QStringLiteral("各期金额合计 %1 元，与应收合计 %2 元不符。").arg(formatAmount(sum), formatAmount(total)));
        return std::nullopt;
    }
    return b;
}

// Kept lines are updated in place and new lines inserted with Paid 0. Lines of before that were
// left out are then deleted. The instalments are always deleted and written again in full, so
// their open amounts are never stored.
bool writeRows(qint64 chargeId, const Built &b, const std::optional<Charge> &before, QString *error)
{
    QSqlQuery q;
    QSet<qint64> kept;
    const QStringList cols = {QStringLiteral("ChargeID"), QStringLiteral("\"index\""), QStringLiteral("Code"),
                              QStringLiteral("ProductName"), QStringLiteral("ProductUnit"), QStringLiteral("Num"),
                              QStringLiteral("Price"), QStringLiteral("Gross"), QStringLiteral("Discount"),
                              QStringLiteral("DiscountText"), QStringLiteral("DiscountReason")};
    for (const ChargeLine &l : b.lines) {
        Params p = {{QStringLiteral("c"), chargeId},           {QStringLiteral("i"), l.index},
                    {QStringLiteral("code"), l.code},          {QStringLiteral("name"), l.name},
                    {QStringLiteral("unit"), l.unit},          {QStringLiteral("num"), formatQuantity(l.quantity)},
                    {QStringLiteral("price"), formatAmount(l.price)}, {QStringLiteral("gross"), formatAmount(l.gross)},
                    {QStringLiteral("disc"), formatAmount(l.discount)}, {QStringLiteral("dt"), l.discountText},
                    {QStringLiteral("dr"), l.discountReason}};
        if (l.id != 0) {
            kept.insert(l.id);
            p.insert(QStringLiteral("id"), l.id);
            // The ChargeID condition means an id from another charge updates no row.
            if (!runQuery(q,
                          QStringLiteral("UPDATE tb_ChargeLine SET \"index\" = :i, Code = :code, ProductName = :name, "
                                         "ProductUnit = :unit, Num = :num, Price = :price, Gross = :gross, "
                                         "Discount = :disc, DiscountText = :dt, DiscountReason = :dr "
                                         "WHERE ID = :id AND ChargeID = :c"),
                          p, error))
                return false;
        } else if (!runQuery(q,
                             QStringLiteral("INSERT INTO tb_ChargeLine (%1, Paid) VALUES (:c, :i, :code, :name, :unit, "
                                            ":num, :price, :gross, :disc, :dt, :dr, 0)")
                                 .arg(cols.join(QStringLiteral(", "))),
                             p, error)) {
            return false;
        }
    }
    if (before)
        for (const ChargeLine &o : before->lines)
            if (!kept.contains(o.id)
                && !runQuery(q, QStringLiteral("DELETE FROM tb_ChargeLine WHERE ID = :id"), {{QStringLiteral("id"), o.id}},
                             error))
                return false;
    if (!runQuery(q, QStringLiteral("DELETE FROM tb_ChargeInstalment WHERE ChargeID = :c"),
                  {{QStringLiteral("c"), chargeId}}, error))
        return false;
    for (const Instalment &i : b.instalments)
        if (!runQuery(q,
                      QStringLiteral("INSERT INTO tb_ChargeInstalment (ChargeID, \"index\", DueDate, Amount) "
                                     "VALUES (:c, :i, :d, :a)"),
                      {{QStringLiteral("c"), chargeId},
                       {QStringLiteral("i"), i.index},
                       {QStringLiteral("d"), i.dueDate.toString(kDate)},
                       {QStringLiteral("a"), formatAmount(i.amount)}},
                      error))
            return false;
    return true;
}

bool logCharge(const QString &action, qint64 id, const std::optional<Charge> &before, const QString &reason,
               QString *error)
{
    // The charge is reloaded after writing, so the audit row shows what was actually stored;
    // before is an empty object when a charge is added.
    const auto after = load(id, error);
    if (!after)
        return false;
    Audit::Change c = Audit::recordChange(action, QStringLiteral("应收 %1 %2 %3").arg(id).arg(after->studentNO, after->studentName),
                                          before ? chargeJson(*before) : QJsonObject(), chargeJson(*after));
    c.reason = reason;
    return Audit::append(c, error);
}

// The lines of charges: the condition on tb_Charge c, in charge and line order.
std::optional<QList<Charge>> loadWhere(const QString &condition, const Params &params, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT c.ID, c.StudentID, COALESCE(s.StudentNO, c.StudentNO), "
                                 "COALESCE(s.StudentName, c.StudentName), c.CreatedAt, c.CreatedBy, c.Remark, "
                                 "c.Cancelled, c.CancelReason, c.CancelledAt, c.CancelledBy "
                                 "FROM tb_Charge c LEFT JOIN tb_Student s ON s.ID = c.StudentID WHERE %1 ORDER BY c.ID")
                      .arg(condition),
                  params, error))
        return std::nullopt;
    QList<Charge> out;
    // Maps each charge ID to its position in out, so lines and instalments can be attached in a
    // single pass over each query.
    QHash<qint64, qsizetype> at;
    while (q.next()) {
        Charge c;
        c.id = q.value(0).toLongLong();
        c.studentId = q.value(1).toLongLong();
        c.studentNO = q.value(2).toString();
        c.studentName = q.value(3).toString();
        c.createdAt = q.value(4).toString();
        c.createdBy = q.value(5).toString();
        c.remark = q.value(6).toString();
        c.cancelled = q.value(7).toInt() != 0;
        c.cancelReason = q.value(8).toString();
        c.cancelledAt = q.value(9).toString();
        c.cancelledBy = q.value(10).toString();
        at.insert(c.id, out.size());
        out.append(c);
    }
    // No matching charges means the line and instalment queries are skipped.
    if (out.isEmpty())
        return out;
    if (!runQuery(q,
                  QStringLiteral("SELECT l.ID, l.ChargeID, l.\"index\", l.Code, l.ProductName, l.ProductUnit, "
                                 "CAST(ROUND(l.Num * 10000) AS BIGINT), %1, %2, %3, l.DiscountText, l.DiscountReason, %4 "
                                 "FROM tb_ChargeLine l JOIN tb_Charge c ON c.ID = l.ChargeID WHERE %5 "
                                 "ORDER BY l.ChargeID, l.\"index\"")
                      .arg(fen(QStringLiteral("l.Price")), fen(QStringLiteral("l.Gross")),
                           fen(QStringLiteral("l.Discount")), fen(QStringLiteral("l.Paid")), condition),
                  params, error))
        return std::nullopt;
    while (q.next()) {
        ChargeLine l;
        l.id = q.value(0).toLongLong();
        l.chargeId = q.value(1).toLongLong();
        l.index = q.value(2).toInt();
        l.code = q.value(3).toString();
        l.name = q.value(4).toString();
        l.unit = q.value(5).toString();
        l.quantity = q.value(6).toLongLong();
        l.price = q.value(7).toLongLong();
        l.gross = q.value(8).toLongLong();
        l.discount = q.value(9).toLongLong();
        l.discountText = q.value(10).toString();
        l.discountReason = q.value(11).toString();
        l.paid = q.value(12).toLongLong();
        // Rows for a charge not in out are ignored.
        if (at.contains(l.chargeId))
            out[at.value(l.chargeId)].lines.append(l);
    }
    if (!runQuery(q,
                  QStringLiteral("SELECT i.ChargeID, i.\"index\", i.DueDate, %1 FROM tb_ChargeInstalment i "
                                 "JOIN tb_Charge c ON c.ID = i.ChargeID WHERE %2 ORDER BY i.ChargeID, i.DueDate, i.\"index\"")
                      .arg(fen(QStringLiteral("i.Amount")), condition),
                  params, error))
        return std::nullopt;
    while (q.next()) {
        Instalment i;
        i.index = q.value(1).toInt();
        i.dueDate = QDate::fromString(q.value(2).toString(), kDate);
        i.amount = q.value(3).toLongLong();
        if (at.contains(q.value(0).toLongLong()))
            out[at.value(q.value(0).toLongLong())].instalments.append(i);
    }
    // A cancelled charge is covered by its full total, so none of its instalments stays open once
    // the instalments add up to the total.
    for (Charge &c : out)
        cover(c.instalments, c.cancelled ? c.total() : c.paid());
    return out;
}

} // namespace

// An empty text means no discount. A trailing ASCII or full-width percent sign makes the text a
// percentage of gross between 0% and 100%; anything else is read as a fixed amount. stored
// receives the normalised form that is kept on the line.
std::optional<Fen> discountAmount(Fen gross, const QString &text, QString *error, QString *stored)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (stored)
            stored->clear();
        return Fen(0);
    }
    if (t.endsWith(QLatin1Char('%')) || t.endsWith(QChar(0xFF05))) {
        const auto percent = parseQuantity(t.chopped(1).trimmed());
        if (!percent || *percent < 0 || *percent > 100 * 10000) {
            refuse(error, QStringLiteral("减免“%1”不是 0% 到 100% 之间的百分比。").arg(t));
            return std::nullopt;
        }
        if (stored)
            *stored = formatQuantity(*percent) + QLatin1Char('%');
        return percentOf(gross, *percent);
    }
    const auto amount = parseAmount(t);
    if (!amount || *amount < 0) {
        refuse(error, QStringLiteral("减免“%1”不是不小于零的金额。").arg(t));
        return std::nullopt;
    }
    if (stored)
        *stored = formatAmount(*amount);
    return *amount;
}

// Splits the total into equal parts, one month apart, and the last part takes the remainder: 1000
// over 3 gives 333, 333 and 334. Invalid input gives an empty list.
QList<Instalment> spread(Fen total, int count, QDate first)
{
    QList<Instalment> out;
    if (count <= 0 || total <= 0 || !first.isValid())
        return out;
    const Fen each = total / count;
    for (int i = 0; i < count; ++i) {
        const Fen amount = i + 1 < count ? each : total - each * (count - 1);
        out.append({i + 1, first.addMonths(i), amount, amount});
    }
    return out;
}

const QStringList &bandCaptions()
{
    // Built once on the first call and shared by reference afterwards.
    static const QStringList c = {QStringLiteral("未到期"), QStringLiteral("1-30天"), QStringLiteral("31-60天"),
                                  QStringLiteral("61-90天"), QStringLiteral("90天以上")};
    return c;
}

// Opens no transaction of its own and removes nothing it wrote before a failure; keeping the work
// all or none is up to the caller's transaction. The student's number and name are copied onto the
// charge row.
std::optional<qint64> addWithin(const ChargeDraft &draft, const CurrentUser &by, QString *error)
{
    const auto built = build(draft, by, std::nullopt, error);
    if (!built)
        return std::nullopt;
    QString why;
    const auto failed = [&] {
        refuse(error, QStringLiteral("应收未保存：%1").arg(why));
        return std::nullopt;
    };
    QSqlQuery q;
    const Params p = {{QStringLiteral("s"), built->student.id},
                      {QStringLiteral("no"), built->student.number},
                      {QStringLiteral("name"), built->student.name},
                      {QStringLiteral("at"), QDateTime::currentDateTime().toString(kTime)},
                      {QStringLiteral("by"), Audit::actorName()},
                      {QStringLiteral("remark"), draft.remark.trimmed()}};
    if (!runQuery(q,
                  QStringLiteral("INSERT INTO tb_Charge (StudentID, StudentNO, StudentName, CreatedAt, CreatedBy, Remark) "
                                 "VALUES (:s, :no, :name, :at, :by, :remark)"),
                  p, &why))
        return failed();
    // A non-positive insert id is treated as a failure, like a failed query.
    const qint64 id = q.lastInsertId().toLongLong();
    if (id <= 0 || !writeRows(id, *built, std::nullopt, &why) || !logCharge(Audit::Action::chargeAdd(), id, std::nullopt, QString(), &why))
        return failed();
    // A discounted new charge gets a second audit row, with its distinct reasons joined in line
    // order.
    if (built->discounted) {
        QStringList reasons;
        for (const ChargeLine &l : built->lines)
            if (l.discount != 0)
                reasons.append(l.discountReason);
        reasons.removeDuplicates();
        if (!logCharge(Audit::Action::chargeDiscount(), id, std::nullopt, reasons.join(QStringLiteral("；")), &why))
            return failed();
    }
    return id;
}

// Writes nothing: it validates as a new charge and returns an empty text on success, with *total
// set to the sum of the line amounts.
QString check(const ChargeDraft &draft, const CurrentUser &by, Fen *total)
{
    QString error;
    const auto built = build(draft, by, std::nullopt, &error);
    if (!built)
        return error;
    if (total) {
        *total = 0;
        for (const ChargeLine &l : built->lines)
            *total += l.amount();
    }
    return QString();
}

// Commits only after the charge, its lines, its instalments and its audit rows are all written.
Result add(const ChargeDraft &draft, const CurrentUser &by)
{
    if (!Database::instance().isOpen())
        return refused(QStringLiteral("连接数据库失败"));
    QString error;
    Transaction tx;
    if (!tx.begin(&error))
        return refused(error);
    const auto id = addWithin(draft, by, &error);
    if (!id)
        return refused(error);
    if (!tx.commit(&error))
        return refused(QStringLiteral("应收未保存：%1").arg(error));
    Result r;
    r.ok = true;
    r.id = *id;
    return r;
}

// The old charge is loaded inside the transaction, so the checks and the writes see the same
// state. Only the remark changes on tb_Charge itself; a change that touches discounts is logged as
// a discount instead of an edit.
Result change(qint64 id, const ChargeDraft &draft, const CurrentUser &by)
{
    if (!Database::instance().isOpen())
        return refused(QStringLiteral("连接数据库失败"));
    QString error;
    Transaction tx;
    if (!tx.begin(&error))
        return refused(error);
    const auto before = load(id, &error);
    if (!before)
        return refused(error);
    if (before->cancelled)
        return refused(QStringLiteral("应收 %1 已取消，不能修改。").arg(id));
    const auto built = build(draft, by, before, &error);
    if (!built)
        return refused(error);
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("UPDATE tb_Charge SET Remark = :r WHERE ID = :id"),
                  {{QStringLiteral("r"), draft.remark.trimmed()}, {QStringLiteral("id"), id}}, &error)
        || !writeRows(id, *built, before, &error)
        || !logCharge(built->discounted ? Audit::Action::chargeDiscount() : Audit::Action::chargeEdit(), id, before,
                      QString(), &error)
        || !tx.commit(&error))
        return refused(QStringLiteral("应收未修改：%1").arg(error));
    Result r;
    r.ok = true;
    r.id = id;
    return r;
}

// The reason and administrator checks run before the database is touched. The lines and
// instalments stay in place; the charge is only marked as cancelled.
bool cancel(qint64 id, const QString &givenReason, const CurrentUser &by, QString *error)
{
    const auto reason = ReceiptStore::checkReason(givenReason, QStringLiteral("取消应收"), error);
    if (!reason || !adminOnly(by, QStringLiteral("取消应收"), error))
        return false;
    if (!Database::instance().isOpen())
        return refuse(error, QStringLiteral("连接数据库失败"));
    Transaction tx;
    if (!tx.begin(error))
        return false;
    const auto before = load(id, error);
    if (!before)
        return false;
    if (before->cancelled)
        return refuse(error, QStringLiteral("应收 %1 已经取消。").arg(id));
    QSqlQuery q;
    return runQuery(q,
                    QStringLiteral("UPDATE tb_Charge SET Cancelled = 1, CancelReason = :r, CancelledAt = :at, "
                                   "CancelledBy = :by WHERE ID = :id"),
                    {{QStringLiteral("r"), *reason},
                     {QStringLiteral("at"), QDateTime::currentDateTime().toString(kTime)},
                     {QStringLiteral("by"), Audit::actorName()},
                     {QStringLiteral("id"), id}},
                    error)
        && logCharge(Audit::Action::chargeCancel(), id, before, *reason, error) && tx.commit(error);
}

std::optional<Charge> load(qint64 id, QString *error)
{
    // Returns the not-found message when the query succeeds but matches no charge.
    const auto found = loadWhere(QStringLiteral("c.ID = :id"), {{QStringLiteral("id"), id}}, error);
    if (!found)
        return std::nullopt;
    if (found->isEmpty()) {
        refuse(error, QStringLiteral("应收 %1 不存在。").arg(id));
        return std::nullopt;
    }
    return found->first();
}

std::optional<QList<Charge>> list(qint64 studentId, bool withCancelled, QString *error)
{
    // A studentId of 0 lists every student; "1 = 1" lets the cancelled filter be appended with AND
    // in either case.
    QString condition = studentId == 0 ? QStringLiteral("1 = 1") : QStringLiteral("c.StudentID = :s");
    if (!withCancelled)
        condition += QStringLiteral(" AND c.Cancelled = 0");
    return loadWhere(condition, {{QStringLiteral("s"), studentId}}, error);
}

// Numbers are compared in the dialect's folded form on both sides, and exactly one match is
// required.
std::optional<qint64> studentByNumber(const QString &studentNO, QString *error)
{
    const QString number = studentNO.trimmed();
    QSqlQuery q;
    if (number.isEmpty()) {
        refuse(error, QStringLiteral("没有给出学生编号。"));
        return std::nullopt;
    }
    const Dialect &d = Database::instance().dialect();
    if (!runQuery(q,
                  QStringLiteral("SELECT ID FROM tb_Student WHERE %1 = %2 ORDER BY ID")
                      .arg(d.folded(QStringLiteral("StudentNO")), d.foldedParam(QStringLiteral("no"))),
                  {{QStringLiteral("no"), number}}, error))
        return std::nullopt;
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    if (ids.size() != 1) {
        refuse(error, ids.isEmpty() ? QStringLiteral("学生编号“%1”不在学生档案中。").arg(number)
                                    : QStringLiteral("学生编号“%1”在学生档案中不止一个。").arg(number));
        return std::nullopt;
    }
    return ids.first();
}

// Amounts and quantities are written as formatted text, and Cancelled as "1" or "0".
QJsonObject chargeJson(const Charge &c)
{
    QJsonArray lines;
    for (const ChargeLine &l : c.lines)
        lines.append(QJsonObject{{QStringLiteral("ChargeLine"), l.id},
                                 {QStringLiteral("index"), l.index},
                                 {QStringLiteral("Code"), l.code},
                                 {QStringLiteral("ProductName"), l.name},
                                 {QStringLiteral("ProductUnit"), l.unit},
                                 {QStringLiteral("Num"), formatQuantity(l.quantity)},
                                 {QStringLiteral("Price"), formatAmount(l.price)},
                                 {QStringLiteral("Gross"), formatAmount(l.gross)},
                                 {QStringLiteral("Discount"), formatAmount(l.discount)},
                                 {QStringLiteral("DiscountText"), l.discountText},
                                 {QStringLiteral("DiscountReason"), l.discountReason},
                                 {QStringLiteral("Amount"), formatAmount(l.amount())},
                                 {QStringLiteral("Paid"), formatAmount(l.paid)},
                                 {QStringLiteral("Due"), formatAmount(l.due())}});
    QJsonArray instalments;
    for (const Instalment &i : c.instalments)
        instalments.append(QJsonObject{{QStringLiteral("DueDate"), i.dueDate.toString(kDate)},
                                       {QStringLiteral("Amount"), formatAmount(i.amount)},
                                       {QStringLiteral("Open"), formatAmount(i.open)}});
    return QJsonObject{{QStringLiteral("ID"), c.id},
                       {QStringLiteral("StudentNO"), c.studentNO},
                       {QStringLiteral("StudentName"), c.studentName},
                       {QStringLiteral("CreatedAt"), c.createdAt},
                       {QStringLiteral("CreatedBy"), c.createdBy},
                       {QStringLiteral("Remark"), c.remark},
                       {QStringLiteral("Cancelled"), c.cancelled ? QStringLiteral("1") : QStringLiteral("0")},
                       {QStringLiteral("CancelReason"), c.cancelReason},
                       {QStringLiteral("Total"), formatAmount(c.total())},
                       {QStringLiteral("Discount"), formatAmount(c.discount())},
                       {QStringLiteral("Paid"), formatAmount(c.paid())},
                       {QStringLiteral("Owed"), formatAmount(c.owed())},
                       {QStringLiteral("lines"), lines},
                       {QStringLiteral("instalments"), instalments}};
}

} // namespace ChargeStore
} // namespace lirvane
