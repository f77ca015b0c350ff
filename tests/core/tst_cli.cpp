/*
 * Runs the built command-line program as a separate process and checks the exit code, standard
 * output and standard error of its commands: init, check, capitals, config, backup and restore,
 * per-command help, and receipt add, show and print. Most calls go through cli(), which puts
 * --data-dir and the fixture's cli-data folder in front of the arguments, so these slots share one
 * folder and build on what earlier slots leave in it. QtTest runs the slots in declaration order,
 * and initIsIdempotent must come first because it asserts that the folder does not exist yet. Most
 * refusals are expected to print nothing on standard output and exactly one newline-terminated
 * line on standard error.
 */
#include "clirunner.h"
#include "serversettings.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

using Run = CliRun;

// Each slot ending in _data supplies rows to the slot of the same name, which QtTest then runs
// once per row.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void initIsIdempotent();
    void capitals_data();
    void capitals();
    void config();
    void backupAndRestore();
    void usageErrors_data();
    void usageErrors();
    void commandHelp_data();
    void commandHelp();
    void receiptAddShowPrint();
    void receiptAddRefuses_data();
    void receiptAddRefuses();

private:
    // Starts the program with args and writes input to its standard input. When withDataDir is
    // false the arguments reach the program untouched, so option parsing can be tested with no
    // folder given.
    Run cli(const QStringList &args, bool withDataDir = true, const QByteArray &input = {});
    // The folder exists only after a command such as init has made it, and initIsIdempotent relies
    // on that.
    QString dataDir() const { return m_data.path(u"cli-data"_s); }

    // Started once in initTestCase. The data folder, the backup targets and the PDF all live
    // beneath it.
    testing::DataFolderFixture m_data;
};

void TestCli::initTestCase()
{
    m_data.start();
    // Stops at once with the path as the message if the built program is missing, instead of
    // letting every later slot fail to start it.
    QVERIFY2(QFileInfo(QString::fromUtf8(LIRVANE_CLI_PATH)).isExecutable(), LIRVANE_CLI_PATH);
    // The new data folder's admin has no password; its commands give that account.
    qputenv("LIRVANE_PASSWORD", "");
}

Run TestCli::cli(const QStringList &args, bool withDataDir, const QByteArray &input)
{
    // For args {init} the process sees --data-dir, the folder path, and then init.
    return runCli(withDataDir ? QStringList{u"--data-dir"_s, dataDir()} + args : args, input);
}

void TestCli::initIsIdempotent()
{
    // Must run before anything creates the folder, so the first init is seen creating it.
    QVERIFY(!QFileInfo::exists(dataDir()));
    // The second pass meets an existing folder and must give the same output and the same files,
    // so init can be repeated on a folder it already made.
    for (int i = 0; i < 2; ++i) {
        const Run r = cli({u"init"_s});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        // init prints only the data folder's path followed by a newline.
        QCOMPARE(r.out, dataDir() + u'\n');
        QVERIFY(QFileInfo(dataDir() + u"/Data.mdb"_s).isFile());
        QVERIFY(QFileInfo(dataDir() + u"/Template"_s).isDir());
        QVERIFY(QFileInfo(dataDir() + u"/Language"_s).isDir());
    }
    // check runs on the folder that was just made and reports a line beginning with ok.
    const Run check = cli({u"check"_s});
    QCOMPARE(check.exitCode, 0);
    QVERIFY(check.out.startsWith(u"ok"_s));
}

void TestCli::capitals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line"); // empty: refused

    // Each row holds the arguments after capitals and the one line expected back. 1234.5 is
    // written in financial capital numerals as yuan, jiao and fen, and the missing fen digit is
    // spelled out as zero.
    QTest::newRow("1234.5") << QStringList{u"1234.5"_s} << u"壹仟贰佰叁拾肆元伍角零分"_s;
    QTest::newRow("zero") << QStringList{u"0"_s} << u"零元零角零分"_s;
    // The -- ends option parsing, so -5 is read as an amount rather than as an option.
    QTest::newRow("negative after --") << QStringList{u"--"_s, u"-5"_s} << u"负伍元零角零分"_s;
    QTest::newRow("letters") << QStringList{u"abc"_s} << QString();
    // Thousands separators are refused, and so is 10^12, which is beyond the accepted range.
    QTest::newRow("separator") << QStringList{u"1,000"_s} << QString();
    QTest::newRow("10^12") << QStringList{u"1000000000000"_s} << QString();
    // Exactly one amount is required: none and two are both refused.
    QTest::newRow("no amount") << QStringList() << QString();
    QTest::newRow("two amounts") << QStringList{u"1"_s, u"2"_s} << QString();
}

