/*
 * Tests the sample-data filler. On an empty database it writes 20 items, 50 students and 200
 * receipts dated within two months before a given day, and a second run is refused without writing
 * anything. This is checked once through DemoData directly and once by running the command line
 * twice on a new data folder.
 */
#include "demodata.h"
#include "testsupport.h"

#include "clirunner.h"

#include <QSqlQuery>
#include <QtTest>

using namespace lirvane;

namespace {

// Returns the first column of the first row, or -1 when the query could not run or gave no row, so
// a failure never looks like a count of zero.
qint64 count(const char *sql)
{
    auto q = GetQuery(QString::fromLatin1(sql));
    return q && q->next() ? q->value(0).toLongLong() : -1;
}

} // namespace

class TestDemoData : public QObject
{
    Q_OBJECT

private slots:
    void fillsAnEmptyDatabaseOnce()
    {
        testing::DataFolderFixture fx;
        fx.start();
        QVERIFY(DemoData::databaseIsEmpty());
        // A fixed day makes the window exact: the bounds below run from 2026-10-13 up to the end
        // of 2026-12-13.
        const QDate today(2026, 12, 13);
        DemoData::Summary summary;
        QString error;
        QVERIFY2(DemoData::fillSampleSchool(today, &summary, &error), qPrintable(error));
        QCOMPARE(summary.items, 20);
        QCOMPARE(summary.students, 50);
        QCOMPARE(summary.receipts, 200);
        QCOMPARE(count("SELECT count(*) FROM tb_ReceiptMain"), 200);
        QCOMPARE(count("SELECT count(*) FROM tb_Product"), 20);
        QCOMPARE(count("SELECT count(*) FROM tb_PayType"), 4);
        // Every receipt lies within the two months before the day, and its total is the
        // sum of its lines.
        QCOMPARE(count("SELECT count(*) FROM tb_ReceiptMain WHERE ReceiptDate < '2026-10-13' "
                       "OR ReceiptDate >= '2026-12-14'"),
                 0);
        // The 0.001 tolerance absorbs rounding between the stored total and the summed line
        // subtotals.
        QCOMPARE(count("SELECT count(*) FROM tb_ReceiptMain m WHERE abs(m.Total - (SELECT sum(d.SubTotal) "
                       "FROM tb_ReceiptDetail d WHERE d.ReceiptNO = m.ReceiptNO)) > 0.001"),
                 0);
        // lower() counts numbers that differ only in letter case as one, so 200 means every number
        // is unique regardless of case.
        QCOMPARE(count("SELECT count(DISTINCT lower(ReceiptNO)) FROM tb_ReceiptMain"), 200);

        // A second run would mix made-up receipts into real ones: refused, nothing written.
        QVERIFY(!DemoData::databaseIsEmpty());
        QVERIFY(!DemoData::fillSampleSchool(today, &summary, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(count("SELECT count(*) FROM tb_ReceiptMain"), 200);
        QCOMPARE(count("SELECT count(*) FROM tb_PayType"), 4);
    }

    void commandLine()
    {
        // The Data subfolder does not exist yet, so the first demo run starts from an empty
        // database.
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("Data"));
        CliRun r = runCli({QStringLiteral("--data-dir"), data, QStringLiteral("demo")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("200")));
        r = runCli({QStringLiteral("--data-dir"), data, QStringLiteral("receipt"), QStringLiteral("list"),
                    QStringLiteral("--format"), QStringLiteral("tsv")});
        QCOMPARE(r.exitCode, 0);
        // This count assumes every TSV line, the last one included, ends in a newline.
        QCOMPARE(r.out.count(QLatin1Char('\n')), 201); // header and 200 receipts
        r = runCli({QStringLiteral("--data-dir"), data, QStringLiteral("demo")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("空数据库")));
    }
};

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
