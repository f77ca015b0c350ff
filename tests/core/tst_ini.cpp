/*
 * Checks the INI helpers against a file in a fresh data folder. Each test writes raw bytes with
 * testing::writeBytes, then calls the read and write functions, IniEdit or IniSnapshot on that
 * file. It then compares the values returned or the exact bytes left on disk. initTestCase starts
 * the data folder fixture once, and init deletes t.ini before every test, so each case starts
 * without the file unless it writes one. Together the cases pin down encoding detection,
 * case-insensitive names, trimming, comment keeping, CRLF output, refusal of unreadable or
 * oversized files and edits that write at most once.
 */
#include "datafolder.h"
#include "ini.h"
#include "testsupport.h"

#include <QDir>
#include <QStringEncoder>
#include <QTest>

#include <sys/stat.h>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestIni : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void encodings_data();
    void encodings();
    void namesIgnoreCase();
    void valuesTrimmed();
    void commentsKeptOnRewrite();
    void integers_data();
    void integers();
    void bools_data();
    void bools();
    void missingFile();
    void unreadableFile();
    void writeLeavesNoTemporaryFile();
    void lineBreaksRefused();
    void defaultPathIsDataFolder();
    void mixedEncodingKeepsUtf8Lines();
    void oversizedFileRefused();
    void largeFileChangesSeen();
    void staleTemporariesRemovedOnStart();
    void editReadsAndWritesOnce();

private:
    // Built from the fixture on each call, so it always points into the folder the fixture set up
    // in initTestCase.
    QString iniPath() const { return m_data.path(u"t.ini"_s); }
    testing::DataFolderFixture m_data;
};

void TestIni::initTestCase() { m_data.start(); }

void TestIni::init()
{
    // Removing a file that is not there just returns false, so tests that never wrote t.ini need
    // no special handling.
    QFile::remove(iniPath());
}

void TestIni::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // One text is encoded five ways below; its CRLF endings, leading comment and the blanks around
    // DatabaseBackupPath's value exercise the parser under every encoding.
    const QString text = u"; 设置\r\n[Main]\r\nCurrentLanguage=简体中文\r\n"
                         u"DatabaseBackupPath =  D:\\Lirvane（备份目录）  \r\n"
                         u"[SqlServer]\r\nDataSource=服务器\r\n"_s;

    QStringEncoder utf8(QStringEncoder::Utf8);
    QStringEncoder utf8Bom(QStringEncoder::Utf8, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder gb("GB18030");
    // Stops the data function if the Qt build offers no GB18030 encoder, since the GB18030 row
    // would then not hold GB18030 bytes.
    QVERIFY(gb.isValid());

    QTest::newRow("UTF-8") << QByteArray(utf8(text));
    QTest::newRow("UTF-8 with BOM") << QByteArray(utf8Bom(text));
    QTest::newRow("UTF-16LE with BOM") << QByteArray(utf16(text));
    QTest::newRow("GB18030") << QByteArray(gb(text));
    // The same UTF-8 bytes with every carriage return removed, so only LF ends the lines.
    QTest::newRow("LF line ends") << QByteArray(utf8(QString(text).remove(u'\r')));
}

