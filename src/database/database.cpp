#include "database.h"

#include "backup.h"
#include "datafolder.h"
#include "keptquery.h"
#include "messages.h"
#include "schema.h"
#include "serversettings.h"
#include "settings.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <utility>

namespace lirvane {

QString Dialect::beginWrite() const
{
    return m_kind == SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString Dialect::writeLock() const
{
    // One key for the whole program: writers take turns, as they do on SQLite.
    return m_kind == SQLite ? QString() : QStringLiteral("SELECT pg_advisory_xact_lock(7405182611)");
}

QString Dialect::migrationLock() const
{
    return m_kind == SQLite ? QString() : QStringLiteral("SELECT pg_advisory_xact_lock(7405182612)");
}

QString Dialect::textType() const
{
    return m_kind == SQLite ? QStringLiteral("TEXT") : QStringLiteral("TEXT COLLATE \"C\"");
}

QString Dialect::integerType() const
{
    return m_kind == SQLite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
}

QString Dialect::tableExistsQuery() const
{
    return m_kind == SQLite
        ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(:table)")
        : QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                         "AND table_name = lower(:table)");
}

QString Dialect::idColumn() const
{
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
    return QStringLiteral("%1(%2, %3) > 0")
        .arg(m_kind == SQLite ? QStringLiteral("instr") : QStringLiteral("strpos"), folded(column),
             foldedParam(param));
}

QString Dialect::folded(const QString &expression) const
{
    return m_kind == SQLite ? QStringLiteral("lower(%1)").arg(expression)
                            : QStringLiteral("lower((%1) COLLATE \"C\")").arg(expression);
}

QString Dialect::foldedParam(const QString &param) const
{
    return m_kind == SQLite ? QStringLiteral("lower(:%1)").arg(param)
                            : QStringLiteral("lower(CAST(:%1 AS TEXT) COLLATE \"C\")").arg(param);
}

QString Dialect::likeContaining(const QString &text)
{
    QString escaped = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    escaped.append(QLatin1Char('%'));
    return escaped;
}

QString Dialect::moneyText(const QString &column) const
{
    // NUMERIC(18,2) prints its two decimals; SQLite's NUMERIC holds 1182.00 as 1182.
    return m_kind == SQLite ? QStringLiteral("printf('%.2f', %1)").arg(column) : QStringLiteral("(%1)::text").arg(column);
}

Database &Database::instance()
{
    static Database db;
    return db;
}

QString Database::connectionName() { return QStringLiteral("lirvane"); }

bool Database::openSQLite(const QString &path, QString *error, Access access)
{
    close();
    const bool readOnly = access == Access::ReadOnly;
    const bool existed = QFileInfo::exists(path);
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
            url.setQuery(QStringLiteral("immutable=1"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        } else {
            db.setDatabaseName(path);
            db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY")
                                          : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName());
            return false;
        }
    }
    m_dialect = Dialect(Dialect::SQLite);
    m_path = path;
    m_readOnly = readOnly;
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
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString root = DataFolder::dir();
    // A desk of a school with a server keeps only its settings in the data folder.
    if (QFileInfo::exists(DataFolder::configPath())) {
        const ServerSettings server = readServerSettings(DataFolder::configPath());
        if (server.enabled) {
            if (access == Access::ReadOnly)
                return refuse(QStringLiteral("使用数据库服务器时不能以只读方式打开。"));
            if (!DataFolder::ensure(error))
                return false;
            return openServer(server, error);
        }
    }
    QFileInfo file(DataFolder::databasePath());
    // A database of length zero lost its contents (a full disk, a copy cut short); opening
    // it would silently start an empty one in its place. Only a folder the program never
    // used (no settings file yet) may hold an empty file to start from. A desk started at
    // the same moment on a new folder may be creating it right now: that one has its first
    // page within moments.
    const auto empty = [&file] {
        file.refresh();
        return file.exists() && file.size() == 0 && QFileInfo::exists(DataFolder::configPath());
    };
    for (int waited = 0; empty() && waited < 1000; waited += 20)
        QThread::msleep(20);
    if (empty())
        return refuse(QStringLiteral("数据库文件 %1 的长度为 0，已损坏。请从备份还原。").arg(file.filePath()));
    if (access == Access::ReadOnly)
        return openSQLite(file.filePath(), error, access);
    if (QFileInfo(root).isDir() && !QFileInfo(root).isWritable())
        return refuse(QStringLiteral("数据目录 %1 是只读的，无法写入。").arg(root));
    if (file.exists() && !file.isWritable())
        return refuse(QStringLiteral("数据库文件 %1 是只读的，无法写入。").arg(file.filePath()));
    if (!DataFolder::ensure(error))
        return false;
    return openSQLite(file.filePath(), error);
}

