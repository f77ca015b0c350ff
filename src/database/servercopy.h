#pragma once

#include "database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

struct pg_conn;

namespace lirvane {

// The program's connection to the server as libpq's own, or nullptr when the database is
// not a server. Whatever runs through it joins the transaction the program has open.
pg_conn *serverConnection();

// `sql` with each :name of `params` written as a literal in its place: COPY takes a
// statement but no parameters. Names inside quotes and "::" casts are left alone.
QString withLiterals(const QString &sql, const Params &params);

// Rows sent to the server with COPY … FROM STDIN in its text format, on the program's
// connection: a million rows in a few statements rather than a million INSERTs. Fields
// are added in column order; texts arrive byte for byte (their tabs, line breaks and
// backslashes escaped), NULL apart from the empty text. A copy not finished when this
// goes is ended with an error, so the server keeps none of its rows.
class ServerCopyIn
{
public:
    ServerCopyIn() = default;
    ~ServerCopyIn();
    ServerCopyIn(const ServerCopyIn &) = delete;
    ServerCopyIn &operator=(const ServerCopyIn &) = delete;

    // Starts COPY `table` (`columns`) FROM STDIN. False with the server's reason.
    bool begin(const QString &table, const QStringList &columns, QString *error);
    void addNull();
    // A text value, UTF-8.
    void addText(QByteArrayView utf8);
    // A value the server reads as it stands (a number written in digits).
    void addPlain(QByteArrayView text);
    // Ends the row; false with the connection's reason when the rows could not be sent.
    bool endRow(QString *error);
    // Sends the rest and ends the copy: false with the server's reason for refusing a row.
    bool finish(QString *error);
    // Ends the copy as failed: the server keeps none of its rows.
    void abort(const QString &reason);

private:
    void separate();
    bool send(QString *error);

    pg_conn *m_conn = nullptr;
    QByteArray m_buffer;
    bool m_active = false;
    bool m_rowStarted = false;
};

// The rows of one statement read with COPY (…) TO STDOUT on the program's connection:
// the server's text of every value, without a result object per row. Nothing else may
// use the connection until the rows end; a reading left early is cancelled.
class ServerCopyOut
{
public:
    ServerCopyOut() = default;
    ~ServerCopyOut();
    ServerCopyOut(const ServerCopyOut &) = delete;
    ServerCopyOut &operator=(const ServerCopyOut &) = delete;

    bool start(const QString &sql, const Params &params, QString *error);
    // The next row; false at the end or on an error (then error() says which).
    bool next();
    // A field of the current row as the server writes it, unescaped; empty for NULL.
    // The bytes hold until the next step.
    QByteArrayView field(int column) const
    {
        return column >= 0 && column < m_fields.size() ? m_fields.at(column) : QByteArrayView();
    }
    bool isNull(int column) const { return column >= 0 && column < m_nulls.size() && m_nulls.at(column); }
    QString error() const { return m_error; }

private:
    void end();
    void release();

    pg_conn *m_conn = nullptr;
    char *m_line = nullptr;
    QByteArray m_unescaped;
    QList<QByteArrayView> m_fields;
    QList<bool> m_nulls;
    bool m_active = false;
    QString m_error;
};

} // namespace lirvane
