// The benchmarks' raw side on a PostgreSQL server: a data folder whose Config.ini points at
// the server opened by the program, a plain libpq connection to the same database, a
// statement timed best of N with every value read, and its EXPLAIN ANALYZE.
#pragma once

#include "database.h"
#include "datafolder.h"
#include "serversettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace rawpg {

// Opens the folder's server in the program and over libpq; nullptr with a message printed
// when either fails.
inline PGconn *open(const QString &folder)
{
    lirvane::DataFolder::setDataDir(folder);
    const lirvane::ServerSettings s = lirvane::readServerSettings();
    if (!s.enabled) {
        std::fprintf(stderr, "%s: Config.ini has no [SqlServer] Enabled=1\n", qUtf8Printable(folder));
        return nullptr;
    }
    QString error;
    if (!lirvane::Database::instance().openServer(s, &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return nullptr;
    }
    QByteArray info = "dbname='" + s.database.toUtf8() + "' host='" + s.dataSource.toUtf8() + "'";
    if (!s.port.isEmpty())
        info += " port='" + s.port.toUtf8() + "'";
    if (!s.userId.isEmpty())
        info += " user='" + s.userId.toUtf8() + "'";
    if (!s.password.isEmpty())
        info += " password='" + s.password.toUtf8() + "'";
    PGconn *conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

inline double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

inline double best(int runs, const std::function<void()> &f)
{
    double b = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i)
        b = std::min(b, timeMs(f));
    return b;
}

// Runs `sql` ($1, $2 … bound to `params` as text) and reads every value of every row.
// The row count, or -1 with the server's message printed.
inline qint64 run(PGconn *conn, const QByteArray &sql, const QList<QByteArray> &params = {})
{
    QList<const char *> values;
    for (const QByteArray &p : params)
        values.append(p.constData());
    PGresult *r = PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.constData(), nullptr,
                               nullptr, 0);
    qint64 rows = -1;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        rows = PQntuples(r);
        const int columns = PQnfields(r);
        static volatile size_t read = 0; // keeps the reading from being left out
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < columns; ++c)
                read = read + size_t(PQgetlength(r, i, c)) + size_t(PQgetvalue(r, i, c)[0]);
    } else {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    }
    PQclear(r);
    return rows;
}

// Runs a statement that returns no rows (SET, RESET); false with the message printed.
inline bool exec(PGconn *conn, const char *sql)
{
    PGresult *r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql, PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// The first value of the first row as text.
inline QByteArray value(PGconn *conn, const QByteArray &sql, const QList<QByteArray> &params = {})
{
    QList<const char *> values;
    for (const QByteArray &p : params)
        values.append(p.constData());
    PGresult *r = PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.constData(), nullptr,
                               nullptr, 0);
    QByteArray v;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
        v = PQgetvalue(r, 0, 0);
    else if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    PQclear(r);
    return v;
}

// Prints EXPLAIN (ANALYZE, BUFFERS) of the statement, indented, at most `lines` lines.
inline void explain(PGconn *conn, const char *title, const QByteArray &sql, const QList<QByteArray> &params = {},
                    int lines = 14)
{
    std::printf("  %s:\n", title);
    QList<const char *> values;
    for (const QByteArray &p : params)
        values.append(p.constData());
    const QByteArray text = "EXPLAIN (ANALYZE, BUFFERS) " + sql;
    PGresult *r = PQexecParams(conn, text.constData(), int(values.size()), nullptr, values.constData(), nullptr,
                               nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : 0;
    for (int i = 0; i < rows; ++i) {
        QByteArray line = PQgetvalue(r, i, 0);
        if (line.size() > 160)
            line = line.left(157) + "...";
        if (i < lines || line.startsWith("Planning") || line.startsWith("Execution"))
            std::printf("      %s\n", line.constData());
        else if (i == lines)
            std::printf("      …\n");
    }
    PQclear(r);
}

} // namespace rawpg
