#include "backup.h"
#include "maintenance.h"
#include "records.h"
#include "schema.h"
#include "serversettings.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

// The server's data written with pg_dump and read back with pg_restore, against a real
// PostgreSQL server.
class TestServerBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void backupAndRestore();
    void refusedArchives_data();
    void refusedArchives();
    void wrongPassword();
    void missingPgDump();
    void passwordStaysOffTheCommandLine();
    void deskOnTheServer();

private:
    ServerSettings settings() const;
    // On failure the error text is returned as the only entry, so a failing QCOMPARE shows it.
    QStringList names();
    void exec(const QString &sql);
    // Files in `dir`, hidden ones (a temporary left behind) included.
    static QStringList files(const QString &dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    testing::DataFolderFixture m_data;
    testing::PasswordDatabase m_pg;
    QString m_database;
    QString m_role;
    // The blanks, quote and non-ASCII characters test that the password is passed without being
    // split or mangled.
    const QString m_password = u"pä's 密码"_s;
    QTemporaryDir m_folders;
    // Counts the tests so each gets a fresh subfolder and files() sees only that test's output.
    int m_folderCount = 0;
    QString m_folder;
};

void TestServerBackup::initTestCase()
{
    m_data.start();
    // Restoring needs an administrator, so one is set up before any test runs.
    currentUser() = {u"admin"_s, u"系统管理员"_s, powerAdmin()}; // restoring is an administrator's
    QString error;
    QVERIFY2(m_pg.open(&error), qPrintable(u"no PostgreSQL server for the tests: "_s + error));
    QVERIFY2(m_pg.createDatabase(m_password, &m_database, &m_role, &error), qPrintable(error));
    // Every required table must exist, since an archive lacking them is refused as another
    // database's.
    for (const QString &table : Schema::requiredTables())
        exec(u"CREATE TABLE \"%1\" (ID serial PRIMARY KEY, Name text)"_s.arg(table));
}

void TestServerBackup::cleanupTestCase()
{
    m_pg.close();
}

void TestServerBackup::init()
{
    // The folder is only named here; refusedArchives creates it itself before writing into it.
    m_folder = m_folders.filePath(QString::number(++m_folderCount));
    m_data.prompter().clear();
    exec(u"DELETE FROM \"tb_User\""_s);
    // Every test starts from exactly these two names; the restore and refusal checks compare
    // against them.
    exec(u"INSERT INTO \"tb_User\" (Name) VALUES ('admin'), ('张三')"_s);
}

ServerSettings TestServerBackup::settings() const
{
    ServerSettings s;
    s.enabled = true;
    s.dataSource = m_pg.host();
    s.database = m_database;
    s.userId = m_role;
    s.password = m_password;
    return s;
}

void TestServerBackup::exec(const QString &sql)
{
    QSqlDatabase db = m_pg.connection(m_database, m_role, m_password);
    // An open connection is reused; it is opened only if it is not already open.
    QVERIFY2(db.isOpen() || db.open(), qPrintable(db.lastError().text()));
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql + u": "_s + q.lastError().text()));
}

