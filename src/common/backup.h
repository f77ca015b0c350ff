#pragma once

#include "progress.h"

#include <QDateTime>
#include <QString>

namespace lirvane::Backup {

// "Data_yyyy_MM_dd_HH：mm：ss.bak", with full-width colons.
QString backupFileName(const QDateTime &when);

// Copies the open database, consistently even while it is in use, to
// <folder>/Data_….bak. The folder's last level is created when missing. Never overwrites:
// a name already taken fails. Returns the new file's path, or empty with *error.
// With a progress the copy is read through a private connection and reports how much is
// written; a stopped backup removes its partial file and fails with
// Progress::cancelledText(), the database untouched.
QString BackupDatabase(const QString &folder, const QDateTime &when = QDateTime::currentDateTime(),
                       QString *error = nullptr, const ProgressFn &progress = {});

// True when `file` is a sound Lirvane database this program can open. A progress may stop
// the integrity check (then false with Progress::cancelledText()).
bool checkDatabaseFile(const QString &file, QString *error = nullptr, const ProgressFn &progress = {});

// Replaces the contents of the open database with those of `file`, in one step: a file
// that is not a Lirvane database, or any failure on the way, leaves the database as it
// was. The restored database is brought to the current schema version. A progress may
// stop the check of the file; once the contents are being replaced it is only told.
bool RestoreDatabase(const QString &file, QString *error = nullptr, const ProgressFn &progress = {});

} // namespace lirvane::Backup
