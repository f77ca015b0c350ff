/*
 * Gives the tests a PostgreSQL server they reach through a Unix socket folder and a superuser
 * name, either one already running or one it builds and owns. start picks between the two. The
 * owned path finds initdb and pg_ctl, prepares the temporary folder, writes the authentication and
 * socket settings, starts the server and checks it with SELECT 1. createDatabase records each role
 * and database it makes, so stop can drop them, stop an owned server and then remove the named Qt
 * connections. Every statement goes through exec, which reuses one named connection per database
 * and user.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace lirvane::testing {

// A PostgreSQL server for the tests: the one whose Unix socket sits in the folder named by
// LIRVANE_TEST_PGHOST (superuser LIRVANE_TEST_PGUSER, default postgres), or else a
// throwaway server: initdb in a temporary folder, a Unix socket there and no network
// port, run as the postgres system user when the tests run as root. The caller fails
// with the reason when neither is possible; a test never passes without a server.
class PgServer
{
public:
    // stop runs in the body, before the members are destroyed, so the drops and the pg_ctl stop
    // happen while m_dir and its data folder still exist. QTemporaryDir deletes the folder
    // afterwards.
    ~PgServer() { stop(); }

    // Succeeds only once a SELECT 1 has run as the superuser in the postgres database; otherwise
    // error gets the reason. With LIRVANE_TEST_PGHOST set nothing is started and m_pgCtl stays
    // empty, so stop never shuts that server down.
    bool start(QString *error)
    {
        const QString given = qEnvironmentVariable("LIRVANE_TEST_PGHOST");
        if (!given.isEmpty()) {
            m_host = given;
            m_superuser = qEnvironmentVariable("LIRVANE_TEST_PGUSER", QStringLiteral("postgres"));
            return exec(QStringLiteral("postgres"), QStringLiteral("SELECT 1"), error);
        }
        return startOwn(error);
    }

    void stop()
    {
        // Connections to the test databases go first. Connections to postgres stay, because the
        // DROP statements below run through the superuser's one.
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name.startsWith(QLatin1String("pgserver-")) && !name.startsWith(QLatin1String("pgserver-postgres-")))
                QSqlDatabase::removeDatabase(name);
        // std::exchange empties each list before the loop, so a second call, such as the
        // destructor's after an explicit stop, drops nothing. Databases go before roles because a
        // role that still owns a database cannot be dropped. Failures are ignored, since no error
        // pointer is passed.
        for (const QString &db : std::exchange(m_databases, {}))
            exec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(db));
        for (const QString &role : std::exchange(m_roles, {}))
            exec(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        // Only an owned server has m_pgCtl set. Immediate mode does not wait for clients, and -w
        // waits until the server is down.
        if (!m_pgCtl.isEmpty()) {
            run(m_pgCtl, {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"),
                          QStringLiteral("-w"), QStringLiteral("stop")});
            m_pgCtl.clear();
        }
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name.startsWith(QLatin1String("pgserver-")))
                QSqlDatabase::removeDatabase(name);
    }

    QString host() const { return m_host; }
    QString superuser() const { return m_superuser; }

    // A fresh database owned by a fresh login role with `password`; their names come back.
    bool createDatabase(const QString &password, QString *database, QString *role, QString *error)
    {
        // Id128 gives 32 hex digits without braces or dashes. The first 12 build a pair of names
        // such as desk_3f2a9c0b7e41 and lirvane_3f2a9c0b7e41.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        *role = QStringLiteral("desk_") + tag;
        *database = QStringLiteral("lirvane_") + tag;
        QString literal = password;
        // Doubles single quotes for the SQL string literal: O'k becomes O''k.
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        if (!exec(QStringLiteral("postgres"),
                  QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(*role, literal), error))
            return false;
        // Recorded as soon as the role exists, so stop drops it even when CREATE DATABASE below
        // fails.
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
        QSqlDatabase db = connection(database, m_superuser, {});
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
        // The same database and user always give the same name, e.g. pgserver-postgres-postgres.
        // Repeated calls therefore return one connection, with its settings written again.
        // database(name, false) does not open it.
        const QString name = QStringLiteral("pgserver-%1-%2").arg(database, user);
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The host is a folder path. The QPSQL driver hands it to libpq, which takes a value
        // starting with a slash as a Unix socket directory.
        db.setHostName(m_host);
        db.setDatabaseName(database);
        db.setUserName(user);
        db.setPassword(password);
        return db;
    }

private:
    static QString tool(const QString &name)
    {
        // The server programs live in the version's own folder on Debian.
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Versions are compared as numbers, so 16 comes before 9. A folder name that is not a
        // number counts as 0 and sorts last. When no version folder has the program, PATH is
        // searched, and the result is empty if that fails too.
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &v : versions) {
            const QString path = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, name);
            if (QFile::exists(path))
                return path;
        }
        return QStandardPaths::findExecutable(name);
    }

    // Runs a server program, as the postgres system user when we are root (the server
    // refuses to run as root). Its output, for a failure message, in *output.
    bool run(const QString &program, const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        if (m_asPostgres) {
            p.setProgram(QStringLiteral("runuser"));
            p.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program}
                           + args);
        } else {
            p.setProgram(program);
            p.setArguments(args);
        }
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(m_dir.path());
        p.start();
        // Waits two minutes at most. A timeout, a crash, a failed start or a nonzero exit all
        // count as failure.
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output)
            *output = p.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(p.readAll());
        return ok;
    }

    bool startOwn(QString *error)
    {
        const QString initdb = tool(QStringLiteral("initdb"));
        m_pgCtl = tool(QStringLiteral("pg_ctl"));
        // Every failure path below clears m_pgCtl, so stop does not run pg_ctl on a folder holding
        // no server.
        if (initdb.isEmpty() || m_pgCtl.isEmpty()) {
            m_pgCtl.clear();
            *error = QStringLiteral("PostgreSQL's initdb/pg_ctl not found (install postgresql, or set "
                                    "LIRVANE_TEST_PGHOST to the socket folder of a running server)");
            return false;
        }
        if (!m_dir.isValid()) {
            *error = m_dir.errorString();
            return false;
        }
#ifdef Q_OS_UNIX
        // As root, the folder is handed to the postgres system user, who has to create the data
        // folder, socket and log inside it.
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw || ::chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
                m_pgCtl.clear();
                *error = QStringLiteral("running as root without a usable postgres system user");
                return false;
            }
            m_asPostgres = true;
        }
#endif
        m_host = m_dir.path();
        m_data = m_dir.filePath(QStringLiteral("data"));
        m_superuser = QStringLiteral("postgres");
        QString out;
        // Trust authentication is only initdb's starting point, because pg_hba.conf is replaced
        // below. --no-sync skips flushing to disk.
        if (!run(initdb, {QStringLiteral("-D"), m_data, QStringLiteral("--username=postgres"), QStringLiteral("--auth=trust"),
                          QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                 &out)) {
            m_pgCtl.clear();
            *error = QStringLiteral("initdb failed: ") + out;
            return false;
        }
        // The superuser without a password, every other role with its own: the desks'
        // passwords are checked for real.
        QFile hba(m_data + QStringLiteral("/pg_hba.conf"));
        QFile conf(m_data + QStringLiteral("/postgresql.conf"));
        // pg_hba.conf is truncated, and its first matching line wins, so the postgres superuser is
        // trusted before every other role falls to scram-sha-256. The appended settings come after
        // initdb's and so take effect: no TCP listening, the socket in m_host, fsync off.
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || hba.write("local all postgres trust\nlocal all all scram-sha-256\n") < 0
            || !conf.open(QIODevice::Append)
            || conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nfsync = off\n")
                              .arg(m_host)
                              .toUtf8())
                < 0) {
            m_pgCtl.clear();
            *error = QStringLiteral("cannot write the server's settings in ") + m_data;
            return false;
        }
        hba.close();
        conf.close();
        if (!run(m_pgCtl, {QStringLiteral("-D"), m_data, QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                           QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                 &out)) {
            // The server log usually says why the start failed. If the log cannot be opened, that
            // part of the message is empty.
            QFile log(m_dir.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            m_pgCtl.clear();
            *error = QStringLiteral("the server did not start: ") + out + QString::fromLocal8Bit(log.readAll());
            return false;
        }
        return exec(QStringLiteral("postgres"), QStringLiteral("SELECT 1"), error);
    }

    // XXXXXX becomes random characters. The folder is created with the object and removed with it.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/lirvane-pg-XXXXXX")};
    QString m_host;
    QString m_data;
    QString m_superuser;
    QString m_pgCtl;
    bool m_asPostgres = false;
    QStringList m_databases;
    QStringList m_roles;
};

} // namespace lirvane::testing
