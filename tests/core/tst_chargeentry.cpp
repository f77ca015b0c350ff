// Charges as the windows and the import enter them: instalments spread over months, a
// discount as typed, and a spreadsheet of charges planned (refused rows with their reason)
// and applied through the charges' own rules, all rows or none.
#include "audit.h"
#include "chargeimport.h"
#include "charges.h"
#include "database.h"
#include "masterdata.h"
#include "testsupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Two accounts that differ only in power. importClerkMayNotDiscount plans as kClerk to see a
// discount row refused; every other test plans and applies as kAdmin.
const CurrentUser kAdmin{u"admin"_s, u"管理员"_s, powerAdmin()};
const CurrentUser kClerk{u"clerk"_s, u"收银员"_s, powerUser()};

// Runs sql and returns the first column of the first row as a number. It returns -1 when runQuery
// reports failure or no row comes back, so a failed count can never equal the 0, 1 or 2 the tests
// expect.
qint64 scalar(const QString &sql)
{
    QSqlQuery q;
    return runQuery(q, sql, {}, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

// Splits text into rows on newlines and cells on commas, with no quoting, so no cell may hold a
// comma. A trailing newline yields a final row holding one empty cell.
Import::Cells cells(const QString &csv)
{
    Import::Cells out;
    for (const QString &line : csv.split(u'\n'))
        out.append(line.split(u','));
    return out;
}

// The header row the import reads its columns from: student number, student name, item, quantity,
// unit price, due date, discount and discount reason. It is row 1 of every sheet, so data rows are
// counted from 2.
const QString kHeader = u"学生编号,学生姓名,收费项目,数量,单价,到期日,减免,减免原因"_s;

} // namespace

class TestChargeEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_data.start(); }
    // Runs before every test: it empties the product, student and charge tables and adds the same
    // records again, so each test plans against an identical register.
    void init()
    {
        for (const char *t : {"tb_Product", "tb_Student", "tb_Charge", "tb_ChargeLine", "tb_ChargeInstalment"})
            QSqlQuery(Database::instance().connection()).exec(u"DELETE FROM "_s + QLatin1String(t));
        // Gives two items the name 美术课 (codes A1 and A2) so that a lookup by that name is
        // ambiguous. 教材 has no code and can be found only by its name.
        QVERIFY(Products::add({QString(), u"P1"_s, u"钢琴课"_s, u"期"_s, u"1000.00"_s, QString()}).ok);
        QVERIFY(Products::add({QString(), QString(), u"教材"_s, u"本"_s, u"33.33"_s, QString()}).ok);
        QVERIFY(Products::add({QString(), u"A1"_s, u"美术课"_s, u"期"_s, u"800.00"_s, QString()}).ok);
        QVERIFY(Products::add({QString(), u"A2"_s, u"美术课"_s, u"期"_s, u"900.00"_s, QString()}).ok);
        // Two students share the name 王五, so a row naming only that name is refused while S3 or S4
        // by number still works.
        for (const auto &[no, name] : {std::pair{u"S1"_s, u"张三"_s}, std::pair{u"S2"_s, u"李四"_s},
                                       std::pair{u"S3"_s, u"王五"_s}, std::pair{u"S4"_s, u"王五"_s}}) {
            TStudent s;
            s.StudentNO = no;
            s.StudentName = name;
            QVERIFY(Students::add(s).ok);
        }
    }

    void spread_data();
    void spread();
    void discountAsTyped_data();
    void discountAsTyped();
    void importPlan();
    void importClerkMayNotDiscount();
    void importApplied();
    void importStoppedAddsNothing();
    void importHeaderNeeded_data();
    void importHeaderNeeded();

private:
    // Supplies the data folder the database lives in; path() gives the place where importApplied
    // writes its spreadsheet.
    testing::DataFolderFixture m_data;
};

