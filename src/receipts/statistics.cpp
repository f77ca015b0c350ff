/*
 * Builds receipt statistics from the receipt tables: charts, lists and sales by item.
 * Statistics::whereClause turns StatConditions into a SQL filter with named parameters, and every
 * query here appends it. Amounts and quantities are rounded to whole fen and ten-thousandths
 * inside SQL before summing. ReceiptStatModel::run fetches only ids and totals, then loadPage()
 * reads each block of 256 rows' text on demand into a cache. SaleStatModel::run groups detail
 * lines by product, unit and price. RunConnection and the CacheSize and CachedReads guards set and
 * restore connection settings for the length of one run.
 */
#include "statistics.h"

#include "keptquery.h"
#include "progress.h"
#include "searchindex.h"
#include "sqlitestatement.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace lirvane {

namespace {

// Rows of ReceiptStatModel read by one statement; cell() finds a row's page by dividing by this.
constexpr qsizetype kPageSize = 256;
// Capacity given to m_pages, the cache of loaded pages.
constexpr int kCachedPages = 32;
// Spans longer than this many days are charted by month. A 90-day span stays daily; a 120-day span
// is summed into months.
constexpr int kDayChartLimit = 92;

QString dayStart(const QDate &date)
{
    // ReceiptDate is compared as text, so day bounds are written in its own format at midnight.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// Amounts are stored as decimal numbers; each is turned into whole fen before it is
// summed, so the sum is exact however many receipts it covers.
QString fenOf(const QString &column)
{
    return QStringLiteral("CAST(ROUND(%1 * 100) AS BIGINT)").arg(column);
}

// Quantities become whole ten-thousandths of a unit, so 1.5 becomes 15000; SaleStatModel::cell
// formats them back.
QString quantityOf(const QString &column)
{
    return QStringLiteral("CAST(ROUND(%1 * 10000) AS BIGINT)").arg(column);
}

QString qualified(const QString &alias, const QString &column)
{
    // Prefixes whatever text it is given: ("m", "Voided = 0") gives "m.Voided = 0". Only the
    // leading column of an expression is qualified.
    return alias.isEmpty() ? column : alias + QLatin1Char('.') + column;
}

// ReceiptSearch::trigramBody() over the columns of `alias`: the planner knows the index's
// expression by its columns, whatever the table is called in the statement.
QString trigramBodyOf(const QString &alias)
{
    // Each searched column is coalesced to empty and joined with chr(31), then lowered. The text
    // must match the indexed expression for the index to be used.
    if (alias.isEmpty())
        return ReceiptSearch::trigramBody();
    QStringList parts;
    for (const QString &c : ReceiptSearch::searchedTexts(alias))
        parts.append(QStringLiteral("coalesce(%1, '')").arg(c));
    return QStringLiteral("(lower(%1))").arg(parts.join(QStringLiteral(" || chr(31) || ")));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Steps through a statement whose first two columns are integers. On SQLite the library is
// called directly: a year of receipts is hundreds of thousands of rows.
bool fetchPairs(const QString &sql, const Params &params, QList<qint64> *first, QList<qint64> *second,
                QString *error, sqlite3 *db = nullptr)
{
    // Both lists are cleared first, so on any return they hold only this run's rows.
    first->clear();
    second->clear();
    // Without a private handle this falls back to the program's SQLite handle. It uses Qt only
    // when there is none, as on the server.
    if (!db)
        db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    if (!db) {
        QSqlQuery q;
        if (!runQuery(q, sql, params, error))
            return false;
        while (q.next()) {
            first->append(q.value(0).toLongLong());
            second->append(q.value(1).toLongLong());
        }
        if (q.lastError().isValid()) {
            setError(error, q.lastError().text());
            return false;
        }
        return true;
    }
    const bool ok = eachSqliteRow(db, sql, params, error, [&](const SqliteStatement &stmt) {
        first->append(stmt.int64(0));
        second->append(stmt.int64(1));
    });
    // A failed SQLite step may have appended rows already, so they are dropped.
    if (!ok) {
        first->clear();
        second->clear();
    }
    return ok;
}

// Rows of (label, fen) of a grouping statement.
std::optional<QList<StatPoint>> fetchPoints(const QString &sql, const Params &params, QString *error,
                                            sqlite3 *db = nullptr)
{
    // Unlike fetchPairs, this uses the library only when a handle is passed; otherwise it always
    // goes through Qt.
    if (db) {
        QList<StatPoint> points;
        const bool ok = eachSqliteRow(db, sql, params, error, [&points](const SqliteStatement &stmt) {
            points.append({stmt.text(0), stmt.int64(1)});
        });
        if (!ok)
            return std::nullopt;
        return points;
    }
    QSqlQuery q;
    if (!runQuery(q, sql, params, error))
        return std::nullopt;
    QList<StatPoint> points;
    while (q.next())
        points.append({q.value(0).toString(), q.value(1).toLongLong()});
    if (q.lastError().isValid()) {
        setError(error, q.lastError().text());
        return std::nullopt;
    }
    return points;
}

// Sets SQLite's default page cache for the lifetime of the object and then puts back what
// the connection had.
class CacheSize
{
public:
    CacheSize()
    {
        if (Database::instance().dialect().kind() != Dialect::SQLite)
            return;
        QSqlQuery q(Database::instance().connection());
        if (q.exec(QStringLiteral("PRAGMA cache_size")) && q.next()) {
            m_saved = q.value(0).toLongLong();
            m_set = q.exec(QStringLiteral("PRAGMA cache_size = -2000"));
        }
    }
    ~CacheSize()
    {
        // Restores only what this object changed; a failed read or set leaves the connection as it
        // was.
        if (m_set)
            QSqlQuery(Database::instance().connection())
                .exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_saved));
    }
    CacheSize(const CacheSize &) = delete;
    CacheSize &operator=(const CacheSize &) = delete;

private:
    qint64 m_saved = 0;
    bool m_set = false;
};

// Has the server's planner cost a random read as a read from memory while it lives. At the
// default cost (a spinning disk's) it joins a month's lines by hashing every line of the
// history, four times slower than looking them up by receipt number; a year still hashes.
class CachedReads
{
public:
    CachedReads()
    {
        // SET lasts for the session, so the destructor's RESET puts the server default back for
        // later statements on the same connection.
        if (Database::instance().dialect().kind() == Dialect::PostgreSQL)
            m_set = QSqlQuery(Database::instance().connection())
                        .exec(QStringLiteral("SET random_page_cost = 1.1"));
    }
    ~CachedReads()
    {
        if (m_set)
            QSqlQuery(Database::instance().connection()).exec(QStringLiteral("RESET random_page_cost"));
    }
    CachedReads(const CachedReads &) = delete;
    CachedReads &operator=(const CachedReads &) = delete;

private:
    bool m_set = false;
};

// The connection a run reads through: with a progress, a private one whose statements
// report to it and can be stopped; otherwise the program's own.
class RunConnection
{
public:
    // With a progress callback, the run gets its own connection and handle() is non-null. Without
    // one, handle() is null and the program's connection gets CacheSize instead, which changes
    // something only on SQLite.
    explicit RunConnection(const ProgressFn &progress)
    {
        if (progress)
            m_private.emplace(progress);
        if (!handle())
            m_cache.emplace();
    }
    sqlite3 *handle() const { return m_private ? m_private->handle() : nullptr; }
    // Sets *error to the cancellation when the run was stopped; true then.
    bool cancelled(QString *error) const
    {
        // Only a private connection can be stopped. Without a progress callback this is always
        // false and error is left alone.
        const bool stopped = m_private && m_private->cancelled();
        if (stopped)
            setError(error, Progress::cancelledText());
        return stopped;
    }

private:
    // Declared before m_cache, so any cache setting is restored before the private connection
    // closes.
    std::optional<ProgressConnection> m_private;
    // A private connection has the library's default page cache already.
    std::optional<CacheSize> m_cache;
};

} // namespace

