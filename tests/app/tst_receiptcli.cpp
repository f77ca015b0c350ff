// lirvane-cli receipt list and export receipts, run as a script would run them.
#include "appfixture.h"
#include "clirunner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace lirvane;

using Run = CliRun;

// Runs the command-line tool as a separate process against one fixture built in initTestCase, so
// every test reads the same four receipts.
class TestReceiptCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_fx.reset(); }

    void list_data();
    void list();
    void json();
    void exportCsv();
    void refused_data();
    void refused();

private:
    Run cli(const QStringList &args) const;
    std::unique_ptr<AppFixture> m_fx;
};

void TestReceiptCli::initTestCase()
{
    // LIRVANE_CLI_PATH names the tool's binary; the path is the failure message when it cannot be
    // run.
    QVERIFY2(QFileInfo(QString::fromUtf8(LIRVANE_CLI_PATH)).isExecutable(), LIRVANE_CLI_PATH);
    m_fx = std::make_unique<AppFixture>();
    const QDate today = QDate::currentDate();
    // Four receipts with the same Total placed on date edges: C1 at the last second of a leap day,
    // C2 at the first second of the day after it, C3 at the last second of today and C4 at the
    // first second of tomorrow. C1 and C4 have phones holding 138, C1's address has a tab and C2's
    // an apostrophe.
    const struct
    {
        const char *number;
        QString date;
        const char *phone;
        const char *address;
    } receipts[] = {
        {"C1", QStringLiteral("2024-02-29 23:59:59"), "13800001111", "朝阳区\t3号"},
        {"C2", QStringLiteral("2024-03-01 00:00:00"), "", "O'Brien Street"},
        {"C3", today.toString(QStringLiteral("yyyy-MM-dd 23:59:59")), "", ""},
        {"C4", today.addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00")), "0138", ""},
    };
    for (const auto &r : receipts)
        AppFixture::exec(
            QStringLiteral(
                "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentPhone, Address, Total) "
                "VALUES (:no, :date, :phone, :address, '12.5')"),
            {{QStringLiteral("no"), QString::fromUtf8(r.number)},
             {QStringLiteral("date"), r.date},
             {QStringLiteral("phone"), QString::fromUtf8(r.phone)},
             {QStringLiteral("address"), QString::fromUtf8(r.address)}});
    // The tool opens the database itself.
    Database::instance().close();
}

Run TestReceiptCli::cli(const QStringList &args) const
{
    // --data-dir points the tool at the fixture's data folder; runCli returns the exit code and
    // both output streams.
    return runCli(QStringList{QStringLiteral("--data-dir"), DataFolder::dir()} + args);
}

void TestReceiptCli::list_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("numbers");
    // With no options every receipt is listed, highest receipt number first.
    QTest::newRow("all, newest number first") << QStringList()
                                              << QStringList{QStringLiteral("C4"), QStringLiteral("C3"),
                                                             QStringLiteral("C2"), QStringLiteral("C1")};
    // C3 at 23:59:59 today is in and C4 at 00:00:00 tomorrow is out, so the day ends inclusively
    // at its last second.
    QTest::newRow("today") << QStringList{QStringLiteral("--today")} << QStringList{QStringLiteral("C3")};
    // A range whose start and end are the same day still takes that day's last second.
    QTest::newRow("one day") << QStringList{QStringLiteral("--from"), QStringLiteral("2024-02-29"),
                                            QStringLiteral("--to"), QStringLiteral("2024-02-29")}
                             << QStringList{QStringLiteral("C1")};
    QTest::newRow("from only") << QStringList{QStringLiteral("--from"), QStringLiteral("2024-03-01")}
                               << QStringList{QStringLiteral("C4"), QStringLiteral("C3"),
                                              QStringLiteral("C2")};
    // The search matches the phone column, which excludes C2 and C3.
    QTest::newRow("search") << QStringList{QStringLiteral("--search"), QStringLiteral("138")}
                            << QStringList{QStringLiteral("C4"), QStringLiteral("C1")};
    // The --to bound drops the later-dated C4 and leaves C1.
    QTest::newRow("search and dates") << QStringList{QStringLiteral("--search"), QStringLiteral("138"),
                                                     QStringLiteral("--to"), QStringLiteral("2024-12-31")}
                                      << QStringList{QStringLiteral("C1")};
    // An apostrophe as the search text must match C2's address as plain text.
    QTest::newRow("quote") << QStringList{QStringLiteral("--search"), QStringLiteral("'")}
                           << QStringList{QStringLiteral("C2")};
}