void TestIni::encodings()
{
    QFETCH(QByteArray, bytes);
    // The bytes carry no hint of their encoding beyond an optional BOM, so the reader must detect
    // it on its own.
    QVERIFY(testing::writeBytes(iniPath(), bytes));

    QCOMPARE(IniReadString(u"Main"_s, u"CurrentLanguage"_s, u"x"_s, iniPath()), u"简体中文"_s);
    // The blanks around the key name and the two after the value are trimmed; the full-width
    // brackets inside the value stay.
    QCOMPARE(IniReadString(u"Main"_s, u"DatabaseBackupPath"_s, u"x"_s, iniPath()),
             u"D:\\Lirvane（备份目录）"_s);
    QCOMPARE(IniReadString(u"SqlServer"_s, u"DataSource"_s, u"x"_s, iniPath()), u"服务器"_s);

    // A rewrite keeps every other value readable and stores UTF-8.
    QVERIFY(IniWriteString(u"Main"_s, u"LastLogin"_s, u"管理员"_s, iniPath()));
    QCOMPARE(IniReadString(u"Main"_s, u"LastLogin"_s, u"x"_s, iniPath()), u"管理员"_s);
    QCOMPARE(IniReadString(u"Main"_s, u"CurrentLanguage"_s, u"x"_s, iniPath()), u"简体中文"_s);
    QCOMPARE(IniReadString(u"SqlServer"_s, u"DataSource"_s, u"x"_s, iniPath()), u"服务器"_s);
    // Raw bytes after the rewrite: the comment, stored before in the row's own encoding, must now
    // appear as UTF-8, even for the UTF-16 and GB18030 rows.
    const QByteArray written = testing::readBytes(iniPath());
    QVERIFY(written.contains(u"; 设置"_s.toUtf8()));
    QVERIFY(written.contains(u"LastLogin=管理员"_s.toUtf8()));
}

void TestIni::namesIgnoreCase()
{
    QVERIFY(testing::writeBytes(iniPath(), "[Main]\r\nReceiptNOBeginNum=0001\r\n"));
    QCOMPARE(IniReadString(u"MAIN"_s, u"receiptnobeginnum"_s, u"x"_s, iniPath()), u"0001"_s);
    // A key one letter short gives the default, so names match as whole names, not as prefixes.
    QCOMPARE(IniReadString(u"main"_s, u"ReceiptNOBeginNu"_s, u"x"_s, iniPath()), u"x"_s);

    // Writing under other letter case replaces the entry instead of adding a second one.
    QVERIFY(IniWriteString(u"mAiN"_s, u"RECEIPTNOBEGINNUM"_s, u"0002"_s, iniPath()));
    // Exact bytes: section and key keep their stored spelling, only the value changes and the CRLF
    // endings remain.
    QCOMPARE(testing::readBytes(iniPath()), QByteArray("[Main]\r\nReceiptNOBeginNum=0002\r\n"));
}

void TestIni::valuesTrimmed()
{
    // The section name has blanks inside its brackets, a value ends in a tab, one value is quoted,
    // one holds a second '=' and one is empty.
    QVERIFY(testing::writeBytes(iniPath(), "[ Main ]\n  Key  =   value with  spaces \t\n"
                                           "Quoted=\" kept \"\nEq=a=b\nEmpty=\n"));
    QCOMPARE(IniReadString(u"Main"_s, u"Key"_s, u"x"_s, iniPath()), u"value with  spaces"_s);
    // The key asked for is trimmed as well before it is compared.
    QCOMPARE(IniReadString(u"Main"_s, u" Key "_s, u"x"_s, iniPath()), u"value with  spaces"_s);
    // The surrounding double quotes are dropped and the blanks inside them kept.
    QCOMPARE(IniReadString(u"Main"_s, u"Quoted"_s, u"x"_s, iniPath()), u" kept "_s);
    // Only the first '=' splits the name from the value.
    QCOMPARE(IniReadString(u"Main"_s, u"Eq"_s, u"x"_s, iniPath()), u"a=b"_s);
    // An entry that is present but empty is no missing key.
    QCOMPARE(IniReadString(u"Main"_s, u"Empty"_s, u"x"_s, iniPath()), QString());
}

