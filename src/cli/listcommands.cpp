// lirvane-cli receipt list | export receipts: the history list for scripts, with the
// filters and the search of the history page.
#include "commands.h"

#include "receiptcursor.h"
#include "receiptlistmodel.h"
#include "tableexport.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lirvane::cli {

namespace {

// Lists stored receipts for scripts as tab-separated lines or a JSON array, and exports them to an
// xlsx, docx, html or csv file. Both commands share parseOptions, which turns --today, --month or
// --from/--to and --search into a ReceiptFilter and keeps bare words as positional arguments.
// receipt list steps a ReceiptCursor through the filtered receipts and builds its output in a byte
// buffer, which is written to stdout whenever it passes 64 KiB, so memory does not grow with the
// number of receipts. export receipts first counts the rows with a ReceiptListModel, then hands a
// ReceiptStreamModel of that size to Export::exportModel.
const char kListUsage[] =
    "usage: receipt list [--today | --month | --from DATE --to DATE] [--search TEXT] [--format tsv|json]";
const char kExportUsage[] = "usage: export receipts OUT.(xlsx|docx|html|csv) [--today | --month | --from "
                            "DATE --to DATE] [--search TEXT]";

// The parsed filter, the output format (tsv unless --format says json), and the words that are not
// options, such as the output path of an export.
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
    // The typed dates are kept apart from the filter until every option is read. That way their
    // order can be checked, and each one is turned into a whole day only at the end.
    std::optional<QDate> from, to;
    auto date = [error](const QString &option, const QString &text) -> std::optional<QDate> {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) {
            *error = QStringLiteral("%1 wants a date written yyyy-MM-dd, not '%2'").arg(option, text);
            return std::nullopt;
        }
        return d;
    };
    // Among --today, --month, --from and --to, only --from with --to may be combined. --month
    // after --today, --today twice, or --to after --month is refused, while --from followed by
    // --to passes because both are dates and they differ.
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
        // --format takes a value only when withFormat is set (receipt list). For export it falls
        // through to the unknown-option branch.
        const bool takesValue = a == QLatin1String("--from") || a == QLatin1String("--to") ||
                                a == QLatin1String("--search") ||
                                (withFormat && a == QLatin1String("--format"));
        // A missing value is refused first, so none of the takeFirst calls below runs on an empty
        // list.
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
            // Only the range is copied from the day or month filter, so a --search given earlier
            // is kept.
            o.filter.from = f.from;
            o.filter.to = f.to;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            // A repeated --from or --to is caught here with its own message. setRange would
            // otherwise report it as combined with itself.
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
    // Equal dates pass: --from and --to on the same day list that one day.
    if (from && to && *to < *from) {
        *error = QStringLiteral("--to %1 is before --from %2")
                     .arg(to->toString(Qt::ISODate), from->toString(Qt::ISODate));
        return std::nullopt;
    }
    // --from takes the start of its day and --to the end of its own, which is how --to is
    // included.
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
    // The loop walks UTF-16 units. Only the five characters below change; every other character,
    // including other control characters, is copied as it is.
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

// Appends a field to a TSV line. Most fields hold nothing tsvField changes (no control
// character, no backslash): their bytes go out as they are, without a round trip through
// QString for each of millions of fields.
void appendTsvField(QByteArray &line, QByteArrayView utf8)
{
    // The scan stops at the first byte that needs the QString path.
    bool plain = true;
    for (qsizetype i = 0, n = utf8.size(); i < n && plain; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The QString path is taken for bytes below 0x20, DEL, backslash, the two-byte sequences
        // C2 80 to C2 9F, and the three-byte E2 80 A8 and E2 80 A9. Masking with FE maps both A8
        // and A9 to A8. On that path tsvField escapes only backslash, tab, CR, LF and NUL; every
        // other character comes back as decoded.
        plain = c >= 0x20 && c != 0x7f && c != '\\' &&
                // C1 controls (U+0080 … U+009F) and the Unicode line and paragraph separators
                !(c == 0xC2 && i + 1 < n && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) &&
                !(c == 0xE2 && i + 2 < n && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                  (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xA8);
    }
    if (plain)
        line.append(utf8);
    else
        line.append(tsvField(QString::fromUtf8(utf8)).toUtf8());
}

// The count of the list, as the history page would show it.
bool countList(const ReceiptFilter &filter, int *rows, QString *error)
{
    ReceiptListModel model;
    if (!model.setFilter(filter, error))
        return false;
    model.finishCount();
    *rows = model.rowCount();
    return true;
}

} // namespace

