// lirvane-cli catalogue | item | student | import: the school's lists for scripts and the
// first set-up, through the same core operations as the windows.
#include "commands.h"

#include "chargeimport.h"
#include "database.h"
#include "import.h"
#include "lists.h"
#include "masterdata.h"
#include "schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lirvane::cli {
// Tabs, line breaks and backslashes inside a value are written \t, \n, \r and \\, so
// every row stays one line of tab-separated fields.
QString tsvField(const QString &value)
{
    // Reserving the input's length fits the common case with no escapes; each escape adds one
    // character, so "a\tb" (3 characters) becomes "a\\tb" (4).
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        // The backslash itself is doubled so an escaped "\t" in the output cannot be confused with
        // a literal backslash followed by t.
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Prints rows of `columns` as tsv with a header line, or as a JSON array of objects.
void printRows(const QStringList &columns, const QList<QStringList> &rows, const QString &format)
{
    // Any format other than "json" falls through to tsv; takeOptions has already refused values
    // other than tsv and json.
    if (format == QLatin1String("json")) {
        QJsonArray list;
        for (const QStringList &r : rows) {
            QJsonObject o;
            for (int c = 0; c < columns.size(); ++c) {
                // The ID column becomes a JSON number; a text that is not a whole number turns
                // into 0 through toLongLong.
                if (columns.at(c) == QLatin1String("ID"))
                    o.insert(columns.at(c), r.value(c).toLongLong());
                else
                    o.insert(columns.at(c), r.value(c));
            }
            list.append(o);
        }
        // JSON goes out in one piece without printLine; only the first columns.size() fields of
        // each row are written.
        std::fputs(QJsonDocument(list).toJson(QJsonDocument::Indented).constData(), stdout);
        return;
    }
    // The header names are joined as they are, not escaped: the callers pass plain column names.
    printLine(columns.join(QLatin1Char('\t')));
    for (const QStringList &r : rows) {
        QStringList fields;
        // Every field of the row is escaped and printed, even past the header's column count.
        for (const QString &v : r)
            fields.append(tsvField(v));
        printLine(fields.join(QLatin1Char('\t')));
    }
}

// Takes "--name value" pairs; the names are given without "--". Unknown options, a
// missing value and a second --format are refused.
std::optional<QMap<QString, QString>> takeOptions(const QStringList &args, const QStringList &known,
                                                  QString *error)
{
    QMap<QString, QString> out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        QString name;
        // Option names match case-insensitively and are stored under the spelling from `known`, so
        // "--Format" and "--format" count as the same option.
        if (a.startsWith(QLatin1String("--")))
            for (const QString &k : known)
                if (k.compare(a.mid(2), Qt::CaseInsensitive) == 0)
                    name = k;
        // A bare word, or a "--" name not in `known`, ends parsing at once.
        if (name.isEmpty()) {
            *error = QStringLiteral("unexpected argument %1").arg(a);
            return std::nullopt;
        }
        // The last argument cannot be an option name, because its value would be missing.
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 wants a value").arg(a);
            return std::nullopt;
        }
        // Any option given twice is refused, not only --format, e.g. "--name a --NAME b".
        if (out.contains(name)) {
            *error = QStringLiteral("%1 given twice").arg(a);
            return std::nullopt;
        }
        // The pre-increment consumes the value, so it is never read as a name. A value starting
        // with "--" is still taken as the value.
        out.insert(name, args.at(++i));
    }
    // The format value is checked after all pairs are read, and the check is case-sensitive:
    // "JSON" is refused.
    if (out.contains(QStringLiteral("format")) && out.value(QStringLiteral("format")) != QLatin1String("tsv")
        && out.value(QStringLiteral("format")) != QLatin1String("json")) {
        *error = QStringLiteral("--format is tsv or json, not '%1'").arg(out.value(QStringLiteral("format")));
        return std::nullopt;
    }
    return out;
}

