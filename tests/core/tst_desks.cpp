// Several desks saving into one database at the same moment: every receipt is stored once,
// whole, under a number no other receipt has. Each desk is a process of its own (this test
// program started again with --desk), as the desks of a school are.
#include "database.h"
#include "datafolder.h"
#include "ini.h"
#include "numbering.h"
#include "receipts.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int kDesks = 4;
constexpr int kReceiptsPerDesk = 15;

ReceiptDraft deskDraft(int desk, int n)
{
    ReceiptDraft d;
    d.ReceiptNO = GetNextReceiptNO();
    d.ReceiptDate = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    d.Student.StudentNO = u"D%1-%2"_s.arg(desk).arg(n);
    d.Student.StudentName = u"学生%1-%2"_s.arg(desk).arg(n);
    for (int i = 0; i < 3; ++i) {
        ReceiptLineDraft l;
        l.Code = u"A0%1"_s.arg(i);
        l.ProductName = u"钢琴课"_s;
        l.Num = u"1"_s;
        l.Price = u"25.00"_s;
        l.SubTotal = u"25.00"_s;
        d.lines.append(l);
    }
    return d;
}

// One desk: saves `count` receipts under the numbers it proposes, printing each stored one.
int runDesk(const QString &dataDir, int desk, int count)
{
    DataFolder::setDataDir(dataDir);
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qUtf8Printable(error));
        return 2;
    }
    for (int n = 0; n < count; ++n) {
        const SaveResult r = ReceiptStore::saveNew(deskDraft(desk, n));
        if (!r.ok) {
            std::fprintf(stderr, "desk %d: %s\n", desk, qUtf8Printable(r.error));
            return 1;
        }
        // The number stored and the running number the desk's settings hold after it.
        std::printf("%s\t%s\n", qUtf8Printable(r.receiptNO), qUtf8Printable(GetReceiptBeginNum()));
    }
    Database::instance().close();
    return 0;
}

qint64 scalar(const QString &sql)
{
    QSqlQuery q;
    return runQuery(q, sql, {}, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

class TestDesks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_data.start(); }
    void cleanupTestCase() { m_data.stop(); }
    void startingTogether();
    void savingTogether();
    void behindTogether();
    void lostServer();

private:
    testing::DataFolderFixture m_data;
};

void TestDesks::startingTogether()
{
    // Desks started at the same moment on a new database lay its schema down once.
    QTemporaryDir dir;
    testing::ServerDatabase fresh;
    QString error;
    QVERIFY2(fresh.create(dir.path(), &error), qPrintable(error));
    QList<QProcess *> desks;
    for (int d = 0; d < kDesks; ++d) {
        auto *p = new QProcess(this);
        p->start(QCoreApplication::applicationFilePath(), {u"--desk"_s, dir.path(), QString::number(d), u"0"_s});
        desks.append(p);
    }
    for (QProcess *p : desks) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 p->readAllStandardError().constData());
    }
    Database::instance().close();
    DataFolder::setDataDir(dir.path());
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    const qint64 users = scalar(u"SELECT count(*) FROM tb_User"_s);
    const qint64 settings = scalar(u"SELECT count(*) FROM tb_PrintSetting"_s);
    Database::instance().close();
    DataFolder::setDataDir(m_data.path());
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    QCOMPARE(users, 1);
    QCOMPARE(settings, 1);
}

void TestDesks::savingTogether()
{
    // On the server each desk has its own settings (and so proposes the same numbers as
    // the others); on SQLite the desks share the data folder, as programs on one machine do.
    QStringList folders;
    for (int d = 0; d < kDesks; ++d) {
        if (testing::onServer()) {
            const QString folder = m_data.path(u"desk%1"_s.arg(d));
            QDir().mkpath(folder);
            QVERIFY(QFile::copy(m_data.path(u"Config.ini"_s), folder + u"/Config.ini"_s));
            folders.append(folder);
        } else {
            folders.append(m_data.path());
        }
    }
    QList<QProcess *> desks;
    for (int d = 0; d < kDesks; ++d) {
        auto *p = new QProcess(this);
        p->start(QCoreApplication::applicationFilePath(),
                 {u"--desk"_s, folders.at(d), QString::number(d), QString::number(kReceiptsPerDesk)});
        desks.append(p);
    }
    QSet<QString> reported;
    for (QProcess *p : desks) {
        QVERIFY(p->waitForFinished(300000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 p->readAllStandardError().constData());
        for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                reported.insert(QString::fromUtf8(line.split('\t').first()));
    }
    const qint64 total = kDesks * kReceiptsPerDesk;
    QCOMPARE(qint64(reported.size()), total); // no number handed out twice
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain"_s), total);
    QCOMPARE(scalar(u"SELECT count(DISTINCT lower(ReceiptNO)) FROM tb_ReceiptMain"_s), total);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptDetail"_s), 3 * total);
    // Every receipt whole: its three lines, under its own number.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain m WHERE (SELECT count(*) FROM tb_ReceiptDetail d "
                    "WHERE d.ReceiptNO = m.ReceiptNO) <> 3"_s),
             0);
    for (const QString &no : reported)
        QVERIFY2(ReceiptStore::numberExists(no), qPrintable(no));
}

