/*
 * Stores, edits, voids, deletes and loads receipts kept as one heading row in tb_ReceiptMain and
 * one row per filled line in tb_ReceiptDetail, and holds the row writers that refunds share. A
 * save first validates the draft, then opens a Transaction, writes the heading and the lines,
 * settles the charge lines the receipt pays, reads the receipt back and appends an audit log row
 * before committing. saveNew queues its reads in a StatementBatch that travels with the
 * transaction start and queues its writes in later batches; saveEdit and the void and delete paths
 * run their statements one at a time inside the transaction. Numbers are compared without regard
 * to case. When a wanted number is taken, decideNumber picks a free number of the numbering
 * series, and the settings' running number is moved on only after the commit.
 */
#include "receipts.h"

#include "audit.h"
#include "database.h"
#include "fieldcaptions.h"
#include "keptquery.h"
#include "lists.h"
#include "money.h"
#include "numbering.h"
#include "receiptrows.h"
#include "textrule.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <tuple>

namespace lirvane {

QString StoredReceipt::value(const QString &column) const
{
    // The first column whose name matches, ignoring case, wins. An unknown column gives an empty
    // string, the same as a stored empty value.
    for (const auto &p : main)
        if (p.first.compare(column, Qt::CaseInsensitive) == 0)
            return p.second;
    return QString();
}

namespace ReceiptStore {

namespace {

QStringList digitNames(const QString &prefix)
{
    // Gives prefix9 down to prefix1, e.g. "TotalBig9" … "TotalBig1". The digit values that addMain
    // and addLines append sit in these same positions, so their order must line up with this one.
    QStringList out;
    for (int i = 9; i >= 1; --i)
        out.append(prefix + QString::number(i));
    return out;
}

} // namespace

namespace detail {

namespace {

// The text of a subquery giving the highest running number stored in the series: `prefix`
// (letter case ignored) followed by exactly `width` digits. One read of the number index
// from its top: the range keeps to the prefix, and other numbers inside it (longer ones,
// letters among the digits) are passed over.
QString highestInSeriesSql()
{
    const Dialect &dialect = Database::instance().dialect();
    // The bounds go through the dialect's foldedParam, like the other lower(ReceiptNO) comparisons
    // in this file. :from is 1-based, so substr starts at the first character after the prefix.
    return QStringLiteral("SELECT substr(ReceiptNO, :from) FROM tb_ReceiptMain "
                          "WHERE lower(ReceiptNO) >= %1 AND lower(ReceiptNO) <= %2 AND length(ReceiptNO) = :length "
                          "AND ltrim(substr(ReceiptNO, :from), '0123456789') = '' "
                          "ORDER BY lower(ReceiptNO) DESC LIMIT 1")
        .arg(dialect.foldedParam(QStringLiteral("low")), dialect.foldedParam(QStringLiteral("high")));
}

Params seriesParams(const QString &prefix, int width)
{
    // Example: prefix "SJ" with width 4 gives low "SJ0000", high "SJ9999", length 6 and from 3, so
    // substr(ReceiptNO, 3) is the four digits.
    return {{QStringLiteral("low"), prefix + QString(width, QLatin1Char('0'))},
            {QStringLiteral("high"), prefix + QString(width, QLatin1Char('9'))},
            {QStringLiteral("length"), prefix.size() + width},
            {QStringLiteral("from"), prefix.size() + 1}};
}

// The highest running number read by highestInSeriesSql(): 0 when the series holds none,
// nothing with *error when it cannot be a running number.
std::optional<qint64> highestOf(const QVariant &stored, const QString &prefix, QString *error)
{
    // NULL means the subquery found no stored number in the series, so the series starts from
    // nothing.
    if (stored.isNull())
        return 0;
    bool ok = false;
    const qint64 highest = stored.toString().toLongLong(&ok);
    // Running numbers are kept below the 32-bit maximum. A stored digit string at or above it, or
    // one toLongLong cannot read, stops the numbering with a message that names the stored number.
    if (!ok || highest >= std::numeric_limits<qint32>::max()) {
        if (error)
            *error = QStringLiteral("已存的收据编号“%1%2”太大，请在“收据编号”中修改。").arg(prefix, stored.toString());
        return std::nullopt;
    }
    return highest;
}

std::optional<qint64> highestInSeries(const QString &prefix, int width, QString *error)
{
    // Runs the series query on its own rather than in a batch; decideNumber needs it only on its
    // second try, after the batched answer has been used.
    KeptQuery kept(highestInSeriesSql());
    if (!kept.exec(seriesParams(prefix, width), error))
        return std::nullopt;
    QSqlQuery &q = kept.query();
    return highestOf(q.next() ? q.value(0) : QVariant(), prefix, error);
}

} // namespace

NumberCheck addNumberCheck(StatementBatch &batch, const QString &wanted)
{
    NumberCheck check;
    // The wanted number is trimmed once here, so the taken check and the number finally returned
    // both use the trimmed text.
    check.wanted = wanted.trimmed();
    const QString folded = Database::instance().dialect().foldedParam(QStringLiteral("no"));
    const QString taken = QStringLiteral("SELECT 1 FROM tb_ReceiptMain WHERE lower(ReceiptNO) = %1 LIMIT 1").arg(folded);
    check.parts = nextReceiptNumberParts(QDate::currentDate(), &check.why);
    // A running number that cannot be followed by another counts as no series, and `why` keeps the
    // reason for a later refusal.
    if (check.parts && !nextRunningNumber(check.parts->running, &check.why))
        check.parts.reset();
    if (!check.parts) {
        // Without a series to draw from, only a free `wanted` can be stored.
        check.place = batch.add(taken, {{QStringLiteral("no"), check.wanted}});
        return check;
    }
    // Whether `wanted` is taken and the highest running number of the series, in one
    // statement: a desk whose number another desk took needs both.
    Params params = seriesParams(check.parts->prefix, int(check.parts->running.size()));
    params.insert(QStringLiteral("no"), check.wanted);
    // Both subqueries share one SELECT, so a single row answers both: column 0 is 1 or NULL (taken
    // or not), and column 1 is the series' highest digits or NULL.
    check.place = batch.add(QStringLiteral("SELECT (%1), (%2)").arg(taken, highestInSeriesSql()), params);
    return check;
}

bool wantedTaken(const NumberCheck &check, const StatementBatch &batch)
{
    const QList<QVariantList> &rows = batch.rows(check.place);
    // Column 0 is the taken check in both shapes of the statement, so this works with or without a
    // series. A non-NULL value means a row with the same lowered number exists.
    return !rows.isEmpty() && !rows.first().value(0).isNull();
}

std::optional<QString> decideNumber(const NumberCheck &check, const StatementBatch &batch, bool *replaced,
                                    QString *error, QString *runningAfter)
{
    *replaced = false;
    // A free wanted number is returned as it is. *runningAfter is left untouched, so a caller that
    // starts it empty only increments the settings afterwards.
    if (!wantedTaken(check, batch))
        return check.wanted;
    *replaced = true;
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("收据编号“%1”已存在，且无法生成新的编号：%2").arg(check.wanted, why);
        return std::nullopt;
    };
    if (!check.parts)
        return refuse(check.why);
    const ReceiptNumberParts &parts = *check.parts;
    QString why;
    // The desk's own running number when no stored one is higher, else the highest + 1:
    // the writer's lock is held, so no other desk takes it before the commit.
    QString running = parts.running;
    // At most two attempts. The first uses the highest number already read in the batch. The
    // second advances the running number and reads the series again at its new width. Example:
    // running "9999" with highest 9999 gives "10000"; if that is taken, the second try reads the
    // five-digit series, e.g. highest 10003, and lands on "10004".
    for (int tries = 0; tries < 2; ++tries) {
        const int width = int(running.size());
        if (tries > 0 && !nextRunningNumber(running, &why))
            return refuse(why);
        const auto highest = tries == 0 ? highestOf(batch.rows(check.place).first().value(1), parts.prefix, &why)
                                        : highestInSeries(parts.prefix, width, &why);
        if (!highest)
            return refuse(why);
        // Example: the desk's running "0005" with highest stored 12 pads to "0012" and becomes
        // "0013"; with highest 3, the desk's own "0005" stands.
        if (*highest >= running.toLongLong())
            running = *nextRunningNumber(QStringLiteral("%1").arg(*highest, width, 10, QLatin1Char('0')));
        // A number of the series' width above the highest stored is free; only a series
        // that ran past its width (9999999 → 10000000) can land in a taken one.
        const QString candidate = parts.prefix + running;
        // Only a candidate wider than the series' width is checked with numberExists; one of the
        // series' width is above the highest stored and so is free.
        if (running.size() == width || !numberExists(candidate)) {
            if (runningAfter)
                *runningAfter = nextRunningNumber(running).value_or(QString());
            return candidate;
        }
    }
    // Reached only when both tries land on taken numbers that ran past the series' width.
    if (error)
        *error = QStringLiteral("收据编号“%1”已存在，且找不到空闲的编号。").arg(check.wanted);
    return std::nullopt;
}

std::optional<QString> freeNumber(const QString &wanted, bool *replaced, QString *error, QString *runningAfter)
{
    *replaced = false;
    StatementBatch batch;
    const NumberCheck check = addNumberCheck(batch, wanted);
    // The check runs at once in a batch of its own. If that run fails, *replaced stays false.
    if (!batch.run(error))
        return std::nullopt;
    return decideNumber(check, batch, replaced, error, runningAfter);
}

bool advanceNumbering(const QString &runningAfter, QString *error)
{
    // An empty runningAfter (the wanted number was kept, or nothing follows the replacement)
    // increments the settings' number; otherwise the settings jump to runningAfter.
    return runningAfter.isEmpty() ? IncReceiptBeginNum(error) : SetReceiptBeginNum(runningAfter, error);
}

// A line's amount: quantity × price. Nothing when either is not a number or the product
// has too many digits.
std::optional<Fen> computedAmount(const ReceiptLineDraft &line)
{
    const auto num = parseQuantity(line.Num);
    const auto price = parseAmount(line.Price);
    if (!num || !price)
        return std::nullopt;
    // checkedLineAmount gives nothing when the product overflows; validate reports that as beyond
    // the printable limit.
    return checkedLineAmount(*price, *num);
}

bool addMain(StatementBatch &batch, const QString &number, const ReceiptDraft &d, Fen total, QString *error,
             qint64 printCount, const RefundLink &link)
{
    // bindColumns pairs these columns with `values` by position, so the two lists must change
    // together: formatted total, amount in capitals, the nine digit columns, remark, the student's
    // columns, then print count and the refund link.
    QStringList cols = {QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
                        QStringLiteral("PayType"),   QStringLiteral("Accountant"),
                        QStringLiteral("Recheck"),   QStringLiteral("Cashier"),
                        QStringLiteral("Total"),     QStringLiteral("TotalBig")};
    cols += digitNames(QStringLiteral("TotalBig"));
    cols.append(QStringLiteral("Remark"));
    cols += TStudent::columns();
    cols += {QStringLiteral("PrintCount"), QStringLiteral("RefundOf"), QStringLiteral("RefundReason")};

    QString capsError;
    // When the total cannot be written in capitals, nothing is queued and the caller gets that
    // reason.
    const auto caps = AmountToCapitals(total, &capsError);
    if (!caps) {
        *error = capsError;
        return false;
    }
    QVariantList values = {number, d.ReceiptDate, d.PayType, d.Accountant, d.Recheck, d.Cashier,
                           formatAmount(total), *caps};
    for (const QString &digit : totalBigDigits(total))
        values.append(digit);
    values.append(d.Remark);
    for (const QString &v : d.Student.values())
        values.append(v);
    values += {printCount, link.refundOf, link.reason};

    // The row is only queued here; the caller's batch run writes it.
    batch.add(insertStatement(QStringLiteral("tb_ReceiptMain"), cols), bindColumns(cols, values));
    return true;
}

bool insertMain(const QString &number, const ReceiptDraft &d, Fen total, QString *error, qint64 printCount,
                const RefundLink &link)
{
    StatementBatch batch;
    // The batch runs only when the heading row could be built.
    return addMain(batch, number, d, total, error, printCount, link) && batch.run(error);
}

void addLines(StatementBatch &batch, const QString &number, const ReceiptDraft &d, const RefundLink &link)
{
    QStringList cols = {QStringLiteral("ReceiptNO"), QStringLiteral("Code"),
                        QStringLiteral("ProductName"), QStringLiteral("ProductUnit"),
                        QStringLiteral("Num"),       QStringLiteral("Price"),
                        QStringLiteral("SubTotal")};
    cols += digitNames(QStringLiteral("SubTotal"));
    cols += {QStringLiteral("Remark"), QStringLiteral("RefundLine"), QStringLiteral("ChargeLine")};
    // Rows go in groups of up to kRowsAtOnce per statement: a receipt's usual few lines cost
    // one round trip, and the server keeps no more than kRowsAtOnce statement texts.
    constexpr int kRowsAtOnce = 16;
    // Builds a multi-row INSERT whose placeholders are :rN_idx and :rN_<column> for row N.
    // Example: 20 lines give one 16-row statement and one 4-row statement. The second reuses
    // r0..r3, so each statement text depends only on its row count.
    const auto statement = [&cols](int rows) {
        QStringList tuples;
        for (int row = 0; row < rows; ++row) {
            QStringList holders = {QStringLiteral(":r%1_idx").arg(row)};
            for (const QString &c : cols)
                holders.append(QStringLiteral(":r%1_%2").arg(row).arg(c));
            tuples.append(QLatin1Char('(') + holders.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        // "index" is quoted because it is an SQL keyword used here as a column name.
        return QStringLiteral("INSERT INTO tb_ReceiptDetail (\"index\", %1) VALUES %2")
            .arg(cols.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
    };
    QList<Params> rows;
    int index = 0;
    // `index` counts filled lines only, from 1, so stored lines are numbered without gaps when the
    // draft has blank rows; link.lines is read at that same filled-line position.
    for (const ReceiptLineDraft &line : d.lines) {
        if (!line.isFilled())
            continue;
        ++index;
        // These dereferences rely on the draft having passed validate, which refuses unreadable
        // quantities and prices and overflowing products.
        const Fen subTotal = *computedAmount(line);
        const Quantity num = *parseQuantity(line.Num);
        const Fen price = *parseAmount(line.Price);
        QVariantList values = {number, line.Code.trimmed(), line.ProductName.trimmed(),
                               line.ProductUnit.trimmed(), formatQuantity(num), formatAmount(price),
                               formatAmount(subTotal)};
        for (const QString &digit : subTotalDigits(subTotal))
            values.append(digit);
        // RefundLine is 0 for any line the link does not cover, so it is 0 on every line of a
        // receipt that is not a refund.
        values += {line.Remark.trimmed(), link.lines.value(index - 1, 0), line.ChargeLine};
        // Keys are bare column names at this point; the grouping below renames them to
        // r<N>_<column>.
        Params params = {{QStringLiteral("idx"), index}};
        for (int i = 0; i < cols.size(); ++i)
            params.insert(cols.at(i), values.at(i));
        rows.append(params);
    }
    for (qsizetype first = 0; first < rows.size(); first += kRowsAtOnce) {
        // Example: 20 rows give a first group of 16 and then min(16, 4) = 4.
        const int count = int(std::min<qsizetype>(kRowsAtOnce, rows.size() - first));
        Params params;
        for (int row = 0; row < count; ++row) {
            const Params &one = rows.at(first + row);
            for (auto it = one.cbegin(); it != one.cend(); ++it)
                params.insert(QStringLiteral("r%1_%2").arg(row).arg(it.key()), it.value());
        }
        batch.add(statement(count), params);
    }
}

bool insertLines(const QString &number, const ReceiptDraft &d, QString *error, const RefundLink &link)
{
    StatementBatch batch;
    addLines(batch, number, d, link);
    // On failure the batch's error is kept and prefixed with the lines' save message.
    if (batch.run(error))
        return true;
    *error = QStringLiteral("明细保存失败：%1").arg(*error);
    return false;
}

namespace {
// Wide is the 128-bit integer that GCC and Clang offer as an extension; __extension__ keeps
// pedantic builds from warning about it.
__extension__ typedef __int128 Wide;
} // namespace

// The sum of the filled lines' amounts; nothing when it leaves what a receipt can print.
// Summed wide, so no number of lines can wrap it.
std::optional<Fen> totalOf(const ReceiptDraft &d)
{
    Wide total = 0;
    for (const ReceiptLineDraft &line : d.lines)
        if (line.isFilled())
            total += computedAmount(line).value_or(0);
    if (total > kReceiptAmountLimit || total < -kReceiptAmountLimit)
        return std::nullopt;
    return Fen(total);
}

} // namespace detail

namespace {

using namespace detail;

QList<QPair<QString, QString>> headingValues(const ReceiptDraft &d)
{
    // The heading fields in the order validate checks them: number and date, the student's columns
    // paired by position (stopping at the shorter list), then payment, staff and remark.
    QList<QPair<QString, QString>> out = {{QStringLiteral("ReceiptNO"), d.ReceiptNO},
                                          {QStringLiteral("ReceiptDate"), d.ReceiptDate}};
    const QStringList cols = TStudent::columns();
    const QStringList values = d.Student.values();
    for (qsizetype i = 0; i < cols.size() && i < values.size(); ++i)
        out.append({cols.at(i), values.at(i)});
    out += {{QStringLiteral("PayType"), d.PayType},
            {QStringLiteral("Accountant"), d.Accountant},
            {QStringLiteral("Recheck"), d.Recheck},
            {QStringLiteral("Cashier"), d.Cashier},
            {QStringLiteral("Remark"), d.Remark}};
    return out;
}

// Names of the fields in messages, as the entry page labels them.
QString headingLabel(const QString &column)
{
    // The heading's remark gets its own label, so messages tell it apart from a line's remark.
    return column == QStringLiteral("Remark") ? QStringLiteral("收据备注") : fieldCaption(column);
}

// The message for a quantity, price or amount text that cannot be read.
QString numberFault(int row, const QString &what, const QString &text)
{
    // An oversized text gets a "too large" message with the trimmed text. Any other unreadable
    // text gets a "not a number" message with the text as typed.
    if (isOversizedNumber(text))
        return QStringLiteral("第%1行的%2“%3”过大，收据未保存。").arg(row).arg(what, text.trimmed());
    return QStringLiteral("第%1行的%2“%3”不是数字，收据未保存。").arg(row).arg(what, text);
}

const QString kLimitText = QStringLiteral("9999999.99");

bool deleteRows(const QString &receiptNO, QString *error)
{
    // Deletes the heading and then its lines by exact number. Both callers run it inside an open
    // transaction.
    QSqlQuery q;
    const Params p = {{QStringLiteral("no"), receiptNO}};
    return runQuery(q, QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO = :no"), p, error)
        && runQuery(q, QStringLiteral("DELETE FROM tb_ReceiptDetail WHERE ReceiptNO = :no"), p, error);
}

// The receipt's day, "yyyy-MM-dd".
QDate dayOf(const StoredReceipt &r)
{
    // A date that does not parse gives an invalid QDate.
    return QDate::fromString(r.value(QStringLiteral("ReceiptDate")).left(10), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

namespace detail {

// The receipt as it was (`before`, nothing for a new one) and as it is now (nothing once
// deleted).
Audit::Change receiptChange(const QString &action, const QString &receiptNO, const std::optional<StoredReceipt> &before,
                            const QString &reason, const QString &subject, const std::optional<StoredReceipt> &after)
{
    Audit::Change c;
    c.action = action;
    c.receiptNO = receiptNO;
    c.reason = reason;
    c.subject = subject;
    // The day comes from the earlier state when there is one, so an edit that moves the receipt's
    // date is logged under its old day.
    if (before) {
        c.before = receiptJson(*before);
        c.receiptDay = before->value(QStringLiteral("ReceiptDate")).left(10);
    }
    if (after) {
        c.after = receiptJson(*after);
        if (c.receiptDay.isEmpty())
            c.receiptDay = after->value(QStringLiteral("ReceiptDate")).left(10);
    }
    return c;
}

bool logReceiptChange(const QString &action, const QString &receiptNO, const std::optional<StoredReceipt> &before,
                      const QString &reason, QString *error, const QString &subject)
{
    std::optional<StoredReceipt> after;
    // After a delete the receipt is gone, so `after` stays empty. Every other action must read the
    // receipt back, or both the log row and the caller's save fail.
    if (action != Audit::Action::receiptDelete()) {
        after = load(receiptNO);
        if (!after) {
            if (error)
                *error = QStringLiteral("收据“%1”保存后无法读回。").arg(receiptNO);
            return false;
        }
    }
    return Audit::append(receiptChange(action, receiptNO, before, reason, subject, after), error);
}

SaveResult failed(const QString &error)
{
    // Only the error is set; every other field keeps its default, so ok is not set to true here.
    SaveResult r;
    r.error = error;
    return r;
}

bool isVoid(const StoredReceipt &r)
{
    // Empty or non-numeric text converts to 0 and counts as not void.
    return r.value(QStringLiteral("Voided")).toInt() != 0;
}

QString refundOf(const StoredReceipt &r)
{
    return r.value(QStringLiteral("RefundOf"));
}

qint64 refundCount(const QString &receiptNO, bool countVoid)
{
    QSqlQuery q;
    // COALESCE makes a NULL Voided count as not void.
    const QString sql = countVoid
        ? QStringLiteral("SELECT COUNT(*) FROM tb_ReceiptMain WHERE RefundOf = :no")
        : QStringLiteral("SELECT COUNT(*) FROM tb_ReceiptMain WHERE RefundOf = :no AND COALESCE(Voided, 0) = 0");
    // -1 on a failed query. Every caller in this file compares the count with 0, so a failed count
    // also refuses the edit, delete or void.
    if (!runQuery(q, sql, {{QStringLiteral("no"), receiptNO}}, nullptr) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace detail

using namespace detail;

const QStringList &mainColumns()
{
    // addLoad selects these columns in this order and loadedFrom reads them by position. The
    // student columns follow the date here, unlike addMain's insert order. The list is built once,
    // on first use.
    static const QStringList c = [] {
        QStringList l = {QStringLiteral("ID"), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate")};
        l += TStudent::columns();
        l += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
              QStringLiteral("Cashier"), QStringLiteral("Total"), QStringLiteral("TotalBig")};
        l += digitNames(QStringLiteral("TotalBig"));
        l += {QStringLiteral("Remark"), QStringLiteral("Tuition"), QStringLiteral("Voided"),
              QStringLiteral("VoidReason"), QStringLiteral("VoidTime"), QStringLiteral("VoidUser"),
              QStringLiteral("PrintCount"), QStringLiteral("RefundOf"), QStringLiteral("RefundReason")};
        return l;
    }();
    return c;
}

const QStringList &detailColumns()
{
    static const QStringList c = [] {
        // "index" must stay right after ID, and the digit columns right after SubTotal; addLoad
        // quotes "index" by its name.
        QStringList l = {QStringLiteral("ID"), QStringLiteral("index"), QStringLiteral("ReceiptNO"),
                         QStringLiteral("Code"), QStringLiteral("ProductName"),
                         QStringLiteral("ProductUnit"), QStringLiteral("Num"), QStringLiteral("Price"),
                         QStringLiteral("SubTotal")};
        l += digitNames(QStringLiteral("SubTotal"));
        l += {QStringLiteral("Remark"), QStringLiteral("RefundLine"), QStringLiteral("ChargeLine")};
        return l;
    }();
    return c;
}

QString validate(const ReceiptDraft &draft, DraftFault *where)
{
    const auto at = [where](int line, const QString &column, const QString &message) {
        if (where)
            *where = {line, column};
        return message;
    };
    if (draft.ReceiptNO.trimmed().isEmpty())
        return at(0, QStringLiteral("ReceiptNO"), QStringLiteral("收据编号不能为空，收据未保存。"));
    // Each heading text is checked with textFault, and the message names the field as the entry
    // page labels it.
    for (const auto &[column, value] : headingValues(draft))
        if (const QString fault = textFault(value); !fault.isEmpty())
            return at(0, column, QStringLiteral("%1%2，收据未保存。").arg(headingLabel(column), fault));

    // `row` counts every draft row, blank ones included, so messages name the row the clerk sees
    // on screen.
    int row = 0;
    int filled = 0;
    for (const ReceiptLineDraft &line : draft.lines) {
        ++row;
        if (!line.isFilled())
            continue;
        ++filled;
        const std::tuple<QString, QString, const QString *> texts[] = {
            {QStringLiteral("Code"), QStringLiteral("助记码"), &line.Code},
            {QStringLiteral("ProductName"), QStringLiteral("收费项目"), &line.ProductName},
            {QStringLiteral("ProductUnit"), QStringLiteral("单位"), &line.ProductUnit},
            {QStringLiteral("Num"), QStringLiteral("数量"), &line.Num},
            {QStringLiteral("Price"), QStringLiteral("单价"), &line.Price},
            {QStringLiteral("SubTotal"), QStringLiteral("金额"), &line.SubTotal},
            {QStringLiteral("Remark"), QStringLiteral("明细备注"), &line.Remark}};
        for (const auto &[column, label, text] : texts)
            if (const QString fault = textFault(*text); !fault.isEmpty())
                return at(row, column, QStringLiteral("第%1行的%2%3，收据未保存。").arg(row).arg(label, fault));
        const auto num = parseQuantity(line.Num);
        if (!num)
            return at(row, QStringLiteral("Num"), numberFault(row, QStringLiteral("数量"), line.Num));
        const auto price = parseAmount(line.Price);
        if (!price)
            return at(row, QStringLiteral("Price"), numberFault(row, QStringLiteral("单价"), line.Price));
        // The stored amount is this product, whatever amount was handed in.
        const auto product = checkedLineAmount(*price, *num);
        if (!product || *product > kReceiptAmountLimit || *product < -kReceiptAmountLimit)
            return at(row, QStringLiteral("Num"),
                      QStringLiteral("第%1行的金额（数量 %2 × 单价 %3）超过收据能打印的最大金额 %4 元，收据未保存。")
                          .arg(row)
                          .arg(line.Num.trimmed(), line.Price.trimmed(), kLimitText));
        // A shown amount that differs would store a figure the clerk did not see (or a
        // caller's wrapped 64-bit product).
        if (!line.SubTotal.trimmed().isEmpty()) {
            // A blank amount is accepted and the product is stored. A filled one is compared as a
            // parsed amount, not as text, so an equal figure written differently passes.
            const auto amount = parseAmount(line.SubTotal);
            if (!amount)
                return at(row, QStringLiteral("Num"), numberFault(row, QStringLiteral("金额"), line.SubTotal));
            if (*amount != *product)
                return at(row, QStringLiteral("Num"),
                          QStringLiteral("第%1行的金额 %2 不等于数量 %3 × 单价 %4（应为 %5），收据未保存。")
                              .arg(row)
                              .arg(line.SubTotal.trimmed(), line.Num.trimmed(), line.Price.trimmed(),
                                   formatAmount(*product)));
        }
    }
    // An empty receipt points the clerk to the first line's code.
    if (filled == 0)
        return at(1, QStringLiteral("Code"), QStringLiteral("收据没有填写任何收费项目，未保存。"));
    if (filled > kMaxReceiptLines)
        return QStringLiteral("收据最多只能有 %1 行明细，这张收据有 %2 行，未保存。").arg(kMaxReceiptLines).arg(filled);
    const auto total = totalOf(draft);
    if (!total)
        return QStringLiteral("合计金额超过收据能打印的最大金额 %1 元，收据未保存。").arg(kLimitText);
    // As with line amounts, a blank total is accepted and the computed total is stored.
    if (!draft.Total.trimmed().isEmpty()) {
        const auto shown = parseAmount(draft.Total);
        if (!shown)
            return QStringLiteral("合计金额“%1”不是数字，收据未保存。").arg(draft.Total);
        if (*shown != *total)
            return QStringLiteral("合计金额 %1 与各行金额之和 %2 不符，收据未保存。")
                .arg(draft.Total.trimmed(), formatAmount(*total));
    }
    return QString();
}

bool needsReason(const QString &receiptNO)
{
    // A receipt that cannot be loaded needs no reason.
    const auto r = load(receiptNO);
    return r && Audit::dayClosed(dayOf(*r)).has_value();
}

bool numberExists(const QString &receiptNO)
{
    KeptQuery q(QStringLiteral("SELECT 1 FROM tb_ReceiptMain WHERE lower(ReceiptNO) = %1 LIMIT 1")
                    .arg(Database::instance().dialect().foldedParam(QStringLiteral("no"))));
    // Compares the trimmed number lower-cased, as addNumberCheck does. A failed query reads as not
    // existing.
    return q.exec({{QStringLiteral("no"), receiptNO.trimmed()}}, nullptr) && q.query().next();
}

// The charge lines the draft's filled lines pay.
static QSet<qint64> chargeLinesIn(const ReceiptDraft &draft)
{
    // Blank rows and lines with ChargeLine 0 are left out; lines naming the same charge collapse
    // into one entry of the set.
    QSet<qint64> out;
    for (const ReceiptLineDraft &l : draft.lines)
        if (l.isFilled() && l.ChargeLine != 0)
            out.insert(l.ChargeLine);
    return out;
}

// Checks the draft and opens the write transaction; the reason when either fails.
// `beforeLock` runs between the two, for reads that need not hold other desks up, and may
// add reads to `alongside`, which travel with the start.
static QString startSave(const ReceiptDraft &draft, Transaction &tx, DraftFault *where,
                         const std::function<void()> &beforeLock = {}, StatementBatch *alongside = nullptr)
{
    // Validation comes before any database work, so a bad draft never opens a transaction.
    // beforeLock runs only once the draft and the connection have both passed.
    if (QString problem = validate(draft, where); !problem.isEmpty())
        return problem;
    if (!Database::instance().isOpen())
        return QStringLiteral("连接数据库失败");
    if (beforeLock)
        beforeLock();
    QString error;
    if (!tx.begin(&error, alongside))
        return QStringLiteral("无法开始保存：%1").arg(error);
    return QString();
}

SaveResult saveNew(const ReceiptDraft &original, TakenNumber taken)
{
    ReceiptDraft draft = original;
    draft.ReceiptNO = draft.ReceiptNO.trimmed();
    Transaction tx;
    DraftFault where;
    // A draft with neither a student number nor a name skips the student lookup and the student
    // insert.
    const bool nobody = draft.Student.StudentNO.trimmed().isEmpty() && draft.Student.StudentName.trimmed().isEmpty();
    // The server hears a save in three round trips: the number and student checks with the
    // start, the rows with the read-back and the log's last row, the log's row with the
    // commit. The settings' numbering is read before the writer's lock.
    StatementBatch reads;
    NumberCheck check;
    int student = -1;
    // Runs inside startSave before tx.begin. The numbering settings are read then, and the queued
    // statements run with the start.
    const auto beforeLock = [&] {
        check = addNumberCheck(reads, draft.ReceiptNO);
        if (!nobody)
            student = Lists::addStudentLookup(reads, draft.Student.StudentName);
    };
    if (const QString problem = startSave(draft, tx, &where, beforeLock, &reads); !problem.isEmpty()) {
        SaveResult r = failed(problem);
        r.fault = where;
        return r;
    }
    QString error;
    SaveResult r;
    // Under TakenNumber::Refuse a taken number fails the save. Otherwise decideNumber may replace
    // it, and r.numberReplaced tells the caller.
    if (taken == TakenNumber::Refuse && wantedTaken(check, reads)) {
        SaveResult r = failed(QStringLiteral("收据编号“%1”已存在，收据未保存。").arg(draft.ReceiptNO));
        r.fault.column = QStringLiteral("ReceiptNO");
        return r;
    }
    if (!checkChargePayments(draft, &error, &r.fault)) {
        r.error = error;
        return r;
    }
    QString runningAfter;
    const auto number = decideNumber(check, reads, &r.numberReplaced, &error, &runningAfter);
    if (!number)
        return failed(error);
    StatementBatch writes;
    if (!addMain(writes, *number, draft, *totalOf(draft), &error))
        return failed(QStringLiteral("收据未保存：%1").arg(error));
    addLines(writes, *number, draft);
    // Paying charges reads the stored lines back: the rows go first.
    if (const QSet<qint64> paid = chargeLinesIn(draft); !paid.isEmpty()) {
        if (!writes.run(&error))
            return failed(QStringLiteral("收据未保存：%1").arg(error));
        // When a charge would be overpaid, r.fault names the draft's line that pays it.
        if (!settleChargeLines(paid, &draft, &error, &r.fault)) {
            r.error = QStringLiteral("收据未保存：%1").arg(error);
            return r;
        }
    }
    // The student is added only when none of the rows found by the name lookup carries the draft's
    // StudentNO.
    if (!nobody && !Lists::studentIn(reads.rows(student), draft.Student.StudentNO)) {
        Lists::addStudentInsert(writes, draft.Student);
        r.studentAdded = true;
    }
    // The read-back and the last log row are queued behind the rows, so the read sees this save's
    // own writes.
    const int stored = addLoad(writes, *number);
    const int lastLogRow = Audit::addLastRowRead(writes);
    if (!writes.run(&error))
        return failed(QStringLiteral("收据未保存：%1").arg(error));
    const auto after = loadedFrom(writes.rows(stored));
    if (!after)
        return failed(QStringLiteral("收据未保存：收据“%1”保存后无法读回。").arg(*number));
    StatementBatch logRow;
    // The log row is built from the last row read and sent with the commit, so the receipt and its
    // log row commit together.
    if (!Audit::addAppend(logRow,
                          receiptChange(Audit::Action::receiptAdd(), *number, std::nullopt, QString(), QString(), after),
                          writes.rows(lastLogRow), &error)
        || !tx.commit(&error, &logRow))
        return failed(QStringLiteral("收据未保存：%1").arg(error));

    // The number is advanced only after the commit. A failure there leaves the save standing and
    // only sets a warning.
    r.ok = true;
    r.receiptNO = *number;
    QString incError;
    if (!advanceNumbering(runningAfter, &incError))
        r.warning = QStringLiteral("收据已保存，但收据编号未能自动递增：%1").arg(incError);
    return r;
}

SaveResult saveEdit(const QString &oldNumber, const ReceiptDraft &original, const QString &givenReason)
{
    ReceiptDraft draft = original;
    draft.ReceiptNO = draft.ReceiptNO.trimmed();
    const QString oldNO = oldNumber.trimmed();
    const QString reason = givenReason.trimmed();
    // A given reason is checked before any transaction. An empty reason is allowed unless the
    // receipt's day is closed.
    if (!reason.isEmpty()) {
        QString why;
        if (!checkReason(reason, QStringLiteral("修改"), &why))
            return failed(why);
    }
    Transaction tx;
    DraftFault where;
    if (const QString problem = startSave(draft, tx, &where); !problem.isEmpty()) {
        SaveResult r = failed(problem);
        r.fault = where;
        return r;
    }
    QString error;
    const auto before = load(oldNO);
    if (!before)
        return failed(QStringLiteral("收据“%1”不存在，未修改。").arg(oldNO));
    if (isVoid(*before))
        return failed(QStringLiteral("收据“%1”已作废，不能修改；请先取消作废。").arg(oldNO));
    // A refund's lines name the original's lines: rewriting either side would break the link.
    if (!refundOf(*before).isEmpty())
        return failed(QStringLiteral("收据“%1”是退费收据，不能修改；如有错误，请作废后重新退费。").arg(oldNO));
    // Refunds count here whether void or not, and a failed count (-1) refuses as well.
    if (refundCount(oldNO, true) != 0)
        return failed(QStringLiteral("收据“%1”已有退费收据，不能修改。").arg(oldNO));
    if (reason.isEmpty() && Audit::dayClosed(dayOf(*before)))
        return failed(QStringLiteral("收据“%1”所在的日期已日结，修改须填写原因。").arg(oldNO));
    // The print count carries over to the rewritten heading, since the edit deletes and re-inserts
    // the row.
    const qint64 printCount = before->value(QStringLiteral("PrintCount")).toLongLong();
    {
        SaveResult r;
        if (!checkChargePayments(draft, &error, &r.fault)) {
            r.error = error;
            return r;
        }
    }
    // Charge lines the old lines paid are settled together with those the draft pays, so a charge
    // the edit stops paying is recomputed too.
    auto touched = chargeLinesOf(oldNO, &error);
    if (!touched)
        return failed(error);
    *touched += chargeLinesIn(draft);
    DraftFault overpaid;
    // The old rows go first, so a draft that keeps its number can insert under it again. Any
    // failed step returns before the commit.
    if (!deleteRows(oldNO, &error) || !insertMain(draft.ReceiptNO, draft, *totalOf(draft), &error, printCount)
        || !insertLines(draft.ReceiptNO, draft, &error) || !settleChargeLines(*touched, &draft, &error, &overpaid)
        || !logReceiptChange(Audit::Action::receiptEdit(), draft.ReceiptNO, before, reason, &error)) {
        SaveResult r = failed(QStringLiteral("收据未修改，原收据保持不变：%1").arg(error));
        // Only settleChargeLines fills `overpaid`, so for any other failed step the fault is
        // empty.
        r.fault = overpaid;
        return r;
    }
    if (!tx.commit(&error))
        return failed(QStringLiteral("收据未修改，原收据保持不变：%1").arg(error));
    SaveResult r;
    r.ok = true;
    r.receiptNO = draft.ReceiptNO;
    return r;
}

namespace detail {

int addLoad(StatementBatch &batch, const QString &number)
{
    // The heading beside each of its lines, in one statement (a receipt without lines
    // still gives its heading, with the line's columns NULL).
    static const QString sql = [] {
        QStringList select;
        for (const QString &c : mainColumns())
            select.append(QStringLiteral("m.") + c);
        for (const QString &c : detailColumns())
            select.append(c == QLatin1String("index") ? QStringLiteral("d.\"index\"") : QStringLiteral("d.") + c);
        return QStringLiteral("SELECT %1 FROM tb_ReceiptMain m LEFT JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
                              "WHERE m.ReceiptNO = :no ORDER BY d.ID")
            .arg(select.join(QStringLiteral(", ")));
    }();
    // The number is trimmed and matched exactly, not case-folded as numberExists matches it.
    return batch.add(sql, {{QStringLiteral("no"), number.trimmed()}});
}

std::optional<StoredReceipt> loadedFrom(const QList<QVariantList> &rows)
{
    // No rows means no heading matched the number.
    if (rows.isEmpty())
        return std::nullopt;
    const QStringList &mainCols = mainColumns();
    const QStringList &lineCols = detailColumns();
    StoredReceipt r;
    const QVariantList &heading = rows.first();
    // The heading is read from the first row's leading columns by position. Total is reformatted
    // so that equal amounts read alike however they were stored; an unreadable total reads as 0.
    for (int i = 0; i < mainCols.size(); ++i) {
        QString v = heading.value(i).toString();
        if (mainCols.at(i) == QLatin1String("Total"))
            v = formatAmount(parseAmount(v).value_or(0));
        r.main.append({mainCols.at(i), v});
    }
    // The line columns start right after the heading's, with the detail ID first.
    const int first = int(mainCols.size());
    for (const QVariantList &row : rows) {
        // A NULL detail ID means the LEFT JOIN found no line. A receipt that has lines gives a
        // non-NULL ID on every row, so this stops only for a receipt without lines.
        if (row.value(first).isNull())
            break; // no lines
        ColumnValues line;
        for (int i = 0; i < lineCols.size(); ++i) {
            const QString &col = lineCols.at(i);
            QString v = row.value(first + i).toString();
            // Price, SubTotal and Num are normalized the same way; a value that cannot be parsed
            // becomes a formatted zero.
            if (col == QLatin1String("Price") || col == QLatin1String("SubTotal"))
                v = formatAmount(parseAmount(v).value_or(0));
            else if (col == QLatin1String("Num"))
                v = formatQuantity(parseQuantity(v).value_or(0));
            line.append({col, v});
        }
        r.lines.append(line);
    }
    return r;
}

} // namespace detail

std::optional<StoredReceipt> load(const QString &number)
{
    StatementBatch batch;
    const int place = addLoad(batch, number);
    // A failed read returns nothing, the same result as a missing receipt.
    if (!batch.run(nullptr))
        return std::nullopt;
    return loadedFrom(batch.rows(place));
}

std::function<QString(const QString &)> reasonCheck(const QString &what)
{
    // The check returns an empty string for an accepted reason and the message otherwise.
    return [what](const QString &reason) {
        QString error;
        return checkReason(reason, what, &error) ? QString() : error;
    };
}

std::optional<QString> checkReason(const QString &reason, const QString &what, QString *error)
{
    // Checks run in order: empty, longer than kMaxReasonLength (counted in QString units after
    // trimming), then textFault. An accepted reason is returned trimmed.
    const QString r = reason.trimmed();
    QString fault;
    if (r.isEmpty())
        fault = QStringLiteral("请填写%1的原因。").arg(what);
    else if (r.size() > kMaxReasonLength)
        fault = QStringLiteral("%1的原因不能超过 %2 个字。").arg(what).arg(kMaxReasonLength);
    else if (const QString t = textFault(r); !t.isEmpty())
        fault = QStringLiteral("%1的原因%2。").arg(what, t);
    if (fault.isEmpty())
        return r;
    if (error)
        *error = fault;
    return std::nullopt;
}

namespace {

bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool setVoid(const QString &number, const QString &givenReason, bool voided, const CurrentUser &by,
             QString *error)
{
    // Voiding and unvoiding share this path: reason and admin check, open connection, transaction,
    // read, state check, refund rules, the flag update, charge settling, the log row and the
    // commit.
    const QString what = voided ? QStringLiteral("作废收据") : QStringLiteral("取消作废");
    const auto reason = checkReason(givenReason, what, error);
    if (!reason || !adminOnly(by, what, error))
        return false;
    const QString receiptNO = number.trimmed();
    if (!Database::instance().isOpen())
        return refuse(error, QStringLiteral("连接数据库失败"));
    Transaction tx;
    if (!tx.begin(error))
        return false;
    const auto before = load(receiptNO);
    if (!before)
        return refuse(error, QStringLiteral("收据“%1”不存在。").arg(receiptNO));
    const bool wasVoid = isVoid(*before);
    if (voided && wasVoid)
        return refuse(error, QStringLiteral("收据“%1”已经作废。").arg(receiptNO));
    if (!voided && !wasVoid)
        return refuse(error, QStringLiteral("收据“%1”没有作废。").arg(receiptNO));
    // Only refunds that are not void block a void; void refunds do not count.
    if (voided && refundCount(receiptNO, false) != 0)
        return refuse(error, QStringLiteral("收据“%1”已有退费，请先作废它的退费收据。").arg(receiptNO));
    // A refund that counts again must still fit in what is left of its original.
    if (!voided && !refundOf(*before).isEmpty() && !refundFits(*before, error))
        return false;
    // The charge lines are read before the flag changes, so their paid amounts can be recomputed
    // afterwards.
    const auto charged = chargeLinesOf(receiptNO, error);
    if (!charged)
        return false;
    QSqlQuery q;
    // Unvoiding clears the reason, time and user to empty strings. The void time uses the same
    // text format as the stored dates.
    const Params p = {{QStringLiteral("no"), receiptNO},
                      {QStringLiteral("flag"), voided ? 1 : 0},
                      {QStringLiteral("reason"), voided ? *reason : QString()},
                      {QStringLiteral("time"), voided ? QDateTime::currentDateTime().toString(
                                                            QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                      : QString()},
                      {QStringLiteral("user"), voided ? Audit::actorName() : QString()}};
    return runQuery(q, QStringLiteral("UPDATE tb_ReceiptMain SET Voided = :flag, VoidReason = :reason, "
                                      "VoidTime = :time, VoidUser = :user WHERE ReceiptNO = :no"),
                    p, error)
        && settleChargeLines(*charged, nullptr, error)
        && logReceiptChange(voided ? Audit::Action::receiptVoid() : Audit::Action::receiptUnvoid(), receiptNO,
                            before, *reason, error)
        && tx.commit(error);
}

} // namespace

bool deleteReceipt(const QString &number, const QString &givenReason, const CurrentUser &by, QString *error)
{
    const auto reason = checkReason(givenReason, QStringLiteral("删除收据"), error);
    if (!reason || !adminOnly(by, QStringLiteral("删除收据"), error))
        return false;
    const QString receiptNO = number.trimmed();
    Transaction tx;
    if (!tx.begin(error))
        return false;
    const auto before = load(receiptNO);
    if (!before)
        return refuse(error, QStringLiteral("收据“%1”不存在。").arg(receiptNO));
    // Any refund, void or not, blocks deletion.
    if (refundCount(receiptNO, true) != 0)
        return refuse(error, QStringLiteral("收据“%1”已有退费收据，不能删除。").arg(receiptNO));
    // The charge lines are read before the rows are deleted, since settling afterwards needs to
    // know which lines lost a payment.
    const auto charged = chargeLinesOf(receiptNO, error);
    return charged && deleteRows(receiptNO, error) && settleChargeLines(*charged, nullptr, error)
        && logReceiptChange(Audit::Action::receiptDelete(), receiptNO, before, *reason, error) && tx.commit(error);
}

bool deleteAll(const QString &givenReason, const CurrentUser &by, QString *error)
{
    const auto reason = checkReason(givenReason, QStringLiteral("删除收据"), error);
    if (!reason || !adminOnly(by, QStringLiteral("删除收据"), error))
        return false;
    Transaction tx;
    QSqlQuery q;
    if (!tx.begin(error)
        || !runQuery(q, QStringLiteral("SELECT COUNT(*), MIN(ReceiptNO), MAX(ReceiptNO) FROM tb_ReceiptMain"), {},
                     error)
        || !q.next())
        return false;
    // The log keeps the count and the lowest and highest numbers in text order, not each receipt.
    QJsonObject before = {{QStringLiteral("count"), q.value(0).toLongLong()},
                          {QStringLiteral("firstReceiptNO"), q.value(1).toString()},
                          {QStringLiteral("lastReceiptNO"), q.value(2).toString()}};
    // finish() releases the counting result before `q` is reused for the deletes.
    q.finish();
    Audit::Change c;
    c.action = Audit::Action::receiptDelete();
    c.subject = QStringLiteral("全部收据");
    c.reason = *reason;
    c.before = before;
    // Every payment is gone after the deletes, so every charge line is settled, and
    // Audit::commitWith writes the log row with the commit.
    return runQuery(q, QStringLiteral("DELETE FROM tb_ReceiptMain"), {}, error)
        && runQuery(q, QStringLiteral("DELETE FROM tb_ReceiptDetail"), {}, error) && settleAllChargeLines(error)
        && Audit::commitWith(tx, c, error);
}

bool voidReceipt(const QString &receiptNO, const QString &reason, const CurrentUser &by, QString *error)
{
    return setVoid(receiptNO, reason, true, by, error);
}

bool unvoidReceipt(const QString &receiptNO, const QString &reason, const CurrentUser &by, QString *error)
{
    return setVoid(receiptNO, reason, false, by, error);
}

QJsonObject receiptJson(const StoredReceipt &r)
{
    auto object = [](const ColumnValues &values) {
        QJsonObject o;
        for (const auto &[col, v] : values) {
            // Drops ID, the heading's "TotalBig" and its digit columns, and the lines' digit
            // columns. "SubTotal1" has nine characters and is dropped, while "SubTotal" has eight
            // and is kept.
            if (col == QLatin1String("ID") || col.startsWith(QLatin1String("TotalBig"))
                || (col.startsWith(QLatin1String("SubTotal")) && col.size() == 9))
                continue;
            o.insert(col, v);
        }
        return o;
    };
    QJsonObject o = object(r.main);
    // TotalBig itself is put back after the filter, so only its digit columns stay out.
    o.insert(QStringLiteral("TotalBig"), r.value(QStringLiteral("TotalBig")));
    QJsonArray lines;
    for (const ColumnValues &l : r.lines) {
        QJsonObject line = object(l);
        // Each line leaves out ReceiptNO, since the heading already carries it.
        line.remove(QStringLiteral("ReceiptNO"));
        lines.append(line);
    }
    o.insert(QStringLiteral("lines"), lines);
    return o;
}

} // namespace ReceiptStore
} // namespace lirvane