namespace {

const char kCatalogueUsage[] = "usage: catalogue list TABLE [--format tsv|json] | catalogue add TABLE NAME | "
                               "catalogue rename TABLE ID NAME | catalogue delete TABLE ID";
const char kItemUsage[] = "usage: item list [--format tsv|json] | item add --name NAME --price PRICE "
                          "[--code CODE] [--unit UNIT] [--remark REMARK]";
const char kStudentUsage[] = "usage: student list [--search TEXT] [--format tsv|json] | "
                             "student add --StudentName NAME [--StudentNO NO] [--COLUMN VALUE ...]";
const char kImportUsage[] = "usage: import students|items|charges FILE (.xlsx, .ods or .csv)";
// "tb_School", "School" or "school" → "tb_School".
QString tableName(const QString &given)
{
    // The name is first tried as given; only if no catalogue has that name is the "tb_" prefix
    // added.
    QString t = Lists::catalogTable(given);
    if (t.isEmpty())
        t = Lists::catalogTable(QStringLiteral("tb_") + given);
    return t;
}

std::optional<qint64> rowId(const QString &text)
{
    // Only a whole number above zero is an id: "0", "-3" and "12a" give nullopt.
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

// The outcome of a write: the failure's reason, or that no row was affected.
int written(const WriteResult &r, const QString &what)
{
    // Returns 0 on success, otherwise whatever failWith returns.
    if (r.ok)
        return 0;
    // A failed write with an empty error reads e.g. "tb_School: nothing changed".
    return failWith(r.error.isEmpty() ? QStringLiteral("%1: nothing changed").arg(what) : r.error);
}

// The id of the newest row of `table`, after an add.
QString newestId(const QString &table)
{
    // The id is read as max(ID) of the table, and ids.value(0) gives an empty string if no row
    // comes back.
    const QStringList ids = GetFirstColumnList(QStringLiteral("SELECT max(ID) FROM %1").arg(table));
    return ids.value(0);
}

} // namespace

int cmdCatalogue(const QStringList &args)
{
    const QString verb = args.value(0);
    // tableName is worked out before the size check, but it is only used after that check passes.
    const QString table = tableName(args.value(1));
    if (args.size() < 2)
        return failWith(QString::fromLatin1(kCatalogueUsage));
    if (table.isEmpty())
        return failWith(QStringLiteral("no catalogue %1; the catalogues are %2")
                            .arg(args.value(1), Schema::catalogTables().join(QStringLiteral(", "))));
    QString error;
    // The database is opened before the verb is checked, so a bad verb on a valid table still
    // opens it first.
    if (!openDatabase(&error))
        return failWith(error);
    if (verb == QLatin1String("list")) {
        // Options start after the table name, so "catalogue list School --format json" is
        // accepted.
        const auto options = takeOptions(args.mid(2), {QStringLiteral("format")}, &error);
        if (!options)
            return failWith(error);
        bool ok = false;
        const QList<Lists::NameRow> rows = Lists::FillNameGrid(table, &ok);
        if (!ok)
            return failWith(QStringLiteral("cannot read %1").arg(table));
        QList<QStringList> out;
        for (const Lists::NameRow &r : rows)
            out.append({QString::number(r.id), r.name});
        printRows({QStringLiteral("ID"), QStringLiteral("Name")}, out,
                  options->value(QStringLiteral("format"), QStringLiteral("tsv")));
        return 0;
    }
    // Each verb needs an exact argument count, so a name with spaces must be passed as one quoted
    // argument.
    if (verb == QLatin1String("add") && args.size() == 3) {
        // After a successful add, the new row's id is printed on its own line so scripts can
        // capture it.
        const int rc = written(Catalogue::add(table, args.at(2)), table);
        if (rc == 0)
            printLine(newestId(table));
        return rc;
    }
    if (verb == QLatin1String("rename") && args.size() == 4) {
        const auto id = rowId(args.at(2));
        if (!id)
            return failWith(QStringLiteral("not a row id: %1").arg(args.at(2)));
        return written(Catalogue::rename(table, *id, args.at(3)), QStringLiteral("%1 row %2").arg(table, args.at(2)));
    }
    if (verb == QLatin1String("delete") && args.size() == 3) {
        const auto id = rowId(args.at(2));
        if (!id)
            return failWith(QStringLiteral("not a row id: %1").arg(args.at(2)));
        return written(Catalogue::remove(table, *id), QStringLiteral("%1 row %2").arg(table, args.at(2)));
    }
    // An unknown verb, or a known verb with the wrong number of arguments, ends here.
    return failWith(QString::fromLatin1(kCatalogueUsage));
}

int cmdItem(const QStringList &args)
{
    const QString verb = args.value(0);
    QString error;
    if (verb == QLatin1String("list")) {
        // Options are parsed before the database is opened, so a bad option fails without touching
        // it.
        const auto options = takeOptions(args.mid(1), {QStringLiteral("format")}, &error);
        if (!options)
            return failWith(error);
        if (!openDatabase(&error))
            return failWith(error);
        bool ok = false;
        const QList<TProduct> items = Products::list(&ok);
        if (!ok)
            return failWith(QStringLiteral("cannot read tb_Product"));
        QList<QStringList> out;
        // The field order here must match the header names passed to printRows.
        for (const TProduct &p : items)
            out.append({p.id, p.Code, p.ProductName, p.ProductUnit, p.Price, p.Remark});
        printRows({QStringLiteral("ID"), QStringLiteral("Code"), QStringLiteral("ProductName"),
                   QStringLiteral("ProductUnit"), QStringLiteral("Price"), QStringLiteral("Remark")},
                  out, options->value(QStringLiteral("format"), QStringLiteral("tsv")));
        return 0;
    }
    if (verb == QLatin1String("add")) {
        const auto options = takeOptions(args.mid(1),
                                         {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("unit"),
                                          QStringLiteral("price"), QStringLiteral("remark")},
                                         &error);
        if (!options)
            return failWith(error);
        // Only name and price are required here; the price text is passed to Products::add without
        // being checked.
        if (!options->contains(QStringLiteral("name")) || !options->contains(QStringLiteral("price")))
            return failWith(QString::fromLatin1(kItemUsage));
        if (!openDatabase(&error))
            return failWith(error);
        // The id is left empty for the add; options that were not given become empty strings.
        const TProduct p{QString(), options->value(QStringLiteral("code")), options->value(QStringLiteral("name")),
                         options->value(QStringLiteral("unit")), options->value(QStringLiteral("price")),
                         options->value(QStringLiteral("remark"))};
        const int rc = written(Products::add(p), QStringLiteral("tb_Product"));
        if (rc == 0)
            printLine(newestId(QStringLiteral("tb_Product")));
        return rc;
    }
    return failWith(QString::fromLatin1(kItemUsage));
}

int cmdStudent(const QStringList &args)
{
    const QString verb = args.value(0);
    QString error;
    // The header is ID followed by every student column, and it is shared by list output and by
    // the add options.
    QStringList columns = {QStringLiteral("ID")};
    columns += TStudent::columns();
    if (verb == QLatin1String("list")) {
        const auto options = takeOptions(args.mid(1), {QStringLiteral("search"), QStringLiteral("format")}, &error);
        if (!options)
            return failWith(error);
        if (!openDatabase(&error))
            return failWith(error);
        StudentListModel model;
        // With no --search the value is an empty string, which setSearch receives as it is.
        if (!model.setSearch(options->value(QStringLiteral("search")), &error))
            return failWith(error);
        QList<QStringList> out;
        for (int r = 0; r < model.rowCount(); ++r) {
            const auto s = model.student(r);
            // Rows for which the model returns no student are skipped, so the output can have
            // fewer rows than rowCount.
            if (!s)
                continue;
            QStringList row = {s->id};
            row += s->values();
            out.append(row);
        }
        printRows(columns, out, options->value(QStringLiteral("format"), QStringLiteral("tsv")));
        return 0;
    }
    if (verb == QLatin1String("add")) {
        // The student column names are the option names, matched case-insensitively, e.g.
        // "--studentname".
        const auto options = takeOptions(args.mid(1), TStudent::columns(), &error);
        if (!options)
            return failWith(error);
        if (!openDatabase(&error))
            return failWith(error);
        QStringList values;
        // Values are built in column order, so setValues lines them up with the columns. An option
        // that was not given becomes an empty string.
        for (const QString &c : TStudent::columns())
            values.append(options->value(c));
        TStudent s;
        s.setValues(values);
        const int rc = written(Students::add(s), QStringLiteral("tb_Student"));
        if (rc == 0)
            printLine(newestId(QStringLiteral("tb_Student")));
        return rc;
    }
    return failWith(QString::fromLatin1(kStudentUsage));
}

// One charge a row, all or none; a row the charges' rules refuse is reported and the
// others are still added, as in the window.
int importCharges(const QString &path)
{
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    // The plan reads the whole file and sorts its rows before anything is written; a failure here
    // leaves the database untouched.
    const auto plan = ChargeImport::plan(path, currentUser(), &error);
    if (!plan)
        return failWith(error);
    // apply runs only when the plan has rows to add; a file in which every row is refused still
    // prints the summary.
    if (plan->toAdd() > 0
        && !ChargeImport::apply(*plan, currentUser(), &error, terminalProgress(QStringLiteral("import"))))
        return failWith(error);
    printLine(QStringLiteral("added %1 charges (%2), refused %3")
                  .arg(plan->toAdd())
                  .arg(formatAmount(plan->total))
                  .arg(plan->refused.size()));
    // Refusals go to stderr, one line each, after the summary on stdout.
    for (const Import::Refusal &r : plan->refused)
        std::fprintf(stderr, "row %d: %s\n", r.row, qUtf8Printable(r.reason));
    // Any refused row makes the command fail, even though the accepted rows have already been
    // added.
    if (!plan->refused.isEmpty())
        return failWith(QStringLiteral("%1 rows refused").arg(plan->refused.size()));
    return 0;
}

int cmdImport(const QStringList &args)
{
    // "charges" takes its own path because it uses the current user and reports a money total.
    if (args.size() == 2 && args.at(0) == QLatin1String("charges"))
        return importCharges(args.at(1));
    // Any other first word, or an argument count other than two, prints the usage.
    if (args.size() != 2
        || (args.at(0) != QLatin1String("students") && args.at(0) != QLatin1String("items")))
        return failWith(QString::fromLatin1(kImportUsage));
    // "items" is imported as products.
    const auto kind = args.at(0) == QLatin1String("students") ? Import::Kind::Students : Import::Kind::Products;
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    const auto plan = Import::plan(kind, args.at(1), &error);
    if (!plan)
        return failWith(error);
    // The same rules apply here as for charges: apply is called only when there is something to
    // add.
    if (plan->toAdd() > 0 && !Import::apply(*plan, &error, terminalProgress(QStringLiteral("import"))))
        return failWith(error);
    printLine(QStringLiteral("added %1, skipped %2 already present, refused %3")
                  .arg(plan->toAdd())
                  .arg(plan->skipped)
                  .arg(plan->refused.size()));
    for (const Import::Refusal &r : plan->refused)
        std::fprintf(stderr, "row %d: %s\n", r.row, qUtf8Printable(r.reason));
    // Rows skipped as already present do not cause a failure; only refused rows do.
    if (!plan->refused.isEmpty())
        return failWith(QStringLiteral("%1 rows refused").arg(plan->refused.size()));
    return 0;
}

} // namespace lirvane::cli
