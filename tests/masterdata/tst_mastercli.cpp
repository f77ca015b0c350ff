// lirvane-cli catalogue, item, student and import, run as a script would run them.
#include "app/appfixture.h"
#include "clirunner.h"
#include "core/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

// Each test gets a new AppFixture and so a new, empty data folder. The tool then runs as a
// separate process against that folder, and the test checks its exit code, stdout and stderr.
class TestMasterCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // LIRVANE_CLI_PATH is fixed at build time. Failing here stops the run before any test
        // tries to start a binary that is not there, and QVERIFY2 prints the path as the failure
        // message.
        QVERIFY2(QFileInfo(QString::fromUtf8(LIRVANE_CLI_PATH)).isExecutable(), LIRVANE_CLI_PATH);
    }
    void init()
    {
        // The tool opens the database itself; the fixture only makes the folder.
        m_fx = std::make_unique<AppFixture>();
        // This leaves the test process with no connection of its own while each tool run reads and
        // writes the same folder.
        Database::instance().close();
    }
    void cleanup() { m_fx.reset(); }

    void catalogue();
    void items();
    void students();
    void import();
    void refused_data();
    void refused();

private:
    // Every run gets --data-dir pointing at this test's folder, so no run touches any other data.
    // The returned CliRun carries the exit code, out and err.
    CliRun cli(const QStringList &args) const
    {
        return runCli(QStringList{u"--data-dir"_s, DataFolder::dir()} + args);
    }
    std::unique_ptr<AppFixture> m_fx;
};

void TestMasterCli::catalogue()
{
    // On success, stdout holds only the new row's id. The spaces around the name are dropped on
    // add, as the list below shows.
    CliRun r = cli({u"catalogue"_s, u"add"_s, u"PayType"_s, u" 现金 "_s});
    QCOMPARE(r.exitCode, 0);
    const QString id = r.out.trimmed();
    // "PayType", "tb_paytype" and "tb_PayType" all reach one catalogue, since the list shows both
    // rows.
    QCOMPARE(cli({u"catalogue"_s, u"add"_s, u"tb_paytype"_s, u"O'Neil's card"_s}).exitCode, 0);
    r = cli({u"catalogue"_s, u"list"_s, u"tb_PayType"_s});
    QCOMPARE(r.exitCode, 0);
    // The list is tab-separated with a header and puts the newest row first. If the first add
    // printed 1, the second got 2, and the expected text is "ID\tName\n2\tO'Neil's card\n1\t现金\n".
    QCOMPARE(r.out, u"ID\tName\n%1\tO'Neil's card\n%2\t现金\n"_s.arg(id.toInt() + 1).arg(id));

    QCOMPARE(cli({u"catalogue"_s, u"rename"_s, u"PayType"_s, id, u"微信"_s}).exitCode, 0);
    r = cli({u"catalogue"_s, u"list"_s, u"PayType"_s, u"--format"_s, u"json"_s});
    // JSON output is an array of objects keyed by the header names. Index 1 is the older row, the
    // one renamed above.
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).toObject().value(u"Name"_s).toString(), u"微信"_s);
    QCOMPARE(rows.at(1).toObject().value(u"ID"_s).toInteger(), id.toLongLong());

    QCOMPARE(cli({u"catalogue"_s, u"delete"_s, u"PayType"_s, id}).exitCode, 0);
    QCOMPARE(cli({u"catalogue"_s, u"delete"_s, u"PayType"_s, id}).exitCode, 1); // gone already
}

void TestMasterCli::items()
{
    CliRun r = cli({u"item"_s, u"add"_s, u"--code"_s, u"GQ"_s, u"--name"_s, u"钢琴课"_s, u"--unit"_s, u"节"_s,
                    u"--price"_s, u"25.5"_s});
    QCOMPARE(r.exitCode, 0);
    r = cli({u"item"_s, u"list"_s});
    // The expected line takes the ID from the tool's own output, so only code, name, unit and
    // price are checked. 25.5 prints as 25.50, and the trailing tab ends an empty last column.
    QCOMPARE(r.out.split(u'\n').value(1), u"%1\tGQ\t钢琴课\t节\t25.50\t"_s.arg(r.out.split(u'\n').value(1).section(u'\t', 0, 0)));
}

void TestMasterCli::students()
{
    // Option names ignore case: --studentname here and --StudentName below both set the name.
    QCOMPARE(cli({u"student"_s, u"add"_s, u"--StudentNO"_s, u"S1"_s, u"--studentname"_s, u"张三"_s, u"--School"_s,
                  u"一中"_s}).exitCode, 0);
    QCOMPARE(cli({u"student"_s, u"add"_s, u"--StudentNO"_s, u"S2"_s, u"--StudentName"_s, u"100%"_s}).exitCode, 0);
    CliRun r = cli({u"student"_s, u"add"_s, u"--StudentNO"_s, u"S1"_s, u"--StudentName"_s, u"张三"_s});
    // A repeated number and name pair exits 1 and names the clash on stderr.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(u"组合已存在"_s));
    // Student numbers ignore letter case.
    r = cli({u"student"_s, u"add"_s, u"--StudentNO"_s, u"s1"_s, u"--StudentName"_s, u"张三"_s});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains(u"组合已存在"_s));
    // "%" matches only the student named "100%", so a search treats % as a plain character and not
    // as a wildcard.
    r = cli({u"student"_s, u"list"_s, u"--search"_s, u"%"_s, u"--format"_s, u"json"_s});
    QCOMPARE(r.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).toObject().value(u"StudentNO"_s).toString(), u"S2"_s);
    r = cli({u"student"_s, u"list"_s});
    // There are three lines: the header and the two students.
    QCOMPARE(r.out.count(u'\n'), 3);
    QVERIFY(r.out.startsWith(u"ID\tStudentNO\tStudentName\t"_s));
}

