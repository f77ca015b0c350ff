// The rules of a stored receipt hold for every caller: the save itself and lirvane-cli.
#include "clirunner.h"
#include "database.h"
#include "ini.h"
#include "money.h"
#include "numbering.h"
#include "receipts.h"
#include "settings.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Builds one line with a fixed code and item; quantity, price and the shown amount are passed as
// raw text, so tests can feed malformed or mismatched figures.
ReceiptLineDraft line(const QString &num, const QString &price, const QString &amount)
{
    ReceiptLineDraft l;
    l.Code = u"A01"_s;
    l.ProductName = u"钢琴课"_s;
    l.Num = num;
    l.Price = price;
    l.SubTotal = amount;
    return l;
}

// Returns a receipt that saves as it stands: the given number, a fixed date, student S1 and one
// line of 1 × 25.00 = 25.00. Rows change one field of it to make it invalid.
ReceiptDraft draft(const QString &number = u"R1"_s)
{
    ReceiptDraft d;
    d.ReceiptNO = number;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    d.lines = {line(u"1"_s, u"25.00"_s, u"25.00"_s)};
    return d;
}

// Runs on the default connection and returns -1 when the query fails or gives no row.
int count(const QString &sql)
{
    QSqlQuery q;
    return runQuery(q, sql, {}, nullptr) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestReceiptSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_data.start(); }
    void init();

    void refused_data();
    void refused();
    void thousandsOfHugeLines();
    void limitIsPrintable();
    void numbersAreTrimmed();
    void nobodyIsNoStudent();
    void takenNumber();
    void replacedNumber_data();
    void replacedNumber();
    void amountIsQuantityTimesPrice();
    void longReceiptsSurviveCorrection_data();
    void longReceiptsSurviveCorrection();

    void cliRefuses_data();
    void cliRefuses();
    void cliTakenNumber();
    void cliTrimsNumbers();

private:
    CliRun cli(const QStringList &args, const QByteArray &input = {});
    testing::DataFolderFixture m_data;
};

void TestReceiptSave::init()
{
    // Runs before every function and data row, so each starts with no receipts, details or
    // students.
    QSqlQuery q;
    for (const QString &sql : {u"DELETE FROM tb_ReceiptMain"_s, u"DELETE FROM tb_ReceiptDetail"_s, u"DELETE FROM tb_Student"_s})
        QVERIFY(runQuery(q, sql, {}, nullptr));
    // The counter is reset to "0001" so that tests can prove a refused save left it alone.
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOBeginNum"_s, u"0001"_s));
}

