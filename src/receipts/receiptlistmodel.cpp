/*
 * Shows the receipts of a filter in a chosen order as a lazily read table. list() asks
 * ReceiptQuery::plan how to read, then either fetches every matching id in order (m_idList), or
 * counts the matches and later reads 40-row pages on demand, each bounded by the sort key and ID
 * of a neighbouring page or placed by an offset. Pages stay in a QCache, and the first and last
 * bounds of each page stay in m_first/m_last; a listing clears both. When the count is deferred,
 * the first page is read at once and the count follows, in idle-time slices on SQLite or through
 * BackgroundCount. Each count is tagged with m_countGeneration, so a newer listing drops an older
 * count; completeCount adds the extra rows and emits counted.
 */
#include "receiptlistmodel.h"

#include "keptquery.h"

#include "backgroundcount.h"

#include "records.h"
#include "sqlitestatement.h"

#include <QColor>
#include <QFont>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>

namespace lirvane {

namespace {

// A page is a screen of a maximised window: the first screen reads one page.
constexpr qsizetype kPageSize = 40;
// The cache's maximum cost; each page is inserted at QCache's default cost of 1, so up to 64 pages
// (2560 rows) stay in memory and older ones are read again when revisited.
constexpr int kCachedPages = 64;
// Receipts a common text is counted in per slice of idle time.
constexpr qint64 kCountSlice = 50000;
// Milliseconds after a listing on the server before its count starts.
constexpr int kCountDelay = 150;

// The SQLite progress handler: a nonzero return makes SQLite abort the running statement, so its
// step fails and fetchIds returns false with an empty list.
int interruptCallback(void *handler)
{
    return (*static_cast<const std::function<bool()> *>(handler))() ? 1 : 0;
}

// The first column of every row as an id. On SQLite the rows are stepped through the
// library directly: a list of a million receipts is a million rows.
bool fetchIds(const QString &sql, const Params &params, QList<qint64> *out, QString *error,
              const std::function<bool()> &interrupt = {})
{
    // Cleared first, so a failure leaves an empty list, never a partial one.
    out->clear();
    // A null handle means the connection is not SQLite; Qt's query runs instead, and the interrupt
    // is never asked.
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    if (!db) {
        QSqlQuery q;
        if (!runQuery(q, sql, params, error))
            return false;
        while (q.next())
            out->append(q.value(0).toLongLong());
        // next() also returns false on an error, so lastError tells a finished read from a failed
        // one.
        if (q.lastError().isValid()) {
            if (error)
                *error = q.lastError().text();
            out->clear();
            return false;
        }
        return true;
    }
    SqliteStatement stmt(db, sql);
    bool ok = stmt.bind(params);
    // A sort of a million rows happens in the first step: the handler is asked while
    // the library works.
    if (ok && interrupt)
        sqlite3_progress_handler(db, 20000, interruptCallback,
                                 const_cast<std::function<bool()> *>(&interrupt));
    while (ok && stmt.next())
        out->append(stmt.int64(0));
    // The handler is removed before returning, so later statements on this connection are not
    // stopped by a callback that refers to this call's locals.
    if (ok && interrupt)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    // Success needs done() after the last step; an interrupted or failed step passes on errorText
    // and empties the list.
    if (ok && stmt.done())
        return true;
    if (error)
        *error = stmt.errorText();
    out->clear();
    return false;
}

} // namespace

ReceiptListModel::ReceiptListModel(QObject *parent)
    : QAbstractTableModel(parent), m_headers(defaultHeaders()), m_pages(kCachedPages)
{
}

ReceiptListModel::~ReceiptListModel() = default;


// Built once on first use and shared; each model copies it into m_headers, so setHeaderData
// changes one model only.
const QStringList &ReceiptListModel::defaultHeaders()
{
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
    // Indexed by model column: entry 0 is empty for ColNumber, and the order must follow the
    // Column enum, since rowColumns selects these names and readRows puts column c at position c +
    // 1.
    static const QStringList names = [] {
        QStringList l = {QString(), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
                         QStringLiteral("Total")};
        l += TStudent::columns();
        l += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
              QStringLiteral("Cashier"), QStringLiteral("Remark"), QStringLiteral("Voided"),
              QStringLiteral("VoidReason")};
        return l;
    }();
    // value() gives an empty string for a column outside the list, such as -1.
    return names.value(column);
}

