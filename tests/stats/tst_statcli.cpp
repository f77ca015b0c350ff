// lirvane-cli stats: the same statistics for scripts, as text and JSON.
#include "clirunner.h"
#include "statfixture.h"

#include "../core/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lirvane;

// Each test runs the stats command of the command-line tool as a separate process against one
// shared data folder. It checks exit codes, stdout in TSV and JSON form, and stderr for refused
// arguments.
class TestStatCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void receiptsJson();
    void salesJson();
    void tsv();
    void refused_data();
    void refused();
    void numberLetterCase();

private:
    // Every call gets "--data-dir <fixture path> stats" in front of the test's own arguments. For
    // example, stats({"sales"}) runs the tool with --data-dir <path> stats sales.
    CliRun stats(const QStringList &args)
    {
        return runCli(QStringList{QStringLiteral("--data-dir"), m_fixture.path(), QStringLiteral("stats")} +
                      args);
    }
    // Started once in initTestCase and shared by every test slot; its path is the data directory
    // each run points at.
    testing::DataFolderFixture m_fixture;
};

void TestStatCli::initTestCase()
{
    // The folder has to exist before fill() writes the shared receipts into it.
    m_fixture.start();
    statfixture::fill();
    Database::instance().close(); // the tool opens the file itself
}

void TestStatCli::receiptsJson()
{
    // February with both ends given; a004 is dated 2024-02-29 23:59:59, so finding it shows that
    // --to takes in the whole last day.
    const CliRun r =
        stats({QStringLiteral("receipts"), QStringLiteral("--from"), QStringLiteral("2024-02-01"),
               QStringLiteral("--to"), QStringLiteral("2024-02-29"), QStringLiteral("--format"),
               QStringLiteral("json")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(o.value(QStringLiteral("count")).toInt(), 3);
    // The total arrives as a formatted string with two decimals, not as a JSON number, so it is
    // compared as text.
    QCOMPARE(o.value(QStringLiteral("total")).toString(), QStringLiteral("236.06"));
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 3);
    const QJsonObject first = rows.at(0).toObject();
    QCOMPARE(first.value(QStringLiteral("ReceiptNO")).toString(), QStringLiteral("a004"));
    QCOMPARE(first.value(QStringLiteral("Total")).toString(), QStringLiteral("35.55"));
    QCOMPARE(first.value(QStringLiteral("PayType")).toString(), QStringLiteral("支付宝"));
    QCOMPARE(first.value(QStringLiteral("Remark")).toString(), QStringLiteral("备注a004"));

    // Every filter has to hold at once. "a00" matches as a substring without regard to ASCII case,
    // and the pay type and names cut the result down to the single receipt A001.
    const CliRun combined =
        stats({QStringLiteral("receipts"), QStringLiteral("--no"), QStringLiteral("a00"),
               QStringLiteral("--paytype"), QStringLiteral("现金"), QStringLiteral("--accountant"),
               QStringLiteral("李会计"), QStringLiteral("--recheck"), QStringLiteral("赵复核"),
               QStringLiteral("--cashier"), QStringLiteral("孙出纳"), QStringLiteral("--format"),
               QStringLiteral("json")});
    QCOMPARE(combined.exitCode, 0);
    const QJsonObject c = QJsonDocument::fromJson(combined.out.toUtf8()).object();
    QCOMPARE(c.value(QStringLiteral("count")).toInt(), 1);
    QCOMPARE(c.value(QStringLiteral("rows"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .value(QStringLiteral("ReceiptNO"))
                 .toString(),
             QStringLiteral("A001"));
}

void TestStatCli::salesJson()
{
    // With no conditions, all seven detail lines are counted. The quantity keeps only the decimals
    // it needs (21.5), while amounts always show two.
    const CliRun r = stats({QStringLiteral("sales"), QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(o.value(QStringLiteral("count")).toInt(), 7);
    QCOMPARE(o.value(QStringLiteral("quantity")).toString(), QStringLiteral("21.5"));
    QCOMPARE(o.value(QStringLiteral("total")).toString(), QStringLiteral("1348.40"));
    const QJsonObject first = o.value(QStringLiteral("rows")).toArray().at(0).toObject();
    // The first row is the group with the largest amount, 10 × 100.00 = 1000.00.
    QCOMPARE(first.value(QStringLiteral("ProductName")).toString(), QStringLiteral("书法班"));
    QCOMPARE(first.value(QStringLiteral("ProductUnit")).toString(), QStringLiteral("期"));
    QCOMPARE(first.value(QStringLiteral("Num")).toString(), QStringLiteral("10"));
    QCOMPARE(first.value(QStringLiteral("Price")).toString(), QStringLiteral("100.00"));
    QCOMPARE(first.value(QStringLiteral("SubTotal")).toString(), QStringLiteral("1000.00"));
}

void TestStatCli::tsv()
{
    // Leaving out --format gives tab-separated text: a header line, one line per receipt and a
    // closing summary line.
    const CliRun r =
        stats({QStringLiteral("receipts"), QStringLiteral("--cashier"), QStringLiteral("周出纳")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 4 = header + the two receipts of this cashier + the summary line.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0),
             QStringLiteral("ReceiptNO\tReceiptDate\tPayType\tAccountant\tRecheck\tCashier\tTotal\tRemark"));
    // Dates are written with seconds.
    QVERIFY(lines.at(1).startsWith(QLatin1String("a004\t2024-02-29 23:59:59\t")));
    QCOMPARE(lines.at(3), QStringLiteral("count=2\ttotal=35.56"));
}

void TestStatCli::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Splits on single spaces so each row reads like a command line; no argument in these rows can
    // contain a space.
    const auto l = [](const char *text) { return QString::fromUtf8(text).split(QLatin1Char(' ')); };
    QTest::newRow("no kind") << QStringList() << QStringLiteral("usage");
    QTest::newRow("unknown kind") << l("students") << QStringLiteral("usage");
    QTest::newRow("from alone") << l("receipts --from 2024-01-01") << QStringLiteral("go together");
    QTest::newRow("to before from") << l("sales --from 2024-02-01 --to 2024-01-01")
                                    << QStringLiteral("before");
    // 2024-02-30 does not exist, so the date fails to parse even though its format is right.
    QTest::newRow("bad date") << l("sales --from 2024-02-30 --to 2024-03-01") << QStringLiteral("yyyy-MM-dd");
    QTest::newRow("no value") << l("receipts --paytype") << QStringLiteral("wants a value");
    QTest::newRow("twice") << l("receipts --no A --no B") << QStringLiteral("twice");
    QTest::newRow("format") << l("receipts --format xml") << QStringLiteral("tsv or json");
    QTest::newRow("unknown option") << l("receipts --today") << QStringLiteral("unknown option");
}

void TestStatCli::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun r = stats(args);
    // A refused call exits with 1, explains itself on stderr and writes nothing to stdout.
    QCOMPARE(r.exitCode, 1);
    // On failure, the actual stderr text is printed.
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}


// --no compares ASCII letters without case and every other letter as written, on both
// backends.
void TestStatCli::numberLetterCase()
{
    QString error;
    // The mixed-script receipts are added through an in-process connection, which is closed again
    // before the tool runs. Afterwards the connection is reopened to drop them, so that later
    // tests see only the original data.
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    statfixture::addMixedScript();
    Database::instance().close();
    // Each pair holds a search text and the single receipt number it must find. For example,
    // "MÜLLER" finds MÜLLER-1 but not müller-2, because Ü and ü are not folded together.
    const std::pair<const char *, const char *> cases[] = {
        {"MÜLLER", "MÜLLER-1"}, {"müller", "müller-2"}, {"ＡＢＣ", "ＡＢＣ3"}, {"ａｂｃ", "ａｂｃ4"},
        {"ÄRGER", "Ärger5"},    {"ärger", "ärger6"},    {"Ω", "Ω7"},       {"ω", "ω8"}};
    for (const auto &[text, number] : cases) {
        // Limited to 2021, so each search has to return exactly one row.
        const CliRun r = stats({QStringLiteral("receipts"), QStringLiteral("--from"), QStringLiteral("2021-01-01"),
                                QStringLiteral("--to"), QStringLiteral("2021-12-31"), QStringLiteral("--no"),
                                QString::fromUtf8(text), QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(r.exitCode, 0);
        const QJsonArray rows =
            QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toObject().value(QStringLiteral("ReceiptNO")).toString(), QString::fromUtf8(number));
    }
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    statfixture::dropMixedScript();
    Database::instance().close();
}

QTEST_GUILESS_MAIN(TestStatCli)
#include "tst_statcli.moc"
