/*
 * Serves the catalogue, product, student and user tables and the template folder as lists and
 * records for windows. Each function that takes a table name resolves it through catalogTable, and
 * only that result is put into the SQL; an unknown name gives an empty list or false without
 * touching the database. Values go in as bound parameters through GetQuery, ExecSql,
 * GetFirstColumnList or a StatementBatch. A student is found by its name through an index, and the
 * returned numbers are then compared here through studentNumberKey, so the case folding is the
 * same on every database.
 */
#include "lists.h"

#include "database.h"
#include "datafolder.h"
#include "keptquery.h"
#include "messages.h"
#include "money.h"
#include "schema.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

namespace lirvane::Lists {

namespace {

// Tables and columns BindTopCombo may name besides the catalogues' Name.
bool allowedTopColumn(const QString &table, const QString &column)
{
    // Only these table and column pairs reach the SQL text of BindTopCombo: Name for a catalogue,
    // any of the sixteen student columns for tb_Student, and nothing else.
    if (!catalogTable(table).isEmpty())
        return column.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
    if (table.compare(QLatin1String("tb_Student"), Qt::CaseInsensitive) == 0)
        return TStudent::columns().contains(column, Qt::CaseInsensitive);
    return false;
}

} // namespace

QString catalogTable(const QString &name)
{
    // The schema's own spelling is returned, so a name in any case maps to the listed table; an
    // unknown name gives an empty string.
    for (const QString &t : Schema::catalogTables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return QString();
}

QList<NameRow> FillNameGrid(const QString &table, bool *ok)
{
    QList<NameRow> rows;
    // ok stays false unless the query ran, so an empty list can be told apart from a failure; a
    // null ok is allowed.
    if (ok)
        *ok = false;
    const QString t = catalogTable(table);
    if (t.isEmpty())
        return rows;
    auto q = GetQuery(QStringLiteral("SELECT ID, Name FROM %1 ORDER BY ID DESC").arg(t));
    if (!q)
        return rows;
    while (q->next())
        rows.append({q->value(0).toLongLong(), q->value(1).toString()});
    if (ok)
        *ok = true;
    return rows;
}

bool InsertName(const QString &table, const QString &name)
{
    const QString t = catalogTable(table);
    // The name is trimmed before it is stored, and an unknown table gives false without running
    // any SQL.
    return !t.isEmpty()
        && ExecSql(QStringLiteral("INSERT INTO %1 (Name) VALUES (:name)").arg(t),
                   {{QStringLiteral("name"), name.trimmed()}});
}

bool UpdateName(const QString &table, qint64 id, const QString &name)
{
    const QString t = catalogTable(table);
    return !t.isEmpty()
        && ExecSql(QStringLiteral("UPDATE %1 SET Name = :name WHERE ID = :id").arg(t),
                   {{QStringLiteral("name"), name.trimmed()}, {QStringLiteral("id"), id}});
}

bool DeleteName(const QString &table, qint64 id)
{
    const QString t = catalogTable(table);
    return !t.isEmpty()
        && ExecSql(QStringLiteral("DELETE FROM %1 WHERE ID = :id").arg(t), {{QStringLiteral("id"), id}});
}

QStringList BindTopCombo(const QString &table, const QString &column, int limit)
{
    if (!allowedTopColumn(table, column))
        return {};
    // allowedTopColumn has already passed, so a table that is not a catalogue can only be
    // tb_Student here.
    const QString t = catalogTable(table).isEmpty() ? QStringLiteral("tb_Student") : catalogTable(table);
    // The newest rows come first, and the limit is bound as :n rather than written into the text.
    return GetFirstColumnList(QStringLiteral("SELECT %1 FROM %2 ORDER BY ID DESC LIMIT :n").arg(column, t),
                              {{QStringLiteral("n"), limit}});
}

QStringList BindNameCombo(const QString &table)
{
    return BindTopCombo(table, QStringLiteral("Name"));
}

QStringList GetNameList(const QString &table)
{
    const QString t = catalogTable(table);
    if (t.isEmpty())
        return {};
    // This list is in ID order, oldest first, unlike the grids and combos above.
    return GetFirstColumnList(QStringLiteral("SELECT Name FROM %1 ORDER BY ID").arg(t));
}

QList<TProduct> FillProductGrid(const QString &search)
{
    QList<TProduct> out;
    const QString s = search.trimmed();
    QString sql = QStringLiteral("SELECT ID, Code, ProductName, ProductUnit, Price, Remark FROM tb_Product");
    Params params;
    // A blank search lists every product; otherwise the single parameter s is used twice, matching
    // either the code or the product name through the dialect's containsText.
    if (!s.isEmpty()) {
        const Dialect &d = Database::instance().dialect();
        sql += QStringLiteral(" WHERE ") + d.containsText(QStringLiteral("Code"), QStringLiteral("s"))
            + QStringLiteral(" OR ") + d.containsText(QStringLiteral("ProductName"), QStringLiteral("s"));
        params.insert(QStringLiteral("s"), s);
    }
    sql += QStringLiteral(" ORDER BY ID DESC");
    auto q = GetQuery(sql, params);
    if (!q)
        return out;
    while (q->next()) {
        TProduct p;
        p.id = q->value(0).toString();
        p.Code = q->value(1).toString();
        p.ProductName = q->value(2).toString();
        p.ProductUnit = q->value(3).toString();
        // Stored price text that parseAmount cannot read is shown as formatAmount(0), not as the
        // raw text.
        p.Price = formatAmount(parseAmount(q->value(4).toString()).value_or(0));
        p.Remark = q->value(5).toString();
        out.append(p);
    }
    return out;
}

// The name is matched through its index; the few students of that name are compared
// here, so the number's case folding is the same on SQLite and PostgreSQL.
int addStudentLookup(StatementBatch &batch, const QString &studentName)
{
    // The returned place is later passed to batch.rows() to read this lookup's results once the
    // batch has run.
    return batch.add(QStringLiteral("SELECT StudentNO FROM tb_Student WHERE StudentName = :name"),
                     {{QStringLiteral("name"), studentName}});
}

bool studentIn(const QList<QVariantList> &rows, const QString &studentNO)
{
    // Both sides are case folded, so a stored "s001" matches a given "S001".
    const QString key = studentNumberKey(studentNO);
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&key](const QVariantList &row) { return studentNumberKey(row.value(0).toString()) == key; });
}

