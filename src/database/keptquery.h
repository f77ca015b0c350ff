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

// Statements sent to the server together, in one round trip, each kept prepared on the
// connection as a KeptQuery is: the text is prepared once, and each use sends its values
// written out as the driver writes them into its own EXECUTE. A write's statements that
// need no answer before the next travel with it. On SQLite they run one by one. The first
// failure stops the rest (inside a transaction the server has then undone them all).
class StatementBatch
{
public:
    // Adds a statement; its rows are rows(place) once run() succeeds.
    int add(const QString &sql, const Params &params = {});
    qsizetype size() const { return m_statements.size(); }
    bool isEmpty() const { return m_statements.isEmpty(); }
    // Runs what was added since the last run; false with *error.
    bool run(QString *error);
    const QList<QVariantList> &rows(int place) const { return m_statements.at(place).rows; }
    // Whether the last run failed because the server went away.
    bool connectionLost() const { return m_lost; }
    // The statements of `other` after these, their places moved on by size(); once run,
    // giveRows() hands their rows back.
    int append(const StatementBatch &other);
    void giveRows(StatementBatch &other, int first) const;

private:
    struct Statement
    {
        QString sql;
        Params params;
        QList<QVariantList> rows;
        bool done = false;
    };
    bool runOnServer(QString *error);
    QList<Statement> m_statements;
    bool m_lost = false;
};

} // namespace lirvane