bool Database::ensureOpen(QString *error)
{
    return isOpen() || openDefault(error);
}

namespace {

// Notices of the server not yet taken; kept short for a desk that never takes them.
constexpr qsizetype kKeptNotices = 100;

QStringList &serverNotices()
{
    static QStringList notices;
    return notices;
}

void receiveNotice(void *, const PGresult *result)
{
    const char *severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char *message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!message)
        return;
    const QString line = QStringLiteral("%1: %2").arg(QString::fromUtf8(severity ? severity : "NOTICE"),
                                                      QString::fromUtf8(message).trimmed());
    QStringList &notices = serverNotices();
    if (!notices.contains(line) && notices.size() < kKeptNotices)
        notices.append(line);
}

} // namespace

bool Database::connectServer(const ServerSettings &settings, QString *reason, const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name.isEmpty() ? connectionName() : name);
    if (!db.isValid()) {
        *reason = QStringLiteral("没有 PostgreSQL 的数据库驱动（QPSQL）");
        return false;
    }
    db.setHostName(settings.dataSource.trimmed());
    bool portOk = false;
    const int port = settings.port.trimmed().toInt(&portOk);
    if (portOk)
        db.setPort(port);
    db.setDatabaseName(settings.database.trimmed());
    db.setUserName(settings.userId.trimmed());
    db.setPassword(settings.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=lirvane"));
    if (!db.open()) {
        *reason = db.lastError().text();
        return false;
    }
    const QVariant handle = db.driver()->handle();
    // The driver names its handle after libpq's struct or after its typedef.
    // Only the program's own connection keeps them: another runs in a thread of its own.
    if (name.isEmpty() && handle.isValid()
        && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
        if (auto *conn = *static_cast<PGconn *const *>(handle.constData()))
            PQsetNoticeReceiver(conn, receiveNotice, nullptr);
    QSqlQuery q(db);
    // Dates and texts compare as they do on SQLite: byte for byte, whatever the locale.
    // Statements kept prepared are planned for their values each time, as a statement
    // prepared afresh is: a search text or a date range decides which index serves.
    // Starting parallel workers takes tens of milliseconds: worth it for a count or a
    // year's sums, not for a search's few hundred receipts, which the server cannot
    // always tell apart from a few thousand (default 1000).
    for (const char *sql : {"SET client_encoding = 'UTF8'", "SET standard_conforming_strings = on",
                            "SET parallel_setup_cost = 10000",
                            "SELECT set_config('plan_cache_mode', 'force_custom_plan', false) "
                            "WHERE current_setting('server_version_num')::int >= 120000"}) {
        if (!q.exec(QString::fromLatin1(sql))) {
            *reason = q.lastError().text();
            return false;
        }
    }
    return true;
}


bool Database::reconnect(QString *error)
{
    if (m_dialect.kind() != Dialect::PostgreSQL)
        return isOpen();
    KeptQuery::forgetAll();
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
    m_inTransaction = false;
    QString reason;
    if (connectServer(m_settings, &reason))
        return true;
    if (error)
        *error = QStringLiteral("无法连接数据库服务器 %1：%2").arg(m_server, reason.trimmed());
    return false;
}

bool Database::openServer(const ServerSettings &settings, QString *error)
{
    close();
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("无法连接数据库服务器 %1：%2").arg(m_server, why.trimmed());
        close();
        return false;
    };
    m_server = QStringLiteral("%1@%2%3/%4")
                   .arg(settings.userId, settings.dataSource,
                        settings.port.trimmed().isEmpty() ? QString() : QLatin1Char(':') + settings.port.trimmed(),
                        settings.database);
    QString reason;
    if (!connectServer(settings, &reason))
        return fail(reason);
    m_dialect = Dialect(Dialect::PostgreSQL);
    m_settings = settings;
    m_readOnly = false;
    // As with the file: an upgrade of the server's data starts from a backup of it.
    const int stored = Schema::storedVersion();
    if (stored > 0 && stored < Schema::currentVersion()) {
        QString backupError;
        if (Backup::BackupServer(settings, Settings::backupPath(), QDateTime::currentDateTime(), &backupError)
                .isEmpty()) {
            if (error)
                *error = QStringLiteral("升级数据库前的备份失败，数据库未作改动：%1").arg(backupError);
            close();
            return false;
        }
    }
    QString schemaError;
    if (!Schema::migrate(&schemaError))
        return fail(schemaError);
    return true;
}

