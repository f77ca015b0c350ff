#pragma once

// The backend a test runs on. A test registered with lirvane_add_pg_test runs a second
// time with LIRVANE_TEST_BACKEND=postgresql: each data folder it makes then works on a
// database of its own on the test server, created empty and dropped at the end.

#include "serversettings.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtGlobal>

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
    s.userId = QStringLiteral("lirvane");
    return s;
}

// Runs one statement on the test server's maintenance database.
inline bool adminExec(const QString &sql, QString *error)
{
    const QString name = QStringLiteral("lirvane-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ServerSettings s = testServer();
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

} // namespace lirvane::testing
