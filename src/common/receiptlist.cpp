/*
 * Backs a receipt table view that holds only the ordered ids of the listed receipts and loads each
 * row's columns on demand, one page of ids per query, into a bounded page cache. list() builds the
 * id query from a ReceiptFilter's half-open date range and search text, and resets the model
 * around it. On SQLite the search reads tb_ReceiptSearch, which triggers keep in step with
 * tb_ReceiptMain, holding each receipt's searched columns lowered and joined by a separator. It is
 * scanned with a registered substring function, or with LIKE when that function cannot be made,
 * and the hits are intersected with the ordered ids. On other databases, and for a search text
 * holding the separator, the search becomes an OR of per-column tests.
 */
#include "receiptlist.h"

#include "database.h"
#include "records.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace lirvane {

namespace {

// One page is one IN query of at most 128 ids; 64 cached pages keep up to 8192 rows loaded before
// older pages are dropped.
constexpr qsizetype kPageSize = 128;
constexpr int kCachedPages = 64;

// Separates the columns in tb_ReceiptSearch.Body. A clerk cannot type it, so a searched
// text never matches across two columns; a text that holds it is searched column by
// column instead.
constexpr char16_t kSeparator = u'\x1f';

QString dateText(const QDate &date)
{
    // Dates compare as text, which orders them correctly only because ReceiptDate is stored in
    // this same "yyyy-MM-dd HH:mm:ss" form.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// The searched columns of `row` ("new", "old" or a table) joined by the separator.
QString bodyExpression(const QString &row)
{
    QStringList parts;
    for (const QString &c : ReceiptSearch::columns())
        parts.append(QStringLiteral("ifnull(%1.%2, '')").arg(row, c));
    // ifnull keeps one NULL column from turning the whole concatenation NULL, and char(31) is
    // kSeparator. With row "new" this gives lower(ifnull(new.ReceiptNO, '') || char(31) ||
    // ifnull(new.ReceiptDate, '') || …).
    return QStringLiteral("lower(%1)").arg(parts.join(QStringLiteral(" || char(31) || ")));
}

// '%', '_' and the escape character itself lose their meaning in a LIKE pattern.
QString likePattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped.append(QLatin1Char('%'));
    // The text is wrapped in '%' to match anywhere, so 50%_ becomes %50\%\_% for the ESCAPE '\'
    // clause.
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

// The search text as the search table holds its letters: ASCII folded to lower case, as
// SQLite's lower() and LIKE fold them.
QByteArray foldedUtf8(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so this test never alters part
    // of a non-ASCII letter.
    for (char &c : bytes)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return bytes;
}

// lirvane_contains(body, text): whether text occurs in body, byte for byte.
void containsFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *body = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bodySize = sqlite3_value_bytes(argv[0]);
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    const int textSize = sqlite3_value_bytes(argv[1]);
    // A NULL argument counts as no match.
    if (!body || !text) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The sizes come from sqlite3_value_bytes after sqlite3_value_text, so they are UTF-8 byte
    // counts. An empty search text is found at position 0 and matches every body.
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
    // Preparing the probe succeeds only when the function is already known on this connection.
    if (sqlite3_prepare_v2(db, "SELECT lirvane_contains('', '')", -1, &probe, nullptr) == SQLITE_OK) {
        sqlite3_finalize(probe);
        return true;
    }
    // Registered as deterministic and innocuous, with no user data and no destructor.
    return sqlite3_create_function_v2(db, "lirvane_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      containsFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of every row as an id. On SQLite the rows are stepped through the
// library directly: a list of a million receipts is a million rows.
bool fetchIds(const QString &sql, const Params &params, QList<qint64> *out, QString *error)
{
    out->clear();
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    // No native handle, as on a non-SQLite database, falls back to an ordinary QSqlQuery.
    if (!db) {
        QSqlQuery q;
        if (!runQuery(q, sql, params, error))
            return false;
        while (q.next())
            out->append(q.value(0).toLongLong());
        // An error met while stepping shows only after the loop; the partial list is discarded.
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
    auto fail = [&] {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        out->clear();
        return false;
    };
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return fail();
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Keys are expected without a colon; a name the statement does not use has index 0 and is
        // skipped.
        const int i = sqlite3_bind_parameter_index(stmt, (QLatin1Char(':') + it.key()).toUtf8().constData());
        if (i == 0)
            continue;
        // Each value is bound as text. A QByteArray, such as the folded search text, goes in as
        // raw bytes; anything else is converted through its string form.
        const QByteArray bytes = it.value().typeId() == QMetaType::QByteArray
                                     ? it.value().toByteArray()
                                     : it.value().toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array dies at the end of
        // this iteration.
        const int rc = sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            return fail();
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out->append(sqlite3_column_int64(stmt, 0));
    // The loop ends on SQLITE_DONE or on an error; anything other than DONE discards the rows.
    if (rc != SQLITE_DONE)
        return fail();
    sqlite3_finalize(stmt);
    return true;
}

} // namespace

ReceiptFilter ReceiptFilter::forIndex(int index, const QDate &today)
{
    // Index 1 is today, 2 is the current month, and any other index is an unfiltered list.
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
    // A half-open range from midnight of the date to midnight of the next day, so times late in
    // the day stay inside.
    return {dateText(date), dateText(date.addDays(1)), QString()};
}

ReceiptFilter ReceiptFilter::month(const QDate &date)
{
    // Runs from the first of the month to the first of the next, which addMonths also carries
    // across a year's end.
    const QDate first(date.year(), date.month(), 1);
    return {dateText(first), dateText(first.addMonths(1)), QString()};
}

std::optional<ReceiptFilter> ReceiptFilter::days(const QDate &first, const QDate &last)
{
    // Invalid or reversed dates are refused. first equal to last gives one day, because the end is
    // moved to midnight after last.
    if (!first.isValid() || !last.isValid() || last < first)
        return std::nullopt;
    return ReceiptFilter{dateText(first), dateText(last.addDays(1)), QString()};
}

ReceiptFilter ReceiptFilter::containing(const QString &text)
{
    // Only the search text is set, so no date bound applies.
    return {QString(), QString(), text};
}

namespace ReceiptSearch {

const QStringList &columns()
{
    // Both the triggers and the initial fill take their body from this list, so its order fixes
    // the order of the parts in each Body.
    static const QStringList c = [] {
        QStringList l = {QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate")};
        l += TStudent::columns();
        l += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
              QStringLiteral("Cashier")};
        return l;
    }();
    return c;
}

bool createIndex(QString *error)
{
    // Other databases have no search table; list() searches them with containsText instead.
    if (Database::instance().dialect().kind() != Dialect::SQLite)
        return true;
    const QString insertNew =
        QStringLiteral("INSERT OR REPLACE INTO tb_ReceiptSearch (ID, Body) VALUES (new.ID, %1);")
            .arg(bodyExpression(QStringLiteral("new")));
    // The update trigger deletes by old.ID before inserting by new.ID, so a changed ID moves its
    // entry. The final INSERT fills the table from receipts already stored. CREATE TABLE has no IF
    // NOT EXISTS, so this must run only once.
    const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE tb_ReceiptSearch (ID INTEGER PRIMARY KEY, Body TEXT NOT NULL DEFAULT '')"),
        QStringLiteral(
            "CREATE TRIGGER tr_ReceiptMain_SearchInsert AFTER INSERT ON tb_ReceiptMain BEGIN %1 END")
            .arg(insertNew),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_SearchUpdate AFTER UPDATE ON tb_ReceiptMain BEGIN "
                       "DELETE FROM tb_ReceiptSearch WHERE ID = old.ID; %1 END")
            .arg(insertNew),
        QStringLiteral("CREATE TRIGGER tr_ReceiptMain_SearchDelete AFTER DELETE ON tb_ReceiptMain BEGIN "
                       "DELETE FROM tb_ReceiptSearch WHERE ID = old.ID; END"),
        QStringLiteral("INSERT INTO tb_ReceiptSearch (ID, Body) SELECT ID, %1 FROM tb_ReceiptMain")
            .arg(bodyExpression(QStringLiteral("tb_ReceiptMain"))),
    };
    QSqlQuery q(Database::instance().connection());
    for (const QString &s : statements) {
        // Stops at the first failing statement, naming it in the error; statements already run are
        // not undone here.
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text() + QStringLiteral(" [") + s + QLatin1Char(']');
            return false;
        }
    }
    return true;
}

} // namespace ReceiptSearch

