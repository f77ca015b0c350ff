/*
 * Exercises the database layer through its free functions (ExecSql, GetQuery, Exists,
 * GetFirstColumnList), the Database singleton, Transaction and StatementBatch. It uses the data
 * folder the fixture sets up, which is a local SQLite file or a server connection depending on
 * what testing::onServer reports. Failures inside these functions go to the fixture's prompter,
 * whose recorded messages init clears before each slot, so a slot counts only the reports it
 * caused itself. All slots share one database and run in declaration order; several close and
 * reopen it and must leave it open, and closedDatabaseIsQuiet expects the kept row that
 * transactionRollsBack stored.
 */
#include "database.h"
#include "datafolder.h"
#include "password.h"
#include "settings.h"
#include "ini.h"
#include "keptquery.h"
#include "records.h"
#include "schema.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

QString scalar(const QString &sql, const Params &params = {})
{
    auto q = GetQuery(sql, params);
    return q && q->next() ? q->value(0).toString() : u"<none>"_s;
}

} // namespace

// QtTest calls init before each slot and before each data row. Slots ending in _data supply rows
// to the slot of the same name.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void schema();
    void firstRows();
    void connectionSettings();
    void privacy();
    void reopenKeepsRowsOnce();
    void newerDatabaseRefused();
    void serverUpgradeStartsFromBackup();

    void execSql();
    void getQuery();
    void existsStatement();
    void existsColumn_data();
    void existsColumn();
    void firstColumnList();
    void reportText();
    void quotesStoredLiterally_data();
    void quotesStoredLiterally();
    void likeContaining_data();
    void likeContaining();
    void nullTextStoredEmpty();
    void receiptNumberUniqueIgnoringCase();
    void transactionRollsBack();
    void statementsTogether_data();
    void statementsTogether();
    void batchValues();
    void closedDatabaseIsQuiet();

private:
    testing::DataFolderFixture m_data;
};

void TestDatabase::initTestCase() { m_data.start(); }

// Drops messages left behind by earlier slots, so checks such as m_messages.isEmpty() see only
// this slot's reports.
void TestDatabase::init() { m_data.prompter().clear(); }

void TestDatabase::schema()
{
    // The numbers of required and catalogue tables are fixed here, and must change whenever the
    // schema changes.
    QCOMPARE(Schema::requiredTables().size(), 18);
    QCOMPARE(Schema::catalogTables().size(), 12);
    // Each table is looked up with the dialect's own existence query, so the check works on either
    // backend.
    for (const QString &t : Schema::requiredTables())
        QVERIFY2(Exists(Database::instance().dialect().tableExistsQuery(), {{u"table"_s, t}}), qPrintable(t));
    // Opening the database leaves the stored schema version equal to the code's version, which is
    // at least 1.
    QCOMPARE(Schema::storedVersion(), Schema::currentVersion());
    QVERIFY(Schema::currentVersion() >= 1);

    // Columns the other parts name.
    QVERIFY(ExecSql(u"INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, Code, ProductName, ProductUnit, "
                    "Num, Price, SubTotal, SubTotal9, SubTotal1, Remark) "
                    "VALUES (1, 'R1', 'c', 'p', 'u', 1.5, 2.00, 3.00, '', '0', 'r')"_s));
    // Every column is listed by name, so either insert fails if one of them is missing. "index" is
    // quoted because it is a keyword.
    QVERIFY(ExecSql(u"INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentNO, Classroom, PayType, "
                    "Accountant, Recheck, Cashier, Total, TotalBig, TotalBig9, TotalBig1, Remark) "
                    "VALUES ('R1', '2017-03-05 14:30:59', '', '', '', '', '', '', 3.00, '', '', '', '')"_s));
    // Tuition was left out of the insert and reads back as NULL, which scalar turns into an empty
    // string.
    QCOMPARE(scalar(u"SELECT Tuition FROM tb_ReceiptMain WHERE ReceiptNO = 'R1'"_s), QString());
    // tb_Recheck exists and starts empty.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Recheck"_s), u"0"_s);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestDatabase::firstRows()
{
    // A new database holds exactly one print setting row, with ID 1 and a default receipt title.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_PrintSetting"_s), u"1"_s);
    QCOMPARE(scalar(u"SELECT ID FROM tb_PrintSetting"_s), u"1"_s);
    QCOMPARE(scalar(u"SELECT ReceiptTitle FROM tb_PrintSetting WHERE ID = 1"_s), u"收 款 收 据"_s);

    // The only user is admin. Its stored PWD is a hash rather than plain text, and that hash
    // verifies against the empty password.
    auto q = GetQuery(u"SELECT UserName, PWD, Power, Status FROM tb_User"_s);
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toString(), u"admin"_s);
    QVERIFY(isPasswordHash(q->value(1).toString()));
    QVERIFY(verifyPassword(q->value(1).toString(), QString()));
    QCOMPARE(q->value(2).toString(), powerAdmin());
    QCOMPARE(q->value(3).toString(), statusValid());
    QVERIFY(!q->next());
}

