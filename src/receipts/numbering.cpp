#include "numbering.h"

#include "audit.h"
#include "database.h"
#include "ini.h"
#include "records.h"
#include "settings.h"

#include <QJsonObject>

#include <limits>

namespace lirvane {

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
    if (!IniCheckReadable({}, &unreadable)) {
        if (error)
            *error = QStringLiteral("无法生成收据编号：%1").arg(unreadable);
        return std::nullopt;
    }
    const QString custom = IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QString());
    const QString dateFlag = IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QString());
    return ReceiptNumberParts{
        custom + (receiptDateFlagOn(dateFlag) ? today.toString(QStringLiteral("yyMMdd")) : QString()),
        GetReceiptBeginNum()};
}

QString GetNextReceiptNO(const QDate &today, QString *error)
{
    const auto parts = nextReceiptNumberParts(today, error);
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
    if (!ok || value >= std::numeric_limits<qint32>::max())
        return refuse(QStringLiteral("收据起始数“%1”太大，请在“收据编号”中修改。").arg(current));
    return QStringLiteral("%1").arg(value + 1, int(current.size()), 10, QLatin1Char('0'));
}

bool IncReceiptBeginNum(QString *error)
{
    QString unreadable;
    if (!IniCheckReadable({}, &unreadable)) {
        if (error)
            *error = unreadable;
        return false;
    }
    const auto next = nextRunningNumber(GetReceiptBeginNum(), error);
    if (!next)
        return false;
    if (!IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), *next)) {
        if (error)
            *error = QStringLiteral("无法写入设置文件。");
        return false;
    }
    return true;
}

bool SetReceiptBeginNum(const QString &running, QString *error)
{
    QString unreadable;
    if (!IniCheckReadable({}, &unreadable)) {
        if (error)
            *error = unreadable;
        return false;
    }
    const QString current = GetReceiptBeginNum();
    if (current.size() == running.size() && nextRunningNumber(current) && current > running)
        return true;
    if (!IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), running)) {
        if (error)
            *error = QStringLiteral("无法写入设置文件。");
        return false;
    }
    return true;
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
    if (after == before || !Database::instance().isOpen())
        return true;
    return Audit::appendAlone(Audit::recordChange(Audit::Action::numbering(), {}, before, after), error);
}

} // namespace lirvane
