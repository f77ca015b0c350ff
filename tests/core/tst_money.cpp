/*
 * Table-driven tests of the money helpers, which keep amounts as whole fen in Fen. They cover
 * parsing and formatting text, line amounts from price times quantity, amounts in Chinese capital
 * numerals in a fixed-place and a standard form, the one-character boxes of a printed receipt, and
 * recalculating a grid of lines with its total. Each test function pairs a _data function, whose
 * rows give the input and expected output, with a body that fetches one row and compares.
 * initTestCase sets the default locale to C before anything runs, so the expected texts do not
 * depend on the machine's locale.
 */
#include "money.h"
#include "testsupport.h"

#include <QLocale>
#include <QTest>

#include <limits>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestMoney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parseAmount_data();
    void parseAmount();
    void formatAmount_data();
    void formatAmount();
    void lineAmount_data();
    void lineAmount();

    void capitals_data();
    void capitals();
    void capitalsStd_data();
    void capitalsStd();

    void amountDigit_data();
    void amountDigit();
    void digitColumns_data();
    void digitColumns();

    void updateLineAmountAndTotal_data();
    void updateLineAmountAndTotal();

private:
    testing::DataFolderFixture m_data;
};

void TestMoney::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // The data folder fixture is started once for the whole class.
    m_data.start();
}

void TestMoney::parseAmount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("fen");

    // Half a fen rounds away from zero in both signs (0.125 to 13, -0.125 to -13), and less than
    // half is dropped. At most 13 whole digits pass, so 9999999999999 parses and 14 digits fail.
    // Full-width digits, thousands separators and exponents are refused.
    QTest::newRow("one decimal") << u"1234.5"_s << true << Fen(123450);
    QTest::newRow("negative whole") << u"-3"_s << true << Fen(-300);
    QTest::newRow("half rounds away from zero") << u"+0.125"_s << true << Fen(13);
    QTest::newRow("negative half") << u"-0.125"_s << true << Fen(-13);
    QTest::newRow("below half") << u"0.12499"_s << true << Fen(12);
    QTest::newRow("no whole digits") << u".5"_s << true << Fen(50);
    QTest::newRow("no decimals after point") << u"5."_s << true << Fen(500);
    QTest::newRow("blanks around") << u" 7.10 "_s << true << Fen(710);
    QTest::newRow("13 digits") << u"9999999999999"_s << true << Fen(999999999999900);
    QTest::newRow("empty") << QString() << false << Fen(0);
    QTest::newRow("sign only") << u"-"_s << false << Fen(0);
    QTest::newRow("point only") << u"."_s << false << Fen(0);
    QTest::newRow("letters") << u"abc"_s << false << Fen(0);
    QTest::newRow("thousands separator") << u"1,000"_s << false << Fen(0);
    QTest::newRow("exponent") << u"1e3"_s << false << Fen(0);
    QTest::newRow("two points") << u"1.2.3"_s << false << Fen(0);
    QTest::newRow("full-width digits") << u"１２"_s << false << Fen(0);
    QTest::newRow("14 digits") << u"12345678901234"_s << false << Fen(0);
}

void TestMoney::parseAmount()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, fen);

    const auto result = lirvane::parseAmount(text);
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, fen);
}

void TestMoney::formatAmount_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("text");

    // Fen is formatted as yuan with two decimals and no separators. Even the smallest Fen value is
    // written with its exact digits.
    QTest::newRow("zero") << Fen(0) << u"0.00"_s;
    QTest::newRow("whole") << Fen(7500) << u"75.00"_s;
    QTest::newRow("no separators") << Fen(123456789) << u"1234567.89"_s;
    QTest::newRow("negative fen") << Fen(-5) << u"-0.05"_s;
    QTest::newRow("smallest") << std::numeric_limits<Fen>::min() << u"-92233720368547758.08"_s;
}

void TestMoney::formatAmount()
{
    QFETCH(qint64, fen);
    QFETCH(QString, text);
    QCOMPARE(lirvane::formatAmount(fen), text);
}

