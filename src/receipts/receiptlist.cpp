/*
 * Lists receipts for the history window. planList turns a ReceiptFilter and a sort column into
 * SQL: a date range plus a search made through a full-text MATCH, an ordered scan with a substring
 * check, or LIKE/containsText on other databases. It also decides whether every id is fetched at
 * once or pages are read by keyset. ReceiptListModel::list runs the plan, sets the count (for very
 * common searches later, in idle slices) and resets the model. row() then loads pages on demand
 * into a bounded cache. ReceiptCursor and ReceiptStreamModel at the end run one ordered statement
 * over the same plan for exports.
 */
#include "receiptlist.h"

#include "database.h"
#include "records.h"

#include <QColor>
#include <QFont>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace lirvane {

namespace {

// A page is a screen of a maximised window: the first screen reads one page.
constexpr qsizetype kPageSize = 40;
// m_pages is built with this as its capacity, so at most 64 pages of 40 rows (2560 rows) are
// cached. A dropped page is read again when it is next needed.
constexpr int kCachedPages = 64;
// Beyond this many receipts found, a search reads its first screen by an ordered scan
// and counts afterwards: sorting every hit would cost more than scanning for a screenful.
qint64 commonHits = 20000;
// Receipts a common text is counted in per slice of idle time.
constexpr qint64 kCountSlice = 50000;
// The newest receipts a search looks at to judge how common its text is.
constexpr int kSample = 200;

// The filters compare ReceiptDate against this text. The bound is the start of the day, so a day
// filter spans from that midnight up to, but not including, the next.
QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}


// '%', '_' and the escape character lose their meaning in a LIKE pattern.
QString likeContaining(const QString &text)
{
    // For example, "5%_off" becomes "%5\%\_off%". The backslash matches the ESCAPE '\' that
    // planList writes.
    QString escaped = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

// lirvane_contains(body, text): whether text occurs in body, byte for byte.
void containsFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *body = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bodySize = sqlite3_value_bytes(argv[0]);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int textSize = sqlite3_value_bytes(argv[1]);
    // A NULL in either argument gives 0 rather than SQL NULL, so a receipt without indexed text
    // simply fails the check. An empty text matches every non-null body.
    if (!body || !text) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The byte counts are taken after sqlite3_value_text, so they describe the UTF-8 form of each
    // value.
    const std::string_view haystack(body, size_t(bodySize));
    sqlite3_result_int(context,
                       haystack.find(std::string_view(text, size_t(textSize))) != std::string_view::npos);
}

// Makes lirvane_contains known to the program's connection, once: registering again
// would expire every statement the connection has prepared. A plain substring search is
// several times faster than LIKE, which decodes every candidate position character by
// character.
bool ensureContains(sqlite3 *db)
{
    sqlite3_stmt *probe = nullptr;
    // Preparing a call succeeds only if the function is already registered, so this probe decides
    // without registering again.
    if (sqlite3_prepare_v2(db, "SELECT lirvane_contains('', '')", -1, &probe, nullptr) == SQLITE_OK) {
        sqlite3_finalize(probe);
        return true;
    }
    // The deterministic and innocuous flags let SQLite use the function anywhere in a query. If
    // registration fails, planList falls back to instr().
    return sqlite3_create_function_v2(db, "lirvane_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      containsFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Binds every named value of `params` that the statement uses, by its type.
bool bindAll(sqlite3_stmt *stmt, const Params &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // A name the statement does not use gives index 0 and is skipped, so one Params map can
        // serve statements that use only part of it.
        const int i = sqlite3_bind_parameter_index(stmt, (QLatin1Char(':') + it.key()).toUtf8().constData());
        if (i == 0)
            continue;
        int rc;
        // Int and LongLong bind as 64-bit integers, Double as a real, and a null QVariant as NULL.
        // Anything else binds as the UTF-8 text of toString().
        switch (it.value().typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            rc = sqlite3_bind_int64(stmt, i, it.value().toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, i, it.value().toDouble());
            break;
        default: {
            if (it.value().isNull()) {
                rc = sqlite3_bind_null(stmt, i);
                break;
            }
            const QByteArray bytes = it.value().toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `bytes` is
            // destroyed at the end of this block.
            rc = sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        }
        // The first bind error stops the loop; callers that report errors read the message from
        // sqlite3_errmsg.
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// A value of the current row as Qt's driver gives it.
QVariant columnValue(sqlite3_stmt *stmt, int c)
{
    // Used for the sort key, which is bound back as :key in the next page's condition, so its type
    // must survive the round trip through bindAll.
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, c));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)),
                                 sqlite3_column_bytes(stmt, c));
    }
}

// Runs a statement on the program's connection through the library itself and hands each
// row to `row`. False when the statement fails.
bool eachRow(sqlite3 *db, const QString &sql, const Params &params, const std::function<void(sqlite3_stmt *)> &row)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // Preparing and binding both feed ok, and a failure in either skips stepping. sqlite3_finalize
    // still runs, since it accepts a null statement.
    bool ok = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) == SQLITE_OK &&
              bindAll(stmt, params);
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(stmt);
    sqlite3_finalize(stmt);
    // True only when stepping reached SQLITE_DONE. An error midway returns false after some rows
    // were already handed to `row`.
    return ok && rc == SQLITE_DONE;
}

int interruptCallback(void *handler)
{
    // A non-zero return makes SQLite abort the running statement, whose step then fails with an
    // interrupt. fetchIds passes the caller's function as handler.
    return (*static_cast<const std::function<bool()> *>(handler))() ? 1 : 0;
}

