#pragma once

// The backend a test runs on. A test registered with lirvane_add_pg_test runs a second
// time with LIRVANE_TEST_BACKEND=postgresql: each data folder it makes then works on a
// database of its own on the test server, created empty and dropped at the end.
//
// The test server is the one tests/scripts/pg-server.sh starts (the CTest fixture
// lirvane_pg): its socket folder comes in LIRVANE_TEST_PGHOST, its superuser, who needs no
// password, in LIRVANE_TEST_PGUSER (default lirvane). Any other role logs in with its
// password.

#include "serversettings.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtGlobal>

#include <utility>

namespace lirvane::testing {

inline bool onServer()
{
    return qEnvironmentVariable("LIRVANE_TEST_BACKEND") == QLatin1String("postgresql");
}

inline ServerSettings testServer(const QString &database = QStringLiteral("postgres"))
{
    ServerSettings s;
    s.enabled = true;
    s.dataSource = qEnvironmentVariable("LIRVANE_TEST_PGHOST");
    s.database = database;
    s.userId = qEnvironmentVariable("LIRVANE_TEST_PGUSER", QStringLiteral("lirvane"));
    return s;
}

// Runs one statement on the test server's maintenance database (or `database`).
inline bool adminExec(const QString &sql, QString *error, const QString &database = QStringLiteral("postgres"))
{
    const QString name = QStringLiteral("lirvane-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ServerSettings s = testServer(database);
        db.setHostName(s.dataSource);
        db.setDatabaseName(s.database);
        db.setUserName(s.userId);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                *error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A fresh database on the test server, named in the data folder's settings file; dropped
// when this ends. Does nothing unless the test runs on the server.
class ServerDatabase
{
public:
    ServerDatabase() = default;
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;
    ~ServerDatabase() { drop(); }

    // Creates the database and points `dataFolder`'s Config.ini at it. False with *error.
    bool create(const QString &dataFolder, QString *error)
    {
        if (!onServer())
            return true;
        if (qEnvironmentVariableIsEmpty("LIRVANE_TEST_PGHOST")) {
            *error = QStringLiteral("LIRVANE_TEST_PGHOST is not set");
            return false;
        }
        m_name = QStringLiteral("lirvane_test_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        if (!adminExec(QStringLiteral("CREATE DATABASE %1").arg(m_name), error)) {
            m_name.clear();
            return false;
        }
        QDir().mkpath(dataFolder);
        return writeServerSettings(testServer(m_name), error, dataFolder + QStringLiteral("/Config.ini"));
    }

    void drop()
    {
        if (m_name.isEmpty())
            return;
        QString error;
        if (!adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name), &error))
            qWarning("could not drop the test database %s: %s", qPrintable(m_name), qPrintable(error));
        m_name.clear();
    }

    QString name() const { return m_name; }

private:
    QString m_name;
};

// A database of its own on the test server, owned by a fresh login role with a password,
// for the tests of what a desk with such a role does (pg_dump, the server settings
// window); both are dropped by close().
class PasswordDatabase
{
public:
    PasswordDatabase() = default;
    PasswordDatabase(const PasswordDatabase &) = delete;
    PasswordDatabase &operator=(const PasswordDatabase &) = delete;
    ~PasswordDatabase() { close(); }

    // Reaches the test server; false with the reason, and the test cannot pass.
    bool open(QString *error)
    {
        if (qEnvironmentVariableIsEmpty("LIRVANE_TEST_PGHOST")) {
            *error = QStringLiteral("LIRVANE_TEST_PGHOST is not set (ctest starts the server with "
                                    "the fixture test pg_server_start)");
            return false;
        }
        return exec(QStringLiteral("postgres"), QStringLiteral("SELECT 1"), error);
    }

    void close()
    {
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name.startsWith(QLatin1String("pgserver-")) && !name.startsWith(QLatin1String("pgserver-postgres-")))
                QSqlDatabase::removeDatabase(name);
        for (const QString &db : std::exchange(m_databases, {}))
            exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(db));
        for (const QString &role : std::exchange(m_roles, {}))
            exec(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name.startsWith(QLatin1String("pgserver-")))
                QSqlDatabase::removeDatabase(name);
    }

    QString host() const { return testServer().dataSource; }
    QString superuser() const { return testServer().userId; }

    // A fresh database owned by a fresh login role with `password`; their names come back.
    bool createDatabase(const QString &password, QString *database, QString *role, QString *error)
    {
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        *role = QStringLiteral("desk_") + tag;
        *database = QStringLiteral("lirvane_") + tag;
        QString literal = password;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        if (!exec(QStringLiteral("postgres"),
                  QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(*role, literal), error))
            return false;
        m_roles.append(*role);
        if (!exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(*database, *role),
                  error))
            return false;
        m_databases.prepend(*database);
        return true;
    }

    // Runs statements as the superuser in `database`.
    bool exec(const QString &database, const QString &sql, QString *error = nullptr)
    {
        QSqlDatabase db = connection(database, superuser(), {});
        if (!db.isOpen() && !db.open()) {
            if (error)
                *error = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            if (error)
                *error = sql + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
        return true;
    }

    // A named connection to `database` as `user`; opened by the caller.
    QSqlDatabase connection(const QString &database, const QString &user, const QString &password)
    {
        const QString name = QStringLiteral("pgserver-%1-%2").arg(database, user);
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host());
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        return db;
    }

private:
    QStringList m_databases;
    QStringList m_roles;
};

} // namespace lirvane::testing
