// The statistics runs over a real database: which receipts each condition picks, the order,
// the exact totals, the sales grouping and the chart series.
#include "statfixture.h"
#include "statistics.h"

#include "../core/testsupport.h"

#include <QAbstractItemModelTester>

using namespace lirvane;

// Needed so that StatConditions can be used as a QTest data column in receiptConditions_data.
Q_DECLARE_METATYPE(lirvane::StatConditions)

namespace {

// Builds a condition with only the date range switched on; both ends are whole days and both are
// included, as the rows below show.
StatConditions days(int y1, int m1, int d1, int y2, int m2, int d2)
{
    StatConditions c;
    c.useDates = true;
    c.from = QDate(y1, m1, d1);
    c.to = QDate(y2, m2, d2);
    return c;
}

// Reads the receipt numbers in the model's row order, so comparing them checks both which receipts
// were picked and the order they come in.
QStringList numbers(const ReceiptStatModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.append(m.receiptNO(r));
    return out;
}

} // namespace

// Each test runs the statistics models and the series functions against the receipts that fill()
// writes. Every expected count, order and total below is worked out from that data.
class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void receiptConditions_data();
    void receiptConditions();
    void numberLetterCase_data();
    void numberLetterCase();
    void refusedRange();
    void rowsAndHeaders();
    void salesGrouping();
    void salesConditions();
    void exactTotals();
    void receiptLines();
    void periodSeries();
    void payTypeSeries();
    void itemSeries();

private:
    // Shared by all tests; fill() runs once, and tests that add rows remove them again.
    testing::DataFolderFixture m_fixture;
};

void TestStatistics::initTestCase()
{
    // Sets the default locale to C so that any locale-dependent formatting in the code under test
    // gives the same text on every machine.
    QLocale::setDefault(QLocale::c());
    m_fixture.start();
    statfixture::fill();
}

