// The book of confirmed day closes (tb_DayClose): Z numbers, the running total, the log
// anchor, month and year summaries, and noticing data that went back behind a close.
#include "dayclose.h"

#include "audit.h"
#include "database.h"
#include "datafolder.h"
#include "failure.h"
#include "ini.h"
#include "records.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// The ini section of LastClose.ini where remember writes Z, Hash and HighestZ, and where highestZ
// and checkBehind read them back.
const QString kSection = u"LastClose"_s;

// readRecord reads these columns by position, so any change to their order must be made there too.
// The database turns the amount columns into whole fen before they are read.
const QString kColumns =
    u"Z, CloseDay, Cashier, ClosedAt, ClosedBy, FirstNO, LastNO, ReceiptCount, "
    "CAST(ROUND(Total * 100) AS BIGINT), RefundCount, CAST(ROUND(RefundTotal * 100) AS BIGINT), VoidCount, "
    "ReprintCount, GapCount, CAST(ROUND(GrandTotal * 100) AS BIGINT), LogSeq, LogHash, Record"_s;

// Rebuilds a per-pay-type breakdown from the Record JSON, using the keys countsJson writes. A
// missing or unparsable total becomes 0, and receipts is read as a double and then cut down to
// qint64.
QList<DayCloseCount> countsOf(const QJsonArray &array)
{
    QList<DayCloseCount> out;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        out.append({o.value(u"payType"_s).toString(), qint64(o.value(u"receipts"_s).toDouble()),
                    parseAmount(o.value(u"total"_s).toString()).value_or(0)});
    }
    return out;
}

// Writes the payType, receipts and total keys that countsOf reads back. The total is stored as a
// formatted amount string, not as fen.
QJsonArray countsJson(const QList<DayCloseCount> &list)
{
    QJsonArray out;
    for (const DayCloseCount &p : list)
        out.append(QJsonObject{{u"payType"_s, p.name}, {u"receipts"_s, p.count}, {u"total"_s, formatAmount(p.amount)}});
    return out;
}

// Expects a query that selected kColumns. The two breakdowns have no columns of their own and come
// only from the Record JSON. If that JSON does not parse, the object is empty and both lists stay
// empty.
DayCloseRecord readRecord(const QSqlQuery &q)
{
    DayCloseRecord r;
    r.z = q.value(0).toLongLong();
    r.day = QDate::fromString(q.value(1).toString(), u"yyyy-MM-dd"_s);
    r.cashier = q.value(2).toString();
    r.closedAt = q.value(3).toString();
    r.closedBy = q.value(4).toString();
    r.firstNO = q.value(5).toString();
    r.lastNO = q.value(6).toString();
    r.receiptCount = q.value(7).toLongLong();
    r.total = q.value(8).toLongLong();
    r.refundCount = q.value(9).toLongLong();
    r.refundTotal = q.value(10).toLongLong();
    r.voidCount = q.value(11).toLongLong();
    r.reprintCount = q.value(12).toLongLong();
    r.gapCount = q.value(13).toLongLong();
    r.grandTotal = q.value(14).toLongLong();
    r.logSeq = q.value(15).toLongLong();
    r.logHash = q.value(16).toString();
    r.record = q.value(17).toString().toUtf8();
    const QJsonObject o = QJsonDocument::fromJson(r.record).object();
    r.byPayType = countsOf(o.value(u"byPayType"_s).toArray());
    r.refundsByPayType = countsOf(o.value(u"refundsByPayType"_s).toArray());
    return r;
}

// Whether the statement failed on the unique Z: another desk took the number first.
bool zTaken(const QSqlError &e)
{
    // Only this case makes confirmOnce return ZTaken, which confirm answers with one more attempt.
    // Every other insert error counts as a plain failure.
    return e.nativeErrorCode() == u"23505"_s || e.text().contains(u"UNIQUE"_s, Qt::CaseInsensitive);
}

// Merges breakdowns by name. A name seen for the first time gets a new map entry, which then
// collects the count and amount of every later list that has that name.
void addCounts(QMap<QString, DayCloseCount> *sum, const QList<DayCloseCount> &list)
{
    for (const DayCloseCount &c : list) {
        DayCloseCount &s = (*sum)[c.name];
        s.name = c.name;
        s.count += c.count;
        s.amount += c.amount;
    }
}

