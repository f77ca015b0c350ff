/*
 * Keeps the run's backup folder in one function-local static string. The first read fills it from
 * Settings::backupPath(), setBackupFolder overwrites it, and resetBackupFolder empties it so the
 * next read goes back to the setting. backupNow backs up into that folder. restoreWithSafetyCopy
 * checks the user and the file, backs the current data up into the caller's folder under a free
 * name, and only then hands the file and that copy's path to Backup::RestoreDatabase.
 */
#include "maintenance.h"

#include "backup.h"
#include "failure.h"
#include "ini.h"
#include "records.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>

namespace lirvane::Maintenance {

namespace {

// Returned by reference so every function here reads and writes the same string; empty stands for
// not read yet.
QString &runFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString backupFolder()
{
    // Because empty means unread, a setting that is itself empty is read again on every call.
    if (runFolder().isEmpty())
        runFolder() = Settings::backupPath();
    return runFolder();
}

bool setBackupFolder(const QString &folder, bool save)
{
    runFolder() = folder;
    // Without `save` the folder changes for this run only and the result is true.
    return !save || IniWriteString(Settings::main(), QStringLiteral("DatabaseBackupPath"), folder);
}

void resetBackupFolder()
{
    runFolder().clear();
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString backupNow(const QDateTime &when, QString *error, const ProgressFn &progress)
{
    return Backup::BackupDatabase(backupFolder(), when, error, progress);
}

bool restoreWithSafetyCopy(const QString &file, const QString &safetyFolder, QString *safetyCopy, QString *error,
                           const ProgressFn &progress)
{
    if (!adminOnly(currentUser(), QStringLiteral("还原数据"), error))
        return false;
    const QString path = file.trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return fail(error, QStringLiteral("文件不存在：%1").arg(path));
    // Checked before the copy, so a refused file leaves not even a new backup behind.
    if (!Backup::checkBackupFile(path, error, progress))
        return false;
    // A backup made in this same second holds the name; the copy then takes the next free
    // second rather than refusing the restore.
    QDateTime when = QDateTime::currentDateTime();
    const QString dir = QDir::cleanPath(safetyFolder.trimmed());
    const auto taken = [&dir](const QDateTime &t) {
        return QFileInfo::exists(dir + QLatin1Char('/') + Backup::backupFileName(t))
            || QFileInfo::exists(dir + QLatin1Char('/') + Backup::serverBackupFileName(t));
    };
    // At most 60 steps: if the names for 10:00:00 through 10:00:59 all exist, the copy is made for
    // 10:01:00 without a further check.
    for (int i = 0; i < 60 && taken(when); ++i)
        when = when.addSecs(1);
    QString reason;
    const QString copy = Backup::BackupDatabase(safetyFolder, when, &reason, progress);
    // A cancellation keeps its exact text so Progress::isCancelled still recognises it; any other
    // reason gets the prefix.
    if (copy.isEmpty())
        return Progress::isCancelled(reason) ? fail(error, reason)
                                             : fail(error, QStringLiteral("无法先备份当前数据：%1").arg(reason));
    if (safetyCopy)
        *safetyCopy = copy;
    return Backup::RestoreDatabase(path, error, progress, copy);
}

} // namespace lirvane::Maintenance
