#pragma once

#include "database.h"
#include "serversettings.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

typedef struct pg_cancel PGcancel;

namespace lirvane {

// Counts rows on the school server on a connection and in a thread of its own, so that a
// window shows its first screen without waiting for the count of millions of rows. A new
// count, or stop(), cancels the one still running on the server.
class BackgroundCount : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundCount(QObject *parent = nullptr);
    ~BackgroundCount() override;
    BackgroundCount(const BackgroundCount &) = delete;
    BackgroundCount &operator=(const BackgroundCount &) = delete;

    // Counts the rows of `sql` (a SELECT count(*) …) with `params`; finished() tells the
    // result with the same ticket, unless another start() or stop() came first.
    void start(quint64 ticket, const QString &sql, const Params &params);
    void stop();

signals:
    void finished(quint64 ticket, qint64 rows, const QString &error);

private:
    struct Job
    {
        quint64 ticket = 0;
        QString sql;
        Params params;
        ServerSettings server;
        bool again = false; // started again after a cancel meant for the count before it
    };

    void run();
    void cancelRunning();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_next;
    quint64 m_wanted = 0;  // the ticket whose result is still wanted
    quint64 m_running = 0; // the ticket of the statement on the server now
    PGcancel *m_cancel = nullptr;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace lirvane