// Totals are in fen and the first due date is 2026-01-31. Each later instalment falls a month on,
// held to the month's end, so February gives 2026-02-28.
void TestChargeEntry::spread_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QStringList>("dates");
    QTest::newRow("even") << qint64(90000) << 3 << QStringList{u"300.00"_s, u"300.00"_s, u"300.00"_s}
                          << QStringList{u"2026-01-31"_s, u"2026-02-28"_s, u"2026-03-31"_s};
    // 100000 fen over 3 is 33333 each with 1 fen left over; the leftover goes on the last
    // instalment, giving 333.33, 333.33 and 333.34.
    QTest::newRow("remainder last") << qint64(100000) << 3 << QStringList{u"333.33"_s, u"333.33"_s, u"333.34"_s}
                                    << QStringList{u"2026-01-31"_s, u"2026-02-28"_s, u"2026-03-31"_s};
    // 1 fen over 2 gives 0 and 1 fen: the first instalment may be zero, and the remainder still
    // lands last.
    QTest::newRow("one fen over two") << qint64(1) << 2 << QStringList{u"0.00"_s, u"0.01"_s}
                                      << QStringList{u"2026-01-31"_s, u"2026-02-28"_s};
    QTest::newRow("one") << qint64(12345) << 1 << QStringList{u"123.45"_s} << QStringList{u"2026-01-31"_s};
    // A zero total yields no instalments at all rather than three of 0.00.
    QTest::newRow("nothing to spread") << qint64(0) << 3 << QStringList{} << QStringList{};
}

void TestChargeEntry::spread()
{
    QFETCH(qint64, total);
    QFETCH(int, count);
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, dates);
    QStringList gotAmounts, gotDates;
    Fen sum = 0;
    // Collects each instalment's formatted amount and date, and adds up the amounts to confirm
    // that the split loses or gains no fen.
    for (const Instalment &i : ChargeStore::spread(total, count, QDate(2026, 1, 31))) {
        gotAmounts.append(formatAmount(i.amount));
        gotDates.append(i.dueDate.toString(u"yyyy-MM-dd"_s));
        sum += i.amount;
    }
    QCOMPARE(gotAmounts, amounts);
    QCOMPARE(gotDates, dates);
    if (!amounts.isEmpty())
        QCOMPARE(sum, total);
}

// gross and fen are in fen; fen is -1 when the text is refused. stored is the text kept for the
// charge: a plain amount is normalised to two decimals, and a percentage is kept as a percentage.
void TestChargeEntry::discountAsTyped_data()
{
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("fen"); // -1: refused
    QTest::addColumn<QString>("stored");
    QTest::newRow("none") << qint64(99999) << QString() << qint64(0) << QString();
    QTest::newRow("amount") << qint64(99999) << u"50"_s << qint64(5000) << u"50.00"_s;
    // 10% of 99999 fen is 9999.9, which rounds up to 10000.
    QTest::newRow("percent half up") << qint64(99999) << u"10%"_s << qint64(10000) << u"10%"_s;
    // 10% of 3333 fen is 333.3, which rounds down to 333.
    QTest::newRow("percent below half") << qint64(3333) << u"10%"_s << qint64(333) << u"10%"_s;
    // The full-width ％ is accepted and kept as an ASCII %; 12.5% of 10000 is 1250.
    QTest::newRow("full-width percent") << qint64(10000) << u"12.5％"_s << qint64(1250) << u"12.5%"_s;
    QTest::newRow("over 100%") << qint64(10000) << u"101%"_s << qint64(-1) << QString();
    QTest::newRow("negative") << qint64(10000) << u"-1"_s << qint64(-1) << QString();
    QTest::newRow("text") << qint64(10000) << u"half"_s << qint64(-1) << QString();
}

void TestChargeEntry::discountAsTyped()
{
    QFETCH(qint64, gross);
    QFETCH(QString, typed);
    QFETCH(qint64, fen);
    QFETCH(QString, stored);
    QString error, kept;
    const auto discount = ChargeStore::discountAmount(gross, typed, &error, &kept);
    // A value comes back exactly when the row expects acceptance. On refusal, the message starts
    // with the discount label and an opening quote.
    QCOMPARE(discount.has_value(), fen >= 0);
    if (fen >= 0) {
        QCOMPARE(*discount, fen);
        QCOMPARE(kept, stored);
    } else {
        QVERIFY(error.startsWith(u"减免“"_s));
    }
}

