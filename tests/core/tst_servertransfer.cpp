// Moving a school to its server and back: lirvane-cli server init, import and export give
// back the same receipts, and nothing is copied half or over what the server holds.
#include "clirunner.h"
#include "progress.h"
#include "servertransfer.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestServerTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void importAndExport();
    void append();
    void initPassesNotices();
    void textsArriveIdentical_data();
    void textsArriveIdentical();
    void cancelChangesNothing_data();
    void cancelChangesNothing();

private:
    CliRun cli(const QString &folder, QStringList args, const QByteArray &input = {})
    {
        args.prepend(folder);
        args.prepend(u"--data-dir"_s);
        return runCli(args, input);
    }
    void useServer(const QString &folder, bool on)
    {
        // The server settings are an administrator's; the new school's admin has no password.
        qputenv("LIRVANE_PASSWORD", "");
        const CliRun r = cli(folder, {u"--user"_s, u"admin"_s, u"config"_s, u"set"_s, u"SqlServer"_s, u"Enabled"_s,
                                      on ? u"1"_s : u"0"_s});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

    // The folder of receipts holding oddTexts(), imported once to a server of its own.
    void importOddTexts();

    QTemporaryDir m_dir;
    testing::ServerDatabase m_server;
    testing::ServerDatabase m_oddServer;
    QString m_odd;
    QString m_localTsv, m_serverTsv;
    QJsonArray m_serverJson;
    QString m_school; // the school's first desk: Data.mdb beside the server's settings
};

void TestServerTransfer::initTestCase()
{
    if (!testing::onServer())
        QSKIP("needs the test server (the _pg run)");
    m_school = m_dir.filePath(u"school"_s);
    QString error;
    QVERIFY2(m_server.create(m_school, &error), qPrintable(error));
    useServer(m_school, false);
    for (int i = 1; i <= 5; ++i) {
        const CliRun add = cli(m_school, {u"receipt"_s, u"add"_s},
                               u"{\"ReceiptNO\": \"R-%1\", \"StudentNO\": \"S%1\", \"StudentName\": \"学生%1\", "
                               "\"lines\": [{\"Num\": %1, \"Price\": \"12.5\"}]}"_s.arg(i).toUtf8());
        QVERIFY2(add.exitCode == 0, qPrintable(add.err));
    }
    QCOMPARE(cli(m_school, {u"catalogue"_s, u"add"_s, u"PayType"_s, u"现金"_s}).exitCode, 0);
    // Texts a copy could spoil: quotes, a backslash, letters beyond Latin-1.
    const CliRun add = cli(m_school, {u"receipt"_s, u"add"_s},
                           R"({"ReceiptNO": "Odd-1", "StudentName": "O'Brien \"Bo\" \\ 张三 😀",
                               "lines": [{"Num": "1.5", "Price": "0.07"}, {"Num": 3, "Price": "35.55"}]})");
    QVERIFY2(add.exitCode == 0, qPrintable(add.err));
}

void TestServerTransfer::importAndExport()
{
    const QStringList list = {u"receipt"_s, u"list"_s, u"--format"_s, u"tsv"_s};
    const CliRun local = cli(m_school, list);
    QCOMPARE(local.exitCode, 0);
    QCOMPARE(local.out.count(u'\n'), 7); // the header and six receipts

    QCOMPARE(cli(m_school, {u"server"_s, u"init"_s}).exitCode, 0);
    CliRun r = cli(m_school, {u"server"_s, u"import"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(u"tb_ReceiptMain\t6"_s), qPrintable(r.out));
    // A server that holds receipts takes no second copy.
    r = cli(m_school, {u"server"_s, u"import"_s});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"--append"_s), qPrintable(r.err));

    useServer(m_school, true);
    r = cli(m_school, list);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, local.out);
    const CliRun shown = cli(m_school, {u"receipt"_s, u"show"_s, u"Odd-1"_s});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY2(shown.out.contains(u"O'Brien"_s) && shown.out.contains(u"😀"_s), qPrintable(shown.out));
    // New receipts on the server continue the counters of the copied rows.
    r = cli(m_school, {u"receipt"_s, u"add"_s}, R"({"ReceiptNO": "S-1", "lines": [{"Num": 1, "Price": "1"}]})");
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const CliRun withNew = cli(m_school, list);

    const QString file = m_dir.filePath(u"back.mdb"_s);
    r = cli(m_school, {u"server"_s, u"export"_s, file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = cli(m_school, {u"server"_s, u"export"_s, file});
    QCOMPARE(r.exitCode, 1); // never over an existing file

    const QString single = m_dir.filePath(u"single"_s);
    QVERIFY(QDir().mkpath(single));
    QVERIFY(QFile::copy(file, single + u"/Data.mdb"_s));
    r = cli(single, list);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, withNew.out);
}