// Each row gives a set of conditions, the receipt numbers it must produce in order, and the total
// formatted with two decimals.
void TestStatistics::receiptConditions_data()
{
    QTest::addColumn<StatConditions>("conditions");
    QTest::addColumn<QStringList>("expected"); // newest first
    QTest::addColumn<QString>("total");

    // Split with SkipEmptyParts, so list("") gives an empty list.
    const auto list = [](const char *text) {
        return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    // With no conditions, all six receipts are listed, newest first; B006 from December 2023 comes
    // last. 1348.40 equals the sales total of the detail lines.
    QTest::newRow("none") << StatConditions() << list("B005 a004 A003 A002 A001 B006")
                          << QStringLiteral("1348.40");
    QTest::newRow("february, both ends whole days")
        << days(2024, 2, 1, 2024, 2, 29) << list("a004 A003 A002") << QStringLiteral("236.06");
    QTest::newRow("one day") << days(2024, 2, 1, 2024, 2, 1) << list("A002") << QStringLiteral("200.50");
    QTest::newRow("last second of a day")
        << days(2024, 1, 31, 2024, 1, 31) << list("A001") << QStringLiteral("100.00");
    // A001 100.00 + B006 12.34 = 112.34.
    QTest::newRow("across the year") << days(2023, 12, 1, 2024, 1, 31) << list("A001 B006")
                                     << QStringLiteral("112.34");
    QTest::newRow("no days") << days(2022, 1, 1, 2022, 12, 31) << QStringList() << QStringLiteral("0.00");

    StatConditions c;
    c.receiptNO = QStringLiteral("a00");
    // The lowercase a004 matches too: 236.06 for February + 100.00 for A001 = 336.06.
    QTest::newRow("number contains, case ignored")
        << c << list("a004 A003 A002 A001") << QStringLiteral("336.06");
    // % and _ are matched literally; no receipt number contains them, so no rows are returned.
    c.receiptNO = QStringLiteral("%");
    QTest::newRow("number: % is no wildcard") << c << QStringList() << QStringLiteral("0.00");
    c.receiptNO = QStringLiteral("_00");
    QTest::newRow("number: _ is no wildcard") << c << QStringList() << QStringLiteral("0.00");

    // c is reused between rows, so it is reset here to test one condition at a time.
    c = {};
    c.payType = QStringLiteral("现金");
    QTest::newRow("payment method") << c << list("B005 A003 A001") << QStringLiteral("1100.01");
    c = {};
    c.accountant = QStringLiteral("王会计");
    QTest::newRow("accountant") << c << list("a004 A003") << QStringLiteral("35.56");
    c = {};
    c.recheck = QStringLiteral("钱复核");
    QTest::newRow("re-checker") << c << list("a004 A002") << QStringLiteral("236.05");
    c = {};
    c.cashier = QStringLiteral("吴出纳");
    QTest::newRow("cashier") << c << list("B006") << QStringLiteral("12.34");
    c = {};
    c.payType = QStringLiteral("现");
    // "现" is only a prefix of "现金"; pay types and names match only when they are equal.
    QTest::newRow("names are equal, not contained") << c << QStringList() << QStringLiteral("0.00");

    c = days(2024, 2, 1, 2024, 2, 29);
    c.payType = QStringLiteral("现金");
    c.accountant = QStringLiteral("王会计");
    c.recheck = QStringLiteral("赵复核");
    c.cashier = QStringLiteral("周出纳");
    // The number condition is a substring match, so "003" finds A003.
    c.receiptNO = QStringLiteral("003");
    QTest::newRow("all combined") << c << list("A003") << QStringLiteral("0.01");
    // Changing only the cashier leaves nothing, which shows the conditions are joined by AND.
    c.cashier = QStringLiteral("孙出纳");
    QTest::newRow("combined, one fails") << c << QStringList() << QStringLiteral("0.00");
}

void TestStatistics::receiptConditions()
{
    QFETCH(StatConditions, conditions);
    QFETCH(QStringList, expected);
    QFETCH(QString, total);
    ReceiptStatModel model;
    QString error;
    // run() returns false and fills error when it fails.
    QVERIFY2(model.run(conditions, &error), qPrintable(error));
    QCOMPARE(numbers(model), expected);
    QCOMPARE(model.receiptCount(), expected.size());
    QCOMPARE(formatAmount(model.total()), total);

    // The rows streamed for scripts are the model's, cell for cell.
    QList<QStringList> shown, streamed;
    // Starts at ColReceiptNO, which skips the row-number column in front of it, so the grid lines
    // up with the streamed cells.
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = ReceiptStatModel::ColReceiptNO; c < ReceiptStatModel::ColumnCount; ++c)
            cells.append(model.data(model.index(r, c)).toString());
        shown.append(cells);
    }
    QVERIFY2(Statistics::eachReceipt(
                 conditions,
                 [&streamed](const ReceiptStatRow &row) {
                     // row.cells is laid out like the model's columns. After mid(), the total's
                     // position moves back by ColReceiptNO: with ColReceiptNO 1 and ColTotal 7, it
                     // is at position 6. That cell is rebuilt from row.total, so the numeric total
                     // is checked as well.
                     QStringList cells = row.cells.mid(ReceiptStatModel::ColReceiptNO);
                     cells[ReceiptStatModel::ColTotal - ReceiptStatModel::ColReceiptNO] = formatAmount(row.total);
                     streamed.append(cells);
                 },
                 &error),
             qPrintable(error));
    QCOMPARE(streamed, shown);
}

void TestStatistics::numberLetterCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // newest first, then by number

    // ASCII letters are compared without case, every other letter as it is written, on
    // both backends.
    const auto list = [](const char *text) {
        return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    QTest::newRow("umlaut capitals") << QStringLiteral("MÜLLER") << list("MÜLLER-1");
    QTest::newRow("umlaut capital, ASCII small") << QStringLiteral("mÜller") << list("MÜLLER-1");
    QTest::newRow("umlaut small") << QStringLiteral("müller") << list("müller-2");
    QTest::newRow("umlaut small, ASCII capitals") << QStringLiteral("MüLLER") << list("müller-2");
    QTest::newRow("full-width capitals") << QStringLiteral("ＡＢＣ") << list("ＡＢＣ3");
    QTest::newRow("full-width small") << QStringLiteral("ａｂｃ") << list("ａｂｃ4");
    QTest::newRow("capital umlaut") << QStringLiteral("ÄRGER") << list("Ärger5");
    QTest::newRow("small umlaut") << QStringLiteral("ärger") << list("ärger6");
    QTest::newRow("capital omega") << QStringLiteral("Ω") << list("Ω7");
    QTest::newRow("small omega") << QStringLiteral("ω") << list("ω8");
    // An ASCII-only text matches both spellings. They share a date, so the two rows are ordered by
    // number.
    QTest::newRow("ASCII part of both") << QStringLiteral("LLER-") << list("müller-2 MÜLLER-1");
}

