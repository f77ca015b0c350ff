/*
 * Changes the simple catalogues, the charge items and the student register, and lists the register
 * for a paged table view. Each add, update or delete checks its input first, then goes through
 * addRow, updateRow or removeRow. These open a transaction, refuse or read the row inside it, run
 * the statement, and commit it together with an audit row that a lambda builds from the new key or
 * from the row as it was. StudentListModel first reads only the ids of the register, in the chosen
 * search and sort order. A row's fields and balances are fetched later, a page of forty at a time,
 * when the view asks for a cell, and are kept in a page cache that every new listing clears.
 */
#include "masterdata.h"

#include "audit.h"
#include "database.h"
#include "lists.h"
#include "sqlitestatement.h"
#include "textrule.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>

#include <functional>

namespace lirvane {

namespace {

// Only error is filled; ok and id keep the defaults WriteResult gives them, and commitLogged is
// the one place that sets ok.
WriteResult failure(const QString &error)
{
    WriteResult r;
    r.error = error;
    return r;
}

// Why an update or delete changed nothing: the row went away since it was listed.
const QString kGone = QStringLiteral("所选的记录已不存在。");

// Commits the transaction together with the log row through Audit::commitWith. A failed commit
// returns its error and no id.
WriteResult commitLogged(Transaction &tx, qint64 id, const Audit::Change &c)
{
    QString error;
    if (!Audit::commitWith(tx, c, &error))
        return failure(error);
    WriteResult r;
    r.ok = true;
    r.id = id;
    return r;
}

// The key of the row an insert inside the open write transaction just added; writers take
// turns, so it is the largest.
qint64 newestId(const QString &table, QString *error)
{
    // After the insert the table holds at least the new row, so 0 here comes from a failed query
    // (a NULL max would also read as 0). addRow treats 0 as failure and returns *error.
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT max(ID) FROM %1").arg(table), {}, error) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

// Runs one statement of a change; false with *error, also when it touched no row.
bool changeRow(const QString &sql, const Params &params, QString *error)
{
    // Any count that is not positive is reported as kGone, including -1 from a driver that cannot
    // tell how many rows changed.
    QSqlQuery q;
    if (!runQuery(q, sql, params, error))
        return false;
    if (q.numRowsAffected() > 0)
        return true;
    *error = kGone;
    return false;
}

// "C1 = :C1, C2 = :C2, …" for the program's own column names.
QString setClause(const QStringList &columns)
{
    // Example: {"Code", "Price"} gives "Code = :Code, Price = :Price". The parameters must
    // therefore be keyed by the same column names.
    QStringList sets;
    for (const QString &c : columns)
        sets.append(QStringLiteral("%1 = :%1").arg(c));
    return sets.join(QStringLiteral(", "));
}

// The three changes of a list, each in one transaction with its log row. `refusal` is
// asked inside the transaction, so two desks cannot add the same row at once; `load`
// reads the row as it was (nothing with *error, kGone when it is gone); `logOf` makes the
// log row from the new row's key or from the row as it was.
template <typename Refusal, typename LogOf>
WriteResult addRow(const QString &table, const QStringList &columns, const QVariantList &values, Refusal refusal,
                   LogOf logOf)
{
    // Every early return below leaves through tx's scope without a commit. Only commitLogged
    // commits.
    Transaction tx;
    QString error;
    QSqlQuery q;
    if (!tx.begin(&error))
        return failure(error);
    // The refusal runs after begin, so its read and the insert share one transaction. A non-empty
    // message returns before anything is inserted.
    if (const QString why = refusal(); !why.isEmpty())
        return failure(why);
    if (!runQuery(q, insertStatement(table, columns), bindColumns(columns, values), &error))
        return failure(error);
    // The key is read inside the same transaction as the insert, before the commit, so no other
    // writer's row can be the maximum.
    const qint64 id = newestId(table, &error);
    if (id == 0)
        return failure(error);
    return commitLogged(tx, id, logOf(id));
}

template <typename Load, typename LogOf>
WriteResult updateRow(const QString &table, qint64 id, const QStringList &columns, const QVariantList &values,
                      Load load, LogOf logOf)
{
    Transaction tx;
    QString error;
    if (!tx.begin(&error))
        return failure(error);
    // The row is loaded inside the transaction, so the logged "before" is exactly the row this
    // update replaces.
    const auto before = load(&error);
    Params params = bindColumns(columns, values);
    params.insert(QStringLiteral("id"), id);
    // When load gives nothing, its *error (kGone or a database error) is returned and the UPDATE
    // is never run.
    if (!before
        || !changeRow(QStringLiteral("UPDATE %1 SET %2 WHERE ID = :id").arg(table, setClause(columns)), params,
                      &error))
        return failure(error);
    return commitLogged(tx, id, logOf(*before));
}

template <typename Load, typename LogOf>
WriteResult removeRow(const QString &table, qint64 id, Load load, LogOf logOf)
{
    Transaction tx;
    QString error;
    if (!tx.begin(&error))
        return failure(error);
    // The row is read before it is deleted, because afterwards nothing is left to log.
    const auto before = load(&error);
    if (!before
        || !changeRow(QStringLiteral("DELETE FROM %1 WHERE ID = :id").arg(table), {{QStringLiteral("id"), id}},
                      &error))
        return failure(error);
    return commitLogged(tx, id, logOf(*before));
}

// The refusal used by catalogues: an empty message lets every add through, so two rows of one
// catalogue may hold the same name.
QString noRefusal()
{
    return QString();
}

} // namespace

namespace Catalogue {

namespace {

// Used as the old and new state of a catalogue log row. An add has only a new state and a delete
// only an old one.
QJsonObject nameJson(const QString &table, qint64 id, const QString &name)
{
    return {{QStringLiteral("Table"), table}, {QStringLiteral("ID"), id}, {QStringLiteral("Name"), name}};
}

// The stored name of row `id`; nothing with *error (kGone when there is no such row).
std::optional<QString> storedName(const QString &table, qint64 id, QString *error)
{
    // The table name is placed into the SQL text itself, so callers pass only the name that
    // catalogTable returned.
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT Name FROM %1 WHERE ID = :id").arg(table), {{QStringLiteral("id"), id}},
                  error))
        return std::nullopt;
    if (!q.next()) {
        *error = kGone;
        return std::nullopt;
    }
    return q.value(0).toString();
}

} // namespace

// Empty means acceptable. Example: "  " is refused as empty, while " A\n" is checked (and later
// stored) as "A".
QString checkName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("名称不能为空。");
    // Blanks and line breaks around the name are dropped when it is stored.
    return checkText(QStringLiteral("名称"), name.trimmed());
}