ReceiptListModel::ReceiptListModel(QObject *parent)
    : QAbstractTableModel(parent), m_headers(defaultHeaders()), m_pages(kCachedPages)
{
}

ReceiptListModel::~ReceiptListModel() = default;

const QStringList &ReceiptListModel::defaultHeaders()
{
    // The headers follow the column order, from the running number to the remark.
    static const QStringList h = {
        QStringLiteral("序号"),     QStringLiteral("收据编号"), QStringLiteral("开单日期"),
        QStringLiteral("合计金额"), QStringLiteral("学生编号"), QStringLiteral("学生姓名"),
        QStringLiteral("学生电话"), QStringLiteral("父亲电话"), QStringLiteral("母亲电话"),
        QStringLiteral("微信"),     QStringLiteral("QQ"),       QStringLiteral("Email"),
        QStringLiteral("身份证号"), QStringLiteral("现在住址"), QStringLiteral("学校信息"),
        QStringLiteral("班級信息"), QStringLiteral("上课内容"), QStringLiteral("上课老师"),
        QStringLiteral("上课时间"), QStringLiteral("上课地点"), QStringLiteral("付款方式"),
        QStringLiteral("会计"),     QStringLiteral("复核"),     QStringLiteral("出纳"),
        QStringLiteral("收据备注")};
    return h;
}

