// Refunds are receipts of their own that can never pay back more than was paid.
#include "audit.h"
#include "clirunner.h"
#include "database.h"
#include "ini.h"
#include "money.h"
#include "receipts.h"
#include "settings.h"
#include "statistics.h"
#include "testsupport.h"

#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Builds a signed-in user from a name and a power; the refused rows use it for a clerk, and
// admin() uses it for the administrator.
CurrentUser user(const QString &name, const QString &power)
{
    CurrentUser u;
    u.CurrentUserName = name;
    u.CurrentUserPower = power;
    return u;
}

// Built once on first use and returned by reference, so every call and every data row shares the
// same administrator.
const CurrentUser &admin()
{
    static const CurrentUser u = user(u"admin"_s, powerAdmin());
    return u;
}

ReceiptLineDraft line(const QString &name, const QString &num, const QString &price)
{
    ReceiptLineDraft l;
    l.ProductName = name;
    l.Num = num;
    l.Price = price;
    l.given = true;
    return l;
}

// R1: 3 × 33.33 and 1 × 500.00, paid in cash.
void storeOriginal(const QString &number = u"R1"_s)
{
    // R1 totals 3 × 33.33 + 500.00 = 599.99, which is 59999 fen; the refund totals asserted below
    // are checked against this figure.
    ReceiptDraft d;
    d.ReceiptNO = number;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    d.PayType = u"现金"_s;
    d.Cashier = u"李四"_s;
    d.lines = {line(u"钢琴课"_s, u"3"_s, u"33.33"_s), line(u"教材"_s, u"1"_s, u"500.00"_s)};
    // Refuse makes the save fail if the number is already taken instead of replacing that receipt;
    // QVERIFY2 inside this helper only returns from the helper, so a failure is recorded but the
    // calling test still goes on.
    const SaveResult r = ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
    QVERIFY2(r.ok, qPrintable(r.error));
}

// Empty lines ask to refund everything still left on R1; a line is given by its 1-based position,
// and an empty quantity takes the whole remainder of that line.
ReceiptStore::RefundRequest request(const QList<ReceiptStore::RefundLineRequest> &lines = {},
                                    const QString &reason = u"退学"_s)
{
    ReceiptStore::RefundRequest r;
    r.originalNO = u"R1"_s;
    r.lines = lines;
    r.reason = reason;
    return r;
}

// Yields -1 when the query fails or returns no row, so a broken count can never equal a real one.
qint64 scalar(const QString &sql)
{
    QSqlQuery q;
    return runQuery(q, sql, {}, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

class TestRefunds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_data.start(); }
    void init();

    void partThenRest();
    void refused_data();
    void refused();
    void voidGivesTheAmountBack();
    void originalIsFrozenWhileRefunded();
    void statisticsAreNet();
    void fromTheCommandLine();

private:
    testing::DataFolderFixture m_data;
};

// Each test starts from R1 alone, with numbering prefix T, the date part set to 0 and the running
// number at 0001; the audit log is not cleared here.
void TestRefunds::init()
{
    QSqlQuery q;
    for (const QString &sql : {u"DELETE FROM tb_ReceiptMain"_s, u"DELETE FROM tb_ReceiptDetail"_s})
        QVERIFY(runQuery(q, sql, {}, nullptr));
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOPreCustom"_s, u"T"_s));
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOPreDate"_s, u"0"_s));
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOBeginNum"_s, u"0001"_s));
    storeOriginal();
}