WriteResult add(const QString &table, const QString &name)
{
    // A table outside the program's list gives an empty WriteResult, with no error text, and
    // nothing is written.
    const QString t = Lists::catalogTable(table);
    if (t.isEmpty())
        return {};
    if (const QString why = checkName(name); !why.isEmpty())
        return failure(why);
    const QString n = name.trimmed();
    // A new row has no previous state, so the log gets {} as old and the JSON of the new row as
    // new. The logged subject is the table name.
    return addRow(t, {QStringLiteral("Name")}, {n}, noRefusal, [&](qint64 id) {
        return Audit::recordChange(Audit::Action::catalogueAdd(), t, {}, nameJson(t, id, n));
    });
}

WriteResult rename(const QString &table, qint64 id, const QString &name)
{
    const QString t = Lists::catalogTable(table);
    if (t.isEmpty())
        return {};
    if (const QString why = checkName(name); !why.isEmpty())
        return failure(why);
    const QString n = name.trimmed();
    // storedName reads the old name inside the transaction; the log then pairs it with the trimmed
    // new name.
    return updateRow(
        t, id, {QStringLiteral("Name")}, {n}, [&](QString *error) { return storedName(t, id, error); },
        [&](const QString &before) {
            return Audit::recordChange(Audit::Action::catalogueEdit(), t, nameJson(t, id, before),
                                       nameJson(t, id, n));
        });
}

