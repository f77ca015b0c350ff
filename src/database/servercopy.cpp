/*
 * Streams rows to and from a PostgreSQL server through libpq's COPY, over the connection the
 * program's Database already holds. ServerCopyIn builds rows in a byte buffer in COPY's text
 * format, escaping each field, and sends the buffer whenever it passes kSendBytes. finish or abort
 * ends that copy and drains the server's results. ServerCopyOut runs a query as COPY (...) TO
 * STDOUT, with named parameters written in as quoted literals because COPY takes none, and next()
 * splits each returned line into field views and null flags. begin or start must succeed before
 * rows are added or read, and a copy in progress holds the shared connection until it is ended.
 */
#include "servercopy.h"

#include <QSqlDriver>

#include <libpq-fe.h>

#include <cstring>

namespace lirvane {

namespace {

// Rows are sent in pieces of about this size: few calls, little memory.
constexpr qsizetype kSendBytes = 1 << 18;

// libpq's last message on the connection, without the trailing newline it carries.
QString messageOf(pg_conn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// Takes every result left of a statement; the first failure's message, else empty.
QString drainResults(pg_conn *conn)
{
    QString failure;
    // Loops until PQgetResult gives null, which returns the connection to idle; results left
    // unread would make the next statement on it fail.
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (failure.isEmpty() && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            failure = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
    }
    return failure;
}

// Runs a statement that starts a copy; true when the server waits for (or sends) rows.
bool startCopy(pg_conn *conn, const QString &sql, ExecStatusType expected, QString *error)
{
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == expected;
    if (!ok && error) {
        const char *message = PQresultErrorMessage(r);
        *error = message && *message ? QString::fromUtf8(message).trimmed() : messageOf(conn);
    }
    PQclear(r);
    // A failed start is drained too, so the connection is ready for the next statement.
    if (!ok)
        drainResults(conn);
    return ok;
}

// Numbers are wrapped in parentheses so a negative value cannot fuse with the text before it:
// "x-:n" with n = -5 becomes "x-(-5)", not "x--5", which would begin an SQL comment. Doubles use
// 17 significant digits, which gives back the same double when read.
QString literal(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QLatin1Char('(') + value.toString() + QLatin1Char(')');
    case QMetaType::Double:
        return QLatin1Char('(') + QString::number(value.toDouble(), 'g', 17) + QLatin1Char(')');
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        break;
    }
    // As runQuery binds them: the program's texts are never NULL.
    if (value.isNull() && value.typeId() != QMetaType::QString)
        return QStringLiteral("NULL");
    // Quoted by libpq for the connection's encoding and settings, as a bound value would
    // be read; COPY takes no parameters.
    const QByteArray text = value.toString().toUtf8();
    if (pg_conn *conn = serverConnection()) {
        if (char *quoted = PQescapeLiteral(conn, text.constData(), size_t(text.size()))) {
            const QString out = QString::fromUtf8(quoted);
            PQfreemem(quoted);
            return out;
        }
    }
    return QString(); // the statement then fails: no text goes in unquoted
}

} // namespace

// Null unless the open database is PostgreSQL and the Qt driver's handle names a libpq connection
// under either spelling of its type; the pointer is then read out of the variant.
pg_conn *serverConnection()
{
    const Database &db = Database::instance();
    if (!db.isOpen() || db.dialect().kind() != Dialect::PostgreSQL)
        return nullptr;
    const QVariant handle = db.connection().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<pg_conn *const *>(handle.constData());
}

// Parameters are found by scanning outside single- and double-quoted text; a doubled quote closes
// and reopens, so quoting stays balanced. A ':' before a name character and not after another ':'
// starts a name, so casts survive: "a = :id AND b::text" with id = 7 gives "a = (7) AND b::text".
// A name is looked up bare, then with its colon; an unknown name is left as written.
QString withLiterals(const QString &sql, const Params &params)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    const auto isName = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            out += c;
            continue;
        }
        if (c != QLatin1Char(':') || i + 1 >= sql.size() || !isName(sql.at(i + 1))
            || (i > 0 && sql.at(i - 1) == QLatin1Char(':'))) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && isName(sql.at(end)))
            ++end;
        const QString name = sql.mid(i + 1, end - i - 1);
        auto it = params.constFind(name);
        if (it == params.cend())
            it = params.constFind(QLatin1Char(':') + name);
        if (it == params.cend()) {
            out += c;
            continue;
        }
        out += literal(it.value());
        // The loop's ++i then resumes just past the name.
        i = end - 1;
    }
    return out;
}

