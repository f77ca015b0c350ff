#include "keptquery.h"

#include <QSqlError>

#include <unordered_map>

namespace lirvane {

namespace {

constexpr size_t kMostKept = 64;

struct Kept
{
    std::unordered_map<QString, QSqlQuery> idle;
    quint64 generation = 0; // moves on when the connection closes
};

Kept &kept()
{
    static Kept k;
    return k;
}

bool onServer()
{
    return Database::instance().isServer();
}

} // namespace

KeptQuery::KeptQuery(const QString &sql) : m_sql(sql)
{
    if (!onServer())
        return;
    Kept &k = kept();
    m_generation = k.generation;
    if (auto it = k.idle.find(sql); it != k.idle.end()) {
        m_query = std::move(it->second);
        k.idle.erase(it);
        m_kept = true;
        return;
    }
    m_query = QSqlQuery(Database::instance().connection());
    m_query.setForwardOnly(true);
    m_kept = m_query.prepare(sql);
}

KeptQuery::~KeptQuery()
{
    if (!m_kept)
        return;
    Kept &k = kept();
    if (k.generation != m_generation || k.idle.count(m_sql) != 0)
        return;
    m_query.finish();
    // Texts that differ by a page's offset would pile up on the server.
    if (k.idle.size() >= kMostKept)
        k.idle.clear();
    k.idle.emplace(m_sql, std::move(m_query));
}

bool KeptQuery::exec(const Params &params, QString *error)
{
    if (!m_kept)
        return runQuery(m_query, m_sql, params, error);
    bindParams(m_query, params);
    if (m_query.exec())
        return true;
    if (!connectionLost(m_query)) {
        if (error)
            *error = m_query.lastError().text();
        return false;
    }
    // runQuery knows what to do when the server went away: ask again on a new connection
    // or say so.
    m_kept = false;
    forgetAll();
    return runQuery(m_query, m_sql, params, error);
}

void KeptQuery::forgetAll()
{
    Kept &k = kept();
    k.idle.clear();
    ++k.generation;
}

} // namespace lirvane