WriteResult remove(const QString &table, qint64 id)
{
    const QString t = Lists::catalogTable(table);
    if (t.isEmpty())
        return {};
    return removeRow(
        t, id, [&](QString *error) { return storedName(t, id, error); },
        [&](const QString &before) {
            return Audit::recordChange(Audit::Action::catalogueDelete(), t, nameJson(t, id, before), {});
        });
}

} // namespace Catalogue

namespace Products {

namespace {

// The values in rowValues must follow this same order, because addRow and updateRow pair columns
// and values by position.
const QStringList &columns()
{
    static const QStringList c = {QStringLiteral("Code"), QStringLiteral("ProductName"),
                                  QStringLiteral("ProductUnit"), QStringLiteral("Price"),
                                  QStringLiteral("Remark")};
    return c;
}

// The stored form: texts trimmed, the price in the two-decimal form of receipt lines.
TProduct stored(const TProduct &p, Fen price)
{
    // The positional braces follow TProduct's member order. The price is written back from the
    // parsed Fen, so "12.5" is stored as "12.50".
    return {p.id, p.Code.trimmed(), p.ProductName.trimmed(), p.ProductUnit.trimmed(), formatAmount(price),
            p.Remark.trimmed()};
}

QVariantList rowValues(const TProduct &s)
{
    return {s.Code, s.ProductName, s.ProductUnit, s.Price, s.Remark};
}

// The key comes from the argument, because p.id is text and is still empty on an item that has not
// yet been stored.
QJsonObject productJson(qint64 id, const TProduct &p)
{
    return {{QStringLiteral("ID"), id},
            {QStringLiteral("Code"), p.Code},
            {QStringLiteral("ProductName"), p.ProductName},
            {QStringLiteral("ProductUnit"), p.ProductUnit},
            {QStringLiteral("Price"), p.Price},
            {QStringLiteral("Remark"), p.Remark}};
}

// Reads by position, so it needs a SELECT of ID, Code, ProductName, ProductUnit, Price, Remark in
// that order.
TProduct readProduct(const QSqlQuery &q)
{
    TProduct p;
    p.id = q.value(0).toString();
    p.Code = q.value(1).toString();
    p.ProductName = q.value(2).toString();
    p.ProductUnit = q.value(3).toString();
    const QString price = q.value(4).toString();
    const auto fen = parseAmount(price);
    // A price text that parseAmount refuses is shown as it is stored instead of being hidden.
    p.Price = fen ? formatAmount(*fen) : price;
    p.Remark = q.value(5).toString();
    return p;
}

// Item `id` as stored; nothing with *error (kGone when there is no such item).
std::optional<TProduct> load(qint64 id, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT ID, Code, ProductName, ProductUnit, Price, Remark FROM tb_Product "
                                    "WHERE ID = :id"),
                  {{QStringLiteral("id"), id}}, error))
        return std::nullopt;
    if (!q.next()) {
        *error = kGone;
        return std::nullopt;
    }
    return readProduct(q);
}

} // namespace

// The checks run in order and the first one that matches wins. For example, "" is empty, "abc" is
// not a number, "-1" is negative, and a long run of digits that parseAmount refuses but
// plainNumber matches is too large. On a refusal the result is nothing, and *reason is set only
// when reason is given.
std::optional<Fen> parsePrice(const QString &text, QString *reason)
{
    const QString t = text.trimmed();
    const auto fen = parseAmount(t);
    QString why;
    // A number the parser gives up on for its length is too large, not "not a number".
    static const QRegularExpression plainNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (t.isEmpty())
        why = QStringLiteral("单价不能为空。");
    else if (!fen && plainNumber.match(t).hasMatch())
        why = QStringLiteral("单价“%1”太大。").arg(t);
    else if (!fen)
        why = QStringLiteral("单价“%1”不是数字。").arg(t);
    else if (*fen < 0)
        why = QStringLiteral("单价“%1”不能为负数。").arg(t);
    else if (*fen >= kCapitalsLimit)
        why = QStringLiteral("单价“%1”太大。").arg(t);
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return std::nullopt;
    }
    return fen;
}

