/*
 * Tests the master-data layer: catalogue names, product items with prices in fen, students and
 * their text and duplicate rules, the student list model's search, sort and balance columns, and
 * the rule that a student with charges is kept. Each test function writes through the stores
 * (Catalogue, Products, Students, ChargeStore, ReceiptStore). It then reads back through those
 * stores, through the Lists lookups and StudentListModel, or through raw SQL with the scalar
 * helper. init empties the product, student, pay-type, charge and receipt tables before every test
 * function, while the data folder fixture is started only once in initTestCase. The helpers in the
 * anonymous namespace build drafts that set only the fields a test needs.
 */
#include "charges.h"
#include "database.h"
#include "lists.h"
#include "masterdata.h"
#include "receipts.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

// Registers TProduct with the meta-type system so productRules_data can use it as a QTest column
// type.
Q_DECLARE_METATYPE(lirvane::TProduct)

namespace {

// Runs sql through runQuery and returns the first column of its first row. A failed query or an
// empty result gives a null QVariant, which the callers' toInt and toLongLong read as 0.
QVariant scalar(const QString &sql)
{
    QSqlQuery q;
    if (!runQuery(q, sql, {}, nullptr) || !q.next())
        return {};
    return q.value(0);
}

// Sets only the number, name, phone and school, and every other field keeps its default. This lets
// studentTexts change one field at a time through values().
TStudent student(const QString &no, const QString &name, const QString &phone = {}, const QString &school = {})
{
    TStudent s;
    s.StudentNO = no;
    s.StudentName = name;
    s.StudentPhone = phone;
    s.School = school;
    return s;
}

// The user passed to every charge add, charge cancel and receipt void call below, built with
// powerAdmin() as its power.
const CurrentUser kAdmin{u"admin"_s, u"管理员"_s, powerAdmin()};

// An empty price makes the charge take the product's stored price; in studentBalances the P1 line
// with no price is charged at 1000.00. The discount is either a percentage such as 10% or an
// amount such as 0.01, with discountReason beside it.
ChargeLineDraft chargeLine(const QString &code, const QString &num, const QString &price = {},
                           const QString &discount = {}, const QString &reason = {})
{
    ChargeLineDraft l;
    l.code = code;
    l.quantity = num;
    l.price = price;
    l.discount = discount;
    l.discountReason = reason;
    return l;
}

// The charge's lines' ids in order, as a receipt names them.
QList<qint64> chargeLines(qint64 chargeId)
{
    QList<qint64> ids;
    // chargeId must name a stored charge, since the loaded result is dereferenced without a check.
    const auto charge = ChargeStore::load(chargeId);
    for (const ChargeLine &l : charge->lines)
        ids.append(l.id);
    return ids;
}

// A receipt for the student paying `amount` on charge line `line`.
void pay(const QString &receiptNO, const TStudent &s, qint64 line, const QString &amount)
{
    ReceiptDraft d;
    d.ReceiptNO = receiptNO;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student = s;
    ReceiptLineDraft l;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"1"_s;
    l.Price = amount;
    l.SubTotal = amount;
    // Ties the single receipt line to a charge line, which is what makes the payment count toward
    // that charge in the student balances.
    l.ChargeLine = line;
    d.lines = {l};
    // Passes TakenNumber::Refuse explicitly. Each call in studentBalances uses a new number from
    // R1 to R5, so the save is expected to pass, and its error text is shown if it does not.
    const SaveResult saved = ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
    QVERIFY2(saved.ok, qPrintable(saved.error));
}

} // namespace

class TestMasterData : public QObject
{
    Q_OBJECT

private slots:
    // The data folder fixture is started once, before any test function runs.
    void initTestCase() { m_data.start(); }
    void init()
    {
        // tb_AuditLog is not in this list, which is why studentWithChargesIsKept compares its
        // count before and after rather than expecting a fixed value.
        for (const char *t : {"tb_Product", "tb_Student", "tb_PayType", "tb_Charge", "tb_ChargeLine",
                              "tb_ChargeInstalment", "tb_ReceiptMain", "tb_ReceiptDetail"})
            QSqlQuery(Database::instance().connection()).exec(u"DELETE FROM "_s + QLatin1String(t));
    }

