/*
 * Tests the receipt-numbering functions: advancing a running number held as text, reading the
 * date-prefix flag, building the next receipt number from the settings file, and failing with a
 * message when that file cannot be read. The fixture starts one data folder for the whole run, and
 * init deletes the settings file before every test function and data row, so each row writes only
 * the keys it needs. advance checks nextRunningNumber directly and then through
 * IncReceiptBeginNum, which must write nothing when it refuses. nextReceiptNO checks that
 * GetNextReceiptNO only reads the file and that the stored running number then advances from where
 * it stood.
 */
#include "datafolder.h"
#include "ini.h"
#include "numbering.h"
#include "testsupport.h"

#include <QDir>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestNumbering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void advance_data();
    void advance();
    void dateFlag_data();
    void dateFlag();
    void nextReceiptNO_data();
    void nextReceiptNO();
    void unreadableSettings();
    void newDataFolderStartsAtOne();

private:
    testing::DataFolderFixture m_data;
};

void TestNumbering::initTestCase() { m_data.start(); }

void TestNumbering::init()
{
    // QTest runs init before every data row, not only before each function, so keys written by one
    // row never carry over into the next.
    QFile::remove(DataFolder::configPath());
}

void TestNumbering::advance_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next"); // empty: refused

    // The zero-padded width is kept while the digits fit: "0000099" becomes "0000100", still seven
    // characters, and the number grows only when it has to, as when "999" becomes "1000".
    QTest::newRow("000") << u"000"_s << u"001"_s;
    QTest::newRow("9") << u"9"_s << u"10"_s;
    QTest::newRow("0000009") << u"0000009"_s << u"0000010"_s;
    QTest::newRow("0000099") << u"0000099"_s << u"0000100"_s;
    QTest::newRow("999") << u"999"_s << u"1000"_s;
    // The ceiling is the largest 32-bit signed value: 2147483646 still advances to 2147483647, and
    // 2147483647 itself is refused as an overflow.
    QTest::newRow("largest") << u"2147483646"_s << u"2147483647"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("letters") << u"12a"_s << QString();
    QTest::newRow("blank inside") << u"1 2"_s << QString();
    QTest::newRow("sign") << u"-1"_s << QString();
    // Only ASCII digits count, so full-width digits are refused like letters.
    QTest::newRow("full-width digits") << u"１２"_s << QString();
    QTest::newRow("32-bit overflow") << u"2147483647"_s << QString();
    QTest::newRow("64-bit overflow") << u"99999999999999999999"_s << QString();
}

void TestNumbering::advance()
{
    QFETCH(QString, current);
    QFETCH(QString, next);

    QString error;
    const auto result = nextRunningNumber(current, &error);
    // A refused input yields no value, which compares as an empty string, and the error text is
    // filled exactly when the step is refused.
    QCOMPARE(result.value_or(QString()), next);
    QCOMPARE(error.isEmpty(), !next.isEmpty());

    // Through the settings file: a refusal writes nothing.
    QVERIFY(IniWriteString(u"Main"_s, u"ReceiptNOBeginNum"_s, current));
    // This snapshot of the file's bytes is what proves that a refused increment left the settings
    // file untouched.
    const QByteArray before = testing::readBytes(DataFolder::configPath());
    error.clear();
    QCOMPARE(IncReceiptBeginNum(&error), !next.isEmpty());
    if (next.isEmpty()) {
        QVERIFY(!error.isEmpty());
        QCOMPARE(testing::readBytes(DataFolder::configPath()), before);
    } else {
        QCOMPARE(GetReceiptBeginNum(), next);
    }
}

void TestNumbering::dateFlag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");

    // Any non-zero integer turns the flag on, and so does "true" in any letter case; "0", "False",
    // an empty value and other words such as "yes" are off.
    QTest::newRow("-1") << u"-1"_s << true;
    QTest::newRow("1") << u"1"_s << true;
    QTest::newRow("2") << u"2"_s << true;
    QTest::newRow("True") << u"True"_s << true;
    QTest::newRow("true") << u"true"_s << true;
    QTest::newRow("TRUE") << u"TRUE"_s << true;
    QTest::newRow("0") << u"0"_s << false;
    QTest::newRow("False") << u"False"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("x") << u"x"_s << false;
    QTest::newRow("yes") << u"yes"_s << false;
}

void TestNumbering::dateFlag()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(receiptDateFlagOn(text), on);
}