// Returns the first problem found, or empty when the item is acceptable. The name is required, the
// four texts are checked trimmed under their captions, and the price is judged last by parsePrice.
QString check(const TProduct &product)
{
    if (product.ProductName.trimmed().isEmpty())
        return QStringLiteral("收费项目不能为空。");
    const QPair<QString, const QString *> texts[] = {{QStringLiteral("助记码"), &product.Code},
                                                     {QStringLiteral("收费项目"), &product.ProductName},
                                                     {QStringLiteral("单位"), &product.ProductUnit},
                                                     {QStringLiteral("备注"), &product.Remark}};
    for (const auto &[label, text] : texts)
        if (QString why = checkText(label, text->trimmed()); !why.isEmpty())
            return why;
    QString reason;
    // Only the reason is used here. It stays empty when the price parses.
    parsePrice(product.Price, &reason);
    return reason;
}

QString duplicateMessage()
{
    return QStringLiteral("【助记码+收费项目】的组合已存在！");
}

WriteResult add(const TProduct &product)
{
    if (const QString why = check(product); !why.isEmpty())
        return failure(why);
    // check has already accepted the price, so parsePrice yields a value here.
    const TProduct p = stored(product, *parsePrice(product.Price));
    return addRow(
        QStringLiteral("tb_Product"), columns(), rowValues(p),
        [&] { return exists(p.Code, p.ProductName) ? duplicateMessage() : QString(); },
        [&](qint64 id) { return Audit::recordChange(Audit::Action::productAdd(), p.ProductName, {}, productJson(id, p)); });
}

WriteResult update(qint64 id, const TProduct &product)
{
    if (const QString why = check(product); !why.isEmpty())
        return failure(why);
    const TProduct p = stored(product, *parsePrice(product.Price));
    // Updates have no duplicate refusal; only the row's existence is checked, through load.
    return updateRow(
        QStringLiteral("tb_Product"), id, columns(), rowValues(p), [id](QString *error) { return load(id, error); },
        [&](const TProduct &before) {
            return Audit::recordChange(Audit::Action::productEdit(), p.ProductName, productJson(id, before),
                                       productJson(id, p));
        });
}

WriteResult remove(qint64 id)
{
    return removeRow(
        QStringLiteral("tb_Product"), id, [id](QString *error) { return load(id, error); },
        [id](const TProduct &before) {
            // The subject is the name the item had, since the item no longer exists after the
            // delete.
            return Audit::recordChange(Audit::Action::productDelete(), before.ProductName, productJson(id, before),
                                       {});
        });
}

// *ok stays false unless the whole read succeeds. A failed query gives an empty list, which is
// different from an empty table only through ok.
QList<TProduct> list(bool *ok)
{
    QList<TProduct> out;
    if (ok)
        *ok = false;
    auto q = GetQuery(QStringLiteral("SELECT ID, Code, ProductName, ProductUnit, Price, Remark FROM tb_Product "
                                     "ORDER BY ID DESC"));
    if (!q)
        return out;
    while (q->next())
        out.append(readProduct(*q));
    if (ok)
        *ok = true;
    return out;
}

bool exists(const QString &code, const QString &name)
{
    // Both texts are trimmed here as well, so callers may pass them as typed.
    return Exists(QStringLiteral("SELECT 1 FROM tb_Product WHERE Code = :code AND ProductName = :name LIMIT 1"),
                  {{QStringLiteral("code"), code.trimmed()}, {QStringLiteral("name"), name.trimmed()}});
}

} // namespace Products