// A copy still open is ended with an error, so the server discards its rows and the connection is
// usable again.
ServerCopyIn::~ServerCopyIn()
{
    if (m_active)
        abort(QStringLiteral("abandoned"));
}

bool ServerCopyIn::begin(const QString &table, const QStringList &columns, QString *error)
{
    m_conn = serverConnection();
    if (!m_conn) {
        if (error)
            *error = QStringLiteral("没有连接到数据库服务器。");
        return false;
    }
    // The table and column names go into the statement exactly as given, without quoting.
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
    if (!startCopy(m_conn, sql, PGRES_COPY_IN, error))
        return false;
    m_active = true;
    m_rowStarted = false;
    m_buffer.clear();
    // The room above kSendBytes lets the row that crosses the threshold be added before the buffer
    // is sent.
    m_buffer.reserve(kSendBytes + 4096);
    return true;
}

// Puts a tab before every field of a row except the first.
void ServerCopyIn::separate()
{
    if (m_rowStarted)
        m_buffer += '\t';
    m_rowStarted = true;
}

void ServerCopyIn::addNull()
{
    separate();
    // COPY's text format reads an unquoted \N as NULL.
    m_buffer += "\\N";
}

// Copies each run free of special bytes in one append and escapes only backslash, tab, newline and
// carriage return: the bytes a, tab, b go out as a, backslash, t, b.
void ServerCopyIn::addText(QByteArrayView utf8)
{
    separate();
    // The text format's escapes: everything else, any byte of UTF-8, goes as it is.
    const char *p = utf8.data();
    const char *const end = p + utf8.size();
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\\' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        m_buffer.append(run, p - run);
        if (p == end)
            break;
        switch (*p) {
        case '\\':
            m_buffer += "\\\\";
            break;
        case '\t':
            m_buffer += "\\t";
            break;
        case '\n':
            m_buffer += "\\n";
            break;
        default:
            m_buffer += "\\r";
        }
        ++p;
    }
}

// Appended without escaping, so the text must hold no backslash, tab, newline or carriage return,
// and must not be exactly \N unless a NULL is meant.
void ServerCopyIn::addPlain(QByteArrayView text)
{
    separate();
    m_buffer.append(text);
}

bool ServerCopyIn::endRow(QString *error)
{
    m_buffer += '\n';
    m_rowStarted = false;
    // Rows accumulate until the buffer reaches kSendBytes (262144 bytes); only then is it handed
    // to libpq.
    return m_buffer.size() < kSendBytes || send(error);
}

bool ServerCopyIn::send(QString *error)
{
    if (m_buffer.isEmpty())
        return true;
    if (PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) != 1) {
        if (error)
            *error = messageOf(m_conn);
        return false;
    }
    // resize(0) empties the buffer but keeps its capacity for the next rows.
    m_buffer.resize(0);
    return true;
}

bool ServerCopyIn::finish(QString *error)
{
    if (!m_active)
        return false;
    const bool sent = send(error);
    m_active = false;
    // If the last send failed, the copy is ended with an error message so the server rejects it,
    // and the send's error is the one reported.
    if (PQputCopyEnd(m_conn, sent ? nullptr : "not sent") != 1) {
        if (error && sent)
            *error = messageOf(m_conn);
        drainResults(m_conn);
        return false;
    }
    const QString failure = drainResults(m_conn);
    // The server's own failure, such as a rejected row, is reported only when every send
    // succeeded.
    if (!failure.isEmpty() && error && sent)
        *error = failure;
    return sent && failure.isEmpty();
}

void ServerCopyIn::abort(const QString &reason)
{
    if (!m_active)
        return;
    m_active = false;
    m_buffer.clear();
    // Ending with a message makes the server fail the COPY, so none of its rows are kept.
    PQputCopyEnd(m_conn, reason.toUtf8().constData());
    drainResults(m_conn);
}

