// lirvane-cli stats receipts | sales: the two statistics windows for scripts and checks.
#include "commands.h"

#include "statistics.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lirvane::cli {

namespace {

// The usage text is shown when the kind is neither receipts nor sales, or when a bare word appears
// among the options.
const char kUsage[] = "usage: stats receipts|sales [--from DATE --to DATE] [--no TEXT] [--paytype P] "
                      "[--accountant A] [--recheck R] [--cashier C] [--format tsv|json]";

struct StatOptions
{
    StatConditions conditions;
    QString format = QStringLiteral("tsv");
};

// args is taken by value so that takeFirst can consume it. Every option needs a value and may
// appear only once.
std::optional<StatOptions> parseOptions(QStringList args, QString *error)
{
    StatOptions o;
    QStringList given;
    std::optional<QDate> from, to;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        static const QStringList known = {QStringLiteral("--from"),       QStringLiteral("--to"),
                                          QStringLiteral("--no"),         QStringLiteral("--paytype"),
                                          QStringLiteral("--accountant"), QStringLiteral("--recheck"),
                                          QStringLiteral("--cashier"),    QStringLiteral("--format")};
        // A word that is not an option gets the usage text, while an unknown word starting with
        // "--" is named in the error.
        if (!known.contains(a)) {
            *error = a.startsWith(QLatin1String("--")) ? QStringLiteral("unknown option %1").arg(a)
                                                       : QString::fromLatin1(kUsage);
            return std::nullopt;
        }
        if (args.isEmpty()) {
            *error = QStringLiteral("%1 wants a value").arg(a);
            return std::nullopt;
        }
        // A repeated option is refused rather than overriding the earlier value; for example,
        // "--no A --no B" fails.
        if (given.contains(a)) {
            *error = QStringLiteral("%1 given twice").arg(a);
            return std::nullopt;
        }
        given.append(a);
        const QString value = args.takeFirst();
        if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            // The date must match the format exactly; any other form makes the date invalid and is
            // refused.
            const QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid()) {
                *error = QStringLiteral("%1 wants a date written yyyy-MM-dd, not '%2'").arg(a, value);
                return std::nullopt;
            }
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a == QLatin1String("--no")) {
            o.conditions.receiptNO = value;
        } else if (a == QLatin1String("--paytype")) {
            o.conditions.payType = value;
        } else if (a == QLatin1String("--accountant")) {
            o.conditions.accountant = value;
        } else if (a == QLatin1String("--recheck")) {
            o.conditions.recheck = value;
        } else if (a == QLatin1String("--cashier")) {
            o.conditions.cashier = value;
        } else {
            // --format is the only option left in the known list for this branch, and only tsv or
            // json pass.
            o.format = value;
            if (o.format != QLatin1String("tsv") && o.format != QLatin1String("json")) {
                *error = QStringLiteral("--format is tsv or json, not '%1'").arg(o.format);
                return std::nullopt;
            }
        }
    }
    // One date without the other is refused. Equal dates pass, because only --to earlier than
    // --from is refused.
    if (from.has_value() != to.has_value()) {
        *error = QStringLiteral("--from and --to go together");
        return std::nullopt;
    }
    if (from) {
        if (*to < *from) {
            *error = QStringLiteral("--to %1 is before --from %2")
                         .arg(to->toString(Qt::ISODate), from->toString(Qt::ISODate));
            return std::nullopt;
        }
        // useDates is set only when both dates were given and checked; otherwise no date range is
        // applied.
        o.conditions.useDates = true;
        o.conditions.from = *from;
        o.conditions.to = *to;
    }
    return o;
}

QString tsvField(QString value)
{
    // Backslashes are escaped first, so the backslashes added for tab and newline are not doubled.
    // A tab becomes \t, while a literal backslash followed by t becomes \\t.
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

QString totalsLine(const QJsonObject &totals)
{
    QStringList line;
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it)
        line.append(it.key() + QLatin1Char('=') + it.value().toVariant().toString());
    return line.join(QLatin1Char('\t'));
}

void printJson(QJsonObject out, const QJsonArray &rows)
{
    // The rows are added beside the totals, so the JSON holds count and total at the top level
    // plus a "rows" array.
    out.insert(QStringLiteral("rows"), rows);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
}