void TestMoney::lineAmount_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");

    // 3.33 × 1.5 = 4.995, which rounds to 5.00, and the negative quantity gives the mirrored
    // -5.00. A quantity of 0.0001 on 100 gives one fen. 9999999999999 × 1000 gives
    // 9999999999999000.00, which the row name says must not overflow 64 bits along the way.
    QTest::newRow("whole quantity") << u"25.00"_s << u"3"_s << u"75.00"_s;
    QTest::newRow("half fen rounds up") << u"3.33"_s << u"1.5"_s << u"5.00"_s;
    QTest::newRow("negative quantity") << u"3.33"_s << u"-1.5"_s << u"-5.00"_s;
    QTest::newRow("four decimals") << u"100"_s << u"0.0001"_s << u"0.01"_s;
    QTest::newRow("no 64-bit overflow") << u"9999999999999"_s << u"1000"_s
                                         << u"9999999999999000.00"_s;
}

void TestMoney::lineAmount()
{
    QFETCH(QString, price);
    QFETCH(QString, quantity);
    QFETCH(QString, amount);

    const auto p = lirvane::parseAmount(price);
    // Quantities are parsed by parseQuantity, separately from prices.
    const auto q = parseQuantity(quantity);
    QVERIFY(p && q);
    QCOMPARE(lirvane::formatAmount(lirvane::lineAmount(*p, *q)), amount);
}

void TestMoney::capitals_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("capitals");

    // The fixed form writes every place from the highest nonzero one down to fen, zeros included,
    // and always ends with 元, 角 and 分, with 负 before negatives. Amounts of 10^12 yuan (10^14 fen)
    // and up, in either sign, are refused, so 99999999999999 fen is the largest accepted.
    QTest::newRow("zero") << Fen(0) << true << u"零元零角零分"_s;
    QTest::newRow("1234.5") << Fen(123450) << true << u"壹仟贰佰叁拾肆元伍角零分"_s;
    QTest::newRow("100") << Fen(10000) << true << u"壹佰零拾零元零角零分"_s;
    QTest::newRow("one fen") << Fen(1) << true << u"零元零角壹分"_s;
    QTest::newRow("10^9") << Fen(100000000000) << true
                          << u"壹拾零亿零仟零佰零拾零万零仟零佰零拾零元零角零分"_s;
    QTest::newRow("largest") << Fen(99999999999999) << true
                             << u"玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"_s;
    QTest::newRow("negative") << Fen(-500) << true << u"负伍元零角零分"_s;
    QTest::newRow("negative 1234.5") << Fen(-123450) << true << u"负壹仟贰佰叁拾肆元伍角零分"_s;
    QTest::newRow("10^12 refused") << Fen(100000000000000) << false << QString();
    QTest::newRow("-10^12 refused") << Fen(-100000000000000) << false << QString();
    QTest::newRow("smallest refused") << std::numeric_limits<Fen>::min() << false << QString();
    QTest::newRow("largest refused") << std::numeric_limits<Fen>::max() << false << QString();
}

void TestMoney::capitals()
{
    QFETCH(qint64, fen);
    QFETCH(bool, ok);
    QFETCH(QString, capitals);

    QString error;
    // On success error stays empty; on refusal it holds a message.
    const auto result = AmountToCapitals(fen, &error);
    QCOMPARE(result.has_value(), ok);
    if (ok) {
        QCOMPARE(*result, capitals);
        QVERIFY(error.isEmpty());
    } else {
        QVERIFY(!error.isEmpty());
    }
}