ServerCopyOut::~ServerCopyOut()
{
    if (m_active) {
        // Left before the end: the server stops sending, and what it sent is let go.
        if (PGcancel *cancel = PQgetCancel(m_conn)) {
            char reason[256];
            PQcancel(cancel, reason, int(sizeof reason));
            PQfreeCancel(cancel);
        }
        char *line = nullptr;
        while (PQgetCopyData(m_conn, &line, 0) > 0)
            PQfreemem(line);
        drainResults(m_conn);
    }
    release();
}

// Frees the previous row's line from libpq, which also invalidates every field view that pointed
// into it.
void ServerCopyOut::release()
{
    if (m_line)
        PQfreemem(m_line);
    m_line = nullptr;
}

bool ServerCopyOut::start(const QString &sql, const Params &params, QString *error)
{
    m_error.clear();
    m_conn = serverConnection();
    if (!m_conn) {
        m_error = QStringLiteral("没有连接到数据库服务器。");
    } else if (startCopy(m_conn, QStringLiteral("COPY (%1) TO STDOUT").arg(withLiterals(sql, params)),
                         PGRES_COPY_OUT, &m_error)) {
        m_active = true;
        return true;
    }
    if (error)
        *error = m_error;
    return false;
}

void ServerCopyOut::end()
{
    m_active = false;
    const QString failure = drainResults(m_conn);
    // The first error is kept, so a read failure from next() is not replaced by the final result's
    // message.
    if (m_error.isEmpty())
        m_error = failure;
}

// The fields are views into m_line or m_unescaped and stay valid only until the next call or
// destruction. A return of -1 means the copy is done and -2 means it failed; the trailing newline
// is left out of the fields.
bool ServerCopyOut::next()
{
    release();
    m_fields.resize(0);
    m_nulls.resize(0);
    if (!m_active)
        return false;
    const int n = PQgetCopyData(m_conn, &m_line, 0);
    if (n <= 0) {
        if (n == -2)
            m_error = messageOf(m_conn);
        end();
        return false;
    }
    const char *p = m_line;
    const char *const stop = m_line + (n > 0 && m_line[n - 1] == '\n' ? n - 1 : n);
    // Unescaped text never grows, so views into it stay put while the row is split.
    m_unescaped.resize(0);
    m_unescaped.reserve(n);
    for (;;) {
        const char *start = p;
        while (p < stop && *p != '\t' && *p != '\\')
            ++p;
        // A field with no backslash is viewed in place in libpq's line.
        if (p == stop || *p == '\t') {
            m_fields.append(QByteArrayView(start, p - start));
            m_nulls.append(false);
        } else if (p + 1 < stop && p[1] == 'N' && p == start && (p + 2 == stop || p[2] == '\t')) {
            p += 2;
            m_fields.append(QByteArrayView());
            m_nulls.append(true);
        } else {
            const qsizetype from = m_unescaped.size();
            m_unescaped.append(start, p - start);
            while (p < stop && *p != '\t') {
                if (*p != '\\' || p + 1 == stop) {
                    m_unescaped += *p++;
                    continue;
                }
                const char e = p[1];
                p += 2;
                switch (e) {
                case 'b':
                    m_unescaped += '\b';
                    break;
                case 'f':
                    m_unescaped += '\f';
                    break;
                case 'n':
                    m_unescaped += '\n';
                    break;
                case 'r':
                    m_unescaped += '\r';
                    break;
                case 't':
                    m_unescaped += '\t';
                    break;
                case 'v':
                    m_unescaped += '\v';
                    break;
                default:
                    // Other escapes give the character itself, so a doubled backslash becomes one
                    // backslash; a lone backslash at the end of the line is kept as it is.
                    m_unescaped += e;
                }
            }
            m_fields.append(QByteArrayView(m_unescaped.constData() + from, m_unescaped.size() - from));
            m_nulls.append(false);
        }
        if (p == stop)
            break;
        // A row ending in a tab yields an empty last field: "a\t" gives the fields "a" and "".
        ++p; // the tab
    }
    return true;
}

} // namespace lirvane
