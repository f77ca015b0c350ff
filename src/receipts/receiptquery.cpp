#include "receiptquery.h"

#include "receiptlistmodel.h"
#include "keptquery.h"
#include "searchindex.h"

#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lirvane {

namespace {

// Beyond this many receipts found, a search reads its first screen by an ordered scan
// and counts afterwards: sorting every hit would cost more than scanning for a screenful.
qint64 commonHits = 20000;

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

} // namespace

ReceiptFilter ReceiptFilter::forIndex(int index, const QDate &today)
{
    switch (index) {
    case 1:
        return day(today);
    case 2:
        return month(today);
    default:
        return {};
    }
}

ReceiptFilter ReceiptFilter::day(const QDate &date)
{
    return {dateText(date), dateText(date.addDays(1)), QString()};
}

ReceiptFilter ReceiptFilter::month(const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    return {dateText(first), dateText(first.addMonths(1)), QString()};
}

std::optional<ReceiptFilter> ReceiptFilter::days(const QDate &first, const QDate &last)
{
    if (!first.isValid() || !last.isValid() || last < first)
        return std::nullopt;
    return ReceiptFilter{dateText(first), dateText(last.addDays(1)), QString()};
}

ReceiptFilter ReceiptFilter::containing(const QString &text)
{
    return {QString(), QString(), text};
}

qint64 ReceiptQuery::commonSearchThreshold()
{
    return commonHits;
}

void ReceiptQuery::setCommonSearchThreshold(qint64 receipts)
{
    commonHits = receipts;
}

bool ReceiptQuery::descending(int sortColumn, Qt::SortOrder order)
{
    // The running number follows the listing, newest number first.
    if (sortColumn <= ReceiptListModel::ColNumber)
        return !(sortColumn == ReceiptListModel::ColNumber && order == Qt::DescendingOrder);
    return order == Qt::DescendingOrder;
}

QString ReceiptQuery::sortExpression(int sortColumn)
{
    return sortColumn <= ReceiptListModel::ColNumber ? QStringLiteral("ReceiptNO")
                                                     : ReceiptListModel::columnName(sortColumn);
}

QString ReceiptQuery::orderBy(int sortColumn, Qt::SortOrder order, bool reversed, const QString &prefix)
{
    const bool desc = descending(sortColumn, order) != reversed;
    const QString dir = desc ? QStringLiteral("DESC") : QStringLiteral("ASC");
    // Missing values come first in ascending order, as SQLite has them; PostgreSQL is told.
    const QString nulls = Database::instance().dialect().kind() == Dialect::SQLite ? QString()
        : desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    return QStringLiteral("%1%2 %3%4, %1ID %3").arg(prefix, sortExpression(sortColumn), dir, nulls);
}

QString ReceiptQuery::after(const QString &key, const QVariant &boundKey, qint64 boundId, bool scanDescending,
                            Params *params)
{
    params->insert(QStringLiteral("kid"), boundId);
    if (boundKey.isNull())
        return scanDescending ? QStringLiteral("(%1 IS NULL AND ID < :kid)").arg(key)
                              : QStringLiteral("((%1 IS NULL AND ID > :kid) OR %1 IS NOT NULL)").arg(key);
    params->insert(QStringLiteral("key"), boundKey);
    return scanDescending ? QStringLiteral("(%1 <= :key AND (%1 < :key OR ID < :kid))").arg(key)
                          : QStringLiteral("(%1 >= :key AND (%1 > :key OR ID > :kid))").arg(key);
}

QString ReceiptQuery::rowColumns(const QString &key)
{
    QStringList columns = {QStringLiteral("ID"), key};
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(ReceiptListModel::columnName(c));
    columns.append(QStringLiteral("RefundOf"));
    columns.append(refundedColumn(QStringLiteral("tb_ReceiptMain.ReceiptNO")));
    return columns.join(QStringLiteral(", "));
}

QString ReceiptQuery::refundedColumn(const QString &receiptNO)
{
    return QStringLiteral("(SELECT sum(CAST(ROUND(r.Total * 100) AS BIGINT)) FROM tb_ReceiptMain AS r "
                          "WHERE r.RefundOf = %1 AND r.RefundOf <> '' AND COALESCE(r.Voided, 0) = 0)")
        .arg(receiptNO);
}