// The first column of every row as an id. On SQLite the rows are stepped through the
// library directly: a list of a million receipts is a million rows.
bool fetchIds(const QString &sql, const Params &params, QList<qint64> *out, QString *error,
              const std::function<bool()> &interrupt = {})
{
    // out is emptied first and again on every failure, so callers never see a partial list.
    out->clear();
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    if (!db) {
        QSqlQuery q;
        if (!runQuery(q, sql, params, error))
            return false;
        while (q.next())
            out->append(q.value(0).toLongLong());
        // q.next() returns false both at the end and on an error; lastError tells the two apart.
        if (q.lastError().isValid()) {
            if (error)
                *error = q.lastError().text();
            out->clear();
            return false;
        }
        return true;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // The message is read before finalize, while it still describes the failed prepare, bind or
    // step.
    auto fail = [&] {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        out->clear();
        return false;
    };
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return fail();
    if (!bindAll(stmt, params))
        return fail();
    // A sort of a million rows happens in the first step: the handler is asked while
    // the library works.
    if (interrupt)
        sqlite3_progress_handler(db, 20000, interruptCallback,
                                 const_cast<std::function<bool()> *>(&interrupt));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out->append(sqlite3_column_int64(stmt, 0));
    // The handler fires every 20000 virtual-machine steps, so a long sort can stop before its
    // first row. It is removed right after stepping because it points at `interrupt`, which lives
    // only for this call.
    if (interrupt)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc != SQLITE_DONE)
        return fail();
    sqlite3_finalize(stmt);
    return true;
}

} // namespace

ReceiptFilter ReceiptFilter::forIndex(int index, const QDate &today)
{
    // Index 1 means today and 2 the current month; anything else, including 0, means no date
    // limit.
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
    // The range is half-open: from the start of the day up to, but not including, the start of the
    // next day.
    return {dateText(date), dateText(date.addDays(1)), QString()};
}

ReceiptFilter ReceiptFilter::month(const QDate &date)
{
    // Starting at the first of the month makes month() of any day cover the whole month, up to the
    // first of the next.
    const QDate first(date.year(), date.month(), 1);
    return {dateText(first), dateText(first.addMonths(1)), QString()};
}

std::optional<ReceiptFilter> ReceiptFilter::days(const QDate &first, const QDate &last)
{
    // Invalid dates or a reversed range give nothing, while first == last gives that one day.
    if (!first.isValid() || !last.isValid() || last < first)
        return std::nullopt;
    return ReceiptFilter{dateText(first), dateText(last.addDays(1)), QString()};
}

ReceiptFilter ReceiptFilter::containing(const QString &text)
{
    return {QString(), QString(), text};
}