void TestMoney::capitalsStd_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("capitals");

    // The standard form adds 整 when jiao and fen are both zero. It writes one 零 for a gap of zero
    // places (100.05 is 壹佰元零伍分, 107000.53 is 壹拾万柒仟元零伍角叁分). It leaves out 元 when there are no yuan
    // (0.05 is 伍分) and writes 零元整 for zero.
    QTest::newRow("1409.50") << Fen(140950) << true << u"壹仟肆佰零玖元伍角"_s;
    QTest::newRow("6007.14") << Fen(600714) << true << u"陆仟零柒元壹角肆分"_s;
    QTest::newRow("107000.53") << Fen(10700053) << true << u"壹拾万柒仟元零伍角叁分"_s;
    QTest::newRow("300") << Fen(30000) << true << u"叁佰元整"_s;
    QTest::newRow("0.05") << Fen(5) << true << u"伍分"_s;
    QTest::newRow("100.05") << Fen(10005) << true << u"壹佰元零伍分"_s;
    QTest::newRow("100700") << Fen(10070000) << true << u"壹拾万零柒佰元整"_s;
    QTest::newRow("10") << Fen(1000) << true << u"壹拾元整"_s;
    QTest::newRow("zero") << Fen(0) << true << u"零元整"_s;
    QTest::newRow("1 yi and 1") << Fen(10000000100) << true << u"壹亿零壹元整"_s;
    QTest::newRow("negative") << Fen(-30000) << true << u"负叁佰元整"_s;
    QTest::newRow("10^12 refused") << Fen(100000000000000) << false << QString();
    QTest::newRow("smallest refused") << std::numeric_limits<Fen>::min() << false << QString();
}

void TestMoney::capitalsStd()
{
    QFETCH(qint64, fen);
    QFETCH(bool, ok);
    QFETCH(QString, capitals);

    QString error;
    // error must be filled whenever no text is returned.
    const auto result = AmountToCapitalsStd(fen, &error);
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, capitals);
    else
        QVERIFY(!error.isEmpty());
}

void TestMoney::amountDigit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("digit");

    // position counts characters from the right, starting at 1. The position just past the text
    // gives the ￥ sign, and 0 or anything further gives an empty string, so an empty text has ￥ at
    // position 1.
    QTest::newRow("12.50 @1") << u"12.50"_s << 1 << u"0"_s;
    QTest::newRow("12.50 @2") << u"12.50"_s << 2 << u"5"_s;
    QTest::newRow("12.50 @3") << u"12.50"_s << 3 << u"."_s;
    QTest::newRow("12.50 @4") << u"12.50"_s << 4 << u"2"_s;
    QTest::newRow("12.50 @5") << u"12.50"_s << 5 << u"1"_s;
    QTest::newRow("12.50 @6") << u"12.50"_s << 6 << u"￥"_s;
    QTest::newRow("12.50 @7") << u"12.50"_s << 7 << QString();
    QTest::newRow("12.50 @0") << u"12.50"_s << 0 << QString();
    QTest::newRow("empty @1") << QString() << 1 << u"￥"_s;
}

void TestMoney::amountDigit()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, digit);
    QCOMPARE(GetAmountDigit(text, position), digit);
}

