/*
 * Computes a day's close from the stored receipts: totals by pay type and by item, refunds, voids,
 * reprints, first and last receipt numbers, and gaps in the numbering. compute reads the day's
 * receipts and lines, then splits each receipt number with splitNumber into a series and a running
 * number. Each gap is checked against numbers stored on any day (storedRunningNumbers) and against
 * numbers that restores removed, taken from the audit log (removedByRestores). loadCloseState and
 * loadNumber then add the close state and the newest Z. rows, recordJson and toJson turn the
 * result into table rows and JSON, and DayCloseModel shows those rows.
 */
#include "dayclose.h"

#include "audit.h"
#include "database.h"
#include "failure.h"
#include "ini.h"
#include "settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// compute uses this day's start and the next day's start as a half-open range on ReceiptDate.
QString dayStart(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s;
}

// Running numbers longer than this are not compared as numbers.
constexpr int kMaxRunningDigits = 18;

// Accepts only ASCII digits. An empty view is false, so a prefix with nothing after it does not
// count as a number.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Descending by amount, ties by name. It also orders byItem.
void sortByAmount(QList<DayCloseCount> *list)
{
    std::stable_sort(list->begin(), list->end(), [](const DayCloseCount &a, const DayCloseCount &b) {
        return a.amount != b.amount ? a.amount > b.amount : a.name < b.name;
    });
}

// Refund amounts are negative: the most paid back first.
void sortByPaidBack(QList<DayCloseCount> *list)
{
    std::stable_sort(list->begin(), list->end(), [](const DayCloseCount &a, const DayCloseCount &b) {
        return a.amount != b.amount ? a.amount < b.amount : a.name < b.name;
    });
}

// Running numbers of the series between `low` and `high` (both left out) that are stored on
// any day, for any cashier: a number that another day or cashier holds is no gap. A running
// number may be written with any count of digits, and for each count the numbers of the
// stretch are one range of the lower(ReceiptNO) index: only those rows are read.
bool storedRunningNumbers(const QString &series, const QString &prefix, const QDate &day, qint64 low,
                          qint64 high, QSet<qint64> *out, QString *error)
{
    // When no number lies strictly between low and high there is nothing to look up, and no query
    // runs.
    if (high - low <= 1)
        return true;
    const Dialect &dialect = Database::instance().dialect();
    Params params;
    QStringList ranges;
    qint64 widest = 0; // the largest running number of `width` digits
    // Makes one key range per digit count. For example, with low 95 and high 105, width 1 is
    // skipped, width 2 covers S96–S99 and width 3 covers S096–S104. Written widths longer than a
    // number's own digits are found this way too.
    for (int width = 1; width <= kMaxRunningDigits; ++width) {
        widest = widest * 10 + 9;
        const qint64 first = low + 1;
        // Skipped when even the smallest number of the stretch needs more digits than this width.
        const qint64 last = std::min(high - 1, widest);
        if (first > last)
            continue;
        const QString from = u"from%1"_s.arg(width);
        const QString to = u"to%1"_s.arg(width);
        params.insert(from, series + QString::number(first).rightJustified(width, u'0'));
        // Anything after the digits (blanks an older program kept) sorts below U+FFFD.
        params.insert(to, series + QString::number(last).rightJustified(width, u'0') + QChar(0xFFFD));
        // Each bound goes through dialect.foldedParam so it is compared with lower(ReceiptNO).
        ranges.append(u"(lower(ReceiptNO) >= %1 AND lower(ReceiptNO) < %2)"_s.arg(dialect.foldedParam(from),
                                                                                 dialect.foldedParam(to)));
    }
    QSqlQuery q(Database::instance().connection());
    if (!runQuery(q, u"SELECT ReceiptNO FROM tb_ReceiptMain WHERE %1"_s.arg(ranges.join(u" OR "_s)), params,
                  error))
        return false;
    // A string range can match numbers of other series or lengths, so each row is split again.
    // Only the same series, compared without case, with a running number strictly between low and
    // high, is kept.
    while (q.next()) {
        QString s, running;
        if (DayClose::splitNumber(q.value(0).toString(), prefix, day, &s, &running)
            && s.compare(series, Qt::CaseInsensitive) == 0 && running.size() <= kMaxRunningDigits) {
            const qint64 v = running.toLongLong();
            if (v > low && v < high)
                out->insert(v);
        }
    }
    // Checked after the loop so that an error while fetching rows is not taken for the end of the
    // rows.
    if (q.lastError().isValid())
        return fail(error, q.lastError().text());
    return true;
}