namespace {

// Quoted as an FTS5 string: the tokenizer makes its trigrams a phrase.
QString ftsString(QString text)
{
    // FTS5 escapes a quote inside a string by doubling it, so ab"c becomes "ab""c".
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The first text after all texts beginning with `prefix`: its last character plus one.
// Empty when there is none.
QString prefixEnd(const QString &prefix)
{
    // Works on code points so that a last character outside the BMP is raised as one unit. For
    // example, "ab" gives "ac", the exclusive upper bound of the term range.
    QList<uint> u = prefix.toUcs4();
    // 0x10FFFF has no successor, and the caller then uses only the lower bound.
    if (u.isEmpty() || u.last() >= 0x10FFFF)
        return QString();
    uint next = u.last() + 1;
    // D800 to DFFF are surrogate code points, not characters, so the successor skips ahead to
    // E000.
    if (next >= 0xD800 && next <= 0xDFFF)
        next = 0xE000;
    u.last() = next;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(u.constData()), u.size());
}

// How a search text is looked up in the full-text index.
struct SearchPlan
{
    QString folded;   // the text as the index holds its letters
    QString match;    // the FTS5 query: a phrase, or the trigrams beginning with the text
    qint64 estimate = 0; // about how many receipts hold it; 0 when none does
};

// Fills a SearchPlan from the SQLite full-text table tb_ReceiptText. A text of three or more
// characters becomes one phrase whose hits are counted up to commonHits + 1. A shorter text is
// judged from a sample of the newest bodies and, if it is not common, becomes an OR of every
// vocabulary term that starts with it. planList calls this only when a SQLite handle exists.
bool planSearch(const QString &text, SearchPlan *plan, QString *error)
{
    // Folded as the index was folded by SQLite's lower(), which folds ASCII letters only.
    plan->folded = text;
    // Only A–Z are changed, so "ÄBc" becomes "Äbc", matching bodies whose letters went through
    // lower().
    for (QChar &c : plan->folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    const auto failed = [&] {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    };
    const QList<uint> chars = plan->folded.toUcs4();
    // A trigram phrase needs at least three characters to form one trigram.
    if (chars.size() >= 3) {
        // The phrase's own hits, counted no further than the point where it is common.
        plan->match = ftsString(plan->folded);
        // The LIMIT stops counting at commonHits + 1, enough to show the text is common without
        // counting every hit. With 20000 the estimate never exceeds 20001.
        if (!eachRow(db,
                     QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM tb_ReceiptText WHERE "
                                    "tb_ReceiptText MATCH :match LIMIT %1)")
                         .arg(commonHits + 1),
                     {{QStringLiteral("match"), plan->match}},
                     [plan](sqlite3_stmt *stmt) { plan->estimate = sqlite3_column_int64(stmt, 0); }))
            return failed();
        return true;
    }
    // How common a short text is, from its share of the newest receipts: the index's own
    // statistics would read the whole list of every trigram involved, which for a common
    // character is most of the index.
    qint64 found = 0, sampled = 0, newest = 0;
    // One statement returns three numbers: how many of the newest kSample bodies contain the text,
    // how many bodies were sampled, and the highest rowid.
    if (!eachRow(db,
                 QStringLiteral("SELECT ifnull(sum(instr(Body, :text) > 0), 0), count(*), "
                                "(SELECT ifnull(max(rowid), 0) FROM tb_ReceiptText) FROM "
                                "(SELECT Body FROM tb_ReceiptText ORDER BY rowid DESC LIMIT %1)")
                     .arg(kSample),
                 {{QStringLiteral("text"), plan->folded}}, [&](sqlite3_stmt *stmt) {
                     found = sqlite3_column_int64(stmt, 0);
                     sampled = sqlite3_column_int64(stmt, 1);
                     newest = sqlite3_column_int64(stmt, 2);
                 }))
        return failed();
    // Scales the sample's share to the table, taking the highest rowid as its size. For example,
    // 50 hits in 200 sampled with a highest rowid of 400000 gives 50 × 400000 / 200 = 100000. An
    // empty table gives 0.
    plan->estimate = sampled > 0 ? found * newest / sampled : 0;
    // A common short text leaves match empty, because planList then scans with a substring check
    // and needs no term list.
    if (plan->estimate > commonHits)
        return true;
    // Every character of an indexed text begins a trigram, so a text of one or two
    // characters is found through the trigrams that begin with it.
    const QString end = prefixEnd(plan->folded);
    Params params = {{QStringLiteral("lo"), plan->folded}};
    // Terms compare as text, so the range from folded up to prefixEnd covers the terms that start
    // with the text. The startsWith check below drops any term that only sorts inside the range.
    QString sql = QStringLiteral("SELECT term FROM tb_ReceiptTextVocab WHERE term >= :lo");
    if (!end.isEmpty()) {
        sql += QStringLiteral(" AND term < :hi");
        params.insert(QStringLiteral("hi"), end);
    }
    QStringList terms;
    const QByteArray prefix = plan->folded.toUtf8();
    if (!eachRow(db, sql, params, [&](sqlite3_stmt *stmt) {
            const QByteArrayView term(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                      sqlite3_column_bytes(stmt, 0));
            if (term.startsWith(prefix))
                terms.append(ftsString(QString::fromUtf8(term)));
        }))
        return failed();
    // No term means no trigram starts with the text, so nothing can match. Otherwise the estimate
    // is at least 1, because a sample with zero hits does not prove there are none.
    plan->estimate = terms.isEmpty() ? 0 : std::max<qint64>(plan->estimate, 1);
    // A receipt containing any trigram that begins with the text contains the text itself, so the
    // quoted terms are joined with OR.
    plan->match = terms.join(QStringLiteral(" OR "));
    return true;
}

// A default sort (-1) or a sort on the number column follows ReceiptNO descending; only an
// explicit descending sort on ColNumber turns it ascending. For example, -1 gives true, ColNumber
// ascending gives true, and ColNumber descending gives false.
bool descendingFor(int sortColumn, Qt::SortOrder order)
{
    // The running number follows the listing, newest number first.
    if (sortColumn <= ReceiptListModel::ColNumber)
        return !(sortColumn == ReceiptListModel::ColNumber && order == Qt::DescendingOrder);
    return order == Qt::DescendingOrder;
}

// A sort on the sequence number, or no sort, uses ReceiptNO, because the sequence number is only a
// row position.
QString sortExpressionFor(int sortColumn)
{
    return sortColumn <= ReceiptListModel::ColNumber ? QStringLiteral("ReceiptNO")
                                                     : ReceiptListModel::columnName(sortColumn);
}

QString orderByFor(int sortColumn, Qt::SortOrder order, bool reversed, const QString &prefix = QString())
{
    // `reversed` flips the direction so a page can be read backwards; loadPage turns the rows
    // round again afterwards.
    const bool desc = descendingFor(sortColumn, order) != reversed;
    const QString dir = desc ? QStringLiteral("DESC") : QStringLiteral("ASC");
    // Missing values come first in ascending order, as SQLite has them; PostgreSQL is told.
    const QString nulls = Database::instance().dialect().kind() == Dialect::SQLite ? QString()
        : desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    // ID is always the second key, in the same direction, so rows with equal sort values keep a
    // fixed order that page bounds can rely on. For example, Total descending on PostgreSQL gives
    // "Total DESC NULLS LAST, ID DESC".
    return QStringLiteral("%1%2 %3%4, %1ID %3").arg(prefix, sortExpressionFor(sortColumn), dir, nulls);
}

// How the receipts of a filter are read.
struct ListQuery
{
    bool none = false;   // nothing can match
    bool idList = false; // every id at once, rather than page by page
    QString from = QStringLiteral("tb_ReceiptMain");
    QString prefix;      // before the columns of tb_ReceiptMain in `from`
    QString where;       // " WHERE …" or empty
    Params params;
    // When set, the count is left to idle-time slices after the first page, and countSql counts
    // tb_ReceiptText over rowid ranges from :lo to :hi.
    bool deferCount = false;
    // The counting statement and its parameters, kept on the model for the deferred slices.
    QString countSql;
    Params countParams;
};

// Builds the date bounds first, then the search, then the id-list and count choices. On SQLite a
// search without the separator goes through planSearch. A search containing the separator, or any
// search on a server without the trigram index, uses containsText on each searched column.
bool planList(const ReceiptFilter &filter, int sortColumn, ListQuery *lq, QString *error)
{
    const Dialect &dialect = Database::instance().dialect();
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    const bool indexed = ReceiptListModel::isIndexedSort(sortColumn);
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
        if (!db && !filter.search.contains(QChar(ReceiptSearch::kSeparator)) && ReceiptSearch::hasTrigramIndex()) {
            where.append(QStringLiteral("%1 LIKE lower(:search) ESCAPE '\\'").arg(ReceiptSearch::trigramBody()));
            // The pattern from likeContaining is lowered in SQL and matched against the trigram
            // body expression.
            params.insert(QStringLiteral("search"), likeContaining(filter.search));
        } else if (!db || filter.search.contains(QChar(ReceiptSearch::kSeparator))) {
            // One containsText per searched column, joined with OR inside parentheses so that the
            // date conditions still combine with AND against the whole group.
            QStringList any;
            for (const QString &c : ReceiptSearch::searchedTexts())
                any.append(dialect.containsText(c, QStringLiteral("search")));
            where.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
            params.insert(QStringLiteral("search"), filter.search);
        } else {
            SearchPlan plan;
            if (!planSearch(filter.search, &plan, error))
                return false;
            // An estimate of 0 means no receipt can match, so the list is empty and no statement
            // runs.
            if (plan.estimate == 0) {
                lq->none = true;
                return true;
            }
            if (plan.estimate <= commonHits) {
                // Few receipts: all of them at once from the index, in the list's order.
                for (QString &w : where)
                    w.prepend(QStringLiteral("m."));
                where.prepend(QStringLiteral("tb_ReceiptText MATCH :match"));
                // The date conditions now carry the alias m used in `from`, and the MATCH
                // condition comes first.
                params.insert(QStringLiteral("match"), plan.match);
                lq->idList = true;
                // CROSS JOIN keeps SQLite's join order, so the few index hits drive the lookup of
                // each receipt by ID.
                lq->from = QStringLiteral("tb_ReceiptText CROSS JOIN tb_ReceiptMain AS m ON m.ID = tb_ReceiptText.rowid");
                lq->prefix = QStringLiteral("m.");
            } else {
                // Most receipts: the list is read in its order, each row checked, and
                // counted once the first screen is shown.
                const QString contains = ensureContains(db) ? QStringLiteral("lirvane_contains(%1, :text)")
                                                            : QStringLiteral("instr(%1, :text) > 0");
                where.append(contains.arg(
                    QStringLiteral("(SELECT Body FROM tb_ReceiptText WHERE rowid = tb_ReceiptMain.ID)")));
                // The body is looked up per receipt by rowid = ID, so the check runs only on the
                // rows the ordered scan reaches. :text holds the folded text because the index
                // stores folded bodies.
                params.insert(QStringLiteral("text"), plan.folded);
                // Deferring is possible only for an indexed order with the search as the only
                // condition, because a count over tb_ReceiptText alone could not apply a date
                // bound.
                if (indexed && where.size() == 1) {
                    lq->deferCount = true;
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
    // The normal count uses the same FROM, WHERE and parameters as the list, so the count and the
    // rows agree.
    if (!lq->deferCount) {
        lq->countSql = QStringLiteral("SELECT count(*) FROM %1%2").arg(lq->from, lq->where);
        lq->countParams = params;
    }
    return true;
}

} // namespace

ReceiptListModel::ReceiptListModel(QObject *parent)
    : QAbstractTableModel(parent), m_headers(defaultHeaders()), m_pages(kCachedPages)
{
}

ReceiptListModel::~ReceiptListModel() = default;

const QStringList &ReceiptListModel::defaultHeaders()
{
    // Header i labels model column i; headerData and setHeaderData index this list by section.
    static const QStringList h = {
        QStringLiteral("序号"),     QStringLiteral("收据编号"), QStringLiteral("开单日期"),
        QStringLiteral("合计金额"), QStringLiteral("学生编号"), QStringLiteral("学生姓名"),
        QStringLiteral("学生电话"), QStringLiteral("父亲电话"), QStringLiteral("母亲电话"),
        QStringLiteral("微信"),     QStringLiteral("QQ"),       QStringLiteral("Email"),
        QStringLiteral("身份证号"), QStringLiteral("现在住址"), QStringLiteral("学校信息"),
        QStringLiteral("班級信息"), QStringLiteral("上课内容"), QStringLiteral("上课老师"),
        QStringLiteral("上课时间"), QStringLiteral("上课地点"), QStringLiteral("付款方式"),
        QStringLiteral("会计"),     QStringLiteral("复核"),     QStringLiteral("出纳"),
        QStringLiteral("收据备注"), QStringLiteral("作废"),     QStringLiteral("作废原因")};
    return h;
}

QString ReceiptListModel::columnName(int column)
{
    // The index is the model column. ColNumber has an empty name, then come ReceiptNO,
    // ReceiptDate, Total, the columns of TStudent::columns() in their order, and then the rest of
    // the receipt's columns.
    static const QStringList names = [] {
        QStringList l = {QString(), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
                         QStringLiteral("Total")};
        l += TStudent::columns();
        l += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
              QStringLiteral("Cashier"), QStringLiteral("Remark"), QStringLiteral("Voided"),
              QStringLiteral("VoidReason")};
        return l;
    }();
    // value() gives an empty name for a column outside the list, for example -1.
    return names.value(column);
}

namespace {
// A function-local static, so setVoidedLabel changes the text that every model shows.
QString &voidedLabel()
{
    static QString label = QStringLiteral("已作废");
    return label;
}
} // namespace

QString ReceiptListModel::voidedText(QStringView stored)
{
    // Empty or "0" means not void; any other stored value shows the label.
    return stored.isEmpty() || stored == u"0" ? QString() : voidedLabel();
}

void ReceiptListModel::setVoidedLabel(const QString &label)
{
    voidedLabel() = label;
}

void ReceiptListModel::setCommonSearchThreshold(qint64 receipts)
{
    // Changes the threshold that planSearch and planList read for every later listing.
    commonHits = receipts;
}

bool ReceiptListModel::isIndexedSort(int column)
{
    // ColReceiptNO and below (including ColNumber and -1), the date, the student name and the
    // total are the indexed sorts. Any other column makes planList fetch and sort every id.
    return column <= ColReceiptNO || column == ColReceiptDate || column == ColStudentName ||
           column == ColTotal;
}

bool ReceiptListModel::setFilter(const ReceiptFilter &filter, QString *error)
{
    // The new filter is set before listing because list() reads m_filter.
    const ReceiptFilter previous = m_filter;
    m_filter = filter;
    QString err;
    if (list(&err))
        return true;
    // Failure with an empty error means list() was interrupted and returned before resetting, so
    // the old filter is restored to match the rows still shown.
    if (err.isEmpty())
        m_filter = previous; // interrupted: the list stays as it was
    if (error)
        *error = err;
    return false;
}

bool ReceiptListModel::refresh(QString *error)
{
    return list(error);
}

void ReceiptListModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    const int previousColumn = m_sortColumn;
    const Qt::SortOrder previousOrder = m_sortOrder;
    m_sortColumn = column;
    m_sortOrder = order;
    // Before the first listing only the order is remembered, and the first list() uses it.
    if (!m_listed)
        return;
    QString error;
    // As in setFilter, only an interruption (no error text) restores the old order. A real error
    // keeps the new order with an empty list.
    if (!list(&error) && error.isEmpty()) {
        m_sortColumn = previousColumn;
        m_sortOrder = previousOrder;
    }
}

bool ReceiptListModel::descending() const
{
    return descendingFor(m_sortColumn, m_sortOrder);
}

QString ReceiptListModel::sortExpression() const
{
    return sortExpressionFor(m_sortColumn);
}

QString ReceiptListModel::orderBy(bool reversed) const
{
    return orderByFor(m_sortColumn, m_sortOrder, reversed);
}

// Plans first, then fetches either every id or the count, and only then resets the model. An
// interrupted fetch therefore leaves the model and its current rows untouched.
bool ReceiptListModel::list(QString *error)
{
    ListQuery lq;
    QString err;
    bool ok = planList(m_filter, m_sortColumn, &lq, &err);
    QList<qint64> ids;
    qsizetype count = 0;
    if (ok && !lq.none && lq.idList) {
        bool interrupted = false;
        std::function<bool()> interrupt;
        // The wrapper records whether the caller's function asked to stop, so a failure from an
        // interrupt can be told apart from a database error.
        if (m_interrupt)
            interrupt = [this, &interrupted] { return interrupted = m_interrupt(); };
        ok = fetchIds(QStringLiteral("SELECT %1ID FROM %2%3 ORDER BY %4")
                          .arg(lq.prefix, lq.from, lq.where, orderByFor(m_sortColumn, m_sortOrder, false, lq.prefix)),
                      lq.params, &ids, &err, interrupt);
        // Returns before beginResetModel with an empty error, which callers treat as an
        // interruption.
        if (!ok && interrupted) {
            if (error)
                error->clear();
            return false;
        }
        count = ids.size();
    } else if (ok && !lq.none && !lq.deferCount) {
        // A deferred count skips this step; its count is set from the first page further down.
        if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
            ok = eachRow(db, lq.countSql, lq.countParams,
                         [&count](sqlite3_stmt *stmt) { count = sqlite3_column_int64(stmt, 0); });
            if (!ok)
                err = QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            QSqlQuery q;
            q.setForwardOnly(true);
            // ok requires both that the query runs and that it returns its one row.
            ok = runQuery(q, lq.countSql, lq.countParams, &err) && q.next();
            count = ok ? q.value(0).toLongLong() : 0;
        }
    }