void TestStatistics::numberLetterCase()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The extra receipts are dropped right after the run and before any check, so a failing check
    // does not leave them behind for later tests.
    statfixture::addMixedScript();
    StatConditions c = days(2021, 1, 1, 2021, 12, 31);
    c.receiptNO = text;
    ReceiptStatModel model;
    QString error;
    const bool ran = model.run(c, &error);
    const QStringList listed = numbers(model);
    statfixture::dropMixedScript();
    QVERIFY2(ran, qPrintable(error));
    QCOMPARE(listed, expected);
}

void TestStatistics::refusedRange()
{
    ReceiptStatModel model;
    // First loads six rows, so the refused run below can be seen clearing earlier results.
    QVERIFY(model.run(StatConditions()));
    QCOMPARE(model.rowCount(), 6);
    QString error;
    QVERIFY(!model.run(days(2024, 3, 1, 2024, 2, 1), &error));
    QCOMPARE(error, QStringLiteral("开始日期不能晚于结束日期！"));
    QCOMPARE(model.rowCount(), 0);
    // A refused run also resets the total to zero.
    QCOMPARE(model.total(), Fen(0));
    SaleStatModel sales;
    QVERIFY(!sales.run(days(2024, 3, 1, 2024, 2, 1), &error));
    // The sales model and the pay-type series refuse the same reversed range; the series returns
    // an empty result.
    QVERIFY(!Statistics::totalsByPayType(days(2024, 3, 1, 2024, 2, 1)));
}

void TestStatistics::rowsAndHeaders()
{
    ReceiptStatModel model;
    // Watches the signals and indexes the model emits while run() works, and reports any
    // inconsistency as a QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.run(days(2024, 2, 1, 2024, 2, 29)));
    // Column 0 is a running row number starting at 1, and the date keeps its seconds.
    const QStringList row0 = {
        QStringLiteral("1"),      QStringLiteral("a004"),   QStringLiteral("2024-02-29 23:59:59"),
        QStringLiteral("支付宝"), QStringLiteral("王会计"), QStringLiteral("钱复核"),
        QStringLiteral("周出纳"), QStringLiteral("35.55"),  QStringLiteral("备注a004")};
    for (int c = 0; c < ReceiptStatModel::ColumnCount; ++c)
        QCOMPARE(model.data(model.index(0, c)).toString(), row0.at(c));
    QCOMPARE(model.data(model.index(2, ReceiptStatModel::ColNumber)).toString(), QStringLiteral("3"));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QStringLiteral("合计总额"));
    // A header set by the caller is stored and returned instead of the default.
    QVERIFY(model.setHeaderData(7, Qt::Horizontal, QStringLiteral("Total")));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QStringLiteral("Total"));
}

void TestStatistics::salesGrouping()
{
    SaleStatModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.run(StatConditions()));
    // Same item at another price is another row; largest amount first.
    const QList<QStringList> expected = {
        {QStringLiteral("1"), QStringLiteral("书法班"), QStringLiteral("期"), QStringLiteral("10"),
         QStringLiteral("100.00"), QStringLiteral("1000.00")},
        {QStringLiteral("2"), QStringLiteral("书法班"), QStringLiteral("期"), QStringLiteral("1.5"),
         QStringLiteral("100.33"), QStringLiteral("150.50")},
        {QStringLiteral("3"), QStringLiteral("钢琴课"), QStringLiteral("节"), QStringLiteral("6"),
         QStringLiteral("25.00"), QStringLiteral("150.00")},
        {QStringLiteral("4"), QStringLiteral("钢琴课"), QStringLiteral("节"), QStringLiteral("1"),
         QStringLiteral("35.55"), QStringLiteral("35.55")},
        {QStringLiteral("5"), QStringLiteral("教材费"), QStringLiteral("本"), QStringLiteral("2"),
         QStringLiteral("6.17"), QStringLiteral("12.34")},
        {QStringLiteral("6"), QStringLiteral("水费"), QStringLiteral("吨"), QStringLiteral("1"),
         QStringLiteral("0.01"), QStringLiteral("0.01")},
    };
    // Seven detail lines make six groups. Lines with the same name, unit and price add up: the 钢琴课
    // lines at 25.00 merge into one row with quantity 6.
    QCOMPARE(model.rowCount(), int(expected.size()));
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < SaleStatModel::ColumnCount; ++c)
            cells.append(model.data(model.index(r, c)).toString());
        rows.append(cells);
    }
    QCOMPARE(rows, expected);
    // lineCount counts detail lines, not groups. The quantities add up as 10 + 1.5 + 6 + 1 + 2 + 1
    // = 21.5.
    QCOMPARE(model.lineCount(), qint64(7));
    QCOMPARE(formatQuantity(model.quantity()), QStringLiteral("21.5"));
    QCOMPARE(formatAmount(model.total()), QStringLiteral("1348.40"));
}

