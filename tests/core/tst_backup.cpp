/*
 * Tests how Backup copies the program's SQLite database into dated .bak files and how it restores
 * one, and how Settings names the default backup folder for each data folder. initTestCase starts
 * the data folder fixture and inserts one school named "before". Every test shares that database,
 * and checkDatabaseIntact expects exactly that one school, so any test that changes rows puts them
 * back. Backup calls report failure as an empty path or false, with the reason written to an error
 * string.
 */
#include "backup.h"
#include "database.h"
#include "datafolder.h"
#include "lists.h"
#include "schema.h"
#include "settings.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// A fixed moment, so backup names are known in advance; it yields Data_2017_03_05_14：30：59.bak.
const QDateTime kWhen(QDate(2017, 3, 5), QTime(14, 30, 59));

// Runs statements on a database file through a connection of its own.
bool runOn(const QString &file, const QStringList &statements)
{
    bool ok = true;
    {
        // A separate connection named "side" lets tests build or alter files without going through
        // Database::instance().
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"side"_s);
        db.setDatabaseName(file);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &s : statements)
            ok = ok && q.exec(s);
        // The query and the connection must be released, and the block closed, before
        // removeDatabase, or Qt reports the connection as still in use.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"side"_s);
    return ok;
}

QStringList schools() { return Lists::GetNameList(u"tb_School"_s); }

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileName();
    void backupAndRefuseOverwrite();
    void backupFolderForms();
    void defaultFolderPerDataFolder();
    void failedBackupLeavesNothing();
    void stalePartialsRemoved();
    void refusedRestore_data();
    void refusedRestore();
    void restoreBringsRowsBack();

private:
    void checkDatabaseIntact();

    // Provides paths inside a scratch data folder and a prompter that records messages.
    testing::DataFolderFixture m_data;
};

void TestBackup::initTestCase()
{
    m_data.start();
    // The single row that checkDatabaseIntact and the restore test compare against.
    QVERIFY(Lists::InsertName(u"tb_School"_s, u"before"_s));
}

// Clears the prompter's messages so each test sees only its own.
void TestBackup::init() { m_data.prompter().clear(); }

// Confirms the live connection is open, tb_School still holds only "before", a grade row can be
// added and removed, and the database file passes checkDatabaseFile.
void TestBackup::checkDatabaseIntact()
{
    QVERIFY(Database::instance().isOpen());
    QCOMPARE(schools(), QStringList{u"before"_s});
    QVERIFY(Lists::InsertName(u"tb_Grade"_s, u"still writable"_s));
    QVERIFY(Lists::DeleteName(u"tb_Grade"_s, Lists::FillNameGrid(u"tb_Grade"_s).first().id));
    QString error;
    QVERIFY2(Backup::checkDatabaseFile(DataFolder::databasePath(), &error), qPrintable(error));
}

void TestBackup::fileName()
{
    // Fields are zero-padded and joined by underscores, and the time uses fullwidth colons;
    // 00:00:01 becomes 00：00：01.
    QCOMPARE(Backup::backupFileName(kWhen), u"Data_2017_03_05_14：30：59.bak"_s);
    QCOMPARE(Backup::backupFileName(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1))),
             u"Data_2024_12_31_00：00：01.bak"_s);
}

void TestBackup::backupAndRefuseOverwrite()
{
    // The folder does not exist yet, so BackupDatabase must create it.
    const QString folder = m_data.path(u"备份"_s);
    QString error;
    const QString file = Backup::BackupDatabase(folder, kWhen, &error);
    QCOMPARE(file, folder + u"/Data_2017_03_05_14：30：59.bak"_s);
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(error));
    QVERIFY2(Backup::checkDatabaseFile(file, &error), qPrintable(error));
    // The backup must give no read or write access to group or others.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    QCOMPARE(QFileInfo(file).permissions() & others, QFileDevice::Permissions());

    // The same second again: refused, the first file untouched.
    const QByteArray first = testing::readBytes(file);
    // Changes the database so that an overwritten copy would show up as different bytes.
    QVERIFY(Lists::InsertName(u"tb_Grade"_s, u"later"_s));
    error.clear();
    QCOMPARE(Backup::BackupDatabase(folder, kWhen, &error), QString());
    QVERIFY(!error.isEmpty());
    QCOMPARE(testing::readBytes(file), first);
    // No partial or hidden temporary file may remain after the refusal.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
    QVERIFY(Lists::DeleteName(u"tb_Grade"_s, Lists::FillNameGrid(u"tb_Grade"_s).first().id));

    // A file of that name that is no database is not overwritten either.
    const QString squatter = folder + u'/' + Backup::backupFileName(kWhen.addSecs(1));
    QVERIFY(testing::writeBytes(squatter, "keep me"));
    QCOMPARE(Backup::BackupDatabase(folder, kWhen.addSecs(1), &error), QString());
    QCOMPARE(testing::readBytes(squatter), QByteArray("keep me"));
}