    beginResetModel();
    m_pages.clear();
    m_first.clear();
    m_last.clear();
    m_listed = true;
    // A plan that matches nothing is served as an id list with no ids, so no row needs a query.
    m_idList = lq.none || lq.idList;
    m_ids = ok ? ids : QList<qint64>();
    m_where = lq.where;
    m_params = lq.params;
    // A failed plan or fetch shows an empty list, and the message goes to m_error.
    m_count = ok ? count : 0;
    m_countPending = false;
    m_countSql = lq.countSql;
    m_countParams = lq.countParams;
    if (ok && lq.deferCount) {
        // The first page tells whether there is more than a screen to count.
        m_count = kPageSize;
        // m_count was set to a full page just above so that loadPage asks for 40 rows; the rows
        // actually found then become the count.
        const Page *first = loadPage(0);
        m_count = std::count_if(first->cbegin(), first->cend(), [](const Row &r) { return !r.cells.isEmpty(); });
        // The page was padded with empty rows to 40 and stored with its bounds, so it is dropped
        // and the view reads it again.
        m_pages.clear();
        m_first.clear();
        m_last.clear();
        // Only a full page can have more rows after it. For example, 12 hits make the count 12,
        // and that count is final.
        m_countPending = m_count == kPageSize;
    }
    m_error = ok ? QString() : err;
    endResetModel();
    if (m_countPending) {
        // Counted a slice at a time while the program is idle, so typing goes on; the
        // next listing drops what is left.
        m_counted = 0;
        // Deferred counting starts at rowid 0 and goes up to the highest rowid found now.
        m_countNext = 0;
        m_countEnd = 0;
        QSqlQuery q;
        if (runQuery(q, QStringLiteral("SELECT ifnull(max(rowid), 0) FROM tb_ReceiptText"), {}, nullptr) && q.next())
            m_countEnd = q.value(0).toLongLong();
        // A new generation makes any slices left from an earlier count stop at their next turn.
        const quint64 generation = ++m_countGeneration;
        // singleShot(0) runs the slice once the event loop is free.
        QTimer::singleShot(0, this, [this, generation] { countSlice(generation); });
    }
    if (!ok && error)
        *error = err;
    return ok;
}