void TestReceiptCli::list()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, numbers);
    const Run r = cli(QStringList{QStringLiteral("receipt"), QStringLiteral("list")} + args);
    QCOMPARE(r.exitCode, 0);
    // Tab-separated output: a header line, then one line per receipt.
    QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(
        lines.takeFirst().split(QLatin1Char('\t')).mid(0, 3),
        (QStringList{QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"), QStringLiteral("Total")}));
    QStringList listed;
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 26); // Voided and VoidReason at the end
        // The stored 12.5 is printed with two decimals.
        QCOMPARE(fields.at(2), QStringLiteral("12.50"));
        listed.append(fields.first());
    }
    QCOMPARE(listed, numbers);
}

void TestReceiptCli::json()
{
    const Run r = cli({QStringLiteral("receipt"), QStringLiteral("list"), QStringLiteral("--search"),
                       QStringLiteral("朝阳"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 0);
    // JSON output is one array holding an object per receipt.
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(list.size(), 1);
    const QJsonObject o = list.first().toObject();
    QCOMPARE(o[u"ReceiptNO"].toString(), QStringLiteral("C1"));
    // The tab inside the address survives in JSON, where it would split a TSV field.
    QCOMPARE(o[u"Address"].toString(), QStringLiteral("朝阳区\t3号"));
    QCOMPARE(o[u"Total"].toString(), QStringLiteral("12.50"));
    QCOMPARE(o.size(), 27); // ID, the 24 columns, Voided and VoidReason
    // The default true means a missing Voided key fails the check.
    QCOMPARE(o[u"Voided"].toBool(true), false);
}

void TestReceiptCli::exportCsv()
{
    const QString path = m_fx->path(QStringLiteral("收据.csv"));
    const Run r =
        cli({QStringLiteral("export"), QStringLiteral("receipts"), path, QStringLiteral("--month")});
    QCOMPARE(r.exitCode, 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the UTF-8 byte order mark and uses CRLF line ends; both are stripped
    // before the lines are split.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("序号,收据编号,开单日期,合计金额")),
             qPrintable(lines.value(0)));
    // --month covers the current month: C3 (today) is always in it, while C4 (tomorrow) is in it
    // only if tomorrow falls in the same month, so on a month's last day expected is 1 and on
    // other days 2.
    const int expected = QDate::currentDate().month() == QDate::currentDate().addDays(1).month() ? 2 : 1;
    QCOMPARE(lines.size(), 1 + expected);
    // Data rows are numbered from 1, followed by a receipt number that starts with C.
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("1,C")), qPrintable(lines.value(1)));
}

void TestReceiptCli::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("two ranges") << QStringList{QStringLiteral("--today"), QStringLiteral("--month")}
                                << QStringLiteral("cannot be combined");
    QTest::newRow("bad date") << QStringList{QStringLiteral("--from"), QStringLiteral("2024-2-1")}
                              << QStringLiteral("yyyy-MM-dd");
    QTest::newRow("to before from") << QStringList{QStringLiteral("--from"), QStringLiteral("2024-03-02"),
                                                   QStringLiteral("--to"), QStringLiteral("2024-03-01")}
                                    << QStringLiteral("is before");
    QTest::newRow("missing value") << QStringList{QStringLiteral("--search")}
                                   << QStringLiteral("wants a value");
    QTest::newRow("format") << QStringList{QStringLiteral("--format"), QStringLiteral("xml")}
                            << QStringLiteral("tsv or json");
    QTest::newRow("export format") << QStringList{QStringLiteral("export"), QStringLiteral("receipts"),
                                                  QStringLiteral("out.txt")}
                                   << QStringLiteral(".xlsx, .docx, .html or .csv");
    QTest::newRow("export without file")
        << QStringList{QStringLiteral("export"), QStringLiteral("receipts")} << QStringLiteral("usage:");
}

void TestReceiptCli::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Rows that do not begin with export are options of receipt list, so that command is put in
    // front.
    if (args.first() != QLatin1String("export"))
        args = QStringList{QStringLiteral("receipt"), QStringLiteral("list")} + args;
    const Run r = cli(args);
    // A refused call exits with 1, prints nothing to standard output and names the problem on
    // standard error.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// Only processes and files are involved, so no GUI application is created.
QTEST_GUILESS_MAIN(TestReceiptCli)
#include "tst_receiptcli.moc"
