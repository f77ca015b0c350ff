/*
 * Exercises the Lists functions that feed name grids, combo boxes, product and student searches
 * and file listings, using the database of a fresh data folder. initTestCase adds four products
 * whose codes and names hold quotes, a percent sign, an underscore and mixed letter case, and
 * productSearch depends on them. init clears the fixture's prompter messages, and most tests check
 * that no message appeared. Table names pass through catalogTable, which also decides which tables
 * are refused.
 */
#include "database.h"
#include "datafolder.h"
#include "lists.h"
#include "records.h"
#include "schema.h"
#include "testsupport.h"

#include <QDir>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newestThirty();
    void nameRowsTrimmedAndQuoted();
    void updateAndDeleteMissingRow();
    void recheckSpellings();
    void unknownTableRefused_data();
    void unknownTableRefused();
    void productSearch_data();
    void productSearch();
    void students();
    void userCombo();
    void searchFiles_data();
    void searchFiles();
    void listTemplates();

private:
    testing::DataFolderFixture m_data;
};

void TestLists::initTestCase()
{
    m_data.start();

    const QString sql = u"INSERT INTO tb_Product (Code, ProductName, ProductUnit, Price, Remark) "
                        "VALUES (:c, :n, :u, :p, :r)"_s;
    // Fields are code|name|unit|price|remark, inserted in this order, so sx2 is the newest
    // product.
    const QStringList rows = {u"YW|语文课|节|120|"_s, u"AB'C|Art's class|节|25.5|r'1"_s,
                              u"SX|数学 100%|次|0|"_s, u"sx2|Math_2|次|80|"_s};
    for (const QString &row : rows) {
        const QStringList c = row.split(u'|');
        QVERIFY(ExecSql(sql, {{u"c"_s, c[0]}, {u"n"_s, c[1]}, {u"u"_s, c[2]}, {u"p"_s, c[3]},
                              {u"r"_s, c[4]}}));
    }
}

void TestLists::init() { m_data.prompter().clear(); }

void TestLists::newestThirty()
{
    // Zero-padded names, School 01 to School 31, so text order matches insert order.
    for (int i = 1; i <= 31; ++i)
        QVERIFY(Lists::InsertName(u"tb_School"_s, u"School %1"_s.arg(i, 2, 10, QChar(u'0'))));

    QStringList newest;
    for (int i = 31; i >= 2; --i)
        newest.append(u"School %1"_s.arg(i, 2, 10, QChar(u'0')));
    // The combo holds only the newest 30, newest first, so School 01 drops out.
    QCOMPARE(Lists::BindNameCombo(u"tb_School"_s), newest);
    // With a limit of 3 the top combo takes the first three of the same order.
    QCOMPARE(Lists::BindTopCombo(u"tb_School"_s, u"Name"_s, 3), newest.mid(0, 3));

    bool ok = false;
    const QList<Lists::NameRow> rows = Lists::FillNameGrid(u"tb_School"_s, &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), 31);
    QCOMPARE(rows.first().name, u"School 31"_s);
    QCOMPARE(rows.last().name, u"School 01"_s);
    QVERIFY(rows.first().id > rows.last().id);

    // GetNameList returns every row, oldest first.
    const QStringList all = Lists::GetNameList(u"tb_School"_s);
    QCOMPARE(all.size(), 31);
    QCOMPARE(all.first(), u"School 01"_s);

    // An empty table is no error: the list is empty and ok stays true.
    QVERIFY(Lists::FillNameGrid(u"tb_Grade"_s, &ok).isEmpty());
    QVERIFY(ok);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestLists::nameRowsTrimmedAndQuoted()
{
    QVERIFY(Lists::InsertName(u"tb_Teacher"_s, u"  O'Neil \t"_s));
    QVERIFY(Lists::InsertName(u"tb_Teacher"_s, u"O'Neil"_s)); // no duplicate check
    const QList<Lists::NameRow> rows = Lists::FillNameGrid(u"tb_Teacher"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).name, u"O'Neil"_s);
    QCOMPARE(rows.at(1).name, u"O'Neil"_s);

    // rows.at(1) is the older row, since the grid lists newest first; the new name is trimmed,
    // quote included.
    QVERIFY(Lists::UpdateName(u"tb_Teacher"_s, rows.at(1).id, u" 王'老师 "_s));
    // GetNameList orders oldest first, so the renamed older row comes first.
    QCOMPARE(Lists::GetNameList(u"tb_Teacher"_s), (QStringList{u"王'老师"_s, u"O'Neil"_s}));
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestLists::updateAndDeleteMissingRow()
{
    QVERIFY(Lists::InsertName(u"tb_Cashier"_s, u"x"_s));
    const qint64 id = Lists::FillNameGrid(u"tb_Cashier"_s).first().id;
    // An id that matches no row counts as a failure, for update and delete alike.
    QVERIFY(!Lists::UpdateName(u"tb_Cashier"_s, id + 1000, u"y"_s));
    QVERIFY(!Lists::DeleteName(u"tb_Cashier"_s, id + 1000));
    QVERIFY(Lists::DeleteName(u"tb_Cashier"_s, id));
    // Deleting the same row a second time fails because it is gone.
    QVERIFY(!Lists::DeleteName(u"tb_Cashier"_s, id));
    QVERIFY(Lists::FillNameGrid(u"tb_Cashier"_s).isEmpty());
}