void TestDatabase::connectionSettings()
{
    // On a server there is no SQLite handle and no local database file, and the description ends
    // with the server name the fixture chose.
    if (testing::onServer()) {
        QVERIFY(Database::instance().isServer());
        QVERIFY(ConnectDatabase(3));
        QVERIFY(Database::instance().sqliteHandle() == nullptr);
        QVERIFY2(Database::instance().description().endsWith(m_data.serverName()),
                 qPrintable(Database::instance().description()));
        QVERIFY(!QFileInfo::exists(DataFolder::databasePath())); // the desk keeps no database file
        return;
    }
    QVERIFY(!Database::instance().isServer());
    // The local file is opened in write-ahead log mode.
    QCOMPARE(scalar(u"PRAGMA journal_mode"_s), u"wal"_s);
    QCOMPARE(scalar(u"PRAGMA synchronous"_s), u"2"_s); // FULL
    QVERIFY(ConnectDatabase(3));
    QVERIFY(Database::instance().sqliteHandle() != nullptr);
    // The open file is the data folder's Data.mdb, under the fixture's path.
    QCOMPARE(Database::instance().filePath(), DataFolder::databasePath());
    QCOMPARE(DataFolder::databasePath(), m_data.path(u"Data.mdb"_s));
}

void TestDatabase::privacy()
{
    if (testing::onServer())
        QSKIP("no database file on a desk of a server");
    // Every group and other bit, execute included, must be clear on the database file.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(DataFolder::databasePath()).permissions() & others, QFileDevice::Permissions());

    // A data folder the program creates itself is closed to others as well.
    const QString fresh = m_data.path(u"fresh/Data"_s);
    // Points the data folder at a path that does not exist, so ensure must create it along with
    // its settings file and subfolders.
    DataFolder::setDataDir(fresh);
    QString error;
    QVERIFY2(DataFolder::ensure(&error), qPrintable(error));
    QCOMPARE(QFileInfo(fresh).permissions() & others, QFileDevice::Permissions());
    // The settings may hold the server's password.
    QCOMPARE(QFileInfo(DataFolder::configPath()).permissions() & others, QFileDevice::Permissions());
    // ensure also creates the Template and Language folders.
    QVERIFY(QFileInfo(DataFolder::templateDir()).isDir());
    // One an older version left readable by everyone is closed at the next start.
    QVERIFY(QFile::setPermissions(DataFolder::configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY2(DataFolder::ensure(&error), qPrintable(error));
    QCOMPARE(QFileInfo(DataFolder::configPath()).permissions() & others, QFileDevice::Permissions());
    QVERIFY(QFileInfo(DataFolder::languageDir()).isDir());
    // Puts the fixture's data folder back for the slots that follow.
    DataFolder::setDataDir(m_data.path());
}

void TestDatabase::reopenKeepsRowsOnce()
{
    QVERIFY(ExecSql(u"INSERT INTO tb_School (Name) VALUES (:n)"_s, {{u"n"_s, u"reopen"_s}}));
    // Closing and reopening must keep the inserted row, and must not add a second admin user or a
    // second print setting row.
    Database::instance().close();
    QVERIFY(!Database::instance().isOpen());
    QString error;
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_School WHERE Name = 'reopen'"_s), u"1"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_User"_s), u"1"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_PrintSetting"_s), u"1"_s);
}

void TestDatabase::newerDatabaseRefused()
{
    if (testing::onServer()) {
        // Raising the stored version one past the code's version makes openDefault refuse, name
        // that version in its error and leave the database closed.
        QVERIFY(ExecSql(u"UPDATE lirvane_schema SET version = :v"_s, {{u"v"_s, Schema::currentVersion() + 1}}));
        Database::instance().close();
        QString error;
        QVERIFY(!Database::instance().openDefault(&error));
        QVERIFY2(error.contains(QString::number(Schema::currentVersion() + 1)), qPrintable(error));
        QVERIFY(!Database::instance().isOpen());
        // The administrator connection still reaches the server while the normal open is refused.
        QVERIFY(testing::adminExec(u"SELECT 1"_s, &error));
        // Put right through a side door, as an administrator would.
        {
            // The version is lowered through a separate QPSQL connection, because Database will
            // not open. The connection is removed only after its object has gone out of scope.
            QSqlDatabase side = QSqlDatabase::addDatabase(u"QPSQL"_s, u"side"_s);
            const ServerSettings s = testing::testServer(m_data.serverName());
            side.setHostName(s.dataSource);
            side.setDatabaseName(s.database);
            side.setUserName(s.userId);
            QVERIFY(side.open());
            QVERIFY(QSqlQuery(side).exec(u"UPDATE lirvane_schema SET version = %1"_s.arg(Schema::currentVersion())));
            side.close();
        }
        QSqlDatabase::removeDatabase(u"side"_s);
        QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
        return;
    }
    // openSQLite creates newer.mdb. Its user_version is then set one past the current version,
    // which a later open must refuse.
    const QString other = m_data.path(u"newer.mdb"_s);
    QString error;
    QVERIFY2(Database::instance().openSQLite(other, &error), qPrintable(error));
    QSqlQuery q(Database::instance().connection());
    QVERIFY(q.exec(u"PRAGMA user_version = %1"_s.arg(Schema::currentVersion() + 1)));
    // The query is released before close, so no statement still holds the connection.
    q = QSqlQuery();
    Database::instance().close();

    QVERIFY(!Database::instance().openSQLite(other, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!Database::instance().isOpen());

    // openDefault returns to the fixture's Data.mdb after the refusal.
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    QCOMPARE(Database::instance().filePath(), DataFolder::databasePath());
}

void TestDatabase::serverUpgradeStartsFromBackup()
{
    if (!testing::onServer())
        QSKIP("the file's upgrade backup is tested with the backups");
    // The server's data as version 3 left it.
    for (const QString &sql : {u"ALTER TABLE tb_ReceiptMain DROP COLUMN Voided, DROP COLUMN VoidReason, "
                               u"DROP COLUMN VoidTime, DROP COLUMN VoidUser, DROP COLUMN PrintCount"_s,
                               u"ALTER TABLE tb_ReceiptMain DROP COLUMN RefundOf, DROP COLUMN RefundReason"_s,
                               u"ALTER TABLE tb_ReceiptDetail DROP COLUMN RefundLine, DROP COLUMN ChargeLine"_s,
                               u"DROP TABLE tb_DayClose, tb_Charge, tb_ChargeLine, tb_ChargeInstalment"_s,
                               u"DROP TABLE tb_AuditLog"_s, u"UPDATE lirvane_schema SET version = 3"_s}) {
        // Each statement runs on the raw connection, so a failure names it. Together they strip
        // the later columns and tables and set version 3 for openDefault to upgrade.
        QSqlQuery q(Database::instance().connection());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    const QString folder = m_data.path(u"upgrade-backups"_s);
    // The upgrade writes its backup to DatabaseBackupPath, so that setting points at a fresh
    // folder whose files can be counted.
    QVERIFY(IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, folder));
    Database::instance().close();
    QString error;
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    QCOMPARE(Schema::storedVersion(), Schema::currentVersion());
    // Exactly one .pgdump file appears, written while upgrading.
    QCOMPARE(QDir(folder).entryList({u"*.pgdump"_s}, QDir::Files).size(), 1);
    // The UNION ALL returns a row even when tb_AuditLog is empty, so this only checks that the
    // table exists again.
    QVERIFY(Exists(u"SELECT 1 FROM tb_AuditLog WHERE 1 = 0 UNION ALL SELECT 1"_s));
}

void TestDatabase::execSql()
{
    QVERIFY(ExecSql(u"INSERT INTO tb_Grade (Name) VALUES (:n)"_s, {{u"n"_s, u"一年级"_s}}));
    QVERIFY(ExecSql(u"UPDATE tb_Grade SET Name = :n WHERE Name = '一年级'"_s, {{u"n"_s, u"二年级"_s}}));
    // Nothing matched: no.
    QVERIFY(!ExecSql(u"UPDATE tb_Grade SET Name = 'x' WHERE ID = -1"_s));
    QVERIFY(!ExecSql(u"DELETE FROM tb_Grade WHERE ID = -1"_s));
    // A statement that changes no rows returns false without reporting anything.
    QVERIFY(m_data.prompter().m_messages.isEmpty());
    // The parameter name may be given with its colon or without it.
    QVERIFY(ExecSql(u"DELETE FROM tb_Grade WHERE Name = :n"_s, {{u":n"_s, u"二年级"_s}}));

    // A real failure returns false and reports one plain message: the function name, the exception
    // class and the message, separated by carriage returns.
    QVERIFY(!ExecSql(u"INSERT INTO tb_NoSuchTable (Name) VALUES ('x')"_s));
    QCOMPARE(m_data.prompter().m_messages.size(), 1);
    QCOMPARE(m_data.prompter().lastKind(), u"plain"_s);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：ExecSql\r异常类名："_s));
    QVERIFY(m_data.prompter().last().contains(u"\r异常信息："_s));
}

void TestDatabase::getQuery()
{
    // The casts give both parameters a definite type, so 2 + 3 comes out as 5 on either backend.
    auto q = GetQuery(u"SELECT CAST(:a AS INTEGER) + CAST(:b AS INTEGER)"_s, {{u"a"_s, 2}, {u"b"_s, 3}});
    QVERIFY(q);
    QVERIFY(q->next());
    QCOMPARE(q->value(0).toInt(), 5);

    // An unknown column gives a null result and one report naming GetQuery.
    QVERIFY(!GetQuery(u"SELECT NoSuchColumn FROM tb_User"_s));
    QCOMPARE(m_data.prompter().m_messages.size(), 1);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：GetQuery\r异常类名："_s));
}

void TestDatabase::existsStatement()
{
    QVERIFY(Exists(u"SELECT 1 FROM tb_User WHERE UserName = :u"_s, {{u"u"_s, u"admin"_s}}));
    QVERIFY(!Exists(u"SELECT 1 FROM tb_User WHERE UserName = :u"_s, {{u"u"_s, u"nobody"_s}}));
    QVERIFY(m_data.prompter().m_messages.isEmpty());
    // A malformed statement counts as not found, but unlike an empty result it is reported.
    QVERIFY(!Exists(u"SELECT 1 FROM tb_User WHERE"_s));
    QCOMPARE(m_data.prompter().m_messages.size(), 1);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：Exists\r异常类名："_s));
}

void TestDatabase::existsColumn_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("lowerCase");
    QTest::addColumn<bool>("found");

    // Stored: "ABC" and "O'Brien".
    QTest::newRow("same case") << u"ABC"_s << false << true;
    // With lowerCase false the comparison respects letter case. With true both sides are
    // lower-cased, so abc and ABC each find the stored ABC.
    QTest::newRow("other case, exact") << u"abc"_s << false << false;
    QTest::newRow("other case, lower") << u"abc"_s << true << true;
    QTest::newRow("capitals, lower") << u"ABC"_s << true << true;
    QTest::newRow("quote") << u"O'Brien"_s << false << true;
    QTest::newRow("quote, lower") << u"o'brien"_s << true << true;
    // A value that looks like a quoted literal is an ordinary value.
    QTest::newRow("pre-quoted value") << u"'O''Brien'"_s << false << false;
    // The quotes are bound as data, so this text matches no row rather than widening the
    // condition.
    QTest::newRow("injection") << u"x' OR '1'='1"_s << false << false;
    // Lower-casing does not turn a prefix into a match: AB does not find ABC.
    QTest::newRow("absent") << u"AB"_s << true << false;
}

void TestDatabase::existsColumn()
{
    QFETCH(QString, value);
    QFETCH(bool, lowerCase);
    QFETCH(bool, found);

    // The two rows are inserted only on the first data row; later rows find ABC already there.
    if (!Exists(u"tb_Teacher"_s, u"Name"_s, u"ABC"_s, false)) {
        QVERIFY(ExecSql(u"INSERT INTO tb_Teacher (Name) VALUES ('ABC')"_s));
        QVERIFY(ExecSql(u"INSERT INTO tb_Teacher (Name) VALUES (:n)"_s, {{u"n"_s, u"O'Brien"_s}}));
    }
    QCOMPARE(Exists(u"tb_Teacher"_s, u"Name"_s, value, lowerCase), found);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestDatabase::firstColumnList()
{
    // Inserted as c, a, b, so ORDER BY ID shows that the list keeps row order rather than sorting.
    // Only the first column is returned.
    for (const QString &n : {u"c"_s, u"a"_s, u"b"_s})
        QVERIFY(ExecSql(u"INSERT INTO tb_Classroom (Name) VALUES (:n)"_s, {{u"n"_s, n}}));
    bool ok = false;
    QCOMPARE(GetFirstColumnList(u"SELECT Name, ID FROM tb_Classroom ORDER BY ID"_s, {}, &ok),
             (QStringList{u"c"_s, u"a"_s, u"b"_s}));
    QVERIFY(ok);
    // No rows gives an empty list with ok true; only ok tells this apart from a failure.
    QCOMPARE(GetFirstColumnList(u"SELECT Name FROM tb_Classroom WHERE ID < 0"_s, {}, &ok), QStringList());
    QVERIFY(ok);
    QCOMPARE(GetFirstColumnList(u"SELECT Nope FROM tb_Classroom"_s, {}, &ok), QStringList());
    QVERIFY(!ok);
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：GetFirstColumnList\r"_s));
}

void TestDatabase::reportText()
{
    // errorReportText puts a label before the function, the class and the message, and joins the
    // three with carriage returns.
    QCOMPARE(errorReportText(u"ExecSql"_s, u"EOleException"_s, u"语法错误"_s),
             u"函数名：ExecSql\r异常类名：EOleException\r异常信息：语法错误"_s);
    ReportError(u"Exists"_s, u"K"_s, u"M"_s);
    QCOMPARE(m_data.prompter().lastKind(), u"plain"_s);
    QCOMPARE(m_data.prompter().last(), u"函数名：Exists\r异常类名：K\r异常信息：M"_s);

    ShowDone(u"d"_s);
    ShowError(u"e"_s);
    ShowHint(u"h"_s);
    // Only one answer is queued, so the first question takes it and the second gets the default.
    m_data.prompter().m_answers = {false};
    QVERIFY(!AskYesNo(u"q"_s));
    QVERIFY(AskYesNo(u"q2"_s)); // default answer
    // Each helper records its own kind, in call order, after the plain report from ReportError.
    QStringList kinds;
    for (const auto &m : m_data.prompter().m_messages)
        kinds.append(m.kind);
    QCOMPARE(kinds, (QStringList{u"plain"_s, u"done"_s, u"error"_s, u"hint"_s, u"ask"_s, u"ask"_s}));
}

void TestDatabase::quotesStoredLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << u"O'Neil"_s;
    QTest::newRow("doubled apostrophes") << u"It''s"_s;
    QTest::newRow("double quote") << u"say \"hi\""_s;
    // A complete SQL statement given as a value must be stored as text.
    QTest::newRow("statement") << u"'); DROP TABLE tb_Student; --"_s;
    // Neither % nor the :n token may act as a wildcard or a parameter.
    QTest::newRow("percent and colon") << u"100% :n"_s;
    // Leading and trailing blanks are kept, not trimmed.
    QTest::newRow("blanks kept") << u"  padded  "_s;
}

void TestDatabase::quotesStoredLiterally()
{
    QFETCH(QString, text);
    // Every data row inserts another row with StudentNO Q; ORDER BY ID DESC then reads back the
    // newest one.
    QVERIFY(ExecSql(u"INSERT INTO tb_Student (StudentNO, StudentName, Address) VALUES ('Q', :n, :a)"_s,
                    {{u"n"_s, text}, {u"a"_s, text}}));
    auto q = GetQuery(u"SELECT StudentName, Address FROM tb_Student WHERE StudentNO = 'Q' ORDER BY ID DESC"_s);
    QVERIFY(q && q->next());
    QCOMPARE(q->value(0).toString(), text);
    QCOMPARE(q->value(1).toString(), text);
    QVERIFY(Exists(u"tb_Student"_s, u"StudentName"_s, text, false));
    // The upper-cased text still matches when lowerCase is true.
    QVERIFY(Exists(u"tb_Student"_s, u"StudentName"_s, text.toUpper(), true));
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestDatabase::likeContaining_data()
{
    // text is turned into a pattern by likeContaining, and body is the value that pattern must or
    // must not find as a substring.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("found");
    QTest::newRow("plain") << u"abc"_s << u"xxabcxx"_s << true;
    QTest::newRow("plain missing") << u"abd"_s << u"xxabcxx"_s << false;
    // An empty text produces a pattern that matches anything.
    QTest::newRow("empty text") << u""_s << u"anything"_s << true;
    QTest::newRow("percent itself") << u"50%"_s << u"打折50%优惠"_s << true;
    // Wildcards in the text are escaped: as a raw pattern, 5%元 would match 500元, but here it must
    // not.
    QTest::newRow("percent no wildcard") << u"5%元"_s << u"500元"_s << false;
    QTest::newRow("percent alone") << u"%"_s << u"100"_s << false;
    QTest::newRow("underscore itself") << u"a_c"_s << u"xa_cx"_s << true;
    QTest::newRow("underscore no wildcard") << u"a_c"_s << u"abc"_s << false;
    // The escape character itself is escaped, so a\c finds a literal backslash.
    QTest::newRow("escape itself") << u"a\\c"_s << u"C:\\a\\c"_s << true;
    QTest::newRow("escape alone") << u"\\"_s << u"abc"_s << false;
    // A backslash followed by % is matched as those two characters.
    QTest::newRow("escape before percent") << u"\\%"_s << u"x\\%y"_s << true;
    QTest::newRow("escape before percent, no wildcard") << u"\\%"_s << u"x\\ay"_s << false;
    QTest::newRow("escape before underscore") << u"\\_"_s << u"x\\ay"_s << false;
    // Chinese text is matched by whole characters.
    QTest::newRow("CJK") << u"张三"_s << u"学生张三丰"_s << true;
    QTest::newRow("CJK missing") << u"张四"_s << u"学生张三丰"_s << false;
}

void TestDatabase::likeContaining()
{
    QFETCH(QString, text);
    QFETCH(QString, body);
    QFETCH(bool, found);
    // Folded on both sides, as the server's trigram search has it: the letter case of LIKE
    // differs between the backends.
    const QString matched =
        scalar(u"SELECT CASE WHEN lower(:body) LIKE lower(:pattern) ESCAPE '\\' THEN 1 ELSE 0 END"_s,
               {{u"body"_s, body}, {u"pattern"_s, Dialect::likeContaining(text)}});
    QCOMPARE(matched, found ? u"1"_s : u"0"_s);
}

void TestDatabase::nullTextStoredEmpty()
{
    // An empty QString bound as text is stored as '' rather than NULL, so both Exists and an
    // equality test with '' find it.
    QVERIFY(ExecSql(u"INSERT INTO tb_Remark (Name) VALUES (:n)"_s, {{u"n"_s, QString()}}));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Remark WHERE Name IS NULL"_s), u"0"_s);
    QVERIFY(Exists(u"tb_Remark"_s, u"Name"_s, QString(), false));
    QVERIFY(Exists(u"SELECT 1 FROM tb_Remark WHERE Name = :n"_s, {{u"n"_s, u""_s}}));
    // A value that is not text keeps its NULL.
    QVERIFY(ExecSql(u"INSERT INTO tb_Remark (Name) VALUES (:n)"_s, {{u"n"_s, QVariant()}}));
    // Only the untyped QVariant is stored as NULL, leaving exactly one NULL row.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Remark WHERE Name IS NULL"_s), u"1"_s);
}

void TestDatabase::receiptNumberUniqueIgnoringCase()
{
    const QString sql = u"INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate) VALUES (:no, '2017-03-05 10:00:00')"_s;
    QVERIFY(ExecSql(sql, {{u"no"_s, u"A1703050000001"_s}}));
    // This number differs from the first only in letter case, so it is refused as a duplicate and
    // reported under ExecSql.
    QVERIFY(!ExecSql(sql, {{u"no"_s, u"a1703050000001"_s}}));
    QVERIFY(m_data.prompter().last().startsWith(u"函数名：ExecSql"_s));
    QVERIFY(ExecSql(sql, {{u"no"_s, u"A1703050000002"_s}}));
    // Comparing both sides in lower case finds exactly one row.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain WHERE lower(ReceiptNO) = 'a1703050000001'"_s),
             u"1"_s);
    QVERIFY(Exists(u"tb_ReceiptMain"_s, u"ReceiptNO"_s, u"a1703050000001"_s, true));
}

void TestDatabase::transactionRollsBack()
{
    {
        // The Transaction leaves scope without a commit, so the insert is rolled back.
        Transaction tx;
        QVERIFY(tx.begin());
        QVERIFY(ExecSql(u"INSERT INTO tb_Major (Name) VALUES ('gone')"_s));
    }
    QVERIFY(!Exists(u"tb_Major"_s, u"Name"_s, u"gone"_s, false));
    {
        Transaction tx;
        QVERIFY(tx.begin());
        QVERIFY(ExecSql(u"INSERT INTO tb_Major (Name) VALUES ('kept')"_s));
        QString error;
        // After a successful commit, active() is false and the row stays. closedDatabaseIsQuiet
        // later checks for it.
        QVERIFY2(tx.commit(&error), qPrintable(error));
        QVERIFY(!tx.active());
    }
    QVERIFY(Exists(u"tb_Major"_s, u"Name"_s, u"kept"_s, false));
}

void TestDatabase::statementsTogether_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("ok");
    QTest::newRow("all run") << QStringList{u"SELECT 1"_s, u"SELECT 2"_s, u"SELECT 3"_s} << true;
    QTest::newRow("first fails") << QStringList{u"SELECT * FROM tb_Missing"_s, u"SELECT 2"_s} << false;
    QTest::newRow("a later one fails") << QStringList{u"SELECT 1"_s, u"SELECT * FROM tb_Missing"_s} << false;
    // A failure after earlier statements have succeeded must still make the whole batch fail.
    QTest::newRow("the last fails after a change")
        << QStringList{u"SELECT 1"_s, u"SELECT 2"_s, u"SELECT no_such_column FROM tb_Major"_s} << false;
}

