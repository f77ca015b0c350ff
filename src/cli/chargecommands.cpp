// lirvane-cli charge | balance | arrears: what students owe, through the same core
// operations as the windows.
#include "commands.h"

#include "charges.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace lirvane::cli {

namespace {

// One usage text shared by every charge subcommand's argument errors.
const char kChargeUsage[] =
    "usage: charge add --student NO --item CODE --num Q [--price P] [--discount AMOUNT|PCT% --reason TEXT] "
    "[--remark TEXT] [--due DATE | --instalment DATE:AMOUNT ...] | charge list [--student NO] "
    "[--cancelled] [--format tsv|json] | charge cancel ID --reason TEXT";

// QJsonDocument holds only an array or an object, so any non-array value is written through
// toObject().
void printJson(const QJsonValue &v)
{
    const QByteArray text = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Indented)
                                        : QJsonDocument(v.toObject()).toJson(QJsonDocument::Indented);
    std::fputs(text.constData(), stdout);
}

// Builds a charge with exactly one line from the options. Every option needs a value. Each option
// except --instalment may appear once; --instalment may repeat and adds one DATE:AMOUNT part per
// use. Quantities, prices, discounts and dates stay text here, and their parsing and checks are
// left to ChargeStore::add.
int chargeAdd(const QStringList &args)
{
    ChargeDraft draft;
    ChargeLineDraft line;
    QString student;
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // A trailing option with no value is named in the error rather than ignored.
        if (i + 1 >= args.size())
            return failWith(QStringLiteral("%1 wants a value").arg(a));
        const QString v = args.at(++i);
        if (a != QLatin1String("--instalment")) {
            if (seen.contains(a))
                return failWith(QStringLiteral("%1 given twice").arg(a));
            seen.append(a);
        }
        if (a == QLatin1String("--student")) {
            student = v;
        } else if (a == QLatin1String("--item")) {
            line.code = v;
        } else if (a == QLatin1String("--num")) {
            line.quantity = v;
        } else if (a == QLatin1String("--price")) {
            line.price = v;
        } else if (a == QLatin1String("--discount")) {
            line.discount = v;
        } else if (a == QLatin1String("--reason")) {
            line.discountReason = v;
        } else if (a == QLatin1String("--remark")) {
            draft.remark = v;
        } else if (a == QLatin1String("--due")) {
            draft.due = v;
        } else if (a == QLatin1String("--instalment")) {
            // Splits at the first colon only. "D:150.00" gives the date "D" and the amount
            // "150.00", and any later colons stay in the amount.
            const qsizetype colon = v.indexOf(QLatin1Char(':'));
            if (colon < 0)
                return failWith(QStringLiteral("--instalment wants DATE:AMOUNT, not “%1”").arg(v));
            draft.instalments.append({v.left(colon), v.mid(colon + 1)});
        } else {
            return failWith(QString::fromLatin1(kChargeUsage));
        }
    }
    // Student, item code and quantity are the only required options; the price may be left empty.
    if (student.isEmpty() || line.code.isEmpty() || line.quantity.isEmpty())
        return failWith(QString::fromLatin1(kChargeUsage));
    if (!draft.due.isEmpty() && !draft.instalments.isEmpty())
        return failWith(QStringLiteral("give --due or --instalment, not both"));
    // The reason must have visible text: a reason of only spaces counts as missing.
    if (!line.discount.isEmpty() && line.discountReason.trimmed().isEmpty())
        return failWith(QStringLiteral("a --discount needs a --reason"));
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    // The student number is resolved to its ID before anything is written; an unknown number ends
    // the command with the store's error.
    const auto id = ChargeStore::studentByNumber(student, &error);
    if (!id)
        return failWith(error);
    draft.studentId = *id;
    draft.lines.append(line);
    const ChargeStore::Result r = ChargeStore::add(draft, currentUser());
    if (!r.ok)
        return failWith(r.error);
    // Prints the new charge's ID so a script can cancel it later.
    printLine(QString::number(r.id));
    return 0;
}