void TestIni::commentsKeptOnRewrite()
{
    // The input uses LF line ends only and has a blank line between sections.
    QVERIFY(testing::writeBytes(iniPath(), "; top comment\n[Main]\n; about A\nA=1\n\n[Other]\nB=2\n"));
    QVERIFY(IniWriteString(u"Main"_s, u"A"_s, u"5"_s, iniPath()));
    QVERIFY(IniWriteString(u"Main"_s, u"C"_s, u"3"_s, iniPath()));
    QVERIFY(IniWriteString(u"New"_s, u"D"_s, u"4"_s, iniPath()));
    // Every line now ends in CRLF; A changes in place under its comment, C goes at the end of
    // [Main] before the blank line ahead of [Other], and the new [New] section is added after a
    // blank line at the end.
    QCOMPARE(testing::readBytes(iniPath()),
             QByteArray("; top comment\r\n[Main]\r\n; about A\r\nA=5\r\nC=3\r\n\r\n[Other]\r\nB=2\r\n"
                        "\r\n[New]\r\nD=4\r\n"));
}

void TestIni::integers_data()
{
    QTest::addColumn<QByteArray>("stored"); // the value line, or empty for no key
    QTest::addColumn<int>("expected");      // the default passed is 7

    QTest::newRow("number") << QByteArray("V=12") << 12;
    QTest::newRow("negative") << QByteArray("V=-1") << -1;
    QTest::newRow("blanks") << QByteArray("V=  42  ") << 42;
    // The 0x prefix is accepted, so 0x1A reads as 26.
    QTest::newRow("hexadecimal") << QByteArray("V=0x1A") << 26;
    // Trailing letters make the whole value invalid, so the default 7 comes back rather than 12.
    QTest::newRow("letters after digits") << QByteArray("V=12abc") << 7;
    QTest::newRow("letters") << QByteArray("V=abc") << 7;
    QTest::newRow("empty value") << QByteArray("V=") << 7;
    // Out of the int range, so the default comes back instead of a cut-down number.
    QTest::newRow("too large") << QByteArray("V=99999999999") << 7;
    // An empty row leaves [Main] followed only by a blank line, so V is absent.
    QTest::newRow("missing key") << QByteArray() << 7;
}

void TestIni::integers()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    // Each row becomes a two-line file: the [Main] header and the row's value line.
    QVERIFY(testing::writeBytes(iniPath(), "[Main]\n" + stored + "\n"));
    QCOMPARE(IniReadInteger(u"Main"_s, u"V"_s, 7, iniPath()), expected);
}

void TestIni::bools_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("V=1") << false << true;
    // Any nonzero number reads as true, -1 included.
    QTest::newRow("-1") << QByteArray("V=-1") << false << true;
    QTest::newRow("0") << QByteArray("V=0") << true << false;
    // True is not a number, so like any other text it yields the default, which is false here.
    QTest::newRow("word True is no number") << QByteArray("V=True") << false << false;
    QTest::newRow("letters keep default") << QByteArray("V=abc") << true << true;
    QTest::newRow("missing key") << QByteArray() << true << true;
}

void TestIni::bools()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QVERIFY(testing::writeBytes(iniPath(), "[Main]\n" + stored + "\n"));
    QCOMPARE(IniReadBool(u"Main"_s, u"V"_s, defaultValue, iniPath()), expected);

    // The writers store 1 and 0, whatever the row held in V.
    QVERIFY(IniWriteBool(u"Main"_s, u"W"_s, true, iniPath()));
    QCOMPARE(IniReadString(u"Main"_s, u"W"_s, {}, iniPath()), u"1"_s);
    QVERIFY(IniWriteBool(u"Main"_s, u"W"_s, false, iniPath()));
    QCOMPARE(IniReadString(u"Main"_s, u"W"_s, {}, iniPath()), u"0"_s);
}

void TestIni::missingFile()
{
    QCOMPARE(IniReadString(u"Main"_s, u"K"_s, u"d"_s, iniPath()), u"d"_s);
    QCOMPARE(IniReadInteger(u"Main"_s, u"K"_s, 5, iniPath()), 5);
    QCOMPARE(IniReadBool(u"Main"_s, u"K"_s, true, iniPath()), true);
    // Reading a missing file must not create it.
    QVERIFY(!QFile::exists(iniPath()));

    QVERIFY(IniWriteInteger(u"Main"_s, u"K"_s, -3, iniPath()));
    QCOMPARE(IniReadInteger(u"Main"_s, u"K"_s, 5, iniPath()), -3);
    // A write to a missing file creates it holding just the section and the key, CRLF ended.
    QCOMPARE(testing::readBytes(iniPath()), QByteArray("[Main]\r\nK=-3\r\n"));

    // A folder that does not exist cannot take the file.
    const QString nowhere = m_data.path(u"no/such/dir/t.ini"_s);
    // The writer does not create parent folders: it returns false and leaves nothing behind.
    QVERIFY(!IniWriteString(u"Main"_s, u"K"_s, u"v"_s, nowhere));
    QVERIFY(!QFile::exists(nowhere));
}

