#include "serversettings.h"

#include "datafolder.h"
#include "ini.h"
#include "scrambler.h"
#include "settings.h"

namespace lirvane {

ServerSettings readServerSettings(const QString &iniPath)
{
    const QString s = Settings::sqlServer();
    ServerSettings r;
    r.enabled = IniReadBool(s, QStringLiteral("Enabled"), false, iniPath);
    r.dataSource = IniReadString(s, QStringLiteral("DataSource"), {}, iniPath);
    r.port = IniReadString(s, QStringLiteral("Port"), {}, iniPath);
    r.database = IniReadString(s, QStringLiteral("Database"), {}, iniPath);
    r.userId = IniReadString(s, QStringLiteral("UserID"), {}, iniPath);
    const QString stored = IniReadString(s, QStringLiteral("Password"), {}, iniPath);
    // Read without a report: the desk opens its database through these settings, and a
    // damaged password there is a failed connection, not a box about cipher texts.
    if (!stored.isEmpty())
        r.password = unscramble(stored).value_or(QString());
    return r;
}

bool writeServerSettings(const ServerSettings &settings, QString *error, const QString &iniPath)
{
    const QString s = Settings::sqlServer();
    const QString path = iniPath.isEmpty() ? DataFolder::configPath() : iniPath;
    bool ok = IniWriteString(s, QStringLiteral("DataSource"), settings.dataSource, iniPath);
    // The scrambling keeps the password from a glance only; the file itself is the
    // owner's alone before the password goes in (later writes keep the permissions).
    if (ok)
        DataFolder::restrictToOwner(path);
    ok = ok && IniWriteString(s, QStringLiteral("Port"), settings.port, iniPath)
        && IniWriteString(s, QStringLiteral("Database"), settings.database, iniPath)
        && IniWriteString(s, QStringLiteral("UserID"), settings.userId, iniPath)
        && IniWriteString(s, QStringLiteral("Password"), EncryptString(settings.password), iniPath)
        && IniWriteBool(s, QStringLiteral("Enabled"), settings.enabled, iniPath);
    if (!ok && error)
        *error = QStringLiteral("无法写入设置文件：%1").arg(path);
    return ok;
}

QString storedServerSetting(const QString &key, const QString &value)
{
    return key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ? EncryptString(value) : value;
}

} // namespace lirvane