// Every kind of refused row, beside rows found by number, by a name only one student has,
// by an item's name without a code, with a percentage discount and a due date in another form.
void TestChargeEntry::importPlan()
{
    // Row 13 gives the number in lower case with a unit price of 850. It is still accepted, and
    // its 850.00 replaces the item's 900.00 in the total. Row 2's date written as 2026/3/1 is
    // accepted as well.
    const QString csv = kHeader + u"\n"_s
        + u"S1,,P1,2,,2026/3/1,10%,奖学金\n"_s  // 2
        + u",李四,教材,3,,,,\n"_s               // 3
        + u",,,,,,,\n"_s                          // 4: empty, passed over
        + u"S9,,P1,1,,,,\n"_s                     // 5
        + u",王五,P1,1,,,,\n"_s                   // 6
        + u"S1,李四,P1,1,,,,\n"_s                 // 7
        + u"S2,,钢琴,1,,,,\n"_s                   // 8
        + u"S2,,美术课,1,,,,\n"_s                 // 9
        + u"S2,,A2,0,,,,\n"_s                     // 10
        + u"S2,,A2,1,,2026-02-30,,\n"_s           // 11
        + u"S2,,A2,1,,,50,\n"_s                   // 12
        + u"s3,王五,A2,1,850,,,\n"_s;             // 13
    QString error;
    const auto plan = ChargeImport::plan(cells(csv), kAdmin, &error);
    QVERIFY2(plan, qPrintable(error));
    // Only rows 2, 3 and 13 become charges. The empty row 4 appears neither here nor among the
    // refused rows.
    QCOMPARE(plan->rows, (QList<int>{2, 3, 13}));
    QStringList refused;
    for (const Import::Refusal &r : plan->refused)
        refused.append(u"%1 %2"_s.arg(r.row).arg(r.reason));
    // Refusals come in row order, one reason per row.
    QCOMPARE(refused, (QStringList{u"5 学生编号“S9”不在学生档案中。"_s,
                                   u"6 学生档案中有 2 个“王五”，请填写学生编号。"_s,
                                   u"7 学生编号“S1”是“张三”，不是“李四”。"_s,
                                   u"8 收费项目“钢琴”不存在。"_s,
                                   u"9 收费项目“美术课”有多个助记码，请填写助记码。"_s,
                                   u"10 数量“0”必须是大于零的数字。"_s,
                                   u"11 到期日“2026-02-30”不是日期（yyyy-MM-dd）。"_s,
                                   u"12 减免须填写原因。"_s}));
    // 2 × 1000.00 less 10%, 3 × 33.33, 850.00.
    QCOMPARE(plan->total, Fen(180000 + 9999 + 85000));
    // Charges follow the accepted rows in order, so index 0 is row 2; its due date is normalised
    // to yyyy-MM-dd.
    QCOMPARE(plan->charges.at(0).due, u"2026-03-01"_s);
    // Row 3 named the coded-less item by name and the student by name only, and both were
    // resolved.
    QCOMPARE(plan->charges.at(1).lines.at(0).name, u"教材"_s);
    // summary(2) spells out only the first two refusals, joined by carriage returns, then an
    // ellipsis. The total is 1800.00 + 99.99 + 850.00 = 2749.99.
    QCOMPARE(plan->summary(2), u"将登记 3 笔应收，合计 2749.99 元，拒绝 8 行。\r第5行：学生编号“S9”不在学生档案中。"
                               "\r第6行：学生档案中有 2 个“王五”，请填写学生编号。\r……"_s);
    // Planning alone writes no charge.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Charge"_s), 0);
}

void TestChargeEntry::importClerkMayNotDiscount()
{
    // Row 2 carries a discount and is refused for the clerk; row 3 has none and is kept. No error
    // pointer is passed, since the plan succeeds.
    const QString csv = kHeader + u"\nS1,,P1,1,,,100,老生\nS2,,P1,1,,,,"_s;
    const auto plan = ChargeImport::plan(cells(csv), kClerk, nullptr);
    QVERIFY(plan);
    QCOMPARE(plan->rows, QList<int>{3});
    QCOMPARE(plan->refused.size(), 1);
    QCOMPARE(plan->refused.at(0).reason, u"只有管理员才能给减免。"_s);
}