void TestRefunds::partThenRest()
{
    // One of the three lessons, paid back by transfer.
    ReceiptStore::RefundRequest first = request({{1, u"1"_s}});
    // The refund's pay type may differ from R1's cash; cashier and student are still copied from
    // the original, as checked below.
    first.payType = u"转账"_s;
    const SaveResult a = ReceiptStore::refund(first, admin());
    QVERIFY2(a.ok, qPrintable(a.error));
    // The original took T0001's place in the numbering.
    QCOMPARE(a.receiptNO, u"T0002"_s);
    const auto stored = ReceiptStore::load(a.receiptNO);
    QVERIFY(stored);
    QCOMPARE(stored->value(u"RefundOf"_s), u"R1"_s);
    QCOMPARE(stored->value(u"RefundReason"_s), u"退学"_s);
    // One lesson of 33.33 comes back negated, and the amount in capitals is built from the same
    // -3333 fen.
    QCOMPARE(stored->value(u"Total"_s), u"-33.33"_s);
    QCOMPARE(stored->value(u"TotalBig"_s), AmountToCapitals(-3333).value());
    QCOMPARE(stored->value(u"PayType"_s), u"转账"_s);
    QCOMPARE(stored->value(u"Cashier"_s), u"李四"_s);
    QCOMPARE(stored->value(u"StudentName"_s), u"张三"_s);
    QCOMPARE(stored->lines.size(), 1);

    // Everything that is left: two lessons and the book.
    const SaveResult b = ReceiptStore::refund(request(), admin());
    QVERIFY2(b.ok, qPrintable(b.error));
    QCOMPARE(b.receiptNO, u"T0003"_s);
    QCOMPARE(ReceiptStore::load(b.receiptNO)->value(u"Total"_s), u"-566.66"_s);
    // -3333 + -56666 = -59999, exactly R1's total negated, so nothing is left to pay back.
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(-59999));

    const auto left = ReceiptStore::refundable(u"R1"_s);
    QVERIFY(left);
    for (const ReceiptStore::RefundableLine &l : *left) {
        QCOMPARE(l.leftQuantity(), Quantity(0));
        QCOMPARE(l.leftAmount(), Fen(0));
    }
    QString error;
    // Called twice because each call is a separate attempt; the first checks that it fails and the
    // second checks the message.
    QVERIFY(!ReceiptStore::refund(request(), admin()).ok);
    QVERIFY(ReceiptStore::refund(request(), admin()).error.contains(u"已全部退费"_s));

    // Each refund has its log row naming the original and the reason.
    Audit::Filter refunds;
    refunds.action = Audit::Action::receiptRefund();
    // Only refund actions are listed, and the first row is expected to be the earlier refund,
    // T0002.
    const auto rows = Audit::list(refunds, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), 2);
    QCOMPARE(rows->first().Subject, u"R1"_s);
    QCOMPARE(rows->first().Reason, u"退学"_s);
    QCOMPARE(rows->first().ReceiptNO, u"T0002"_s);
}

void TestRefunds::refused_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QList<ReceiptStore::RefundLineRequest>>("lines");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<CurrentUser>("by");
    QTest::addColumn<QString>("message");

    using Lines = QList<ReceiptStore::RefundLineRequest>;
    QTest::newRow("more than paid") << u"R1"_s << Lines{{1, u"4"_s}} << u"退学"_s << admin() << u"最多还能退 2，不能退 4"_s;
    QTest::newRow("zero") << u"R1"_s << Lines{{1, u"0"_s}} << u"退学"_s << admin() << u"必须大于零"_s;
    QTest::newRow("negative") << u"R1"_s << Lines{{1, u"-1"_s}} << u"退学"_s << admin() << u"必须大于零"_s;
    QTest::newRow("a dot") << u"R1"_s << Lines{{1, u"."_s}} << u"退学"_s << admin() << u"不是数字"_s;
    QTest::newRow("huge") << u"R1"_s << Lines{{1, u"99999999999999999"_s}} << u"退学"_s << admin() << u"过大"_s;
    QTest::newRow("no such line") << u"R1"_s << Lines{{3, {}}} << u"退学"_s << admin() << u"没有第3行"_s;
    QTest::newRow("line twice") << u"R1"_s << Lines{{1, u"1"_s}, {1, u"1"_s}} << u"退学"_s << admin()
                                << u"重复"_s;
    // A reason of blanks only counts as none.
    QTest::newRow("no reason") << u"R1"_s << Lines{} << u"  "_s << admin() << u"请填写退费的原因"_s;
    QTest::newRow("line break in the reason") << u"R1"_s << Lines{} << u"退\n学"_s << admin() << u"换行"_s;
    QTest::newRow("a clerk") << u"R1"_s << Lines{} << u"退学"_s << user(u"clerk"_s, powerUser())
                             << u"只有管理员才能退费"_s;
    // A default CurrentUser has no power at all and is refused like the clerk.
    QTest::newRow("nobody") << u"R1"_s << Lines{} << u"退学"_s << CurrentUser() << u"只有管理员才能退费"_s;
    QTest::newRow("no such receipt") << u"R9"_s << Lines{} << u"退学"_s << admin() << u"不存在"_s;
    QTest::newRow("a void receipt") << u"V1"_s << Lines{} << u"退学"_s << admin() << u"已作废，不能退费"_s;
    // T0003 is the refund that refused() makes: R1 took T0001, V1 took T0002, and the refund comes
    // next.
    QTest::newRow("a refund") << u"T0003"_s << Lines{} << u"退学"_s << admin() << u"是退费收据，不能再退费"_s;
}