namespace {

// The span of the server's receipt ids, read from both ends of the key: it says how many
// receipts there are (a count should not be waited for), and the ends tell whether the
// kept sample is current.
bool serverSpan(qint64 *span, QString *error, qint64 *newest = nullptr, qint64 *oldest = nullptr)
{
    KeptQuery q(QStringLiteral("SELECT coalesce(max(ID), 0), coalesce(min(ID), 1) FROM tb_ReceiptMain"));
    if (!q.exec({}, error) || !q.query().next())
        return false;
    const qint64 n = q.query().value(0).toLongLong();
    const qint64 o = q.query().value(1).toLongLong();
    *span = std::max<qint64>(n - o + 1, 0);
    if (newest)
        *newest = n;
    if (oldest)
        *oldest = o;
    return true;
}

// The newest receipts' searched texts, folded as the index holds them. A keystroke judges
// its text against them in memory; they are read again once a receipt is added or removed.
// Enough of them that a text in one receipt of 300 is seldom judged rare (about 1 MB).
constexpr int kSampled = 2000;

struct ServerSample
{
    QString of;
    qint64 newest = -1;
    qint64 oldest = -1;
    QStringList bodies;
};

// How many receipts of the server hold the searched text, judged from the newest ones as
// on SQLite (the exact number would cost a scan of them all), and the span of the ids.
bool serverEstimate(const QString &search, qint64 *estimate, qint64 *span, QString *error)
{
    qint64 newest = 0, oldest = 1;
    if (!serverSpan(span, error, &newest, &oldest))
        return false;
    static ServerSample sample;
    const QString of = Database::instance().description();
    if (sample.of != of || sample.newest != newest || sample.oldest != oldest) {
        KeptQuery q(QStringLiteral("SELECT %1 FROM tb_ReceiptMain ORDER BY ID DESC LIMIT %2")
                        .arg(ReceiptSearch::trigramBody())
                        .arg(kSampled));
        if (!q.exec({}, error))
            return false;
        sample = {of, newest, oldest, {}};
        while (q.query().next())
            sample.bodies.append(q.query().value(0).toString());
    }
    const QString folded = ReceiptSearch::foldedAscii(search);
    const auto hits = std::count_if(sample.bodies.cbegin(), sample.bodies.cend(),
                                    [&](const QString &b) { return b.contains(folded); });
    *estimate = sample.bodies.isEmpty() ? 0 : qint64(hits) * *span / sample.bodies.size();
    return true;
}

// Whether the server has the trigram index, asked once per database opened.
bool serverTrigrams()
{
    static QString askedOf;
    static bool has = false;
    const QString of = Database::instance().description();
    if (askedOf != of) {
        has = ReceiptSearch::hasTrigramIndex();
        askedOf = of;
    }
    return has;
}

} // namespace