void TestServerTransfer::append()
{
    // A second desk's own file joins the server's data.
    const QString desk = m_dir.filePath(u"desk2"_s);
    QVERIFY(QDir().mkpath(desk));
    QVERIFY(QFile::copy(m_school + u"/Config.ini"_s, desk + u"/Config.ini"_s));
    useServer(desk, false);
    CliRun r = cli(desk, {u"receipt"_s, u"add"_s}, R"({"ReceiptNO": "D2-1", "lines": [{"Num": 1, "Price": "2"}]})");
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The server and the desk each have a charge numbered 1 with a line numbered 1; the
    // desk's was paid in part. Appended, the desk's charge keeps its student and payment.
    const QStringList item = {u"item"_s, u"add"_s, u"--code"_s, u"XF"_s, u"--name"_s, u"学费"_s, u"--price"_s, u"500"_s};
    QCOMPARE(cli(m_school, item).exitCode, 0);
    QCOMPARE(cli(m_school, {u"charge"_s, u"add"_s, u"--student"_s, u"S1"_s, u"--item"_s, u"XF"_s, u"--num"_s, u"1"_s})
                 .out.trimmed(),
             u"1"_s);
    QCOMPARE(cli(desk, item).exitCode, 0);
    QCOMPARE(cli(desk, {u"student"_s, u"add"_s, u"--StudentNO"_s, u"S9"_s, u"--StudentName"_s, u"王九"_s}).exitCode, 0);
    QCOMPARE(cli(desk, {u"charge"_s, u"add"_s, u"--student"_s, u"S9"_s, u"--item"_s, u"XF"_s, u"--num"_s, u"1"_s})
                 .out.trimmed(),
             u"1"_s);
    r = cli(desk, {u"receipt"_s, u"add"_s},
            R"({"ReceiptNO": "D2-2", "StudentNO": "S9", "StudentName": "王九",
                "lines": [{"Num": 1, "Price": "200", "ChargeLine": 1}]})");
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = cli(desk, {u"server"_s, u"import"_s, u"--append"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(u"tb_ReceiptMain\t2"_s) && r.out.contains(u"tb_User\t0"_s), qPrintable(r.out));
    const auto balance = [this](const QString &student) {
        return cli(m_school, {u"balance"_s, u"--student"_s, student}).out.split(u'\n').value(1);
    };
    QCOMPARE(balance(u"S9"_s), u"500.00\t0.00\t200.00\t0.00\t300.00"_s);
    QCOMPARE(balance(u"S1"_s), u"500.00\t0.00\t0.00\t0.00\t500.00"_s);
    // A payment on the server carries on from the appended one.
    r = cli(m_school, {u"charge"_s, u"list"_s, u"--student"_s, u"S9"_s});
    const QString line = r.out.split(u'\n').value(1).section(u'\t', 1, 1);
    r = cli(m_school, {u"receipt"_s, u"add"_s},
            u"{\"ReceiptNO\": \"S-2\", \"StudentNO\": \"S9\", \"StudentName\": \"王九\", "
            "\"lines\": [{\"Num\": 1, \"Price\": \"300.01\", \"ChargeLine\": %1}]}"_s.arg(line).toUtf8());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"300.00"_s), qPrintable(r.err));
    // Again: its number is on the server now, so nothing at all is added.
    r = cli(desk, {u"server"_s, u"import"_s, u"--append"_s});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"D2-1"_s), qPrintable(r.err));

    useServer(desk, true);
    r = cli(desk, {u"receipt"_s, u"list"_s, u"--format"_s, u"tsv"_s});
    QCOMPARE(r.out.count(u'\n'), 1 + 6 + 1 + 2);
    QCOMPARE(r.out.count(u"D2-1"_s), 1);
}

