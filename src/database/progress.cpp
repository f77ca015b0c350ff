#include "progress.h"

#include "database.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace lirvane {

namespace {

// SQLite calls the handler every this many virtual-machine steps; the handler asks the
// caller the first time and then every kInterval milliseconds.
constexpr int kSteps = 1000;
constexpr qint64 kInterval = 50;

} // namespace

namespace Progress {

QString cancelledText()
{
    return QStringLiteral("操作已取消。");
}

bool isCancelled(const QString &error)
{
    return error == cancelledText();
}

bool goOn(const ProgressFn &progress, qint64 done, qint64 total, QString *error)
{
    if (!progress || progress(done, total))
        return true;
    if (error)
        *error = cancelledText();
    return false;
}

} // namespace Progress

ProgressConnection::ProgressConnection(ProgressFn progress) : m_progress(std::move(progress))
{
    const Database &db = Database::instance();
    if (!db.isOpen() || db.dialect().kind() != Dialect::SQLite || db.filePath().isEmpty())
        return;
    // Opened as the program's own connection is: in a folder that cannot be written and
    // with no write-ahead log on disk the file is the whole database, read as immutable.
    const QFileInfo info(db.filePath());
    const QFileInfo wal(db.filePath() + QStringLiteral("-wal"));
    int rc;
    if (!QFileInfo(info.absolutePath()).isWritable() && (!wal.exists() || wal.size() == 0)) {
        QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        url.setQuery(QStringLiteral("immutable=1"));
        const QByteArray uri = url.toString(QUrl::FullyEncoded).toUtf8();
        rc = sqlite3_open_v2(uri.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        const QByteArray path = info.absoluteFilePath().toUtf8();
        rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        return;
    }
    sqlite3_busy_timeout(m_db, 5000);
    // Reads through the operating system's cache, as the program's own connection does.
    sqlite3_exec(m_db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    if (m_progress)
        sqlite3_progress_handler(m_db, kSteps, &ProgressConnection::callback, this);
}

ProgressConnection::~ProgressConnection()
{
    sqlite3_close(m_db);
}

int ProgressConnection::callback(void *self)
{
    auto *c = static_cast<ProgressConnection *>(self);
    if (c->m_cancelled)
        return 1;
    if (c->m_since.isValid() && c->m_since.elapsed() < kInterval)
        return 0;
    c->m_since.start();
    const auto [done, total] = c->m_measure ? c->m_measure() : std::pair<qint64, qint64>(0, 0);
    c->m_cancelled = !c->m_progress(done, total);
    return c->m_cancelled ? 1 : 0;
}

SqliteProgressScope::SqliteProgressScope(sqlite3 *db, const ProgressFn &progress)
    : m_db(progress ? db : nullptr), m_progress(progress)
{
    if (m_db)
        sqlite3_progress_handler(m_db, kSteps, &SqliteProgressScope::callback, this);
}

SqliteProgressScope::~SqliteProgressScope()
{
    if (m_db)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int SqliteProgressScope::callback(void *self)
{
    auto *s = static_cast<SqliteProgressScope *>(self);
    if (s->m_cancelled)
        return 1;
    if (s->m_since.isValid() && s->m_since.elapsed() < kInterval)
        return 0;
    s->m_since.start();
    s->m_cancelled = !s->m_progress(0, 0);
    return s->m_cancelled ? 1 : 0;
}

} // namespace lirvane