namespace Students {

namespace {

// Relies on values() and setValues() using the same field order. The id is copied over unchanged.
TStudent trimmed(const TStudent &s)
{
    QStringList values = s.values();
    for (QString &v : values)
        v = v.trimmed();
    TStudent t;
    t.id = s.id;
    t.setValues(values);
    return t;
}

QJsonObject studentJson(qint64 id, const TStudent &s)
{
    QJsonObject o{{QStringLiteral("ID"), id}};
    const QStringList cols = TStudent::columns();
    const QStringList values = s.values();
    // Keys are the column names. When the two lists differ in length, the loop stops at the
    // shorter one.
    for (qsizetype i = 0; i < cols.size() && i < values.size(); ++i)
        o.insert(cols.at(i), values.at(i));
    return o;
}

QVariantList rowValues(const TStudent &s)
{
    const QStringList v = s.values();
    return QVariantList(v.cbegin(), v.cend());
}

QString subjectOf(const TStudent &s)
{
    // The number and name joined by a space. With no number, trimming drops the leading space and
    // leaves the name alone.
    return (s.StudentNO + QLatin1Char(' ') + s.StudentName).trimmed();
}

// Student `id` as stored; nothing with *error (kGone when there is no such student).
std::optional<TStudent> load(qint64 id, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT %1 FROM tb_Student WHERE ID = :id")
                         .arg(TStudent::columns().join(QStringLiteral(", "))),
                  {{QStringLiteral("id"), id}}, error))
        return std::nullopt;
    if (!q.next()) {
        *error = kGone;
        return std::nullopt;
    }
    QStringList values;
    for (int c = 0; c < TStudent::columns().size(); ++c)
        values.append(q.value(c).toString());
    TStudent s;
    // The id is set from the argument, since the SELECT reads only the sixteen field columns.
    s.id = QString::number(id);
    s.setValues(values);
    return s;
}

} // namespace

// Empty means acceptable. The name is required, and each field is then judged trimmed under its
// caption; the first refusal is returned.
QString check(const TStudent &student)
{
    if (student.StudentName.trimmed().isEmpty())
        return QStringLiteral("【学生姓名】必填。");
    // The captions of the sixteen fields follow "序号" and "ID" in the list's headers.
    const QStringList labels = StudentListModel::defaultHeaders().mid(StudentListModel::ColFirstField);
    const QStringList values = student.values();
    for (qsizetype i = 0; i < values.size() && i < labels.size(); ++i)
        if (QString why = checkText(labels.at(i), values.at(i).trimmed()); !why.isEmpty())
            return why;
    return QString();
}

QString duplicateMessage()
{
    return QStringLiteral("【学生编号+学生姓名】的组合已存在！");
}

WriteResult add(const TStudent &student)
{
    // Trimmed once here, so the duplicate test, the stored row and the log all see the same
    // values.
    const TStudent s = trimmed(student);
    if (const QString why = check(s); !why.isEmpty())
        return failure(why);
    return addRow(
        QStringLiteral("tb_Student"), TStudent::columns(), rowValues(s),
        [&] { return Lists::StudentExists(s.StudentNO, s.StudentName) ? duplicateMessage() : QString(); },
        [&](qint64 id) { return Audit::recordChange(Audit::Action::studentAdd(), subjectOf(s), {}, studentJson(id, s)); });
}

WriteResult update(qint64 id, const TStudent &student)
{
    const TStudent s = trimmed(student);
    if (const QString why = check(s); !why.isEmpty())
        return failure(why);
    // As with products, an update is not tested for duplicates.
    return updateRow(
        QStringLiteral("tb_Student"), id, TStudent::columns(), rowValues(s),
        [id](QString *error) { return load(id, error); },
        [&](const TStudent &before) {
            return Audit::recordChange(Audit::Action::studentEdit(), subjectOf(s), studentJson(id, before),
                                       studentJson(id, s));
        });
}

WriteResult remove(qint64 id)
{
    // Asked inside the delete's transaction, so a charge added meanwhile is seen.
    const auto loadUncharged = [id](QString *error) -> std::optional<TStudent> {
        auto s = load(id, error);
        if (!s)
            return std::nullopt;
        QSqlQuery q;
        // Counts every charge of the student, cancelled ones included. One charge of any kind is
        // enough to refuse the delete.
        if (!runQuery(q, QStringLiteral("SELECT COUNT(*) FROM tb_Charge WHERE StudentID = :id"),
                      {{QStringLiteral("id"), id}}, error)
            || !q.next())
            return std::nullopt;
        if (const qint64 n = q.value(0).toLongLong(); n > 0) {
            *error = QStringLiteral("学生“%1”有 %2 笔应收，不能删除。").arg(subjectOf(*s)).arg(n);
            return std::nullopt;
        }
        return s;
    };
    return removeRow(
        QStringLiteral("tb_Student"), id, loadUncharged,
        [id](const TStudent &before) {
            return Audit::recordChange(Audit::Action::studentDelete(), subjectOf(before), studentJson(id, before),
                                       {});
        });
}

} // namespace Students