// What the server remarks on while the schema is laid down reaches the user as the tool's
// own lines on stderr, not as libpq's raw ones; the tool's own steps cause none.
void TestServerTransfer::initPassesNotices()
{
    const QString folder = m_dir.filePath(u"notices"_s);
    testing::ServerDatabase server;
    QString error;
    QVERIFY2(server.create(folder, &error), qPrintable(error));
    // Made by the server's administrator before the first desk came.
    QVERIFY2(testing::adminExec(u"CREATE EXTENSION pg_trgm"_s, &error, server.name()), qPrintable(error));
    CliRun r = cli(folder, {u"server"_s, u"init"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.startsWith(u"ok, schema version"_s), qPrintable(r.out));
    QCOMPARE(r.err, u"lirvane-cli: server NOTICE: extension \"pg_trgm\" already exists, skipping\n"_s);
    r = cli(folder, {u"server"_s, u"init"_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
}

namespace {

// Texts that the copy's text format must carry through: its own escapes and markers, every
// line break, characters beyond the first plane, and a text longer than one piece sent.
const QList<std::pair<const char *, QString>> &oddTexts()
{
    static const QList<std::pair<const char *, QString>> texts = [] {
        QString longText;
        for (int i = 0; i < 40000; ++i)
            longText += u"长\\t\t"_s.left(1 + i % 5);
        return QList<std::pair<const char *, QString>>{
            {"tab", u"a\tb\t"_s},
            {"newline", u"first\nsecond\n"_s},
            {"carriage return", u"cr\rcrlf\r\n"_s},
            {"backslash", u"C:\\dir\\n \\t \\\\"_s},
            {"null marker", u"\\N"_s},
            {"end marker", u"\\."_s},
            {"other controls", u"bell\u0007 bs\b ff\f vt\v del\u007f"_s},
            {"empty", QString()},
            {"CJK", u"张三 李四（二班）"_s},
            {"emoji", u"😀👨‍👩‍👧 ok"_s},
            {"long", longText},
        };
    }();
    return texts;
}

QString oddNumber(qsizetype i)
{
    return u"T-%1"_s.arg(i + 1);
}

} // namespace

void TestServerTransfer::importOddTexts()
{
    m_odd = m_dir.filePath(u"odd"_s);
    QString error;
    QVERIFY2(m_oddServer.create(m_odd, &error), qPrintable(error));
    useServer(m_odd, false);
    for (qsizetype i = 0; i <= oddTexts().size(); ++i) {
        const CliRun add = cli(m_odd, {u"receipt"_s, u"add"_s},
                               u"{\"ReceiptNO\": \"%1\", \"lines\": [{\"Num\": 1, \"Price\": \"1\"}]}"_s
                                   .arg(oddNumber(i))
                                   .toUtf8());
        QVERIFY2(add.exitCode == 0, qPrintable(add.err));
    }
    // Written into the file as they stand, past the checks of a save; the last receipt's
    // remark is NULL, beside the empty one.
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"odd-texts"_s);
        file.setDatabaseName(m_odd + u"/Data.mdb"_s);
        QVERIFY(file.open());
        QSqlQuery q(file);
        for (qsizetype i = 0; i < oddTexts().size(); ++i) {
            const QString text = oddTexts().at(i).second.isNull() ? u""_s : oddTexts().at(i).second;
            for (const QString &sql : {u"UPDATE tb_ReceiptMain SET StudentName = ?, Remark = ? WHERE ReceiptNO = ?"_s,
                                       u"UPDATE tb_ReceiptDetail SET ProductName = ?, Remark = ? WHERE ReceiptNO = ?"_s}) {
                QVERIFY(q.prepare(sql));
                q.addBindValue(text);
                q.addBindValue(text);
                q.addBindValue(oddNumber(i));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        QVERIFY(q.exec(u"UPDATE tb_ReceiptMain SET Remark = NULL WHERE ReceiptNO = '%1'"_s.arg(oddNumber(oddTexts().size()))));
        file.close();
    }
    QSqlDatabase::removeDatabase(u"odd-texts"_s);

    const QStringList tsv = {u"receipt"_s, u"list"_s, u"--format"_s, u"tsv"_s};
    CliRun r = cli(m_odd, tsv);
    QCOMPARE(r.exitCode, 0);
    m_localTsv = r.out;
    r = cli(m_odd, {u"server"_s, u"import"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    useServer(m_odd, true);
    r = cli(m_odd, tsv);
    QCOMPARE(r.exitCode, 0);
    m_serverTsv = r.out;
    r = cli(m_odd, {u"receipt"_s, u"list"_s, u"--format"_s, u"json"_s});
    QCOMPARE(r.exitCode, 0);
    m_serverJson = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(m_serverJson.size(), oddTexts().size() + 1);
}

void TestServerTransfer::textsArriveIdentical_data()
{
    QTest::addColumn<int>("row");
    for (qsizetype i = 0; i < oddTexts().size(); ++i)
        QTest::newRow(oddTexts().at(i).first) << int(i);
}

// Through the import's COPY and the server's receipt list, every text comes back as it
// was: the same bytes in the list on both backends, the same text in a receipt.
void TestServerTransfer::textsArriveIdentical()
{
    if (m_odd.isEmpty())
        importOddTexts();
    QFETCH(int, row);
    QVERIFY(!m_serverTsv.isEmpty());
    QCOMPARE(m_serverTsv, m_localTsv);
    const QString text = oddTexts().at(row).second;
    const QString number = oddNumber(row);
    for (const QJsonValue &v : m_serverJson)
        if (v[u"ReceiptNO"_s].toString() == number) {
            QCOMPARE(v[u"StudentName"_s].toString(), text);
            QCOMPARE(v[u"Remark"_s].toString(), text);
        }
    const CliRun shown = cli(m_odd, {u"receipt"_s, u"show"_s, number});
    QCOMPARE(shown.exitCode, 0);
    const QJsonObject receipt = QJsonDocument::fromJson(shown.out.toUtf8()).object();
    QCOMPARE(receipt[u"StudentName"_s].toString(), text);
    QCOMPARE(receipt[u"lines"_s][0][u"ProductName"_s].toString(), text);
    QCOMPARE(receipt[u"lines"_s][0][u"Remark"_s].toString(), text);

    // NULL stays NULL and the empty text empty.
    QSqlDatabase server = QSqlDatabase::addDatabase(u"QPSQL"_s, u"odd-server"_s);
    const ServerSettings settings = testing::testServer(m_oddServer.name());
    server.setHostName(settings.dataSource);
    server.setDatabaseName(settings.database);
    server.setUserName(settings.userId);
    QVERIFY2(server.open(), qPrintable(server.lastError().text()));
    {
        QSqlQuery q(server);
        QVERIFY(q.exec(u"SELECT ReceiptNO, Remark IS NULL, length(StudentName) FROM tb_ReceiptMain ORDER BY ID"_s));
        int nulls = 0;
        while (q.next()) {
            nulls += q.value(1).toBool() ? 1 : 0;
            if (q.value(0).toString() == number)
                QCOMPARE(q.value(2).toInt(), text.toUcs4().size());
        }
        QCOMPARE(nulls, 1);
    }
    server.close();
    server = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"odd-server"_s);
}

void TestServerTransfer::cancelChangesNothing_data()
{
    QTest::addColumn<int>("at"); // the progress call that asks to stop, counted from 1; 0: the last
    QTest::newRow("before the rows") << 1;
    QTest::newRow("rows copied, indexes dropped") << 2;
    QTest::newRow("one index built again") << 3;
    QTest::newRow("before the commit") << 0;
}

// A whole import stopped through its progress leaves the server as it was: no rows and
// every index of the schema in place.
void TestServerTransfer::cancelChangesNothing()
{
    QFETCH(int, at);
    const QString folder = m_dir.filePath(u"cancel-%1"_s.arg(at));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_school + u"/Data.mdb"_s, folder + u"/Data.mdb"_s));
    const auto indexesAndReceipts = [] {
        QStringList out;
        QSqlQuery q(Database::instance().connection());
        if (q.exec(u"SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() ORDER BY 1"_s))
            while (q.next())
                out.append(q.value(0).toString());
        if (q.exec(u"SELECT count(*) FROM tb_ReceiptMain"_s) && q.next())
            out.append(u"receipts %1"_s.arg(q.value(0).toLongLong()));
        return out;
    };
    int calls = 0;
    int last = 0;
    if (at == 0) {
        // How often a whole import asks, counted on a server of its own.
        testing::ServerDatabase counting;
        QString error;
        QVERIFY2(counting.create(m_dir.filePath(u"counting"_s), &error), qPrintable(error));
        ServerTransfer::Counts counts;
        QVERIFY2(ServerTransfer::importToServer(folder + u"/Data.mdb"_s, testing::testServer(counting.name()),
                                                ServerTransfer::Mode::Replace, &counts, &error,
                                                [&last](qint64 done, qint64 total) {
                                                    last += done < total ? 1 : 0;
                                                    return true;
                                                }),
                 qPrintable(error));
        Database::instance().close();
        QVERIFY(last > 3);
    }
    testing::ServerDatabase server;
    QString error;
    QVERIFY2(server.create(m_dir.filePath(u"cancel-server-%1"_s.arg(at)), &error), qPrintable(error));
    const ServerSettings settings = testing::testServer(server.name());
    QVERIFY2(ServerTransfer::initServer(settings, &error), qPrintable(error));
    const QStringList before = indexesAndReceipts();
    QVERIFY(before.size() > 5);
    ServerTransfer::Counts counts;
    const bool ok = ServerTransfer::importToServer(folder + u"/Data.mdb"_s, settings, ServerTransfer::Mode::Replace,
                                                   &counts, &error, [&](qint64, qint64) {
                                                       return ++calls != (at == 0 ? last : at);
                                                   });
    QVERIFY(!ok);
    QVERIFY2(Progress::isCancelled(error), qPrintable(error));
    QCOMPARE(indexesAndReceipts(), before);
    Database::instance().close();
}

QTEST_GUILESS_MAIN(TestServerTransfer)
#include "tst_servertransfer.moc"