// With paidBack, amounts sort ascending, so the most negative refund comes first; otherwise they
// sort descending. Ties go by name. For example, 500 and 800 give 800, 500, while -100 and -300
// with paidBack give -300, -100.
QList<DayCloseCount> sorted(const QMap<QString, DayCloseCount> &sum, bool paidBack)
{
    QList<DayCloseCount> out = sum.values();
    std::stable_sort(out.begin(), out.end(), [paidBack](const DayCloseCount &a, const DayCloseCount &b) {
        if (a.amount != b.amount)
            return paidBack ? a.amount < b.amount : a.amount > b.amount;
        return a.name < b.name;
    });
    return out;
}

// The largest Z this data folder ever gave; it never goes down, so a close confirmed after
// a restore behind earlier closes gets a number of its own instead of one given before.
qint64 highestZ()
{
    // With no file, or one that does not load, the result is 0. The first close then gets Z 1 from
    // confirmOnce.
    IniFile ini;
    if (!QFileInfo::exists(DayClose::lastClosePath()) || !ini.load(DayClose::lastClosePath()))
        return 0;
    // Takes whichever key is larger, so either one alone is enough. For example, Z 7 with HighestZ
    // 5 gives 7.
    return std::max(ini.value(kSection, u"HighestZ"_s).toLongLong(), ini.value(kSection, u"Z"_s).toLongLong());
}

// Stores this close's Z and hash, which checkBehind compares against later, and only raises
// HighestZ. For example, HighestZ 9 and z 4 write Z=4 but leave HighestZ at 9. The writes stop at
// the first one that fails, and then the result is false.
bool remember(qint64 z, const QString &hash)
{
    const qint64 highest = std::max(highestZ(), z);
    return IniWriteString(kSection, u"Z"_s, QString::number(z), DayClose::lastClosePath())
        && IniWriteString(kSection, u"Hash"_s, hash, DayClose::lastClosePath())
        && IniWriteString(kSection, u"HighestZ"_s, QString::number(highest), DayClose::lastClosePath());
}

// ZTaken is kept apart from Failed because only a collision on the unique Z is worth another
// attempt.
enum class Attempt { Done, Failed, ZTaken };

