// lirvane-cli receipt list | export receipts: the history list for scripts, with the
// filters and the search of the history page.
#include "commands.h"

#include "receiptlist.h"
#include "tableexport.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lirvane::cli {

namespace {

const char kListUsage[] =
    "usage: receipt list [--today | --month | --from DATE --to DATE] [--search TEXT] [--format tsv|json]";
const char kExportUsage[] = "usage: export receipts OUT.(xlsx|docx|html|csv) [--today | --month | --from "
                            "DATE --to DATE] [--search TEXT]";

struct ListOptions
{
    ReceiptFilter filter;
    QString format = QStringLiteral("tsv");
    QStringList positional;
};

// Reads the filter options; the dates are whole days written yyyy-MM-dd, --to included.
std::optional<ListOptions> parseOptions(QStringList args, bool withFormat, QString *error)
{
    ListOptions o;
    QString range; // the range option given, to refuse a second one
    std::optional<QDate> from, to;
    auto date = [error](const QString &option, const QString &text) -> std::optional<QDate> {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) {
            *error = QStringLiteral("%1 wants a date written yyyy-MM-dd, not '%2'").arg(option, text);
            return std::nullopt;
        }
        return d;
    };
    auto setRange = [&range, error](const QString &option) {
        const bool dates = option == QLatin1String("--from") || option == QLatin1String("--to");
        const bool rangeDates = range == QLatin1String("--from") || range == QLatin1String("--to");
        if (!range.isEmpty() && (range == option || !(dates && rangeDates))) {
            *error = QStringLiteral("%1 cannot be combined with %2").arg(option, range);
            return false;
        }
        range = option;
        return true;
    };
    bool searchGiven = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        const bool takesValue = a == QLatin1String("--from") || a == QLatin1String("--to") ||
                                a == QLatin1String("--search") ||
                                (withFormat && a == QLatin1String("--format"));
        if (takesValue && args.isEmpty()) {
            *error = QStringLiteral("%1 wants a value").arg(a);
            return std::nullopt;
        }
        if (a == QLatin1String("--today") || a == QLatin1String("--month")) {
            if (!setRange(a))
                return std::nullopt;
            const ReceiptFilter f = a == QLatin1String("--today")
                                        ? ReceiptFilter::day(QDate::currentDate())
                                        : ReceiptFilter::month(QDate::currentDate());
            o.filter.from = f.from;
            o.filter.to = f.to;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            if ((a == QLatin1String("--from") ? from : to).has_value()) {
                *error = QStringLiteral("%1 given twice").arg(a);
                return std::nullopt;
            }
            if (!setRange(a))
                return std::nullopt;
            const auto d = date(a, args.takeFirst());
            if (!d)
                return std::nullopt;
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (a == QLatin1String("--search")) {
            if (searchGiven) {
                *error = QStringLiteral("--search given twice");
                return std::nullopt;
            }
            searchGiven = true;
            o.filter.search = args.takeFirst();
        } else if (withFormat && a == QLatin1String("--format")) {
            o.format = args.takeFirst();
            if (o.format != QLatin1String("tsv") && o.format != QLatin1String("json")) {
                *error = QStringLiteral("--format is tsv or json, not '%1'").arg(o.format);
                return std::nullopt;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        } else {
            o.positional.append(a);
        }
    }
    if (from && to && *to < *from) {
        *error = QStringLiteral("--to %1 is before --from %2")
                     .arg(to->toString(Qt::ISODate), from->toString(Qt::ISODate));
        return std::nullopt;
    }
    if (from)
        o.filter.from = ReceiptFilter::day(*from).from;
    if (to)
        o.filter.to = ReceiptFilter::day(*to).to;
    return o;
}

// Tabs, line breaks, NULs and backslashes inside a value are written \t, \n, \r, \0 and
// \\ (the escapes of PostgreSQL's text COPY format), so every receipt stays one line of
// tab-separated fields and no field is cut short.
QString tsvField(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\0':
            out += QStringLiteral("\\0");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool listModel(ReceiptListModel &model, const ReceiptFilter &filter, QString *error)
{
    if (!openDatabaseForReading(error))
        return false;
    return model.setFilter(filter, error);
}

} // namespace

int receiptList(const QStringList &args)
{
    QString error;
    const auto options = parseOptions(args, true, &error);
    if (!options)
        return failWith(error);
    if (!options->positional.isEmpty())
        return failWith(QString::fromLatin1(kListUsage));
    ReceiptListModel model;
    if (!listModel(model, options->filter, &error))
        return failWith(error);

    QStringList columns;
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(ReceiptListModel::columnName(c));
    const int rows = model.rowCount();
    if (options->format == QLatin1String("json")) {
        QJsonArray list;
        for (int r = 0; r < rows; ++r) {
            QJsonObject o;
            o.insert(QStringLiteral("ID"), model.receiptId(r));
            for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
                o.insert(columns.at(c - 1), model.data(model.index(r, c)).toString());
            list.append(o);
        }
        std::fputs(QJsonDocument(list).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }
    printLine(columns.join(QLatin1Char('\t')));
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
            fields.append(tsvField(model.data(model.index(r, c)).toString()));
        printLine(fields.join(QLatin1Char('\t')));
    }
    return 0;
}

int cmdExport(const QStringList &args)
{
    if (args.value(0) != QLatin1String("receipts"))
        return failWith(QString::fromLatin1(kExportUsage));
    QString error;
    const auto options = parseOptions(args.mid(1), false, &error);
    if (!options)
        return failWith(error);
    if (options->positional.size() != 1)
        return failWith(QString::fromLatin1(kExportUsage));
    const QString path = options->positional.first();
    if (!Export::formatForPath(path))
        return failWith(
            QStringLiteral("%1: the file name must end in .xlsx, .docx, .html or .csv").arg(path));
    ReceiptListModel model;
    if (!listModel(model, options->filter, &error))
        return failWith(error);
    Export::Options exportOptions;
    exportOptions.title = QStringLiteral("收据记录");
    exportOptions.sheetName = QStringLiteral("收据记录");
    exportOptions.amountColumns = {ReceiptListModel::ColTotal};
    if (!Export::exportModel(model, path, exportOptions, &error))
        return failWith(error);
    printLine(path);
    return 0;
}

} // namespace lirvane::cli