void TestReceiptSave::refused_data()
{
    QTest::addColumn<ReceiptDraft>("receipt");
    QTest::addColumn<QString>("message"); // a part of what the refusal says

    // A number made only of spaces counts as empty, so numbers are trimmed before they are
    // checked.
    ReceiptDraft d = draft(u"  "_s);
    QTest::newRow("empty number") << d << u"收据编号不能为空"_s;
    d = draft();
    d.lines.clear();
    QTest::newRow("no line") << d << u"没有填写任何收费项目"_s;
    d = draft();
    // Lines with nothing filled in are not counted, so two blank lines are refused like no line at
    // all.
    d.lines = {ReceiptLineDraft{}, ReceiptLineDraft{}};
    QTest::newRow("only empty lines") << d << u"没有填写任何收费项目"_s;
    d = draft(u"No.A-12 34\nzz"_s);
    QTest::newRow("line break in the number") << d << u"收据编号含有换行符"_s;
    d = draft();
    d.Student.StudentName = u"张\t三"_s;
    // A tab in a name is refused with the same line-break message.
    QTest::newRow("tab in the name") << d << u"学生姓名含有换行符"_s;
    d = draft();
    // 0xD800 on its own is an unpaired high surrogate, which is not valid text.
    d.Remark = u"备注"_s + QChar(0xD800);
    QTest::newRow("lone surrogate") << d << u"收据备注含有无效的文字"_s;
    d = draft();
    // The Unicode line separator counts as a line break as well.
    d.lines.first().ProductName = u"钢琴"_s + QChar(QChar::LineSeparator) + u"课"_s;
    QTest::newRow("line separator in an item") << d << u"第1行的收费项目含有换行符"_s;
    d = draft();
    d.lines.append(line(u"."_s, u"25.00"_s, u"25.00"_s));
    // Line numbers in messages count from 1, so the appended line is reported as the second.
    QTest::newRow("half-typed quantity") << d << u"第2行的数量“.”不是数字"_s;
    d = draft();
    d.lines.first().Price = u"99999999999999"_s;
    // Fourteen nines are refused as too large, not reported as not a number.
    QTest::newRow("fourteen nines") << d << u"第1行的单价“99999999999999”过大"_s;
    d = draft();
    d.lines = {line(u"1"_s, u"10000000.00"_s, u"10000000.00"_s)};
    // 10000000.00 is one fen above 9999999.99, the largest amount the printed digit boxes hold.
    QTest::newRow("line beyond the digit boxes") << d << u"第1行的金额（数量 1 × 单价 10000000.00）超过"_s;
    // 2097152 × 87,960,930,222.09 computed in 64 bits wraps to 20,971.52.
    d = draft();
    // The shown amount equals the wrapped product, so a check that wraps the same way would accept
    // this line; the expected text is only the start shared by the line-amount messages.
    d.lines = {line(u"2097152"_s, u"87960930222.09"_s, u"20971.52"_s)};
    QTest::newRow("wrapped amount") << d << u"第1行的金额"_s;
    d = draft();
    // Each line alone, 6000000.00, is within the limit, but together they make 12000000.00, above
    // 9999999.99, so only the total is refused.
    d.lines = {line(u"1"_s, u"6000000"_s, u"6000000.00"_s), line(u"1"_s, u"6000000"_s, u"6000000.00"_s)};
    QTest::newRow("total beyond the digit boxes") << d << u"合计金额超过收据能打印的最大金额 9999999.99 元"_s;
    // The figures shown are checked against quantity × price, never stored as given.
    d = draft();
    d.lines.append(line(u"1"_s, u"25.00"_s, u"75.00"_s));
    // The message gives the shown figure, the quantity and price, and the expected amount, 1 ×
    // 25.00 = 25.00.
    QTest::newRow("amount differs") << d << u"第2行的金额 75.00 不等于数量 1 × 单价 25.00（应为 25.00）"_s;
    d = draft();
    d.lines.first().SubTotal = u"7x"_s;
    QTest::newRow("amount not a number") << d << u"第1行的金额“7x”不是数字"_s;
    d = draft();
    d.Total = u"75.00"_s;
    QTest::newRow("total differs") << d << u"合计金额 75.00 与各行金额之和 25.00 不符"_s;
    d = draft();
    // One line more than kMaxReceiptLines; the message quotes the limit as 1000.
    d.lines = QList<ReceiptLineDraft>(ReceiptStore::kMaxReceiptLines + 1, line(u"1"_s, u"1.00"_s, u"1.00"_s));
    QTest::newRow("more lines than a receipt holds") << d << u"收据最多只能有 1000 行明细，这张收据有 1001 行"_s;
}

void TestReceiptSave::refused()
{
    QFETCH(ReceiptDraft, receipt);
    QFETCH(QString, message);
    const SaveResult r = ReceiptStore::saveNew(receipt);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(message), qPrintable(r.error));
    // A refusal writes no receipt, no detail and no student, and leaves the counter at the "0001"
    // set by init.
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptDetail"_s), 0);
    QCOMPARE(count(u"SELECT count(*) FROM tb_Student"_s), 0);
    QCOMPARE(GetReceiptBeginNum(), u"0001"_s);
}

