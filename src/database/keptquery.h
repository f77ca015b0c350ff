#pragma once

#include "database.h"

#include <QSqlQuery>
#include <QString>

namespace lirvane {

// A statement a desk runs at every save, kept prepared on the server connection: each use
// sends only its values. (The PostgreSQL driver prepares a statement in a round trip of its
// own and deallocates it in another, so a statement prepared afresh costs three.) While one
// KeptQuery of a text is alive, another of the same text prepares a statement of its own, so
// nesting is safe; the rows are read before the KeptQuery ends. On SQLite, where preparing
// costs no round trip, it is runQuery().
class KeptQuery
{
public:
    explicit KeptQuery(const QString &sql);
    ~KeptQuery();
    KeptQuery(const KeptQuery &) = delete;
    KeptQuery &operator=(const KeptQuery &) = delete;

    // Binds every value as runQuery() does and runs the statement; false with *error.
    bool exec(const Params &params, QString *error);
    QSqlQuery &query() { return m_query; }

    // Drops every kept statement; the connection is about to close.
    static void forgetAll();

private:
    QString m_sql;
    QSqlQuery m_query;
    quint64 m_generation = 0;
    bool m_kept = false;
};

} // namespace lirvane
