/*
 * Wraps one prepared SQLite statement on a raw sqlite3 handle: it is prepared from the SQL,
 * optionally bound, stepped with next(), and the current row is read by column as integer, real or
 * UTF-8 bytes. A failed prepare leaves m_stmt null, so bind and next return false and errorText()
 * reads the connection's last message. eachSqliteRow runs that whole sequence with a callback per
 * row.
 */
#include "sqlitestatement.h"

#include <sqlite3.h>

namespace lirvane {

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        // SQLite may have set m_stmt even on failure; finalizing and then nulling it leaves the
        // null pointer that bind and next check for.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

bool SqliteStatement::bind(const Params &params)
{
    if (!m_stmt)
        return false;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Keys carry no colon but SQLite's parameter names do: key "id" looks up ":id".
        const QByteArray name = (QLatin1Char(':') + it.key()).toUtf8();
        const int i = sqlite3_bind_parameter_index(m_stmt, name.constData());
        // Index 0 means the statement has no such parameter, so extra entries are skipped rather
        // than failing.
        if (i == 0)
            continue;
        int rc;
        switch (it.value().typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            rc = sqlite3_bind_int64(m_stmt, i, it.value().toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, i, it.value().toDouble());
            break;
        default: {
            if (it.value().isNull()) {
                rc = sqlite3_bind_null(m_stmt, i);
                break;
            }
            const QByteArray bytes = it.value().toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since `bytes` is destroyed at the end
            // of this block.
            rc = sqlite3_bind_text(m_stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

bool SqliteStatement::bind(int index, qint64 value)
{
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool SqliteStatement::next()
{
    if (!m_stmt || m_done)
        return false;
    const int rc = sqlite3_step(m_stmt);
    // After SQLITE_DONE, next() stops stepping; an error returns neither ROW nor DONE, so m_done
    // stays false and the caller can tell an error from the end.
    m_done = rc == SQLITE_DONE;
    return rc == SQLITE_ROW;
}

SqliteStatement::Kind SqliteStatement::kind(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return Kind::Integer;
    case SQLITE_FLOAT:
        return Kind::Real;
    case SQLITE_NULL:
        return Kind::Null;
    case SQLITE_BLOB:
        return Kind::Blob;
    default:
        return Kind::Text;
    }
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // sqlite3_column_text must come before sqlite3_column_bytes so the length counts UTF-8 bytes;
    // a NULL column gives an empty view.
    return QByteArrayView(text, text ? sqlite3_column_bytes(m_stmt, column) : 0);
}

QString SqliteStatement::text(int column) const
{
    return QString::fromUtf8(utf8(column));
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return text(column);
    }
}

QString SqliteStatement::errorText() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool eachSqliteRow(sqlite3 *db, const QString &sql, const Params &params, QString *error,
                   const std::function<void(const SqliteStatement &)> &row)
{
    SqliteStatement stmt(db, sql);
    bool ok = stmt.bind(params);
    while (ok && stmt.next())
        row(stmt);
    // A loop ended by an error instead of SQLITE_DONE fails here, and error takes SQLite's
    // message.
    ok = ok && stmt.done();
    if (!ok && error)
        *error = stmt.errorText();
    return ok;
}

} // namespace lirvane