void TestReceiptSave::thousandsOfHugeLines()
{
    // Their amounts summed in 64 bits would overflow.
    ReceiptDraft d = draft();
    d.lines.clear();
    for (int i = 0; i < 5000; ++i)
        d.lines.append(line(u"1"_s, u"9999999999999.99"_s, u"9999999999999.99"_s));
    const SaveResult r = ReceiptStore::saveNew(d);
    QVERIFY(!r.ok);
    // The refusal names the first line, so the check fails on that line's amount before the lines
    // are summed.
    QVERIFY2(r.error.contains(u"第1行的金额"_s), qPrintable(r.error));
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 0);
}

void TestReceiptSave::limitIsPrintable()
{
    ReceiptDraft d = draft();
    // The limit is inclusive: exactly 9999999.99 is stored and printed.
    d.lines = {line(u"1"_s, u"9999999.99"_s, u"9999999.99"_s)};
    const SaveResult r = ReceiptStore::saveNew(d);
    QVERIFY2(r.ok, qPrintable(r.error));
    const auto stored = ReceiptStore::load(u"R1"_s);
    QVERIFY(stored);
    QCOMPARE(stored->value(u"Total"_s), u"9999999.99"_s);
    QCOMPARE(stored->value(u"TotalBig9"_s), u"玖"_s); // 佰万, the highest box
}

void TestReceiptSave::numbersAreTrimmed()
{
    const SaveResult r = ReceiptStore::saveNew(draft(u" P1 "_s));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The stored and reported number is trimmed, and lookups below ignore padding and letter case,
    // so " p1 " finds "P1".
    QCOMPARE(r.receiptNO, u"P1"_s);
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain WHERE ReceiptNO = 'P1'"_s), 1);
    QVERIFY(ReceiptStore::numberExists(u" p1 "_s));
    QVERIFY(ReceiptStore::load(u"  P1 "_s));

    ReceiptDraft edit = draft(u"P1 "_s);
    edit.lines.first().Num = u"2"_s;
    edit.lines.first().SubTotal = u"50.00"_s;
    // Saving the edit under a padded number updates the same receipt rather than adding one; the
    // total becomes 2 × 25.00 = 50.00.
    QVERIFY(ReceiptStore::saveEdit(u" P1"_s, edit).ok);
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 1);
    QCOMPARE(ReceiptStore::load(u"P1"_s)->value(u"Total"_s), u"50.00"_s);
    // Deleting takes a reason and an admin user, and a padded number also finds the receipt.
    QVERIFY(ReceiptStore::deleteReceipt(u" P1 "_s, u"重复收据"_s, {u"admin"_s, {}, powerAdmin()}));
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 0);
}

void TestReceiptSave::nobodyIsNoStudent()
{
    ReceiptDraft d = draft();
    d.Student = TStudent{};
    d.Student.StudentPhone = u"138"_s;
    d.Student.StudentName = u"  "_s;
    // With only a phone number and a blank name, the receipt is saved but no student is added; the
    // default draft, which has a name, does add one.
    QVERIFY(ReceiptStore::saveNew(d).ok);
    QCOMPARE(count(u"SELECT count(*) FROM tb_Student"_s), 0);
    QVERIFY(ReceiptStore::saveNew(draft(u"R2"_s)).studentAdded);
}

void TestReceiptSave::takenNumber()
{
    QVERIFY(ReceiptStore::saveNew(draft()).ok);
    const QString next = GetReceiptBeginNum();
    // In Refuse mode "r1" is rejected because "R1" exists, since letter case is ignored, and the
    // counter stays where it was.
    const SaveResult refused = ReceiptStore::saveNew(draft(u"r1"_s), ReceiptStore::TakenNumber::Refuse);
    QVERIFY(!refused.ok);
    QVERIFY2(refused.error.contains(u"已存在"_s), qPrintable(refused.error));
    QCOMPARE(GetReceiptBeginNum(), next);
    // The default mode saves the receipt under another number and sets numberReplaced.
    const SaveResult renumbered = ReceiptStore::saveNew(draft(u"r1"_s));
    QVERIFY(renumbered.ok && renumbered.numberReplaced);
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 2);
}

