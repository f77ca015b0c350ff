#pragma once

#include <QString>

namespace lirvane {

// The particulars of the school's PostgreSQL server, section SqlServer of Config.ini.
struct ServerSettings
{
    bool enabled = false;   // SqlServer/Enabled: the desk works on the server, not Data.mdb
    QString dataSource;     // a host name, or the folder of a Unix socket
    QString port;
    QString database;
    QString userId;
    QString password;       // plain text here; stored scrambled

    bool operator==(const ServerSettings &) const = default;
};

// Reads the section of the data folder's (or the given) settings file; the password comes
// back unscrambled. A password that does not unscramble reads as empty.
ServerSettings readServerSettings(const QString &iniPath = {});

// Writes every value, the password scrambled. False with the reason when a write failed.
bool writeServerSettings(const ServerSettings &settings, QString *error = nullptr,
                         const QString &iniPath = {});
// The text stored for `key` of section SqlServer set to `value` one at a time (lirvane-cli
// config set): the password scrambled as writeServerSettings() stores it, the rest as is.
QString storedServerSetting(const QString &key, const QString &value);


} // namespace lirvane