// A failure of any statement sent together is reported, not only of the first; each one's
// rows are its own.
void TestDatabase::statementsTogether()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, ok);
    // The statements are added without parameters and then run together.
    StatementBatch batch;
    for (const QString &s : statements)
        batch.add(s);
    QString error;
    QCOMPARE(batch.run(&error), ok);
    if (ok) {
        // Statement i selects i + 1, so rows(i) holds one row with that single value; this shows
        // results are not mixed between statements.
        for (int i = 0; i < statements.size(); ++i)
            QCOMPARE(batch.rows(i), QList<QVariantList>{{i + 1}});
    } else {
        QVERIFY(!error.isEmpty());
    }
    // The connection is usable afterwards.
    QVERIFY(Exists(u"SELECT 1"_s));
}

// Values sent together are written into the statements: whatever a text holds stays
// text, on both backends, and a statement is prepared once and used again.
void TestDatabase::batchValues()
{
    // Names with quotes, backslashes, statement text, placeholder-like tokens, multi-byte
    // characters, a newline and an empty string; each must be stored exactly as written.
    const QStringList names = {u"O'Brien"_s, u"back\\slash '' \\'"_s, u"semi; colon); DROP TABLE tb_Major; --"_s,
                               u"$1 :name ::int"_s, u"多字节 ＡＢＣ"_s, u"line\nbreak"_s, u""_s};
    QSqlQuery q;
    QString error;
    // The highest ID before these inserts, so later reads see only the rows this slot adds.
    QVERIFY(runQuery(q, u"SELECT COALESCE(MAX(ID), 0) FROM tb_Major"_s, {}, &error) && q.next());
    const qint64 before = q.value(0).toLongLong();
    // Two rounds, so statements prepared in the first are used again in the second.
    for (int round = 0; round < 2; ++round) {
        Transaction tx;
        StatementBatch reads;
        // add returns an index for reading that statement's rows. This batch runs inside begin.
        const int none = reads.add(u"SELECT count(*) FROM tb_Major WHERE Name = :n"_s, {{u"n"_s, u"nobody"_s}});
        QVERIFY2(tx.begin(&error, &reads), qPrintable(error));
        QCOMPARE(reads.rows(none).value(0).value(0).toInt(), 0);
        StatementBatch writes;
        for (const QString &n : names)
            writes.add(u"INSERT INTO tb_Major (Name) VALUES (:n)"_s, {{u"n"_s, n}});
        writes.add(u"INSERT INTO tb_Major (Name) VALUES (:n)"_s, {{u"n"_s, QString()}}); // stored as ''
        // ':x' is a quoted literal and must not be taken as a parameter. :k appears twice but is
        // bound once, so 21 + 21 gives 42, and :before limits the rows to this slot's inserts.
        const int back = writes.add(u"SELECT Name, ':x' AS c, CAST(:k AS INTEGER) + :k FROM tb_Major "
                                    "WHERE ID > :before AND (Name = :a OR Name = :b) ORDER BY ID"_s,
                                    {{u"a"_s, names.at(1)}, {u"b"_s, names.at(3)}, {u"k"_s, 21}, {u"before"_s, before}});
        // commit runs the writes batch inside the transaction before committing it.
        QVERIFY2(tx.commit(&error, &writes), qPrintable(error));
        const QList<QVariantList> &found = writes.rows(back); // this round's and the earlier ones
        // Each round inserts names.at(1) and names.at(3) once more, so the select sees 2 rows
        // after the first round and 4 after the second. They come in ID order, with this round's
        // pair last.
        QCOMPARE(found.size(), 2 * (round + 1));
        QCOMPARE(found.at(2 * round), (QVariantList{names.at(1), u":x"_s, 42}));
        QCOMPARE(found.at(2 * round + 1).at(0).toString(), names.at(3));
        QVERIFY(!tx.active());
    }
    QVERIFY(runQuery(q, u"SELECT Name FROM tb_Major WHERE ID > :before ORDER BY ID"_s, {{u"before"_s, before}}, &error));
    QStringList stored;
    while (q.next())
        stored.append(q.value(0).toString());
    // Each round stored the seven names plus one extra empty name, in insertion order.
    QCOMPARE(stored, names + QStringList{u""_s} + names + QStringList{u""_s});
    QVERIFY(Exists(u"tb_Major"_s, u"Name"_s, u"O'Brien"_s, false));

    // A failure part-way undoes the whole transaction, and the same statements run after.
    for (int round = 0; round < 2; ++round) {
        // There is no commit: leaving the scope rolls back whatever the batch inserted.
        Transaction tx;
        QVERIFY(tx.begin());
        StatementBatch batch;
        batch.add(u"INSERT INTO tb_Major (Name) VALUES (:n)"_s, {{u"n"_s, u"undone"_s}});
        // NoSuchColumn makes the second insert fail after the first has succeeded.
        batch.add(u"INSERT INTO tb_Major (Name, NoSuchColumn) VALUES (:n, :n)"_s, {{u"n"_s, u"x"_s}});
        QVERIFY(!batch.run(&error));
    }
    QVERIFY(!Exists(u"tb_Major"_s, u"Name"_s, u"undone"_s, false));
    StatementBatch missing;
    // :b is never bound. SQLite runs an unbound parameter as NULL, so only the other backend is
    // required to fail.
    missing.add(u"SELECT :a, :b"_s, {{u"a"_s, 1}});
    QVERIFY(!missing.run(&error) || Database::instance().dialect().kind() == Dialect::SQLite);
    QVERIFY(Exists(u"SELECT 1"_s));
}

void TestDatabase::closedDatabaseIsQuiet()
{
    // With the database closed, every helper fails without sending anything to the prompter.
    Database::instance().close();
    QVERIFY(!ConnectDatabase(3));
    QVERIFY(!GetQuery(u"SELECT 1"_s));
    QVERIFY(!ExecSql(u"DELETE FROM tb_Major"_s));
    QVERIFY(!Exists(u"SELECT 1"_s));
    // ok starts as true, so reading false afterwards shows that the call set it.
    bool ok = true;
    QVERIFY(GetFirstColumnList(u"SELECT 1"_s, {}, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
    QString error;
    // Reopened for any later slots. The kept row from transactionRollsBack is still there.
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    QVERIFY(Exists(u"tb_Major"_s, u"Name"_s, u"kept"_s, false));
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