void TestReceiptSave::replacedNumber_data()
{
    QTest::addColumn<QString>("custom");    // ReceiptNOPreCustom
    QTest::addColumn<bool>("date");         // ReceiptNOPreDate on: today's yyMMdd follows it
    QTest::addColumn<QString>("running");   // ReceiptNOBeginNum once the stored ones are in
    QTest::addColumn<QStringList>("stored"); // "@" stands for custom + date
    QTest::addColumn<QString>("wanted");    // taken
    QTest::addColumn<QString>("number");    // what it is stored under
    QTest::addColumn<QString>("after");     // ReceiptNOBeginNum after the save

    // A number from yesterday's date series lets a row show that it is not counted with today's.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(u"yyMMdd"_s);
    // A0000001, A0000002 and A0000005 are stored, and A0000002 is taken. The replacement is one
    // past the highest stored number of the same prefix and width, A0000006, and the counter moves
    // past it to 0000007.
    QTest::newRow("counter behind") << u"A"_s << false << u"0000002"_s
                                    << QStringList{u"@0000001"_s, u"@0000002"_s, u"@0000005"_s}
                                    << u"A0000002"_s << u"A0000006"_s << u"0000007"_s;
    // The counter at 0000050 is already above every stored number, so its own value is used and it
    // becomes 0000051.
    QTest::newRow("counter ahead stays") << u"A"_s << false << u"0000050"_s << QStringList{u"@0000001"_s}
                                         << u"A0000001"_s << u"A0000050"_s << u"0000051"_s;
    // Prefixes match ignoring letter case, so the highest is 9 from "NO.0000009"; the replacement
    // takes the configured spelling, "No.0000010".
    QTest::newRow("letter case ignored") << u"No."_s << false << u"0000001"_s
                                         << QStringList{u"No.0000001"_s, u"NO.0000009"_s, u"no.0000004"_s}
                                         << u"no.0000001"_s << u"No.0000010"_s << u"0000011"_s;
    // Only numbers with the same digit count and only digits after the prefix are counted: eight
    // digits, six digits, "-1" and "X" are skipped, so the highest is 3.
    QTest::newRow("other lengths ignored")
        << u"A"_s << false << u"0000001"_s
        << QStringList{u"@0000003"_s, u"@00000099"_s, u"@000009"_s, u"@0000007-1"_s, u"@000000X9"_s}
        << u"A0000003"_s << u"A0000004"_s << u"0000005"_s;
    QTest::newRow("other series ignored")
        << u"A"_s << false << u"0000001"_s
        << QStringList{u"@0000003"_s, u"B0000050"_s, u"AB0000070"_s, u"0000080"_s, u"ZA0000090"_s}
        << u"A0000003"_s << u"A0000004"_s << u"0000005"_s;
    // With no prefix, "A009" and the four-digit "0009" are skipped; the highest three-digit number
    // is 007, so 008 is used.
    QTest::newRow("no prefix") << QString() << false << u"001"_s
                               << QStringList{u"001"_s, u"007"_s, u"A009"_s, u"0009"_s}
                               << u"001"_s << u"008"_s << u"009"_s;
    // With the date on, the prefix is "S" plus today; yesterday's 0009 is skipped, so 0002 is the
    // highest and 0003 is used.
    QTest::newRow("today's date part") << u"S"_s << true << u"0001"_s
                                       << QStringList{u"@0001"_s, u"S%10009"_s.arg(yesterday), u"@0002"_s}
                                       << u"@0001"_s << u"@0003"_s << u"0004"_s;
    // A number outside the numbering can still be taken; it is replaced from the counter past the
    // stored A0000001, giving A0000002.
    QTest::newRow("a number outside the numbering") << u"A"_s << false << u"0000001"_s
                                                    << QStringList{u"手写-1"_s, u"@0000001"_s}
                                                    << u"手写-1"_s << u"A0000002"_s << u"0000003"_s;
    // "收ä07" differs from the prefix only by the case of a non-ASCII letter and is not counted, so
    // it stays 04 → 05; "收Ä1" has another width.
    QTest::newRow("non-ASCII prefix") << u"收Ä"_s << false << u"01"_s
                                      << QStringList{u"@04"_s, u"收ä07"_s, u"收Ä1"_s}
                                      << u"@04"_s << u"@05"_s << u"06"_s;
    // Once the counter passes its width the number simply grows: A9 is taken, so A10 is used and
    // the counter becomes 11.
    QTest::newRow("past the width") << u"A"_s << false << u"9"_s << QStringList{u"@9"_s}
                                    << u"A9"_s << u"A10"_s << u"11"_s;
    // Numbers that have grown past the one-digit width, 10 and 12, are counted, so A13 is used.
    QTest::newRow("past the width, taken there") << u"A"_s << false << u"9"_s
                                                 << QStringList{u"@9"_s, u"@10"_s, u"@12"_s}
                                                 << u"A9"_s << u"A13"_s << u"14"_s;
}