    void catalogueNames_data();
    void catalogueNames();
    void parsePrice_data();
    void parsePrice();
    void productsStoredLikeReceiptLines();
    void productRules_data();
    void productRules();
    void studentTexts_data();
    void studentTexts();
    void studentRules();
    void receiptSaveMatchesNumberWithoutCase();
    void studentSearch_data();
    void studentSearch();
    void studentSort();
    void studentBalances();
    void studentWithChargesIsKept();

private:
    // Kept as a member so it lives for the whole test run after initTestCase starts it.
    testing::DataFolderFixture m_data;
};

// Leading and trailing blanks and line breaks are trimmed. Any tab, line break, other control
// character or line separator inside the name refuses it. Quotes and SQL-like text are stored
// exactly as typed.
void TestMasterData::catalogueNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("name");
    QTest::newRow("trimmed") << u"  现金 \t"_s << true << u"现金"_s;
    QTest::newRow("apostrophe") << u"O'Neil's card"_s << true << u"O'Neil's card"_s;
    QTest::newRow("sql text") << u"x'); DROP TABLE tb_PayType; --"_s << true << u"x'); DROP TABLE tb_PayType; --"_s;
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("blanks") << u"   "_s << false << QString();
    QTest::newRow("line break") << u"\r\n"_s << false << QString();
    QTest::newRow("line break inside") << u"现\n金"_s << false << QString();
    QTest::newRow("tab inside") << u"现\t金"_s << false << QString();
    QTest::newRow("other control") << u"现\x01金"_s << false << QString();
    QTest::newRow("line separator") << u"现\u2028金"_s << false << QString();
    QTest::newRow("line break around") << u"\n现金\r\n"_s << true << u"现金"_s;
}

void TestMasterData::catalogueNames()
{
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(QString, name);
    // tb_PayType is empty after init, so the grid holds one row exactly when this add succeeded.
    const WriteResult added = Catalogue::add(u"tb_PayType"_s, typed);
    QCOMPARE(added.ok, stored);
    // A successful write leaves error empty and a refused one fills it.
    QCOMPARE(added.error.isEmpty(), stored);
    QCOMPARE(Lists::FillNameGrid(u"tb_PayType"_s).size(), stored ? 1 : 0);
    if (!stored)
        return;
    const Lists::NameRow row = Lists::FillNameGrid(u"tb_PayType"_s).first();
    QCOMPARE(row.name, name);

    // A rename to nothing or to a text with a control character is refused and keeps the name.
    QVERIFY(!Catalogue::rename(u"tb_PayType"_s, row.id, u" "_s).ok);
    const WriteResult broken = Catalogue::rename(u"tb_PayType"_s, row.id, u"微\t信"_s);
    QVERIFY(!broken.ok);
    QCOMPARE(broken.error, u"名称含有换行符或其他控制字符。"_s);
    QCOMPARE(Lists::FillNameGrid(u"tb_PayType"_s).first().name, name);
    // A rename trims like add, so " 微信 " is stored without its blanks.
    QVERIFY(Catalogue::rename(u"tb_PayType"_s, row.id, u" 微信 "_s).ok);
    QCOMPARE(Lists::FillNameGrid(u"tb_PayType"_s).first().name, u"微信"_s);
    QVERIFY(Catalogue::remove(u"tb_PayType"_s, row.id).ok);
    // The second remove of the same id fails because the row is already gone.
    QVERIFY(!Catalogue::remove(u"tb_PayType"_s, row.id).ok);
}

void TestMasterData::parsePrice_data()
{
    QTest::addColumn<QString>("text");
    // Prices are given as text and expected in fen. For example, 0.125 rounds to 13 fen. A sign, a
    // second point, a line break, letters or empty text are refused, and so is 1000000000000.
    QTest::addColumn<qint64>("fen"); // -1: refused
    QTest::newRow("whole") << u"25"_s << qint64(2500);
    QTest::newRow("two decimals") << u"1.23"_s << qint64(123);
    QTest::newRow("blanks") << u" 8.5 "_s << qint64(850);
    QTest::newRow("rounded") << u"0.125"_s << qint64(13);
    QTest::newRow("zero") << u"0"_s << qint64(0);
    QTest::newRow("point only") << u"."_s << qint64(-1);
    QTest::newRow("two points") << u"1.2.3"_s << qint64(-1);
    QTest::newRow("minus") << u"-"_s << qint64(-1);
    QTest::newRow("negative") << u"-5"_s << qint64(-1);
    QTest::newRow("letters") << u"abc"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("line break") << u"1\n2"_s << qint64(-1);
    QTest::newRow("too large") << u"1000000000000"_s << qint64(-1);
    QTest::newRow("huge") << u"99999999999999999999999"_s << qint64(-1);
}

