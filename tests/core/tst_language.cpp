/*
 * Checks Language's translations against a test language file, written as GB18030 into the data
 * folder's language folder by initTestCase. A Translator built for a language name maps shown text
 * to its translation. Keys are stored escaped so that line breaks fit on one INI line, and
 * escapeKey and unescapeKey convert between the two forms. init deletes Config.ini before each
 * test, so the current language falls back to the default unless a test writes CurrentLanguage
 * into the main settings section. Tests that edit a language file put its original bytes back at
 * the end.
 */
#include "datafolder.h"
#include "ini.h"
#include "language.h"
#include "settings.h"
#include "testsupport.h"

#include <QDir>
#include <QStringEncoder>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void translate_data();
    void translate();
    void missingLanguage();
    void builtInTextsFillAnOlderFile();
    void escaping_data();
    void escaping();
    void listLanguages();
    void loadKeysAndValues();
    void writeTranslation();

private:
    testing::DataFolderFixture m_data;
};

namespace {

// Keys and values in file order; written as GB18030, the code page of Chinese Windows.
const QString kFile = u"; 测试语言\r\n[Translations]\r\n新增=Add\r\n删除=   \r\n 保存 = Save \r\n"
                      u"第一行\\r\\n第二行=First line\\r\\nSecond line\r\n"
                      u"路径\\\\文件=Path\\\\file\r\nAbc=Letters\r\n[Other]\r\n取消=Cancel\r\n"_s;

} // namespace

void TestLanguage::initTestCase()
{
    m_data.start();
    QVERIFY(QDir().mkpath(DataFolder::languageDir()));
    QStringEncoder gb("GB18030");
    // Written through the GB18030 encoder, so the reader has to recognise that encoding.
    QVERIFY(testing::writeBytes(Language::languageFile(u"测试"_s), gb(kFile)));
}

void TestLanguage::init()
{
    QFile::remove(DataFolder::configPath());
}

void TestLanguage::translate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("entry") << u"新增"_s << u"Add"_s;
    // The value holds only blanks, so the text is shown unchanged.
    QTest::newRow("blank value ignored") << u"删除"_s << u"删除"_s;
    QTest::newRow("blanks trimmed") << u"  保存 "_s << u"Save"_s;
    // Real line breaks in the text are looked up through the escaped key, and the escaped value
    // comes back with real line breaks.
    QTest::newRow("line breaks") << u"第一行\r\n第二行"_s << u"First line\r\nSecond line"_s;
    QTest::newRow("backslash") << u"路径\\文件"_s << u"Path\\file"_s;
    // Key lookup ignores letter case: ABC finds Abc.
    QTest::newRow("key letter case") << u"ABC"_s << u"Letters"_s;
    // Only the Translations section is used, so the entry under [Other] is ignored.
    QTest::newRow("other section") << u"取消"_s << u"取消"_s;
    // Text with no entry comes back trimmed.
    QTest::newRow("no entry, trimmed") << u" 退出 "_s << u"退出"_s;
    // Text holding literal backslashes is escaped again before lookup, which doubles them, so it
    // misses the stored key.
    QTest::newRow("escaped form is no key") << u"第一行\\r\\n第二行"_s << u"第一行\\r\\n第二行"_s;
}

void TestLanguage::translate()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const Language::Translator t(u"测试"_s);
    QVERIFY(!t.isEmpty());
    QCOMPARE(t.translate(text), shown);
}

void TestLanguage::missingLanguage()
{
    // Both an empty name and a name without a file give an empty translator, and it still trims
    // the text.
    for (const QString &name : {QString(), u"没有这种语言"_s}) {
        const Language::Translator t(name);
        QVERIFY(t.isEmpty());
        QCOMPARE(t.translate(u" 新增 "_s), u"新增"_s);
    }
}

// A data folder seeded by an older version keeps its English.ini; texts added since come
// from the copy built into the program, while the school's own texts still win.
void TestLanguage::builtInTextsFillAnOlderFile()
{
    const QString file = Language::languageFile(u"English"_s);
    // Saved so the seeded file can be put back at the end.
    const QByteArray seeded = testing::readBytes(file);
    QVERIFY(testing::writeBytes(file, u"[Translations]\r\n新增=Add it\r\n保存=\r\n"_s.toUtf8()));
    const Language::Translator t(u"English"_s);
    QCOMPARE(t.translate(u"新增"_s), u"Add it"_s);
    // An empty value in the file falls through to the program's built-in translation.
    QCOMPARE(t.translate(u"保存"_s), u"Save"_s);
    // A key the file lacks altogether also comes from the built-in copy.
    QCOMPARE(t.translate(u"示例数据"_s), u"Sample data"_s);
    QVERIFY(testing::writeBytes(file, seeded));
}