namespace {
// One label for the whole process, shared by every model and replaced by setVoidedLabel.
QString &voidedLabel()
{
    static QString label = QStringLiteral("已作废");
    return label;
}
} // namespace

// Stored "" and "0" mean not void; any other value, such as "1", shows the label.
QString ReceiptListModel::voidedText(QStringView stored)
{
    return stored.isEmpty() || stored == u"0" ? QString() : voidedLabel();
}

void ReceiptListModel::setVoidedLabel(const QString &label)
{
    voidedLabel() = label;
}

namespace {
QString &refundOfLabel()
{
    static QString label = QStringLiteral("退费（原收据 %1）");
    return label;
}
QString &refundedLabel()
{
    static QString label = QStringLiteral("已退 %1");
    return label;
}
} // namespace

void ReceiptListModel::setRefundLabels(const QString &refundOf, const QString &refunded)
{
    refundOfLabel() = refundOf;
    refundedLabel() = refunded;
}

// A refund names its original; otherwise a negative sum of refunds, e.g. -5000 fen, shows the
// label with formatAmount(5000), and 0 shows nothing.
QString ReceiptListModel::refundText(const QString &refundOf, Fen refunded)
{
    if (!refundOf.isEmpty())
        return refundOfLabel().arg(refundOf);
    return refunded < 0 ? refundedLabel().arg(formatAmount(-refunded)) : QString();
}

// The threshold is held in ReceiptQuery for the whole process, so it applies to every model from
// its next listing on.
void ReceiptListModel::setCommonSearchThreshold(qint64 receipts)
{
    ReceiptQuery::setCommonSearchThreshold(receipts);
}

// Column -1 and ColNumber pass the first test: both sort by ReceiptNO. Any other column not named
// here makes plan list every id.
bool ReceiptListModel::isIndexedSort(int column)
{
    return column <= ColReceiptNO || column == ColReceiptDate || column == ColStudentName ||
           column == ColTotal;
}

// m_filter is set first, as list() reads it. An empty error on failure means the interrupt handler
// stopped the listing before the model was reset, so the old filter comes back and still matches
// the rows shown; a database error keeps the new filter and an empty list.
bool ReceiptListModel::setFilter(const ReceiptFilter &filter, QString *error)
{
    const ReceiptFilter previous = m_filter;
    m_filter = filter;
    QString err;
    if (list(&err))
        return true;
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

// Before the first listing only the order is stored, for setFilter to use; as in setFilter, only
// an interrupted listing restores the previous order.
void ReceiptListModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    const int previousColumn = m_sortColumn;
    const Qt::SortOrder previousOrder = m_sortOrder;
    m_sortColumn = column;
    m_sortOrder = order;
    if (!m_listed)
        return;
    QString error;
    if (!list(&error) && error.isEmpty()) {
        m_sortColumn = previousColumn;
        m_sortOrder = previousOrder;
    }
}

// For -1 and ColNumber, ascending means newest number first.
bool ReceiptListModel::descending() const
{
    return ReceiptQuery::descending(m_sortColumn, m_sortOrder);
}

QString ReceiptListModel::sortExpression() const
{
    return ReceiptQuery::sortExpression(m_sortColumn);
}

QString ReceiptListModel::orderBy(bool reversed) const
{
    return ReceiptQuery::orderBy(m_sortColumn, m_sortOrder, reversed);
}