// Runs one whole close inside a single transaction. It takes the next Z and the running total,
// appends the audit row, reads that row's seq and hash back, inserts the tb_DayClose row and
// commits. Any return before the commit leaves the transaction uncommitted.
Attempt confirmOnce(const DayCloseResult &result, DayCloseRecord *out, QString *error)
{
    Transaction tx;
    if (!tx.begin(error))
        return Attempt::Failed;
    QSqlQuery q(Database::instance().connection());
    // SQLite's BEGIN IMMEDIATE already lets one writer in at a time; on the server two
    // desks could both read the same largest Z.
    if (Database::instance().dialect().kind() == Dialect::PostgreSQL
        && !runQuery(q, u"LOCK TABLE tb_DayClose IN EXCLUSIVE MODE"_s, {}, error))
        return Attempt::Failed;
    const QString day = result.day.toString(u"yyyy-MM-dd"_s);
    DayCloseRecord r;
    Fen previousGrand = 0, sameBefore = 0;
    // The newest close supplies both the next Z and the previous running total. When the table is
    // empty, Z is 1 and the previous total is 0.
    if (!runQuery(q, u"SELECT Z, CAST(ROUND(GrandTotal * 100) AS BIGINT) FROM tb_DayClose ORDER BY Z DESC LIMIT 1"_s,
                  {}, error))
        return Attempt::Failed;
    if (q.next()) {
        r.z = q.value(0).toLongLong() + 1;
        previousGrand = q.value(1).toLongLong();
    } else {
        r.z = 1;
    }
    // The file belongs to one data folder, as an SQLite database does; desks on the server
    // share the numbers in tb_DayClose alone.
    if (Database::instance().dialect().kind() == Dialect::SQLite)
        r.z = std::max(r.z, highestZ() + 1);
    // Finds the newest earlier close of the same day and cashier, if there is one. Its Total is
    // then taken out of the running total. For example, previous grand 5000, earlier figure 1200
    // and new total 1500 give 5300.
    if (!runQuery(q,
                  u"SELECT CAST(ROUND(Total * 100) AS BIGINT) FROM tb_DayClose WHERE CloseDay = :day "
                  "AND Cashier = :cashier ORDER BY Z DESC LIMIT 1"_s,
                  {{u"day"_s, day}, {u"cashier"_s, result.cashier}}, error))
        return Attempt::Failed;
    if (q.next())
        sameBefore = q.value(0).toLongLong();
    // Releases the result set before q is reused for the audit statements.
    q.finish();
    // A day confirmed again replaces its earlier figure in the running total.
    r.grandTotal = previousGrand + result.total - sameBefore;

    // The audited copy carries the new Z and grand total, so the log row records the numbers this
    // close gets.
    DayCloseResult closed = result;
    closed.z = r.z;
    closed.grandTotal = r.grandTotal;
    // The log row is written inside the same transaction, so it and the close row commit or fail
    // together.
    if (!Audit::append(Audit::recordChange(Audit::Action::dayClose(), day, {}, DayClose::recordJson(closed)), error))
        return Attempt::Failed;
    // The row just written, which chains every row before it.
    if (!runQuery(q, u"SELECT Seq, Hash, LogTime, UserName FROM tb_AuditLog ORDER BY ID DESC LIMIT 1"_s, {}, error)
        || !q.next())
        return Attempt::Failed;
    // ClosedAt and ClosedBy come from the log row itself, so the close row and its log anchor
    // agree.
    r.logSeq = q.value(0).toLongLong();
    r.logHash = q.value(1).toString();
    r.closedAt = q.value(2).toString();
    r.closedBy = q.value(3).toString();
    q.finish();
    closed.logSeq = r.logSeq;
    closed.logHash = r.logHash;

    r.day = result.day;
    r.cashier = result.cashier;
    r.firstNO = result.firstNO;
    r.lastNO = result.lastNO;
    r.receiptCount = result.receiptCount;
    r.total = result.total;
    r.refundCount = result.refundCount;
    r.refundTotal = result.refundTotal;
    // Only counts are stored as columns; the lists themselves live on in the Record JSON.
    r.voidCount = result.voids.size();
    r.reprintCount = result.reprints.size();
    r.gapCount = result.gaps.size();
    r.byPayType = result.byPayType;
    r.refundsByPayType = result.refundsByPayType;
    // The log seq and hash exist only after the audit append, so they are added here to the stored
    // record. recordJson does not write them.
    QJsonObject record = DayClose::recordJson(closed);
    record.insert(u"log_seq"_s, r.logSeq);
    record.insert(u"log_hash"_s, r.logHash);
    r.record = QJsonDocument(record).toJson(QJsonDocument::Compact);

    // Must stay in the same order as values below; bindColumns pairs the two lists by position.
    const QStringList cols = {u"Z"_s,           u"CloseDay"_s,     u"Cashier"_s,    u"ClosedAt"_s,  u"ClosedBy"_s,
                              u"FirstNO"_s,     u"LastNO"_s,       u"ReceiptCount"_s, u"Total"_s,   u"RefundCount"_s,
                              u"RefundTotal"_s, u"VoidCount"_s,    u"ReprintCount"_s, u"GapCount"_s, u"GrandTotal"_s,
                              u"LogSeq"_s,      u"LogHash"_s,      u"Record"_s};
    // Amounts are bound as formatted strings. Readers turn them back into fen with CAST(ROUND(x *
    // 100)).
    const QVariantList values = {r.z,
                                 day,
                                 r.cashier,
                                 r.closedAt,
                                 r.closedBy,
                                 r.firstNO,
                                 r.lastNO,
                                 r.receiptCount,
                                 formatAmount(r.total),
                                 r.refundCount,
                                 formatAmount(r.refundTotal),
                                 r.voidCount,
                                 r.reprintCount,
                                 r.gapCount,
                                 formatAmount(r.grandTotal),
                                 r.logSeq,
                                 r.logHash,
                                 QString::fromUtf8(r.record)};
    // When the insert fails, the query's last error decides whether confirm may try again.
    if (!runQuery(q, insertStatement(u"tb_DayClose"_s, cols), bindColumns(cols, values), error))
        return zTaken(q.lastError()) ? Attempt::ZTaken : Attempt::Failed;
    if (!tx.commit(error))
        return Attempt::Failed;
    *out = r;
    return Attempt::Done;
}

} // namespace

