/*
 * Gives the database backup folder from the settings file, falling back to a default folder for
 * each platform. An unreadable settings file yields an empty path, with the reason in *error.
 */
#include "settings.h"

#include "ini.h"

#include <QDir>

namespace lirvane::Settings {

QString defaultBackupPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("D:\\Lirvane（备份目录）");
#else
    return QDir::homePath() + QStringLiteral("/Lirvane（备份目录）");
#endif
}

QString backupPath(QString *error)
{
    if (!IniCheckReadable({}, error))
        return QString();
    return IniReadString(main(), QStringLiteral("DatabaseBackupPath"), defaultBackupPath());
}

} // namespace lirvane::Settings
