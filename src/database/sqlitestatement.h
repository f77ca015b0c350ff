#pragma once

#include "database.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace lirvane {

// One statement stepped through the SQLite library itself, finalised when it goes. Used
// where Qt's driver costs more than the statement: a million rows read, or hundreds of
// values bound.
class SqliteStatement
{
public:
    // Prepares `sql` on `db`; isValid() tells whether it could.
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // Binds every named value of `params` that the statement uses (":name"), integers and
    // floating numbers as numbers, a null value as NULL, anything else as text.
    bool bind(const Params &params);
    // Binds a whole number to the `index`th placeholder, counted from 1.
    bool bind(int index, qint64 value);
    // Steps to the next row: false at the end or on an error (then done() is false).
    bool next();
    // Whether the last step reached the end of the rows.
    bool done() const { return m_done; }

    enum class Kind { Null, Integer, Real, Text, Blob };
    // What the value of `column` in the current row is stored as.
    Kind kind(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    // The bytes hold until the next step.
    QByteArrayView utf8(int column) const;
    QString text(int column) const;
    // A value as Qt's driver gives it: integer, floating number, null or text.
    QVariant value(int column) const;

    // The library's message for the last failure on the connection.
    QString errorText() const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_done = false;
};

// Runs `sql` on `db` with `params` and hands each row to `row`. False when the statement
// fails, with the library's message in *error (which may be null).
bool eachSqliteRow(sqlite3 *db, const QString &sql, const Params &params, QString *error,
                   const std::function<void(const SqliteStatement &)> &row);

} // namespace lirvane
