/*
 * Streams the receipts that a ReceiptFilter matches, one row at a time, and wraps that stream as a
 * read-once table model for exports. ReceiptCursor::start gets the FROM, WHERE and parameters from
 * ReceiptQuery::plan and builds one ordered SELECT. It opens that SELECT on one of three paths: a
 * SqliteStatement when a SQLite handle exists, a COPY stream from the server when reading alone
 * was promised, or otherwise a forward-only QSqlQuery. next() fills byte views over the current
 * row and rewrites the total into its two-decimal form when needed. ReceiptStreamModel pulls rows
 * from the cursor strictly in order as a writer asks for them.
 */
#include "receiptcursor.h"

#include "money.h"
#include "receiptlistmodel.h"
#include "servercopy.h"
#include "sqlitestatement.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace lirvane {

struct ReceiptCursor::Private
{
    // After a successful start at most one of stmt, query and copy is set, and next() tries them
    // in this order.
    std::optional<SqliteStatement> stmt;
    std::optional<QSqlQuery> query; // other databases
    std::optional<ServerCopyOut> copy; // the server, read alone
    // Read only by start, where it allows the COPY path when there is no SQLite handle and
    // serverConnection() is true.
    bool alone = false;
    // Owns the UTF-8 bytes that cells points at on the QSqlQuery path, because the QVariant values
    // do not outlive the step.
    QByteArray values[ReceiptListModel::ColumnCount]; // held for the current row when read through Qt
    // Holds a reformatted total so that cells[ColTotal] can point at it until the next row.
    QByteArray total;
    // Views of the current row by model column, pointing into the active reader's row or into
    // values or total. They are valid only until the next call to next().
    QByteArrayView cells[ReceiptListModel::ColumnCount];
    qint64 id = 0;
    // Whether start appended RefundOf and the refunded expression after the model columns, at
    // result indexes ColumnCount and ColumnCount + 1.
    bool marks = false;
    QString refundOf;
    qint64 refunded = 0;
    // Set when the plan proved that nothing can match; no reader is opened and next() ends at
    // once.
    bool none = false;
    QString error;
};

namespace {

// Whether an amount is written as formatAmount writes it: digits without a leading zero,
// a point and two decimals, a minus before any but zero.
bool asShown(QByteArrayView text)
{
    // Checks only the shape. "12.50", "0.50" and "-3.00" pass; "012.50", "12.5", ".50", "-0.00"
    // and "" fail, so next() reparses those.
    qsizetype i = text.startsWith('-') ? 1 : 0;
    const qsizetype point = text.size() - 3;
    // point <= i demands at least one integer digit, and a leading zero is allowed only as the
    // single integer digit, as in "0.50".
    if (point <= i || text.at(point) != '.' || (text.at(i) == '0' && point != i + 1))
        return false;
    for (qsizetype k = i; k < text.size(); ++k)
        if (k != point && (text.at(k) < '0' || text.at(k) > '9'))
            return false;
    // Negative zero is refused so that "-0.00" is rewritten by parseAmount and formatAmount.
    return i == 0 || text.sliced(i) != "0.00";
}

} // namespace

ReceiptCursor::ReceiptCursor() : d(std::make_unique<Private>()) {}

void ReceiptCursor::setReadingAlone(bool alone)
{
    d->alone = alone;
}

ReceiptCursor::~ReceiptCursor() = default;