void TestLists::recheckSpellings()
{
    // Both spellings, in any letter case, map to tb_ReCheck, so the two inserts land in one table.
    QCOMPARE(Lists::catalogTable(u"tb_Recheck"_s), u"tb_ReCheck"_s);
    QCOMPARE(Lists::catalogTable(u"TB_RECHECK"_s), u"tb_ReCheck"_s);
    QVERIFY(Lists::InsertName(u"tb_Recheck"_s, u"复核甲"_s));
    QVERIFY(Lists::InsertName(u"tb_ReCheck"_s, u"复核乙"_s));
    QCOMPARE(Lists::BindNameCombo(u"tb_ReCheck"_s), (QStringList{u"复核乙"_s, u"复核甲"_s}));
    QCOMPARE(Lists::BindNameCombo(u"tb_Recheck"_s), (QStringList{u"复核乙"_s, u"复核甲"_s}));
}

void TestLists::unknownTableRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("user table") << u"tb_User"_s;
    QTest::newRow("no such table") << u"tb_Nothing"_s;
    // Only an exact known table name passes, so statement text and a leading blank are refused.
    QTest::newRow("statement") << u"tb_School; DELETE FROM tb_User"_s;
    QTest::newRow("blank around") << u" tb_School"_s;
    QTest::newRow("empty") << QString();
}

