/*
 * Builds receipt numbers from three settings in the main section: a custom prefix, a flag that
 * adds the date as yyMMdd, and a zero-padded running number. Reading the parts uses a single
 * settings snapshot, so the prefix and the number come from one read. Advancing or resetting the
 * counter reads and writes inside one IniEdit call. SaveReceiptNumbering lets only an
 * administrator change the three settings, and it logs the values before and after when they
 * changed and a database is open.
 */
#include "numbering.h"

#include "audit.h"
#include "database.h"
#include "ini.h"
#include "records.h"
#include "settings.h"

#include <QJsonObject>

#include <limits>

namespace lirvane {

// "true" in any case or any nonzero integer turns the flag on. For example, "-1" (what
// SaveReceiptNumbering writes) is on, while "0", "" and "yes" are off.
bool receiptDateFlagOn(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    return ok && v != 0;
}

QString GetReceiptBeginNum()
{
    return IniReadString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), firstRunningNumber());
}

std::optional<ReceiptNumberParts> nextReceiptNumberParts(const QDate &today, QString *error)
{
    QString unreadable;
    // One snapshot gives all three values, so the prefix and the running number come from the same
    // read of the file.
    const auto ini = IniSnapshot({}, &unreadable);
    if (!ini) {
        if (error)
            *error = QStringLiteral("无法生成收据编号：%1").arg(unreadable);
        return std::nullopt;
    }
    const QString custom = ini->value(Settings::main(), QStringLiteral("ReceiptNOPreCustom"));
    const QString dateFlag = ini->value(Settings::main(), QStringLiteral("ReceiptNOPreDate"));
    // For example, custom "SJ" with the flag on gives prefix "SJ" + yyMMdd of `today`; with the
    // flag "0" and running "0001" the number is "SJ0001".
    return ReceiptNumberParts{
        custom + (receiptDateFlagOn(dateFlag) ? today.toString(QStringLiteral("yyMMdd")) : QString()),
        ini->value(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), firstRunningNumber())};
}

QString GetNextReceiptNO(const QDate &today, QString *error)
{
    const auto parts = nextReceiptNumberParts(today, error);
    // An empty string when the settings cannot be read, with *error set.
    return parts ? parts->prefix + parts->running : QString();
}

std::optional<QString> nextRunningNumber(const QString &current, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (current.isEmpty())
        return refuse(QStringLiteral("收据起始数为空，请在“收据编号”中设置。"));
    for (const QChar c : current)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return refuse(QStringLiteral("收据起始数“%1”只能由数字组成，请在“收据编号”中修改。").arg(current));
    bool ok = false;
    const qint64 value = current.toLongLong(&ok);
    // Only digits below 2147483647 pass, so value + 1 still fits in a qint32.
    if (!ok || value >= std::numeric_limits<qint32>::max())
        return refuse(QStringLiteral("收据起始数“%1”太大，请在“收据编号”中修改。").arg(current));
    // Keeps the width as a minimum: "0099" becomes "0100", and "999" becomes "1000".
    return QStringLiteral("%1").arg(value + 1, int(current.size()), 10, QLatin1Char('0'));
}

bool IncReceiptBeginNum(QString *error)
{
    // Read and written in one go: a save costs the settings file one read and one write.
    return IniEdit(
        [](IniFile &ini, QString *why) {
            // The new value is written only when the current one is a valid running number;
            // otherwise `why` says why and false is returned.
            const QString current = ini.value(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), firstRunningNumber());
            const auto next = nextRunningNumber(current, why);
            if (next)
                ini.setValue(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), *next);
            return next.has_value();
        },
        error);
}

bool SetReceiptBeginNum(const QString &running, QString *error)
{
    return IniEdit(
        [&running](IniFile &ini, QString *) {
            // Equal-length digit strings compare like numbers. With current "0120", running "0100"
            // is ignored, but "00100" (a different width) or a current that is not a valid number
            // is replaced.
            const QString current = ini.value(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), firstRunningNumber());
            // A counter already past `running` stays.
            if (!(current.size() == running.size() && nextRunningNumber(current) && current > running))
                ini.setValue(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), running);
            return true;
        },
        error);
}

namespace {

QJsonObject numberingJson()
{
    return {{QStringLiteral("ReceiptNOPreCustom"), IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QString())},
            {QStringLiteral("ReceiptNOPreDate"), IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QString())},
            {QStringLiteral("ReceiptNOBeginNum"), GetReceiptBeginNum()}};
}

} // namespace

bool SaveReceiptNumbering(const QString &preCustom, bool preDate, const QString &beginNum, QString *error)
{
    if (!adminOnly(currentUser(), QStringLiteral("修改收据编号设置"), error))
        return false;
    const QJsonObject before = numberingJson();
    // && stops at the first failed write, so the keys before it may already hold their new values.
    // The flag is stored as "-1" or "0".
    const bool written =
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), preCustom)
        && IniWriteString(Settings::main(), QStringLiteral("ReceiptNOPreDate"),
                          preDate ? QStringLiteral("-1") : QStringLiteral("0"))
        && IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), beginNum);
    if (!written) {
        if (error)
            *error = QStringLiteral("无法写入设置文件。");
        return false;
    }
    const QJsonObject after = numberingJson();
    // No log row when nothing changed or when no database is open.
    if (after == before || !Database::instance().isOpen())
        return true;
    return Audit::appendAlone(Audit::recordChange(Audit::Action::numbering(), {}, before, after), error);
}

} // namespace lirvane