QString StatConditions::validate() const
{
    // Dates are checked only when they filter; other conditions need no check.
    if (useDates) {
        if (!from.isValid() || !to.isValid())
            return QStringLiteral("请选择有效的开单日期！");
        if (from > to)
            return QStringLiteral("开始日期不能晚于结束日期！");
    }
    return {};
}

namespace StatSettings {

const QStringList &conditionKeys()
{
    static const QStringList keys = {QStringLiteral("StatReceiptDate"), QStringLiteral("StatReceiptNO"),
                                     QStringLiteral("StatPayType"),     QStringLiteral("StatAccount"),
                                     QStringLiteral("StatRecheck"),     QStringLiteral("StatCashier")};
    return keys;
}

} // namespace StatSettings

namespace Statistics {

QString whereClause(const StatConditions &c, const QString &alias, Params *params)
{
    QStringList where;
    // The range is half-open, so receipts at any time on the last day count. A range of one day
    // gives its midnight up to the next day's midnight.
    if (c.useDates) {
        // Whole days: from the first second of the first day up to the next day after the last.
        where.append(qualified(alias, QStringLiteral("ReceiptDate >= :statFrom")));
        where.append(qualified(alias, QStringLiteral("ReceiptDate < :statTo")));
        params->insert(QStringLiteral("statFrom"), dayStart(c.from));
        params->insert(QStringLiteral("statTo"), dayStart(c.to.addDays(1)));
    }
    if (!c.receiptNO.isEmpty()) {
        // containsText builds the dialect's substring test on the number; statNO is bound below
        // with the raw text.
        const Dialect &dialect = Database::instance().dialect();
        where.append(dialect.containsText(qualified(alias, QStringLiteral("ReceiptNO")), QStringLiteral("statNO")));
        params->insert(QStringLiteral("statNO"), c.receiptNO);
        // A number that holds the text has a search body that holds it: on the server the
        // body's trigram index then picks the few candidates instead of a scan of every
        // receipt. Fewer than three characters give it no trigram to look up.
        if (dialect.kind() == Dialect::PostgreSQL && c.receiptNO.size() >= 3 && ReceiptSearch::hasTrigramIndex()) {
            where.append(QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
                             .arg(trigramBodyOf(alias), dialect.foldedParam(QStringLiteral("statNOLike"))));
            // The pattern escapes like-wildcards with a backslash, matching ESCAPE above. It is an
            // extra filter for the index and does not change which receipts match.
            params->insert(QStringLiteral("statNOLike"), Dialect::likeContaining(c.receiptNO));
        }
    }
    // An unset optional adds no filter. A set but empty string still filters for columns equal to
    // the empty string. Parameter names are "stat" plus the column, for example statPayType.
    const std::pair<const std::optional<QString> *, const char *> names[] = {{&c.payType, "PayType"},
                                                                             {&c.accountant, "Accountant"},
                                                                             {&c.recheck, "Recheck"},
                                                                             {&c.cashier, "Cashier"}};
    for (const auto &[value, column] : names) {
        if (!*value)
            continue;
        const QString col = QString::fromLatin1(column);
        where.append(qualified(alias, col) + QStringLiteral(" = :stat") + col);
        params->insert(QStringLiteral("stat") + col, **value);
    }
    // A void receipt keeps its number and content but counts in no total.
    where.append(qualified(alias, QStringLiteral("Voided = 0")));
    // The Voided condition is always appended, so the result is never empty and callers can put it
    // after WHERE directly.
    return where.join(QStringLiteral(" AND "));
}

QList<QStringList> receiptLines(const QString &receiptNO, QString *error)
{
    // On a failed query an empty list is returned, with error set by runQuery.
    QList<QStringList> lines;
    QSqlQuery q;
    if (!runQuery(q,
                  QStringLiteral("SELECT ReceiptNO, ProductName, ProductUnit, Num, Price, SubTotal, Remark "
                                 "FROM tb_ReceiptDetail WHERE ReceiptNO = :no ORDER BY \"index\", ID"),
                  {{QStringLiteral("no"), receiptNO}}, error))
        return lines;
    // Rows are numbered from 1 in index order. Numbers that parse are reformatted, and any that do
    // not parse are shown as stored.
    while (q.next()) {
        const QString num = q.value(3).toString();
        const QString price = q.value(4).toString();
        const QString amount = q.value(5).toString();
        const auto quantity = parseQuantity(num);
        const auto p = parseAmount(price);
        const auto a = parseAmount(amount);
        lines.append({QString::number(lines.size() + 1), q.value(0).toString(), q.value(1).toString(),
                      q.value(2).toString(), quantity ? formatQuantity(*quantity) : num,
                      p ? formatAmount(*p) : price, a ? formatAmount(*a) : amount, q.value(6).toString()});
    }
    return lines;
}

std::optional<QList<StatPoint>> totalsByPeriod(const StatConditions &conditions, bool *byMonth,
                                               QString *error, const ProgressFn &progress)
{
    const QString refused = conditions.validate();
    if (!refused.isEmpty()) {
        setError(error, refused);
        return std::nullopt;
    }
    Params params;
    const QString where = whereClause(conditions, QString(), &params);
    const RunConnection connection(progress); // default cache: see SaleStatModel::run
    // One point per day: the first ten characters of ReceiptDate are its date. The ORDER BY keeps
    // a month's days next to each other for the merge below.
    auto days =
        fetchPoints(QStringLiteral("SELECT substr(ReceiptDate, 1, 10) AS d, SUM(%1) FROM tb_ReceiptMain "
                                   "WHERE %2 GROUP BY substr(ReceiptDate, 1, 10) ORDER BY d")
                        .arg(fenOf(QStringLiteral("Total")), where),
                    params, error, connection.handle());
    if (!days) {
        // Replaces the query error with the cancellation text when the run was stopped.
        connection.cancelled(error);
        return std::nullopt;
    }
    qint64 span = 0;
    // With dates the span is the inclusive day count of the range. Without dates it runs from the
    // first to the last day with receipts. Unreadable labels fall back to the number of days
    // found, and no data gives a span of 0 and the empty daily list.
    if (conditions.useDates) {
        span = conditions.from.daysTo(conditions.to) + 1;
    } else if (!days->isEmpty()) {
        const QDate first = QDate::fromString(days->constFirst().label, QStringLiteral("yyyy-MM-dd"));
        const QDate last = QDate::fromString(days->constLast().label, QStringLiteral("yyyy-MM-dd"));
        span = first.isValid() && last.isValid() ? first.daysTo(last) + 1 : qint64(days->size());
    }
    const bool months = span > kDayChartLimit;
    if (byMonth)
        *byMonth = months;
    if (!months)
        return days;
    QList<StatPoint> out;
    // The first seven characters of a label are its year and month. Because days arrive sorted,
    // adding to the last point is enough to merge a month.
    for (const StatPoint &p : *days) {
        const QString month = p.label.left(7);
        if (!out.isEmpty() && out.constLast().label == month)
            out.last().amount += p.amount;
        else
            out.append({month, p.amount});
    }
    return out;
}

std::optional<QList<StatPoint>> totalsByPayType(const StatConditions &conditions, QString *error,
                                                const ProgressFn &progress)
{
    const QString refused = conditions.validate();
    if (!refused.isEmpty()) {
        setError(error, refused);
        return std::nullopt;
    }
    Params params;
    const QString where = whereClause(conditions, QString(), &params);
    const RunConnection connection(progress); // default cache: see SaleStatModel::run
    // Largest amount first; ties are broken by pay type so the order is stable between runs.
    auto points = fetchPoints(QStringLiteral("SELECT PayType, SUM(%1) AS amount FROM tb_ReceiptMain WHERE %2 "
                                             "GROUP BY PayType ORDER BY amount DESC, PayType")
                                  .arg(fenOf(QStringLiteral("Total")), where),
                              params, error, connection.handle());
    if (!points)
        connection.cancelled(error);
    return points;
}

bool eachReceipt(const StatConditions &conditions, const std::function<void(const ReceiptStatRow &)> &row,
                 QString *error)
{
    const QString refused = conditions.validate();
    if (!refused.isEmpty()) {
        setError(error, refused);
        return false;
    }
    Params params;
    const QString where = whereClause(conditions, QString(), &params);
    const QString sql =
        QStringLiteral("SELECT ReceiptNO, ReceiptDate, PayType, Accountant, Recheck, Cashier, Remark, %1 "
                       "FROM tb_ReceiptMain WHERE %2 ORDER BY ReceiptDate DESC, ID DESC")
            .arg(fenOf(QStringLiteral("Total")), where);
    // One row object is reused for every receipt, so the callback must copy anything it keeps. The
    // number and total text cells are never filled here.
    ReceiptStatRow r;
    r.cells = QStringList(ReceiptStatModel::ColumnCount);
    // text(0) to text(5) fill the columns from ColReceiptNO to ColCashier, text(6) fills the
    // remark, and column 7 of the statement is the total in fen.
    const auto hand = [&r, &row](const auto &text, qint64 total) {
        for (int c = ReceiptStatModel::ColReceiptNO; c <= ReceiptStatModel::ColCashier; ++c)
            r.cells[c] = text(c - ReceiptStatModel::ColReceiptNO);
        r.cells[ReceiptStatModel::ColRemark] = text(6);
        r.total = total;
        row(r);
    };
    // Uses the program's SQLite handle, so this cannot report progress or be stopped.
    if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
        return eachSqliteRow(db, sql, params, error, [&hand](const SqliteStatement &stmt) {
            hand([&stmt](int i) { return stmt.text(i); }, stmt.int64(7));
        });
    }
    // Forward only, the server's driver hands the rows over as they arrive.
    QSqlQuery q;
    if (!runQuery(q, sql, params, error))
        return false;
    while (q.next())
        hand([&q](int i) { return q.value(i).toString(); }, q.value(7).toLongLong());
    if (q.lastError().isValid()) {
        setError(error, q.lastError().text());
        return false;
    }
    return true;
}