void TestRefunds::refused()
{
    QFETCH(QString, original);
    QFETCH(QList<ReceiptStore::RefundLineRequest>, lines);
    QFETCH(QString, reason);
    QFETCH(CurrentUser, by);
    QFETCH(QString, message);

    // V1 is stored and voided here so the "a void receipt" row has a void receipt to refuse.
    storeOriginal(u"V1"_s);
    QString error;
    QVERIFY2(ReceiptStore::voidReceipt(u"V1"_s, u"错开"_s, admin(), &error), qPrintable(error));
    // A refund to refuse a refund of: one lesson of R1.
    QVERIFY(ReceiptStore::refund(request({{1, u"1"_s}}), admin()).ok);

    // The receipt count, log rows and running number are read before the attempt; all three must
    // be unchanged afterwards, so a refusal may neither write a row nor use up a number.
    const qint64 receipts = scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s);
    const qint64 logRows = scalar(u"SELECT COUNT(*) FROM tb_AuditLog"_s);
    const QString running = IniReadString(Settings::main(), u"ReceiptNOBeginNum"_s, {});
    ReceiptStore::RefundRequest r = request(lines, reason);
    // The original is swapped in after request() so the rows can name R9, V1 or the refund itself.
    r.originalNO = original;
    const SaveResult result = ReceiptStore::refund(r, by);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s), receipts);
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_AuditLog"_s), logRows);
    QCOMPARE(IniReadString(Settings::main(), u"ReceiptNOBeginNum"_s, {}), running);
}

void TestRefunds::voidGivesTheAmountBack()
{
    // The first refund returns all 599.99; voiding it puts the refunded total back to zero.
    const SaveResult a = ReceiptStore::refund(request(), admin());
    QVERIFY2(a.ok, qPrintable(a.error));
    QString error;
    QVERIFY2(ReceiptStore::voidReceipt(a.receiptNO, u"退错了"_s, admin(), &error), qPrintable(error));
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(0));

    // Paid back again in part; the void refund cannot count once more on top of it.
    const SaveResult b = ReceiptStore::refund(request({{2, {}}}), admin());
    QVERIFY2(b.ok, qPrintable(b.error));
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(-50000));
    // Unvoiding the first refund would bring the total to -59999 + -50000 = -109999, beyond the
    // 59999 paid, so it is refused and the total stays at -50000.
    QVERIFY(!ReceiptStore::unvoidReceipt(a.receiptNO, u"恢复"_s, admin(), &error));
    QVERIFY2(error.contains(u"超出"_s), qPrintable(error));
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(-50000));

    // Once the later refund is void, the first one fits again.
    QVERIFY2(ReceiptStore::voidReceipt(b.receiptNO, u"退错了"_s, admin(), &error), qPrintable(error));
    // With the book refund void, only -59999 counts once the first refund is restored.
    QVERIFY2(ReceiptStore::unvoidReceipt(a.receiptNO, u"恢复"_s, admin(), &error), qPrintable(error));
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(-59999));
}

