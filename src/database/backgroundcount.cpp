/*
 * Runs row counts on a worker thread with its own server connection. start() replaces any pending
 * job, marks its ticket as the wanted one and cancels the statement on the server; run() waits for
 * a job, opens the connection once, takes a cancel handle from it, runs the count and emits
 * finished() only if the ticket is still wanted. A failed count is run once more, since a cancel
 * meant for the previous count may have hit it.
 */
#include "backgroundcount.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

namespace lirvane {

BackgroundCount::BackgroundCount(QObject *parent) : QObject(parent)
{
    // m_thread is declared last, so the mutex, condition and flags the thread uses are built
    // before it starts.
    m_thread = std::thread([this] { run(); });
}

BackgroundCount::~BackgroundCount()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_wanted = 0;
        m_next.reset();
        cancelRunning();
    }
    m_wake.notify_one();
    m_thread.join();
}

void BackgroundCount::start(quint64 ticket, const QString &sql, const Params &params)
{
    {
        std::lock_guard lock(m_mutex);
        m_wanted = ticket;
        m_next = Job{ticket, sql, params, Database::instance().serverSettings()};
        cancelRunning();
    }
    m_wake.notify_one();
}

void BackgroundCount::stop()
{
    std::lock_guard lock(m_mutex);
    m_wanted = 0;
    m_next.reset();
    cancelRunning();
}

void BackgroundCount::cancelRunning()
{
    // Only a statement now on the server with a cancel handle can be cancelled; PQcancel's failure
    // text is dropped.
    if (m_running == 0 || !m_cancel)
        return;
    char reason[256];
    PQcancel(m_cancel, reason, int(sizeof reason));
}

void BackgroundCount::run()
{
    const QString name = QStringLiteral("%1-count-%2")
                             .arg(Database::connectionName())
                             .arg(quintptr(this), 0, 16);
    bool opened = false;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_next; });
            if (m_quit)
                break;
            job = std::move(*m_next);
            m_next.reset();
            // Set under the lock so cancelRunning() sees this job as running.
            m_running = job.ticket;
        }
        QString error;
        qint64 rows = 0;
        // The connection is opened with the first job's server settings and kept for later jobs; a
        // failed open is tried again with the next job.
        if (!opened) {
            opened = Database::connectServer(job.server, &error, name);
            if (opened) {
                const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
                if (handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0
                                         || qstrcmp(handle.typeName(), "PGconn*") == 0)) {
                    std::lock_guard lock(m_mutex);
                    m_cancel = PQgetCancel(*static_cast<PGconn *const *>(handle.constData()));
                }
            }
        }
        if (opened) {
            // Bound as runQuery() binds, on this thread's connection.
            QSqlQuery q(QSqlDatabase::database(name, false));
            q.setForwardOnly(true);
            bool ok = q.prepare(job.sql);
            for (auto it = job.params.cbegin(); ok && it != job.params.cend(); ++it) {
                const QVariant &v = it.value();
                q.bindValue(it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(),
                            v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral("")) : v);
            }
            if (ok && q.exec() && q.next())
                rows = q.value(0).toLongLong();
            else
                error = q.lastError().text();
        }
        bool wanted = false;
        {
            std::lock_guard lock(m_mutex);
            m_running = 0;
            wanted = job.ticket == m_wanted;
            // A cancel meant for the count before may have reached this one.
            if (wanted && !error.isEmpty() && opened && !m_next && !job.again) {
                job.again = true;
                m_next = job;
                continue;
            }
        }
        if (wanted)
            emit finished(job.ticket, rows, error);
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    // Closed on the thread that used it, before its name is removed.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

} // namespace lirvane