// Counts the matching bodies with rowid greater than m_countNext and at most m_countNext +
// kCountSlice, and returns true while rowids remain below m_countEnd. For example, with m_countEnd
// at 120000 the slices cover 0–50000, 50000–100000 and 100000–150000, then stop.
bool ReceiptListModel::countOneSlice()
{
    Params params = m_countParams;
    params.insert(QStringLiteral("lo"), m_countNext);
    params.insert(QStringLiteral("hi"), m_countNext + kCountSlice);
    QSqlQuery q;
    q.setForwardOnly(true);
    QString err;
    if (!runQuery(q, m_countSql, params, &err) || !q.next()) {
        // A failed slice ends counting, and completeCount then reports what was counted so far.
        m_error = err;
        return false;
    }
    m_counted += q.value(0).toLongLong();
    m_countNext += kCountSlice;
    return m_countNext < m_countEnd;
}

void ReceiptListModel::countSlice(quint64 generation)
{
    // Callbacks from an older listing, or from a count already completed, do nothing.
    if (!m_countPending || generation != m_countGeneration)
        return;
    if (countOneSlice())
        QTimer::singleShot(0, this, [this, generation] { countSlice(generation); });
    else
        completeCount();
}

// Runs all remaining slices at once, for a caller that needs the full count immediately.
void ReceiptListModel::finishCount()
{
    if (!m_countPending)
        return;
    while (countOneSlice()) {
    }
    completeCount();
}

