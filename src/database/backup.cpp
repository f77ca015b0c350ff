#include "backup.h"

#include "audit.h"
#include "failure.h"

#include "database.h"
#include "progress.h"
#include "schema.h"
#include "serversettings.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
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

QString serverBackupFileName(const QDateTime &when)
{
    return QStringLiteral("Data_") + when.toString(QStringLiteral("yyyy_MM_dd_HH：mm：ss"))
        + QStringLiteral(".pgdump");
}

bool runsOnServer()
{
    const Database &db = Database::instance();
    if (db.isOpen())
        return db.dialect().kind() == Dialect::PostgreSQL;
    return readServerSettings().enabled;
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

// Creates the backup folder when missing and an empty owner-only temporary in it. False
// with *error when the folder cannot be made or written, or when `name` is taken.
bool prepareTarget(const QString &folder, const QString &name, QString *target, QString *partial, QString *error)
{
    const QString dir = QDir::cleanPath(folder.trimmed());
    if (dir.isEmpty())
        return fail(error, QStringLiteral("备份目录为空。"));
    // The backups hold students' particulars: the folder is the owner's alone.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The default folder is one per data folder below a common one, which is made too.
    const QString root = QDir::cleanPath(Settings::defaultBackupRoot());
    if (!QFileInfo(dir).isDir() && QFileInfo(dir).absolutePath() == root && !QFileInfo(root).isDir())
        QDir().mkdir(root, ownerOnly);
    if (!QFileInfo(dir).isDir() && !QDir().mkdir(dir, ownerOnly))
        return fail(error, QStringLiteral("无法创建备份目录：%1").arg(dir));
    *target = dir + QLatin1Char('/') + name;
    if (QFileInfo::exists(*target))
        return fail(error, QStringLiteral("备份文件已存在：%1").arg(*target));
    removeStalePartials(dir);
    QTemporaryFile tmp(dir + QLatin1Char('/') + kPartialPrefix + QStringLiteral("XXXXXX") + kPartialSuffix);
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return fail(error, QStringLiteral("无法在备份目录中写入文件：%1（%2）").arg(dir, tmp.errorString()));
    *partial = tmp.fileName();
    return true;
}

// Gives the checked temporary its backup's name; rename() refuses a name taken in the
// meantime, so nothing is overwritten.
bool publish(const QString &partial, const QString &target, QString *error)
{
    if (!syncFile(partial))
        return fail(error, QStringLiteral("无法写入磁盘"));
    if (!QFile::rename(partial, target))
        return fail(error, QFileInfo::exists(target) ? QStringLiteral("备份文件已存在：%1").arg(target)
                                                     : QStringLiteral("无法命名备份文件：%1").arg(target));
    syncFile(QFileInfo(target).absolutePath(), true);
    return true;
}

} // namespace

QString BackupDatabase(const QString &folder, const QDateTime &when, QString *error, const ProgressFn &progress)
{
    if (runsOnServer())
        return BackupServer(readServerSettings(), folder, when, error);
    Database &db = Database::instance();
    if (!db.isOpen() || db.dialect().kind() != Dialect::SQLite) {
        fail(error, QStringLiteral("数据库未打开。"));
        return {};
    }
    // The copy is written under a temporary name, created owner-only and empty (VACUUM
    // INTO accepts an empty file), checked, and only then renamed to the backup's name:
    // a backup that fails or is killed half-way leaves nothing named like a backup.
    QString target;
    QString partial;
    if (!prepareTarget(folder, backupFileName(when), &target, &partial, error))
        return {};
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
    QString why;
    if (!checkDatabaseFile(partial, &why, progress))
        return Progress::isCancelled(why) ? stopped() : abandon(why);
    QFile::remove(partial + QStringLiteral("-journal"));
    if (!publish(partial, target, &why))
        return abandon(why);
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

bool checkBackupFile(const QString &file, QString *error, const ProgressFn &progress)
{
    return runsOnServer() ? checkServerBackup(file, error) : checkDatabaseFile(file, error, progress);
}

namespace {

// The receipt numbers of a database file, in lower case.
std::optional<QSet<QString>> numbersInFile(const QString &file, QString *error)
{
    Handle h;
    if (openForReading(file, &h.db) != SQLITE_OK) {
        fail(error, QStringLiteral("无法打开文件：%1").arg(file));
        return std::nullopt;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h.db, "SELECT ReceiptNO FROM tb_ReceiptMain", -1, &st, nullptr) != SQLITE_OK) {
        fail(error, QString::fromUtf8(sqlite3_errmsg(h.db)));
        return std::nullopt;
    }
    QSet<QString> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).toLower());
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        fail(error, QString::fromUtf8(sqlite3_errstr(rc)));
        return std::nullopt;
    }
    return out;
}