void TestCli::capitals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, line);

    // The output is compared whole, newline included, so nothing extra may be printed.
    const Run r = cli(QStringList{u"capitals"_s} + args);
    if (!line.isEmpty()) {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, line + u'\n');
        QCOMPARE(r.err, QString());
    } else {
        // A refusal is any positive exit code, with empty standard output and a single
        // newline-terminated line on standard error.
        QVERIFY(r.exitCode > 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY(r.err.endsWith(u'\n'));
    }
}

void TestCli::config()
{
    // The leading zeros must survive the write, so the value is stored and read back as text, not
    // as a number.
    QCOMPARE(cli({u"--user"_s, u"admin"_s, u"config"_s, u"set"_s, u"Main"_s, u"ReceiptNOBeginNum"_s, u"0000001"_s})
                 .exitCode,
             0);
    // The section and key are written in lower case here and still find the value, so lookup
    // ignores letter case.
    Run r = cli({u"config"_s, u"get"_s, u"main"_s, u"receiptnobeginnum"_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"0000001\n"_s);

    // A non-ASCII value must come back from Config.ini unchanged.
    QCOMPARE(cli({u"config"_s, u"set"_s, u"Main"_s, u"CurrentLanguage"_s, u"简体中文"_s}).exitCode, 0);
    r = cli({u"config"_s, u"get"_s, u"Main"_s, u"CurrentLanguage"_s});
    QCOMPARE(r.out, u"简体中文\n"_s);
    QCOMPARE(r.exitCode, 0);

    // An absent key is an error with nothing on standard output, not an empty line.
    r = cli({u"config"_s, u"get"_s, u"Main"_s, u"NoSuchKey"_s});
    QVERIFY(r.exitCode > 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err.count(u'\n'), 1);

    // A key with no value is refused, and the file check below confirms the key was not written.
    r = cli({u"config"_s, u"set"_s, u"Main"_s, u"OnlyKey"_s});
    QVERIFY(r.exitCode > 0);
    QCOMPARE(r.err.count(u'\n'), 1);

    // Reads the raw file: the earlier value appears as key=value, and the refused set left no
    // trace.
    const QByteArray ini = testing::readBytes(dataDir() + u"/Config.ini"_s);
    QVERIFY(ini.contains("ReceiptNOBeginNum=0000001"));
    QVERIFY(!ini.contains("OnlyKey"));

    // The server's password is stored as the settings window stores it: scrambled, in a
    // file its owner alone reads, even one that others could read before.
    const QString path = dataDir() + u"/Config.ini"_s;
    // The file is first opened to group and others, so the final check proves that storing the
    // password closes it, not that it was closed already.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    const QString password = u"geheim 密码"_s;
    const QStringList set = {u"--user"_s, u"admin"_s, u"config"_s, u"set"_s};
    // Two spellings of the section name are used, and readServerSettings must find both values,
    // the password and the user ID.
    QCOMPARE(cli(set + QStringList{u"sqlserver"_s, u"password"_s, password}).exitCode, 0);
    QCOMPARE(cli(set + QStringList{u"SqlServer"_s, u"UserID"_s, u"desk1"_s}).exitCode, 0);
    QVERIFY(!QString::fromUtf8(testing::readBytes(path)).contains(password));
    const ServerSettings server = readServerSettings(path);
    QCOMPARE(server.password, password);
    QCOMPARE(server.userId, u"desk1"_s);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    // Every read and write bit for group and others must be cleared, including the ones set above.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
}

void TestCli::backupAndRestore()
{
    // Matches the end of the printed path: Data_, the date and time parts separated by full-width
    // colons, then .bak and the newline.
    static const QRegularExpression name(u"/Data_\\d{4}_\\d\\d_\\d\\d_\\d\\d：\\d\\d：\\d\\d\\.bak\n$"_s);
    const QString folder = m_data.path(u"cli-backups"_s);
    // The --to folder does not exist yet; backup creates it and prints the full path of the new
    // file.
    Run r = cli({u"backup"_s, u"--to"_s, folder});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(name.match(r.out).hasMatch(), qPrintable(r.out));
    // Dropping the newline leaves the backup's path, which the restore at the end uses.
    const QString backup = r.out.trimmed();
    QVERIFY(backup.startsWith(folder + u'/'));
    QVERIFY(QFileInfo(backup).isFile());

    // Without --to the setting names the folder.
    const QString configured = m_data.path(u"configured"_s);
    // The configured folder does not exist either, and the output must start with its path.
    QCOMPARE(cli({u"config"_s, u"set"_s, u"Main"_s, u"DatabaseBackupPath"_s, configured}).exitCode, 0);
    r = cli({u"backup"_s});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(configured + u'/'), qPrintable(r.out));

    // A backup folder whose parent is missing fails.
    r = cli({u"backup"_s, u"--to"_s, m_data.path(u"no/parent"_s)});
    // Creating a folder whose parent is missing is not attempted; the command fails with the usual
    // single error line.
    QVERIFY(r.exitCode > 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err.count(u'\n'), 1);

    // A file that is no database is refused and the database stays.
    const QString bad = m_data.path(u"bad.bak"_s);
    QVERIFY(testing::writeBytes(bad, "this is not a database"));
    // The bytes of Data.mdb are taken before the restore, so comparing them afterwards proves the
    // refused restore changed nothing.
    const QByteArray dbBefore = testing::readBytes(dataDir() + u"/Data.mdb"_s);
    r = cli({u"--user"_s, u"admin"_s, u"restore"_s, bad});
    QVERIFY(r.exitCode > 0);
    QCOMPARE(r.err.count(u'\n'), 1);
    QCOMPARE(testing::readBytes(dataDir() + u"/Data.mdb"_s), dbBefore);
    // A backup file that does not exist gives exit code exactly 1.
    QCOMPARE(cli({u"--user"_s, u"admin"_s, u"restore"_s, m_data.path(u"missing.bak"_s)}).exitCode, 1);

    // Restoring the real backup prints nothing on standard error, and check afterwards confirms
    // the database opens.
    r = cli({u"--user"_s, u"admin"_s, u"restore"_s, backup});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, QString());
    QCOMPARE(cli({u"check"_s}).exitCode, 0);
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("withDataDir");

    // Every row must fail with a positive exit code and empty standard output. Only a non-empty
    // error message is required, not a single line.
    QTest::newRow("no command") << QStringList() << true;
    QTest::newRow("unknown command") << QStringList{u"explode"_s} << true;
    // With no --data-dir in front, --nope is the very first argument the program meets.
    QTest::newRow("unknown option") << QStringList{u"--nope"_s, u"init"_s} << false;
    QTest::newRow("init with arguments") << QStringList{u"init"_s, u"x"_s} << true;
    // --to is given with no value after it.
    QTest::newRow("backup without folder") << QStringList{u"backup"_s, u"--to"_s} << true;
    QTest::newRow("restore without file") << QStringList{u"restore"_s} << true;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(bool, withDataDir);
    const Run r = cli(args, withDataDir);
    QVERIFY(r.exitCode > 0);
    QCOMPARE(r.out, QString());
    QVERIFY(!r.err.isEmpty());
}