void TestMoney::digitColumns_data()
{
    QTest::addColumn<qint64>("fen");
    // Both lists run from box 9, the highest, down to box 1, the fen. 123450 fen fills the lowest
    // six boxes with 1234 yuan, 5 jiao and 0 fen. Capital digits start at the highest nonzero
    // digit, with yuan, jiao and fen always written, so zero gives three 零. The figure list puts ￥
    // in the box above the highest digit.
    QTest::addColumn<QStringList>("totalBig");  // TotalBig9 … TotalBig1
    QTest::addColumn<QStringList>("subTotal");  // SubTotal9 … SubTotal1

    const QString e;
    QTest::newRow("1234.50") << Fen(123450)
                             << QStringList{e, e, e, u"壹"_s, u"贰"_s, u"叁"_s, u"肆"_s,
                                            u"伍"_s, u"零"_s}
                             << QStringList{e, e, u"￥"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s,
                                            u"5"_s, u"0"_s};
    QTest::newRow("zero") << Fen(0)
                          << QStringList{e, e, e, e, e, e, u"零"_s, u"零"_s, u"零"_s}
                          << QStringList{e, e, e, e, e, u"￥"_s, u"0"_s, u"0"_s, u"0"_s};
    QTest::newRow("all places") << Fen(987654321)
                                << QStringList{u"玖"_s, u"捌"_s, u"柒"_s, u"陆"_s, u"伍"_s,
                                               u"肆"_s, u"叁"_s, u"贰"_s, u"壹"_s}
                                << QStringList{u"9"_s, u"8"_s, u"7"_s, u"6"_s, u"5"_s,
                                               u"4"_s, u"3"_s, u"2"_s, u"1"_s};
    // The sign must not shift the places: it stands in the box above the highest digit.
    QTest::newRow("negative") << Fen(-123450)
                              << QStringList{e, e, u"负"_s, u"壹"_s, u"贰"_s, u"叁"_s, u"肆"_s,
                                             u"伍"_s, u"零"_s}
                              << QStringList{e, e, u"￥"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s,
                                             u"5"_s, u"0"_s};
    // For -5 fen the sign sits above the zero-yuan box, so the places are those of 0.05.
    QTest::newRow("negative fen") << Fen(-5)
                                  << QStringList{e, e, e, e, e, u"负"_s, u"零"_s, u"零"_s, u"伍"_s}
                                  << QStringList{e, e, e, e, e, u"￥"_s, u"0"_s, u"0"_s, u"5"_s};
    // Every box holds a digit: the sign is left to the capitals.
    QTest::newRow("negative, all places") << Fen(-987654321)
                                          << QStringList{u"玖"_s, u"捌"_s, u"柒"_s, u"陆"_s, u"伍"_s,
                                                         u"肆"_s, u"叁"_s, u"贰"_s, u"壹"_s}
                                          << QStringList{u"9"_s, u"8"_s, u"7"_s, u"6"_s, u"5"_s,
                                                         u"4"_s, u"3"_s, u"2"_s, u"1"_s};
    // Beyond the capitals: no capital digits, and no overflow on the way.
    QTest::newRow("smallest") << std::numeric_limits<Fen>::min() << QStringList{e, e, e, e, e, e, e, e, e}
                              << QStringList{u"8"_s, u"5"_s, u"4"_s, u"7"_s, u"7"_s, u"5"_s,
                                             u"8"_s, u"0"_s, u"8"_s};
}

void TestMoney::digitColumns()
{
    QFETCH(qint64, fen);
    QFETCH(QStringList, totalBig);
    QFETCH(QStringList, subTotal);

    QCOMPARE(totalBigDigits(fen), totalBig);
    QCOMPARE(subTotalDigits(fen), subTotal);
}

