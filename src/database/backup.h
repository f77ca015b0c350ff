#pragma once

#include "progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane {
struct ServerSettings;
}

namespace lirvane::Backup {

// "Data_yyyy_MM_dd_HH：mm：ss.bak", with full-width colons.
QString backupFileName(const QDateTime &when);

// "Data_yyyy_MM_dd_HH：mm：ss.pgdump": a backup of the server's data.
QString serverBackupFileName(const QDateTime &when);

// Whether this desk keeps its data on the school's server: the open connection says so;
// before one is open, the setting SqlServer/Enabled.
bool runsOnServer();

// Copies the open database, consistently even while it is in use, to
// <folder>/Data_….bak (on the server: pg_dump's archive <folder>/Data_….pgdump). The
// folder's last level is created when missing. Never overwrites: a name already taken
// fails. Returns the new file's path, or empty with *error.
// With a progress the file copy is read through a private connection and reports how much
// is written; a stopped backup removes its partial file and fails with
// Progress::cancelledText(), the database untouched.
QString BackupDatabase(const QString &folder, const QDateTime &when = QDateTime::currentDateTime(),
                       QString *error = nullptr, const ProgressFn &progress = {});

// True when `file` is a sound Lirvane database this program can open. A progress may stop
// the integrity check (then false with Progress::cancelledText()).
bool checkDatabaseFile(const QString &file, QString *error = nullptr, const ProgressFn &progress = {});

// True when `file` is a backup this desk can restore: a Lirvane database file, or on the
// server a pg_dump archive holding the program's tables.
bool checkBackupFile(const QString &file, QString *error = nullptr, const ProgressFn &progress = {});

// The receipts of the open database that a restore of `file` takes away: those whose
// number the backup does not hold (stored after it was made), in the order they were
// stored. Nothing, with *error, when either side cannot be read.
std::optional<QStringList> receiptsRemovedBy(const QString &file, QString *error = nullptr);

// Replaces the contents of the open database with those of `file`, in one step: a file
// that is not a Lirvane database, or any failure on the way, leaves the database as it
// was. The restored database is brought to the current schema version, and the restore's
// log row records the numbers of the receipts it took away (receiptsRemovedBy()). A progress may
// stop the check of the file; once the contents are being replaced it is only told.
// On the server the archive is restored with pg_restore in one transaction.
// When the data was replaced but its upgrade or the restore's log row fails, the backup
// `undoFrom` (the safety copy of the data before) is put back, and only then the failure
// is reported; *error says whether the data of before is back.
bool RestoreDatabase(const QString &file, QString *error = nullptr, const ProgressFn &progress = {},
                     const QString &undoFrom = {});

// The server's data through pg_dump (custom format) to <folder>/Data_….pgdump, with the
// same care as a file backup: written under a temporary name, checked, then renamed,
// never overwriting. The password reaches pg_dump through its environment, never its
// command line. The new file's path, or empty with *error (pg_dump missing included).
QString BackupServer(const ServerSettings &server, const QString &folder,
                     const QDateTime &when = QDateTime::currentDateTime(), QString *error = nullptr);

// True when `file` is a pg_dump archive (custom format) holding the program's tables.
bool checkServerBackup(const QString &file, QString *error = nullptr);

// Replaces the server's data with the archive `file` (pg_restore --clean --if-exists, in
// one transaction, so a failure leaves the data as it was).
bool RestoreServer(const ServerSettings &server, const QString &file, QString *error = nullptr);

} // namespace lirvane::Backup
