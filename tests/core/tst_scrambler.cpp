#include "ini.h"
#include "scrambler.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

QString allCodes()
{
    QString s;
    for (int c = 1; c <= 255; ++c)
        s += QChar(char16_t(c));
    return s;
}

} // namespace

class TestScrambler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void roundTrip_data();
    void roundTrip();
    void knownCipher_data();
    void knownCipher();
    void emptySource();
    void notCipherText_data();
    void notCipherText();
    void keySetting();

private:
    testing::DataFolderFixture m_data;
};

void TestScrambler::initTestCase() { m_data.start(); }

void TestScrambler::init() { m_data.prompter().clear(); }

void TestScrambler::roundTrip_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("key");

    QTest::newRow("default key") << u"Lamp#JTX"_s << QString();
    QTest::newRow("one-character key") << u"password"_s << u"k"_s;
    QTest::newRow("13-character key") << u"sa"_s << u"LirvaneJTX#17"_s;
    QTest::newRow("quote and blanks") << u" it's a \"pass\" "_s << u"key"_s;
    QTest::newRow("code 255") << QString(QChar(char16_t(255))) << u"K"_s;
    QTest::newRow("every code 1-255") << allCodes() << u"xyz"_s;
    QTest::newRow("long text") << allCodes().repeated(8) << u"Lamp#JTX"_s;
    QTest::newRow("key with high codes") << u"abc"_s << u"\u00ff\u0001\u0080"_s;
    QTest::newRow("Chinese") << u"密码Ab1"_s << QString();
    QTest::newRow("beyond the BMP") << u"p\U0001F600w\u00e9"_s << u"K"_s;
}

void TestScrambler::roundTrip()
{
    QFETCH(QString, source);
    QFETCH(QString, key);

    static const QRegularExpression hex(u"^[0-9A-F]*$"_s);
    // The first byte is random; enough runs to meet every start value.
    for (int run = 0; run < 300; ++run) {
        const QString cipher = EncryptString(source, key);
        QCOMPARE(cipher.size(), 2 + 2 * source.toUtf8().size());
        QVERIFY2(hex.match(cipher).hasMatch(), qPrintable(cipher));
        const auto back = DecryptString(cipher, key);
        QVERIFY2(back.has_value(), qPrintable(cipher));
        QCOMPARE(*back, source);
    }
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestScrambler::knownCipher_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("source");

    // Start 00, key "K" (4B): 'A' → (00+41)^4B = 0A; 'B' → (0A+42)^4B = 07.
    QTest::newRow("two characters") << u"000A07"_s << u"K"_s << u"AB"_s;
    QTest::newRow("small hex digits") << u"000a07"_s << u"K"_s << u"AB"_s;
    // t equal to p gives code 255, never 0.
    QTest::newRow("t == p") << u"105B"_s << u"K"_s << QString(QChar(char16_t(255)));
    // Start FF: (FF+FF) mod 255 = 0, so 0^4B = 4B must come back as 255 as well.
    QTest::newRow("start FF") << u"FF4B"_s << u"K"_s << QString(QChar(char16_t(255)));
    QTest::newRow("start FF, code 1") << u"FF4A"_s << u"K"_s << u"\u0001"_s;
    // Stored by the older scheme with the built-in key "LirvaneJTX#17": start 00,
    // 's' → (00+73)^4C = 3F, 'a' → (3F+61)^69 = C9. Such settings stay readable.
    QTest::newRow("stored ASCII, built-in key") << u"003FC9"_s << QString() << u"sa"_s;
    // The older scheme wrote codes 128-255 as single bytes: 'é' → (00+E9)^4C = A5.
    QTest::newRow("stored Latin-1, built-in key") << u"00A5"_s << QString() << u"\u00e9"_s;
    // The same character as UTF-8 (C3 A9): (00+C3)^4C = 8F, (8F+A9) mod 255 = 39, ^69 = 50.
    QTest::newRow("UTF-8 bytes, built-in key") << u"008F50"_s << QString() << u"\u00e9"_s;
}

void TestScrambler::knownCipher()
{
    QFETCH(QString, cipher);
    QFETCH(QString, key);
    QFETCH(QString, source);

    const auto back = DecryptString(cipher, key);
    QVERIFY(back.has_value());
    QCOMPARE(*back, source);
}

void TestScrambler::emptySource()
{
    // An empty password saved is an empty password read back, without an error report.
    const QString cipher = EncryptString(QString(), u"k"_s);
    QCOMPARE(cipher.size(), 2);
    const auto back = DecryptString(cipher, u"k"_s);
    QVERIFY(back.has_value());
    QVERIFY(back->isEmpty());
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestScrambler::notCipherText_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << u"A"_s;
    QTest::newRow("not hex at start") << u"ZZ12"_s;
    QTest::newRow("not hex later") << u"0012ZZ"_s;
    QTest::newRow("odd length") << u"00121"_s;
    QTest::newRow("sign") << u"-1-1"_s;
    QTest::newRow("full-width digits") << u"００１２"_s;
}

void TestScrambler::notCipherText()
{
    QFETCH(QString, cipher);
    QVERIFY(!DecryptString(cipher, u"k"_s).has_value());
    QCOMPARE(m_data.prompter().m_messages.size(), 1);
    QCOMPARE(m_data.prompter().lastKind(), u"plain"_s);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：DecryptString\r异常类名："_s));
    QVERIFY(!unscramble(cipher).has_value());
}

void TestScrambler::keySetting()
{
    // A key stored beside the password would protect nothing: the setting is not read.
    QVERIFY(IniWriteString(u"SqlServer"_s, u"ScramblerKey"_s, u"own key"_s));
    const QString secret = EncryptString(u"pw"_s);
    QCOMPARE(*DecryptString(secret, u"LirvaneJTX#17"_s), u"pw"_s);
    QCOMPARE(*DecryptString(secret), u"pw"_s);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"