void TestBackup::backupFolderForms()
{
    QString error;
    // Only the last level is created.
    const QString deep = m_data.path(u"missing/parent"_s);
    // The parent "missing" does not exist, and only the last folder level is created, so the
    // backup fails.
    QCOMPARE(Backup::BackupDatabase(deep, kWhen, &error), QString());
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(m_data.path(u"missing"_s)));

    // A trailing separator is fine.
    const QString folder = m_data.path(u"trailing"_s);
    const QString file = Backup::BackupDatabase(folder + u'/', kWhen, &error);
    QCOMPARE(file, folder + u'/' + Backup::backupFileName(kWhen));
    QVERIFY(QFileInfo(file).isFile());

    // An empty folder name is refused rather than taken as the working folder.
    QCOMPARE(Backup::BackupDatabase(u"  "_s, kWhen, &error), QString());
    QVERIFY(!error.isEmpty());
}

void TestBackup::defaultFolderPerDataFolder()
{
    // Two data folders of one account back up apart, each into a folder named after it.
    const QByteArray home = qgetenv("HOME");
    // HOME is redirected so the default backup path falls inside the fixture; it is restored right
    // after the backup.
    qputenv("HOME", m_data.path(u"home"_s).toUtf8());
    QVERIFY(QDir().mkpath(m_data.path(u"home"_s)));
    const QString mine = Settings::defaultBackupPath();
    QCOMPARE(QFileInfo(mine).absolutePath(), m_data.path(u"home/Lirvane（备份目录）"_s));
    const QString tag = Settings::dataFolderTag(DataFolder::dir());
    QCOMPARE(QFileInfo(mine).fileName(), tag);
    QVERIFY2(tag.endsWith(QDir(DataFolder::dir()).dirName()), qPrintable(tag));
    QVERIFY(!tag.contains(u'/'));
    // Separators become underscores and the leading one is dropped: "/srv/a/Data" gives
    // "srv_a_Data".
    QCOMPARE(Settings::dataFolderTag(u"/srv/a/Data"_s), u"srv_a_Data"_s);
    QVERIFY(Settings::dataFolderTag(u"/srv/b/Data"_s) != Settings::dataFolderTag(u"/srv/a/Data"_s));
    // A 100-character path part: the tag must stay within 80 characters, keep the last part, and
    // still differ from the same path under a longer prefix.
    const QString deep = u"/srv/"_s + u"x"_s.repeated(100) + u"/Data"_s;
    QVERIFY(Settings::dataFolderTag(deep).size() <= 80);
    QVERIFY(Settings::dataFolderTag(deep).endsWith(u"_Data"_s));
    QVERIFY(Settings::dataFolderTag(deep) != Settings::dataFolderTag(u"/other"_s + deep));

    // Neither the common folder nor the data folder's exists yet: both are made.
    QString error;
    const QString file = Backup::BackupDatabase(mine, kWhen, &error);
    qputenv("HOME", home);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(file).absolutePath(), mine);
    // The shared backup folder must not be readable or listable by group or others.
    const auto others = QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(QFileInfo(mine).absolutePath()).permissions() & others, QFileDevice::Permissions());
}

void TestBackup::failedBackupLeavesNothing()
{
    // A disk that fills up half-way: writes beyond 8 KiB fail as on a full disk.
    const QString folder = m_data.path(u"full"_s);
    // Caps file size at 8192 bytes. SIGXFSZ is ignored, so a write past the cap fails with an
    // error instead of ending the process.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const QString file = Backup::BackupDatabase(folder, kWhen, &error);
    // Limit and handler are restored before any check, so a failing check cannot leave them in
    // force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(file, QString());
    QVERIFY(!error.isEmpty());
    // System is included so that no kind of leftover entry escapes the listing.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    // The folder itself was created for the owner only.
    QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    checkDatabaseIntact();
}

void TestBackup::stalePartialsRemoved()
{
    const QString folder = m_data.path(u"stale"_s);
    QVERIFY(QDir().mkpath(folder));
    // Two partial files: "old" is dated two hours back with its journal, while "running" is fresh.
    // Only the old pair should be removed, because a recent partial may belong to a backup still
    // in progress.
    const QString old = folder + u"/.lirvane-backup-AbC123.partial"_s;
    const QString running = folder + u"/.lirvane-backup-XyZ789.partial"_s;
    QVERIFY(testing::writeBytes(old, "half"));
    QVERIFY(testing::writeBytes(old + u"-journal"_s, "half"));
    QVERIFY(testing::writeBytes(running, "being written"));
    for (const QString &f : {old, old + u"-journal"_s}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    }
    QString error;
    const QString file = Backup::BackupDatabase(folder, kWhen, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{u".lirvane-backup-XyZ789.partial"_s, Backup::backupFileName(kWhen)}));
}