void TestMasterData::parsePrice()
{
    QFETCH(QString, text);
    QFETCH(qint64, fen);
    QString reason;
    // On success reason must stay empty for the comparison with r.error below to hold.
    const auto parsed = Products::parsePrice(text, &reason);
    QCOMPARE(parsed.has_value(), fen >= 0);
    if (parsed)
        QCOMPARE(*parsed, fen);
    else
        QVERIFY(!reason.isEmpty());
    // The operation every caller uses refuses what the parser refuses.
    const WriteResult r = Products::add({QString(), u"C"_s, u"Item"_s, u"节"_s, text, QString()});
    QCOMPARE(r.ok, fen >= 0);
    QCOMPARE(r.error, reason);
}

void TestMasterData::productsStoredLikeReceiptLines()
{
    // The blanks around YW and r are trimmed, and 25.5 is stored as 25.50.
    QVERIFY(Products::add({QString(), u" YW "_s, u"Tom's 钢琴课"_s, u"节"_s, u"25.5"_s, u" r "_s}).ok);
    QVERIFY(Products::add({QString(), u"YW"_s, u"Tom's 钢琴课 2"_s, u"节"_s, u"3"_s, QString()}).ok);
    // list() puts the later-added item at index 0, so at(1) is the first one added.
    const QList<TProduct> items = Products::list();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(1).Code, u"YW"_s);
    QCOMPARE(items.at(1).ProductName, u"Tom's 钢琴课"_s);
    QCOMPARE(items.at(1).Price, u"25.50"_s);
    QCOMPARE(items.at(1).Remark, u"r"_s);
    // The lookup of the item grid reads the same value.
    QCOMPARE(Lists::FillProductGrid(u"YW"_s).at(1).Price, u"25.50"_s);
    QVERIFY(Products::exists(u"YW"_s, u"Tom's 钢琴课"_s));

    // id is text in TProduct and is converted for update and remove. Index 0 is the second item
    // added.
    const qint64 id = items.at(0).id.toLongLong();
    // 1.2.3 is not a price, so the whole update is refused, including the new name x.
    QVERIFY(!Products::update(id, {QString(), u"YW"_s, u"x"_s, u"节"_s, u"1.2.3"_s, QString()}).ok);
    QCOMPARE(Products::list().at(0).ProductName, u"Tom's 钢琴课 2"_s); // refused update changes nothing
    // 0.1 is stored with two decimals as 0.10.
    QVERIFY(Products::update(id, {QString(), u"YW"_s, u"x"_s, u"节"_s, u"0.1"_s, QString()}).ok);
    QCOMPARE(Products::list().at(0).Price, u"0.10"_s);
    QVERIFY(Products::remove(id).ok);
    QVERIFY(!Products::remove(id).ok);
    QCOMPARE(Products::list().size(), 1);
}