void TestLanguage::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << u"收款收据"_s << u"收款收据"_s;
    QTest::newRow("CR LF") << u"a\r\nb"_s << u"a\\r\\nb"_s;
    // A lone CR is escaped on its own, without a following LF.
    QTest::newRow("lone CR") << u"a\rb"_s << u"a\\rb"_s;
    // The backslash is doubled, so the n after it is not read as a line-break escape.
    QTest::newRow("backslash") << u"C:\\n"_s << u"C:\\\\n"_s;
    QTest::newRow("backslash at end") << u"x\\"_s << u"x\\\\"_s;
}

void TestLanguage::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(Language::escapeKey(text), key);
    QCOMPARE(Language::unescapeKey(key), text);
    // Escaped keys never hold raw line breaks, so each fits on one INI line.
    QVERIFY(!key.contains(u'\r') && !key.contains(u'\n'));
}

void TestLanguage::listLanguages()
{
    const QStringList names = Language::ListLanguages();
    QVERIFY(names.contains(u"测试"_s));
    QVERIFY(names.contains(u"English"_s)); // seeded into a new data folder
    // Names are listed without the .ini extension.
    QVERIFY(!names.contains(u"测试.ini"_s));
}

void TestLanguage::loadKeysAndValues()
{
    // The default language has no file here.
    QVERIFY(!Language::LoadTranslationKeys().has_value());
    QVERIFY(!Language::LoadTranslationValues().has_value());

    QVERIFY(IniWriteString(Settings::main(), u"CurrentLanguage"_s, u"测试"_s));
    const auto keys = Language::LoadTranslationKeys();
    const auto values = Language::LoadTranslationValues();
    QVERIFY(keys && values);
    // Keys come in file order, still escaped, from the Translations section only.
    QCOMPARE(*keys, (QStringList{u"新增"_s, u"删除"_s, u"保存"_s, u"第一行\\r\\n第二行"_s,
                                 u"路径\\\\文件"_s, u"Abc"_s}));
    // The blank value comes back empty.
    QCOMPARE(*values, (QStringList{u"Add"_s, QString(), u"Save"_s, u"First line\\r\\nSecond line"_s,
                                   u"Path\\\\file"_s, u"Letters"_s}));

    // An unreadable file gives no list.
    QVERIFY(IniWriteString(Settings::main(), u"CurrentLanguage"_s, u"坏"_s));
    // A folder in place of the language file makes it unreadable.
    QVERIFY(QDir().mkpath(Language::languageFile(u"坏"_s)));
    QVERIFY(!Language::LoadTranslationKeys().has_value());
    QVERIFY(!Language::LoadTranslationValues().has_value());
    // Writing into an unreadable language file is refused as well.
    QVERIFY(!Language::WriteTranslation(u"Translations"_s, u"新增"_s, u"x"_s));
    QVERIFY(QDir(Language::languageFile(u"坏"_s)).removeRecursively());
}

void TestLanguage::writeTranslation()
{
    const QString file = Language::languageFile(u"测试"_s);
    const QByteArray original = testing::readBytes(file);
    const QByteArray english = testing::readBytes(Language::languageFile(u"English"_s));
    QVERIFY(IniWriteString(Settings::main(), u"CurrentLanguage"_s, u"测试"_s));

    QVERIFY(Language::WriteTranslation(u"Translations"_s, u"删除"_s, u"Delete"_s));
    QVERIFY(Language::WriteTranslation(u"Translations"_s, u"新的"_s, u"New"_s));
    // One existing key was updated in place and one new key appended, so the six keys become
    // seven, with the new one last.
    QCOMPARE(Language::LoadTranslationKeys()->size(), 7);
    QCOMPARE(Language::LoadTranslationKeys()->first(), u"新增"_s);
    QCOMPARE(Language::LoadTranslationKeys()->last(), u"新的"_s);

    const Language::Translator t(u"测试"_s);
    QCOMPARE(t.translate(u"删除"_s), u"Delete"_s);
    QCOMPARE(t.translate(u"新的"_s), u"New"_s);
    QCOMPARE(t.translate(u"第一行\r\n第二行"_s), u"First line\r\nSecond line"_s);
    QCOMPARE(t.translate(u"取消"_s), u"取消"_s);
    // The file's leading comment survives the write, now stored as UTF-8.
    QVERIFY(testing::readBytes(file).startsWith(u"; 测试语言\r\n"_s.toUtf8()));

    // Writes go to the current language only.
    QCOMPARE(testing::readBytes(Language::languageFile(u"English"_s)), english);
    // Restores the test language file for the tests that follow.
    QVERIFY(testing::writeBytes(file, original));
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