bool ReceiptQuery::plan(const ReceiptFilter &filter, int sortColumn, ReceiptQuery *lq, QString *error, bool common)
{
    const Dialect &dialect = Database::instance().dialect();
    const bool sqlite = Database::instance().sqliteHandle() != nullptr;
    const bool indexed = ReceiptListModel::isIndexedSort(sortColumn);
    qint64 span = -1; // of the server's receipt ids, once read
    QStringList where;
    Params &params = lq->params;
    if (!filter.from.isEmpty()) {
        where.append(QStringLiteral("ReceiptDate >= :from"));
        params.insert(QStringLiteral("from"), filter.from);
    }
    if (!filter.to.isEmpty()) {
        where.append(QStringLiteral("ReceiptDate < :to"));
        params.insert(QStringLiteral("to"), filter.to);
    }
    if (!filter.search.isEmpty()) {
        // The separator joins the columns in the index: a text holding it is looked for
        // column by column.
        const bool separated = filter.search.contains(QChar(ReceiptSearch::kSeparator));
        if (!sqlite && !separated) {
            // The body is folded by its "C" columns; the searched text alike.
            const QString like = QStringLiteral(" LIKE %1 ESCAPE '\\'").arg(dialect.foldedParam(QStringLiteral("search")));
            params.insert(QStringLiteral("search"), Dialect::likeContaining(filter.search));
            qint64 estimate = 0;
            if (!common && !serverEstimate(filter.search, &estimate, &span, error))
                return false;
            // Reading every receipt found costs a comparison each; reading in the list's
            // order costs one per receipt passed until a screenful is found. The two are
            // equal at the square root of 40 times the receipts.
            const qint64 cheaper = std::min<qint64>(commonHits, qint64(std::sqrt(40.0 * double(std::max<qint64>(span, 0)))));
            if (common || estimate > cheaper) {
                // Most receipts hold it: the list is read in its order and each receipt
                // checked. The added '' keeps the server from the trigram index, through
                // which it would fetch and sort every receipt found.
                where.append(QStringLiteral("(%1 || '')").arg(ReceiptSearch::trigramBody()) + like);
            } else {
                // Few receipts: all of them at once through an index, in the list's order.
                // One or two characters have no trigram; their grams are exact.
                const bool longText = filter.search.toUcs4().size() >= 3;
                if (!longText || !serverTrigrams()) {
                    where.append(ReceiptSearch::gramCondition(QStringLiteral("grams")));
                    params.insert(QStringLiteral("grams"), filter.search);
                }
                if (longText)
                    where.append(ReceiptSearch::trigramBody() + like);
                lq->idList = true;
                lq->idCap = std::max<qint64>(cheaper, 1);
            }
        } else if (!sqlite || separated) {
            QStringList any;
            for (const QString &c : ReceiptSearch::searchedTexts())
                any.append(dialect.containsText(c, QStringLiteral("search")));
            where.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
            params.insert(QStringLiteral("search"), filter.search);
        } else {
            ReceiptSearch::SearchPlan plan;
            if (!ReceiptSearch::planSearch(filter.search, commonHits, &plan, error))
                return false;
            if (plan.estimate == 0) {
                lq->none = true;
                return true;
            }
            if (plan.estimate <= commonHits) {
                // Few receipts: all of them at once from the index, in the list's order.
                for (QString &w : where)
                    w.prepend(QStringLiteral("m."));
                where.prepend(QStringLiteral("tb_ReceiptText MATCH :match"));
                params.insert(QStringLiteral("match"), plan.match);
                lq->idList = true;
                lq->from = QStringLiteral("tb_ReceiptText CROSS JOIN tb_ReceiptMain AS m ON m.ID = tb_ReceiptText.rowid");
                lq->prefix = QStringLiteral("m.");
            } else {
                // Most receipts: the list is read in its order, each row checked, and
                // counted once the first screen is shown.
                const QString contains = ReceiptSearch::ensureContainsFunction()
                    ? QStringLiteral("lirvane_contains(%1, :text)")
                    : QStringLiteral("instr(%1, :text) > 0");
                where.append(contains.arg(
                    QStringLiteral("(SELECT Body FROM tb_ReceiptText WHERE rowid = tb_ReceiptMain.ID)")));
                params.insert(QStringLiteral("text"), plan.folded);
                if (indexed && where.size() == 1) {
                    lq->deferCount = true;
                    lq->sliced = true;
                    lq->countSql = QStringLiteral("SELECT count(*) FROM tb_ReceiptText WHERE rowid > :lo AND "
                                                  "rowid <= :hi AND ") +
                                   contains.arg(QStringLiteral("Body"));
                    lq->countParams = {{QStringLiteral("text"), plan.folded}};
                }
            }
        }
    }
    if (!where.isEmpty())
        lq->where = QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Without an index for the order, every id is sorted once.
    if (!indexed)
        lq->idList = true;
    if (!lq->deferCount) {
        lq->countSql = QStringLiteral("SELECT count(*) FROM %1%2").arg(lq->from, lq->where);
        lq->countParams = params;
        // The server counts millions of receipts in seconds: the first screen comes first.
        if (!sqlite && !lq->idList) {
            if (span < 0 && !serverSpan(&span, error))
                return false;
            lq->deferCount = span > commonHits;
        }
    }
    return true;
}

} // namespace lirvane