// Each row is a second product added after the seeded A01 钢琴课 item, with the expected error text,
// which is empty when the add should pass. A name is required, and each text field has its own
// control-character message. The remark refuses a lone surrogate. Only the trimmed code and name
// pair must be unique; the unit plays no part.
void TestMasterData::productRules_data()
{
    QTest::addColumn<TProduct>("item");
    QTest::addColumn<QString>("error");
    // Every row gets the same price of 10, so only the text fields differ.
    const auto item = [](const QString &code, const QString &name, const QString &unit, const QString &remark) {
        return TProduct{QString(), code, name, unit, u"10"_s, remark};
    };
    QTest::newRow("no name") << item(u"A9"_s, QString(), u"节"_s, QString()) << u"收费项目不能为空。"_s;
    QTest::newRow("blank name") << item(u"A9"_s, u"  "_s, u"节"_s, QString()) << u"收费项目不能为空。"_s;
    QTest::newRow("empty form") << TProduct{QString(), QString(), QString(), QString(), u"0"_s, QString()}
                                << u"收费项目不能为空。"_s;
    QTest::newRow("tab in code") << item(u"A\t9"_s, u"画画课"_s, u"节"_s, QString())
                                 << u"助记码含有换行符或其他控制字符。"_s;
    QTest::newRow("line break in name") << item(u"A9"_s, u"画画\n课"_s, u"节"_s, QString())
                                        << u"收费项目含有换行符或其他控制字符。"_s;
    QTest::newRow("control in unit") << item(u"A9"_s, u"画画课"_s, u"节\x1b"_s, QString())
                                     << u"单位含有换行符或其他控制字符。"_s;
    QTest::newRow("lone surrogate in remark") << item(u"A9"_s, u"画画课"_s, u"节"_s, QString(QChar(0xd800)))
                                              << u"备注含有无效的文字（不成对的代理字符）。"_s;
    QTest::newRow("same code and name") << item(u"A01"_s, u"钢琴课"_s, u"次"_s, QString())
                                        << u"【助记码+收费项目】的组合已存在！"_s;
    // Differs from the seed only by blanks and unit, so after trimming it repeats the seeded pair.
    QTest::newRow("same after trimming") << item(u" A01"_s, u"钢琴课 "_s, u"节"_s, QString())
                                         << u"【助记码+收费项目】的组合已存在！"_s;
    QTest::newRow("same name, another code") << item(u"A02"_s, u"钢琴课"_s, u"节"_s, QString()) << QString();
    QTest::newRow("same code, another name") << item(u"A01"_s, u"钢琴课（小班）"_s, u"节"_s, QString()) << QString();
}

void TestMasterData::productRules()
{
    QFETCH(TProduct, item);
    QFETCH(QString, error);
    // The seeded item every row is checked against.
    QVERIFY(Products::add({QString(), u"A01"_s, u"钢琴课"_s, u"节"_s, u"25"_s, QString()}).ok);
    const WriteResult added = Products::add(item);
    QCOMPARE(added.error, error);
    QCOMPARE(added.ok, error.isEmpty());
    QCOMPARE(Products::list().size(), error.isEmpty() ? 2 : 1);
    // A change to the stored item keeps the same text rules.
    if (!error.isEmpty() && !error.contains(u"组合"_s)) {
        // With the add refused, the seeded item is the only one, so last() is that item.
        const qint64 id = Products::list().last().id.toLongLong();
        QCOMPARE(Products::update(id, item).error, error);
        QCOMPARE(Products::list().last().ProductName, u"钢琴课"_s);
    }
}

void TestMasterData::studentTexts_data()
{
    // field indexes TStudent::values(): 0 is the number, 1 the name, and 9, 10 and 15 are the
    // address, school and class room. Each row puts a bad text into one field and expects that
    // field's own message; the plain row expects none.
    QTest::addColumn<int>("field"); // in the order of TStudent::columns()
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("tab in number") << 0 << u"S\t1"_s << u"学生编号含有换行符或其他控制字符。"_s;
    QTest::newRow("line break in name") << 1 << u"张\r\n三"_s << u"学生姓名含有换行符或其他控制字符。"_s;
    QTest::newRow("line break in address") << 9 << u"人民路\n1 号"_s << u"现在住址含有换行符或其他控制字符。"_s;
    QTest::newRow("bell in school") << 10 << u"一中\a"_s << u"学校信息含有换行符或其他控制字符。"_s;
    QTest::newRow("paragraph separator in class room") << 15 << u"二\u2029楼"_s
                                                      << u"上课地点含有换行符或其他控制字符。"_s;
    QTest::newRow("plain") << 9 << u"人民路 1 号"_s << QString();
}