// Applied from a file: each row one charge with its log rows, and one import row.
void TestChargeEntry::importApplied()
{
    const QString path = m_data.path(u"charges.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // An extra 备注 column follows the standard header. Its text becomes the charge's remark, and
    // the S9 row on row 4 is refused, leaving two charges to add.
    f.write((kHeader + u",备注\nS1,,P1,2,,2026-03-01,10%,奖学金,春季\n,李四,教材,3,,,,,\nS9,,P1,1,,,,,\n"_s).toUtf8());
    f.close();
    QString error;
    const auto plan = ChargeImport::plan(path, kAdmin, &error);
    QVERIFY2(plan, qPrintable(error));
    QCOMPARE(plan->toAdd(), 2);
    // The audit log is never cleared between tests, so its growth is measured from this count.
    const qint64 logRows = scalar(u"SELECT count(*) FROM tb_AuditLog"_s);
    QVERIFY2(ChargeImport::apply(*plan, kAdmin, &error), qPrintable(error));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Charge"_s), 2);
    // 应收新增 twice, 减免 once, the import once.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_AuditLog"_s), logRows + 4);
    // The import's own log row names only the file name, not the full path.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_AuditLog WHERE Action = '%1' AND Subject = 'charges.csv'"_s
                        .arg(Audit::Action::import())),
             1);
    const auto first = ChargeStore::list(*ChargeStore::studentByNumber(u"S1"_s), false);
    QCOMPARE(first->size(), 1);
    // 2 × 1000.00 = 2000.00, less 10%, gives 1800.00: total() is net of the discount.
    QCOMPARE(first->at(0).total(), Fen(180000));
    QCOMPARE(first->at(0).remark, u"春季"_s);
    QCOMPARE(first->at(0).instalments.at(0).dueDate, QDate(2026, 3, 1));
    // S2 is 李四 from row 3 and owes 3 × 33.33 = 99.99.
    QCOMPARE(ChargeStore::balance(*ChargeStore::studentByNumber(u"S2"_s)).owed(), Fen(9999));
}

void TestChargeEntry::importStoppedAddsNothing()
{
    const auto plan = ChargeImport::plan(cells(kHeader + u"\nS1,,P1,1,,,,\nS2,,P1,1,,,,"_s), kAdmin, nullptr);
    QVERIFY(plan);
    QString error;
    // The progress callback stops the run once two rows are counted done. apply must then fail
    // with a cancellation error, and no charge or charge line may remain, even ones written before
    // the stop.
    QVERIFY(!ChargeImport::apply(*plan, kAdmin, &error, [](qint64 done, qint64) { return done < 2; }));
    QVERIFY(Progress::isCancelled(error));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_Charge"_s), 0);
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ChargeLine"_s), 0);
}

void TestChargeEntry::importHeaderNeeded_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("error");
    // The header is searched for on the first row; without a student number or name column the
    // plan fails and names that header row.
    QTest::newRow("no student") << u"收费项目,数量\nP1,1"_s << u"第1行的表头中没有“学生编号”或“学生姓名”列，无法导入。"_s;
    // A blank first row pushes the header to row 2. The English "Student no." passes as the
    // student column, so the only complaint is the missing item column.
    QTest::newRow("no item") << u"\nStudent no.,Quantity\nS1,1"_s << u"第2行的表头中没有“收费项目”列，无法导入。"_s;
    // Cells that are all empty count as an empty table, not as a header problem.
    QTest::newRow("empty") << u",\n,"_s << u"表格是空的，没有可导入的内容。"_s;
}

void TestChargeEntry::importHeaderNeeded()
{
    QFETCH(QString, csv);
    QFETCH(QString, error);
    QString why;
    QVERIFY(!ChargeImport::plan(cells(csv), kAdmin, &why));
    QCOMPARE(why, error);
}

QTEST_MAIN(TestChargeEntry)
#include "tst_chargeentry.moc"