// Plans the read, gathers the ids or the count, and only then resets the model, so an interruption
// leaves the view untouched.
bool ReceiptListModel::list(QString *error)
{
    ReceiptQuery lq;
    QString err;
    bool ok = ReceiptQuery::plan(m_filter, m_sortColumn, &lq, &err);
    QList<qint64> ids;
    qsizetype count = 0;
    if (ok && !lq.none && lq.idList) {
        bool interrupted = false;
        std::function<bool()> interrupt;
        if (m_interrupt)
            interrupt = [this, &interrupted] { return interrupted = m_interrupt(); };
        const QString order = ReceiptQuery::orderBy(m_sortColumn, m_sortOrder, false, lq.prefix);
        // A capped read takes at most idCap + 1 matches in any order and sorts only those. With a
        // cap of 200, a 201st id proves there are more, so the plan is made again as a common
        // text: an ordered scan, or, for a sort without an index, a full id list below.
        if (lq.idCap > 0) {
            // Read no further than the bound: beyond it the text is common and its
            // first screen comes sooner in the list's order.
            ok = fetchIds(QStringLiteral("SELECT ID FROM (SELECT %1ID AS ID, %1%2 FROM %3%4 LIMIT %5) AS s ORDER BY %6")
                              .arg(lq.prefix, sortExpression(), lq.from, lq.where)
                              .arg(lq.idCap + 1)
                              .arg(ReceiptQuery::orderBy(m_sortColumn, m_sortOrder, false)),
                          lq.params, &ids, &err);
            if (ok && ids.size() > lq.idCap) {
                ids.clear();
                lq = ReceiptQuery();
                ok = ReceiptQuery::plan(m_filter, m_sortColumn, &lq, &err, true);
            }
        }
        // idCap is 0 here when there was no cap, or after the replan; only this fetch can be
        // interrupted.
        if (ok && lq.idList && lq.idCap == 0) {
            ok = fetchIds(QStringLiteral("SELECT %1ID FROM %2%3 ORDER BY %4").arg(lq.prefix, lq.from, lq.where, order),
                          lq.params, &ids, &err, interrupt);
            // Returning before any reset keeps the old rows; the cleared error tells setFilter and
            // sort to restore their previous state.
            if (!ok && interrupted) {
                if (error)
                    error->clear();
                return false;
            }
        }
        count = ids.size();
    }
    // Neither an empty result nor an id list, and the count is not deferred: the count is read
    // now. On the server a query with no row counts as a failure, with a count of 0.
    if (ok && !lq.none && !lq.idList && !lq.deferCount) {
        if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
            ok = eachSqliteRow(db, lq.countSql, lq.countParams, &err,
                               [&count](const SqliteStatement &stmt) { count = stmt.int64(0); });
        } else {
            QSqlQuery q;
            q.setForwardOnly(true);
            ok = runQuery(q, lq.countSql, lq.countParams, &err) && q.next();
            count = ok ? q.value(0).toLongLong() : 0;
        }
    }

    // Stopped before the reset, as its result belongs to the old list; the generation check in the
    // finished handler drops a late result as well.
    if (m_background)
        m_background->stop();
    beginResetModel();
    m_pages.clear();
    m_first.clear();
    m_last.clear();
    m_listed = true;
    // An empty result is treated as an id list with no ids, so no page query runs.
    m_idList = lq.none || lq.idList;
    // On failure both ids and count are dropped: the view shows no rows and lastError holds err.
    m_ids = ok ? ids : QList<qint64>();
    m_where = lq.where;
    m_params = lq.params;
    m_count = ok ? count : 0;
    m_countPending = false;
    m_countSliced = lq.sliced;
    m_countSql = lq.countSql;
    m_countParams = lq.countParams;
    if (ok && lq.deferCount && !lq.idList) {
        // The first page tells whether there is more than a screen to count; it is kept,
        // as the view asks for it next.
        m_count = kPageSize;
        // m_count is first set to a full page because loadPage clamps its read to m_count. The
        // page is padded with empty rows, so the non-empty ones give the rows found: 17 matches
        // give a count of 17 and nothing pending, 40 leave the count pending. The page stays
        // cached for the view's first request.
        const Page *first = loadPage(0);
        m_count = std::count_if(first->cbegin(), first->cend(), [](const Row &r) { return !r.cells.isEmpty(); });
        m_countPending = m_count == kPageSize;
    }
    m_error = ok ? QString() : err;
    endResetModel();
    if (m_countPending) {
        // Callbacks queued by an earlier listing carry an older number and return without effect.
        const quint64 generation = ++m_countGeneration;
        if (m_countSliced) {
            // Counted a slice at a time while the program is idle, so typing goes on; the
            // next listing drops what is left.
            m_counted = 0;
            // Slices cover rowids (lo, hi] from 0 up to the largest rowid: with 120000 that is
            // three slices of 50000. If that query fails, m_countEnd stays 0 and one slice is
            // counted.
            m_countNext = 0;
            m_countEnd = 0;
            QSqlQuery q;
            if (runQuery(q, QStringLiteral("SELECT ifnull(max(rowid), 0) FROM tb_ReceiptText"), {}, nullptr) && q.next())
                m_countEnd = q.value(0).toLongLong();
            // A zero timeout runs the slice from the event loop after pending events, so
            // keystrokes are handled between slices.
            QTimer::singleShot(0, this, [this, generation] { countSlice(generation); });
        } else {
            // Created once and reused for every later listing; the connection is made only with
            // it.
            if (!m_background) {
                m_background = std::make_unique<BackgroundCount>();
                connect(m_background.get(), &BackgroundCount::finished, this,
                        [this](quint64 ticket, qint64 rows, const QString &failure) {
                            // A result for an older listing, or one that finishCount already
                            // completed, is ignored.
                            if (!m_countPending || ticket != m_countGeneration)
                                return;
                            if (!failure.isEmpty())
                                m_error = failure;
                            // On failure m_counted equals m_count, so completeCount adds no rows
                            // and the first screen stays.
                            m_counted = failure.isEmpty() ? rows : m_count;
                            completeCount();
                        });
            }
            // Started once typing pauses: each keystroke lists again and would only cancel it.
            QTimer::singleShot(kCountDelay, this, [this, generation] {
                if (m_countPending && generation == m_countGeneration)
                    m_background->start(generation, m_countSql, m_countParams);
            });
        }
    }
    if (!ok && error)
        *error = err;
    return ok;
}

