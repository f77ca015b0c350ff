// lirvane-cli on faulty ground: a folder it may only read, a database of length zero, a
// settings file it cannot read or that is far too large, and values a line of output
// cannot hold as they are.
#include "clirunner.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestCliFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tsvEscapesEveryControlCharacter();
    void readOnlyFolder();
    void zeroLengthDatabase();
    void unreadableSettings_data();
    void unreadableSettings();
    void exportsOwnerOnly();

private:
    CliRun cli(const QString &dir, const QStringList &args, const QByteArray &input = {})
    {
        return runCli(QStringList{u"--data-dir"_s, dir} + args, input);
    }
    QString fresh(const QString &name)
    {
        const QString dir = m_tmp.filePath(name);
        const CliRun r = cli(dir, {u"init"_s});
        if (r.exitCode != 0)
            qWarning("init: %s", qPrintable(r.err));
        return dir;
    }

    QTemporaryDir m_tmp;
};

void TestCliFaults::initTestCase()
{
    QVERIFY(m_tmp.isValid());
}

void TestCliFaults::tsvEscapesEveryControlCharacter()
{
    const QString dir = fresh(u"tsv"_s);
    const QByteArray receipt = R"({"ReceiptNO": "T1", "StudentName": "x",
        "lines": [{"Code": "A", "ProductName": "x", "Num": 1, "Price": "1.00"}]})";
    CliRun r = cli(dir, {u"receipt"_s, u"add"_s}, receipt);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The save refuses control characters now; receipts stored by older versions or other
    // tools may still hold them, and the listing must not break its rows on them.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"older-writer"_s);
        db.setDatabaseName(dir + u"/Data.mdb"_s);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(u"UPDATE tb_ReceiptMain SET StudentName = :name"_s));
        q.bindValue(u":name"_s, QString(u"a"_s + QChar(0) + u"b\tc\nd\re\\f"_s));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"older-writer"_s);
    r = cli(dir, {u"receipt"_s, u"list"_s, u"--format"_s, u"tsv"_s});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).count(u'\t'), lines.at(0).count(u'\t'));
    QVERIFY2(lines.at(1).contains(uR"(a\0b\tc\nd\re\\f)"_s), qPrintable(lines.at(1)));
    // Every field after the name is still there.
    QVERIFY(lines.at(1).contains(u"1.00"_s));

    r = runCli({u"--help"_s});
    QVERIFY2(r.out.contains(uR"(\0)"_s), qPrintable(r.out));
}

void TestCliFaults::readOnlyFolder()
{
    const QString dir = fresh(u"readonly"_s);
    QCOMPARE(cli(dir, {u"receipt"_s, u"add"_s}, R"({"ReceiptNO": "R1", "lines": [{"ProductName": "x", "Num": 1, "Price": "1.00"}]})").exitCode, 0);

    // Root may write anywhere: the commands then run as an unprivileged user, who owns the
    // folder but may not write it.
    QStringList asUser;
    if (::geteuid() == 0) {
        QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, u"65534:65534"_s, m_tmp.path()}), 0);
        asUser = {u"setpriv"_s, u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s};
    }
    QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    auto run = [&](const QStringList &args, const QByteArray &input = {}) {
        QProcess p;
        const QStringList all = asUser + QStringList{QString::fromUtf8(LIRVANE_CLI_PATH), u"--data-dir"_s, dir} + args;
        p.start(all.first(), all.mid(1));
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };

    auto [code, out] = run({u"check"_s});
    QVERIFY2(code == 0 && out.startsWith(u"ok"_s), qPrintable(out));
    std::tie(code, out) = run({u"receipt"_s, u"list"_s});
    QVERIFY2(code == 0 && out.contains(u"R1"_s), qPrintable(out));
    std::tie(code, out) = run({u"receipt"_s, u"show"_s, u"R1"_s});
    QVERIFY2(code == 0 && out.contains(u"R1"_s), qPrintable(out));
    // Writing is refused, and the message names the folder rather than a damaged database.
    std::tie(code, out) = run({u"receipt"_s, u"add"_s}, R"({"ReceiptNO": "R2", "lines": []})");
    QCOMPARE(code, 1);
    QVERIFY2(out.contains(u"只读"_s) && !out.contains(u"损坏"_s), qPrintable(out));

    QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    if (::geteuid() == 0)
        QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, u"0:0"_s, m_tmp.path()}), 0);
}