void TestBackup::refusedRestore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << u"missing"_s;
    QTest::newRow("text file") << u"text"_s;
    QTest::newRow("empty file") << u"empty"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("sqlite without our tables") << u"foreign"_s;
    QTest::newRow("damaged copy") << u"damaged"_s;
    QTest::newRow("newer program") << u"newer"_s;
}

void TestBackup::refusedRestore()
{
    QFETCH(QString, kind);
    const QString file = m_data.path(u"restore-"_s + kind + u".bak"_s);
    QString error;
    if (kind == u"text"_s) {
        // 400 copies of a 15-byte line, 6000 bytes of text that is not a database.
        QVERIFY(testing::writeBytes(file, QByteArray("not a database\n").repeated(400)));
    } else if (kind == u"empty"_s) {
        QVERIFY(testing::writeBytes(file, QByteArray()));
    } else if (kind == u"folder"_s) {
        // A folder stands where the backup file should be.
        QVERIFY(QDir().mkpath(file));
    } else if (kind == u"foreign"_s) {
        // A valid SQLite file that lacks the program's tables.
        QVERIFY(runOn(file, {u"CREATE TABLE t (x)"_s, u"INSERT INTO t VALUES (1)"_s}));
    } else if (kind == u"damaged"_s || kind == u"newer"_s) {
        const QString copy = Backup::BackupDatabase(m_data.path(u"for-"_s + kind), kWhen, &error);
        QVERIFY2(!copy.isEmpty(), qPrintable(error));
        if (kind == u"newer"_s) {
            // user_version one above the current schema makes the copy look written by a newer
            // program.
            QVERIFY(runOn(copy, {u"PRAGMA user_version = %1"_s.arg(Schema::currentVersion() + 1)}));
        } else {
            QByteArray bytes = testing::readBytes(copy);
            // The copy must span more than 8192 bytes, so that halving it cuts the file mid-way
            // rather than leaving almost nothing.
            QVERIFY(bytes.size() > 8192);
            bytes.truncate(bytes.size() / 2);
            QVERIFY(testing::writeBytes(copy, bytes));
        }
        // Moves the prepared copy to the restore-<kind>.bak name that the shared steps below use.
        QVERIFY(QFile::rename(copy, file));
    }
    // Saved so the test can show a refused restore leaves the source file unchanged.
    const QByteArray fileBefore = QFileInfo(file).isFile() ? testing::readBytes(file) : QByteArray();

    error.clear();
    QVERIFY(!Backup::RestoreDatabase(file, &error));
    QVERIFY(!error.isEmpty());
    // The error must be a single line.
    QVERIFY(!error.contains(u'\n'));
    checkDatabaseIntact();
    if (QFileInfo(file).isFile())
        QCOMPARE(testing::readBytes(file), fileBefore);
}

void TestBackup::restoreBringsRowsBack()
{
    QString error;
    const QString file = Backup::BackupDatabase(m_data.path(u"real"_s), kWhen, &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));

    // Replaces "before" with "after" so the effect of the restore can be seen.
    QVERIFY(Lists::DeleteName(u"tb_School"_s, Lists::FillNameGrid(u"tb_School"_s).first().id));
    QVERIFY(Lists::InsertName(u"tb_School"_s, u"after"_s));
    QCOMPARE(schools(), QStringList{u"after"_s});

    QVERIFY2(Backup::RestoreDatabase(file, &error), qPrintable(error));
    // Seen through the connection that stayed open.
    QCOMPARE(schools(), QStringList{u"before"_s});
    QCOMPARE(Schema::storedVersion(), Schema::currentVersion());
    // A successful restore raises no prompts.
    QVERIFY(m_data.prompter().m_messages.isEmpty());

    // And after closing and opening again, the database is sound and writable.
    Database::instance().close();
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    checkDatabaseIntact();
    // After reopening, the database must be in WAL journal mode.
    auto q = GetQuery(u"PRAGMA journal_mode"_s);
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toString(), u"wal"_s);
    // The query is released before the connection closes.
    q.reset();
    Database::instance().close();
    // Opens the closed file through the side connection to run SQLite's integrity check.
    QVERIFY(runOn(DataFolder::databasePath(), {u"PRAGMA integrity_check"_s}));
    QVERIFY2(Backup::checkDatabaseFile(DataFolder::databasePath(), &error), qPrintable(error));
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    QCOMPARE(schools(), QStringList{u"before"_s});
}

// Generates a main with a non-GUI application object. The moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
