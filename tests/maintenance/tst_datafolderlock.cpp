#include "instancelock.h"
#include "messages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <vector>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Starts the real program on `dataDir`, offscreen; it then waits at its login window.
std::unique_ptr<QProcess> startDesk(const QString &dataDir)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(LIRVANE_APP_PATH), {u"--data-dir"_s, dataDir});
    return p;
}

// The pid written into the data folder's lock, 0 while there is none.
qint64 lockHolder(const QString &dataDir)
{
    QLockFile probe(DataFolderLock::lockFileName(dataDir));
    qint64 pid = 0;
    QString host, app;
    return probe.getLockInfo(&pid, &host, &app) ? pid : 0;
}

struct CliRun
{
    int exitCode = -1;
    QString out, err;
};

CliRun cli(const QString &dataDir, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(LIRVANE_CLI_PATH), QStringList{u"--data-dir"_s, dataDir} + args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

bool waitForHolder(const QString &dataDir, qint64 pid, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (lockHolder(dataDir) == pid)
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class TestDataFolderLock : public QObject
{
    Q_OBJECT

private slots:
    void oneLockPerFolder();
    void secondDeskRefused();
    void newFolderOpenedByManyAtOnce();
};

void TestDataFolderLock::oneLockPerFolder()
{
    QTemporaryDir dir;
    DataFolderLock first(dir.path());
    QCOMPARE(first.tryLock(), DataFolderLock::Acquired);
    QVERIFY(QFileInfo::exists(dir.filePath(u"Lirvane.lock"_s)));
    DataFolderLock second(dir.path());
    QCOMPARE(second.tryLock(), DataFolderLock::HeldByOther);
    QCOMPARE(second.holderPid(), QCoreApplication::applicationPid());

    RecordingPrompter prompter;
    setPrompter(&prompter);
    QVERIFY(!second.lockForDesk(dir.path(), QString()));
    setPrompter(nullptr);
    QCOMPARE(prompter.lastKind(), u"error"_s);
    QCOMPARE(prompter.last(), DataFolderLock::inUseMessage(dir.path(), QCoreApplication::applicationPid()));
    QVERIFY(prompter.last().contains(QDir::toNativeSeparators(dir.path())));

    first.unlock();
    QVERIFY(!QFileInfo::exists(dir.filePath(u"Lirvane.lock"_s)));
    QCOMPARE(second.tryLock(), DataFolderLock::Acquired);

    // A folder where no lock can be made is said so, not taken as free.
    DataFolderLock nowhere(dir.filePath(u"missing/folder"_s));
    QString error;
    QCOMPARE(nowhere.tryLock(&error), DataFolderLock::Failed);
    QVERIFY(!error.isEmpty());
}

void TestDataFolderLock::secondDeskRefused()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(u"Data"_s);

    auto first = startDesk(data);
    QVERIFY(first->waitForStarted());
    QVERIFY2(waitForHolder(data, first->processId()), "the first desk never took the lock");

    // This process is a second desk on the same folder: refused, naming the holder.
    DataFolderLock mine(data);
    QCOMPARE(mine.tryLock(), DataFolderLock::HeldByOther);
    QCOMPARE(mine.holderPid(), first->processId());

    // So is a second real program: it says why and never takes the lock over.
    auto second = startDesk(data);
    QVERIFY(second->waitForStarted());
    QElapsedTimer t;
    t.start();
    QByteArray err;
    while (t.elapsed() < 20000 && !err.contains("Lirvane.lock") && !err.contains(data.toUtf8())) {
        second->waitForReadyRead(200);
        err += second->readAllStandardError();
    }
    QVERIFY2(err.contains(data.toUtf8()), err.constData());
    QCOMPARE(lockHolder(data), first->processId());
    if (second->state() == QProcess::Running) {
        second->kill(); // it waits for its message to be answered
        second->waitForFinished();
    } else {
        QVERIFY(second->exitCode() != 0);
    }

    // A desk that is killed leaves its lock file behind; the next one takes it over.
    const qint64 killed = first->processId();
    ::kill(pid_t(killed), SIGKILL);
    QVERIFY(first->waitForFinished());
    QVERIFY(QFileInfo::exists(DataFolderLock::lockFileName(data)));
    QCOMPARE(lockHolder(data), killed);
    auto third = startDesk(data);
    QVERIFY(third->waitForStarted());
    QVERIFY2(waitForHolder(data, third->processId()), "the stale lock blocked the next start");
    QCOMPARE(mine.tryLock(), DataFolderLock::HeldByOther);

    // Beside a running desk the command-line tool reads and backs up, but does not
    // restore under it.
    const CliRun list = cli(data, {u"receipt"_s, u"list"_s});
    QVERIFY2(list.exitCode == 0, qPrintable(list.err));
    const CliRun backup = cli(data, {u"backup"_s, u"--to"_s, tmp.filePath(u"b"_s)});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
    qputenv("LIRVANE_PASSWORD", "");
    const CliRun restore = cli(data, {u"--user"_s, u"admin"_s, u"restore"_s, backup.out.trimmed()});
    QCOMPARE(restore.exitCode, 1);
    QVERIFY2(restore.err.contains(QString::number(third->processId())), qPrintable(restore.err));
    QCOMPARE(lockHolder(data), third->processId());

    third->kill(); // SIGKILL again: a second stale lock
    third->waitForFinished();

    // And this process takes over the lock the killed desk left.
    QCOMPARE(mine.tryLock(), DataFolderLock::Acquired);
    QCOMPARE(lockHolder(data), QCoreApplication::applicationPid());
}

// Programs that open a new data folder together each find the database created once,
// not a half-made one: the one that waited for the write lock sees the work done.
void TestDataFolderLock::newFolderOpenedByManyAtOnce()
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(u"Data"_s);
    QVERIFY(QDir().mkpath(data));
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral(LIRVANE_CLI_PATH), {u"--data-dir"_s, data, u"receipt"_s, u"list"_s});
    }
    for (auto &p : runs) {
        QVERIFY(p->waitForFinished(60000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    QCOMPARE(cli(data, {u"check"_s}).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestDataFolderLock)
#include "tst_datafolderlock.moc"