void TestStatistics::salesConditions()
{
    SaleStatModel model;
    StatConditions c = days(2024, 2, 1, 2024, 2, 29);
    c.payType = QStringLiteral("微信");
    // In February, 微信 picks only A002, whose two lines come to 50.00 + 150.50 = 200.50.
    QVERIFY(model.run(c));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.lineCount(), qint64(2));
    QCOMPARE(formatAmount(model.total()), QStringLiteral("200.50"));
    c.payType = QStringLiteral("银行卡");
    QVERIFY(model.run(c));
    // A pay type with no receipts gives no rows and a total of exactly zero.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.total(), Fen(0));
}

void TestStatistics::exactTotals()
{
    // Ten thousand receipts of one fen beside one of nearly a hundred thousand million yuan:
    // summed as floating values the fen would drift.
    statfixture::exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                       "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, PayType, Total) "
                       "SELECT 'F' || i, '2025-05-05 10:00:00', '现金', '0.01' FROM n"));
    statfixture::exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName, ProductUnit, Num, Price, SubTotal) "
        "SELECT 1, 'F' || i, '一分', '个', '0.0001', '0.01', '0.01' FROM n"));
    statfixture::exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, PayType, Total) "
                                     "VALUES ('BIG', '2025-05-06 10:00:00', '现金', '99999999999.99')"));
    statfixture::exec(
        QStringLiteral("INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName, ProductUnit, "
                       "Num, Price, SubTotal) VALUES (1, 'BIG', '大项', '个', '1', '99999999999.99', "
                       "'99999999999.99')"));
    // May 2025 holds only the rows inserted here. 10000 × 0.01 = 100.00 is added to
    // 99999999999.99.
    const StatConditions may = days(2025, 5, 1, 2025, 5, 31);
    ReceiptStatModel receipts;
    QVERIFY(receipts.run(may));
    QCOMPARE(receipts.receiptCount(), 10001);
    QCOMPARE(formatAmount(receipts.total()), QStringLiteral("100000000099.99"));
    SaleStatModel sales;
    QVERIFY(sales.run(may));
    QCOMPARE(sales.lineCount(), qint64(10001));
    QCOMPARE(formatAmount(sales.total()), QStringLiteral("100000000099.99"));
    // 10000 × 0.0001 + 1 = 2.
    QCOMPARE(formatQuantity(sales.quantity()), QStringLiteral("2"));
    const auto pie = Statistics::totalsByPayType(may);
    QVERIFY(pie);
    QCOMPARE(pie->size(), 1);
    QCOMPARE(formatAmount(pie->first().amount), QStringLiteral("100000000099.99"));
    // The inserted rows are removed so that later tests get their old totals. The date comparison
    // is done on text and works because dates are stored as yyyy-MM-dd hh:mm:ss.
    statfixture::exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptDate >= '2025-05-01'"));
    statfixture::exec(
        QStringLiteral("DELETE FROM tb_ReceiptDetail WHERE ReceiptNO = 'BIG' OR ReceiptNO LIKE 'F%'"));
}