// Counts one slice by binding :lo and :hi over m_countParams and adds it to m_counted; returns
// whether slices remain. On an error it records m_error and returns false, so the count completes
// with what was counted so far.
bool ReceiptListModel::countOneSlice()
{
    Params params = m_countParams;
    params.insert(QStringLiteral("lo"), m_countNext);
    params.insert(QStringLiteral("hi"), m_countNext + kCountSlice);
    QSqlQuery q;
    q.setForwardOnly(true);
    QString err;
    if (!runQuery(q, m_countSql, params, &err) || !q.next()) {
        m_error = err;
        return false;
    }
    m_counted += q.value(0).toLongLong();
    m_countNext += kCountSlice;
    return m_countNext < m_countEnd;
}

// One slice per call, then it queues itself again; a newer generation or a finished count ends the
// chain.
void ReceiptListModel::countSlice(quint64 generation)
{
    if (!m_countPending || generation != m_countGeneration)
        return;
    if (countOneSlice())
        QTimer::singleShot(0, this, [this, generation] { countSlice(generation); });
    else
        completeCount();
}

// Completes a pending count at once, blocking: the remaining slices in a loop, or the whole count
// here after stopping the background one.
void ReceiptListModel::finishCount()
{
    if (!m_countPending)
        return;
    if (m_countSliced) {
        while (countOneSlice()) {
        }
    } else {
        m_background->stop();
        QSqlQuery q;
        q.setForwardOnly(true);
        QString err;
        if (runQuery(q, m_countSql, m_countParams, &err) && q.next())
            m_counted = q.value(0).toLongLong();
        else
            m_error = err;
    }
    completeCount();
}

// Bumping the generation makes queued slices, a delayed start and background results ignored from
// now on. Rows only grow: with 40 shown and 1000 counted, rows 40 to 999 are inserted. counted is
// emitted either way.
void ReceiptListModel::completeCount()
{
    m_countPending = false;
    ++m_countGeneration;
    if (m_counted > m_count) {
        beginInsertRows({}, int(m_count), int(m_counted - 1));
        m_count = m_counted;
        endInsertRows();
    }
    emit counted(int(m_count));
}