void TestDesks::behindTogether()
{
    // Desks whose running number is far behind what the database holds each take the
    // series' highest stored number + 1 in one step: the numbers they store follow the
    // stored ones without a gap or a repeat, and a desk's running number jumps past each.
    constexpr int kStored = 300;
    constexpr int kSaves = 8;
    {
        Transaction tx;
        QString error;
        QVERIFY2(tx.begin(&error), qPrintable(error));
        QSqlQuery q;
        for (int n = 1; n <= kStored; ++n)
            QVERIFY2(runQuery(q, u"INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate) VALUES (:no, :date)"_s,
                              {{u"no"_s, u"B%1"_s.arg(n, 7, 10, QLatin1Char('0'))},
                               {u"date"_s, u"2026-03-05 08:00:00"_s}},
                              &error),
                     qPrintable(error));
        // Numbers of other series and lengths, and one in other letters, leave the series alone.
        for (const QString &no : {u"B00009999"_s, u"b000999"_s, u"BB0000900"_s, u"0000950"_s})
            QVERIFY(runQuery(q, u"INSERT INTO tb_ReceiptMain (ReceiptNO) VALUES (:no)"_s, {{u"no"_s, no}}, &error));
        QVERIFY2(tx.commit(&error), qPrintable(error));
    }
    const auto numbering = [](const QString &config) {
        return IniWriteString(u"Main"_s, u"ReceiptNOPreCustom"_s, u"B"_s, config)
            && IniWriteString(u"Main"_s, u"ReceiptNOPreDate"_s, u"0"_s, config)
            && IniWriteString(u"Main"_s, u"ReceiptNOBeginNum"_s, u"0000001"_s, config);
    };
    const auto restore = qScopeGuard([this] {
        IniWriteString(u"Main"_s, u"ReceiptNOPreCustom"_s, QString(), m_data.path(u"Config.ini"_s));
    });
    QStringList folders;
    for (int d = 0; d < kDesks; ++d) {
        if (testing::onServer()) {
            const QString folder = m_data.path(u"behind%1"_s.arg(d));
            QDir().mkpath(folder);
            QFile::remove(folder + u"/Config.ini"_s);
            QVERIFY(QFile::copy(m_data.path(u"Config.ini"_s), folder + u"/Config.ini"_s));
            QVERIFY(numbering(folder + u"/Config.ini"_s));
            folders.append(folder);
        } else {
            QVERIFY(numbering(m_data.path(u"Config.ini"_s)));
            folders.append(m_data.path());
        }
    }
    QList<QProcess *> desks;
    for (int d = 0; d < kDesks; ++d) {
        auto *p = new QProcess(this);
        p->start(QCoreApplication::applicationFilePath(),
                 {u"--desk"_s, folders.at(d), QString::number(d), QString::number(kSaves)});
        desks.append(p);
    }
    QSet<QString> stored;
    for (QProcess *p : desks) {
        QVERIFY(p->waitForFinished(300000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                 p->readAllStandardError().constData());
        int saves = 0;
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            ++saves;
            const QList<QByteArray> f = line.split('\t');
            QCOMPARE(f.size(), qsizetype(2));
            const QString number = QString::fromUtf8(f.at(0));
            QVERIFY2(!stored.contains(number), qPrintable(number));
            stored.insert(number);
            // The running number moved past the number stored, from wherever it stood: one
            // write, no walk. On SQLite the desks share one settings file, so another desk
            // may have moved it further still.
            const int running = number.mid(1).toInt();
            const int after = QString::fromUtf8(f.at(1)).toInt();
            QCOMPARE(f.at(1).size(), qsizetype(7));
            if (testing::onServer())
                QCOMPARE(after, running + 1);
            else
                QVERIFY2(after > running, line.constData());
        }
        QCOMPARE(saves, kSaves);
    }
    QSet<QString> expected;
    for (int n = kStored + 1; n <= kStored + kDesks * kSaves; ++n)
        expected.insert(u"B%1"_s.arg(n, 7, 10, QLatin1Char('0')));
    QCOMPARE(stored, expected);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain WHERE substr(ReceiptNO, 1, 1) = 'B' AND length(ReceiptNO) = 8"_s),
             kStored + kDesks * kSaves);
}

void TestDesks::lostServer()
{
    if (!testing::onServer())
        QSKIP("only a server can go away under a desk");
    const qint64 before = scalar(u"SELECT count(*) FROM tb_ReceiptMain"_s);
    QString error;
    QVERIFY2(testing::adminExec(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                "WHERE datname = '%1' AND pid <> pg_backend_pid()"_s.arg(m_data.serverName()),
                                &error),
             qPrintable(error));
    // The save in progress when the server went says so; nothing of it is stored.
    ReceiptDraft d = deskDraft(9, 0);
    d.ReceiptNO = u"LOST-1"_s;
    const SaveResult r = ReceiptStore::saveNew(d);
    if (!r.ok) {
        QVERIFY2(r.error.contains(u"连接"_s), qPrintable(r.error));
    }
    // The desk is back at work with the next save, and holds each receipt once.
    d.ReceiptNO = u"LOST-2"_s;
    const SaveResult again = ReceiptStore::saveNew(d);
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain"_s), before + (r.ok ? 2 : 1));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptDetail WHERE ReceiptNO = 'LOST-1'"_s), r.ok ? 3 : 0);
}

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--desk") == 0) {
        QCoreApplication app(argc, argv);
        return runDesk(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestDesks t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_desks.moc"