void ReceiptListModel::completeCount()
{
    m_countPending = false;
    // Bumping the generation cancels any slice still queued.
    ++m_countGeneration;
    // Rows are only ever added. The shown count came from the first page, so a larger total
    // appends rows from m_count to m_counted − 1; for example, 40 to 2999 when 3000 are counted.
    if (m_counted > m_count) {
        beginInsertRows({}, int(m_count), int(m_counted - 1));
        m_count = m_counted;
        endInsertRows();
    }
    // counted is emitted even when the count did not grow.
    emit counted(int(m_count));
}

QList<ReceiptListModel::Row> ReceiptListModel::readRows(const QString &sql, const Params &params) const
{
    QList<Row> rows;
    // A screenful of rows, read straight from the library on SQLite.
    if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
        eachRow(db, sql, params, [&rows](sqlite3_stmt *stmt) {
            Row r;
            // Result column 0 is ID and column 1 the sort key, so model column c sits at result
            // index c + 1, in the order selectedColumns builds.
            r.id = sqlite3_column_int64(stmt, 0);
            r.key = columnValue(stmt, 1);
            r.cells.resize(ColumnCount);
            for (int c = ColReceiptNO; c < ColumnCount; ++c)
                r.cells[c] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c + 1)),
                                               sqlite3_column_bytes(stmt, c + 1));
            // The total is parsed to fen for SortRole and rewritten with two decimals for display.
            // An unparsable total is shown as stored.
            r.total = parseAmount(r.cells.at(ColTotal));
            if (r.total)
                r.cells[ColTotal] = formatAmount(*r.total);
            rows.append(std::move(r));
        });
        return rows;
    }
    QSqlQuery q;
    q.setForwardOnly(true);
    // A failing query gives no rows and no message, and the page then shows empty lines.
    if (!runQuery(q, sql, params, nullptr))
        return rows;
    while (q.next()) {
        Row r;
        r.id = q.value(0).toLongLong();
        r.key = q.value(1);
        r.cells.resize(ColumnCount);
        for (int c = ColReceiptNO; c < ColumnCount; ++c)
            r.cells[c] = q.value(c + 1).toString();
        r.total = parseAmount(r.cells.at(ColTotal));
        if (r.total)
            r.cells[ColTotal] = formatAmount(*r.total);
        rows.append(r);
    }
    return rows;
}

namespace {

// The key expression is selected right after ID so each row carries the value the next page uses
// as its bound.
QString selectedColumns(const QString &key)
{
    QStringList columns = {QStringLiteral("ID"), key};
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(ReceiptListModel::columnName(c));
    return columns.join(QStringLiteral(", "));
}

} // namespace

ReceiptListModel::Page *ReceiptListModel::loadIdPage(qsizetype page) const
{
    // Page p covers ids p × 40 up to (p + 1) × 40, with the last page shorter. For example, page 2
    // of 95 ids covers indexes 80 to 94.
    const qsizetype first = page * kPageSize;
    const qsizetype last = std::min<qsizetype>(first + kPageSize, m_ids.size());
    QStringList holders;
    Params params;
    for (qsizetype i = first; i < last; ++i) {
        // Each id gets its own placeholder, :i0, :i1 and so on, bound through Params rather than
        // written into the SQL.
        const QString name = QStringLiteral("i%1").arg(i - first);
        holders.append(QLatin1Char(':') + name);
        params.insert(name, m_ids.at(i));
    }
    QHash<qint64, Row> found;
    if (!holders.isEmpty()) {
        const QList<Row> read = readRows(QStringLiteral("SELECT %1 FROM tb_ReceiptMain WHERE ID IN (%2)")
                                             .arg(selectedColumns(sortExpression()), holders.join(QStringLiteral(", "))),
                                         params);
        // IN returns rows in no set order, so they are matched back to m_ids by id to keep the
        // listing's order.
        for (const Row &r : read)
            found.insert(r.id, r);
    }
    auto *rows = new Page;
    rows->reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
        // A receipt deleted since the listing keeps its line, empty.
        Row r = found.value(m_ids.at(i));
        r.id = m_ids.at(i);
        rows->append(r);
    }
    // The cache takes ownership and may delete the page when other pages are inserted.
    m_pages.insert(page, rows);
    return rows;
}