void TestReceiptSave::replacedNumber()
{
    QFETCH(QString, custom);
    QFETCH(bool, date);
    QFETCH(QString, running);
    QFETCH(QStringList, stored);
    QFETCH(QString, wanted);
    QFETCH(QString, number);
    QFETCH(QString, after);

    // The guard resets the prefix and the date flag when the row ends, even when it fails, because
    // init resets only the counter.
    const auto restore = qScopeGuard([] {
        IniWriteString(Settings::main(), u"ReceiptNOPreCustom"_s, QString());
        IniWriteString(Settings::main(), u"ReceiptNOPreDate"_s, u"0"_s);
    });
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOPreCustom"_s, custom));
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOPreDate"_s, date ? u"-1"_s : u"0"_s));
    const QString prefix = custom + (date ? QDate::currentDate().toString(u"yyMMdd"_s) : QString());
    for (const QString &no : stored) {
        // Stored numbers are saved in Refuse mode, so each one must be stored exactly as written.
        const SaveResult r = ReceiptStore::saveNew(draft(QString(no).replace(u"@"_s, prefix)),
                                                   ReceiptStore::TakenNumber::Refuse);
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    // Set after the stored saves, since each save advances the counter.
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOBeginNum"_s, running));

    const SaveResult r = ReceiptStore::saveNew(draft(QString(wanted).replace(u"@"_s, prefix)));
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.numberReplaced);
    QCOMPARE(r.receiptNO, QString(number).replace(u"@"_s, prefix));
    QCOMPARE(GetReceiptBeginNum(), after);
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), stored.size() + 1);
}

void TestReceiptSave::amountIsQuantityTimesPrice()
{
    // A line handed in without an amount gets quantity × price.
    ReceiptDraft d = draft();
    d.lines = {line(u"3"_s, u"25.00"_s, QString())};
    d.lines.first().given = true;
    QVERIFY(ReceiptStore::saveNew(d).ok);
    auto stored = ReceiptStore::load(u"R1"_s);
    QCOMPARE(stored->value(u"Total"_s), u"75.00"_s);
    // The line's subtotal is found by the SubTotal column's position in detailColumns.
    QCOMPARE(stored->lines.first().at(ReceiptStore::detailColumns().indexOf(u"SubTotal"_s)).second, u"75.00"_s);

    // A correction whose shown amount is not quantity × price changes nothing.
    ReceiptDraft edit = draft();
    edit.lines = {line(u"1"_s, u"25.00"_s, u"75.00"_s)};
    const SaveResult r = ReceiptStore::saveEdit(u"R1"_s, edit);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"第1行的金额 75.00 不等于数量 1 × 单价 25.00（应为 25.00）"_s), qPrintable(r.error));
    stored = ReceiptStore::load(u"R1"_s);
    // The refused correction left the receipt as it was: the total is still 75.00 and the quantity
    // still 3.
    QCOMPARE(stored->value(u"Total"_s), u"75.00"_s);
    QCOMPARE(stored->lines.first().at(ReceiptStore::detailColumns().indexOf(u"Num"_s)).second, u"3"_s);
}