void TestMasterData::studentTexts()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    TStudent s = student(u"S1"_s, u"张三"_s);
    // values() and setValues() carry every field in column order, so only the chosen field
    // changes.
    QStringList values = s.values();
    values[field] = text;
    s.setValues(values);
    const WriteResult added = Students::add(s);
    QCOMPARE(added.error, error);
    // A refused add writes no row.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Student"_s).toInt(), error.isEmpty() ? 1 : 0);
    // S2 is added whatever the row, so the same rule can be checked on update.
    QVERIFY(Students::add(student(u"S2"_s, u"李四"_s)).ok);
    const qint64 id = scalar(u"SELECT ID FROM tb_Student WHERE StudentNO = 'S2'"_s).toLongLong();
    QCOMPARE(Students::update(id, s).error, error);
    // On success the update writes s over S2, so its name becomes 张三; on refusal S2 keeps 李四. In
    // the plain row S1 already exists, and the update is still allowed.
    QCOMPARE(scalar(u"SELECT StudentName FROM tb_Student WHERE ID = %1"_s.arg(id)).toString(),
             error.isEmpty() ? s.StudentName : u"李四"_s);
}

void TestMasterData::studentRules()
{
    // A student needs a name; the number may be empty.
    WriteResult r = Students::add(student(u"S1"_s, u"  "_s));
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(Students::add(student(QString(), u"无编号"_s)).ok);

    // Number and name are trimmed before storing, which is why the plain S1 O'Hara that follows is
    // a duplicate.
    QVERIFY(Students::add(student(u" S1 "_s, u" O'Hara "_s)).ok);
    r = Students::add(student(u"S1"_s, u"O'Hara"_s));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, Students::duplicateMessage());
    QVERIFY(Students::add(student(u"S1"_s, u"o'hara"_s)).ok); // text comparison: another name
    // The number's letter case does not make another student.
    r = Students::add(student(u"s1"_s, u"O'Hara"_s));
    QVERIFY(!r.ok);
    QCOMPARE(r.error, Students::duplicateMessage());
    // StudentExists follows the same rule: the number matches without case, and the name must
    // match exactly.
    QVERIFY(Lists::StudentExists(u"s1"_s, u"O'Hara"_s));
    QVERIFY(!Lists::StudentExists(u"s1"_s, u"O'HARA"_s));
    QVERIFY(Students::add(student(u"S2"_s, u"O'Hara"_s)).ok);
    // The four are 无编号, S1 O'Hara, S1 o'hara and S2 O'Hara; the refused adds left nothing.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Student"_s).toInt(), 4);

    // A correction may produce a pair another student has.
    const qint64 id = scalar(u"SELECT ID FROM tb_Student WHERE StudentNO = 'S2'"_s).toLongLong();
    QVERIFY(Students::update(id, student(u"S1"_s, u"O'Hara"_s)).ok);
    // An empty name is still refused on update, leaving the record as S1 O'Hara.
    QVERIFY(!Students::update(id, student(u"S1"_s, QString())).ok);
    // The doubled quote escapes the apostrophe inside the SQL literal.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Student WHERE StudentNO = 'S1' AND StudentName = 'O''Hara'"_s).toInt(), 2);
    QVERIFY(Students::remove(id).ok);
    QVERIFY(!Students::remove(id).ok);
}

// A receipt whose student number differs from a stored one only in letter case is saved against
// that student instead of adding a new one.
void TestMasterData::receiptSaveMatchesNumberWithoutCase()
{
    QVERIFY(Students::add(student(u"S0050"_s, u"周思远"_s)).ok);
    ReceiptDraft d;
    d.ReceiptNO = u"CASE1"_s;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student = student(u"s0050"_s, u"周思远"_s);
    ReceiptLineDraft l;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"1"_s;
    l.Price = u"25.00"_s;
    l.SubTotal = u"25.00"_s;
    d.lines = {l};
    // Called with the default taken-number argument.
    const SaveResult saved = ReceiptStore::saveNew(d);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    // studentAdded reports whether the save created a student; here it must not.
    QVERIFY(!saved.studentAdded);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Student"_s).toInt(), 1);
}