// Every reader and the error are reset first, so starting the same cursor again drops the earlier
// statement even when planning then fails.
bool ReceiptCursor::start(const ReceiptFilter &filter, int sortColumn, Qt::SortOrder order, QString *error,
                          bool marks)
{
    d->marks = marks;
    d->stmt.reset();
    d->query.reset();
    d->copy.reset();
    d->error.clear();
    ReceiptQuery lq;
    if (!ReceiptQuery::plan(filter, sortColumn, &lq, &d->error)) {
        if (error)
            *error = d->error;
        return false;
    }
    d->none = lq.none;
    if (lq.none)
        return true;
    // ID takes result index 0, where ColNumber has no column, so model column c lands at result
    // index c, which is how next() reads the row.
    QStringList columns = {lq.prefix + QStringLiteral("ID")};
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(lq.prefix + ReceiptListModel::columnName(c));
    if (marks) {
        columns.append(lq.prefix + QStringLiteral("RefundOf"));
        // The refunded expression needs a qualified receipt number. Without a prefix the FROM is
        // plain tb_ReceiptMain, so that table name qualifies it.
        columns.append(ReceiptQuery::refundedColumn(
            (lq.prefix.isEmpty() ? QStringLiteral("tb_ReceiptMain.") : lq.prefix) + QStringLiteral("ReceiptNO")));
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                            .arg(columns.join(QStringLiteral(", ")), lq.from, lq.where,
                                 ReceiptQuery::orderBy(sortColumn, order, false, lq.prefix));
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    // COPY is used only when there is no SQLite handle, the caller promised to read alone, and a
    // server connection exists. Any other case without a handle runs the same SQL through Qt.
    if (!db && d->alone && serverConnection()) {
        d->copy.emplace();
        if (!d->copy->start(sql, lq.params, &d->error)) {
            // Dropped on failure so that next() does not step a stream that never started.
            d->copy.reset();
            if (error)
                *error = d->error;
            return false;
        }
        return true;
    }
    if (!db) {
        d->query.emplace();
        // A forward-only query lets the driver discard rows already read, keeping memory to about
        // one row.
        d->query->setForwardOnly(true);
        if (!runQuery(*d->query, sql, lq.params, &d->error)) {
            if (error)
                *error = d->error;
            return false;
        }
        return true;
    }
    d->stmt.emplace(db, sql);
    // On a bind failure stmt is reset, so next() returns false instead of stepping an unbound
    // statement.
    if (!d->stmt->bind(lq.params)) {
        d->error = d->stmt->errorText();
        d->stmt.reset();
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
        if (!d->stmt->next()) {
            // Stopping before done() means the step failed, so the message is kept for error(). A
            // normal end leaves error() empty.
            if (!d->stmt->done())
                d->error = d->stmt->errorText();
            return false;
        }
        d->id = d->stmt->int64(0);
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
            d->cells[c] = d->stmt->utf8(c);
        if (d->marks) {
            d->refundOf = d->stmt->text(ReceiptListModel::ColumnCount);
            d->refunded = d->stmt->int64(ReceiptListModel::ColumnCount + 1);
        }
    } else if (d->copy) {
        if (!d->copy->next()) {
            // The stream's error text is copied on every stop, whether the end is normal or not.
            d->error = d->copy->error();
            return false;
        }
        d->id = d->copy->field(0).toLongLong();
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
            d->cells[c] = d->copy->field(c);
        if (d->marks) {
            d->refundOf = QString::fromUtf8(d->copy->field(ReceiptListModel::ColumnCount));
            d->refunded = d->copy->field(ReceiptListModel::ColumnCount + 1).toLongLong();
        }
    } else if (d->query) {
        if (!d->query->next()) {
            if (d->query->lastError().isValid())
                d->error = d->query->lastError().text();
            return false;
        }
        d->id = d->query->value(0).toLongLong();
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c) {
            // The text is copied into values so that the view in cells stays valid after the
            // QVariant is gone.
            d->values[c] = d->query->value(c).toString().toUtf8();
            d->cells[c] = d->values[c];
        }
        if (d->marks) {
            d->refundOf = d->query->value(ReceiptListModel::ColumnCount).toString();
            d->refunded = d->query->value(ReceiptListModel::ColumnCount + 1).toLongLong();
        }
    } else {
        // No reader is open, because start was not called or it failed.
        return false;
    }
    // The total as the list shows it, with two decimals: the server's NUMERIC(18,2) mostly
    // is already.
    const QByteArrayView stored = d->cells[ReceiptListModel::ColTotal];
    // A total already in list form, such as "12.50", is used as stored without parsing.
    if (asShown(stored))
        return true;
    // Otherwise, for example "12.5", the total is parsed to fen and written as "12.50" into
    // d->total. A value that parseAmount refuses stays as stored.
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

// Columns outside ColReceiptNO to ColumnCount − 1 give an empty view; this includes ColNumber,
// which the cursor never reads.
QByteArrayView ReceiptCursor::utf8(int column) const
{
    return column > ReceiptListModel::ColNumber && column < ReceiptListModel::ColumnCount ? d->cells[column]
                                                                                          : QByteArrayView();
}

QString ReceiptCursor::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QString ReceiptCursor::refundOf() const
{
    return d->refundOf;
}

qint64 ReceiptCursor::refunded() const
{
    return d->refunded;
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
    // Clearing the kept rows and the position lets the model be started again. The cursor always
    // opens with refund marks, which cells() turns into the ColVoided text.
    m_kept.clear();
    m_currentRow = -1;
    m_ended = false;
    return m_cursor.start(m_filter, m_sortColumn, m_sortOrder, error, true);
}

// Rows are read strictly forward: a kept row or the current row is returned again, the row just
// after the current one steps the cursor, and any other row gives nullptr. For example, after row
// 1500 is read, row 1200 gives null while row 10 is still kept.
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
        // Once the cursor ends, later rows stay empty even if m_rows promised more, for example
        // when receipts were deleted after the count.
        m_ended = true;
        return nullptr;
    }
    m_currentRow = row;
    m_current.resize(ReceiptListModel::ColumnCount);
    // Left empty because data() writes the sequence number from the row position.
    m_current[ReceiptListModel::ColNumber] = QString();
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        m_current[c] = m_cursor.text(c);
    // The mark as the list shows it: void, else a refund's original or what went back.
    QString &mark = m_current[ReceiptListModel::ColVoided];
    // The stored void flag becomes its label. Only when that label is empty does the refund text
    // take the cell.
    mark = ReceiptListModel::voidedText(mark);
    if (mark.isEmpty())
        mark = ReceiptListModel::refundText(m_cursor.refundOf(), m_cursor.refunded());
    // The first kKeptRows rows are copied so a writer can look at them twice. Later rows live only
    // in m_current, which the next step overwrites.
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
    // The sequence number is the row position plus one; it is not a stored value.
    if (index.column() == ReceiptListModel::ColNumber)
        return index.row() + 1;
    return row->at(index.column());
}

QVariant ReceiptStreamModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}


} // namespace lirvane
