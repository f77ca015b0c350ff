// lirvane-cli receipt add | show: receipts from other systems go through the same save
// as the entry page.
#include "commands.h"

#include "numbering.h"
#include "receipts.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace lirvane::cli {

namespace {

// A JSON text or number as text; nothing for other kinds.
std::optional<QString> textOf(const QJsonValue &v)
{
    // A missing or null field reads as empty text, so any field may be left out of the JSON.
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        // Large numbers are written out in full, so they read as too large rather than
        // as text in exponent notation.
        const double d = v.toDouble();
        // For example, 1e16 becomes "10000000000000000" rather than "1e+16", and 12.5 stays
        // "12.5". Booleans, arrays and objects fall through to nullopt.
        return std::abs(d) >= 1e15 && std::isfinite(d) ? QString::number(d, 'f', 0) : QString::number(d, 'g', 17);
    }
    return std::nullopt;
}

// The draft of a receipt given as JSON; *numberGiven tells whether it named its number.
std::optional<ReceiptDraft> draftFromJson(const QJsonObject &o, QString *error, bool *numberGiven)
{
    ReceiptDraft d;
    // The lambda writes the message and reports false, so the caller stops at the first bad field.
    auto field = [&o, error](const QString &name, QString *out) {
        const auto t = textOf(o.value(name));
        if (!t) {
            *error = QStringLiteral("field %1 must be a text or a number").arg(name);
            return false;
        }
        *out = *t;
        return true;
    };
    QStringList studentValues;
    // Student values are read under the names TStudent::columns gives and passed to setValues in
    // that same order.
    for (const QString &col : TStudent::columns()) {
        QString v;
        if (!field(col, &v))
            return std::nullopt;
        studentValues.append(v);
    }
    d.Student.setValues(studentValues);
    // The || chain short-circuits, so the first bad field's message is the one reported.
    if (!field(QStringLiteral("ReceiptNO"), &d.ReceiptNO) || !field(QStringLiteral("ReceiptDate"), &d.ReceiptDate)
        || !field(QStringLiteral("PayType"), &d.PayType) || !field(QStringLiteral("Accountant"), &d.Accountant)
        || !field(QStringLiteral("Recheck"), &d.Recheck) || !field(QStringLiteral("Cashier"), &d.Cashier)
        || !field(QStringLiteral("Remark"), &d.Remark) || !field(QStringLiteral("Total"), &d.Total))
        return std::nullopt;

    *numberGiven = !d.ReceiptNO.trimmed().isEmpty();
    // A blank or whitespace-only number takes the next one for today from GetNextReceiptNO. An
    // empty result means that call failed, and its error is passed on unchanged.
    if (!*numberGiven) {
        d.ReceiptNO = GetNextReceiptNO(QDate::currentDate(), error);
        if (d.ReceiptNO.isEmpty())
            return std::nullopt;
    }
    // An empty date becomes the current time. Any other date must match the format exactly, so a
    // date without its time part is refused.
    if (d.ReceiptDate.isEmpty()) {
        d.ReceiptDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } else if (!QDateTime::fromString(d.ReceiptDate, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) {
        *error = QStringLiteral("ReceiptDate must be written yyyy-MM-dd HH:mm:ss: %1").arg(d.ReceiptDate);
        return std::nullopt;
    }

    const QJsonValue lines = o.value(QStringLiteral("lines"));
    // A missing "lines" key iterates as an empty array and gives a receipt with no lines. A null
    // or any other non-array value is refused.
    if (!lines.isUndefined() && !lines.isArray()) {
        *error = QStringLiteral("lines must be an array");
        return std::nullopt;
    }
    int n = 0;
    for (const QJsonValue &lv : lines.toArray()) {
        // n counts from 1, so error messages number the lines as a person would.
        ++n;
        if (!lv.isObject()) {
            *error = QStringLiteral("line %1 is not an object").arg(n);
            return std::nullopt;
        }
        const QJsonObject lo = lv.toObject();
        ReceiptLineDraft line;
        QString *fields[] = {&line.Code,  &line.ProductName, &line.ProductUnit, &line.Num,
                             &line.Price, &line.SubTotal,    &line.Remark};
        const char *names[] = {"Code", "ProductName", "ProductUnit", "Num", "Price", "SubTotal", "Remark"};
        // The two arrays run in step, seven entries each; the field at position i is filled from
        // the name at position i.
        for (int i = 0; i < 7; ++i) {
            const auto t = textOf(lo.value(QLatin1String(names[i])));
            if (!t) {
                *error = QStringLiteral("line %1: field %2 must be a text or a number").arg(n).arg(QLatin1String(names[i]));
                return std::nullopt;
            }
            *fields[i] = *t;
        }
        // ChargeLine is optional: absent or null leaves the draft's default. The value 12 or the
        // text " 12 " is accepted. The values 12.5, -1, "abc" or a boolean are refused, because
        // textOf or toLongLong fails or the number is negative.
        if (const QJsonValue charge = lo.value(QLatin1String("ChargeLine")); !charge.isUndefined() && !charge.isNull()) {
            const auto text = textOf(charge);
            bool ok = false;
            line.ChargeLine = text ? text->trimmed().toLongLong(&ok) : 0;
            if (!ok || line.ChargeLine < 0) {
                *error = QStringLiteral("line %1: ChargeLine must be a charge line's number").arg(n);
                return std::nullopt;
            }
        }
        // The save computes the amount; a SubTotal given is only checked against it.
        line.given = true;
        d.lines.append(line);
    }
    return d;
}

int receiptAdd(const QStringList &args)
{
    // A given number that is taken is refused, so running an import again stores nothing
    // twice; --renumber takes the next free number instead, as the entry page does.
    const bool renumber = args == QStringList{QStringLiteral("--renumber")};
    if (!args.isEmpty() && !renumber)
        return failWith(QStringLiteral("usage: receipt add [--renumber] < receipt.json"));
    QFile in;
    // Standard input is wrapped in a QFile and read whole before parsing.
    if (!in.open(stdin, QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read standard input"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failWith(QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
    if (!doc.isObject())
        return failWith(QStringLiteral("the receipt must be a JSON object"));
    QString error;
    // The database is opened before drafting, since a receipt without a number asks
    // GetNextReceiptNO for one.
    if (!openDatabase(&error))
        return failWith(error);
    bool numberGiven = false;
    const auto draft = draftFromJson(doc.object(), &error, &numberGiven);
    if (!draft)
        return failWith(error);
    const SaveResult r = ReceiptStore::saveNew(
        *draft, numberGiven && !renumber ? ReceiptStore::TakenNumber::Refuse : ReceiptStore::TakenNumber::Renumber);
    if (!r.ok)
        return failWith(r.error);
    // A warning does not fail the save. It goes to stderr so that stdout holds only the receipt
    // number for scripts to capture.
    if (!r.warning.isEmpty())
        std::fprintf(stderr, "lirvane-cli: %s\n", qUtf8Printable(r.warning));
    printLine(r.receiptNO);
    return 0;
}

QJsonObject toJson(const ColumnValues &values)
{
    QJsonObject o;
    // The "ID" and "index" columns are written as JSON numbers; every other column is written as
    // text.
    for (const auto &[column, value] : values) {
        if (column == QLatin1String("ID") || column == QLatin1String("index"))
            o.insert(column, value.toLongLong());
        else
            o.insert(column, value);
    }
    return o;
}

int receiptShow(const QStringList &args)
{
    if (args.size() != 1)
        return failWith(QStringLiteral("usage: receipt show NO"));
    QString error;
    if (!openDatabaseForReading(&error))
        return failWith(error);
    const auto r = ReceiptStore::load(args.first());
    // An unknown receipt number gives an empty result and a "no receipt" error.
    if (!r)
        return failWith(QStringLiteral("no receipt numbered %1").arg(args.first()));
    // The printed object is the main row's columns plus a "lines" array holding one object per
    // line.
    QJsonObject o = toJson(r->main);
    QJsonArray lines;
    for (const ColumnValues &l : r->lines)
        lines.append(toJson(l));
    o.insert(QStringLiteral("lines"), lines);
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

int receiptRefund(const QStringList &args)
{
    const QString usage =
        QStringLiteral("usage: receipt refund NO --reason TEXT [--line INDEX[:QUANTITY]]... [--paytype P]");
    ReceiptStore::RefundRequest request;
    std::optional<QString> reason;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--reason") && i + 1 < args.size()) {
            reason = args.at(++i);
        } else if (a == QLatin1String("--paytype") && i + 1 < args.size()) {
            request.payType = args.at(++i);
        } else if (a == QLatin1String("--line") && i + 1 < args.size()) {
            const QString lineArg = args.at(++i);
            const qsizetype colon = lineArg.indexOf(QLatin1Char(':'));
            bool ok = false;
            ReceiptStore::RefundLineRequest line;
            line.index = (colon < 0 ? lineArg : lineArg.left(colon)).toInt(&ok);
            if (!ok || line.index < 1)
                return failWith(QStringLiteral("--line wants a line number from 1 (INDEX or INDEX:QUANTITY), not “%1”")
                                    .arg(lineArg));
            if (colon >= 0) {
                line.quantity = lineArg.mid(colon + 1);
                if (line.quantity.trimmed().isEmpty())
                    return failWith(QStringLiteral("--line %1: the quantity after the colon is missing").arg(lineArg));
            }
            request.lines.append(line);
        } else if (request.originalNO.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            request.originalNO = a;
        } else {
            return failWith(usage);
        }
    }
    if (request.originalNO.isEmpty())
        return failWith(usage);
    // A missing --reason is passed on as empty text.
    request.reason = reason.value_or(QString());
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    const SaveResult r = ReceiptStore::refund(request, currentUser());
    if (!r.ok)
        return failWith(r.error);
    if (!r.warning.isEmpty())
        std::fprintf(stderr, "lirvane-cli: %s\n", qUtf8Printable(r.warning));
    printLine(r.receiptNO);
    return 0;
}

} // namespace

int cmdReceipt(const QStringList &args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("add"))
        return receiptAdd(args.mid(1));
    if (sub == QLatin1String("show"))
        return receiptShow(args.mid(1));
    if (sub == QLatin1String("list"))
        return receiptList(args.mid(1));
    // void and unvoid share receiptVoid; the boolean tells which of the two was asked for.
    if (sub == QLatin1String("void") || sub == QLatin1String("unvoid"))
        return receiptVoid(args.mid(1), sub == QLatin1String("void"));
    if (sub == QLatin1String("refund"))
        return receiptRefund(args.mid(1));
    return failWith(QStringLiteral("usage: receipt add [--renumber] | receipt show NO | receipt list [OPTIONS] | "
                                   "receipt void|unvoid NO --reason TEXT | receipt refund NO --reason TEXT "
                                   "[--line INDEX[:QUANTITY]]... [--paytype P]"));
}

} // namespace lirvane::cli