void TestMasterData::studentSearch_data()
{
    // Four students are added, and the list shows them newest first. The search ignores letter
    // case and treats % and _ as plain characters rather than LIKE wildcards. It matches a quote
    // and compares each field on its own, so 0001一中 (the end of a phone followed by a school)
    // finds nobody. A blank counts as a character, found in Ann_Lee's phone 5 5 and in 李四's
    // school.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("names"); // newest first
    QTest::newRow("all") << QString() << QStringList{u"Ann_Lee"_s, u"王五"_s, u"李四"_s, u"张三"_s};
    QTest::newRow("phone digits") << u"1380"_s << QStringList{u"李四"_s, u"张三"_s};
    QTest::newRow("letter case") << u"ann_"_s << QStringList{u"Ann_Lee"_s};
    QTest::newRow("percent is literal") << u"%"_s << QStringList{u"王五"_s};
    QTest::newRow("underscore is literal") << u"_"_s << QStringList{u"Ann_Lee"_s};
    QTest::newRow("quote") << u"'"_s << QStringList{u"李四"_s};
    QTest::newRow("school") << u"一中"_s << QStringList{u"王五"_s, u"张三"_s};
    QTest::newRow("not across two fields") << u"0001一中"_s << QStringList{};
    QTest::newRow("blank is a character") << u" "_s << QStringList{u"Ann_Lee"_s, u"李四"_s};
}

void TestMasterData::studentSearch()
{
    QFETCH(QString, search);
    QFETCH(QStringList, names);
    QVERIFY(Students::add(student(u"1"_s, u"张三"_s, u"13800000001"_s, u"一中"_s)).ok);
    QVERIFY(Students::add(student(u"2"_s, u"李四"_s, u"13800000002"_s, u"O'Brien 学校"_s)).ok);
    QVERIFY(Students::add(student(u"3"_s, u"王五"_s, u"100%"_s, u"一中"_s)).ok);
    QVERIFY(Students::add(student(u"4"_s, u"Ann_Lee"_s, u"5 5"_s)).ok);

    StudentListModel model;
    // QAbstractItemModelTester checks the model's signals and index rules through every change
    // below.
    QAbstractItemModelTester tester(&model);
    QVERIFY(model.setSearch(search));
    QStringList found;
    for (int r = 0; r < model.rowCount(); ++r)
        found.append(model.data(model.index(r, StudentListModel::ColFirstField + 1)).toString());
    QCOMPARE(found, names);
    if (!names.isEmpty()) {
        // The first shown row holds 1 in ColNumber even when it is the third student added, as in
        // the school row, so this column counts shown rows.
        QCOMPARE(model.data(model.index(0, StudentListModel::ColNumber)).toInt(), 1);
        // student(row) returns the record behind a shown row.
        QCOMPARE(model.student(0)->StudentName, names.first());
    }
}

