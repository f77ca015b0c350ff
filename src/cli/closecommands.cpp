// lirvane-cli close-day: the daily close for scripts, as text, JSON or an A4 PDF, and its
// confirmation.
#include "commands.h"

#include "dayclose.h"
#include "daycloseprint.h"

#include <QDate>

#include <cstdio>

namespace lirvane::cli {

namespace {

const char kUsage[] = "usage: close-day [--date yyyy-MM-dd] [--cashier C] [--pdf OUT.pdf] [--format tsv|json] "
                      "[--confirm]";

QString tsvField(QString value)
{
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

} // namespace

int cmdCloseDay(const QStringList &arguments)
{
    QStringList args = arguments;
    QDate day = QDate::currentDate();
    QString cashier, pdf, format = QStringLiteral("tsv");
    bool confirm = false;
    QStringList given;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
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
    if (!(confirm ? openDatabase(&error) : openDatabaseForReading(&error)))
        return failWith(error);
    DayCloseResult result;
    if (!DayClose::compute(day, cashier, &result, &error))
        return failWith(error);
    if (confirm) {
        if (!DayClose::confirm(result, &error))
            return failWith(error);
        // What was recorded, with the close now on file.
        if (!DayClose::compute(day, cashier, &result, &error))
            return failWith(error);
    }
    if (!pdf.isEmpty()) {
        const Report report = dayCloseReport(result);
        if (!report.exportPdf(pdf, &error))
            return failWith(error);
    }
    if (format == QLatin1String("json")) {
        std::fputs(DayClose::toJson(result).constData(), stdout);
        return 0;
    }
    QStringList header;
    for (const QString &h : DayClose::headers())
        header.append(h);
    printLine(header.join(QLatin1Char('\t')));
    for (const QStringList &row : DayClose::rows(result)) {
        QStringList fields;
        for (const QString &f : row)
            fields.append(tsvField(f));
        printLine(fields.join(QLatin1Char('\t')));
    }
    return 0;
}

} // namespace lirvane::cli