QString ReceiptListModel::columnName(int column)
{
    // Entry 0 is the running-number column, which has no database column. loadPage reads query
    // column c as cell c, so this order fixes what each cell shows.
    static const QStringList names = [] {
        QStringList l = {QString(), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
                         QStringLiteral("Total")};
        l += TStudent::columns();
        l += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
              QStringLiteral("Cashier"), QStringLiteral("Remark")};
        return l;
    }();
    // An index out of range gives an empty name.
    return names.value(column);
}

bool ReceiptListModel::setFilter(const ReceiptFilter &filter, QString *error)
{
    m_filter = filter;
    // The filter is stored even when listing fails, so a later refresh retries it.
    return list(error);
}

bool ReceiptListModel::refresh(QString *error)
{
    return list(error);
}

void ReceiptListModel::sort(int column, Qt::SortOrder order)
{
    // Columns out of range are ignored. Before the first list the order is only stored for later.
    if (column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_listed)
        list(nullptr);
}

QString ReceiptListModel::orderBy() const
{
    const QString asc = QStringLiteral("ASC");
    const QString desc = QStringLiteral("DESC");
    // The running number has no stored column, so it and anything before it sort by ReceiptNO. The
    // number column ascending gives ReceiptNO DESC.
    if (m_sortColumn <= ColNumber) {
        // The running number follows the listing, newest number first.
        const QString dir = (m_sortColumn == ColNumber && m_sortOrder == Qt::DescendingOrder) ? asc : desc;
        // ID breaks ties, so equal values keep a fixed order between lists.
        return QStringLiteral("ReceiptNO %1, ID %1").arg(dir);
    }
    const QString dir = m_sortOrder == Qt::AscendingOrder ? asc : desc;
    return QStringLiteral("%1 %2, ID %2").arg(columnName(m_sortColumn), dir);
}