// Without an id list, a page is read by keyset from a neighbour's bound when one is known, or else
// by LIMIT and OFFSET from the nearer end.
ReceiptListModel::Page *ReceiptListModel::loadPage(qsizetype page) const
{
    if (m_idList)
        return loadIdPage(page);
    const qsizetype first = page * kPageSize;
    // The last page asks only for what remains of m_count. For example, with m_count 95, page 2
    // wants 15 rows.
    const qsizetype wanted = std::min<qsizetype>(kPageSize, m_count - first);
    const QString key = sortExpression();
    Params params = m_params;
    QString bound;
    bool reversed = false;
    qsizetype offset = 0;
    // Rows after `b` in the scan's direction, by the sort key and then ID.
    const auto after = [&](const Bound &b, bool scanDescending) {
        params.insert(QStringLiteral("kid"), b.id);
        // NULL keys sort first. Scanning down from a NULL key stays among NULLs with a smaller ID;
        // scanning up takes NULLs with a larger ID and then every non-NULL key.
        if (b.key.isNull())
            return scanDescending ? QStringLiteral("(%1 IS NULL AND ID < :kid)").arg(key)
                                  : QStringLiteral("((%1 IS NULL AND ID > :kid) OR %1 IS NOT NULL)").arg(key);
        params.insert(QStringLiteral("key"), b.key);
        // The form key <= bound AND (key < bound OR ID < kid) lets the first term use the sort
        // index. For example, descending after Total 100 with ID 7 reads Total 100 with an ID
        // below 7, then Totals below 100.
        return scanDescending ? QStringLiteral("(%1 <= :key AND (%1 < :key OR ID < :kid))").arg(key)
                              : QStringLiteral("(%1 >= :key AND (%1 > :key OR ID > :kid))").arg(key);
    };
    // Going forward uses the previous page's last row as the bound. Going back from the following
    // page uses its first row and reads in the opposite direction.
    if (page > 0 && m_last.contains(page - 1)) {
        bound = after(m_last.value(page - 1), descending());
    } else if (m_first.contains(page + 1)) {
        bound = after(m_first.value(page + 1), !descending());
        reversed = true;
    } else if (page > 0) {
        // A jump: counted from the nearer end.
        const qsizetype fromEnd = m_count - first - wanted;
        // For example, with 10000 rows, page 240 (rows 9600 to 9639) gives fromEnd = 360, which is
        // smaller than 9600, so the page is read backwards with OFFSET 360.
        reversed = fromEnd < first;
        offset = reversed ? fromEnd : first;
    }
    const auto select = [&](const QString &condition, const QString &order, qsizetype limit) {
        QString sql = QStringLiteral("SELECT %1 FROM tb_ReceiptMain").arg(selectedColumns(key));
        // A bound condition joins the list's own WHERE with AND, or becomes the WHERE when the
        // list has none.
        if (!m_where.isEmpty())
            sql += m_where + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
        else if (!condition.isEmpty())
            sql += QStringLiteral(" WHERE ") + condition;
        sql += QStringLiteral(" ORDER BY %1 LIMIT %2").arg(order).arg(limit);
        // Only a jump sets an offset; reads from a neighbour's bound use none.
        if (offset > 0)
            sql += QStringLiteral(" OFFSET %1").arg(offset);
        return readRows(sql, params);
    };
    QList<Row> read = wanted > 0 ? select(bound, orderBy(reversed), wanted) : QList<Row>();
    // Missing values sort first; a scan towards smaller values from a value reaches them
    // last, by a second read (one condition with OR would cost the index its order).
    const bool scanDescending = descending() != reversed;
    if (read.size() < wanted && scanDescending && !bound.isEmpty() && params.contains(QStringLiteral("key"))) {
        params.remove(QStringLiteral("key"));
        params.remove(QStringLiteral("kid"));
        // This second read takes the rows whose key is NULL, by ID in the scan's direction, for
        // whatever the first read left of `wanted`.
        read += select(QStringLiteral("%1 IS NULL").arg(key),
                       QStringLiteral("ID %1").arg(scanDescending ? QStringLiteral("DESC") : QStringLiteral("ASC")),
                       wanted - read.size());
    }
    // A backward read is turned round so that the page is in the list's order.
    if (reversed)
        std::reverse(read.begin(), read.end());
    // Bounds are kept only for complete pages, so a page cut short by deletions never serves as a
    // neighbour's bound.
    if (read.size() == wanted && !read.isEmpty()) {
        m_first.insert(page, {read.first().key, read.first().id});
        m_last.insert(page, {read.last().key, read.last().id});
    }
    // Receipts deleted since the count leave empty lines at the end.
    while (read.size() < wanted)
        read.append(Row());
    // m_pages takes ownership of the page.
    auto *rows = new Page(std::move(read));
    m_pages.insert(page, rows);
    return rows;
}

const ReceiptListModel::Row *ReceiptListModel::row(int r) const
{
    if (r < 0 || r >= m_count)
        return nullptr;
    // Row r lives on page r / 40 at index r % 40, and a page the cache dropped is loaded again.
    // For example, row 85 is row 5 of page 2.
    const qsizetype page = r / kPageSize;
    Page *rows = m_pages.object(page);
    if (!rows)
        rows = loadPage(page);
    const qsizetype i = r - page * kPageSize;
    return i < rows->size() ? &rows->at(i) : nullptr;
}

QString ReceiptListModel::receiptNO(int r) const
{
    const Row *x = row(r);
    return x ? x->cells.value(ColReceiptNO) : QString();
}

qint64 ReceiptListModel::receiptId(int r) const
{
    // With an id list the id is known without loading the page.
    if (m_idList)
        return r >= 0 && r < m_ids.size() ? m_ids.at(r) : 0;
    const Row *x = row(r);
    return x ? x->id : 0;
}

int ReceiptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_count);
}

int ReceiptListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}
QVariant ReceiptListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(column == ColTotal ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    case ReceiptIdRole:
        return receiptId(index.row());
    case Qt::DisplayRole:
    case Qt::EditRole:
    case SortRole: {
        // The sequence number comes from the position, so no row is read for it.
        if (column == ColNumber)
            return index.row() + 1;
        const Row *r = row(index.row());
        if (!r || r->cells.isEmpty())
            return QString();
        // SortRole gives the total in fen as an integer, so amounts sort by value rather than as
        // text.
        if (role == SortRole && column == ColTotal && r->total)
            return qint64(*r->total);
        // Display shows the void label, while SortRole keeps the stored flag.
        if (column == ColVoided && role != SortRole)
            return voidedText(r->cells.at(column));
        return r->cells.at(column);
    }
    // A void receipt stays in the list, greyed and struck through.
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        const Row *r = row(index.row());
        // Only void receipts get a colour and a font; other rows keep the view's defaults.
        if (!r || r->cells.isEmpty() || voidedText(r->cells.at(ColVoided)).isEmpty())
            return {};
        if (role == Qt::ForegroundRole)
            return QColor(Qt::gray);
        QFont f;
        f.setStrikeOut(true);
        return f;
    }
    default:
        return {};
    }
}

QVariant ReceiptListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_headers.at(section);
        // A first click on the number, date or total shows the newest or largest first.
        if (role == Qt::InitialSortOrderRole &&
            (section == ColReceiptNO || section == ColReceiptDate || section == ColTotal))
            return QVariant::fromValue(Qt::DescendingOrder);
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ReceiptListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                     int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // Lets callers relabel a column, and views learn of it through headerDataChanged.
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}