// The receipt numbers of a pg_dump archive, read from the rows of tb_ReceiptMain it holds
// (pg_restore writes them as a COPY block without touching any server).
std::optional<QSet<QString>> numbersInArchive(const QString &file, QString *error);

} // namespace

std::optional<QStringList> receiptsRemovedBy(const QString &file, QString *error)
{
    const auto kept = runsOnServer() ? numbersInArchive(file, error) : numbersInFile(file, error);
    if (!kept)
        return std::nullopt;
    QSqlQuery q(Database::instance().connection());
    QString why;
    if (!runQuery(q, QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain ORDER BY ID"), {}, &why)) {
        fail(error, why);
        return std::nullopt;
    }
    QStringList removed;
    while (q.next()) {
        const QString no = q.value(0).toString();
        if (!kept->contains(no.toLower()))
            removed.append(no);
    }
    return removed;
}

namespace {

// The restored data brings its own log; the restore is its newest row. The copy is done
// by then, so this is a step of its own right after it.
bool logRestore(const QString &file, const QStringList &removed, QString *error)
{
    Audit::Change c;
    c.action = Audit::Action::restore();
    c.subject = QFileInfo(file).fileName();
    c.after = {{QStringLiteral("file"), QFileInfo(file).absoluteFilePath()}};
    // The receipts stored after the backup are gone; their numbers stay used (the running
    // number goes on), and the close names them from this row instead of as plain gaps.
    QJsonObject gone{{QStringLiteral("count"), removed.size()}};
    if (!removed.isEmpty()) {
        gone.insert(QStringLiteral("first"), removed.constFirst());
        gone.insert(QStringLiteral("last"), removed.constLast());
        gone.insert(QStringLiteral("numbers"), QJsonArray::fromStringList(removed));
    }
    c.before = {{QStringLiteral("removedReceipts"), gone}};
    QString logError;
    if (!Audit::appendAlone(c, &logError))
        return fail(error, QStringLiteral("操作日志未能写入：%1").arg(logError));
    return true;
}

// Copies every page of the database file `from` into the open database, inside one write
// transaction of the live connection: it completes or leaves the database untouched, and
// the WAL stays consistent because the live connection does the writing.
bool copyPagesFrom(const QString &from, QString *error)
{
    Database &db = Database::instance();
    auto *dest = static_cast<sqlite3 *>(db.sqliteHandle());
    if (!dest)
        return fail(error, QStringLiteral("数据库未打开。"));
    Handle src;
    if (openForReading(from, &src.db) != SQLITE_OK)
        return fail(error, QStringLiteral("无法打开文件：%1").arg(from));
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", src.db, "main");
    if (!b)
        return fail(error, QString::fromUtf8(sqlite3_errmsg(dest)));
    const int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        return fail(error, QString::fromUtf8(sqlite3_errstr(rc)));
    QSqlQuery q(db.connection());
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    return true;
}

// After the data was replaced, the upgrade or the log row failed: the data of before
// comes back from `undoFrom` (the safety copy) before the failure is told.
bool undoRestore(const QString &undoFrom, const QString &why, QString *error)
{
    if (undoFrom.isEmpty())
        return fail(error, QStringLiteral("还原失败：%1").arg(why));
    QString undoError;
    const bool undone = runsOnServer() ? RestoreServer(readServerSettings(), undoFrom, &undoError)
                                       : copyPagesFrom(undoFrom, &undoError);
    if (!undone)
        return fail(error, QStringLiteral("还原失败：%1\r\n还原前的数据未能自动恢复（%2），请用备份 %3 还原。")
                               .arg(why, undoError, QDir::toNativeSeparators(undoFrom)));
    return fail(error, QStringLiteral("还原失败，数据已恢复为还原前的状态：%1").arg(why));
}

} // namespace

bool RestoreDatabase(const QString &file, QString *error, const ProgressFn &progress, const QString &undoFrom)
{
    if (runsOnServer()) {
        // What the restore takes away, read while the data is still there.
        std::optional<QStringList> removed;
        const Database &db = Database::instance();
        const bool connected = db.isOpen() && db.dialect().kind() == Dialect::PostgreSQL;
        if (connected && (!checkServerBackup(file, error) || !(removed = receiptsRemovedBy(file, error))))
            return false;
        if (!RestoreServer(readServerSettings(), file, error))
            return false;
        // A desk working on the server brings the restored data up to date and logs the
        // restore through its connection; without one (a tool run) the next opening does.
        if (!connected)
            return true;
        QString why;
        if (Schema::migrate(&why) && logRestore(file, *removed, &why))
            return true;
        return undoRestore(undoFrom, why, error);
    }
    if (!Database::instance().sqliteHandle())
        return fail(error, QStringLiteral("数据库未打开。"));
    if (!checkDatabaseFile(file, error, progress))
        return false;
    const std::optional<QStringList> removed = receiptsRemovedBy(file, error);
    if (!removed)
        return false;

    // From here on the restore is not stopped: the progress is told once that it starts and
    // once that it is done. The copy is one step, since the open connection must not be
    // read (by a repaint) while a backup into it is under way.
    if (progress)
        progress(0, 0);
    QString why;
    if (!copyPagesFrom(file, &why))
        return fail(error, QStringLiteral("还原失败：%1").arg(why));
    if (progress)
        progress(1, 1);
    if (Schema::migrate(&why) && logRestore(file, *removed, &why))
        return true;
    return undoRestore(undoFrom, why, error);
}

namespace {

// pg_dump and pg_restore: PostgreSQL's own client programs, which know every detail of
// the server's data (sequences, triggers, extensions) that a copy of our tables would miss.
struct PgTool
{
    QString program;
    QString error;
};

PgTool findPgTool(const QString &name)
{
    PgTool t;
    t.program = QStandardPaths::findExecutable(name);
    if (t.program.isEmpty())
        t.error = QStringLiteral("未找到 %1（PostgreSQL 客户端程序），无法处理服务器上的数据。"
                                 "请安装 postgresql-client 软件包。").arg(name);
    return t;
}

// The connection arguments. Each value sits in one "--name=value" argument, so a value
// is never taken for an option; the database name goes in as a quoted connection-string
// entry, so a name holding '=' is a name and nothing more.
QStringList connectionArguments(const ServerSettings &server)
{
    QStringList args;
    if (!server.dataSource.trimmed().isEmpty())
        args << QStringLiteral("--host=") + server.dataSource.trimmed();
    if (!server.port.trimmed().isEmpty())
        args << QStringLiteral("--port=") + server.port.trimmed();
    if (!server.userId.isEmpty())
        args << QStringLiteral("--username=") + server.userId;
    if (!server.database.isEmpty()) {
        QString quoted = server.database;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        args << QStringLiteral("--dbname=dbname='%1'").arg(quoted);
    }
    // Never wait for a password typed on a terminal nobody watches.
    args << QStringLiteral("--no-password");
    return args;
}

// Runs a PostgreSQL client program without a shell. The password travels in the child's
// environment (PGPASSWORD), which other users cannot read, never on its command line.
bool runPgTool(const PgTool &tool, const QStringList &args, const ServerSettings *server, QByteArray *output,
               QString *error)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    if (server && !server->password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server->password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    p.setProcessEnvironment(env);
    p.setProgram(tool.program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted())
        return fail(error, QStringLiteral("无法启动 %1：%2").arg(tool.program, p.errorString()));
    p.waitForFinished(-1);
    if (output)
        *output = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return fail(error, why.isEmpty() ? QStringLiteral("%1 失败（退出码 %2）").arg(QFileInfo(tool.program).fileName())
                                                                          .arg(p.exitCode())
                                         : why);
    }
    return true;
}

} // namespace