int chargeList(const QStringList &args)
{
    // --cancelled is a flag without a value, so every copy of it is removed before takeOptions,
    // which only knows options that take values.
    QStringList rest = args;
    const bool cancelled = rest.removeAll(QStringLiteral("--cancelled")) > 0;
    QString error;
    const auto options = takeOptions(rest, {QStringLiteral("student"), QStringLiteral("format")}, &error);
    if (!options)
        return failWith(error);
    if (!openDatabaseForReading(&error))
        return failWith(error);
    // Stays 0 when --student is not given and is passed to ChargeStore::list as is.
    qint64 student = 0;
    if (options->contains(QStringLiteral("student"))) {
        const auto id = ChargeStore::studentByNumber(options->value(QStringLiteral("student")), &error);
        if (!id)
            return failWith(error);
        student = *id;
    }
    const auto charges = ChargeStore::list(student, cancelled, &error);
    if (!charges)
        return failWith(error);
    // Any --format value other than json, including none, gives the TSV table.
    if (options->value(QStringLiteral("format")) == QLatin1String("json")) {
        QJsonArray out;
        for (const Charge &c : *charges)
            out.append(ChargeStore::chargeJson(c));
        printJson(out);
        return 0;
    }
    const QStringList columns = {QStringLiteral("ID"),       QStringLiteral("ChargeLine"), QStringLiteral("StudentNO"),
                                 QStringLiteral("StudentName"), QStringLiteral("Code"),    QStringLiteral("ProductName"),
                                 QStringLiteral("Num"),      QStringLiteral("Price"),      QStringLiteral("Discount"),
                                 QStringLiteral("Amount"),   QStringLiteral("Paid"),       QStringLiteral("Due"),
                                 QStringLiteral("Cancelled")};
    // One TSV row per charge line, so a charge with three lines shows three rows sharing its ID
    // and differing in ChargeLine.
    QList<QStringList> rows;
    for (const Charge &c : *charges)
        for (const ChargeLine &l : c.lines)
            rows.append({QString::number(c.id), QString::number(l.id), c.studentNO, c.studentName, l.code, l.name,
                         formatQuantity(l.quantity), formatAmount(l.price), formatAmount(l.discount),
                         formatAmount(l.amount()), formatAmount(l.paid), formatAmount(c.cancelled ? 0 : l.due()),
                         c.cancelled ? QStringLiteral("1") : QStringLiteral("0")});
    printRows(columns, rows, QStringLiteral("tsv"));
    return 0;
}

int chargeCancel(const QStringList &args)
{
    QString error;
    // The first argument is the charge ID, and only the arguments after it are parsed as options.
    const auto options = takeOptions(args.mid(1), {QStringLiteral("reason")}, &error);
    bool ok = false;
    const qint64 id = args.value(0).toLongLong(&ok);
    // An option error takes precedence and is reported as is. A non-numeric, zero or negative ID
    // gives the usage instead.
    if (!options || !ok || id <= 0)
        return failWith(options ? QString::fromLatin1(kChargeUsage) : error);
    if (!openDatabase(&error))
        return failWith(error);
    // The reason is passed on as given, so whether it may be empty is decided by
    // ChargeStore::cancel. Success prints nothing.
    if (!ChargeStore::cancel(id, options->value(QStringLiteral("reason")), currentUser(), &error))
        return failWith(error);
    return 0;
}

} // namespace

int cmdCharge(const QStringList &args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("add"))
        return chargeAdd(args.mid(1));
    if (sub == QLatin1String("list"))
        return chargeList(args.mid(1));
    if (sub == QLatin1String("cancel"))
        return chargeCancel(args.mid(1));
    return failWith(QString::fromLatin1(kChargeUsage));
}