struct ReceiptCursor::Private
{
    // The cursor owns this statement; the destructor and each start finalize it.
    sqlite3_stmt *stmt = nullptr;
    std::optional<QSqlQuery> query; // other databases
    QByteArray values[ReceiptListModel::ColumnCount]; // held for the current row when read through Qt
    QByteArray total;
    QByteArrayView cells[ReceiptListModel::ColumnCount];
    qint64 id = 0;
    bool none = false;
    QString error;
};

ReceiptCursor::ReceiptCursor() : d(std::make_unique<Private>()) {}

// sqlite3_finalize accepts a null statement, so this also covers a cursor that never started.
ReceiptCursor::~ReceiptCursor()
{
    sqlite3_finalize(d->stmt);
}

// Uses planList and orderByFor, as the list does, so an export follows the list's rows in the
// list's order.
bool ReceiptCursor::start(const ReceiptFilter &filter, int sortColumn, Qt::SortOrder order, QString *error)
{
    sqlite3_finalize(d->stmt);
    d->stmt = nullptr;
    d->query.reset();
    d->error.clear();
    ListQuery lq;
    if (!planList(filter, sortColumn, &lq, &d->error)) {
        if (error)
            *error = d->error;
        return false;
    }
    d->none = lq.none;
    if (lq.none)
        return true;
    // ID at result index 0 puts model column c at index c, which is where next() reads it.
    QStringList columns = {lq.prefix + QStringLiteral("ID")};
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(lq.prefix + ReceiptListModel::columnName(c));
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                            .arg(columns.join(QStringLiteral(", ")), lq.from, lq.where,
                                 orderByFor(sortColumn, order, false, lq.prefix));
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    if (!db) {
        d->query.emplace();
        d->query->setForwardOnly(true);
        if (!runQuery(*d->query, sql, lq.params, &d->error)) {
            if (error)
                *error = d->error;
            return false;
        }
        return true;
    }
    const QByteArray text = sql.toUtf8();
    // When binding fails d->stmt stays set; the next start or the destructor finalizes it.
    bool ok = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &d->stmt, nullptr) == SQLITE_OK;
    ok = ok && bindAll(d->stmt, lq.params);
    if (!ok) {
        d->error = QString::fromUtf8(sqlite3_errmsg(db));
        if (error)
            *error = d->error;
        return false;
    }
    return true;
}

bool ReceiptCursor::next()
{
    if (d->none)
        return false;
    QByteArrayView totalText;
    if (d->stmt) {
        const int rc = sqlite3_step(d->stmt);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE)
                d->error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(d->stmt)));
            return false;
        }
        d->id = sqlite3_column_int64(d->stmt, 0);
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c) {
            // sqlite3_column_text returns null for a NULL cell, and that becomes an empty view.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(d->stmt, c));
            // The views point into SQLite's row and hold only until the next step.
            d->cells[c] = QByteArrayView(text, text ? sqlite3_column_bytes(d->stmt, c) : 0);
        }
    } else if (d->query) {
        if (!d->query->next()) {
            if (d->query->lastError().isValid())
                d->error = d->query->lastError().text();
            return false;
        }
        d->id = d->query->value(0).toLongLong();
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c) {
            d->values[c] = d->query->value(c).toString().toUtf8();
            d->cells[c] = d->values[c];
        }
    } else {
        return false;
    }
    // The total as the list shows it, with two decimals.
    const QByteArrayView stored = d->cells[ReceiptListModel::ColTotal];
    // Every total is parsed and rewritten with two decimals; one that parseAmount refuses stays as
    // stored.
    if (const auto fen = parseAmount(QString::fromUtf8(stored))) {
        d->total = formatAmount(*fen).toUtf8();
        d->cells[ReceiptListModel::ColTotal] = d->total;
    }
    return true;
}

qint64 ReceiptCursor::id() const
{
    return d->id;
}

QByteArrayView ReceiptCursor::utf8(int column) const
{
    return column > ReceiptListModel::ColNumber && column < ReceiptListModel::ColumnCount ? d->cells[column]
                                                                                          : QByteArrayView();
}

QString ReceiptCursor::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QString ReceiptCursor::error() const
{
    return d->error;
}

namespace {
constexpr int kKeptRows = 1000;
}

ReceiptStreamModel::ReceiptStreamModel(const ReceiptFilter &filter, int sortColumn, Qt::SortOrder order, int rows,
                                       const QStringList &headers, QObject *parent)
    : QAbstractTableModel(parent), m_filter(filter), m_sortColumn(sortColumn), m_sortOrder(order), m_rows(rows),
      m_headers(headers)
{
}

bool ReceiptStreamModel::start(QString *error)
{
    m_kept.clear();
    m_currentRow = -1;
    m_ended = false;
    // Started without refund marks, so data() turns the stored ColVoided flag into its label at
    // display time.
    return m_cursor.start(m_filter, m_sortColumn, m_sortOrder, error);
}

const QStringList *ReceiptStreamModel::cells(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    if (row < m_kept.size())
        return &m_kept.at(row);
    if (row == m_currentRow)
        return &m_current;
    if (row != m_currentRow + 1 || m_ended)
        return nullptr;
    if (!m_cursor.next()) {
        m_ended = true;
        return nullptr;
    }
    m_currentRow = row;
    m_current.resize(ReceiptListModel::ColumnCount);
    m_current[ReceiptListModel::ColNumber] = QString();
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        m_current[c] = m_cursor.text(c);
    if (row < kKeptRows) {
        m_kept.append(m_current);
        return &m_kept.last();
    }
    return &m_current;
}

int ReceiptStreamModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ReceiptStreamModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ReceiptListModel::ColumnCount);
}

QVariant ReceiptStreamModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QStringList *row = cells(index.row());
    if (!row)
        return QString();
    if (index.column() == ReceiptListModel::ColNumber)
        return index.row() + 1;
    // The void flag is kept as read and shown here as its label.
    if (index.column() == ReceiptListModel::ColVoided)
        return ReceiptListModel::voidedText(row->at(index.column()));
    return row->at(index.column());
}

QVariant ReceiptStreamModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace lirvane