QStringList TestServerBackup::names()
{
    QSqlDatabase db = m_pg.connection(m_database, m_role, m_password);
    if (!db.isOpen() && !db.open())
        return {db.lastError().text()};
    QSqlQuery q(db);
    QStringList out;
    if (!q.exec(u"SELECT Name FROM \"tb_User\" ORDER BY Name"_s))
        return {q.lastError().text()};
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

void TestServerBackup::backupAndRestore()
{
    const QDateTime when(QDate(2026, 3, 5), QTime(14, 30, 59));
    QString error;
    const QString file = Backup::BackupServer(settings(), m_folder, when, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    // The name carries the date and the time to the second, with full-width colons between the
    // time fields.
    QCOMPARE(QFileInfo(file).fileName(), u"Data_2026_03_05_14：30：59.pgdump"_s);
    // Students' particulars: readable by the owner alone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // No group or other read or write bit may be set.
    QCOMPARE(QFileInfo(file).permissions() & others, QFileDevice::Permissions());
    QVERIFY2(Backup::checkServerBackup(file, &error), qPrintable(error));

    // The same second again: refused, nothing overwritten and no temporary left.
    const QByteArray before = testing::readBytes(file);
    // A second backup in the same second gets the same name and is refused; the file must be
    // unchanged and the folder must hold nothing else, hidden files included.
    QVERIFY(Backup::BackupServer(settings(), m_folder, when, &error).isEmpty());
    QVERIFY2(error.contains(u"已存在"_s), qPrintable(error));
    QCOMPARE(testing::readBytes(file), before);
    QCOMPARE(files(m_folder), QStringList{QFileInfo(file).fileName()});

    exec(u"DELETE FROM \"tb_User\" WHERE Name = 'admin'"_s);
    exec(u"INSERT INTO \"tb_User\" (Name) VALUES ('李四')"_s);
    QVERIFY2(Backup::RestoreServer(settings(), file, &error), qPrintable(error));
    // Restoring drops 李四 and brings admin back, so the rows are exactly those in the archive.
    QCOMPARE(names(), (QStringList{u"admin"_s, u"张三"_s}));
    // The counters come back too: a new row does not reuse a restored ID.
    exec(u"INSERT INTO \"tb_User\" (Name) VALUES ('王五')"_s);
    QCOMPARE(names().size(), 3);
}

void TestServerBackup::refusedArchives_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not an archive") << u"garbage"_s << u"不是服务器数据的备份"_s;
    QTest::newRow("a desk's database file") << u"sqlite"_s << u"不是服务器数据的备份"_s;
    QTest::newRow("another database's archive") << u"foreign"_s << u"缺少数据表"_s;
    QTest::newRow("no such file") << u"missing"_s << u"文件不存在"_s;
}

void TestServerBackup::refusedArchives()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);

    QVERIFY(QDir().mkpath(m_folder));
    QString file = m_folder + u"/chosen.pgdump"_s;
    if (kind == u"garbage"_s) {
        // The text begins like an archive but is not one.
        QVERIFY(testing::writeBytes(file, "PGDMP but not really"));
    } else if (kind == u"sqlite"_s) {
        file = Backup::BackupDatabase(m_folder, QDateTime::currentDateTime(), nullptr);
        QVERIFY(!file.isEmpty());
    } else if (kind == u"foreign"_s) {
        // A sound archive of a database that holds none of the program's tables.
        QProcess p;
        // An archive of the server's own postgres database, made as the superuser, which has none
        // of the program's tables.
        p.start(u"pg_dump"_s, {u"--format=custom"_s, u"--file="_s + file, u"--host="_s + m_pg.host(),
                                 u"--username="_s + m_pg.superuser(), u"--dbname=postgres"_s});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }
    QString error;
    QVERIFY(!Backup::checkServerBackup(file, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY(!Backup::RestoreServer(settings(), file, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    // After both refusals the table still holds its two names.
    QCOMPARE(names(), (QStringList{u"admin"_s, u"张三"_s}));
}

void TestServerBackup::wrongPassword()
{
    ServerSettings s = settings();
    s.password = u"wrong"_s;
    QString error;
    QVERIFY(Backup::BackupServer(s, m_folder, QDateTime::currentDateTime(), &error).isEmpty());
    // The server's own message is passed through, and the folder stays empty.
    QVERIFY2(error.contains(u"password authentication failed"_s), qPrintable(error));
    QVERIFY2(files(m_folder).isEmpty(), qPrintable(files(m_folder).join(u", "_s)));
}

void TestServerBackup::missingPgDump()
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    // PATH is set to an empty folder so no pg_dump can be found; it is put back before any check,
    // because a failing QVERIFY returns at once and would leave PATH broken for later tests.
    qputenv("PATH", QFile::encodeName(empty.path()));
    QString error;
    const QString file = Backup::BackupServer(settings(), m_folder, QDateTime::currentDateTime(), &error);
    qputenv("PATH", path);
    QVERIFY(file.isEmpty());
    QVERIFY2(error.contains(u"未找到 pg_dump"_s) && error.contains(u"postgresql-client"_s), qPrintable(error));
}

void TestServerBackup::passwordStaysOffTheCommandLine()
{
    // A stand-in pg_dump that writes down how it was called.
    QTemporaryDir bin;
    const QString script = bin.filePath(u"pg_dump"_s);
    // The script writes each argument on its own line to args, writes PGPASSWORD to password,
    // prints a marker on stderr and exits with 1.
    QVERIFY(testing::writeBytes(script, "#!/bin/sh\n"
                                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                                        "printf '%s' \"$PGPASSWORD\" > \"$(dirname \"$0\")/password\"\n"
                                        "echo 'stand-in' >&2; exit 1\n"));
    QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    ServerSettings s = settings();
    // A database name with a quote and a second keyword, and a user name that starts with a dash,
    // must each reach pg_dump as a single value.
    s.database = u"school' host=elsewhere"_s;
    s.userId = u"-c evil"_s;
    s.port = u"5433"_s;
    QString error;
    const QString file = Backup::BackupServer(s, m_folder, QDateTime::currentDateTime(), &error);
    qputenv("PATH", path);
    QVERIFY(file.isEmpty());
    QVERIFY2(error.contains(u"stand-in"_s), qPrintable(error));

    const QStringList args = QString::fromUtf8(testing::readBytes(bin.filePath(u"args"_s))).split(u'\n', Qt::SkipEmptyParts);
    // The password reaches pg_dump only through PGPASSWORD and appears in none of the arguments.
    QCOMPARE(QString::fromUtf8(testing::readBytes(bin.filePath(u"password"_s))), m_password);
    for (const QString &a : args)
        QVERIFY2(!a.contains(m_password), qPrintable(a));
    QVERIFY(args.contains(u"--format=custom"_s));
    QVERIFY(args.contains(u"--no-password"_s));
    QVERIFY(args.contains(u"--host="_s + m_pg.host()));
    QVERIFY(args.contains(u"--port=5433"_s));
    QVERIFY(args.contains(u"--username=-c evil"_s));
    // The database goes in as a connection string with its quote escaped, so host=elsewhere stays
    // part of the name.
    QVERIFY2(args.contains(u"--dbname=dbname='school\\' host=elsewhere'"_s), qPrintable(args.join(u" | "_s)));
    QVERIFY2(files(m_folder).isEmpty(), qPrintable(files(m_folder).join(u", "_s)));
}

void TestServerBackup::deskOnTheServer()
{
    // A desk on the server: its backup and restore go through pg_dump and pg_restore.
    Database::instance().close();
    QVERIFY(writeServerSettings(settings()));
    QVERIFY(Backup::runsOnServer());
    Maintenance::setBackupFolder(m_folder, false);
    QString error;
    // Backdated ten seconds so that its name, which carries the second, stays apart from the
    // safety copy made during the restore.
    const QString file = Maintenance::backupNow(QDateTime::currentDateTime().addSecs(-10), &error);
    QVERIFY2(file.endsWith(u".pgdump"_s), qPrintable(file + error));

    exec(u"DELETE FROM \"tb_User\""_s);
    QString safety;
    QVERIFY2(Maintenance::restoreWithSafetyCopy(file, m_folder, &safety, &error), qPrintable(error));
    QVERIFY2(safety.endsWith(u".pgdump"_s) && safety != file, qPrintable(safety));
    QCOMPARE(names(), (QStringList{u"admin"_s, u"张三"_s}));
    // The copy made before the restore holds the data it replaced.
    QVERIFY(Backup::RestoreServer(settings(), safety, &error));
    QVERIFY(names().isEmpty());

    // A desk's own database file is not a backup of the server.
    ServerSettings off = settings();
    off.enabled = false;
    // With the server off, the desk opens its own database so a local .bak can be made.
    QVERIFY(writeServerSettings(off));
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    const QString local = Backup::BackupDatabase(m_folder, QDateTime::currentDateTime(), &error);
    QVERIFY2(local.endsWith(u".bak"_s), qPrintable(error));
    Database::instance().close();
    QVERIFY(writeServerSettings(settings()));
    // Back on the server, that .bak is refused as not being a server backup.
    QVERIFY(!Maintenance::restoreWithSafetyCopy(local, m_folder, nullptr, &error));
    QVERIFY2(error.contains(u"不是服务器数据的备份"_s), qPrintable(error));
    // The server is turned off again and the local database reopened, leaving the desk as it was.
    QVERIFY(writeServerSettings(off));
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
