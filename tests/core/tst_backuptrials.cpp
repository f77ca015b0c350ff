// lirvane-cli backup killed at random moments: whatever is left in the backup folder under
// a backup's name must be a complete, sound database.
#include "backup.h"
#include "database.h"
#include "datafolder.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestBackupTrials : public QObject
{
    Q_OBJECT

private slots:
    void killedBackupsLeaveNoHalfFile();
};

void TestBackupTrials::killedBackupsLeaveNoHalfFile()
{
    // LIRVANE_BACKUP_TRIALS=200 for the full run (with QTEST_FUNCTION_TIMEOUT raised); a
    // few dozen keep the suite quick.
    const int trials = qEnvironmentVariableIntValue("LIRVANE_BACKUP_TRIALS") > 0
        ? qEnvironmentVariableIntValue("LIRVANE_BACKUP_TRIALS")
        : 25;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(u"Data"_s);
    const QString backups = dir.filePath(u"backups"_s);
    DataFolder::setDataDir(data);
    QString error;
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    {
        // Some megabytes of data, so a backup takes long enough to be killed inside.
        QSqlQuery q(Database::instance().connection());
        QVERIFY(q.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                       "INSERT INTO tb_School (Name) SELECT printf('%d ', i) || hex(randomblob(300)) FROM n"_s));
    }
    Database::instance().close();

    QVERIFY(QDir().mkpath(backups));
    // Each trial writes into a folder of its own, so no two want the same name.
    auto start = [&](QProcess &p, int trial) {
        p.start(QString::fromUtf8(LIRVANE_CLI_PATH),
                {u"--data-dir"_s, data, u"backup"_s, u"--to"_s, backups + u"/%1"_s.arg(trial)});
        return p.waitForStarted();
    };
    // One undisturbed run tells how long a backup takes here.
    QElapsedTimer timer;
    timer.start();
    {
        QProcess p;
        QVERIFY(start(p, -1));
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
    }
    const qint64 full = qMax<qint64>(timer.elapsed(), 20);

    int completed = 0;
    for (int t = 0; t < trials; ++t) {
        QProcess p;
        QVERIFY(start(p, t));
        // Anywhere in the run, now and then just after it.
        QThread::msleep(QRandomGenerator::global()->bounded(full * 6 / 5));
        p.kill();
        QVERIFY(p.waitForFinished(30000));
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            ++completed;
    }

    int files = 0;
    QDirIterator it(backups, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(u".lirvane-backup-"_s))
            continue; // a temporary, named so that nobody takes it for a backup
        QVERIFY2(name.startsWith(u"Data_"_s) && name.endsWith(u".bak"_s), qPrintable(u"left behind: "_s + path));
        QVERIFY2(Backup::checkDatabaseFile(path, &error), qPrintable(path + u": "_s + error));
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        ++files;
    }
    qInfo("%d trials, %d backups completed before the kill, %d backup files, all sound", trials,
          completed, files);
}

QTEST_GUILESS_MAIN(TestBackupTrials)
#include "tst_backuptrials.moc"