bool StudentExists(const QString &studentNO, const QString &studentName)
{
    StatementBatch batch;
    const int place = addStudentLookup(batch, studentName);
    QString error;
    // A failed lookup is reported and then treated as absent.
    if (!batch.run(&error)) {
        ReportError(QStringLiteral("GetQuery"),
                    batch.connectionLost() ? QStringLiteral("QSqlError::ConnectionError")
                                           : QStringLiteral("QSqlError::StatementError"),
                    error);
        return false;
    }
    return studentIn(batch.rows(place), studentNO);
}

QString studentNumberKey(const QString &studentNO)
{
    return studentNO.toCaseFolded();
}

namespace {

std::pair<QString, Params> studentInsert(const TStudent &student)
{
    // The values are bound in TStudent::columns() order, each to its own column name.
    const QStringList values = student.values();
    return {insertStatement(QStringLiteral("tb_Student"), TStudent::columns()),
            bindColumns(TStudent::columns(), QVariantList(values.cbegin(), values.cend()))};
}

} // namespace

bool InsertStudent(const TStudent &student)
{
    const auto [sql, params] = studentInsert(student);
    return ExecSql(sql, params);
}

// The insert is only queued; it runs when the caller runs the batch, together with the batch's
// other statements.
void addStudentInsert(StatementBatch &batch, const TStudent &student)
{
    const auto [sql, params] = studentInsert(student);
    batch.add(sql, params);
}

bool LoadStudentByName(const QString &name, TStudent *student)
{
    // When several students share the name, the one with the highest ID is loaded.
    auto q = GetQuery(QStringLiteral("SELECT ID, %1 FROM tb_Student WHERE StudentName = :name ORDER BY ID DESC LIMIT 1")
                          .arg(TStudent::columns().join(QStringLiteral(", "))),
                      {{QStringLiteral("name"), name}});
    if (!q || !q->next())
        return false;
    QStringList values;
    // Result columns 1 to 16 are the student columns that follow ID.
    for (int i = 1; i <= 16; ++i)
        values.append(q->value(i).toString());
    student->id = q->value(0).toString();
    student->setValues(values);
    return true;
}

bool LoadStudentByNumber(const QString &studentNO, TStudent *student)
{
    const QString number = studentNO.trimmed();
    if (number.isEmpty())
        return false;
    const Dialect &d = Database::instance().dialect();
    // Two rows are fetched so that a number matched by more than one student is refused rather
    // than guessed.
    auto q = GetQuery(QStringLiteral("SELECT ID, %1 FROM tb_Student WHERE %2 = %3 ORDER BY ID DESC LIMIT 2")
                          .arg(TStudent::columns().join(QStringLiteral(", ")), d.folded(QStringLiteral("StudentNO")),
                               d.foldedParam(QStringLiteral("no"))),
                      {{QStringLiteral("no"), number}});
    if (!q || !q->next())
        return false;
    QStringList values;
    for (int i = 1; i <= 16; ++i)
        values.append(q->value(i).toString());
    const QString id = q->value(0).toString();
    // A second row means the number is not unique, so false is returned and *student is left as it
    // was.
    if (q->next())
        return false;
    student->id = id;
    student->setValues(values);
    return true;
}

QStringList BindUserCombo()
{
    return GetFirstColumnList(QStringLiteral("SELECT UserName FROM tb_User WHERE Status = :s ORDER BY ID"),
                              {{QStringLiteral("s"), statusValid()}});
}

QStringList SearchFiles(const QString &folder, bool strip, const QString &extension)
{
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                                             QDir::Name);
    for (const QFileInfo &fi : entries) {
        const QString name = fi.fileName();
        // The extension test compares the last four characters with case, so it suits a
        // four-character extension such as ".fr3", and "a.FR3" would be skipped.
        const QString last4 = name.right(4);
        if (!extension.isEmpty() && last4 != extension)
            continue;
        QString shown = name;
        if (strip)
            shown.remove(shown.indexOf(last4, 0, Qt::CaseInsensitive), last4.size());
        out.append(shown);
    }
    return out;
}

QStringList ListTemplates()
{
    // Template names come from the template folder, sorted by name, without their ".fr3" ending.
    return SearchFiles(DataFolder::templateDir(), true, QStringLiteral(".fr3"));
}

} // namespace lirvane::Lists