QList<StatPoint> amountsByItem(const QList<SaleStatModel::Row> &rows, int keep, const QString &otherLabel)
{
    QList<StatPoint> items;
    QHash<QString, qsizetype> at;
    // Sums per product name alone, so the same product at several units or prices makes one item.
    for (const SaleStatModel::Row &r : rows) {
        const auto it = at.constFind(r.productName);
        if (it == at.cend()) {
            at.insert(r.productName, items.size());
            items.append({r.productName, r.amount});
        } else {
            items[*it].amount += r.amount;
        }
    }
    // A stable sort keeps first-seen order among equal amounts.
    std::stable_sort(items.begin(), items.end(),
                     [](const StatPoint &a, const StatPoint &b) { return a.amount > b.amount; });
    // With keep = 5 and seven items, the first five stay and the last two are summed under
    // otherLabel. With exactly keep + 1 items nothing is folded, since the one item needs no
    // "other" bar. A negative keep keeps all items.
    if (keep >= 0 && items.size() > keep + 1) {
        Fen rest = 0;
        for (qsizetype i = keep; i < items.size(); ++i)
            rest += items.at(i).amount;
        items.resize(keep);
        items.append({otherLabel, rest});
    }
    return items;
}

} // namespace Statistics

// ---------------------------------------------------------------------------------------