void TestCli::commandHelp_data()
{
    QTest::addColumn<QString>("command");
    // One row per command name, each checked for its own help text.
    for (const char *c : {"init", "check", "capitals", "config", "backup", "restore", "receipt", "export", "print",
                          "demo", "catalogue", "item", "student", "import", "stats", "layout"})
        QTest::newRow(c) << QString::fromLatin1(c);
}

// Every command explains itself, and asking for that changes nothing.
void TestCli::commandHelp()
{
    QFETCH(QString, command);
    // The Data folder inside this temporary directory is never created, so if it appears, --help
    // did real work.
    QTemporaryDir dir;
    const QString data = dir.filePath(u"Data"_s);
    // runCli is called directly, so the shared cli-data folder is not involved.
    const Run r = runCli({u"--data-dir"_s, data, command, u"--help"_s});
    QCOMPARE(r.exitCode, 0);
    // The help starts with a usage line naming the program, the optional --data-dir and the
    // command, and it also lists the command on an indented line.
    QVERIFY2(r.out.startsWith(u"usage: lirvane-cli [--data-dir DIR] "_s + command), qPrintable(r.out));
    QVERIFY2(r.out.contains(u"\n  "_s + command), qPrintable(r.out));
    // Any command whose usage shows [FILTER] must also explain the filter options, including
    // --today.
    if (r.out.contains(u"[FILTER]"_s))
        QVERIFY(r.out.contains(u"FILTER: --today"_s));
    QVERIFY(!QFileInfo::exists(data));
}