void TestCliFaults::zeroLengthDatabase()
{
    const QString dir = fresh(u"zero"_s);
    const QString db = dir + u"/Data.mdb"_s;
    QVERIFY(QFile::resize(db, 0));
    for (const QStringList &args : {QStringList{u"check"_s}, QStringList{u"init"_s},
                                    QStringList{u"receipt"_s, u"list"_s}}) {
        const CliRun r = cli(dir, args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"长度为 0"_s), qPrintable(r.err));
    }
    QCOMPARE(QFileInfo(db).size(), 0); // not silently started anew

    // A folder the program never used may hold an empty file to start from.
    const QString newDir = m_tmp.filePath(u"zero-new"_s);
    QVERIFY(QDir().mkpath(newDir));
    QVERIFY(testing::writeBytes(newDir + u"/Data.mdb"_s, {}));
    const CliRun r = cli(newDir, {u"init"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFileInfo(newDir + u"/Data.mdb"_s).size() > 0);
}

void TestCliFaults::unreadableSettings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("backup") << QStringList{u"backup"_s} << QByteArray();
    QTest::newRow("config get") << QStringList{u"config"_s, u"get"_s, u"Main"_s, u"A"_s} << QByteArray();
    QTest::newRow("config set") << QStringList{u"config"_s, u"set"_s, u"Main"_s, u"A"_s, u"1"_s} << QByteArray();
    QTest::newRow("receipt add") << QStringList{u"receipt"_s, u"add"_s}
                                 << QByteArray(R"({"lines": [{"Code": "A", "Num": 1, "Price": "1.00"}]})");
}

void TestCliFaults::unreadableSettings()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    // A folder where the file should be, and a file far beyond any settings file.
    const QString dir = fresh(u"settings-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QString config = dir + u"/Config.ini"_s;
    QVERIFY(QFile::remove(config));
    QVERIFY(QDir().mkpath(config));
    CliRun r = cli(dir, args, input);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"Config.ini"_s) && !r.err.contains(u"备份目录为空"_s), qPrintable(r.err));

    QVERIFY(QDir(config).removeRecursively());
    QVERIFY(testing::writeBytes(config, "[Main]\r\nReceiptNOBeginNum=0000001\r\n" + QByteArray(6 * 1024 * 1024, ';')));
    r = cli(dir, args, input);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"太大"_s), qPrintable(r.err));
    const CliRun list = cli(dir, {u"receipt"_s, u"list"_s, u"--format"_s, u"json"_s});
    QCOMPARE(list.out.trimmed(), u"[\n]"_s); // nothing was stored
}

void TestCliFaults::exportsOwnerOnly()
{
    const QString dir = fresh(u"exports"_s);
    QCOMPARE(cli(dir, {u"receipt"_s, u"add"_s}, R"({"ReceiptNO": "E1", "lines": [{"ProductName": "x", "Num": 1, "Price": "1.00"}]})").exitCode, 0);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    for (const QString &name : {u"list.xlsx"_s, u"list.docx"_s, u"list.csv"_s, u"list.html"_s}) {
        const QString out = m_tmp.filePath(name);
        const CliRun r = cli(dir, {u"export"_s, u"receipts"_s, out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(QFile::permissions(out) & others, QFileDevice::Permissions());
    }
    // A file its owner shared stays shared when written again.
    const QString shared = m_tmp.filePath(u"list.csv"_s);
    QVERIFY(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    QCOMPARE(cli(dir, {u"export"_s, u"receipts"_s, shared}).exitCode, 0);
    QVERIFY(QFile::permissions(shared) & QFileDevice::ReadOther);
}

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_clifaults.moc"