void TestIni::unreadableFile()
{
    // A folder in place of the file cannot be read even by root.
    QVERIFY(QDir().mkpath(iniPath()));
    IniFile ini;
    QVERIFY(!ini.load(iniPath()));
    // An unreadable file is not treated like a missing one: the reads give an empty string, -1 and
    // false instead of the defaults passed.
    QCOMPARE(IniReadString(u"Main"_s, u"K"_s, u"d"_s, iniPath()), QString());
    QCOMPARE(IniReadInteger(u"Main"_s, u"K"_s, 5, iniPath()), -1);
    QCOMPARE(IniReadBool(u"Main"_s, u"K"_s, true, iniPath()), false);
    // All three writers refuse rather than replace the folder with a file.
    QVERIFY(!IniWriteString(u"Main"_s, u"K"_s, u"v"_s, iniPath()));
    QVERIFY(!IniWriteInteger(u"Main"_s, u"K"_s, 1, iniPath()));
    QVERIFY(!IniWriteBool(u"Main"_s, u"K"_s, true, iniPath()));
    QVERIFY(QFileInfo(iniPath()).isDir());
    // Removes the folder so the next test's init deals with t.ini as a plain file again.
    QVERIFY(QDir(iniPath()).removeRecursively());
}

void TestIni::writeLeavesNoTemporaryFile()
{
    const QString folder = m_data.path(u"rename"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/Config.ini"_s;
    QVERIFY(testing::writeBytes(file, "[Main]\r\nA=1\r\n"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(IniWriteInteger(u"Main"_s, u"A"_s, i, file));
    // Hidden and system entries are listed too, so any leftover temporary file would show up; only
    // Config.ini may remain.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{u"Config.ini"_s});
    // The last loop pass wrote 2, and the original CRLF layout is kept.
    QCOMPARE(testing::readBytes(file), QByteArray("[Main]\r\nA=2\r\n"));
}

void TestIni::lineBreaksRefused()
{
    QVERIFY(testing::writeBytes(iniPath(), "[Main]\r\nA=1\r\n"));
    // A value holding line breaks would add lines of its own, here a whole [Other] section, so the
    // write is refused.
    QVERIFY(!IniWriteString(u"Main"_s, u"A"_s, u"x\n[Other]\nB=1"_s, iniPath()));
    QVERIFY(!IniWriteString(u"Main"_s, u"A\r"_s, u"x"_s, iniPath()));
    // Both refusals leave the file byte for byte as it was.
    QCOMPARE(testing::readBytes(iniPath()), QByteArray("[Main]\r\nA=1\r\n"));
}

void TestIni::defaultPathIsDataFolder()
{
    // No path is given, so both calls use the default file.
    QVERIFY(IniWriteString(u"Main"_s, u"LastLogin"_s, u"clerk"_s));
    QCOMPARE(IniReadString(u"Main"_s, u"LastLogin"_s, u"admin"_s), u"clerk"_s);
    QCOMPARE(IniReadString(u"Main"_s, u"LastLogin"_s, u"admin"_s, DataFolder::configPath()),
             u"clerk"_s);
    // That default is Config.ini in the fixture's data folder.
    QCOMPARE(DataFolder::configPath(), m_data.path(u"Config.ini"_s));
}

void TestIni::mixedEncodingKeepsUtf8Lines()
{
    // UTF-8 written by the program, one line added by hand in GBK.
    QStringEncoder gb("GB18030");
    // Only the middle line is GB18030, so decoding the whole file with one encoding would garble
    // either that line or the others.
    const QByteArray bytes = u"[Main]\r\nReceiptNOPreCustom=收据\r\n"_s.toUtf8() + QByteArray(gb(u"Lian1=存根联\r\n"_s))
        + u"Lian2=客户联\r\n"_s.toUtf8();
    QVERIFY(testing::writeBytes(iniPath(), bytes));
    QCOMPARE(IniReadString(u"Main"_s, u"ReceiptNOPreCustom"_s, {}, iniPath()), u"收据"_s);
    QCOMPARE(IniReadString(u"Main"_s, u"Lian1"_s, {}, iniPath()), u"存根联"_s);
    QCOMPARE(IniReadString(u"Main"_s, u"Lian2"_s, {}, iniPath()), u"客户联"_s);
    // The next write stores every line as UTF-8, none garbled.
    QVERIFY(IniWriteString(u"Main"_s, u"LastLogin"_s, u"admin"_s, iniPath()));
    // LastLogin is appended to [Main], and Lian1 is now stored as UTF-8 like the rest.
    QCOMPARE(testing::readBytes(iniPath()),
             u"[Main]\r\nReceiptNOPreCustom=收据\r\nLian1=存根联\r\nLian2=客户联\r\nLastLogin=admin\r\n"_s.toUtf8());
}

void TestIni::oversizedFileRefused()
{
    QByteArray bytes = "[Main]\r\nA=1\r\n";
    // kMaxFileSize bytes of padding on top of the header push the file past the limit by the
    // header's length.
    bytes += QByteArray(IniFile::kMaxFileSize, ';');
    QVERIFY(testing::writeBytes(iniPath(), bytes));
    QString error;
    // IniCheckReadable reports the refusal through its out parameter; the message must contain the
    // size wording and the path.
    QVERIFY(!IniCheckReadable(iniPath(), &error));
    QVERIFY2(error.contains(u"太大"_s) && error.contains(iniPath()), qPrintable(error));
    IniFile ini;
    QVERIFY(!ini.load(iniPath()));
    // load reports the very same message as IniCheckReadable.
    QCOMPARE(ini.errorString(), error);
    // An oversized file counts as unreadable, so the read yields an empty string, not the default
    // d.
    QCOMPARE(IniReadString(u"Main"_s, u"A"_s, u"d"_s, iniPath()), QString());
    QVERIFY(!IniWriteString(u"Main"_s, u"A"_s, u"2"_s, iniPath()));
    // The write was refused and the file left untouched, so its size is unchanged.
    QCOMPARE(QFileInfo(iniPath()).size(), bytes.size());
}

void TestIni::largeFileChangesSeen()
{
    // Large enough to be kept between reads; every kind of change is still seen.
    const QByteArray padding = "; " + QByteArray(300 * 1024, 'x') + "\r\n";
    QVERIFY(testing::writeBytes(iniPath(), padding + "[Main]\r\nA=1\r\n"));
    QCOMPARE(IniReadString(u"Main"_s, u"A"_s, {}, iniPath()), u"1"_s);
    // A second read with nothing changed must still return the same value.
    QCOMPARE(IniReadString(u"Main"_s, u"A"_s, {}, iniPath()), u"1"_s);
    QVERIFY(IniWriteString(u"Main"_s, u"A"_s, u"2"_s, iniPath()));
    QCOMPARE(IniReadString(u"Main"_s, u"A"_s, {}, iniPath()), u"2"_s);
    // Another program writing in place, with a different length.
    QVERIFY(testing::writeBytes(iniPath(), padding + "[Main]\r\nA=three\r\n"));
    // Must show the new value, although only the file's contents and length changed, not its path.
    QCOMPARE(IniReadString(u"Main"_s, u"A"_s, {}, iniPath()), u"three"_s);
    QVERIFY(QFile::remove(iniPath()));
    // Once the file is removed the default comes back, so nothing kept from earlier reads is used.
    QCOMPARE(IniReadString(u"Main"_s, u"A"_s, u"gone"_s, iniPath()), u"gone"_s);
}

void TestIni::staleTemporariesRemovedOnStart()
{
    // What a settings write killed half-way leaves, and one being written right now.
    const QString stale = m_data.path(u"Config.ini.aB3xYz"_s);
    const QString fresh = m_data.path(u"Config.ini.Qw12Er"_s);
    const QString other = m_data.path(u"Config.ini.bak"_s);
    // All three start with the current time as their modification time.
    for (const QString &f : {stale, fresh, other})
        QVERIFY(testing::writeBytes(f, "[Main]\r\n"));
    for (const QString &f : {stale, other}) {
        QFile file(f);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Backdated by one hour, so stale looks old while fresh still looks like a write in
        // progress.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QString error;
    QVERIFY2(DataFolder::ensure(&error), qPrintable(error));
    QVERIFY(!QFile::exists(stale));
    // A recent temporary may belong to a write still running, so it must survive.
    QVERIFY(QFile::exists(fresh));
    QVERIFY(QFile::exists(other)); // not a temporary of ours
}

void TestIni::editReadsAndWritesOnce()
{
    QVERIFY(testing::writeBytes(iniPath(), "; kept\r\n[Main]\r\nA=1\r\n"));
    const auto inode = [this] { // a write gives a new one
        struct stat st {};
        // Gives -1 when stat fails, for example while nothing exists at the path.
        return ::stat(QFile::encodeName(iniPath()).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    const auto start = inode();

    // Refused: nothing written, the edit's reason passed on.
    QString error;
    // The edit changes A but returns false, so IniEdit must save nothing and pass on the reason
    // put into why.
    QVERIFY(!IniEdit([](IniFile &ini, QString *why) {
        ini.setValue(u"Main"_s, u"A"_s, u"2"_s);
        *why = u"no"_s;
        return false;
    }, &error, iniPath()));
    QCOMPARE(error, u"no"_s);
    // Nothing changed: the file is left alone.
    QVERIFY(IniEdit([](IniFile &ini, QString *) {
        ini.setValue(u"Main"_s, u"A"_s, u"1"_s);
        return true;
    }, &error, iniPath()));
    // Setting A to the value it already has writes nothing, so the inode is unchanged.
    QCOMPARE(inode(), start);
    QVERIFY(IniEdit([](IniFile &ini, QString *) {
        // One edit both reads and writes: A becomes its old value 1 followed by 0, that is 10.
        ini.setValue(u"Main"_s, u"A"_s, ini.value(u"Main"_s, u"A"_s) + u"0"_s);
        return true;
    }, &error, iniPath()));
    // A real change replaces the file, so its inode differs.
    QVERIFY(inode() != start);
    // The comment line and CRLF layout survive the edit.
    QCOMPARE(testing::readBytes(iniPath()), QByteArray("; kept\r\n[Main]\r\nA=10\r\n"));
    QCOMPARE(IniSnapshot(iniPath())->value(u"Main"_s, u"A"_s), u"10"_s);

    // An unreadable file: nothing to edit, and the reason names it.
    QVERIFY(QFile::remove(iniPath()));
    QVERIFY(QDir().mkpath(iniPath()));
    error.clear();
    // A folder at the path gives no snapshot, and the reason names the path.
    QVERIFY(!IniSnapshot(iniPath(), &error));
    QVERIFY2(error.contains(iniPath()), qPrintable(error));
    error.clear();
    // IniEdit fails on the unreadable file even though this edit would return true.
    QVERIFY(!IniEdit([](IniFile &, QString *) { return true; }, &error, iniPath()));
    QVERIFY2(error.contains(iniPath()), qPrintable(error));
    QVERIFY(QDir(iniPath()).removeRecursively());
}

QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
