#pragma once

#include "progress.h"

#include <QDateTime>
#include <QString>

// Backup and restore as the desk runs them: one backup folder for the whole run, the
// backup that the button and the closing window share, and a restore that keeps a copy
// of what it replaces.
namespace lirvane::Maintenance {

// The backup folder of this run: read from DatabaseBackupPath when the main window is
// shown (or at first use) and changed only by choosing a folder.
QString backupFolder();
// Sets the folder for the rest of the run; with `save` it is also written to
// DatabaseBackupPath. False when the setting could not be written.
bool setBackupFolder(const QString &folder, bool save);
// Forgets the folder of this run, so the next use reads the setting again.
void resetBackupFolder();

// "HH:mm:ss", the time the backup and restore messages end with.
QString timeText(const QTime &time = QTime::currentTime());

// Backs the database up into the run's backup folder. The new file's path, or empty
// with the reason in *error. A progress may stop it, as Backup::BackupDatabase.
QString backupNow(const QDateTime &when = QDateTime::currentDateTime(), QString *error = nullptr,
                  const ProgressFn &progress = {});

// Only an administrator (currentUser()) restores. Replaces the database with the backup `file`, after checking that the file is a
// sound Lirvane database and after backing the current database up into `safetyFolder`
// (its path in *safetyCopy), so a wrong restore can be undone. Any refusal or failure
// leaves the database as it was, with the reason in *error: one that comes after the data
// was replaced (its upgrade, its log row) puts the safety copy back first. A progress hears of the
// check, the copy and the replacement; its answer counts only before the replacement.
bool restoreWithSafetyCopy(const QString &file, const QString &safetyFolder, QString *safetyCopy = nullptr,
                           QString *error = nullptr, const ProgressFn &progress = {});

} // namespace lirvane::Maintenance