void TestMasterData::studentSort()
{
    // Adds B, C and A in that order, each named by its lower-case letter, so the default
    // newest-first order is a, c, b.
    for (const QString &n : {u"b"_s, u"c"_s, u"a"_s})
        QVERIFY(Students::add(student(n.toUpper(), n)).ok);
    StudentListModel model;
    QVERIFY(model.setSearch(QString()));
    auto names = [&model] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.append(model.data(model.index(r, StudentListModel::ColFirstField + 1)).toString());
        return out;
    };
    QCOMPARE(names(), (QStringList{u"a"_s, u"c"_s, u"b"_s}));
    // Ascending by name.
    model.sort(StudentListModel::ColFirstField + 1, Qt::AscendingOrder);
    QCOMPARE(names(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // ColFirstField is the student number (B, C or A), sorted descending.
    model.sort(StudentListModel::ColFirstField, Qt::DescendingOrder);
    QCOMPARE(names(), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    // The order stays for the next search.
    QVERIFY(model.setSearch(u"a"_s));
    QCOMPARE(names(), (QStringList{u"a"_s}));
    // This sort carries over to the empty search below, giving the order of adding: b, c, a.
    model.sort(StudentListModel::ColNumber, Qt::DescendingOrder); // oldest first
    QVERIFY(model.setSearch(QString()));
    QCOMPARE(names(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
}

// Defines main so TestMasterData runs without a GUI application.
QTEST_GUILESS_MAIN(TestMasterData)
#include "tst_masterdata.moc"

// Charges with a percentage and an amount discount, a cancelled charge, payments in parts
// and a void receipt: the register's four columns in exact fen, and its order by them.
void TestMasterData::studentBalances()
{
    // P1 costs 1000.00 and P2 costs 33.33.
    QVERIFY(Products::add({QString(), u"P1"_s, u"钢琴课"_s, u"期"_s, u"1000.00"_s, QString()}).ok);
    QVERIFY(Products::add({QString(), u"P2"_s, u"教材"_s, u"本"_s, u"33.33"_s, QString()}).ok);
    const TStudent a = student(u"S1"_s, u"张三"_s), b = student(u"S2"_s, u"李四"_s), c = student(u"S3"_s, u"王五"_s);
    for (const TStudent &s : {a, b, c})
        QVERIFY(Students::add(s).ok);
    // Looks up a student's id by number. The optional is dereferenced, so the number must exist.
    const auto idOf = [](const QString &no) { return *ChargeStore::studentByNumber(no); };

    ChargeDraft first;
    first.studentId = idOf(u"S1"_s);
    // S1's first charge has P1 at its stored 1000.00 with 10% off (100.00) and three P2 at 33.33
    // (99.99). That gives 1099.99 charged and 100.00 discounted.
    first.lines = {chargeLine(u"P1"_s, u"1"_s, {}, u"10%"_s, u"奖学金"_s), chargeLine(u"P2"_s, u"3"_s)};
    const ChargeStore::Result r1 = ChargeStore::add(first, kAdmin);
    QVERIFY2(r1.ok, qPrintable(r1.error));
    ChargeDraft dropped;
    dropped.studentId = idOf(u"S1"_s);
    // A second S1 charge at an overriding 50.50. It is cancelled later, so neither it nor the
    // 20.00 paid on it counts.
    dropped.lines = {chargeLine(u"P2"_s, u"1"_s, u"50.50"_s)};
    const ChargeStore::Result r2 = ChargeStore::add(dropped, kAdmin);
    QVERIFY2(r2.ok, qPrintable(r2.error));
    ChargeDraft second;
    second.studentId = idOf(u"S2"_s);
    // S2 is charged two P1 at an overriding 333.33, which is 666.66, with an amount discount of
    // 0.01.
    second.lines = {chargeLine(u"P1"_s, u"2"_s, u"333.33"_s, u"0.01"_s, u"兄妹同报"_s)};
    const ChargeStore::Result r3 = ChargeStore::add(second, kAdmin);
    QVERIFY2(r3.ok, qPrintable(r3.error));

    const QList<qint64> lines1 = chargeLines(r1.id);
    // S1 pays 450.00 and 50.00 on the first charge, 500.00 in all.
    pay(u"R1"_s, a, lines1.at(0), u"450.00"_s);
    pay(u"R2"_s, a, lines1.at(1), u"50.00"_s);
    pay(u"R3"_s, b, chargeLines(r3.id).at(0), u"100.01"_s);
    QString error;
    // R3 is voided before R4 is saved, so S2's paid total is only R4's 200.00.
    QVERIFY2(ReceiptStore::voidReceipt(u"R3"_s, u"收错了"_s, kAdmin, &error), qPrintable(error));
    pay(u"R4"_s, b, chargeLines(r3.id).at(0), u"200.00"_s);
    // Paid on the dropped charge before it is cancelled.
    pay(u"R5"_s, a, chargeLines(r2.id).at(0), u"20.00"_s);
    QVERIFY2(ChargeStore::cancel(r2.id, u"退班"_s, kAdmin, &error), qPrintable(error));

    StudentListModel model;
    QAbstractItemModelTester tester(&model);
    QVERIFY(model.setSearch(QString()));
    const auto rowOf = [&model](const QString &name) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.data(model.index(r, StudentListModel::ColFirstField + 1)).toString() == name)
                return r;
        return -1;
    };
    // Reads the four money columns, ColCharged through ColOwed, of the student's row as shown
    // text.
    const auto balances = [&](const QString &name) {
        QStringList out;
        for (int col = StudentListModel::ColCharged; col <= StudentListModel::ColOwed; ++col)
            out.append(model.data(model.index(rowOf(name), col)).toString());
        return out;
    };
    QCOMPARE(model.headerData(StudentListModel::ColCharged, Qt::Horizontal).toString(), u"应收"_s);
    QCOMPARE(model.headerData(StudentListModel::ColOwed, Qt::Horizontal).toString(), u"欠费"_s);
    // 应收, 已收, 减免, 欠费: the cancelled charge and the void receipt count for nothing.
    QCOMPARE(balances(u"张三"_s), (QStringList{u"1099.99"_s, u"500.00"_s, u"100.00"_s, u"499.99"_s}));
    // S2 owes 666.66 − 200.00 − 0.01 = 466.65.
    QCOMPARE(balances(u"李四"_s), (QStringList{u"666.66"_s, u"200.00"_s, u"0.01"_s, u"466.65"_s}));
    // A student with no charges shows empty cells, not 0.00.
    QCOMPARE(balances(u"王五"_s), (QStringList{QString(), QString(), QString(), QString()}));
    // SortRole gives the owed amount in fen, so 499.99 is 49999.
    QCOMPARE(model.data(model.index(rowOf(u"张三"_s), StudentListModel::ColOwed), StudentListModel::SortRole).toLongLong(),
             49999);
    // ChargeStore::balance gives the same owed amount as the model's column.
    QCOMPARE(ChargeStore::balance(idOf(u"S1"_s)).owed(), 49999);
    // Money columns are right-aligned.
    QCOMPARE(model.data(model.index(0, StudentListModel::ColOwed), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));

    const auto names = [&model] {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out.append(model.data(model.index(r, StudentListModel::ColFirstField + 1)).toString());
        return out;
    };
    // Owed descending: 499.99, then 466.65, then 王五 with nothing.
    model.sort(StudentListModel::ColOwed, Qt::DescendingOrder);
    QCOMPARE(names(), (QStringList{u"张三"_s, u"李四"_s, u"王五"_s}));
    model.sort(StudentListModel::ColOwed, Qt::AscendingOrder);
    QCOMPARE(names(), (QStringList{u"王五"_s, u"李四"_s, u"张三"_s}));
    // Paid descending: 500.00, then 200.00, then nothing.
    model.sort(StudentListModel::ColPaid, Qt::DescendingOrder);
    QCOMPARE(names(), (QStringList{u"张三"_s, u"李四"_s, u"王五"_s}));
    // Discount ascending puts 王五's empty value first, then 0.01, then 100.00.
    model.sort(StudentListModel::ColDiscount, Qt::AscendingOrder);
    QCOMPARE(names(), (QStringList{u"王五"_s, u"李四"_s, u"张三"_s}));
    // A search keeps the order by the balance.
    QVERIFY(model.setSearch(u"S"_s));
    QCOMPARE(names(), (QStringList{u"王五"_s, u"李四"_s, u"张三"_s}));
}

// A student named by any charge, even a cancelled one, cannot be removed, and the refusal writes
// no audit-log row. A student without charges can be removed.
void TestMasterData::studentWithChargesIsKept()
{
    QVERIFY(Products::add({QString(), u"P1"_s, u"钢琴课"_s, u"期"_s, u"1000.00"_s, QString()}).ok);
    QVERIFY(Students::add(student(u"S1"_s, u"张三"_s)).ok);
    QVERIFY(Students::add(student(u"S2"_s, u"李四"_s)).ok);
    const qint64 charged = *ChargeStore::studentByNumber(u"S1"_s);
    ChargeDraft d;
    d.studentId = charged;
    d.lines = {chargeLine(u"P1"_s, u"1"_s)};
    const ChargeStore::Result r = ChargeStore::add(d, kAdmin);
    QVERIFY2(r.ok, qPrintable(r.error));
    // Cancelled, the charge still names the student.
    QVERIFY(ChargeStore::cancel(r.id, u"退班"_s, kAdmin));
    // init does not empty tb_AuditLog, so its count is taken here and compared after the refused
    // removal.
    const qint64 logRows = scalar(u"SELECT count(*) FROM tb_AuditLog"_s).toLongLong();
    const WriteResult refused = Students::remove(charged);
    QVERIFY(!refused.ok);
    // The message names the student by number and name and gives the count of charges.
    QCOMPARE(refused.error, u"学生“S1 张三”有 1 笔应收，不能删除。"_s);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Student WHERE ID = %1"_s.arg(charged)).toInt(), 1);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_AuditLog"_s).toLongLong(), logRows);
    QVERIFY(Students::remove(*ChargeStore::studentByNumber(u"S2"_s)).ok);
}