namespace {

// The pages are held by m_pages, which is built with kCachedPages as its capacity. Each inserted
// page costs one, so about 64 × 40 = 2560 rows stay cached.
constexpr qsizetype kPageSize = 40;
constexpr int kCachedPages = 64;

// Steps through a read's rows, handing each to `take` as a column → value function: through
// the SQLite library itself on a file (a page is read at every scroll, and Qt's driver costs
// more than the statement), through Qt on the server.
using ColumnValue = std::function<QVariant(int)>;
// On SQLite, false means the statement could not be prepared or bound, or a step failed. On the Qt
// path, true means only that the query ran, and no error text is kept.
bool eachRow(const QString &sql, const Params &params, const std::function<void(const ColumnValue &)> &take)
{
    // A null handle means the database is not an SQLite file, so the Qt path below is taken.
    if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
        SqliteStatement statement(db, sql);
        if (!statement.isValid() || !statement.bind(params))
            return false;
        const ColumnValue value = [&statement](int c) { return statement.value(c); };
        while (statement.next())
            take(value);
        return statement.done();
    }
    QSqlQuery q;
    if (!runQuery(q, sql, params, nullptr))
        return false;
    const ColumnValue value = [&q](int c) { return q.value(c); };
    while (q.next())
        take(value);
    return true;
}

// A student contains the text when one of the sixteen fields does. SQLite's LIKE ignores
// the case of ASCII letters and reads each field in place, so sixteen escaped LIKEs are
// quicker than one search through the fields joined or sixteen lower() copies.
QString searchCondition()
{
    // On SQLite all sixteen tests share the one :pattern parameter. Elsewhere the dialect builds
    // each test around :search, and list() binds whichever name matches.
    QStringList parts;
    const bool sqlite = Database::instance().dialect().kind() == Dialect::SQLite;
    for (const QString &c : TStudent::columns())
        parts.append(sqlite ? QStringLiteral("%1 LIKE :pattern ESCAPE '\\'").arg(c)
                            : Database::instance().dialect().containsText(c, QStringLiteral("search")));
    return parts.join(QStringLiteral(" OR "));
}

// The balance a column sorts by, per student, over the charges that are not cancelled; one
// row per student who has any.
QString balanceOf(int column)
{
    // ColCharged, ColPaid and ColDiscount sort by their own sums, and any other column (ColOwed)
    // by Gross - Discount - Paid. The sum is scaled by 100 and rounded to an integer, so 12.34
    // becomes 1234. Students with no uncancelled charges get no row; list() counts them as 0
    // through COALESCE.
    const QString value = column == StudentListModel::ColCharged ? QStringLiteral("l.Gross")
        : column == StudentListModel::ColPaid                    ? QStringLiteral("l.Paid")
        : column == StudentListModel::ColDiscount                ? QStringLiteral("l.Discount")
                                                                 : QStringLiteral("l.Gross - l.Discount - l.Paid");
    return QStringLiteral("SELECT c.StudentID, CAST(ROUND(SUM(%1) * 100) AS BIGINT) AS Fen FROM tb_ChargeLine l "
                          "JOIN tb_Charge c ON c.ID = l.ChargeID WHERE c.Cancelled = 0 GROUP BY c.StudentID")
        .arg(value);
}

} // namespace

