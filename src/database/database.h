#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "serversettings.h"

#include <optional>

namespace lirvane {

// The few places where SQLite and PostgreSQL spell things differently. Statements are
// written once in SQL both accept (LIMIT, lower(), coalesce(), CAST(… AS BIGINT), quoted
// "index", dates as text); what cannot be written so comes from here. Additions keep the
// old members as they are.
//
// What both backends do NOT share, and so never appears in a statement of the program:
// PRAGMA, INSERT OR …, GROUP_CONCAT/string_agg, strftime, MATCH, typeof, rowid, instr/
// strpos, ifnull, char(), last_insert_rowid; integer division of two columns; LIKE (its
// letter case differs: use containsText); a failing statement inside a transaction
// (PostgreSQL aborts the whole transaction: check first, then write).
class Dialect
{
public:
    enum Kind { SQLite, PostgreSQL };

    explicit Dialect(Kind kind = SQLite) : m_kind(kind) {}
    Kind kind() const { return m_kind; }

    // Starts a write transaction. SQLite takes the write lock at once, so two programs
    // writing together wait for each other instead of failing at commit.
    QString beginWrite() const;
    // Run right after beginWrite(): takes the program-wide write lock where BEGIN does not
    // (PostgreSQL: a transaction-level advisory lock, so numbering and every other check-
    // then-write sees what the previous writer committed). Empty when nothing is needed.
    QString writeLock() const;
    // Run inside the migration transaction before the stored version is read, so two
    // desks starting together create the schema once. Empty on SQLite (BEGIN IMMEDIATE).
    QString migrationLock() const;
    QString idColumn() const;     // the counter column ID
    QString moneyType() const;    // amounts with two decimals
    QString numberType() const;   // quantities
    // A condition true when `column` contains the text bound to `param` literally,
    // without regard to the case of ASCII letters ('%' and '_' are no wildcards).
    QString containsText(const QString &column, const QString &param) const;
    // `expression` (a text) with its ASCII letters in lower case and every other character
    // as it is, as SQLite's lower() and its full-text index have them. PostgreSQL's lower()
    // folds by the collation of its argument, and a parameter has the database's.
    QString folded(const QString &expression) const;
    // The text bound to `param`, folded as folded() folds.
    QString foldedParam(const QString &param) const;
    // A pattern for "LIKE :param ESCAPE '\'" that matches every text containing `text`
    // literally: '%', '_' and the escape character itself lose their meaning. Letter case is
    // as the backend's LIKE has it, so it serves where one backend is known.
    static QString likeContaining(const QString &text);
    // An amount column as the lists show it: two decimals, a point, no separators.
    QString moneyText(const QString &column) const;
    // The type of a text column: compared, sorted and folded by lower() byte for byte,
    // ASCII letters only, on both backends (PostgreSQL: COLLATE "C").
    QString textType() const;
    // The type of a whole-number column (counts, flags, positions).
    QString integerType() const;
    // A query giving one row when a table named as bound to :table exists.
    QString tableExistsQuery() const;

private:
    Kind m_kind;
};

// Named values bound to ":name" placeholders. Values never become part of the SQL text.
using Params = QVariantMap;

// The program's one database connection, kept open for the whole run and closed only
// around a restore.
class Database
{
public:
    static Database &instance();

    enum class Access { ReadWrite, ReadOnly };

    // Opens (creating when missing) the SQLite file, in WAL mode with full durability,
    // and brings its schema to the current version. False with *error on failure.
    // Read-only, the file must exist and be at the current schema version; nothing is
    // written, so it works in a folder the user may only read.
    bool openSQLite(const QString &path, QString *error = nullptr, Access access = Access::ReadWrite);
    // Opens the data folder's database, creating the folder when missing. A database file
    // of length zero in a folder that was used before is refused as damaged; a folder
    // that cannot be written is named as read-only rather than reported as a database
    // fault. Read-only creates nothing.
    bool openDefault(QString *error = nullptr, Access access = Access::ReadWrite);
    // The data folder's database, opened now when it is not open yet: one that could not
    // be opened at the start (the server was down, the settings were wrong and have been
    // mended since) is tried again. True when it is open; false with *error.
    bool ensureOpen(QString *error = nullptr);
    // Opens the school's PostgreSQL server and brings its schema to the current version
    // (once, even when several desks start together). False with *error on failure.
    bool openServer(const ServerSettings &settings, QString *error = nullptr);
    // True when the open database is the PostgreSQL server.
    bool isServer() const { return isOpen() && m_dialect.kind() == Dialect::PostgreSQL; }
    // What the database is, for messages: the file path or "user@host:port/database".
    QString description() const;
    // The notices (NOTICE, WARNING, INFO) the server sent on the program's connection since
    // the last call, each once, as "NOTICE: text"; emptied by the call. libpq would print
    // them on stderr itself.
    QStringList takeServerNotices();
    // Opens the server connection again after it was lost (the schema is not touched).
    bool reconnect(QString *error = nullptr);
    // Whether a Transaction is running on the connection.
    bool inTransaction() const { return m_inTransaction; }
    void close();
    bool isOpen() const;
    bool isReadOnly() const { return m_readOnly; }