// Column layout from rowColumns: 0 is ID, 1 the sort key, cell c at c + 1 for ColReceiptNO
// onwards, then RefundOf and the refunded sum. Cell ColNumber stays empty; data computes it. No
// error is reported: only the rows read are returned.
QList<ReceiptListModel::Row> ReceiptListModel::readRows(const QString &sql, const Params &params) const
{
    QList<Row> rows;
    // A screenful of rows, read straight from the library on SQLite.
    if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
        eachSqliteRow(db, sql, params, nullptr, [&rows](const SqliteStatement &stmt) {
            Row r;
            r.id = stmt.int64(0);
            r.key = stmt.value(1);
            r.cells.resize(ColumnCount);
            for (int c = ColReceiptNO; c < ColumnCount; ++c)
                r.cells[c] = stmt.text(c + 1);
            // A total that does not parse keeps its text and leaves total empty, so SortRole falls
            // back to the text.
            r.total = parseAmount(r.cells.at(ColTotal));
            if (r.total)
                r.cells[ColTotal] = formatAmount(*r.total);
            r.refundOf = stmt.text(ColumnCount + 1);
            r.refunded = stmt.int64(ColumnCount + 2);
            rows.append(std::move(r));
        });
        return rows;
    }
    // Kept prepared: a keystroke's page costs one round trip, not three.
    KeptQuery kept(sql);
    if (!kept.exec(params, nullptr))
        return rows;
    QSqlQuery &q = kept.query();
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
        r.refundOf = q.value(ColumnCount + 1).toString();
        r.refunded = q.value(ColumnCount + 2).toLongLong();
        rows.append(r);
    }
    return rows;
}