// Balance columns are right-aligned and the running number is centred.
StudentListModel::StudentListModel(QObject *parent) : TableModel(defaultHeaders(), parent), m_pages(kCachedPages)
{
    setAlignment(ColNumber, Qt::AlignCenter);
    for (int c = ColCharged; c <= ColOwed; ++c)
        setAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

StudentListModel::~StudentListModel() = default;

const QStringList &StudentListModel::defaultHeaders()
{
    static const QStringList h = {
        QStringLiteral("序号"),     QStringLiteral("ID"),       QStringLiteral("学生编号"),
        QStringLiteral("学生姓名"), QStringLiteral("学生电话"), QStringLiteral("父亲电话"),
        QStringLiteral("母亲电话"), QStringLiteral("微信"),     QStringLiteral("QQ"),
        QStringLiteral("Email"),    QStringLiteral("身份证号"), QStringLiteral("现在住址"),
        QStringLiteral("学校信息"), QStringLiteral("班级信息"), QStringLiteral("上课内容"),
        QStringLiteral("上课老师"), QStringLiteral("上课时间"), QStringLiteral("上课地点"),
        QStringLiteral("应收"),     QStringLiteral("已收"),     QStringLiteral("减免"),
        QStringLiteral("欠费")};
    return h;
}

// An empty search lists the whole register, with no WHERE.
bool StudentListModel::setSearch(const QString &search, QString *error)
{
    m_search = search;
    return list(error);
}

bool StudentListModel::refresh(QString *error)
{
    return list(error);
}

void StudentListModel::sort(int column, Qt::SortOrder order)
{
    // Columns past the model's end are ignored. Errors of the re-listing are dropped.
    if (column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    list(nullptr);
}

bool StudentListModel::list(QString *error)
{
    const QString asc = QStringLiteral("ASC");
    const QString desc = QStringLiteral("DESC");
    QString order;
    QString from = QStringLiteral("tb_Student");
    // Ties are broken by ID in the same direction, so rows with equal balances keep a stable order
    // between pages.
    if (m_sortColumn >= ColCharged && m_sortColumn <= ColOwed) {
        // Sorted in SQL by the aggregate, so the first screen is the first page of ids.
        from = QStringLiteral("tb_Student LEFT JOIN (%1) b ON b.StudentID = tb_Student.ID").arg(balanceOf(m_sortColumn));
        order = QStringLiteral("COALESCE(b.Fen, 0) %1, tb_Student.ID %1")
                    .arg(m_sortOrder == Qt::AscendingOrder ? asc : desc);
    } else if (m_sortColumn == ColID) {
        order = QStringLiteral("ID %1").arg(m_sortOrder == Qt::AscendingOrder ? asc : desc);
    } else if (m_sortColumn < ColFirstField) {
        // The running number follows the order of entry: ascending is newest first.
        const bool reversed = m_sortColumn == ColNumber && m_sortOrder == Qt::DescendingOrder;
        order = QStringLiteral("ID %1").arg(reversed ? asc : desc);
    } else {
        const QString dir = m_sortOrder == Qt::AscendingOrder ? asc : desc;
        // The field's SQL column is found by its position after ColFirstField, which is the same
        // offset check() uses for captions.
        order = QStringLiteral("%1 %2, ID %2").arg(TStudent::columns().at(m_sortColumn - ColFirstField), dir);
    }
    QString sql = QStringLiteral("SELECT tb_Student.ID FROM ") + from;
    Params params;
    if (!m_search.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + searchCondition();
        if (Database::instance().dialect().kind() == Dialect::SQLite)
            params.insert(QStringLiteral("pattern"), Dialect::likeContaining(m_search));
        else
            params.insert(QStringLiteral("search"), m_search);
    }
    sql += QStringLiteral(" ORDER BY ") + order;

    // The reset wraps the clearing, so the view drops every cached row. It ends even on failure,
    // and ids read before an error stay listed.
    beginResetModel();
    m_pages.clear();
    m_ids.clear();
    QString err;
    bool ok = false;
    if (auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle())) {
        // Every id of a large register: the library's own stepping costs a fraction of Qt's.
        SqliteStatement ids(db, sql);
        ok = ids.isValid() && ids.bind(params);
        while (ok && ids.next())
            m_ids.append(ids.int64(0));
        ok = ok && ids.done();
        if (!ok)
            err = ids.errorText();
    } else {
        QSqlQuery q;
        ok = runQuery(q, sql, params, &err);
        while (ok && q.next())
            m_ids.append(q.value(0).toLongLong());
    }
    endResetModel();
    if (!ok && error)
        *error = err;
    return ok;
}

const StudentListModel::Row *StudentListModel::pageRow(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    const qsizetype page = row / kPageSize;
    Page *rows = m_pages.object(page);
    if (!rows) {
        const qsizetype first = page * kPageSize;
        const qsizetype last = std::min<qsizetype>(first + kPageSize, m_ids.size());
        QStringList holders;
        Params params;
        for (qsizetype i = first; i < last; ++i) {
            // The placeholders are named :i0, :i1, … up to :i39. The same names and values serve
            // both reads below.
            const QString name = QStringLiteral("i%1").arg(i - first);
            holders.append(QLatin1Char(':') + name);
            params.insert(name, m_ids.at(i));
        }
        const QString ids = holders.join(QStringLiteral(", "));
        QHash<qint64, Row> found;
        eachRow(QStringLiteral("SELECT ID, %1 FROM tb_Student WHERE ID IN (%2)")
                    .arg(TStudent::columns().join(QStringLiteral(", ")), ids),
                params, [&found](const ColumnValue &value) {
                    Row r;
                    r.fields.reserve(16);
                    for (int c = 1; c <= 16; ++c)
                        r.fields.append(value(c).toString());
                    found.insert(value(0).toLongLong(), r);
                });
        // The same scaling and rounding as balanceOf, so the shown amounts agree with the balance
        // sort.
        eachRow(QStringLiteral("SELECT c.StudentID, CAST(ROUND(SUM(l.Gross) * 100) AS BIGINT), "
                               "CAST(ROUND(SUM(l.Paid) * 100) AS BIGINT), "
                               "CAST(ROUND(SUM(l.Discount) * 100) AS BIGINT) FROM tb_ChargeLine l "
                               "JOIN tb_Charge c ON c.ID = l.ChargeID "
                               "WHERE c.Cancelled = 0 AND c.StudentID IN (%1) GROUP BY c.StudentID")
                    .arg(ids),
                params, [&found](const ColumnValue &value) {
                    // Balances of a student whose row was not found by the first read are skipped.
                    const auto it = found.find(value(0).toLongLong());
                    if (it == found.end())
                        return;
                    // Only students with uncancelled charges are marked. The rest keep charged
                    // false, and their balance cells stay empty.
                    it->charged = true;
                    it->gross = value(1).toLongLong();
                    it->paid = value(2).toLongLong();
                    it->discount = value(3).toLongLong();
                });
        rows = new Page;
        rows->reserve(last - first);
        for (qsizetype i = first; i < last; ++i)
            rows->append(found.value(m_ids.at(i))); // a student deleted since keeps an empty line
        m_pages.insert(page, rows);
    }
    return &rows->at(row - page * kPageSize);
}

const QStringList *StudentListModel::fields(int row) const
{
    // Null for a row outside the list. An empty list of fields marks a student deleted since the
    // listing.
    const Row *r = pageRow(row);
    return r ? &r->fields : nullptr;
}

qint64 StudentListModel::studentId(int row) const
{
    // 0 for a row outside the list, without loading any page.
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0;
}

std::optional<TStudent> StudentListModel::student(int row) const
{
    const QStringList *f = fields(row);
    // A deleted student leaves empty fields, so no TStudent is made for it.
    if (!f || f->isEmpty())
        return std::nullopt;
    TStudent s;
    s.id = QString::number(studentId(row));
    s.setValues(*f);
    return s;
}

QVariant StudentListModel::cell(int row, int column, int role) const
{
    switch (role) {
    case StudentIdRole:
        return studentId(row);
    case Qt::DisplayRole:
    case Qt::EditRole:
    case SortRole: {
        // The running number and the id come from the row and from m_ids alone, without loading a
        // page.
        if (column == ColNumber)
            return row + 1;
        if (column == ColID)
            return studentId(row);
        const Row *r = pageRow(row);
        if (!r || r->fields.isEmpty())
            return QString();
        if (column < ColCharged)
            return r->fields.at(column - ColFirstField);
        // The owed amount is derived as gross - discount - paid. Example: 50000, 10000 and 20000
        // give 20000.
        const Fen fen = column == ColCharged ? r->gross
            : column == ColPaid              ? r->paid
            : column == ColDiscount          ? r->discount
                                             : r->gross - r->discount - r->paid;
        // The sort role returns the plain number, so balances sort by value rather than by their
        // text.
        if (role == SortRole)
            return fen;
        return r->charged ? formatAmount(fen) : QString();
    }
    default:
        return {};
    }
}

} // namespace lirvane