void TestReceiptSave::longReceiptsSurviveCorrection_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("35 lines") << 35;
    QTest::newRow("the most a receipt holds") << int(ReceiptStore::kMaxReceiptLines);
}

void TestReceiptSave::longReceiptsSurviveCorrection()
{
    QFETCH(int, lines);
    QJsonArray json;
    for (int i = 0; i < lines; ++i)
        json.append(QJsonObject{{u"Code"_s, u"L%1"_s.arg(i + 1)}, {u"Num"_s, 1}, {u"Price"_s, u"10"_s}});
    const CliRun r = cli({u"receipt"_s, u"add"_s},
                         QJsonDocument(QJsonObject{{u"ReceiptNO"_s, u"LONG"_s}, {u"lines"_s, json}}).toJson());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // Corrected with what was loaded: every line stays.
    const auto stored = ReceiptStore::load(u"LONG"_s);
    QVERIFY(stored);
    QCOMPARE(stored->lines.size(), lines);
    ReceiptDraft d = draft(u"LONG"_s);
    d.lines.clear();
    // Rebuilds the draft from the loaded column/value pairs, keeping only code, quantity, price
    // and amount.
    for (const ColumnValues &l : stored->lines) {
        ReceiptLineDraft back;
        for (const auto &[column, value] : l) {
            if (column == u"Code"_s)
                back.Code = value;
            else if (column == u"Num"_s)
                back.Num = value;
            else if (column == u"Price"_s)
                back.Price = value;
            else if (column == u"SubTotal"_s)
                back.SubTotal = value;
        }
        d.lines.append(back);
    }
    d.Total = stored->value(u"Total"_s);
    const SaveResult edited = ReceiptStore::saveEdit(u"LONG"_s, d);
    QVERIFY2(edited.ok, qPrintable(edited.error));
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptDetail WHERE ReceiptNO = 'LONG'"_s), lines);
    // Each line is 10.00, which is 1000 fen, so 35 lines must total 35000 fen, formatted as
    // "350.00".
    QCOMPARE(ReceiptStore::load(u"LONG"_s)->value(u"Total"_s), formatAmount(Fen(lines) * 1000));
}

CliRun TestReceiptSave::cli(const QStringList &args, const QByteArray &input)
{
    // The tool opens the database itself.
    Database::instance().close();
    CliRun r = runCli(QStringList{u"--data-dir"_s, m_data.path()} + args, input);
    QString error;
    // If the test database cannot be reopened, the whole run stops with qFatal, since every later
    // test needs it.
    if (!Database::instance().openDefault(&error))
        qFatal("cannot reopen the test database: %s", qPrintable(error));
    return r;
}