bool ReceiptListModel::list(QString *error)
{
    const Dialect &dialect = Database::instance().dialect();
    QStringList where;
    Params params;
    if (!m_filter.from.isEmpty()) {
        where.append(QStringLiteral("ReceiptDate >= :from"));
        params.insert(QStringLiteral("from"), m_filter.from);
    }
    if (!m_filter.to.isEmpty()) {
        where.append(QStringLiteral("ReceiptDate < :to"));
        params.insert(QStringLiteral("to"), m_filter.to);
    }
    // On SQLite the search reads the search table on its own and keeps those of the
    // ordered ids it found: two plain scans instead of a join sorted afresh.
    const bool searchTable = !m_filter.search.isEmpty() && dialect.kind() == Dialect::SQLite &&
                             !m_filter.search.contains(QChar(kSeparator));
    if (!m_filter.search.isEmpty() && !searchTable) {
        QStringList any;
        for (const QString &c : ReceiptSearch::columns())
            any.append(dialect.containsText(c, QStringLiteral("search")));
        where.append(QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
        params.insert(QStringLiteral("search"), m_filter.search);
    }
    QString sql = QStringLiteral("SELECT ID FROM tb_ReceiptMain");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + orderBy();

    // The reset begins before the cache and ids change, so views never read rows from the previous
    // list.
    beginResetModel();
    m_pages.clear();
    m_listed = true;
    QString err;
    // m_ids first holds every receipt in the date range, already ordered.
    bool ok = fetchIds(sql, params, &m_ids, &err);
    if (ok && searchTable) {
        QList<qint64> found;
        auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
        // lirvane_contains takes the folded bytes, while LIKE takes the escaped pattern.
        if (db && ensureContains(db))
            ok = fetchIds(
                QStringLiteral("SELECT ID FROM tb_ReceiptSearch WHERE lirvane_contains(Body, :text)"),
                {{QStringLiteral("text"), foldedUtf8(m_filter.search)}}, &found, &err);
        else
            ok = fetchIds(
                QStringLiteral("SELECT ID FROM tb_ReceiptSearch WHERE Body LIKE :pattern ESCAPE '\\'"),
                {{QStringLiteral("pattern"), likePattern(m_filter.search)}}, &found, &err);
        // The hits are sorted for binary search, and removeIf keeps m_ids in its own order. m_ids
        // {9, 5, 7} with hits {7, 9} leaves {9, 7}.
        std::sort(found.begin(), found.end());
        m_ids.removeIf([&found](qint64 id) { return !std::binary_search(found.cbegin(), found.cend(), id); });
    }
    // A failure lists nothing and keeps its message in m_error.
    if (!ok)
        m_ids.clear();
    m_error = ok ? QString() : err;
    endResetModel();
    if (!ok && error)
        *error = err;
    return ok;
}

ReceiptListModel::Page *ReceiptListModel::loadPage(qsizetype page) const
{
    // The last page is shorter: with 300 ids, page 2 covers ids 256 to 299.
    const qsizetype first = page * kPageSize;
    const qsizetype last = std::min<qsizetype>(first + kPageSize, m_ids.size());
    QStringList columns = {QStringLiteral("ID")};
    for (int c = ColReceiptNO; c < ColumnCount; ++c)
        columns.append(columnName(c));
    QStringList holders;
    Params params;
    for (qsizetype i = first; i < last; ++i) {
        const QString name = QStringLiteral("i%1").arg(i - first);
        holders.append(QLatin1Char(':') + name);
        params.insert(name, m_ids.at(i));
    }
    QHash<qint64, Row> found;
    QSqlQuery q;
    if (runQuery(q,
                 QStringLiteral("SELECT %1 FROM tb_ReceiptMain WHERE ID IN (%2)")
                     .arg(columns.join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))),
                 params, nullptr)) {
        // IN returns rows in no set order, so they are keyed by ID and laid out in m_ids order
        // below.
        while (q.next()) {
            Row r;
            r.id = q.value(0).toLongLong();
            r.cells.resize(ColumnCount);
            for (int c = ColReceiptNO; c < ColumnCount; ++c)
                r.cells[c] = q.value(c).toString();
            // A total that parses is shown in the program's amount format; one that does not keeps
            // its stored text and has no total.
            r.total = parseAmount(r.cells.at(ColTotal));
            if (r.total)
                r.cells[ColTotal] = formatAmount(*r.total);
            found.insert(r.id, r);
        }
    }
    auto *rows = new Page;
    rows->reserve(last - first);
    for (qsizetype i = first; i < last; ++i) {
        // A receipt deleted since the listing keeps its line, empty.
        Row r = found.value(m_ids.at(i));
        r.id = m_ids.at(i);
        rows->append(r);
    }
    // The cache owns the page from here and may delete it once more than kCachedPages are held.
    m_pages.insert(page, rows);
    return rows;
}

const ReceiptListModel::Row *ReceiptListModel::row(int r) const
{
    if (r < 0 || r >= m_ids.size())
        return nullptr;
    // Row 300 is on page 2 at position 44. The pointer lasts until the cache drops that page or
    // the list is reset.
    const qsizetype page = r / kPageSize;
    Page *rows = m_pages.object(page);
    if (!rows)
        rows = loadPage(page);
    return &rows->at(r - page * kPageSize);
}

QString ReceiptListModel::receiptNO(int r) const
{
    const Row *x = row(r);
    return x ? x->cells.value(ColReceiptNO) : QString();
}

qint64 ReceiptListModel::receiptId(int r) const
{
    // Answered from the id list alone, without loading a page; 0 for a row out of range.
    return r >= 0 && r < m_ids.size() ? m_ids.at(r) : 0;
}

int ReceiptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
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
        // Totals are right-aligned and every other column centred.
        return int(column == ColTotal ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    case ReceiptIdRole:
        return receiptId(index.row());
    case Qt::DisplayRole:
    case Qt::EditRole:
    case SortRole: {
        if (column == ColNumber)
            return index.row() + 1;
        const Row *r = row(index.row());
        if (!r || r->cells.isEmpty())
            return QString();
        // For sorting, a parsed total is given as a qint64 so it compares as a number, not as
        // text.
        if (role == SortRole && column == ColTotal && r->total)
            return qint64(*r->total);
        return r->cells.at(column);
    }
    default:
        return {};
    }
}

QVariant ReceiptListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns without a header role answer with an empty value; vertical headers go to the base
    // class.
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
    // Only horizontal display or edit text may be set; anything else is refused with false.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    m_headers[section] = value.toString();
    // Views are told so they redraw the renamed header.
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace lirvane