// Writes the model's rows keyed by `columns` (column 0, the running number, left out) and
// the totals.
void printRows(const QAbstractItemModel &model, const QStringList &columns, bool json,
               const QJsonObject &totals)
{
    const int rows = model.rowCount();
    if (json) {
        QJsonArray list;
        for (int r = 0; r < rows; ++r) {
            QJsonObject o;
            // Starting at column 1 skips the running number. columns needs at least columnCount
            // entries, because its indexes match the model's columns.
            for (int c = 1; c < model.columnCount(); ++c)
                o.insert(columns.at(c), model.data(model.index(r, c)).toString());
            list.append(o);
        }
        printJson(totals, list);
        return;
    }
    printLine(columns.mid(1).join(QLatin1Char('\t')));
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        for (int c = 1; c < model.columnCount(); ++c)
            fields.append(tsvField(model.data(model.index(r, c)).toString()));
        printLine(fields.join(QLatin1Char('\t')));
    }
    printLine(totalsLine(totals));
}

// The receipts as they stream from the database: a year of them would cost the model's
// page-by-page reading one statement per page.
int printReceipts(const StatConditions &conditions, bool json)
{
    // validate returns empty text when the conditions are accepted, and the refusal text
    // otherwise.
    const QString refused = conditions.validate();
    if (!refused.isEmpty())
        return failWith(refused);
    QStringList columns;
    for (int c = 0; c < ReceiptStatModel::ColumnCount; ++c)
        columns.append(ReceiptStatModel::columnName(c));
    // The header is printed before streaming, so TSV rows can be printed as they arrive.
    if (!json)
        printLine(columns.mid(1).join(QLatin1Char('\t')));
    QJsonArray list;
    qint64 count = 0;
    Fen total = 0;
    QString error;
    const bool ok = Statistics::eachReceipt(
        conditions,
        [&](const ReceiptStatRow &row) {
            ++count;
            // The total sums the raw Fen values. The total cell is then replaced by formatAmount
            // of the same value, so the printed cells and the sum agree.
            total += row.total;
            QStringList cells = row.cells;
            cells[ReceiptStatModel::ColTotal] = formatAmount(row.total);
            // JSON rows are gathered in memory and printed at the end, while TSV rows go out
            // immediately.
            if (json) {
                QJsonObject o;
                for (int c = 1; c < cells.size(); ++c)
                    o.insert(columns.at(c), cells.at(c));
                list.append(o);
                return;
            }
            QStringList fields;
            for (int c = 1; c < cells.size(); ++c)
                fields.append(tsvField(cells.at(c)));
            printLine(fields.join(QLatin1Char('\t')));
        },
        &error);
    if (!ok)
        return failWith(error);
    const QJsonObject totals{{QStringLiteral("count"), count}, {QStringLiteral("total"), formatAmount(total)}};
    if (json)
        printJson(totals, list);
    else
        printLine(totalsLine(totals));
    return 0;
}

} // namespace

int cmdStats(const QStringList &args)
{
    const QString kind = args.value(0);
    if (kind != QLatin1String("receipts") && kind != QLatin1String("sales"))
        return failWith(QString::fromLatin1(kUsage));
    QString error;
    const auto options = parseOptions(args.mid(1), &error);
    if (!options)
        return failWith(error);
    // Options are parsed before the database is opened, so bad arguments fail without touching it.
    if (!openDatabase(&error))
        return failWith(error);
    const bool json = options->format == QLatin1String("json");
    // Receipts stream row by row through printReceipts, while sales go through SaleStatModel and
    // printRows.
    if (kind == QLatin1String("receipts"))
        return printReceipts(options->conditions, json);
    SaleStatModel model;
    if (!model.run(options->conditions, &error))
        return failWith(error);
    QStringList columns;
    for (int c = 0; c < SaleStatModel::ColumnCount; ++c)
        columns.append(SaleStatModel::columnName(c));
    // The sales totals are a line count, the summed quantity and the summed amount, printed after
    // the rows.
    printRows(model, columns, json,
              {{QStringLiteral("count"), model.lineCount()},
               {QStringLiteral("quantity"), formatQuantity(model.quantity())},
               {QStringLiteral("total"), formatAmount(model.total())}});
    return 0;
}

} // namespace lirvane::cli
