#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

struct sqlite3;

namespace lirvane {

// Told how far a long operation has come: `done` of `total` steps, `total` 0 when the
// operation cannot tell. Returning false asks the operation to stop; an operation that
// stops changes nothing (see each operation) and fails with cancelledText(). Operations
// that cannot stop safely at some point ignore the answer from there on.
using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

namespace Progress {
// "操作已取消。": the error of an operation the user stopped; windows show nothing for it.
QString cancelledText();
bool isCancelled(const QString &error);
// Asks `progress` (none: go on); false, with *error set to cancelledText(), when it asks
// the operation to stop.
bool goOn(const ProgressFn &progress, qint64 done, qint64 total, QString *error);
} // namespace Progress

// A private read-only connection to the program's SQLite database, for one long read.
// While one of its statements runs, SQLite asks `progress` at once and then about every
// 50 ms; a false answer interrupts the statement, which then fails. Since nothing else
// uses this connection, `progress` may let the window process events (repaint, a Cancel
// click): whatever those read goes through the program's own connection, not through the
// one inside a statement. Not open (handle() null) when the database is not SQLite.
class ProgressConnection
{
public:
    explicit ProgressConnection(ProgressFn progress);
    ~ProgressConnection();
    ProgressConnection(const ProgressConnection &) = delete;
    ProgressConnection &operator=(const ProgressConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    bool cancelled() const { return m_cancelled; }
    // Sets what the progress reports from now on (0 of 0 until then).
    void setMeasure(std::function<std::pair<qint64, qint64>()> measure) { m_measure = std::move(measure); }

private:
    static int callback(void *self);

    sqlite3 *m_db = nullptr;
    ProgressFn m_progress;
    std::function<std::pair<qint64, qint64>()> m_measure;
    QElapsedTimer m_since;
    bool m_cancelled = false;
};

// Installs `progress` on a connection this code alone uses (such as a file opened for a
// check) for the lifetime of the object, with the same 50 ms rhythm.
class SqliteProgressScope
{
public:
    SqliteProgressScope(sqlite3 *db, const ProgressFn &progress);
    ~SqliteProgressScope();
    SqliteProgressScope(const SqliteProgressScope &) = delete;
    SqliteProgressScope &operator=(const SqliteProgressScope &) = delete;

    bool cancelled() const { return m_cancelled; }

private:
    static int callback(void *self);

    sqlite3 *m_db;
    const ProgressFn &m_progress;
    QElapsedTimer m_since;
    bool m_cancelled = false;
};

} // namespace lirvane