    QSqlDatabase connection() const;
    const Dialect &dialect() const { return m_dialect; }
    QString filePath() const { return m_path; }

    // The raw sqlite3 handle of the connection (for the online backup), or nullptr.
    void *sqliteHandle() const;

    static QString connectionName();
    // Opens a connection to the server under `name` (empty: the program's own), for the
    // calling thread. False with the driver's reason.
    static bool connectServer(const ServerSettings &settings, QString *reason, const QString &name = {});
    // The server the program works on (see isServer()).
    const ServerSettings &serverSettings() const { return m_settings; }

private:
    Database() = default;
    Dialect m_dialect;
    QString m_path;
    QString m_server;
    ServerSettings m_settings;
    bool m_readOnly = false;
    bool m_inTransaction = false;
    friend class Transaction;
};

class StatementBatch;

// A unit of work that rolls back by itself unless committed.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // `alongside`: reads that travel with the start (on the server, in its round trip), run
    // once the writer's lock is held; their rows are in the batch after.
    bool begin(QString *error = nullptr, StatementBatch *alongside = nullptr);
    // `first`: the last statements, sent with the COMMIT; their rows are in the batch after.
    bool commit(QString *error = nullptr, StatementBatch *first = nullptr);
    void rollback();
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// "INSERT INTO <table> (c1, c2, …) VALUES (:c1, :c2, …)" for the program's own names, and
// the values bound to those placeholders in column order.
QString insertStatement(const QString &table, const QStringList &columns);
Params bindColumns(const QStringList &columns, const QVariantList &values);

// Binds each value to its ":name" placeholder, a null text as the empty text.
void bindParams(QSqlQuery &query, const Params &params);

// Prepares and runs one statement on the program's connection, binding every value.
// No report is shown; false with the driver's message in *error.
bool runQuery(QSqlQuery &query, const QString &sql, const Params &params, QString *error);

// The kind of the query's last error as ReportError names it ("QSqlError::StatementError" …).
QString errorKind(const QSqlQuery &query);

// Whether the last error of the connection or of `query` means the database went away
// (the server stopped, the network dropped) rather than a fault of the statement.
bool connectionLost(const QSqlQuery &query);

// Whether the database answers. A probe: it opens nothing new.
bool ConnectDatabase(int timeoutSeconds = 3);

// Runs a statement and returns the positioned-before-first query, or nothing. Errors are
// reported ("GetQuery"); an unreachable database returns nothing silently.
std::optional<QSqlQuery> GetQuery(const QString &sql, const Params &params = {});

// Runs a data-changing statement; true only when at least one row was affected.
bool ExecSql(const QString &sql, const Params &params = {});

// True when the statement returns at least one row.
bool Exists(const QString &sql, const Params &params = {});

// True when table T has a row whose column C equals value V; with lowerCase set the
// comparison ignores letter case. T and C must be the program's own names.
bool Exists(const QString &table, const QString &column, const QString &value, bool lowerCase);

// The first column of every row, as text, in the order returned. *ok is false on error
// (the error is reported).
QStringList GetFirstColumnList(const QString &sql, const Params &params = {}, bool *ok = nullptr);

// Tries to connect to the server described, waiting at most timeoutSeconds, and closes the
// connection again. False with PostgreSQL's reason in *reason. Touches no open connection.
bool probeServer(const ServerSettings &settings, int timeoutSeconds = 3, QString *reason = nullptr);

} // namespace lirvane