QStringList Database::takeServerNotices()
{
    return std::exchange(serverNotices(), {});
}

QString Database::description() const
{
    return m_dialect.kind() == Dialect::PostgreSQL ? m_server : m_path;
}

void Database::close()
{
    KeptQuery::forgetAll();
    if (QSqlDatabase::contains(connectionName())) {
        {
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName());
    }
    m_path.clear();
    m_server.clear();
    m_settings = {};
    m_readOnly = false;
    m_inTransaction = false;
    m_dialect = Dialect(Dialect::SQLite);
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
    const QVariant v = connection().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

Transaction::Transaction() = default;

Transaction::~Transaction()
{
    if (m_active)
        rollback();
}

bool Transaction::begin(QString *error, StatementBatch *alongside)
{
    Database &db = Database::instance();
    StatementBatch batch;
    const auto start = [&db, &batch, alongside](QString *why) {
        batch = StatementBatch();
        batch.add(db.dialect().beginWrite());
        if (const QString lock = db.dialect().writeLock(); !lock.isEmpty()) {
            batch.add(lock);
            // A write runs the same few statements every time, so inside it the server may
            // keep their plans (its default) instead of planning each for its values as
            // the connection asks for the history's pages.
            batch.add(QStringLiteral("SELECT set_config('plan_cache_mode', 'auto', true) "
                                     "WHERE current_setting('server_version_num')::int >= 120000"));
        }
        const int first = alongside ? batch.append(*alongside) : 0;
        // One round trip for all: a desk's save waits on the server, not on the wire.
        if (!batch.run(why)) {
            if (!batch.connectionLost())
                QSqlQuery(db.connection()).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        if (alongside)
            batch.giveRows(*alongside, first);
        return true;
    };
    QString why;
    bool ok = start(&why);
    // A server connection lost while the desk stood idle: nothing was under way, so the
    // work starts again on a new one.
    if (!ok && db.dialect().kind() == Dialect::PostgreSQL && batch.connectionLost()) {
        QString again;
        if (!db.reconnect(&again)) {
            if (error)
                *error = again;
            return false;
        }
        why.clear();
        ok = start(&why);
    }
    if (!ok) {
        if (error)
            *error = why;
        return false;
    }
    m_active = true;
    db.m_inTransaction = true;
    return true;
}

bool Transaction::commit(QString *error, StatementBatch *first)
{
    StatementBatch batch;
    if (first)
        batch.append(*first);
    batch.add(QStringLiteral("COMMIT"));
    if (!batch.run(error)) {
        rollback();
        return false;
    }
    if (first)
        batch.giveRows(*first, 0);
    m_active = false;
    Database::instance().m_inTransaction = false;
    return true;
}

void Transaction::rollback()
{
    QSqlQuery q(Database::instance().connection());
    q.exec(QStringLiteral("ROLLBACK"));
    m_active = false;
    Database::instance().m_inTransaction = false;
}

QString insertStatement(const QString &table, const QStringList &columns)
{
    QStringList holders;
    for (const QString &c : columns)
        holders.append(QLatin1Char(':') + c);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), holders.join(QStringLiteral(", ")));
}

Params bindColumns(const QStringList &columns, const QVariantList &values)
{
    Params params;
    for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
        params.insert(columns.at(i), values.at(i));
    return params;
}

void bindParams(QSqlQuery &query, const Params &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key()
                                                                    : QLatin1Char(':') + it.key();
        // Qt binds a null QString as NULL; the program's texts are never NULL (an empty
        // password or student number is the empty text, and compares equal to one).
        if (it.value().typeId() == QMetaType::QString && it.value().toString().isNull())
            query.bindValue(name, QStringLiteral(""));
        else
            query.bindValue(name, it.value());
    }
}