int receiptList(const QStringList &args)
{
    QString error;
    const auto options = parseOptions(args, true, &error);
    if (!options)
        return failWith(error);
    // receipt list takes no bare words. Any bare word gets the usage text.
    if (!options->positional.isEmpty())
        return failWith(QString::fromLatin1(kListUsage));
    if (!openDatabaseForReading(&error))
        return failWith(error);
    // One ordered statement stepped through: a million receipts in the memory of one.
    ReceiptCursor cursor;
    cursor.setReadingAlone(true);
    if (!cursor.start(options->filter, -1, Qt::AscendingOrder, &error))
        return failWith(error);

    QStringList columns;
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(ReceiptListModel::columnName(c));
    QByteArray out;
    // flush(false) writes only once the buffer holds more than 1 << 16 bytes (65536). flush(true)
    // writes whatever is left, even when the buffer is empty.
    const auto flush = [&out](bool always) {
        if (always || out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            out.resize(0);
        }
    };
    if (options->format == QLatin1String("json")) {
        // The shape QJsonDocument gives a whole array, one receipt at a time.
        out += "[";
        bool first = true;
        while (cursor.next()) {
            QJsonObject o;
            o.insert(QStringLiteral("ID"), cursor.id());
            for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
                o.insert(columns.at(c - 1), cursor.text(c));
            // Voided is inserted as a boolean, true when voidedText gives any text for the column.
            // If the loop above already set the same key, this value replaces it.
            o.insert(ReceiptListModel::columnName(ReceiptListModel::ColVoided),
                     !ReceiptListModel::voidedText(cursor.text(ReceiptListModel::ColVoided)).isEmpty());
            // Each object is indented as it would be inside an array: its trailing newline is
            // dropped and every inner line is shifted four spaces.
            QByteArray object = QJsonDocument(o).toJson(QJsonDocument::Indented);
            object.chop(1); // its final line break
            object.replace("\n", "\n    ");
            // The comma goes before every object except the first, so none follows the last one.
            // With no receipts, the output is "[" then a line break and "]".
            out += first ? "\n    " : ",\n    ";
            out += object;
            first = false;
            flush(false);
        }
        out += "\n]\n";
    } else {
        // The header names are not escaped; only the data fields go through appendTsvField.
        out += columns.join(QLatin1Char('\t')).toUtf8() + '\n';
        while (cursor.next()) {
            for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c) {
                if (c > ReceiptListModel::ColReceiptNO)
                    out += '\t';
                appendTsvField(out, cursor.utf8(c));
            }
            out += '\n';
            flush(false);
        }
    }
    flush(true);
    // The cursor's error is checked only after everything is flushed. If reading stops part way,
    // the rows already written stay on stdout and the exit status is 1.
    if (!cursor.error().isEmpty())
        return failWith(cursor.error());
    return 0;
}

int cmdExport(const QStringList &args)
{
    // args.value(0) gives an empty string when there are no arguments, so a bare export gets the
    // usage text.
    if (args.value(0) != QLatin1String("receipts"))
        return failWith(QString::fromLatin1(kExportUsage));
    QString error;
    const auto options = parseOptions(args.mid(1), false, &error);
    if (!options)
        return failWith(error);
    // Exactly one bare word is accepted: the output path.
    if (options->positional.size() != 1)
        return failWith(QString::fromLatin1(kExportUsage));
    const QString path = options->positional.first();
    if (!Export::formatForPath(path))
        return failWith(
            QStringLiteral("%1: the file name must end in .xlsx, .docx, .html or .csv").arg(path));
    if (!openDatabaseForReading(&error))
        return failWith(error);
    int rows = 0;
    // The rows are counted first because the stream model is given their number before it starts.
    if (!countList(options->filter, &rows, &error))
        return failWith(error);
    QStringList headers = ReceiptListModel::defaultHeaders();
    ReceiptStreamModel model(options->filter, -1, Qt::AscendingOrder, rows, headers);
    if (!model.start(&error))
        return failWith(error);
    Export::Options exportOptions;
    exportOptions.title = QStringLiteral("收据记录");
    exportOptions.sheetName = QStringLiteral("收据记录");
    // The total column is marked as an amount for the exporter.
    exportOptions.amountColumns = {ReceiptListModel::ColTotal};
    exportOptions.progress = terminalProgress(QStringLiteral("export"));
    if (!Export::exportModel(model, path, exportOptions, &error))
        return failWith(error);
    // The stream model can fail while the exporter reads it, so its error is checked even after a
    // successful export.
    if (!model.error().isEmpty())
        return failWith(model.error());
    // On success the output path is the only line on stdout.
    printLine(path);
    return 0;
}

} // namespace lirvane::cli