namespace {

std::optional<QSet<QString>> numbersInArchive(const QString &file, QString *error)
{
    const PgTool restore = findPgTool(QStringLiteral("pg_restore"));
    if (restore.program.isEmpty()) {
        fail(error, restore.error);
        return std::nullopt;
    }
    QByteArray out;
    QString why;
    if (!runPgTool(restore,
                   {QStringLiteral("--data-only"), QStringLiteral("--table=tb_receiptmain"), QStringLiteral("--file=-"),
                    file},
                   nullptr, &out, &why)) {
        fail(error, why);
        return std::nullopt;
    }
    // "COPY public.tb_receiptmain (id, receiptno, …) FROM stdin;", rows of tab-separated
    // fields, "\.".
    QSet<QString> numbers;
    int column = -1;
    bool inRows = false;
    for (const QByteArray &line : out.split('\n')) {
        if (!inRows) {
            if (line.startsWith("COPY ") && line.endsWith("FROM stdin;")) {
                const qsizetype from = line.indexOf('('), to = line.lastIndexOf(')');
                const QList<QByteArray> names = line.mid(from + 1, to - from - 1).split(',');
                for (int i = 0; i < names.size(); ++i)
                    if (names.at(i).trimmed().toLower() == "receiptno")
                        column = i;
                inRows = column >= 0;
            }
            continue;
        }
        if (line == "\\.")
            break;
        const QList<QByteArray> fields = line.split('\t');
        if (column < fields.size() && fields.at(column) != "\\N") {
            // COPY's text form escapes backslashes and control characters.
            QByteArray value = fields.at(column);
            value.replace("\\\\", "\\");
            numbers.insert(QString::fromUtf8(value).toLower());
        }
    }
    return numbers;
}

} // namespace

