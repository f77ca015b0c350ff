// lirvane-cli receipt void | unvoid and audit list | verify: voiding and the operation log
// for scripts, through the same core operations as the history page and the log window.
#include "commands.h"

#include "audit.h"
#include "receipts.h"
#include "records.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lirvane::cli {

namespace {

// A tab, line break or backslash inside a value, written as the other lists write them.
QString tsvField(QString v)
{
    // Backslashes are doubled first, so that the backslashes added for tab, line breaks and NUL
    // below are not doubled again. A tab becomes the two characters "\t", where the reverse order
    // would give "\\t".
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    v.replace(QChar(0), QStringLiteral("\\0"));
    return v;
}

// Takes the list by value because it consumes it. Arguments are read strictly in option/value
// pairs, so an odd count or an option without its value fails with the usage. A repeated option
// keeps its last value.
int auditList(QStringList args)
{
    const char usage[] = "usage: audit list [--date yyyy-MM-dd] [--user U] [--action A] [--receipt NO] "
                         "[--format tsv|json]";
    Audit::Filter filter;
    QString format = QStringLiteral("tsv");
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (args.isEmpty())
            return failWith(QString::fromLatin1(usage));
        const QString v = args.takeFirst();
        if (a == QLatin1String("--date")) {
            // An unparsable date is refused here rather than left invalid, since an invalid day
            // would otherwise mean no date filter.
            filter.day = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            if (!filter.day.isValid())
                return failWith(QStringLiteral("--date wants a date written yyyy-MM-dd, not '%1'").arg(v));
        } else if (a == QLatin1String("--user")) {
            filter.user = v;
        } else if (a == QLatin1String("--action")) {
            filter.action = v;
        } else if (a == QLatin1String("--receipt")) {
            filter.receiptNO = v;
        } else if (a == QLatin1String("--format")) {
            if (v != QLatin1String("tsv") && v != QLatin1String("json"))
                return failWith(QStringLiteral("--format is tsv or json, not '%1'").arg(v));
            format = v;
        } else {
            return failWith(QString::fromLatin1(usage));
        }
    }
    QString error;
    if (!openDatabaseForReading(&error))
        return failWith(error);
    const auto rows = Audit::list(filter, &error);
    // An empty result means the query itself failed; a query that matches nothing still succeeds
    // with no rows.
    if (!rows)
        return failWith(error);
    if (format == QLatin1String("json")) {
        QJsonArray out;
        for (const Audit::Entry &e : *rows) {
            // Before and After hold JSON text. Empty text becomes JSON null. Text that does not
            // parse as an object yields an empty object, because QJsonDocument::object() returns
            // one for a null or array document.
            auto json = [](const QString &text) -> QJsonValue {
                return text.isEmpty() ? QJsonValue() : QJsonValue(QJsonDocument::fromJson(text.toUtf8()).object());
            };
            out.append(QJsonObject{{QStringLiteral("ID"), e.id},
                                   {QStringLiteral("Seq"), e.seq},
                                   {QStringLiteral("LogTime"), e.LogTime},
                                   {QStringLiteral("UserName"), e.UserName},
                                   {QStringLiteral("Machine"), e.Machine},
                                   {QStringLiteral("Action"), e.Action},
                                   {QStringLiteral("ReceiptNO"), e.ReceiptNO},
                                   {QStringLiteral("ReceiptDay"), e.ReceiptDay},
                                   {QStringLiteral("Subject"), e.Subject},
                                   {QStringLiteral("Reason"), e.Reason},
                                   {QStringLiteral("Before"), json(e.Before)},
                                   {QStringLiteral("After"), json(e.After)},
                                   {QStringLiteral("Hash"), e.Hash}});
        }
        // The JSON goes straight to stdout as UTF-8 bytes instead of through printLine.
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }
    // The TSV header has eleven columns to match the eleven fields below; ReceiptDay and Hash
    // appear only in the JSON form.
    printLine(QStringLiteral("ID\tSeq\tLogTime\tUserName\tMachine\tAction\tReceiptNO\tSubject\tReason\tBefore\tAfter"));
    for (const Audit::Entry &e : *rows) {
        const QStringList fields = {QString::number(e.id), QString::number(e.seq), e.LogTime, e.UserName,
                                    e.Machine, e.Action, e.ReceiptNO, e.Subject, e.Reason, e.Before, e.After};
        QStringList escaped;
        for (const QString &f : fields)
            escaped.append(tsvField(f));
        printLine(escaped.join(QLatin1Char('\t')));
    }
    return 0;
}

// Accepts either no arguments, which checks the whole chain, or exactly "--anchor HASH", which
// checks up to the row carrying that hash. Any other shape gives the usage.
int auditVerify(const QStringList &args)
{
    QString anchor;
    if (args.size() == 2 && args.first() == QLatin1String("--anchor"))
        anchor = args.at(1);
    else if (!args.isEmpty())
        return failWith(QStringLiteral("usage: audit verify [--anchor HASH]"));
    QString error;
    if (!openDatabaseForReading(&error))
        return failWith(error);
    const auto v = anchor.isEmpty() ? Audit::verify(&error) : Audit::verifyAnchor(anchor, &error);
    // Two kinds of failure: an empty result means verification could not run, while ok == false
    // means it ran and found the chain broken, with the reason given.
    if (!v)
        return failWith(error);
    if (!v->ok)
        return failWith(v->reason);
    if (!anchor.isEmpty())
        printLine(QStringLiteral("ok: intact up to row %1 (seq %2)").arg(v->anchorId).arg(v->anchorSeq));
    else
        printLine(QStringLiteral("ok: %1 rows, the chain is whole").arg(v->checked));
    return 0;
}

} // namespace

// Void and unvoid share this parser, with `voided` choosing the usage text and the core call. The
// first bare argument is the receipt number and the last --reason wins. A missing --reason is
// passed as an empty string, so whether a reason is required is decided by ReceiptStore.
int receiptVoid(const QStringList &args, bool voided)
{
    const QString usage = voided ? QStringLiteral("usage: receipt void NO --reason TEXT")
                                 : QStringLiteral("usage: receipt unvoid NO --reason TEXT");
    QString number;
    std::optional<QString> reason;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--reason") && i + 1 < args.size())
            reason = args.at(++i);
        else if (number.isEmpty() && !args.at(i).startsWith(QLatin1String("--")))
            number = args.at(i);
        else
            return failWith(usage);
    }
    if (number.isEmpty())
        return failWith(usage);
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    // The account given with --user (main.cpp has checked it); the core refuses anyone else.
    const bool ok = voided ? ReceiptStore::voidReceipt(number, reason.value_or(QString()), currentUser(), &error)
                           : ReceiptStore::unvoidReceipt(number, reason.value_or(QString()), currentUser(), &error);
    if (!ok)
        return failWith(error);
    // Echoes the number trimmed of surrounding spaces, so scripts get it in a clean form even if
    // it was typed with spaces.
    printLine(number.trimmed());
    return 0;
}

int cmdAudit(const QStringList &args)
{
    // args.value(0) is empty for no arguments, which falls through to the usage.
    const QString sub = args.value(0);
    if (sub == QLatin1String("list"))
        return auditList(args.mid(1));
    if (sub == QLatin1String("verify"))
        return auditVerify(args.mid(1));
    return failWith(QStringLiteral("usage: audit list [--date D] [--user U] [--action A] [--format tsv|json] | "
                                   "audit verify [--anchor HASH]"));
}

} // namespace lirvane::cli