void TestNumbering::nextReceiptNO_data()
{
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("dateFlag"); // "<absent>" writes no key
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("number");

    // The number is the custom prefix, then the given date as yyMMdd when the flag is on, then the
    // running number: "A" + "170305" + "0000001" gives "A1703050000001" for 2017-03-05.
    QTest::newRow("both prefixes") << u"A"_s << u"-1"_s << u"0000001"_s << u"A1703050000001"_s;
    QTest::newRow("both off") << QString() << u"0"_s << u"0000001"_s << u"0000001"_s;
    QTest::newRow("custom only") << u"A"_s << u"0"_s << u"0000001"_s << u"A0000001"_s;
    QTest::newRow("date only") << QString() << u"-1"_s << u"0000001"_s << u"1703050000001"_s;
    QTest::newRow("flag True") << u"No."_s << u"True"_s << u"9"_s << u"No.1703059"_s;
    // An unreadable flag such as "x" counts as off, the same as an absent key.
    QTest::newRow("flag unreadable") << u"A"_s << u"x"_s << u"7"_s << u"A7"_s;
    QTest::newRow("flag absent") << u"A"_s << u"<absent>"_s << u"7"_s << u"A7"_s;
    // A missing running number starts where a new data folder starts.
    QTest::newRow("nothing set") << QString() << u"<absent>"_s << QString() << u"0000001"_s;
    QTest::newRow("running number missing") << u"A"_s << u"-1"_s << QString() << u"A1703050000001"_s;
}

void TestNumbering::nextReceiptNO()
{
    QFETCH(QString, custom);
    QFETCH(QString, dateFlag);
    QFETCH(QString, begin);
    QFETCH(QString, number);

    // Each key is written only when the row supplies it, so the absent cases really have no key in
    // the file.
    if (!custom.isEmpty())
        QVERIFY(IniWriteString(u"Main"_s, u"ReceiptNOPreCustom"_s, custom));
    if (dateFlag != u"<absent>"_s)
        QVERIFY(IniWriteString(u"Main"_s, u"ReceiptNOPreDate"_s, dateFlag));
    if (!begin.isEmpty())
        QVERIFY(IniWriteString(u"Main"_s, u"ReceiptNOBeginNum"_s, begin));

    const QByteArray before = testing::readBytes(DataFolder::configPath());
    QCOMPARE(GetNextReceiptNO(QDate(2017, 3, 5)), number);
    QCOMPARE(testing::readBytes(DataFolder::configPath()), before); // it changes nothing
    // When no running number is stored, GetReceiptBeginNum reports firstRunningNumber; the
    // "nothing set" row shows that this starts the number at "0000001".
    QCOMPARE(GetReceiptBeginNum(), begin.isEmpty() ? firstRunningNumber() : begin);
    // It advances from there.
    QString error;
    QVERIFY2(IncReceiptBeginNum(&error), qPrintable(error));
    // After one step a missing number stands at "0000002"; a stored one matches nextRunningNumber
    // of it, and every row's begin value can advance.
    QCOMPARE(GetReceiptBeginNum(), begin.isEmpty() ? u"0000002"_s : *nextRunningNumber(begin));
}

void TestNumbering::unreadableSettings()
{
    // A directory at the settings path makes the file exist yet be unreadable, so both the read
    // and the increment fail.
    QVERIFY(QDir().mkpath(DataFolder::configPath()));
    // No number, and a message that names the file rather than an empty number.
    QString error;
    QCOMPARE(GetNextReceiptNO(QDate(2017, 3, 5), &error), QString());
    QVERIFY2(error.contains(DataFolder::configPath()), qPrintable(error));
    error.clear();
    QVERIFY(!IncReceiptBeginNum(&error));
    QVERIFY2(error.contains(DataFolder::configPath()), qPrintable(error));
    // The failed increment did not replace the directory; it is removed so that later functions
    // start without a settings file.
    QVERIFY(QFileInfo(DataFolder::configPath()).isDir());
    QVERIFY(QDir(DataFolder::configPath()).removeRecursively());
}

void TestNumbering::newDataFolderStartsAtOne()
{
    // ensure creates the new folder and its settings, and numbering there starts at "0000001".
    DataFolder::setDataDir(m_data.path(u"new desk"_s));
    QString error;
    QVERIFY2(DataFolder::ensure(&error), qPrintable(error));
    QCOMPARE(GetNextReceiptNO(QDate(2017, 3, 5)), u"0000001"_s);
    QVERIFY(IncReceiptBeginNum(&error));
    QCOMPARE(GetNextReceiptNO(QDate(2017, 3, 5)), u"0000002"_s);
    // An existing settings file is left as it is.
    QVERIFY(DataFolder::ensure(&error));
    QCOMPARE(GetReceiptBeginNum(), u"0000002"_s);
    // Points back at the fixture's folder so that later functions use the same data as before.
    DataFolder::setDataDir(m_data.path());
}

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