void TestMasterCli::import()
{
    const QString path = m_fx->path(u"students.csv"_s);
    QStringEncoder gbk("GB18030");
    // The file is in GB18030 with CRLF endings and Chinese headers. S2 has no name and is refused.
    // S3 has no school and is still added. With the header counted as row 1, S2 is row 3.
    QVERIFY(testing::writeBytes(path, gbk(u"学生编号,学生姓名,学校信息\r\nS1,张三,一中\r\nS2,,二中\r\nS3,李四,\r\n"_s)));
    CliRun r = cli({u"import"_s, u"students"_s, path});
    QCOMPARE(r.exitCode, 1); // a row was refused
    QCOMPARE(r.out, u"added 2, skipped 0 already present, refused 1\n"_s);
    QVERIFY(r.err.contains(u"row 3: "_s));
    // On a second run, S1 and S3 are skipped as already present and S2 is refused again, so the
    // table still holds two students.
    r = cli({u"import"_s, u"students"_s, path});
    QCOMPARE(r.out, u"added 0, skipped 2 already present, refused 1\n"_s);
    QCOMPARE(cli({u"student"_s, u"list"_s}).out.count(u'\n'), 3);

    const QString items = m_fx->path(u"items.csv"_s);
    // A UTF-8 BOM, English headers and LF endings are still read as an items sheet.
    QVERIFY(testing::writeBytes(items, "\xEF\xBB\xBF" "Code,Item,Unit,Unit price\nGQ,Piano,lesson,120\n"));
    r = cli({u"import"_s, u"items"_s, items});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"added 1, skipped 0 already present, refused 0\n"_s);
}

void TestMasterCli::refused_data()
{
    QTest::addColumn<QStringList>("args");
    // An empty `says` passes any message, since QString::contains of an empty string is true.
    QTest::addColumn<QString>("says"); // a part of the message, where it matters
    QTest::newRow("tab in a catalogue name") << QStringList{u"catalogue"_s, u"add"_s, u"School"_s, u"一\t中"_s}
                                             << u"名称含有换行符或其他控制字符"_s;
    QTest::newRow("line break in an item name")
        << QStringList{u"item"_s, u"add"_s, u"--name"_s, u"钢琴\n课"_s, u"--price"_s, u"10"_s}
        << u"收费项目含有换行符或其他控制字符"_s;
    QTest::newRow("empty item name") << QStringList{u"item"_s, u"add"_s, u"--name"_s, u" "_s, u"--price"_s, u"10"_s}
                                     << u"收费项目不能为空"_s;
    QTest::newRow("line break in an address")
        << QStringList{u"student"_s, u"add"_s, u"--StudentName"_s, u"张三"_s, u"--Address"_s, u"人民路\r\n1 号"_s}
        << u"现在住址含有换行符或其他控制字符"_s;
    QTest::newRow("unknown catalogue") << QStringList{u"catalogue"_s, u"list"_s, u"tb_Student"_s} << QString();
    QTest::newRow("empty name") << QStringList{u"catalogue"_s, u"add"_s, u"School"_s, u"  "_s} << QString();
    // An id that is not a plain number is refused before anything is deleted.
    QTest::newRow("bad id") << QStringList{u"catalogue"_s, u"delete"_s, u"School"_s, u"1 OR 1=1"_s} << QString();
    QTest::newRow("price not a number") << QStringList{u"item"_s, u"add"_s, u"--name"_s, u"x"_s, u"--price"_s, u"1.2.3"_s} << QString();
    QTest::newRow("no price") << QStringList{u"item"_s, u"add"_s, u"--name"_s, u"x"_s} << QString();
    QTest::newRow("unknown option") << QStringList{u"student"_s, u"add"_s, u"--Nickname"_s, u"x"_s} << QString();
    QTest::newRow("no name") << QStringList{u"student"_s, u"add"_s, u"--StudentNO"_s, u"S9"_s} << QString();
    QTest::newRow("bad format") << QStringList{u"student"_s, u"list"_s, u"--format"_s, u"xml"_s} << QString();
    QTest::newRow("not a spreadsheet") << QStringList{u"import"_s, u"items"_s, u"/nonexistent.xlsx"_s} << QString();
    QTest::newRow("unknown kind") << QStringList{u"import"_s, u"users"_s, u"a.csv"_s} << QString();
}

void TestMasterCli::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    // Every refusal must exit 1, prefix stderr with the tool name and print nothing on stdout.
    const CliRun r = cli(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.startsWith(u"lirvane-cli: "_s));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // Nothing was written.
    const CliRun list = cli({u"student"_s, u"list"_s});
    // Each list prints only its header line, so none of the three tables gained a row.
    QCOMPARE(list.out.count(u'\n'), 1);
    QCOMPARE(cli({u"item"_s, u"list"_s}).out.count(u'\n'), 1);
    QCOMPARE(cli({u"catalogue"_s, u"list"_s, u"School"_s}).out.count(u'\n'), 1);
}

// A guiless main is enough here, because the tool runs in its own process.
QTEST_GUILESS_MAIN(TestMasterCli)
#include "tst_mastercli.moc"