// backup is the restore log entry's Subject, and time is its LogTime.
struct RemovedBy
{
    QString backup;
    QString time;
};

// The receipt numbers restores took away (lower case), each with the newest restore that
// did, from the restores' log rows.
bool removedByRestores(QHash<QString, RemovedBy> *out, QString *error)
{
    Audit::Filter f;
    f.action = Audit::Action::restore();
    const auto rows = Audit::list(f, error);
    if (!rows)
        return false;
    // insert overwrites, so a number listed by several restores keeps the restore that Audit::list
    // returns last.
    for (const Audit::Entry &e : *rows) {
        const QJsonArray numbers = QJsonDocument::fromJson(e.Before.toUtf8())
                                       .object()
                                       .value(u"removedReceipts"_s)
                                       .toObject()
                                       .value(u"numbers"_s)
                                       .toArray();
        for (const QJsonValue &n : numbers)
            out->insert(n.toString().toLower(), {e.Subject, e.LogTime});
    }
    return true;
}

} // namespace

namespace DayClose {

// Whether the day was closed, and the changes to its receipts after the first close (of
// the chosen cashier's receipts when one is chosen).
static bool loadCloseState(DayCloseResult *r, QString *error)
{
    const std::optional<Audit::Entry> closed = Audit::dayClosed(r->day);
    // A day never closed keeps closedAt, closedBy and changesAfterClose as they are.
    if (!closed)
        return true;
    r->closedAt = closed->LogTime;
    r->closedBy = closed->UserName;
    const auto changes = Audit::changesAfterClose(r->day, error);
    if (!changes)
        return false;
    for (const Audit::Entry &e : *changes) {
        // With a cashier chosen, a change counts when its Before or After JSON names that cashier.
        if (!r->cashier.isEmpty()) {
            const auto cashierOf = [](const QString &json) {
                return QJsonDocument::fromJson(json.toUtf8()).object().value(u"Cashier"_s).toString();
            };
            if (cashierOf(e.Before) != r->cashier && cashierOf(e.After) != r->cashier)
                continue;
        }
        r->changesAfterClose.append({e.LogTime, e.UserName, e.Action, e.ReceiptNO, e.Reason});
    }
    return true;
}

// The newest confirmation of the day for this cashier: its Z number and log anchor.
static bool loadNumber(DayCloseResult *r, QString *error)
{
    QSqlQuery q(Database::instance().connection());
    if (!runQuery(q,
                  u"SELECT Z, CAST(ROUND(GrandTotal * 100) AS BIGINT), LogSeq, LogHash FROM tb_DayClose "
                  "WHERE CloseDay = :day AND Cashier = :cashier ORDER BY Z DESC LIMIT 1"_s,
                  {{u"day"_s, r->day.toString(u"yyyy-MM-dd"_s)}, {u"cashier"_s, r->cashier}}, error))
        return false;
    // With no confirmation for this day and cashier, the Z fields are left as they were.
    if (q.next()) {
        r->z = q.value(0).toLongLong();
        r->grandTotal = q.value(1).toLongLong();
        r->logSeq = q.value(2).toLongLong();
        r->logHash = q.value(3).toString();
    }
    return true;
}

bool isDayClosed(const QDate &day)
{
    return Audit::dayClosed(day).has_value();
}

// Trims the number, then takes a case-insensitive prefix match followed only by digits; failing
// that, it takes the trailing ASCII digits. For example, "XY123" gives series "XY" and running
// "123". It returns false when there are no trailing digits.
bool splitNumber(const QString &receiptNO, const QString &prefix, const QDate &day, QString *series,
                 QString *running)
{
    const QString no = receiptNO.trimmed();
    qsizetype start = -1;
    if (!prefix.isEmpty() && no.startsWith(prefix, Qt::CaseInsensitive) && allDigits(QStringView(no).mid(prefix.size())))
        start = prefix.size();
    if (start < 0) {
        start = no.size();
        // isDigit alone would also accept other scripts' digits; the range check stops the scan at
        // any digit outside ASCII.
        while (start > 0 && no.at(start - 1).isDigit() && no.at(start - 1) <= u'9' && no.at(start - 1) >= u'0')
            --start;
        if (start == no.size())
            return false;
    }
    const QString date = day.isValid() ? day.toString(u"yyMMdd"_s) : QString();
    // When the digits start with the day's six-character yyMMdd code and are longer than it, the
    // code joins the series. The running number is then only what follows the date.
    if (!date.isEmpty() && no.size() - start > date.size() && QStringView(no).mid(start, date.size()) == date)
        start += date.size();
    *series = no.left(start);
    *running = no.mid(start);
    return true;
}

// Rejects an invalid day. It fills a fresh result, and stores it in result only when every step
// succeeds.
bool compute(const QDate &day, const QString &cashier, DayCloseResult *result, QString *error)
{
    if (!day.isValid())
        return fail(error, u"请选择日结的日期。"_s);
    DayCloseResult r;
    r.day = day;
    r.cashier = cashier.trimmed();

    Params params{{u"from"_s, dayStart(day)}, {u"to"_s, dayStart(day.addDays(1))}};
    QString where = u"m.ReceiptDate >= :from AND m.ReceiptDate < :to"_s;
    if (!r.cashier.isEmpty()) {
        where += u" AND m.Cashier = :cashier"_s;
        params.insert(u"cashier"_s, r.cashier);
    }

    // Receipts of the day, one row each; amounts turned into whole fen by the database.
    QSqlQuery q(Database::instance().connection());
    // The order by ReceiptNO and ID fixes the order of `all`, and therefore of the numbers that
    // cannot be split.
    if (!runQuery(q,
                  u"SELECT m.ReceiptNO, m.ReceiptDate, m.Cashier, m.PayType, "
                  "CAST(ROUND(m.Total * 100) AS BIGINT), COALESCE(m.Voided, 0), m.VoidReason, "
                  "COALESCE(m.PrintCount, 0), COALESCE(m.RefundOf, '') "
                  "FROM tb_ReceiptMain m WHERE %1 ORDER BY m.ReceiptNO, m.ID"_s.arg(where),
                  params, error))
        return false;
    QMap<QString, DayCloseCount> payTypes;
    QMap<QString, DayCloseCount> refunds;
    QList<DayCloseReceipt> all;
    while (q.next()) {
        DayCloseReceipt rc;
        rc.receiptNO = q.value(0).toString();
        rc.receiptDate = q.value(1).toString();
        rc.cashier = q.value(2).toString();
        const QString payType = q.value(3).toString();
        rc.total = q.value(4).toLongLong();
        const bool voided = q.value(5).toLongLong() != 0;
        rc.reason = q.value(6).toString();
        rc.printCount = int(q.value(7).toLongLong());
        const bool refund = !q.value(8).toString().isEmpty();
        all.append(rc);
        // Any receipt printed more than once is a reprint, whether or not it is void.
        if (rc.printCount > 1)
            r.reprints.append(rc);
        // Void receipts are listed, but they count toward no total, pay type or refund.
        if (voided) {
            r.voids.append(rc);
            continue;
        }
        ++r.receiptCount;
        r.total += rc.total;
        DayCloseCount &p = payTypes[payType];
        p.name = payType;
        ++p.count;
        p.amount += rc.total;
        // A receipt with a non-empty RefundOf is a refund. Its amount counts in the pay-type
        // totals and in the refund totals alike.
        if (refund) {
            ++r.refundCount;
            r.refundTotal += rc.total;
            DayCloseCount &back = refunds[payType];
            back.name = payType;
            ++back.count;
            back.amount += rc.total;
        }
    }
    if (q.lastError().isValid())
        return fail(error, q.lastError().text());
    r.byPayType = payTypes.values();
    sortByAmount(&r.byPayType);
    r.refundsByPayType = refunds.values();
    sortByPaidBack(&r.refundsByPayType);

    // Lines of the day's receipts that are not void, per item name.
    if (!runQuery(q,
                  u"SELECT d.ProductName, SUM(CAST(ROUND(d.Num * 10000) AS BIGINT)), "
                  "SUM(CAST(ROUND(d.SubTotal * 100) AS BIGINT)) "
                  "FROM tb_ReceiptMain m JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
                  "WHERE %1 AND COALESCE(m.Voided, 0) = 0 GROUP BY d.ProductName"_s.arg(where),
                  params, error))
        return false;
    while (q.next())
        r.byItem.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    sortByAmount(&r.byItem);

    // Numbers: first and last in running order, and the gaps between them per series.
    const QString prefix = IniReadString(Settings::main(), u"ReceiptNOPreCustom"_s, QString());
    struct Numbered
    {
        QString series;
        qint64 running;
        int width;
        QString receiptNO;
    };
    QList<Numbered> numbered;
    QStringList others;
    for (const DayCloseReceipt &rc : std::as_const(all)) {
        QString series, running;
        // Numbers with no trailing digits, or with a running part over kMaxRunningDigits, are kept
        // aside and never checked for gaps.
        if (splitNumber(rc.receiptNO, prefix, day, &series, &running) && running.size() <= kMaxRunningDigits)
            numbered.append({series, running.toLongLong(), int(running.size()), rc.receiptNO});
        else
            others.append(rc.receiptNO);
    }
    // Series compare without case, and running numbers compare as numbers, so A9 comes before A10.
    std::stable_sort(numbered.begin(), numbered.end(), [](const Numbered &a, const Numbered &b) {
        const int c = a.series.compare(b.series, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.running < b.running;
    });
    // The cast-aside numbers give the first and last only when no number could be split.
    if (!numbered.isEmpty()) {
        r.firstNO = numbered.constFirst().receiptNO;
        r.lastNO = numbered.constLast().receiptNO;
    } else if (!others.isEmpty()) {
        r.firstNO = others.constFirst();
        r.lastNO = others.constLast();
    }
    QHash<QString, QSet<qint64>> stored; // lower-case series → running numbers on file
    std::optional<QHash<QString, RemovedBy>> removed; // read at the first gap
    // Only neighbours of the same series that are more than one apart can hold a gap.
    for (qsizetype i = 1; i < numbered.size(); ++i) {
        const Numbered &a = numbered.at(i - 1);
        const Numbered &b = numbered.at(i);
        if (a.series.compare(b.series, Qt::CaseInsensitive) != 0 || b.running - a.running <= 1)
            continue;
        const QString key = a.series.toLower();
        // The stored numbers are read once per series, over the series' whole stretch of the day,
        // and reused for its later gaps.
        if (!stored.contains(key)) {
            // The series' numbers of the day run from its first to its last in `numbered`.
            qint64 low = a.running, high = b.running;
            for (qsizetype j = i - 1; j >= 0 && numbered.at(j).series.compare(a.series, Qt::CaseInsensitive) == 0; --j)
                low = numbered.at(j).running;
            for (qsizetype j = i; j < numbered.size() && numbered.at(j).series.compare(a.series, Qt::CaseInsensitive) == 0;
                 ++j)
                high = numbered.at(j).running;
            QSet<qint64> set;
            if (!storedRunningNumbers(a.series, prefix, day, low, high, &set, error))
                return false;
            stored.insert(key, set);
        }
        // Missing: the numbers between the two that are stored nowhere.
        QList<qint64> between;
        for (const qint64 v : std::as_const(stored[key]))
            if (v > a.running && v < b.running)
                between.append(v);
        std::sort(between.begin(), between.end());
        between.append(b.running);
        // Missing numbers are written with a's series and digit count.
        auto text = [&a](qint64 v) { return a.series + QString::number(v).rightJustified(a.width, u'0'); };
        // The restore log is read only when the first gap shows up, so days without gaps never
        // read it.
        if (!removed) {
            removed.emplace();
            if (!removedByRestores(&*removed, error))
                return false;
        }
        // The series' numbers that restores took away, by running number.
        QMap<qint64, RemovedBy> restored;
        for (auto it = removed->cbegin(); it != removed->cend(); ++it) {
            QString s, running;
            if (splitNumber(it.key(), prefix, day, &s, &running) && s.compare(a.series, Qt::CaseInsensitive) == 0
                && running.size() <= kMaxRunningDigits)
                restored.insert(running.toLongLong(), it.value());
        }
        // A missing stretch splits where a restore's numbers begin and end.
        auto addGap = [&](qint64 from, qint64 to) {
            auto it = std::as_const(restored).lowerBound(from);
            qint64 v = from;
            while (v <= to) {
                if (it != restored.cend() && it.key() == v) {
                    const RemovedBy by = it.value();
                    qint64 end = v;
                    while (std::next(it) != restored.cend() && std::next(it).key() == end + 1 && end + 1 <= to
                           && std::next(it).value().backup == by.backup && std::next(it).value().time == by.time) {
                        ++it;
                        ++end;
                    }
                    r.gaps.append({text(v), text(end), end - v + 1, by.backup, by.time});
                    ++it;
                    v = end + 1;
                } else {
                    const qint64 end = it != restored.cend() && it.key() <= to ? it.key() - 1 : to;
                    r.gaps.append({text(v), text(end), end - v + 1, QString(), QString()});
                    v = end + 1;
                }
            }
        };
        qint64 previous = a.running;
        for (const qint64 v : std::as_const(between)) {
            if (v - previous > 1)
                addGap(previous + 1, v - 1);
            previous = v;
        }
    }

    // Whether the day was closed, and what changed on its receipts afterwards.
    QString why;
    // why takes the error of these last two steps, which is then passed on through fail.
    if (!loadCloseState(&r, &why) || !loadNumber(&r, &why))
        return fail(error, why);

    *result = r;
    return true;
}

// Five columns. Every row built by rows and periodRows has exactly five fields in this order.
const QStringList &headers()
{
    static const QStringList h = {u"类别"_s, u"名称"_s, u"数量"_s, u"金额"_s, u"说明"_s};
    return h;
}

// Sections appear in a fixed order, with the Z rows only once the day has a Z above 0. A change
// row joins time, user, translated action and reason with two spaces. An empty translate leaves
// the text as it is.
QList<QStringList> rows(const DayCloseResult &r, const std::function<QString(const QString &)> &translate)
{
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    QList<QStringList> out;
    auto add = [&out](const QString &a, const QString &b, const QString &c, const QString &d, const QString &e) {
        out.append({a, b, c, d, e});
    };
    const QString payType = tr(u"付款方式"_s);
    for (const DayCloseCount &p : r.byPayType)
        add(payType, p.name, QString::number(p.count), formatAmount(p.amount), QString());
    add(payType, tr(u"合计"_s), QString::number(r.receiptCount), formatAmount(r.total), QString());
    const QString refund = tr(u"退费"_s);
    for (const DayCloseCount &p : r.refundsByPayType)
        add(refund, p.name, QString::number(p.count), formatAmount(p.amount), QString());
    if (r.refundCount > 0)
        add(refund, tr(u"合计"_s), QString::number(r.refundCount), formatAmount(r.refundTotal), QString());
    const QString item = tr(u"收费项目"_s);
    for (const DayCloseCount &i : r.byItem)
        add(item, i.name, formatQuantity(i.count), formatAmount(i.amount), QString());
    for (const DayCloseReceipt &v : r.voids)
        add(tr(u"作废收据"_s), v.receiptNO, QString(), formatAmount(v.total), v.reason);
    for (const DayCloseReceipt &p : r.reprints)
        add(tr(u"补打收据"_s), p.receiptNO, QString::number(p.printCount), formatAmount(p.total), QString());
    const QString numbers = tr(u"收据编号"_s);
    add(numbers, tr(u"首号"_s), QString(), QString(), r.firstNO);
    add(numbers, tr(u"末号"_s), QString(), QString(), r.lastNO);
    for (const DayCloseGap &g : r.gaps) {
        const QString range = g.first == g.last ? g.first : g.first + u" – "_s + g.last;
        if (g.removedByRestore())
            add(tr(u"还原删除"_s), range, QString::number(g.count), QString(),
                tr(u"在%2还原备份“%1”时删除"_s).arg(g.removedBy, g.removedAt));
        else
            add(tr(u"断号"_s), range, QString::number(g.count), QString(), QString());
    }
    for (const DayCloseChange &c : r.changesAfterClose)
        add(tr(u"日结后变更"_s), c.receiptNO, QString(), QString(),
            QStringList{c.time, c.user, tr(c.action), c.reason}.join(u"  "_s).trimmed());
    if (r.z > 0) {
        const QString close = tr(u"日结编号"_s);
        add(close, tr(u"日结号"_s), QString(), QString(), QString::number(r.z));
        add(close, tr(u"累计总额"_s), QString(), formatAmount(r.grandTotal), QString());
        add(close, tr(u"日志校验值"_s), QString::number(r.logSeq), QString(), r.logHash);
    }
    return out;
}

// Uses the same keys that countsOf in closebook.cpp reads back out of a stored Record.
static QJsonArray countsJson(const QList<DayCloseCount> &list)
{
    QJsonArray out;
    for (const DayCloseCount &p : list)
        out.append(QJsonObject{{u"payType"_s, p.name}, {u"receipts"_s, p.count}, {u"total"_s, formatAmount(p.amount)}});
    return out;
}

// This object goes into the audit row and is the base of the stored Record. It leaves out log_seq
// and log_hash, which do not exist yet when it is audited; toJson and confirmOnce add them.
QJsonObject recordJson(const DayCloseResult &r)
{
    auto amount = [](Fen f) { return formatAmount(f); };
    QJsonObject o;
    o.insert(u"date"_s, r.day.toString(u"yyyy-MM-dd"_s));
    o.insert(u"cashier"_s, r.cashier);
    o.insert(u"receipts"_s, r.receiptCount);
    o.insert(u"total"_s, amount(r.total));
    o.insert(u"byPayType"_s, countsJson(r.byPayType));
    o.insert(u"refunds"_s, r.refundCount);
    o.insert(u"refundTotal"_s, amount(r.refundTotal));
    o.insert(u"refundsByPayType"_s, countsJson(r.refundsByPayType));
    QJsonArray items;
    for (const DayCloseCount &i : r.byItem)
        items.append(QJsonObject{
            {u"item"_s, i.name}, {u"quantity"_s, formatQuantity(i.count)}, {u"total"_s, amount(i.amount)}});
    o.insert(u"byItem"_s, items);
    QJsonArray voids;
    for (const DayCloseReceipt &v : r.voids)
        voids.append(QJsonObject{{u"receiptNO"_s, v.receiptNO}, {u"total"_s, amount(v.total)}, {u"reason"_s, v.reason}});
    o.insert(u"voids"_s, voids);
    QJsonArray reprints;
    for (const DayCloseReceipt &p : r.reprints)
        reprints.append(QJsonObject{{u"receiptNO"_s, p.receiptNO}, {u"printCount"_s, p.printCount}});
    o.insert(u"reprints"_s, reprints);
    o.insert(u"firstNO"_s, r.firstNO);
    o.insert(u"lastNO"_s, r.lastNO);
    QJsonArray gaps;
    for (const DayCloseGap &g : r.gaps) {
        QJsonObject gap{{u"first"_s, g.first}, {u"last"_s, g.last}, {u"count"_s, g.count}};
        if (g.removedByRestore()) {
            gap.insert(u"removedByRestoreOf"_s, g.removedBy);
            gap.insert(u"restoredAt"_s, g.removedAt);
        }
        gaps.append(gap);
    }
    o.insert(u"gaps"_s, gaps);
    o.insert(u"closedAt"_s, r.closedAt);
    o.insert(u"closedBy"_s, r.closedBy);
    QJsonArray changes;
    for (const DayCloseChange &c : r.changesAfterClose)
        changes.append(QJsonObject{{u"time"_s, c.time},
                                   {u"user"_s, c.user},
                                   {u"action"_s, c.action},
                                   {u"receiptNO"_s, c.receiptNO},
                                   {u"reason"_s, c.reason}});
    o.insert(u"changesAfterClose"_s, changes);
    o.insert(u"z"_s, r.z);
    o.insert(u"grand_total"_s, amount(r.grandTotal));
    return o;
}

QByteArray toJson(const DayCloseResult &r)
{
    QJsonObject o = recordJson(r);
    o.insert(u"log_seq"_s, r.logSeq);
    o.insert(u"log_hash"_s, r.logHash);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace DayClose

// The count column and the amount column are right-aligned.
DayCloseModel::DayCloseModel(QObject *parent) : TableModel(DayClose::headers(), parent)
{
    setAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    setAlignment(DayClose::kAmountColumn, Qt::AlignRight | Qt::AlignVCenter);
}

void DayCloseModel::setResult(const DayCloseResult &result,
                              const std::function<QString(const QString &)> &translate)
{
    // Replaces every row of the model with the rows of this day's result.
    setRows(DayClose::rows(result, translate));
}

} // namespace lirvane