void TestStatistics::receiptLines()
{
    // Gives each detail line of one receipt as text cells in line order: index, number, name,
    // unit, quantity, price, subtotal, and an empty last cell.
    const QList<QStringList> lines = Statistics::receiptLines(QStringLiteral("A002"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), (QStringList{QStringLiteral("1"), QStringLiteral("A002"), QStringLiteral("钢琴课"),
                                       QStringLiteral("节"), QStringLiteral("2"), QStringLiteral("25.00"),
                                       QStringLiteral("50.00"), QString()}));
    QCOMPARE(lines.at(1).at(2), QStringLiteral("书法班"));
    QCOMPARE(lines.at(1).at(4), QStringLiteral("1.5"));
    QVERIFY(Statistics::receiptLines(QString()).isEmpty());
    // Numbers are matched exactly, with case, unlike the substring condition in the statistics.
    QVERIFY(Statistics::receiptLines(QStringLiteral("a002")).isEmpty());
}

void TestStatistics::periodSeries()
{
    // Starts as true so the test shows that the call sets it to false.
    bool byMonth = true;
    auto points = Statistics::totalsByPeriod(days(2024, 2, 1, 2024, 2, 29), &byMonth);
    QVERIFY(points);
    QVERIFY(!byMonth);
    // There is one point per day that has receipts, not one for each of the 29 days.
    QCOMPARE(points->size(), 3);
    QCOMPARE(points->at(0).label, QStringLiteral("2024-02-01"));
    QCOMPARE(formatAmount(points->at(0).amount), QStringLiteral("200.50"));
    QCOMPARE(points->at(2).label, QStringLiteral("2024-02-29"));

    // Without a date condition the span of the receipts decides: 62 days, by day.
    points = Statistics::totalsByPeriod(StatConditions(), &byMonth);
    QVERIFY(points);
    QVERIFY(!byMonth);
    QCOMPARE(points->size(), 6);

    // A range of more than 92 days is shown by month.
    points = Statistics::totalsByPeriod(days(2023, 1, 1, 2024, 12, 31), &byMonth);
    QVERIFY(points);
    QVERIFY(byMonth);
    QStringList labels;
    QStringList amounts;
    for (const StatPoint &p : *points) {
        labels.append(p.label);
        amounts.append(formatAmount(p.amount));
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("2023-12"), QStringLiteral("2024-01"),
                                  QStringLiteral("2024-02"), QStringLiteral("2024-03")}));
    QCOMPARE(amounts, (QStringList{QStringLiteral("12.34"), QStringLiteral("100.00"),
                                   QStringLiteral("236.06"), QStringLiteral("1000.00")}));
    // 92 days exactly is still by day.
    QVERIFY(Statistics::totalsByPeriod(days(2024, 1, 1, 2024, 4, 1), &byMonth));
    QVERIFY(!byMonth);
    QVERIFY(Statistics::totalsByPeriod(days(2024, 1, 1, 2024, 4, 2), &byMonth));
    QVERIFY(byMonth);
}

void TestStatistics::payTypeSeries()
{
    // Largest amount first. The third pay type holds what is left: 1348.40 − 1100.01 − 212.84 =
    // 35.55.
    const auto points = Statistics::totalsByPayType(StatConditions());
    QVERIFY(points);
    QCOMPARE(points->size(), 3);
    QCOMPARE(points->at(0).label, QStringLiteral("现金"));
    QCOMPARE(formatAmount(points->at(0).amount), QStringLiteral("1100.01"));
    QCOMPARE(points->at(1).label, QStringLiteral("微信"));
    QCOMPARE(formatAmount(points->at(1).amount), QStringLiteral("212.84"));
}

void TestStatistics::itemSeries()
{
    SaleStatModel model;
    QVERIFY(model.run(StatConditions()));
    // Rows of one name at two prices make one item.
    QList<StatPoint> items = Statistics::amountsByItem(model.rows(), 12, QStringLiteral("其他"));
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).label, QStringLiteral("书法班"));
    QCOMPARE(formatAmount(items.at(0).amount), QStringLiteral("1150.50"));
    QCOMPARE(formatAmount(items.at(1).amount), QStringLiteral("185.55"));
    items = Statistics::amountsByItem(model.rows(), 2, QStringLiteral("其他"));
    QCOMPARE(items.size(), 3);
    // With two items kept, 教材费 12.34 + 水费 0.01 = 12.35 go under the label passed in.
    QCOMPARE(items.at(2).label, QStringLiteral("其他"));
    QCOMPARE(formatAmount(items.at(2).amount), QStringLiteral("12.35"));
    // One item past the kept ones is shown by its own name.
    QCOMPARE(Statistics::amountsByItem(model.rows(), 3, QStringLiteral("其他")).size(), 4);
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