bool runQuery(QSqlQuery &query, const QString &sql, const Params &params, QString *error)
{
    query = QSqlQuery(Database::instance().connection());
    query.setForwardOnly(true);
    // The PostgreSQL driver prepares on the server, which takes only queries and data
    // changes: a statement without values (CREATE, SET, …) is sent as it stands.
    const bool direct = params.isEmpty() && Database::instance().dialect().kind() == Dialect::PostgreSQL;
    if (!direct && !query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    bindParams(query, params);
    if (!(direct ? query.exec(sql) : query.exec())) {
        Database &db = Database::instance();
        if (db.dialect().kind() == Dialect::PostgreSQL && connectionLost(query)) {
            // Outside a transaction a reading statement is simply asked again on a new
            // connection; anything else is reported, and the next one finds the server.
            const bool inTransaction = db.inTransaction();
            const bool reading = sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
            const QString reason = query.lastError().text().trimmed();
            static thread_local bool retrying = false;
            query = QSqlQuery();
            if (!inTransaction && !retrying && db.reconnect() && reading) {
                retrying = true;
                const bool ok = runQuery(query, sql, params, error);
                retrying = false;
                return ok;
            }
            if (error)
                *error = QStringLiteral("与数据库服务器的连接已断开：%1").arg(reason);
            return false;
        }
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

bool connectionLost(const QSqlQuery &query)
{
    const QSqlDatabase db = Database::instance().connection();
    if (!db.isOpen())
        return true;
    if (query.lastError().type() == QSqlError::ConnectionError)
        return true;
    if (Database::instance().dialect().kind() != Dialect::PostgreSQL)
        return false;
    // Connection exceptions (08…), a server shutting down or ending the session (57P0…),
    // and libpq's own words when the socket went away under it.
    const QString code = query.lastError().nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")))
        return true;
    const QString text = query.lastError().text();
    return text.contains(QLatin1String("server closed the connection"))
        || text.contains(QLatin1String("no connection to the server"))
        || text.contains(QLatin1String("terminating connection"))
        || text.contains(QLatin1String("could not send data"))
        || text.contains(QLatin1String("could not receive data"));
}

QString errorKind(const QSqlQuery &q)
{
    switch (q.lastError().type()) {
    case QSqlError::ConnectionError: return QStringLiteral("QSqlError::ConnectionError");
    case QSqlError::StatementError: return QStringLiteral("QSqlError::StatementError");
    case QSqlError::TransactionError: return QStringLiteral("QSqlError::TransactionError");
    default: return QStringLiteral("QSqlError");
    }
}

namespace {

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
    if (!ConnectDatabase(3))
        return std::nullopt;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("GetQuery"), sql, params))
        return std::nullopt;
    return q;
}

bool ExecSql(const QString &sql, const Params &params)
{
    if (!ConnectDatabase(3))
        return false;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("ExecSql"), sql, params))
        return false;
    return q.numRowsAffected() > 0;
}

bool Exists(const QString &sql, const Params &params)
{
    if (!ConnectDatabase(3))
        return false;
    QSqlQuery q;
    if (!runReported(q, QStringLiteral("Exists"), sql, params))
        return false;
    return q.next();
}

bool Exists(const QString &table, const QString &column, const QString &value, bool lowerCase)
{
    const QString where = lowerCase ? QStringLiteral("lower(%1) = %2")
                                          .arg(column, Database::instance().dialect().foldedParam(QStringLiteral("v")))
                                    : QStringLiteral("%1 = :v").arg(column);
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table, where);
    return Exists(sql, {{QStringLiteral("v"), value}});
}

QStringList GetFirstColumnList(const QString &sql, const Params &params, bool *ok)
{
    QStringList out;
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

bool probeServer(const ServerSettings &settings, int timeoutSeconds, QString *reason)
{
    const QString portText = settings.port.trimmed();
    bool portOk = false;
    const int port = portText.toInt(&portOk);
    // A mistyped port must fail the test, not quietly probe the default port.
    if (!portText.isEmpty() && (!portOk || port < 1 || port > 65535)) {
        if (reason)
            *reason = QStringLiteral("端口“%1”不是 1 到 65535 之间的数字。").arg(settings.port);
        return false;
    }
    const QString name = QStringLiteral("lirvane-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(settings.dataSource);
        if (portOk)
            db.setPort(port);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.userId);
        db.setPassword(settings.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(qMax(1, timeoutSeconds)));
        ok = db.open();
        if (!ok && reason)
            *reason = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace lirvane