void TestRefunds::originalIsFrozenWhileRefunded()
{
    const SaveResult a = ReceiptStore::refund(request({{1, u"1"_s}}), admin());
    QVERIFY2(a.ok, qPrintable(a.error));
    QString error;

    // While a refund that is not void exists, R1 can be neither voided nor deleted.
    QVERIFY(!ReceiptStore::voidReceipt(u"R1"_s, u"作废"_s, admin(), &error));
    QVERIFY2(error.contains(u"请先作废它的退费收据"_s), qPrintable(error));
    QVERIFY(!ReceiptStore::deleteReceipt(u"R1"_s, u"删除"_s, admin(), &error));
    QVERIFY2(error.contains(u"已有退费收据"_s), qPrintable(error));

    ReceiptDraft edit;
    edit.ReceiptNO = u"R1"_s;
    edit.ReceiptDate = u"2026-03-05 14:07:09"_s;
    edit.lines = {line(u"钢琴课"_s, u"1"_s, u"1.00"_s)};
    // Editing R1 is refused, and so is editing the refund itself; R1's total stays at 599.99.
    SaveResult r = ReceiptStore::saveEdit(u"R1"_s, edit);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"已有退费收据"_s), qPrintable(r.error));
    edit.ReceiptNO = a.receiptNO;
    r = ReceiptStore::saveEdit(a.receiptNO, edit);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"是退费收据"_s), qPrintable(r.error));
    QCOMPARE(ReceiptStore::load(u"R1"_s)->value(u"Total"_s), u"599.99"_s);

    // With its refund void the original can be voided.
    QVERIFY2(ReceiptStore::voidReceipt(a.receiptNO, u"退错了"_s, admin(), &error), qPrintable(error));
    QVERIFY2(ReceiptStore::voidReceipt(u"R1"_s, u"作废"_s, admin(), &error), qPrintable(error));
}

void TestRefunds::statisticsAreNet()
{
    // Two lessons come back: 2 × 33.33 = 66.66, so the net is 59999 - 6666 = 53333 fen.
    QVERIFY(ReceiptStore::refund(request({{1, u"2"_s}}), admin()).ok);
    StatConditions all;
    ReceiptStatModel receipts;
    QString error;
    QVERIFY2(receipts.run(all, &error), qPrintable(error));
    QCOMPARE(receipts.total(), Fen(59999 - 6666));
    SaleStatModel sales;
    QVERIFY2(sales.run(all, &error), qPrintable(error));
    QCOMPARE(sales.total(), Fen(59999 - 6666));
    const auto byPayType = Statistics::totalsByPayType(all, &error);
    QVERIFY2(byPayType, qPrintable(error));
    // This refund sets no pay type, and a single group is expected, so it nets against R1's cash
    // instead of forming a group of its own.
    QCOMPARE(byPayType->size(), 1);
    QCOMPARE(byPayType->first().amount, Fen(59999 - 6666));
}

void TestRefunds::fromTheCommandLine()
{
    // The database is closed before each run and reopened afterwards; qFatal ends the run because
    // every later check needs that connection.
    const auto cli = [this](const QStringList &args) {
        Database::instance().close(); // the tool opens the database itself
        const CliRun r = runCli(QStringList{u"--data-dir"_s, m_data.path()} + args);
        QString error;
        if (!Database::instance().openDefault(&error))
            qFatal("cannot reopen the test database: %s", qPrintable(error));
        return r;
    };
    const QStringList refund = {u"receipt"_s, u"refund"_s, u"R1"_s, u"--reason"_s, u"课程取消"_s,
                                u"--line"_s,  u"1:1.5"_s,  u"--line"_s, u"2"_s,   u"--paytype"_s, u"转账"_s};
    // The password comes from the environment; left empty here and unset at the end.
    qputenv("LIRVANE_PASSWORD", "");
    // Without an account nothing is paid back.
    CliRun r = cli(refund);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(0));

    r = cli(QStringList{u"--user"_s, u"admin"_s} + refund);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString number = r.out.trimmed();
    const auto stored = ReceiptStore::load(number);
    QVERIFY2(stored, qPrintable(number));
    // 1.5 × 33.33 = 49.995, rounded to the fen, and the book.
    QCOMPARE(stored->value(u"Total"_s), u"-550.00"_s);
    QCOMPARE(stored->value(u"PayType"_s), u"转账"_s);

    // A line refunded beyond what is left, and a malformed --line, change nothing.
    for (const QString &line : {u"1:2"_s, u"x"_s, u"1:"_s}) {
        r = cli({u"--user"_s, u"admin"_s, u"receipt"_s, u"refund"_s, u"R1"_s, u"--reason"_s, u"再退"_s,
                 u"--line"_s, line});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.trimmed().isEmpty());
    }
    qunsetenv("LIRVANE_PASSWORD");
    // The total is still the -55000 of the one successful run.
    QCOMPARE(ReceiptStore::refundedTotal(u"R1"_s), Fen(-55000));
}

// QTest data columns and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(QList<ReceiptStore::RefundLineRequest>)
Q_DECLARE_METATYPE(CurrentUser)

QTEST_GUILESS_MAIN(TestRefunds)
#include "tst_refunds.moc"