QString BackupServer(const ServerSettings &server, const QString &folder, const QDateTime &when, QString *error)
{
    const PgTool dump = findPgTool(QStringLiteral("pg_dump"));
    if (dump.program.isEmpty()) {
        fail(error, dump.error);
        return {};
    }
    QString target;
    QString partial;
    if (!prepareTarget(folder, serverBackupFileName(when), &target, &partial, error))
        return {};
    auto abandon = [&partial, error](const QString &why) {
        QFile::remove(partial);
        fail(error, QStringLiteral("备份失败：%1").arg(why));
        return QString();
    };
    // pg_dump takes one consistent snapshot of the whole database, even while desks write.
    QString why;
    const QStringList args = QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file=") + partial}
        + connectionArguments(server);
    if (!runPgTool(dump, args, &server, nullptr, &why))
        return abandon(why);
    if (!checkServerBackup(partial, &why))
        return abandon(why);
    if (!publish(partial, target, &why))
        return abandon(why);
    return target;
}

bool checkServerBackup(const QString &file, QString *error)
{
    if (!QFileInfo(file).isFile())
        return fail(error, QStringLiteral("文件不存在：%1").arg(file));
    const PgTool restore = findPgTool(QStringLiteral("pg_restore"));
    if (restore.program.isEmpty())
        return fail(error, restore.error);
    QByteArray list;
    QString why;
    if (!runPgTool(restore, {QStringLiteral("--list"), file}, nullptr, &list, &why))
        return fail(error, QStringLiteral("所选文件不是服务器数据的备份（pg_dump 自定义格式），或已经损坏。\n%1").arg(why));
    // Table entries of the archive's contents: "215; 1259 16386 TABLE public tb_user owner".
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ TABLE \\S+ (\\S+) "),
                                          QRegularExpression::MultilineOption);
    QSet<QString> tables;
    const QString text = QString::fromUtf8(list);
    for (auto it = entry.globalMatch(text); it.hasNext();)
        tables.insert(it.next().captured(1).toLower());
    for (const QString &table : Schema::requiredTables())
        if (!tables.contains(table.toLower()))
            return fail(error, QStringLiteral("所选文件不是本软件的数据库备份（缺少数据表 %1）。").arg(table));
    return true;
}

bool RestoreServer(const ServerSettings &server, const QString &file, QString *error)
{
    if (!checkServerBackup(file, error))
        return false;
    const PgTool restore = findPgTool(QStringLiteral("pg_restore"));
    // One transaction: a failure on the way leaves the server's data as it was.
    const QStringList args = QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                         QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error")}
        + connectionArguments(server) + QStringList{file};
    QString why;
    if (!runPgTool(restore, args, &server, nullptr, &why))
        return fail(error, QStringLiteral("还原失败：%1").arg(why));
    return true;
}

} // namespace lirvane::Backup