int cmdBalance(const QStringList &args)
{
    QString error;
    const auto options = takeOptions(args, {QStringLiteral("student"), QStringLiteral("format")}, &error);
    if (!options)
        return failWith(error);
    // --student is required here, while takeOptions only checks which option names are allowed.
    if (!options->contains(QStringLiteral("student")))
        return failWith(QStringLiteral("usage: balance --student NO [--format tsv|json]"));
    if (!openDatabaseForReading(&error))
        return failWith(error);
    const auto id = ChargeStore::studentByNumber(options->value(QStringLiteral("student")), &error);
    if (!id)
        return failWith(error);
    // ChargeStore::balance returns no error value, so after the student is found nothing more can
    // fail. The five amounts are formatted once and shared by both output forms.
    const Balance b = ChargeStore::balance(*id);
    const QStringList columns = {QStringLiteral("charged"), QStringLiteral("discount"), QStringLiteral("paid"),
                                 QStringLiteral("refunded"), QStringLiteral("owed")};
    const QStringList values = {formatAmount(b.charged), formatAmount(b.discount), formatAmount(b.paid),
                                formatAmount(b.refunded), formatAmount(b.owed())};
    // In JSON the amounts stay the formatted strings from formatAmount, not numbers.
    if (options->value(QStringLiteral("format")) == QLatin1String("json")) {
        QJsonObject o;
        for (int i = 0; i < columns.size(); ++i)
            o.insert(columns.at(i), values.at(i));
        printJson(o);
        return 0;
    }
    printRows(columns, {values}, QStringLiteral("tsv"));
    return 0;
}

int cmdArrears(const QStringList &args)
{
    QString error;
    const auto options = takeOptions(args,
                                     {QStringLiteral("as-of"), QStringLiteral("course"), QStringLiteral("class"),
                                      QStringLiteral("teacher"), QStringLiteral("format")},
                                     &error);
    if (!options)
        return failWith(error);
    ArrearsFilter filter;
    if (options->contains(QStringLiteral("as-of"))) {
        // Without --as-of, filter.asOf keeps its default and ChargeStore::arrears decides the
        // reference day.
        filter.asOf = QDate::fromString(options->value(QStringLiteral("as-of")), QStringLiteral("yyyy-MM-dd"));
        if (!filter.asOf.isValid())
            return failWith(QStringLiteral("--as-of wants a date yyyy-MM-dd, not “%1”")
                                .arg(options->value(QStringLiteral("as-of"))));
    }
    filter.course = options->value(QStringLiteral("course"));
    filter.className = options->value(QStringLiteral("class"));
    filter.teacher = options->value(QStringLiteral("teacher"));
    if (!openDatabaseForReading(&error))
        return failWith(error);
    const auto rows = ChargeStore::arrears(filter, &error);
    if (!rows)
        return failWith(error);
    const QStringList columns = {QStringLiteral("StudentNO"), QStringLiteral("StudentName"), QStringLiteral("Phone"),
                                 QStringLiteral("Course"),    QStringLiteral("Class"),       QStringLiteral("Teacher"),
                                 QStringLiteral("OldestDue"), QStringLiteral("DaysOverdue"), QStringLiteral("NotDue"),
                                 QStringLiteral("Days1to30"), QStringLiteral("Days31to60"),  QStringLiteral("Days61to90"),
                                 QStringLiteral("Over90"),    QStringLiteral("Owed")};
    QList<QStringList> out;
    for (const ArrearsRow &r : *rows) {
        QStringList v = {r.studentNO, r.studentName, r.phone, r.course, r.className, r.teacher,
                         r.oldestDue.toString(QStringLiteral("yyyy-MM-dd")), QString::number(r.daysOverdue)};
        // Each row has eight fixed fields, then one amount per band, then Owed. The fourteen
        // column names above line up only when there are five bands, matching NotDue through
        // Over90.
        for (const Fen band : r.bands)
            v.append(formatAmount(band));
        v.append(formatAmount(r.owed));
        out.append(v);
    }
    if (options->value(QStringLiteral("format")) == QLatin1String("json")) {
        QJsonArray list;
        for (const QStringList &v : out) {
            QJsonObject o;
            for (int i = 0; i < columns.size(); ++i)
                o.insert(columns.at(i), i == 7 ? QJsonValue(v.at(i).toInt()) : QJsonValue(v.at(i)));
            list.append(o);
        }
        printJson(list);
        return 0;
    }
    printRows(columns, out, QStringLiteral("tsv"));
    return 0;
}

} // namespace lirvane::cli