// Binds the page's ids as :i0, :i1 … and reads them with IN, whose order is undefined; the hash
// puts them back in m_ids order. With 95 ids, page 2 holds ids 80 to 94.
ReceiptListModel::Page *ReceiptListModel::loadIdPage(qsizetype page) const
{
    const qsizetype first = page * kPageSize;
    const qsizetype last = std::min<qsizetype>(first + kPageSize, m_ids.size());
    QStringList holders;
    Params params;
    for (qsizetype i = first; i < last; ++i) {
        const QString name = QStringLiteral("i%1").arg(i - first);
        holders.append(QLatin1Char(':') + name);
        params.insert(name, m_ids.at(i));
    }
    QHash<qint64, Row> found;
    if (!holders.isEmpty()) {
        const QList<Row> read = readRows(QStringLiteral("SELECT %1 FROM tb_ReceiptMain WHERE ID IN (%2)")
                                             .arg(ReceiptQuery::rowColumns(sortExpression()), holders.join(QStringLiteral(", "))),
                                         params);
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
    // The cache owns the page from here on.
    m_pages.insert(page, rows);
    return rows;
}

ReceiptListModel::Page *ReceiptListModel::loadPage(qsizetype page) const
{
    if (m_idList)
        return loadIdPage(page);
    const qsizetype first = page * kPageSize;
    // The rows left on this page: with a count of 100, page 2 starts at 80 and wants 20.
    const qsizetype wanted = std::min<qsizetype>(kPageSize, m_count - first);
    const QString key = sortExpression();
    Params params = m_params;
    QString bound;
    bool reversed = false;
    qsizetype offset = 0;
    // Rows after `b` in the scan's direction, by the sort key and then ID.
    const auto after = [&](const Bound &b, bool scanDescending) {
        return ReceiptQuery::after(key, b.key, b.id, scanDescending, &params);
    };
    // A neighbour's bound is preferred: after the previous page's last row in list order, or
    // before the next page's first row, read backwards and flipped.
    if (page > 0 && m_last.contains(page - 1)) {
        bound = after(m_last.value(page - 1), descending());
    } else if (m_first.contains(page + 1)) {
        bound = after(m_first.value(page + 1), !descending());
        reversed = true;
    } else if (page > 0) {
        // A jump: counted from the nearer end.
        const qsizetype fromEnd = m_count - first - wanted;
        reversed = fromEnd < first;
        offset = reversed ? fromEnd : first;
    }
    // m_where, when set, already begins with " WHERE ", so the bound condition is joined with AND.
    const auto select = [&](const QString &condition, const QString &order, qsizetype limit) {
        QString sql = QStringLiteral("SELECT %1 FROM tb_ReceiptMain").arg(ReceiptQuery::rowColumns(key));
        if (!m_where.isEmpty())
            sql += m_where + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
        else if (!condition.isEmpty())
            sql += QStringLiteral(" WHERE ") + condition;
        sql += QStringLiteral(" ORDER BY %1 LIMIT %2").arg(order).arg(limit);
        if (offset > 0)
            sql += QStringLiteral(" OFFSET %1").arg(offset);
        return readRows(sql, params);
    };
    // A page beyond the count reads nothing.
    QList<Row> read = wanted > 0 ? select(bound, orderBy(reversed), wanted) : QList<Row>();
    // Missing values sort first; a scan towards smaller values from a value reaches them
    // last, by a second read (one condition with OR would cost the index its order).
    const bool scanDescending = descending() != reversed;
    // A bound with a non-null key compares against :key, which excludes rows whose key is null; in
    // a scan towards smaller values they come last, so they are read by a second query ordered by
    // ID in the same direction. Neither :key nor :kid is used by that condition.
    if (read.size() < wanted && scanDescending && !bound.isEmpty() && params.contains(QStringLiteral("key"))) {
        params.remove(QStringLiteral("key"));
        params.remove(QStringLiteral("kid"));
        read += select(QStringLiteral("%1 IS NULL").arg(key),
                       QStringLiteral("ID %1").arg(scanDescending ? QStringLiteral("DESC") : QStringLiteral("ASC")),
                       wanted - read.size());
    }
    // A backwards read is flipped back into list order.
    if (reversed)
        std::reverse(read.begin(), read.end());
    // Only a full page records bounds, so a short page never serves as a neighbour.
    if (read.size() == wanted && !read.isEmpty()) {
        m_first.insert(page, {read.first().key, read.first().id});
        m_last.insert(page, {read.last().key, read.last().id});
    }
    // Receipts deleted since the count leave empty lines at the end.
    while (read.size() < wanted)
        read.append(Row());
    auto *rows = new Page(std::move(read));
    m_pages.insert(page, rows);
    return rows;
}

// Row 85 is on page 2 at index 5; a page not cached is read now.
const ReceiptListModel::Row *ReceiptListModel::row(int r) const
{
    if (r < 0 || r >= m_count)
        return nullptr;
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

// Empty cells mean the receipt is gone, which counts as not void.
bool ReceiptListModel::isVoid(int r) const
{
    const Row *x = row(r);
    return x && !x->cells.isEmpty() && !voidedText(x->cells.at(ColVoided)).isEmpty();
}

QString ReceiptListModel::refundOf(int r) const
{
    const Row *x = row(r);
    return x ? x->refundOf : QString();
}

// In id-list mode the id comes from m_ids without reading a page.
qint64 ReceiptListModel::receiptId(int r) const
{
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
        // The running number needs no read, so it shows before the row's page is loaded.
        if (column == ColNumber)
            return index.row() + 1;
        const Row *r = row(index.row());
        if (!r || r->cells.isEmpty())
            return QString();
        if (role == SortRole && column == ColTotal && r->total)
            return qint64(*r->total);
        // Display shows the void label, or failing that the refund text; SortRole keeps the stored
        // value.
        if (column == ColVoided && role != SortRole) {
            const QString voided = voidedText(r->cells.at(column));
            return voided.isEmpty() ? refundText(r->refundOf, r->refunded) : voided;
        }
        return r->cells.at(column);
    }
    // A void receipt stays in the list, greyed and struck through; a refund is money paid
    // out, in red.
    case Qt::ForegroundRole:
    // A void receipt is grey and struck through; one that is not void but refunds an original is
    // dark red; all others keep the view's default.
    case Qt::FontRole: {
        const Row *r = row(index.row());
        if (!r || r->cells.isEmpty())
            return {};
        if (voidedText(r->cells.at(ColVoided)).isEmpty()) {
            if (role == Qt::ForegroundRole && !r->refundOf.isEmpty())
                return QColor(Qt::darkRed);
            return {};
        }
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

// Other orientations, sections and roles go to the base class.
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
    // Only horizontal headers in range, and only the display or edit role, can be changed;
    // anything else returns false.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace lirvane