ReceiptStatModel::ReceiptStatModel(QObject *parent) : TableModel(defaultHeaders(), parent), m_pages(kCachedPages)
{
    // Only the total column is right-aligned.
    for (int c = 0; c < ColumnCount; ++c)
        setAlignment(c, (c == ColTotal ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
}

ReceiptStatModel::~ReceiptStatModel() = default;

const QStringList &ReceiptStatModel::defaultHeaders()
{
    static const QStringList h = {
        QStringLiteral("序号"),     QStringLiteral("收据编号"), QStringLiteral("开单日期"),
        QStringLiteral("付款方式"), QStringLiteral("会计老师"), QStringLiteral("复核老师"),
        QStringLiteral("出纳老师"), QStringLiteral("合计总额"), QStringLiteral("收据备注")};
    return h;
}

QString ReceiptStatModel::columnName(int column)
{
    // Column 0 is the row number and has no database column. value() gives an empty string for it
    // and for any out-of-range column.
    static const QStringList names = {QString(),
                                      QStringLiteral("ReceiptNO"),
                                      QStringLiteral("ReceiptDate"),
                                      QStringLiteral("PayType"),
                                      QStringLiteral("Accountant"),
                                      QStringLiteral("Recheck"),
                                      QStringLiteral("Cashier"),
                                      QStringLiteral("Total"),
                                      QStringLiteral("Remark")};
    return names.value(column);
}

bool ReceiptStatModel::run(const StatConditions &conditions, QString *error, const ProgressFn &progress)
{
    QList<qint64> ids;
    QList<Fen> totals;
    QString err = conditions.validate();
    bool ok = err.isEmpty();
    if (ok) {
        Params params;
        const QString where = Statistics::whereClause(conditions, QString(), &params);
        // Must outlive fetchPairs, because its destructor restores the cache or closes the private
        // connection.
        const RunConnection connection(progress);
        // The date index gives the rows in date order without sorting them (its entries end
        // in the row id), so a month reads only that month's receipts; stepping it forwards
        // and turning the list round is cheaper than stepping it backwards.
        ok = fetchPairs(QStringLiteral("SELECT ID, %1 FROM tb_ReceiptMain WHERE %2 "
                                       "ORDER BY ReceiptDate, ID")
                            .arg(fenOf(QStringLiteral("Total")), where),
                        params, &ids, &totals, &err, connection.handle());
        // A stopped run keeps the list it had.
        if (!ok && connection.cancelled(error))
            return false;
        // Reversing the ascending read gives newest first, matching the row numbers and pages that
        // loadPage() builds.
        std::reverse(ids.begin(), ids.end());
        std::reverse(totals.begin(), totals.end());
    }
    // Any failure other than cancellation empties the model, and both cases reset it, which drops
    // every cached page.
    beginResetModel();
    m_pages.clear();
    m_total = 0;
    if (ok) {
        m_ids = std::move(ids);
        m_totals = std::move(totals);
        for (const Fen f : std::as_const(m_totals))
            m_total += f;
    } else {
        m_ids.clear();
        m_totals.clear();
        setError(error, err);
    }
    endResetModel();
    return ok;
}

void ReceiptStatModel::clear()
{
    beginResetModel();
    m_pages.clear();
    m_ids.clear();
    m_totals.clear();
    m_total = 0;
    endResetModel();
}

QString ReceiptStatModel::receiptNO(int row) const
{
    // Goes through data(), so asking for an unloaded row reads its page.
    return data(index(row, ColReceiptNO)).toString();
}

int ReceiptStatModel::size() const
{
    return int(m_ids.size());
}

ReceiptStatModel::Page *ReceiptStatModel::loadPage(qsizetype page) const
{
    // The last page may be short: with 600 ids, page 2 covers ids 512 to 599.
    const qsizetype first = page * kPageSize;
    const qsizetype last = std::min<qsizetype>(first + kPageSize, m_ids.size());
    QHash<qint64, QStringList> found;
    // Statement columns 1 to 7 arrive as texts[0..6] and are placed like eachReceipt's cells; the
    // rows are keyed by id because IN returns them in any order.
    const auto keep = [&found](qint64 id, QStringList &&texts) {
        QStringList cells(ColumnCount);
        for (int c = ColReceiptNO; c <= ColCashier; ++c)
            cells[c] = texts.at(c - ColReceiptNO);
        cells[ColRemark] = texts.at(6);
        found.insert(id, cells);
    };
    // Qt's binding of a few hundred placeholders costs more than the statement itself, so on
    // SQLite the ids are bound through the library.
    if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
        QStringList holders;
        for (qsizetype i = first; i < last; ++i)
            holders.append(QStringLiteral("?"));
        SqliteStatement stmt(db, QStringLiteral("SELECT ID, ReceiptNO, ReceiptDate, PayType, Accountant, Recheck, "
                                                "Cashier, Remark FROM tb_ReceiptMain WHERE ID IN (%1)")
                                     .arg(holders.join(QStringLiteral(", "))));
        // SQLite parameters are numbered from 1 within this page.
        for (qsizetype i = first; i < last; ++i)
            stmt.bind(int(i - first + 1), m_ids.at(i));
        while (stmt.next()) {
            QStringList texts;
            for (int c = 1; c <= 7; ++c)
                texts.append(stmt.text(c));
            keep(stmt.int64(0), std::move(texts));
        }
    } else {
        // The server takes the page's ids as one array: a statement of its own for each
        // count of placeholders would be planned anew for every page.
        QStringList ids;
        for (qsizetype i = first; i < last; ++i)
            ids.append(QString::number(m_ids.at(i)));
        // Kept prepared: an export walks every page, each one round trip.
        KeptQuery kept(QStringLiteral("SELECT ID, ReceiptNO, ReceiptDate, PayType, Accountant, Recheck, Cashier, "
                                      "Remark FROM tb_ReceiptMain WHERE ID = ANY(CAST(:ids AS BIGINT[]))"));
        // The ids are bound as a single array literal such as {4,9,12}, cast to BIGINT[] by the
        // statement. A failed exec leaves found empty.
        if (kept.exec({{QStringLiteral("ids"), QString(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'))}},
                      nullptr)) {
            QSqlQuery &q = kept.query();
            while (q.next()) {
                QStringList texts;
                for (int c = 1; c <= 7; ++c)
                    texts.append(q.value(c).toString());
                keep(q.value(0).toLongLong(), std::move(texts));
            }
        }
    }
    auto *rows = new Page;
    rows->reserve(last - first);
    // Rows come back in m_ids order. An id with no row found, such as a failed read, gets blank
    // text cells, but its number and its total from the run are still shown.
    for (qsizetype i = first; i < last; ++i) {
        QStringList cells = found.value(m_ids.at(i), QStringList(ColumnCount));
        cells[ColNumber] = QString::number(i + 1);
        cells[ColTotal] = formatAmount(m_totals.at(i));
        rows->append(cells);
    }
    // The cache receives the new page and is the only place it is kept; the returned pointer is
    // used right away by cell().
    m_pages.insert(page, rows);
    return rows;
}

QVariant ReceiptStatModel::cell(int row, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Row 600 is on page 2, at offset 88.
    const qsizetype page = row / kPageSize;
    const Page *rows = m_pages.object(page);
    if (!rows)
        rows = loadPage(page);
    return rows->at(row % kPageSize).at(column);
}

// ---------------------------------------------------------------------------------------

SaleStatModel::SaleStatModel(QObject *parent) : TableModel(defaultHeaders(), parent)
{
    for (int c = 0; c < ColumnCount; ++c)
        setAlignment(c, (c == ColPrice || c == ColSubTotal ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
}

const QStringList &SaleStatModel::defaultHeaders()
{
    static const QStringList h = {QStringLiteral("序号"), QStringLiteral("收费项目"), QStringLiteral("单位"),
                                  QStringLiteral("数量"), QStringLiteral("单价"),     QStringLiteral("金额")};
    return h;
}

QString SaleStatModel::columnName(int column)
{
    static const QStringList names = {QString(),
                                      QStringLiteral("ProductName"),
                                      QStringLiteral("ProductUnit"),
                                      QStringLiteral("Num"),
                                      QStringLiteral("Price"),
                                      QStringLiteral("SubTotal")};
    return names.value(column);
}

bool SaleStatModel::run(const StatConditions &conditions, QString *error, const ProgressFn &progress)
{
    QList<Row> rows;
    QString err = conditions.validate();
    bool ok = err.isEmpty();
    if (ok) {
        Params params;
        // The detail join needs the main table's columns qualified with its alias m.
        const QString where = Statistics::whereClause(conditions, QStringLiteral("m"), &params);
        // SQLite groups by sorting every line; with the connection's large page cache its
        // sorter keeps far bigger runs in memory and takes twice as long on a year of lines,
        // so the grouping runs with the library's default cache and the cache is restored.
        const RunConnection connection(progress);
        // Lines are grouped by name, unit and price in fen. COUNT gives the number of lines, the
        // quantity is summed in ten-thousandths, and the amount is summed in fen.
        const QString sql =
            QStringLiteral("SELECT d.ProductName, d.ProductUnit, %1 AS price, COUNT(*), SUM(%2), "
                           "SUM(%3) AS amount "
                           "FROM tb_ReceiptMain m JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
                           "WHERE %4 GROUP BY d.ProductName, d.ProductUnit, %1 "
                           "ORDER BY amount DESC, d.ProductName, d.ProductUnit, price")
                .arg(fenOf(QStringLiteral("d.Price")), quantityOf(QStringLiteral("d.Num")),
                     fenOf(QStringLiteral("d.SubTotal")), where);
        // Only a run with a progress callback has this handle. Without one, even on SQLite, the
        // statement goes through Qt below, where CachedReads does nothing.
        if (sqlite3 *db = connection.handle()) {
            ok = eachSqliteRow(db, sql, params, &err, [&rows](const SqliteStatement &stmt) {
                Row r;
                r.productName = stmt.text(0);
                r.productUnit = stmt.text(1);
                r.price = stmt.int64(2);
                r.lines = stmt.int64(3);
                r.quantity = stmt.int64(4);
                r.amount = stmt.int64(5);
                rows.append(r);
            });
            // A stopped run keeps the rows it had.
            if (!ok && connection.cancelled(error))
                return false;
        } else {
            // Lives until the end of the block, so the setting covers both executing and stepping
            // the query.
            const CachedReads cachedReads;
            QSqlQuery q;
            ok = runQuery(q, sql, params, &err);
            while (ok && q.next()) {
                Row r;
                r.productName = q.value(0).toString();
                r.productUnit = q.value(1).toString();
                r.price = q.value(2).toLongLong();
                r.lines = q.value(3).toLongLong();
                r.quantity = q.value(4).toLongLong();
                r.amount = q.value(5).toLongLong();
                rows.append(r);
            }
            if (ok && q.lastError().isValid()) {
                ok = false;
                err = q.lastError().text();
            }
        }
    }
    beginResetModel();
    m_rows.clear();
    m_lines = 0;
    m_quantity = 0;
    m_total = 0;
    // The three totals are summed over the kept rows, so they always agree with what the model
    // shows.
    if (ok) {
        m_rows = std::move(rows);
        for (const Row &r : std::as_const(m_rows)) {
            m_lines += r.lines;
            m_quantity += r.quantity;
            m_total += r.amount;
        }
    } else {
        setError(error, err);
    }
    endResetModel();
    return ok;
}

void SaleStatModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_lines = 0;
    m_quantity = 0;
    m_total = 0;
    endResetModel();
}

int SaleStatModel::size() const
{
    return int(m_rows.size());
}

QVariant SaleStatModel::cell(int row, int column, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // The row number is computed from the position, and the price, quantity and amount are
    // formatted from their whole-number units.
    const Row &r = m_rows.at(row);
    switch (column) {
    case ColNumber:
        return QString::number(row + 1);
    case ColProductName:
        return r.productName;
    case ColProductUnit:
        return r.productUnit;
    case ColNum:
        return formatQuantity(r.quantity);
    case ColPrice:
        return formatAmount(r.price);
    case ColSubTotal:
        return formatAmount(r.amount);
    default:
        return {};
    }
}

} // namespace lirvane