void TestLists::unknownTableRefused()
{
    QFETCH(QString, table);
    QVERIFY(Lists::catalogTable(table).isEmpty());
    QVERIFY(!Lists::InsertName(table, u"x"_s));
    QVERIFY(!Lists::UpdateName(table, 1, u"x"_s));
    QVERIFY(!Lists::DeleteName(table, 1));
    bool ok = true;
    QVERIFY(Lists::FillNameGrid(table, &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(Lists::BindNameCombo(table).isEmpty());
    QVERIFY(Lists::GetNameList(table).isEmpty());
    QVERIFY(Lists::BindTopCombo(table, u"UserName"_s).isEmpty());
    // Other columns than the name are refused as well.
    QVERIFY(Lists::BindTopCombo(u"tb_School"_s, u"ID; DROP TABLE tb_User"_s).isEmpty());
    // A column other than the name column is refused on tb_User too.
    QVERIFY(Lists::BindTopCombo(u"tb_User"_s, u"PWD"_s).isEmpty());
    // BindUserCombo takes no table name, so it still lists admin.
    QCOMPARE(Lists::BindUserCombo(), QStringList{u"admin"_s});
}

void TestLists::productSearch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("codes"); // newest first

    // Codes come newest first; an empty or blank search lists every product.
    QTest::newRow("empty lists all") << QString() << QStringList{u"sx2"_s, u"SX"_s, u"AB'C"_s, u"YW"_s};
    QTest::newRow("blanks list all") << u"   "_s << QStringList{u"sx2"_s, u"SX"_s, u"AB'C"_s, u"YW"_s};
    QTest::newRow("code, other case") << u"yw"_s << QStringList{u"YW"_s};
    QTest::newRow("code part") << u"SX"_s << QStringList{u"sx2"_s, u"SX"_s};
    QTest::newRow("name part") << u"语文"_s << QStringList{u"YW"_s};
    QTest::newRow("trimmed") << u" 数学 "_s << QStringList{u"SX"_s};
    // A quote in the search is matched as plain text.
    QTest::newRow("quote") << u"'"_s << QStringList{u"AB'C"_s};
    QTest::newRow("quote, other case") << u"ART'S"_s << QStringList{u"AB'C"_s};
    // % and _ match only themselves, not as LIKE wildcards, so each finds just the one name that
    // contains it.
    QTest::newRow("percent literal") << u"%"_s << QStringList{u"SX"_s};
    QTest::newRow("underscore literal") << u"_"_s << QStringList{u"sx2"_s};
    QTest::newRow("nothing") << u"zzz"_s << QStringList();
}

void TestLists::productSearch()
{
    QFETCH(QString, search);
    QFETCH(QStringList, codes);

    const QList<TProduct> found = Lists::FillProductGrid(search);
    QStringList got;
    for (const TProduct &p : found)
        got.append(p.Code);
    QCOMPARE(got, codes);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestLists::students()
{
    TStudent s;
    s.setValues({u"S001"_s, u"O'Hara"_s, u"13800000000"_s, u"f"_s, u"m"_s, u"wx"_s, u"qq"_s,
                 u"e@x"_s, u"id"_s, u"addr 'x'"_s, u"school"_s, u"grade"_s, u"major"_s,
                 u"teacher"_s, u"time"_s, u"room"_s});
    // Existence needs both number and name, and the name compare is case-sensitive.
    QVERIFY(!Lists::StudentExists(u"S001"_s, u"O'Hara"_s));
    QVERIFY(Lists::InsertStudent(s));
    QVERIFY(Lists::StudentExists(u"S001"_s, u"O'Hara"_s));
    QVERIFY(!Lists::StudentExists(u"S002"_s, u"O'Hara"_s));
    QVERIFY(!Lists::StudentExists(u"S001"_s, u"o'hara"_s));

    TStudent noNumber;
    noNumber.StudentName = u"张三"_s;
    QVERIFY(Lists::InsertStudent(noNumber));
    // An empty number together with the name matches the student inserted without one.
    QVERIFY(Lists::StudentExists(QString(), u"张三"_s));

    TStudent back;
    QVERIFY(Lists::LoadStudentByName(u"O'Hara"_s, &back));
    // Every value round-trips, and the loaded record gets an id.
    QCOMPARE(back.values(), s.values());
    QVERIFY(!back.id.isEmpty());
    QVERIFY(!Lists::LoadStudentByName(u"nobody"_s, &back));

    // Newest first, so the student inserted without a number leads.
    QCOMPARE(Lists::BindTopCombo(u"tb_Student"_s, u"StudentName"_s), (QStringList{u"张三"_s, u"O'Hara"_s}));
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestLists::userCombo()
{
    QVERIFY(ExecSql(u"INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) "
                    "VALUES ('gone', '', '', :p, :s)"_s,
                    {{u"p"_s, powerUser()}, {u"s"_s, statusInvalid()}}));
    QVERIFY(ExecSql(u"INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) "
                    "VALUES ('clerk', '', '', :p, :s)"_s,
                    {{u"p"_s, powerUser()}, {u"s"_s, statusValid()}}));
    // Only the valid user is listed; gone has the invalid status.
    QCOMPARE(Lists::BindUserCombo(), (QStringList{u"admin"_s, u"clerk"_s}));
    QVERIFY(ExecSql(u"DELETE FROM tb_User WHERE UserName IN ('gone', 'clerk')"_s));
}

void TestLists::searchFiles_data()
{
    QTest::addColumn<bool>("strip");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("names");

    // Files: a.fr3, b.FR3, c.fr3.fr3, d.FR3.fr3, e.txt, fr3; folder sub.fr3.
    QTest::newRow("layouts") << true << u".fr3"_s << QStringList{u"a"_s, u"c.fr3"_s, u"d.fr3"_s};
    QTest::newRow("full names") << false << u".fr3"_s
                                << QStringList{u"a.fr3"_s, u"c.fr3.fr3"_s, u"d.FR3.fr3"_s};
    QTest::newRow("capital extension") << false << u".FR3"_s << QStringList{u"b.FR3"_s};
    // An empty extension lists every file but not the folder.
    QTest::newRow("every file") << false << QString()
                                << QStringList{u"a.fr3"_s, u"b.FR3"_s, u"c.fr3.fr3"_s,
                                               u"d.FR3.fr3"_s, u"e.txt"_s, u"fr3"_s};
}

void TestLists::searchFiles()
{
    QFETCH(bool, strip);
    QFETCH(QString, extension);
    QFETCH(QStringList, names);

    const QString folder = m_data.path(u"layouts"_s);
    // The files are created once, by the first data row, and the other rows reuse them.
    if (!QFileInfo(folder).isDir()) {
        QVERIFY(QDir().mkpath(folder + u"/sub.fr3"_s));
        for (const QString &n : {u"a.fr3"_s, u"b.FR3"_s, u"c.fr3.fr3"_s, u"d.FR3.fr3"_s, u"e.txt"_s, u"fr3"_s})
            QVERIFY(testing::writeBytes(folder + u'/' + n, "x"));
    }
    QCOMPARE(Lists::SearchFiles(folder, strip, extension), names);
}

void TestLists::listTemplates()
{
    QVERIFY(QDir().mkpath(DataFolder::templateDir()));
    // Counted first, since the template folder may already hold templates.
    const QStringList before = Lists::ListTemplates();
    QVERIFY(testing::writeBytes(DataFolder::templateDir() + u"/收据 测试.fr3"_s, "<report/>"));
    // A name ending in .bak is not a template, so only one more is counted.
    QVERIFY(testing::writeBytes(DataFolder::templateDir() + u"/收据 测试.fr3.bak"_s, "<report/>"));
    const QStringList after = Lists::ListTemplates();
    QCOMPARE(after.size(), before.size() + 1);
    QVERIFY(after.contains(u"收据 测试"_s));
    // A folder that does not exist gives an empty list.
    QVERIFY(Lists::SearchFiles(m_data.path(u"no such folder"_s), true, u".fr3"_s).isEmpty());
}

QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
