#include "backup.h"

#include "database.h"
#include "progress.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lirvane::Backup {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// An owned sqlite3 handle.
struct Handle
{
    sqlite3 *db = nullptr;
    ~Handle() { sqlite3_close(db); }
};

// Opens a database file for reading only. In a folder that cannot be written a WAL
// database cannot get its shared-memory file; with no write-ahead log on disk the file is
// the whole database and is read as immutable.
int openForReading(const QString &file, sqlite3 **db)
{
    const QFileInfo info(file);
    const QFileInfo wal(file + QStringLiteral("-wal"));
    if (!QFileInfo(info.absolutePath()).isWritable() && (!wal.exists() || wal.size() == 0)) {
        QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        url.setQuery(QStringLiteral("immutable=1"));
        const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
        return sqlite3_open_v2(uri.constData(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    const QByteArray path = info.absoluteFilePath().toUtf8();
    return sqlite3_open_v2(path.constData(), db, SQLITE_OPEN_READONLY, nullptr);
}

} // namespace

QString backupFileName(const QDateTime &when)
{
    return QStringLiteral("Data_") + when.toString(QStringLiteral("yyyy_MM_dd_HH：mm：ss"))
        + QStringLiteral(".bak");
}

namespace {

// Temporaries carry a name no backup has, so that one left by a killed program is never
// taken for a backup (nor listed by the restore window's "*.bak" filter).
const QString kPartialPrefix = QStringLiteral(".lirvane-backup-");
const QString kPartialSuffix = QStringLiteral(".partial");

void removeWithCompanions(const QString &file)
{
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

// Temporaries of backups that were killed: untouched for an hour, so no backup still
// running in another program loses its file.
void removeStalePartials(const QString &dir)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList stale = QDir(dir).entryInfoList({kPartialPrefix + QLatin1Char('*')},
                                                        QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &f : stale)
        if (f.lastModified() < cutoff)
            QFile::remove(f.absoluteFilePath());
}

// Flushes a file (or, on Unix, a folder's entries) to the disk.
bool syncFile(const QString &path, bool folder = false)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    if (folder)
        return true;
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.flush();
#endif
}

} // namespace

QString BackupDatabase(const QString &folder, const QDateTime &when, QString *error, const ProgressFn &progress)
{
    Database &db = Database::instance();
    if (!db.isOpen() || db.dialect().kind() != Dialect::SQLite) {
        fail(error, QStringLiteral("数据库未打开。"));
        return {};
    }
    const QString dir = QDir::cleanPath(folder.trimmed());
    if (dir.isEmpty()) {
        fail(error, QStringLiteral("备份目录为空。"));
        return {};
    }
    // The backups hold students' particulars: the folder is the owner's alone.
    if (!QFileInfo(dir).isDir()
        && !QDir().mkdir(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        fail(error, QStringLiteral("无法创建备份目录：%1").arg(dir));
        return {};
    }
    const QString target = dir + QLatin1Char('/') + backupFileName(when);
    if (QFileInfo::exists(target)) {
        fail(error, QStringLiteral("备份文件已存在：%1").arg(target));
        return {};
    }
    removeStalePartials(dir);

    // The copy is written under a temporary name, created owner-only and empty (VACUUM
    // INTO accepts an empty file), checked, and only then renamed to the backup's name:
    // a backup that fails or is killed half-way leaves nothing named like a backup.
    QString partial;
    {
        QTemporaryFile tmp(dir + QLatin1Char('/') + kPartialPrefix + QStringLiteral("XXXXXX") + kPartialSuffix);
        tmp.setAutoRemove(false);
        if (!tmp.open()) {
            fail(error, QStringLiteral("无法在备份目录中写入文件：%1（%2）").arg(dir, tmp.errorString()));
            return {};
        }
        partial = tmp.fileName();
    }
    auto abandon = [&partial, error](const QString &why) {
        removeWithCompanions(partial);
        fail(error, QStringLiteral("备份失败：%1").arg(why));
        return QString();
    };

    // A backup the user stops leaves no file at all.
    auto stopped = [&partial, error] {
        removeWithCompanions(partial);
        fail(error, Progress::cancelledText());
        return QString();
    };

    // VACUUM INTO writes a consistent snapshot even while the program writes.
    if (progress) {
        // Through a private connection, so the window may repaint while the copy runs;
        // the partial file's growth against the database's size is the progress.
        ProgressConnection copier(progress);
        if (!copier.handle())
            return abandon(QStringLiteral("无法打开数据库文件"));
        qint64 expected = 0;
        {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(copier.handle(),
                                   "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()",
                                   -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                expected = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        copier.setMeasure([&partial, expected] {
            return std::pair<qint64, qint64>(std::min(QFileInfo(partial).size(), expected), expected);
        });
        sqlite3_stmt *st = nullptr;
        const QByteArray target8 = partial.toUtf8();
        int rc = sqlite3_prepare_v2(copier.handle(), "VACUUM INTO ?", -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(st, 1, target8.constData(), int(target8.size()), SQLITE_TRANSIENT);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        const QString why = QString::fromUtf8(sqlite3_errmsg(copier.handle()));
        sqlite3_finalize(st);
        if (copier.cancelled())
            return stopped();
        if (rc != SQLITE_DONE)
            return abandon(why);
        if (!progress(expected, expected))
            return stopped();
    } else {
        QSqlQuery q(db.connection());
        if (!q.prepare(QStringLiteral("VACUUM INTO :target")))
            return abandon(q.lastError().text());
        q.bindValue(QStringLiteral(":target"), partial);
        if (!q.exec())
            return abandon(q.lastError().text());
    }
    if (!syncFile(partial))
        return abandon(QStringLiteral("无法写入磁盘"));
    QString why;
    if (!checkDatabaseFile(partial, &why, progress))
        return Progress::isCancelled(why) ? stopped() : abandon(why);
    QFile::remove(partial + QStringLiteral("-journal"));
    // rename() refuses a name that is taken in the meantime, so nothing is overwritten.
    if (!QFile::rename(partial, target))
        return abandon(QFileInfo::exists(target) ? QStringLiteral("备份文件已存在：%1").arg(target)
                                                 : QStringLiteral("无法命名备份文件：%1").arg(target));
    syncFile(dir, true);
    return target;
}

bool checkDatabaseFile(const QString &file, QString *error, const ProgressFn &progress)
{
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("文件不存在：%1").arg(file));
    Handle h;
    if (openForReading(file, &h.db) != SQLITE_OK)
        return fail(error, QStringLiteral("无法打开文件：%1").arg(file));
    // The integrity check reads the whole file; stopping it changes nothing.
    const SqliteProgressScope asking(h.db, progress);

    auto scalar = [&h](const char *sql, QString *out) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h.db, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        const bool ok = sqlite3_step(st) == SQLITE_ROW;
        if (ok)
            *out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return ok;
    };

    QString result;
    const bool checked = scalar("PRAGMA integrity_check", &result);
    if (asking.cancelled())
        return fail(error, Progress::cancelledText());
    if (!checked || result != QLatin1String("ok"))
        return fail(error, QStringLiteral("所选文件不是有效的数据库，或已经损坏。"));
    QString version;
    if (!scalar("PRAGMA user_version", &version) || version.toInt() > Schema::currentVersion())
        return fail(error, QStringLiteral("所选备份来自更新版本的程序，无法还原。"));

    for (const QString &table : Schema::requiredTables()) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h.db, "SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)",
                           -1, &st, nullptr);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (!found)
            return fail(error, QStringLiteral("所选文件不是本软件的数据库（缺少数据表 %1）。").arg(table));
    }
    return true;
}

bool RestoreDatabase(const QString &file, QString *error, const ProgressFn &progress)
{
    Database &db = Database::instance();
    auto *dest = static_cast<sqlite3 *>(db.sqliteHandle());
    if (!dest)
        return fail(error, QStringLiteral("数据库未打开。"));
    if (!checkDatabaseFile(file, error, progress))
        return false;

    Handle src;
    if (openForReading(file, &src.db) != SQLITE_OK)
        return fail(error, QStringLiteral("无法打开文件：%1").arg(file));

    // The online backup copies every page into the open database inside one write
    // transaction: it either completes or leaves the database untouched, and the WAL
    // stays consistent because the live connection does the writing.
    // From here on the restore is not stopped: the progress is told once that it starts and
    // once that it is done. The copy is one step, since the open connection must not be
    // read (by a repaint) while a backup into it is under way.
    if (progress)
        progress(0, 0);
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", src.db, "main");
    if (!b)
        return fail(error, QString::fromUtf8(sqlite3_errmsg(dest)));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (progress && rc == SQLITE_DONE)
        progress(1, 1);
    if (rc != SQLITE_DONE)
        return fail(error, QStringLiteral("还原失败：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));

    QSqlQuery q(db.connection());
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    return Schema::migrate(error);
}

} // namespace lirvane::Backup