void TestMoney::updateLineAmountAndTotal_data()
{
    // Each line is "quantity|price|amount".
    QTest::addColumn<QStringList>("lines");
    // Index of the line being edited, whose amount is recomputed from quantity times price; -1
    // means none.
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("amounts"); // afterwards
    QTest::addColumn<QString>("total");       // afterwards; "old" when untouched
    QTest::addColumn<QString>("errorLine");   // part of the error text

    // 3 × 25.00 sets the first line to 75.00, and the total adds the second line's 10.00.
    QTest::newRow("3 x 25.00") << QStringList{u"3|25.00|"_s, u"||10.00"_s} << 0 << true
                               << QStringList{u"75.00"_s, u"10.00"_s} << u"85.00"_s << QString();
    // The computed 2 × 1.25 = 2.50 replaces the 99.00 typed in.
    QTest::newRow("amount replaced") << QStringList{u"2|1.25|99.00"_s} << 0 << true
                                     << QStringList{u"2.50"_s} << u"2.50"_s << QString();
    // A price of - leaves the amounts and the shown total untouched, yet the call succeeds.
    QTest::newRow("price '-' leaves all") << QStringList{u"4|-|7.00"_s, u"||3.00"_s} << 0 << true
                                          << QStringList{u"7.00"_s, u"3.00"_s} << u"old"_s
                                          << QString();
    // An empty quantity or price leaves that amount as typed, and the total still sums all lines.
    QTest::newRow("empty quantity keeps amount")
        << QStringList{u"|25.00|30.00"_s, u"2|1.50|3.00"_s} << 0 << true
        << QStringList{u"30.00"_s, u"3.00"_s} << u"33.00"_s << QString();
    QTest::newRow("empty price keeps amount")
        << QStringList{u"5||30.00"_s} << 0 << true << QStringList{u"30.00"_s} << u"30.00"_s
        << QString();
    QTest::newRow("negative total") << QStringList{u"-1|5.00|"_s, u"||2.00"_s} << 0 << true
                                    << QStringList{u"-5.00"_s, u"2.00"_s} << u"-3.00"_s
                                    << QString();
    // With no current line, only the total is recomputed.
    QTest::newRow("no current line") << QStringList{u"||1.10"_s, u"||2.20"_s} << -1 << true
                                     << QStringList{u"1.10"_s, u"2.20"_s} << u"3.30"_s
                                     << QString();
    // A failure leaves every amount and the total as they were. The error counts lines from 1, so
    // index 1 is reported as 第2行.
    QTest::newRow("quantity not a number")
        << QStringList{u"||5.00"_s, u"abc|25.00|1.00"_s} << 1 << false
        << QStringList{u"5.00"_s, u"1.00"_s} << u"old"_s << u"第2行"_s;
    // 9999999999999 × 9999999999999 yuan is refused as too large.
    QTest::newRow("amount too large") << QStringList{u"9999999999999|9999999999999|1.00"_s} << 0 << false
                                      << QStringList{u"1.00"_s} << u"old"_s << u"第1行"_s;
    // 184467.45 x 10^12 passes 2^64 fen and would wrap to 9262904483.84.
    QTest::newRow("amount wraps 64 bits") << QStringList{u"1000000000000|184467.45|1.00"_s} << 0 << false
                                          << QStringList{u"1.00"_s} << u"old"_s << u"第1行"_s;
    // A price that does not parse is refused.
    QTest::newRow("price not a number") << QStringList{u"2|x1|1.00"_s} << 0 << false
                                        << QStringList{u"1.00"_s} << u"old"_s << u"第1行"_s;
    // 184467.45 x 10^12 passes 2^64 fen and would wrap to 9262904483.84.
    QTest::newRow("amount wraps 64 bits") << QStringList{u"1000000000000|184467.45|1.00"_s} << 0 << false
                                          << QStringList{u"1.00"_s} << u"old"_s << u"第1行"_s;
    // The current line's computed 2.00 is not written either when another line's amount fails, so
    // the grid is left exactly as it was.
    QTest::newRow("other amount not a number")
        << QStringList{u"1|2.00|"_s, u"||zz"_s} << 0 << false << QStringList{QString(), u"zz"_s}
        << u"old"_s << u"第2行"_s;
}

void TestMoney::updateLineAmountAndTotal()
{
    QFETCH(QStringList, lines);
    QFETCH(int, current);
    QFETCH(bool, ok);
    QFETCH(QStringList, amounts);
    QFETCH(QString, total);
    QFETCH(QString, errorLine);

    QList<GridLine> grid;
    for (const QString &l : lines) {
        // Each row text is split at | into quantity, price and amount, in GridLine's field order.
        const QStringList cells = l.split(u'|');
        grid.append({cells.at(0), cells.at(1), cells.at(2)});
    }
    // old marks a total the function did not write.
    QString shownTotal = u"old"_s;
    QString error;
    QCOMPARE(UpdateLineAmountAndTotal(grid, current, &shownTotal, &error), ok);

    QStringList gotAmounts;
    for (const GridLine &g : grid)
        gotAmounts.append(g.amount);
    QCOMPARE(gotAmounts, amounts);
    QCOMPARE(shownTotal, total);
    if (ok)
        QVERIFY(error.isEmpty());
    else
        QVERIFY2(error.contains(errorLine), qPrintable(error));
}

// Defines main so TestMoney runs without a GUI application.
QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
