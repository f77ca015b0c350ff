#include "database.h"

#include "backup.h"
#include "datafolder.h"
#include "messages.h"
#include "schema.h"
#include "settings.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

namespace lirvane {

// IMMEDIATE takes SQLite's write lock when the transaction starts, so a transaction that reads and
// then writes cannot fail halfway for want of the lock.
QString Dialect::beginWrite() const
{
    return m_kind == SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString Dialect::idColumn() const
{
    // The column text is pasted into CREATE TABLE statements, so each kind gets its own
    // auto-numbering primary key.
    return m_kind == SQLite ? QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")
                            : QStringLiteral("ID BIGSERIAL PRIMARY KEY");
}

QString Dialect::moneyType() const
{
    return m_kind == SQLite ? QStringLiteral("NUMERIC") : QStringLiteral("NUMERIC(18,2)");
}

QString Dialect::numberType() const
{
    return QStringLiteral("NUMERIC");
}

QString Dialect::containsText(const QString &column, const QString &param) const
{
    // Builds a case-insensitive substring test; the parameter name is given without its colon. For
    // example containsText("PayType", "search") gives "instr(lower(PayType), lower(:search)) > 0"
    // on SQLite and uses strpos otherwise.
    return QStringLiteral("%1(lower(%2), lower(:%3)) > 0")
        .arg(m_kind == SQLite ? QStringLiteral("instr") : QStringLiteral("strpos"), column, param);
}

Database &Database::instance()
{
    // A function-local static, built on the first call and shared by every caller for the rest of
    // the run.
    static Database db;
    return db;
}

QString Database::connectionName() { return QStringLiteral("lirvane"); }

bool Database::openSQLite(const QString &path, QString *error, Access access)
{
    // Any earlier connection is dropped first, so a failed open leaves the program with no
    // connection at all.
    close();
    const bool readOnly = access == Access::ReadOnly;
    const bool existed = QFileInfo::exists(path);
    // A missing file is refused here with its path named, instead of leaving the error to the
    // driver.
    if (readOnly && !existed) {
        if (error)
            *error = QStringLiteral("数据库文件不存在：%1").arg(path);
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        // A WAL database needs its shared-memory file, which a folder that cannot be
        // written cannot hold. With no write-ahead log on disk the file alone is the whole
        // database, and SQLite may read it as immutable.
        const QFileInfo wal(path + QStringLiteral("-wal"));
        if (readOnly && (!wal.exists() || wal.size() == 0)) {
            QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
            // immutable=1 is only understood because QSQLITE_OPEN_URI makes SQLite read the name
            // as a file URI.
            url.setQuery(QStringLiteral("immutable=1"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        } else {
            db.setDatabaseName(path);
            // The busy timeout makes a statement wait up to 5000 ms for a lock held elsewhere
            // before failing.
            db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
            // The handle is emptied first so that no copy of the connection is still alive when
            // removeDatabase runs.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName());
            return false;
        }
    }
    m_dialect = Dialect(Dialect::SQLite);
    m_path = path;
    m_readOnly = readOnly;
    // Permissions are narrowed only on a file this open created; an existing file keeps its own.
    if (!existed)
        DataFolder::restrictToOwner(path);

    QSqlQuery q(connection());
    // WAL lets the history list read while a save writes; FULL keeps a stored receipt
    // stored through a power cut.
    // A larger page cache and memory-mapped reads keep searching years of receipts quick.
    for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-32768",
                               "PRAGMA mmap_size=268435456"}) {
        if (readOnly && qstrcmp(pragma, "PRAGMA journal_mode=WAL") == 0)
            continue; // changing the journal mode writes
        if (!q.exec(QString::fromLatin1(pragma))) {
            if (error)
                *error = q.lastError().text();
            close();
            return false;
        }
    }
    if (readOnly) {
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
            if (error)
                *error = q.lastError().text();
            close();
            return false;
        }
        const int version = q.value(0).toInt();
        // A read-only connection cannot migrate, so any difference is refused; a stored 3 against
        // a current 4 fails here.
        if (version != Schema::currentVersion()) {
            if (error)
                *error = QStringLiteral("数据库的结构版本是 %1，本程序需要 %2，只读打开时无法升级。")
                             .arg(version)
                             .arg(Schema::currentVersion());
            close();
            return false;
        }
        return true;
    }
    q.finish();
    // An upgrade rewrites the file: a copy of it as it was goes to the backup folder
    // first, and without that copy nothing is changed.
    const int stored = Schema::storedVersion();
    // The backup is taken only for a real upgrade: a stored version of 0 and one already at the
    // current version skip it.
    if (stored > 0 && stored < Schema::currentVersion()) {
        QString backupError;
        if (Backup::BackupDatabase(Settings::backupPath(), QDateTime::currentDateTime(), &backupError).isEmpty()) {
            if (error)
                *error = QStringLiteral("升级数据库前的备份失败，数据库未作改动：%1").arg(backupError);
            close();
            return false;
        }
    }
    QString schemaError;
    // Migration runs on every writable open, including a new file and one already current.
    if (!Schema::migrate(&schemaError)) {
        if (error)
            *error = schemaError;
        close();
        return false;
    }
    return true;
}

bool Database::openDefault(QString *error, Access access)
{
    // Sets *error when given and yields false, so each refusal below is a single return.
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString root = DataFolder::dir();
    const QFileInfo file(DataFolder::databasePath());
    // A database of length zero lost its contents (a full disk, a copy cut short); opening
    // it would silently start an empty one in its place. Only a folder the program never
    // used (no settings file yet) may hold an empty file to start from.
    if (file.exists() && file.size() == 0 && QFileInfo::exists(DataFolder::configPath()))
        return refuse(QStringLiteral("数据库文件 %1 的长度为 0，已损坏。请从备份还原。").arg(file.filePath()));
    // Read-only skips the writability checks and DataFolder::ensure, so it never creates the
    // folder.
    if (access == Access::ReadOnly)
        return openSQLite(file.filePath(), error, access);
    // Only an existing folder is checked here; a missing one is left to DataFolder::ensure to
    // create.
    if (QFileInfo(root).isDir() && !QFileInfo(root).isWritable())
        return refuse(QStringLiteral("数据目录 %1 是只读的，无法写入。").arg(root));
    if (file.exists() && !file.isWritable())
        return refuse(QStringLiteral("数据库文件 %1 是只读的，无法写入。").arg(file.filePath()));
    // ensure sets *error itself on failure.
    if (!DataFolder::ensure(error))
        return false;
    return openSQLite(file.filePath(), error);
}

void Database::close()
{
    if (QSqlDatabase::contains(connectionName())) {
        {
            // The handle lives in its own scope so it is destroyed before removeDatabase. The
            // dialect is kept; only the path and the read-only flag are reset.
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName());
    }
    m_path.clear();
    m_readOnly = false;
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(connectionName())
        && QSqlDatabase::database(connectionName(), false).isOpen();
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(connectionName(), false);
}

void *Database::sqliteHandle() const
{
    if (!isOpen() || m_dialect.kind() != Dialect::SQLite)
        return nullptr;
    // The driver hands out its native handle inside a QVariant; the type name is checked before
    // the cast. Null is returned when the database is closed or is not SQLite.
    const QVariant v = connection().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

Transaction::Transaction() = default;

Transaction::~Transaction()
{
    // A transaction left uncommitted, through an early return for example, is rolled back when the
    // guard goes out of scope.
    if (m_active)
        rollback();
}

bool Transaction::begin(QString *error)
{
    QSqlQuery q(Database::instance().connection());
    // begin does not check m_active; it relies on the database to refuse a nested BEGIN.
    if (!q.exec(Database::instance().dialect().beginWrite())) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    m_active = true;
    return true;
}

bool Transaction::commit(QString *error)
{
    QSqlQuery q(Database::instance().connection());
    if (!q.exec(QStringLiteral("COMMIT"))) {
        if (error)
            *error = q.lastError().text();
        // A failed COMMIT is rolled back so the connection is not left inside an open transaction.
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    QSqlQuery q(Database::instance().connection());
    // The outcome is ignored; the guard counts as inactive afterwards either way.
    q.exec(QStringLiteral("ROLLBACK"));
    m_active = false;
}

QString insertStatement(const QString &table, const QStringList &columns)
{
    QStringList holders;
    for (const QString &c : columns)
        holders.append(QLatin1Char(':') + c);
    // Each column name doubles as its placeholder, so ("tb_X", {"A", "B"}) gives "INSERT INTO tb_X
    // (A, B) VALUES (:A, :B)" and the keys from bindColumns match.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), holders.join(QStringLiteral(", ")));
}

Params bindColumns(const QStringList &columns, const QVariantList &values)
{
    Params params;
    // Pairs only up to the shorter list; extra columns or values are dropped.
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        params.insert(columns.at(i), values.at(i));
    return params;
}

bool runQuery(QSqlQuery &query, const QString &sql, const Params &params, QString *error)
{
    // The caller's query is replaced by a fresh one on the program's connection. Forward-only lets
    // the driver skip keeping rows already read.
    query = QSqlQuery(Database::instance().connection());
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Keys may be written with or without the leading colon.
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key()
                                                                    : QLatin1Char(':') + it.key();
        // Qt binds a null QString as NULL; the program's texts are never NULL (an empty
        // password or student number is the empty text, and compares equal to one).
        if (it.value().typeId() == QMetaType::QString && it.value().toString().isNull())
            query.bindValue(name, QStringLiteral(""));
        else
            query.bindValue(name, it.value());
    }
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

namespace {

QString errorKind(const QSqlQuery &q)
{
    // Maps the error type to the label that ReportError records with the operation.
    switch (q.lastError().type()) {
    case QSqlError::ConnectionError: return QStringLiteral("QSqlError::ConnectionError");
    case QSqlError::StatementError: return QStringLiteral("QSqlError::StatementError");
    case QSqlError::TransactionError: return QStringLiteral("QSqlError::TransactionError");
    default: return QStringLiteral("QSqlError");
    }
}

// Runs sql; on failure reports under `operation` and returns false.
bool runReported(QSqlQuery &q, const QString &operation, const QString &sql, const Params &params)
{
    QString error;
    if (runQuery(q, sql, params, &error))
        return true;
    ReportError(operation, errorKind(q), error);
    return false;
}

} // namespace

bool ConnectDatabase(int timeoutSeconds)
{
    // The one connection stays open for the run; a statement sent to probe it before
    // every statement would only cost time, and the statement reports its own errors.
    Q_UNUSED(timeoutSeconds)
    return Database::instance().isOpen();
}

std::optional<QSqlQuery> GetQuery(const QString &sql, const Params &params)
{
    // A closed database yields nothing without a report; a failing statement is reported under
    // "GetQuery".
    if (!ConnectDatabase(3))
        return std::nullopt;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("GetQuery"), sql, params))
        return std::nullopt;
    // The returned query has run and sits before its first row.
    return q;
}

bool ExecSql(const QString &sql, const Params &params)
{
    if (!ConnectDatabase(3))
        return false;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("ExecSql"), sql, params))
        return false;
    // True only when a row changed, so a statement that runs but matches no row also gives false.
    return q.numRowsAffected() > 0;
}

bool Exists(const QString &sql, const Params &params)
{
    if (!ConnectDatabase(3))
        return false;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("Exists"), sql, params))
        return false;
    // True when the statement yields at least one row.
    return q.next();
}

bool Exists(const QString &table, const QString &column, const QString &value, bool lowerCase)
{
    // table and column are pasted into the text while value is bound. ("tb_S", "Name", v, true)
    // gives "SELECT 1 FROM tb_S WHERE lower(Name) = lower(:v) LIMIT 1".
    const QString where = lowerCase ? QStringLiteral("lower(%1) = lower(:v)").arg(column)
                                    : QStringLiteral("%1 = :v").arg(column);
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table, where);
    return Exists(sql, {{QStringLiteral("v"), value}});
}

QStringList GetFirstColumnList(const QString &sql, const Params &params, bool *ok)
{
    QStringList out;
    // *ok stays false until every row is read, so an empty list with ok true means no rows rather
    // than a failure.
    if (ok)
        *ok = false;
    if (!ConnectDatabase(3))
        return out;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("GetFirstColumnList"), sql, params))
        return out;
    while (q.next())
        out.append(q.value(0).toString());
    if (ok)
        *ok = true;
    return out;
}

} // namespace lirvane