namespace DayClose {

QString lastClosePath()
{
    return QDir(DataFolder::dir()).filePath(u"LastClose.ini"_s);
}

// Only an admin may confirm, and only for a valid day. Any going back behind the remembered close
// is logged first. A second ZTaken, like any failure, returns false with the error of the last
// attempt.
bool confirm(const DayCloseResult &result, QString *error, DayCloseRecord *closed)
{
    if (!adminOnly(currentUser(), u"确认日结"_s, error))
        return false;
    if (!result.day.isValid())
        return fail(error, u"请选择日结的日期。"_s);
    // Data gone back behind the remembered close is recorded before a number is given
    // anew, which would otherwise hide it.
    CloseBehind behind;
    if (!checkBehind(&behind, error))
        return false;
    DayCloseRecord r;
    Attempt a = confirmOnce(result, &r, error);
    if (a == Attempt::ZTaken)
        a = confirmOnce(result, &r, error);
    if (a != Attempt::Done)
        return false;
    // Written after the commit: a restore behind this close is noticed at the next start.
    remember(r.z, r.logHash);
    if (closed)
        *closed = r;
    return true;
}

// Both dates must be valid to filter, otherwise every close is returned. The yyyy-MM-dd strings
// compare in date order and both ends are included. nullopt means the query failed; no rows give
// an empty list.
std::optional<QList<DayCloseRecord>> closes(const QDate &from, const QDate &to, QString *error)
{
    QString sql = u"SELECT %1 FROM tb_DayClose"_s.arg(kColumns);
    Params params;
    if (from.isValid() && to.isValid()) {
        sql += u" WHERE CloseDay >= :from AND CloseDay <= :to"_s;
        params = {{u"from"_s, from.toString(u"yyyy-MM-dd"_s)}, {u"to"_s, to.toString(u"yyyy-MM-dd"_s)}};
    }
    sql += u" ORDER BY Z"_s;
    QSqlQuery q(Database::instance().connection());
    if (!runQuery(q, sql, params, error))
        return std::nullopt;
    QList<DayCloseRecord> out;
    while (q.next())
        out.append(readRecord(q));
    return out;
}

// An empty table gives a default-constructed record, not nullopt. nullopt only reports a failed
// query.
std::optional<DayCloseRecord> newestClose(QString *error)
{
    QSqlQuery q(Database::instance().connection());
    if (!runQuery(q, u"SELECT %1 FROM tb_DayClose ORDER BY Z DESC LIMIT 1"_s.arg(kColumns), {}, error))
        return std::nullopt;
    return q.next() ? readRecord(q) : DayCloseRecord();
}

// Rejects invalid or reversed dates. Only closes whose Cashier equals the trimmed cashier count,
// so an empty cashier selects the closes made for no particular cashier.
bool summarize(const QDate &from, const QDate &to, const QString &cashier, DayClosePeriod *period, QString *error)
{
    if (!from.isValid() || !to.isValid() || to < from)
        return fail(error, u"请选择日结的日期。"_s);
    const auto all = closes(from, to, error);
    if (!all)
        return false;
    DayClosePeriod p;
    p.from = from;
    p.to = to;
    p.cashier = cashier.trimmed();
    // The newest confirmation of each day counts, as in the running total.
    QMap<QDate, DayCloseRecord> newest;
    // closes is ordered by Z, so a later insert for the same day replaces the earlier one. For
    // example, a day confirmed as Z 4 and again as Z 6 keeps Z 6.
    for (const DayCloseRecord &r : *all)
        if (r.cashier == p.cashier)
            newest.insert(r.day, r);
    QMap<QString, DayCloseCount> pay, back;
    // Runs in date order. A firstZ of 0 is taken as unset. The close with the largest Z supplies
    // the period's running total.
    for (const DayCloseRecord &r : std::as_const(newest)) {
        p.closes.append(r);
        p.firstZ = p.firstZ == 0 ? r.z : qMin(p.firstZ, r.z);
        if (r.z > p.lastZ) {
            p.lastZ = r.z;
            p.grandTotal = r.grandTotal;
        }
        p.receiptCount += r.receiptCount;
        p.total += r.total;
        p.refundCount += r.refundCount;
        p.refundTotal += r.refundTotal;
        p.voidCount += r.voidCount;
        p.reprintCount += r.reprintCount;
        p.gapCount += r.gapCount;
        addCounts(&pay, r.byPayType);
        addCounts(&back, r.refundsByPayType);
    }
    // Pay types come largest first; refunds come most paid back first.
    p.byPayType = sorted(pay, false);
    p.refundsByPayType = sorted(back, true);
    *period = p;
    return true;
}

// Builds five-field rows matching headers(). The refund total row appears only when there were
// refunds, and the Z range and running total rows only when lastZ > 0. An empty translate leaves
// the text as it is.
QList<QStringList> periodRows(const DayClosePeriod &p, const std::function<QString(const QString &)> &translate)
{
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    QList<QStringList> out;
    const QString payType = tr(u"付款方式"_s);
    for (const DayCloseCount &c : p.byPayType)
        out.append({payType, c.name, QString::number(c.count), formatAmount(c.amount), QString()});
    out.append({payType, tr(u"合计"_s), QString::number(p.receiptCount), formatAmount(p.total), QString()});
    const QString refund = tr(u"退费"_s);
    for (const DayCloseCount &c : p.refundsByPayType)
        out.append({refund, c.name, QString::number(c.count), formatAmount(c.amount), QString()});
    if (p.refundCount > 0)
        out.append({refund, tr(u"合计"_s), QString::number(p.refundCount), formatAmount(p.refundTotal), QString()});
    const QString other = tr(u"合计"_s);
    out.append({tr(u"作废收据"_s), other, QString::number(p.voidCount), QString(), QString()});
    out.append({tr(u"补打收据"_s), other, QString::number(p.reprintCount), QString(), QString()});
    out.append({tr(u"断号"_s), other, QString::number(p.gapCount), QString(), QString()});
    const QString close = tr(u"日结"_s);
    for (const DayCloseRecord &r : p.closes)
        out.append({close, r.day.toString(u"yyyy-MM-dd"_s), QString::number(r.receiptCount), formatAmount(r.total),
                    tr(u"第%1号日结"_s).arg(r.z)});
    if (p.lastZ > 0) {
        const QString numbers = tr(u"日结编号"_s);
        out.append({numbers, tr(u"日结号"_s), QString(), QString(), u"%1 – %2"_s.arg(p.firstZ).arg(p.lastZ)});
        out.append({numbers, tr(u"累计总额"_s), QString(), formatAmount(p.grandTotal), QString()});
    }
    return out;
}

// closes holds only the count of closes; the per-day list goes under dayCloses.
QByteArray periodJson(const DayClosePeriod &p)
{
    QJsonObject o;
    o.insert(u"from"_s, p.from.toString(u"yyyy-MM-dd"_s));
    o.insert(u"to"_s, p.to.toString(u"yyyy-MM-dd"_s));
    o.insert(u"cashier"_s, p.cashier);
    o.insert(u"first_z"_s, p.firstZ);
    o.insert(u"last_z"_s, p.lastZ);
    o.insert(u"closes"_s, p.closes.size());
    o.insert(u"receipts"_s, p.receiptCount);
    o.insert(u"total"_s, formatAmount(p.total));
    o.insert(u"byPayType"_s, countsJson(p.byPayType));
    o.insert(u"refunds"_s, p.refundCount);
    o.insert(u"refundTotal"_s, formatAmount(p.refundTotal));
    o.insert(u"refundsByPayType"_s, countsJson(p.refundsByPayType));
    o.insert(u"voids"_s, p.voidCount);
    o.insert(u"reprints"_s, p.reprintCount);
    o.insert(u"gaps"_s, p.gapCount);
    o.insert(u"grand_total"_s, formatAmount(p.grandTotal));
    QJsonArray days;
    for (const DayCloseRecord &r : p.closes)
        days.append(QJsonObject{{u"z"_s, r.z},
                                {u"date"_s, r.day.toString(u"yyyy-MM-dd"_s)},
                                {u"receipts"_s, r.receiptCount},
                                {u"total"_s, formatAmount(r.total)},
                                {u"refundTotal"_s, formatAmount(r.refundTotal)},
                                {u"grand_total"_s, formatAmount(r.grandTotal)},
                                {u"log_hash"_s, r.logHash}});
    o.insert(u"dayCloses"_s, days);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Resets found, then reports "not behind" when there is no file or no remembered Z above 0. A
// readOnly call reports only. Otherwise the finding is logged and the file is rewritten to the
// database's newest close. For example, remembered 12 against newest 9 leaves Z=9 but HighestZ 12,
// so the next SQLite close gets 13.
bool checkBehind(CloseBehind *found, QString *error, bool readOnly)
{
    *found = CloseBehind();
    const QString path = lastClosePath();
    if (!QFileInfo::exists(path))
        return true;
    IniFile ini;
    if (!ini.load(path))
        return fail(error, ini.errorString());
    const qint64 rememberedZ = ini.value(kSection, u"Z"_s).toLongLong();
    const QString rememberedHash = ini.value(kSection, u"Hash"_s);
    if (rememberedZ <= 0)
        return true;
    const auto newest = newestClose(error);
    if (!newest)
        return false;
    // Behind as soon as the database's newest Z is below the one remembered.
    bool behind = newest->z < rememberedZ;
    if (!behind && !rememberedHash.isEmpty()) {
        // The same number may have been given again after going back: the close it names
        // must still be the one that wrote this hash, and the log must still hold it.
        QSqlQuery q(Database::instance().connection());
        if (!runQuery(q,
                      u"SELECT (SELECT count(*) FROM tb_DayClose WHERE Z = :z AND LogHash = :hash), "
                      "(SELECT count(*) FROM tb_AuditLog WHERE Hash = :hash2)"_s,
                      {{u"z"_s, rememberedZ}, {u"hash"_s, rememberedHash}, {u"hash2"_s, rememberedHash}}, error)
            || !q.next())
            return false;
        // Behind if no close with that Z still carries the hash, or the audit log no longer has a
        // row with that hash.
        behind = q.value(0).toLongLong() == 0 || q.value(1).toLongLong() == 0;
    }
    if (!behind)
        return true;
    found->behind = true;
    found->rememberedZ = rememberedZ;
    found->databaseZ = newest->z;
    if (readOnly)
        return true;
    if (!Audit::appendAlone(Audit::recordChange(Audit::Action::closeBehind(), u"Z%1"_s.arg(rememberedZ),
                                                {{u"z"_s, rememberedZ}, {u"log_hash"_s, rememberedHash}},
                                                {{u"z"_s, newest->z}, {u"log_hash"_s, newest->logHash}}),
                            error))
        return false;
    // Said once: from now on the database's newest close is the one to compare with.
    if (!remember(newest->z, newest->logHash))
        return fail(error, u"无法写入 %1"_s.arg(path));
    return true;
}

// Returns an empty string when nothing is behind. A databaseZ of 0 selects the message that says
// the database holds no closes.
QString behindMessage(const CloseBehind &found, const std::function<QString(const QString &)> &translate)
{
    auto tr = [&translate](const QString &text) { return translate ? translate(text) : text; };
    if (!found.behind)
        return {};
    if (found.databaseZ == 0)
        return tr(u"数据已退回到第%1号日结之前：数据库中没有日结。请核对是否还原了较早的备份。"_s).arg(found.rememberedZ);
    return tr(u"数据已退回到第%1号日结之前：数据库中最新的日结是第%2号。请核对是否还原了较早的备份。"_s)
        .arg(found.rememberedZ)
        .arg(found.databaseZ);
}

} // namespace DayClose

// Replaces every row of the model with the period's rows.
void DayCloseModel::setPeriod(const DayClosePeriod &period, const std::function<QString(const QString &)> &translate)
{
    setRows(DayClose::periodRows(period, translate));
}

} // namespace lirvane
