/*
 * Checks EncryptString and DecryptString: ciphers round-trip for many texts and keys, fixed
 * ciphers decode to known text, malformed input is refused with a message, and the key can come
 * from the SqlServer/ScramblerKey setting. A cipher is a start byte in hex followed by one hex
 * pair per character, and decoding returns an optional that is empty on failure. The
 * DataFolderFixture starts once for the whole run, and its prompter is cleared before each test,
 * so each message count covers one test only.
 */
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
    // Holds codes 1 through 255 in order; code 0 is not included.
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
}

void TestScrambler::roundTrip()
{
    QFETCH(QString, source);
    QFETCH(QString, key);

    static const QRegularExpression hex(u"^[0-9A-F]*$"_s);
    // The first byte is random; enough runs to meet every start value.
    for (int run = 0; run < 300; ++run) {
        const QString cipher = EncryptString(source, key);
        // For example, the 8-character "Lamp#JTX" gives 2 + 16 = 18 uppercase hex digits.
        QCOMPARE(cipher.size(), 2 + 2 * source.size());
        QVERIFY2(hex.match(cipher).hasMatch(), qPrintable(cipher));
        const auto back = DecryptString(cipher, key);
        QVERIFY2(back.has_value(), qPrintable(cipher));
        QCOMPARE(*back, source);
    }
    // A successful decode raises no message.
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestScrambler::knownCipher_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("source");

    // Start 00, key "K" (4B): 'A' → (00+41)^4B = 0A; 'B' → (0A+42)^4B = 07.
    QTest::newRow("two characters") << u"000A07"_s << u"K"_s << u"AB"_s;
    // Lowercase hex digits decode the same as uppercase.
    QTest::newRow("small hex digits") << u"000a07"_s << u"K"_s << u"AB"_s;
    // t equal to p gives code 255, never 0.
    QTest::newRow("t == p") << u"105B"_s << u"K"_s << QString(QChar(char16_t(255)));
    // Start FF: (FF+FF) mod 255 = 0, so 0^4B = 4B must come back as 255 as well.
    QTest::newRow("start FF") << u"FF4B"_s << u"K"_s << QString(QChar(char16_t(255)));
    QTest::newRow("start FF, code 1") << u"FF4A"_s << u"K"_s << u"\u0001"_s;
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
    const QString cipher = EncryptString(QString(), u"k"_s);
    QCOMPARE(cipher.size(), 2);
    // Only the start byte is present, so decoding is refused, with exactly one plain message that
    // begins with the function name and a \r.
    QVERIFY(!DecryptString(cipher, u"k"_s).has_value());
    QCOMPARE(m_data.prompter().m_messages.size(), 1);
    QCOMPARE(m_data.prompter().lastKind(), u"plain"_s);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：DecryptString\r异常类名："_s));
}

void TestScrambler::notCipherText_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << u"A"_s;
    QTest::newRow("start only") << u"7F"_s;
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
    // Each malformed input raises exactly one message.
    QCOMPARE(m_data.prompter().m_messages.size(), 1);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：DecryptString\r"_s));
}

void TestScrambler::keySetting()
{
    // The built-in key has 13 characters, and EncryptString without a key uses it.
    QCOMPARE(scramblerKey().size(), 13);
    const QString secret = EncryptString(u"pw"_s);
    QCOMPARE(*DecryptString(secret, scramblerKey()), u"pw"_s);

    QVERIFY(IniWriteString(u"SqlServer"_s, u"ScramblerKey"_s, u"own key"_s));
    QCOMPARE(scramblerKey(), u"own key"_s);
    const QString mine = EncryptString(u"pw"_s);
    QCOMPARE(*DecryptString(mine, u"own key"_s), u"pw"_s);
    // Once set, the setting's key is also what DecryptString uses when no key is given.
    QCOMPARE(*DecryptString(mine), u"pw"_s);

    // An empty setting falls back to the built-in key.
    QVERIFY(IniWriteString(u"SqlServer"_s, u"ScramblerKey"_s, QString()));
    // With the setting emptied, the built-in key decodes the first cipher again.
    QCOMPARE(*DecryptString(secret), u"pw"_s);
}

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"
