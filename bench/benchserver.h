// The benchmarks' side of a school server: `--server FOLDER` names a data folder whose
// Config.ini points at it (bench/bench-server.sh, bench/fill-server.sh make both). The
// program opens it as a desk does; the raw side talks to the same database over libpq
// with hand-written SQL, the best plan found for the same work.
#pragma once

#include "database.h"
#include "datafolder.h"
#include "serversettings.h"

#include <QElapsedTimer>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace benchserver {

// Takes `--server FOLDER` out of the arguments; empty when absent.
inline QString takeServer(QStringList &args)
{
    const qsizetype i = args.indexOf(QStringLiteral("--server"));
    if (i < 0 || i + 1 >= args.size())
        return {};
    const QString folder = args.at(i + 1);
    args.remove(i, 2);
    return folder;
}

// Opens the folder's server as the program does (the schema brought up to date).
inline bool open(const QString &folder)
{
    lirvane::DataFolder::setDataDir(folder);
    QString error;
    if (!lirvane::Database::instance().openDefault(&error) || !lirvane::Database::instance().isServer()) {
        std::fprintf(stderr, "cannot open the server of %s: %s\n", qUtf8Printable(folder), qUtf8Printable(error));
        return false;
    }
    return true;
}

// A libpq connection of its own to the folder's server.
class Raw
{
public:
    explicit Raw(const QString &folder)
    {
        const lirvane::ServerSettings s = lirvane::readServerSettings(folder + QStringLiteral("/Config.ini"));
        QByteArray info = "host='" + s.dataSource.toUtf8() + "' dbname='" + s.database.toUtf8() + "' user='" +
                          s.userId.toUtf8() + "'";
        if (!s.port.trimmed().isEmpty())
            info += " port='" + s.port.trimmed().toUtf8() + "'";
        if (!s.password.isEmpty())
            info += " password='" + s.password.toUtf8() + "'";
        m_conn = PQconnectdb(info.constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            std::fprintf(stderr, "raw connection: %s\n", PQerrorMessage(m_conn));
        // The program's own setting: a parallel plan only where it saves more than starting
        // the workers costs, which on a small machine is tens of milliseconds.
        else
            PQclear(PQexec(m_conn, "SET parallel_setup_cost = 10000"));
    }
    ~Raw() { PQfinish(m_conn); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    PGconn *conn() const { return m_conn; }

    // Runs `sql` with text parameters $1…, reading every value of every row as a client
    // must; the rows, or -1 on failure (said on stderr).
    qint64 run(const QByteArray &sql, const QList<QByteArray> &params = {}) const
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        qint64 rows = -1;
        if (PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK) {
            rows = PQntuples(r);
            for (int i = 0; i < PQntuples(r); ++i)
                for (int c = 0; c < PQnfields(r); ++c)
                    (void)PQgetvalue(r, i, c);
        } else {
            std::fprintf(stderr, "raw: %s[%s]\n", PQresultErrorMessage(r), sql.left(300).constData());
        }
        PQclear(r);
        return rows;
    }
    // The first value of the first row, as text.
    QByteArray value(const QByteArray &sql, const QList<QByteArray> &params = {}) const
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        QByteArray out;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = PQgetvalue(r, 0, 0);
        else if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "raw: %s[%s]\n", PQresultErrorMessage(r), sql.left(300).constData());
        PQclear(r);
        return out;
    }
    // EXPLAIN (ANALYZE, BUFFERS) of `sql`, its lines joined.
    QByteArray explain(const QByteArray &sql, const QList<QByteArray> &params = {}) const
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(m_conn, ("EXPLAIN (ANALYZE, BUFFERS) " + sql).constData(), int(values.size()),
                                   nullptr, values.data(), nullptr, nullptr, 0);
        QByteArray out;
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
            out += QByteArray("      ") + PQgetvalue(r, i, 0) + '\n';
        PQclear(r);
        return out;
    }

private:
    PGconn *m_conn = nullptr;
};

// The median wall time of `runs` runs of `f`, in ms.
inline double medianMs(int runs, const std::function<void()> &f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The best (smallest) wall time of `runs` runs of `f`, in ms.
inline double bestMs(int runs, const std::function<void()> &f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

inline void report(const char *what, qint64 rows, double ours, double raw, const char *rawPlan)
{
    std::printf("  %-40s %9lld rows  %9.2f ms  psql %9.2f ms  ratio %5.2f   psql: %s\n", what, (long long)rows, ours,
                raw, raw > 0 ? ours / raw : 0.0, rawPlan);
    std::fflush(stdout);
}

} // namespace benchserver
