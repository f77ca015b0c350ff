#pragma once

#include <QString>

// Section and key names of Config.ini, with the defaults their readers pass.
namespace lirvane::Settings {

inline QString main() { return QStringLiteral("Main"); }
inline QString sqlServer() { return QStringLiteral("SqlServer"); }

inline QString defaultLanguage() { return QStringLiteral("简体中文"); }

// "D:\Lirvane（备份目录）" on Windows; a Linux or macOS machine has no drive D:, so there
// the folder sits in the user's home. Every data folder of the account backs up into a
// folder of its own below it.
QString defaultBackupRoot();

// The data folder's full path as one folder name ("home_anna_school_Data"), so a backup
// says which data it holds; a long path keeps its last levels behind a short hash.
QString dataFolderTag(const QString &dataDir);

// defaultBackupRoot()/dataFolderTag(the data folder): the backup folder when
// DatabaseBackupPath is not set.
QString defaultBackupPath();

// The backup folder as the settings hold it; empty, with the reason in *error, when the
// settings file cannot be read.
QString backupPath(QString *error = nullptr);

} // namespace lirvane::Settings
