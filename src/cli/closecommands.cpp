// lirvane-cli close-day, close-month and close-year: the daily close for scripts, as text,
// JSON or an A4 PDF, and its confirmation; the month's and year's summaries of the closes.
#include "commands.h"

#include "dayclose.h"
#include "daycloseprint.h"

#include <QDate>

#include <cstdio>

namespace lirvane::cli {

namespace {

// Parses the options of close-day, close-month and close-year, opens the database, has DayClose
// compute one day or summarize a period, and writes the result as an optional PDF report plus
// tab-separated rows or JSON on stdout. cmdCloseDay can also record the close through
// DayClose::confirm, then computes the day again so the output shows what was recorded.
// closePeriod serves both month and year; they differ only in the option name, the date format,
// the usage text and the report title. Every command refuses an unknown option, a missing value or
// an option given twice before it opens the database.
const char kUsage[] = "usage: close-day [--date yyyy-MM-dd] [--cashier C] [--pdf OUT.pdf] [--format tsv|json] "
                      "[--confirm]";

// Backslashes are doubled first, so the backslashes that the later replacements add are not
// doubled again. For example, a real tab between a and b comes out as a, backslash, t, b. NUL is
// not escaped here.
QString tsvField(QString value)
{
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

void printRows(const QList<QStringList> &rows)
{
    // The header comes from DayClose::headers() and not from the rows, so a header line is printed
    // even when rows is empty.
    QStringList header;
    for (const QString &h : DayClose::headers())
        header.append(h);
    printLine(header.join(QLatin1Char('\t')));
    for (const QStringList &row : rows) {
        QStringList fields;
        // Only the data fields are escaped; the header names are joined as they are.
        for (const QString &f : row)
            fields.append(tsvField(f));
        printLine(fields.join(QLatin1Char('\t')));
    }
}

// close-month [--month yyyy-MM] and close-year [--year yyyy]: the period's closes added up.
int closePeriod(const QStringList &arguments, bool year)
{
    const QString periodOption = year ? QStringLiteral("--year") : QStringLiteral("--month");
    // The same format string is also the length that the period's value must have: seven
    // characters for yyyy-MM, four for yyyy.
    const QString periodFormat = year ? QStringLiteral("yyyy") : QStringLiteral("yyyy-MM");
    const QString usage = QStringLiteral("usage: %1 [%2 %3] [--cashier C] [--pdf OUT.pdf] [--format tsv|json]")
                              .arg(year ? QStringLiteral("close-year") : QStringLiteral("close-month"), periodOption,
                                   periodFormat);
    QStringList args = arguments;
    QDate from = QDate::currentDate();
    // The default period is the current month or year, counted from its first day.
    from = year ? QDate(from.year(), 1, 1) : QDate(from.year(), from.month(), 1);
    QString cashier, pdf, format = QStringLiteral("tsv");
    QStringList given;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // Each of these options takes exactly one value. Any other word starting with -- is an
        // unknown option, and a bare word gets the whole usage text.
        const QStringList withValue = {periodOption, QStringLiteral("--cashier"), QStringLiteral("--pdf"),
                                       QStringLiteral("--format")};
        if (!withValue.contains(a))
            return failWith(a.startsWith(QLatin1String("--")) ? QStringLiteral("unknown option %1").arg(a) : usage);
        if (args.isEmpty())
            return failWith(QStringLiteral("%1 wants a value").arg(a));
        // A second --cashier, --pdf, --format or period option is refused rather than overriding
        // the first one.
        if (given.contains(a))
            return failWith(QStringLiteral("%1 given twice").arg(a));
        given.append(a);
        const QString value = args.takeFirst();
        if (a == periodOption) {
            // The value is completed to the period's first day: yyyy-MM gets -01 and yyyy gets
            // -01-01, and then it is parsed as yyyy-MM-dd.
            from = QDate::fromString(year ? value + QStringLiteral("-01-01") : value + QStringLiteral("-01"),
                                     QStringLiteral("yyyy-MM-dd"));
            // Even when the completed date parses, the value must have exactly as many characters
            // as its format, so a month needs seven characters.
            if (!from.isValid() || value.size() != periodFormat.size())
                return failWith(QStringLiteral("%1 wants %2, not '%3'").arg(periodOption, periodFormat, value));
        } else if (a == QLatin1String("--cashier")) {
            cashier = value;
        } else if (a == QLatin1String("--pdf")) {
            pdf = value;
        } else {
            format = value;
            if (format != QLatin1String("tsv") && format != QLatin1String("json"))
                return failWith(QStringLiteral("--format is tsv or json, not '%1'").arg(format));
        }
    }
    // The last day is the first day moved on by one month or year, minus one day. For a 30-day
    // month starting on its 1st, one month on is the next month's 1st, and one day back is the
    // 30th.
    const QDate to = (year ? from.addYears(1) : from.addMonths(1)).addDays(-1);
    QString error;
    // Summaries only read, so a data folder that cannot be written still works.
    if (!openDatabaseForReading(&error))
        return failWith(error);
    DayClosePeriod period;
    if (!DayClose::summarize(from, to, cashier, &period, &error))
        return failWith(error);
    // The PDF is written before anything goes to stdout. A failed export exits 1 with no rows
    // printed.
    if (!pdf.isEmpty()) {
        const Report report = periodCloseReport(period, year ? QStringLiteral("年结汇总") : QStringLiteral("月结汇总"));
        if (!report.exportPdf(pdf, &error))
            return failWith(error);
    }
    // JSON takes the place of the tab-separated rows; the PDF, if asked for, is already written.
    if (format == QLatin1String("json")) {
        std::fputs(DayClose::periodJson(period).constData(), stdout);
        return 0;
    }
    printRows(DayClose::periodRows(period));
    return 0;
}

} // namespace

int cmdCloseMonth(const QStringList &args)
{
    return closePeriod(args, false);
}

int cmdCloseYear(const QStringList &args)
{
    return closePeriod(args, true);
}

int cmdCloseDay(const QStringList &arguments)
{
    QStringList args = arguments;
    QDate day = QDate::currentDate();
    QString cashier, pdf, format = QStringLiteral("tsv");
    bool confirm = false;
    QStringList given;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // --confirm takes no value, so it is handled before the value check. Giving it twice is
        // not refused.
        if (a == QLatin1String("--confirm")) {
            confirm = true;
            continue;
        }
        static const QStringList withValue = {QStringLiteral("--date"), QStringLiteral("--cashier"),
                                              QStringLiteral("--pdf"), QStringLiteral("--format")};
        if (!withValue.contains(a))
            return failWith(a.startsWith(QLatin1String("--")) ? QStringLiteral("unknown option %1").arg(a)
                                                              : QString::fromLatin1(kUsage));
        if (args.isEmpty())
            return failWith(QStringLiteral("%1 wants a value").arg(a));
        if (given.contains(a))
            return failWith(QStringLiteral("%1 given twice").arg(a));
        given.append(a);
        const QString value = args.takeFirst();
        if (a == QLatin1String("--date")) {
            day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                return failWith(QStringLiteral("--date wants a date written yyyy-MM-dd, not '%1'").arg(value));
        } else if (a == QLatin1String("--cashier")) {
            cashier = value;
        } else if (a == QLatin1String("--pdf")) {
            pdf = value;
        } else {
            format = value;
            if (format != QLatin1String("tsv") && format != QLatin1String("json"))
                return failWith(QStringLiteral("--format is tsv or json, not '%1'").arg(format));
        }
    }
    QString error;
    // Only a confirmed close writes a record, so only then is the database opened for writing.
    if (!(confirm ? openDatabase(&error) : openDatabaseForReading(&error)))
        return failWith(error);
    DayCloseResult result;
    // This first compute gives the figures that DayClose::confirm records.
    if (!DayClose::compute(day, cashier, &result, &error))
        return failWith(error);
    if (confirm) {
        DayCloseRecord closed;
        if (!DayClose::confirm(result, &error, &closed))
            return failWith(error);
        // What was recorded, with the close now on file; its own number, whatever another
        // desk confirmed for the day since.
        if (!DayClose::compute(day, cashier, &result, &error))
            return failWith(error);
        // The close number, running total and operation-log position and hash come from the record
        // that confirm returned, replacing what the second compute found for them.
        result.z = closed.z;
        result.grandTotal = closed.grandTotal;
        result.logSeq = closed.logSeq;
        result.logHash = closed.logHash;
    }
    if (!pdf.isEmpty()) {
        // The report is built from the same result that the text or JSON output prints, so all of
        // them agree.
        const Report report = dayCloseReport(result);
        if (!report.exportPdf(pdf, &error))
            return failWith(error);
    }
    if (format == QLatin1String("json")) {
        std::fputs(DayClose::toJson(result).constData(), stdout);
        return 0;
    }
    printRows(DayClose::rows(result));
    return 0;
}

} // namespace lirvane::cli