void TestReceiptSave::cliRefuses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrapped amount") << QByteArray(R"({"lines": [{"Num": 2097152, "Price": "87960930222.09"}]})")
                                    << u"第1行的金额"_s;
    QTest::newRow("amount beyond the digit boxes")
        << QByteArray(R"({"lines": [{"Num": 2, "Price": "5000000"}]})") << u"超过收据能打印的最大金额"_s;
    QTest::newRow("too large, not 'not a number'")
        << QByteArray(R"({"lines": [{"Num": 1, "Price": "99999999999999"}]})") << u"过大"_s;
    // A JSON number such as 1e20 is refused as too large, the same as a string would be.
    QTest::newRow("too large as a JSON number")
        << QByteArray(R"({"lines": [{"Num": 1e20, "Price": 1}]})") << u"过大"_s;
    QTest::newRow("lone surrogate") << QByteArray(R"({"StudentName": "\ud800", "lines": [{"Num": 1, "Price": 1}]})")
                                    << u"无效的文字"_s;
    QTest::newRow("line break in the number")
        << QByteArray(R"({"ReceiptNO": "A-12\nzz", "lines": [{"Num": 1, "Price": 1}]})") << u"换行符"_s;
    QTest::newRow("no line") << QByteArray(R"({"StudentName": "张三"})") << u"没有填写任何收费项目"_s;
    QTest::newRow("half-typed quantity") << QByteArray(R"({"lines": [{"Num": ".", "Price": 1}]})") << u"不是数字"_s;
    QTest::newRow("amount differs")
        << QByteArray(R"({"lines": [{"Num": 3, "Price": "25", "SubTotal": "25.00"}]})")
        << u"第1行的金额 25.00 不等于数量 3 × 单价 25（应为 75.00）"_s;
    // The total is quoted as written in the JSON, "80", against the computed sum of 3 × 25 =
    // 75.00.
    QTest::newRow("total differs") << QByteArray(R"({"Total": 80, "lines": [{"Num": 3, "Price": "25"}]})")
                                   << u"合计金额 80 与各行金额之和 75.00 不符"_s;
}

void TestReceiptSave::cliRefuses()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    const CliRun r = cli({u"receipt"_s, u"add"_s}, input);
    // A refusal exits with code 1, prints nothing to standard output, stores no receipt and leaves
    // the counter at "0001".
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 0);
    QCOMPARE(GetReceiptBeginNum(), u"0001"_s);
}

void TestReceiptSave::cliTakenNumber()
{
    // Running the same import again stores nothing twice.
    const QByteArray json = R"({"ReceiptNO": "IMP-1", "lines": [{"Num": 1, "Price": "25"}]})";
    CliRun r = cli({u"receipt"_s, u"add"_s}, json);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"IMP-1\n"_s);
    // Adding the same number a second time is refused, and only one receipt remains.
    r = cli({u"receipt"_s, u"add"_s}, json);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"IMP-1"_s) && r.err.contains(u"已存在"_s), qPrintable(r.err));
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 1);

    // With --renumber the receipt is stored under a different number instead.
    r = cli({u"receipt"_s, u"add"_s, u"--renumber"_s}, json);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.trimmed() != u"IMP-1"_s);
    QCOMPARE(count(u"SELECT count(*) FROM tb_ReceiptMain"_s), 2);

    // Without a number the next proposed one is taken, as before.
    r = cli({u"receipt"_s, u"add"_s}, R"({"lines": [{"Num": 1, "Price": "25"}]})");
    QCOMPARE(r.exitCode, 0);
}

void TestReceiptSave::cliTrimsNumbers()
{
    // The printed number is trimmed, and show finds the receipt from a padded argument.
    CliRun r = cli({u"receipt"_s, u"add"_s}, R"({"ReceiptNO": " P1 ", "lines": [{"Num": 1, "Price": "25"}]})");
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"P1\n"_s);
    r = cli({u"receipt"_s, u"show"_s, u" P1 "_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value(u"ReceiptNO"_s).toString(), u"P1"_s);

    // What `receipt show` prints goes back in: its amounts agree.
    QJsonObject shown = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The shown JSON goes back in under a new number and keeps its total of 25.00.
    shown.insert(u"ReceiptNO"_s, u"P2"_s);
    r = cli({u"receipt"_s, u"add"_s}, QJsonDocument(shown).toJson());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(ReceiptStore::load(u"P2"_s)->value(u"Total"_s), u"25.00"_s);
}

QTEST_GUILESS_MAIN(TestReceiptSave)
#include "tst_receiptsave.moc"