void TestCli::receiptAddShowPrint()
{
    // The folder already exists from earlier slots, and init is safe to repeat on it.
    QCOMPARE(cli({u"init"_s}).exitCode, 0);
    // Num and Price are given both as JSON numbers and as strings, and one line has no
    // ProductUnit, so the command must accept both forms. The receipt number contains an
    // apostrophe, which must pass through unaltered.
    const QByteArray json = R"({"ReceiptNO": "R'01", "ReceiptDate": "2026-03-05 14:07:09", "StudentNO": "S1",
        "StudentName": "张三", "PayType": "现金",
        "lines": [{"Code": "A01", "ProductName": "钢琴课", "ProductUnit": "节", "Num": 3, "Price": "25.00"},
                  {"Code": "B02", "ProductName": "教材", "Num": "1", "Price": 1159.5, "Remark": "书"}]})";
    // The JSON goes in on standard input, and the program answers with the stored receipt number.
    const Run add = cli({u"receipt"_s, u"add"_s}, true, json);
    QCOMPARE(add.err, QString());
    QCOMPARE(add.exitCode, 0);
    QCOMPARE(add.out, u"R'01\n"_s);

    const Run show = cli({u"receipt"_s, u"show"_s, u"R'01"_s});
    QCOMPARE(show.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(show.out.toUtf8()).object();
    // 3 × 25.00 = 75.00, and 1 × 1159.5 = 1159.50, which adds up to 1234.50. The total is given
    // with two decimals and in the same capital form as the capitals command.
    QCOMPARE(o.value(u"Total"_s).toString(), u"1234.50"_s);
    QCOMPARE(o.value(u"TotalBig"_s).toString(), u"壹仟贰佰叁拾肆元伍角零分"_s);
    QCOMPARE(o.value(u"TotalBig6"_s).toString(), u"壹"_s);
    QCOMPARE(o.value(u"ReceiptDate"_s).toString(), u"2026-03-05 14:07:09"_s);
    const QJsonArray lines = o.value(u"lines"_s).toArray();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).toObject().value(u"SubTotal"_s).toString(), u"75.00"_s);
    // Detail lines are numbered from 1, so the second line carries index 2.
    QCOMPARE(lines.at(1).toObject().value(u"index"_s).toInt(), 2);
    QCOMPARE(lines.at(1).toObject().value(u"SubTotal7"_s).toString(), u"￥"_s);

    // The same receipt through the default layout into a PDF.
    const QString pdf = m_data.path(u"r.pdf"_s);
    // The layout is named by its template; print draws the receipt into the PDF at pdf.
    const Run print = cli({u"print"_s, u"--receipt"_s, u"R'01"_s, u"--template"_s, u"三等分（固定行数）"_s, u"--pdf"_s, pdf});
    QCOMPARE(print.exitCode, 0);
    // Needs pdftotext on the path. Its text output proves the student's name and the product's
    // name were drawn as extractable text.
    QProcess text;
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    // Waits at most 60 seconds for the conversion to finish.
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(u"张三"_s) && printed.contains(u"钢琴课"_s), qPrintable(printed));

    // An unknown receipt number gives exit code exactly 1.
    QCOMPARE(cli({u"print"_s, u"--receipt"_s, u"nope"_s, u"--pdf"_s, pdf}).exitCode, 1);
}

void TestCli::receiptAddRefuses_data()
{
    QTest::addColumn<QByteArray>("input");
    // Each row must be refused before anything is stored.
    QTest::newRow("not JSON") << QByteArray("receipt");
    QTest::newRow("an array") << QByteArray("[]");
    QTest::newRow("quantity not a number") << QByteArray(R"({"lines": [{"Num": "three", "Price": "1"}]})");
    // A comma used as the decimal separator does not count as a number.
    QTest::newRow("price not a number") << QByteArray(R"({"lines": [{"Num": 1, "Price": "1,5"}]})");
    QTest::newRow("bad date") << QByteArray(R"({"ReceiptDate": "5 March"})");
    QTest::newRow("field of the wrong kind") << QByteArray(R"({"StudentName": ["a"]})");
}

void TestCli::receiptAddRefuses()
{
    QFETCH(QByteArray, input);
    QCOMPARE(cli({u"init"_s}).exitCode, 0);
    // The snapshot is taken after init, so only the refused add could have changed the file.
    const QByteArray before = testing::readBytes(dataDir() + u"/Config.ini"_s);
    const Run r = cli({u"receipt"_s, u"add"_s}, true, input);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(testing::readBytes(dataDir() + u"/Config.ini"_s), before); // the number did not advance
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
