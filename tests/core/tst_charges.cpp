// What students owe: charges, discounts and instalments, paid by receipt lines, given back
// by voids and refunds, never paid beyond what is due, whoever pays.
#include "audit.h"
#include "charges.h"
#include "clirunner.h"
#include "database.h"
#include "ini.h"
#include "masterdata.h"
#include "money.h"
#include "receipts.h"
#include "settings.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Builds an account from just a name and a power string.
CurrentUser user(const QString &name, const QString &power)
{
    CurrentUser u;
    u.CurrentUserName = name;
    u.CurrentUserPower = power;
    return u;
}

// Held in a static, so every call returns the same object.
const CurrentUser &admin()
{
    static const CurrentUser u = user(u"admin"_s, powerAdmin());
    return u;
}

// A power string other than powerAdmin(); tests use it to see discounts, cancels and some changes
// refused.
const CurrentUser &clerk()
{
    static const CurrentUser u = user(u"clerk"_s, u"操作员"_s);
    return u;
}

qint64 scalar(const QString &sql)
{
    QSqlQuery q;
    return runQuery(q, sql, {}, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

ChargeLineDraft chargeLine(const QString &code, const QString &quantity, const QString &discount = {},
                           const QString &reason = {})
{
    ChargeLineDraft l;
    l.code = code;
    l.quantity = quantity;
    l.discount = discount;
    l.discountReason = reason;
    return l;
}

} // namespace

class TestCharges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void discounts_data();
    void discounts();
    void refused_data();
    void refused();
    void partialPaymentsAcrossReceipts();
    void voidAndRefundGiveBack();
    void changeKeepsWhatWasPaid();
    void cancelledOwesNothing();
    void racingDesks();
    void fromTheCommandLine();

private:
    // Pays `amount` against the charge line in a new receipt of student S1; the save's result.
    SaveResult pay(qint64 chargeLine, const QString &amount, const QString &number = {});
    // Adds a charge for S1 due 2026-09-01 and returns its id, or 0 after logging the refusal.
    qint64 addCharge(const QList<ChargeLineDraft> &lines, const QList<InstalmentDraft> &instalments = {},
                     const CurrentUser &by = admin());
    // Runs the command-line tool against the test data folder and returns its stdout, split into
    // lines of tab-separated cells.
    QList<QStringList> cli(const QStringList &args, int *exitCode, QString *err = nullptr);

    testing::DataFolderFixture m_data;
    // The id of S1, the student every charge and pay() receipt in these tests belongs to.
    qint64 m_student = 0;
    // Counts pay() receipts, giving numbers P1, P2 and so on and the day of the receipt date.
    int m_receipts = 0;
};

// The products and students added here outlive every test, since init clears only receipts and
// charges.
void TestCharges::initTestCase()
{
    m_data.start();
    QVERIFY(Products::add({QString(), u"GQ"_s, u"钢琴课"_s, u"节"_s, u"33.33"_s, QString()}).ok);
    QVERIFY(Products::add({QString(), u"XF"_s, u"校服"_s, u"套"_s, u"158"_s, QString()}).ok);
    TStudent s;
    s.StudentNO = u"S1"_s;
    s.StudentName = u"张三"_s;
    s.Major = u"钢琴"_s;
    const WriteResult added = Students::add(s);
    QVERIFY2(added.ok, qPrintable(added.error));
    m_student = added.id;
    s.StudentNO = u"S2"_s;
    s.StudentName = u"李四"_s;
    QVERIFY(Students::add(s).ok);
}

// Empties receipts and charges before each test. The audit log is kept, which is why tests compare
// log counts against a count taken first.
void TestCharges::init()
{
    QSqlQuery q;
    for (const QString &sql : {u"DELETE FROM tb_ReceiptMain"_s, u"DELETE FROM tb_ReceiptDetail"_s,
                               u"DELETE FROM tb_Charge"_s, u"DELETE FROM tb_ChargeLine"_s,
                               u"DELETE FROM tb_ChargeInstalment"_s})
        QVERIFY(runQuery(q, sql, {}, nullptr));
}

qint64 TestCharges::addCharge(const QList<ChargeLineDraft> &lines, const QList<InstalmentDraft> &instalments,
                              const CurrentUser &by)
{
    ChargeDraft d;
    d.studentId = m_student;
    d.lines = lines;
    d.instalments = instalments;
    d.due = u"2026-09-01"_s;
    const ChargeStore::Result r = ChargeStore::add(d, by);
    if (!r.ok)
        qWarning("charge refused: %s", qPrintable(r.error));
    return r.ok ? r.id : 0;
}

// The day is capped at 9 so the date stays well formed: the tenth receipt would otherwise read
// 2026-10-010. The single line has quantity 1, so the amount is the whole payment against
// chargeLine.
SaveResult TestCharges::pay(qint64 chargeLine, const QString &amount, const QString &number)
{
    ReceiptDraft d;
    d.ReceiptNO = number.isEmpty() ? u"P%1"_s.arg(++m_receipts) : number;
    d.ReceiptDate = u"2026-10-0%1 10:00:00"_s.arg(qMin(m_receipts, 9));
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    d.PayType = u"现金"_s;
    ReceiptLineDraft l;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"1"_s;
    l.Price = amount;
    l.ChargeLine = chargeLine;
    l.given = true;
    d.lines = {l};
    return ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
}

void TestCharges::discounts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<Fen>("gross");
    QTest::addColumn<Fen>("off");
    QTest::newRow("none") << u"XF"_s << u"2"_s << QString() << Fen(31600) << Fen(0);
    QTest::newRow("percent") << u"XF"_s << u"2"_s << u"10%"_s << Fen(31600) << Fen(3160);
    // 3 × 33.33 = 99.99; 12.5 % of it is 12.49875: to the fen, half away from zero.
    QTest::newRow("percent rounded") << u"GQ"_s << u"3"_s << u"12.5%"_s << Fen(9999) << Fen(1250);
    QTest::newRow("full-width percent") << u"XF"_s << u"1"_s << u"50％"_s << Fen(15800) << Fen(7900);
    QTest::newRow("amount") << u"XF"_s << u"1"_s << u"8.8"_s << Fen(15800) << Fen(880);
    QTest::newRow("all of it") << u"XF"_s << u"1"_s << u"100%"_s << Fen(15800) << Fen(15800);
    // 1.5 lessons: 49.995 rounds up to 50.00.
    QTest::newRow("fractional quantity") << u"GQ"_s << u"1.5"_s << QString() << Fen(5000) << Fen(0);
}

void TestCharges::discounts()
{
    QFETCH(QString, code);
    QFETCH(QString, quantity);
    QFETCH(QString, discount);
    QFETCH(Fen, gross);
    QFETCH(Fen, off);
    const qint64 logBefore = scalar(u"SELECT COUNT(*) FROM tb_AuditLog"_s);
    // A reason is passed on every row, so a row with no discount shows a reason alone adds no 减免
    // log entry.
    const qint64 id = addCharge({chargeLine(code, quantity, discount, u"兄弟姐妹"_s)});
    QVERIFY(id > 0);
    const auto c = ChargeStore::load(id);
    QVERIFY(c);
    QCOMPARE(c->gross(), gross);
    QCOMPARE(c->discount(), off);
    QCOMPARE(c->owed(), gross - off);
    // One instalment of the whole, due the given day (none when nothing is owed).
    QCOMPARE(c->instalments.size(), gross == off ? 0 : 1);
    const Balance b = ChargeStore::balance(m_student);
    QCOMPARE(b.owed(), gross - off);
    // "应收新增", and "减免" beside it when a discount was given.
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_AuditLog"_s) - logBefore, qint64(off == 0 ? 1 : 2));
}

// message is a fragment the refusal's error must contain; asAdmin picks between admin() and
// clerk().
void TestCharges::refused_data()
{
    QTest::addColumn<QList<ChargeLineDraft>>("lines");
    QTest::addColumn<QList<InstalmentDraft>>("instalments");
    QTest::addColumn<bool>("asAdmin");
    QTest::addColumn<QString>("message");
    using L = QList<ChargeLineDraft>;
    using I = QList<InstalmentDraft>;
    const L one = {chargeLine(u"XF"_s, u"1"_s)};
    QTest::newRow("no line") << L{} << I{} << true << u"至少"_s;
    QTest::newRow("unknown item") << L{chargeLine(u"NOPE"_s, u"1"_s)} << I{} << true << u"NOPE"_s;
    QTest::newRow("zero quantity") << L{chargeLine(u"XF"_s, u"0"_s)} << I{} << true << u"数量"_s;
    QTest::newRow("dot quantity") << L{chargeLine(u"XF"_s, u"."_s)} << I{} << true << u"数量"_s;
    QTest::newRow("negative quantity") << L{chargeLine(u"XF"_s, u"-1"_s)} << I{} << true << u"数量"_s;
    QTest::newRow("huge quantity") << L{chargeLine(u"XF"_s, u"99999999"_s)} << I{} << true << u"超出"_s;
    QTest::newRow("discount beyond") << L{chargeLine(u"XF"_s, u"1"_s, u"158.01"_s, u"奖学金"_s)} << I{} << true
                                     << u"超出"_s;
    QTest::newRow("percent beyond") << L{chargeLine(u"XF"_s, u"1"_s, u"101%"_s, u"奖学金"_s)} << I{} << true
                                    << u"百分比"_s;
    QTest::newRow("discount by a clerk") << L{chargeLine(u"XF"_s, u"1"_s, u"10"_s, u"奖学金"_s)} << I{} << false
                                         << u"管理员"_s;
    QTest::newRow("discount without reason") << L{chargeLine(u"XF"_s, u"1"_s, u"10"_s)} << I{} << true << u"原因"_s;
    // The instalments 100 + 57.99 = 157.99 fall a fen short of the 158.00 owed.
    QTest::newRow("instalments a fen short") << one << I{{u"2026-09-01"_s, u"100"_s}, {u"2026-10-01"_s, u"57.99"_s}}
                                             << true << u"不符"_s;
    QTest::newRow("instalment not a date") << one << I{{u"2026-02-30"_s, u"158"_s}} << true << u"日期"_s;
    // An instalment of 0 is refused even though the total still matches 158.00.
    QTest::newRow("instalment of nothing") << one << I{{u"2026-09-01"_s, u"158"_s}, {u"2026-10-01"_s, u"0"_s}}
                                           << true << u"大于零"_s;
}

void TestCharges::refused()
{
    QFETCH(QList<ChargeLineDraft>, lines);
    QFETCH(QList<InstalmentDraft>, instalments);
    QFETCH(bool, asAdmin);
    QFETCH(QString, message);
    const qint64 logBefore = scalar(u"SELECT COUNT(*) FROM tb_AuditLog"_s);
    ChargeDraft d;
    d.studentId = m_student;
    d.lines = lines;
    d.instalments = instalments;
    const ChargeStore::Result r = ChargeStore::add(d, asAdmin ? admin() : clerk());
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(message), qPrintable(r.error));
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_Charge"_s), 0);
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_ChargeLine"_s), 0);
    // A refused charge must leave no charge, no line and no log row behind.
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_AuditLog"_s), logBefore);
    // A student who is not in the register owes nothing here.
    d.studentId = 999999;
    d.lines = {chargeLine(u"XF"_s, u"1"_s)};
    d.instalments.clear();
    QVERIFY(!ChargeStore::add(d, admin()).ok);
}

void TestCharges::partialPaymentsAcrossReceipts()
{
    // 2 × 158.00 less 10 %: 284.40, in three instalments.
    const qint64 id = addCharge({chargeLine(u"XF"_s, u"2"_s, u"10%"_s, u"兄弟姐妹"_s)},
                                {{u"2026-09-01"_s, u"100"_s}, {u"2026-10-01"_s, u"100"_s}, {u"2026-11-01"_s, u"84.40"_s}});
    QVERIFY(id > 0);
    const qint64 lineId = ChargeStore::load(id)->lines.first().id;

    // Of 150.01 paid, 100.00 clears the first instalment and 50.01 goes to the second, leaving
    // 49.99 of it. 284.40 − 150.01 = 134.39 is owed, and on 2026-10-15 the 2026-10-01 instalment
    // is 14 days late.
    SaveResult r = pay(lineId, u"150.01"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    // Paid first covers the first instalment, then part of the second.
    Owing o = ChargeStore::owing(m_student, QDate(2026, 10, 15));
    QCOMPARE(o.owed, Fen(13439));
    QCOMPARE(o.nextDue, QDate(2026, 10, 1));
    QCOMPARE(o.nextAmount, Fen(4999));
    QCOMPARE(o.daysOverdue, 14);

    // After 100 more, 284.40 − 250.01 = 34.39 remains, so 34.40 is one fen too many.
    r = pay(lineId, u"100"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    // A fen beyond what is left is refused, naming the line, and changes nothing.
    const qint64 receipts = scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s);
    r = pay(lineId, u"34.40"_s);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"第1行"_s) && r.error.contains(u"34.39"_s), qPrintable(r.error));
    // The fault points at the first receipt line and its SubTotal column, beside an error that
    // quotes the 34.39 still open.
    QCOMPARE(r.fault.line, 1);
    QCOMPARE(r.fault.column, u"SubTotal"_s);
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s), receipts);
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(3439));

    r = pay(lineId, u"34.39"_s);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(0));
    QVERIFY(ChargeStore::openLines(m_student).isEmpty());
    QVERIFY(!ChargeStore::owing(m_student).nextDue);
    const Balance b = ChargeStore::balance(m_student);
    // charged is the gross 316.00 before discount; paid is the 284.40 spread over four receipts.
    QCOMPARE(b.charged, Fen(31600));
    QCOMPARE(b.discount, Fen(3160));
    QCOMPARE(b.paid, Fen(28440));
    QCOMPARE(b.owed(), Fen(0));

    // What the last receipt's print shows: owed before it and after it.
    const auto owed = ChargeStore::receiptOwing(r.receiptNO);
    QVERIFY(owed);
    QCOMPARE(owed->before, Fen(3439));
    QCOMPARE(owed->after, Fen(0));

    // An edit may not raise a payment beyond the line either; the receipt stays as it was.
    auto edited = ReceiptStore::load(r.receiptNO);
    ReceiptDraft d;
    d.ReceiptNO = r.receiptNO;
    d.ReceiptDate = edited->value(u"ReceiptDate"_s);
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    ReceiptLineDraft l;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"1"_s;
    l.Price = u"34.40"_s;
    l.ChargeLine = lineId;
    l.given = true;
    d.lines = {l};
    // The receipt's own 34.39 already sits on the line, so the edit may go up to 34.39 and no
    // further. 30 is accepted, leaving 4.39 due.
    QVERIFY(!ReceiptStore::saveEdit(r.receiptNO, d).ok);
    QCOMPARE(ReceiptStore::load(r.receiptNO)->value(u"Total"_s), u"34.39"_s);
    l.Price = u"30"_s;
    d.lines = {l};
    QVERIFY(ReceiptStore::saveEdit(r.receiptNO, d).ok);
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(439));

    // Another student's receipt cannot pay this student's charge.
    d.ReceiptNO = u"OTHER"_s;
    d.Student.StudentNO = u"S2"_s;
    d.Student.StudentName = u"李四"_s;
    l.Price = u"1"_s;
    d.lines = {l};
    r = ReceiptStore::saveNew(d);
    QVERIFY(!r.ok);
    QCOMPARE(r.fault.line, 1);
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(439));
}

void TestCharges::voidAndRefundGiveBack()
{
    const qint64 id = addCharge({chargeLine(u"GQ"_s, u"10"_s)}); // 333.30
    const qint64 lineId = ChargeStore::load(id)->lines.first().id;
    // 10 × 33.33 = 333.30. Voiding the 200.00 receipt puts all of it back on the line.
    SaveResult first = pay(lineId, u"200"_s);
    QVERIFY2(first.ok, qPrintable(first.error));
    QString error;
    QVERIFY2(ReceiptStore::voidReceipt(first.receiptNO, u"收错"_s, admin(), &error), qPrintable(error));
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(33330));

    // While void, the due is paid by another receipt: the void cannot be undone.
    const SaveResult second = pay(lineId, u"333.30"_s);
    QVERIFY2(second.ok, qPrintable(second.error));
    // Undoing the void would pay 200.00 on a line already fully paid, so it is refused and the
    // receipt stays void.
    QVERIFY(!ReceiptStore::unvoidReceipt(first.receiptNO, u"恢复"_s, admin(), &error));
    QVERIFY(ReceiptStore::load(first.receiptNO)->value(u"Voided"_s).toInt() != 0);
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(0));

    // A refund of part of the receipt puts that part back on the charge.
    ReceiptStore::RefundRequest request;
    request.originalNO = second.receiptNO;
    request.lines = {{1, u"0.5"_s}};
    request.reason = u"少上课"_s;
    const SaveResult refund = ReceiptStore::refund(request, admin());
    QVERIFY2(refund.ok, qPrintable(refund.error));
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(16665));
    Balance b = ChargeStore::balance(m_student);
    // The voided 200.00 counts in neither paid nor refunded: owed is 333.30 − 333.30 + 166.65.
    QCOMPARE(b.paid, Fen(33330));
    QCOMPARE(b.refunded, Fen(16665));
    QCOMPARE(b.owed(), Fen(16665));

    // The refunded half is paid again; voiding the refund would then pay the line twice over.
    QVERIFY(pay(lineId, u"166.65"_s).ok);
    // Voiding the refund would restore 166.65 already paid again, so it is refused with an error
    // saying the amount is exceeded.
    QVERIFY(!ReceiptStore::voidReceipt(refund.receiptNO, u"撤销退费"_s, admin(), &error));
    QVERIFY2(error.contains(u"超出"_s), qPrintable(error));
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(0));

    // Deleting every receipt leaves the whole charge owed again.
    QVERIFY(ReceiptStore::deleteAll(u"重新开始"_s, admin(), &error));
    // With every receipt gone, nothing is paid and the full 333.30 is due again.
    QCOMPARE(ChargeStore::line(lineId)->due(), Fen(33330));
}

void TestCharges::changeKeepsWhatWasPaid()
{
    // Lines of 158.00 and 3 × 33.33 = 99.99; the 100.00 payment goes on the first.
    const qint64 id = addCharge({chargeLine(u"XF"_s, u"1"_s), chargeLine(u"GQ"_s, u"3"_s)}); // 158 + 99.99
    auto c = ChargeStore::load(id);
    QVERIFY(pay(c->lines.first().id, u"100"_s).ok);

    ChargeDraft d;
    d.studentId = m_student;
    d.due = u"2026-12-01"_s;
    ChargeLineDraft kept = chargeLine(u"XF"_s, u"1"_s);
    // Carrying the existing line id makes the change update that line, keeping its payment,
    // instead of adding a new one.
    kept.id = c->lines.first().id;
    // The paid line cannot be left out …
    d.lines = {chargeLine(u"GQ"_s, u"3"_s)};
    QVERIFY(!ChargeStore::change(id, d, clerk()).ok);
    // … nor fall below what was paid on it.
    kept.price = u"99.99"_s;
    // A price of 99.99 would put the line below the 100.00 already taken on it.
    d.lines = {kept};
    ChargeStore::Result r = ChargeStore::change(id, d, clerk());
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"已收"_s), qPrintable(r.error));
    // A clerk may change prices and drop an unpaid line; the payment stays on its line.
    kept.price = u"120"_s;
    d.lines = {kept};
    // The unpaid GQ line is dropped. What is left is 120.00 − 100.00 = 20.00 owed, in one
    // instalment with 20.00 open.
    r = ChargeStore::change(id, d, clerk());
    QVERIFY2(r.ok, qPrintable(r.error));
    c = ChargeStore::load(id);
    QCOMPARE(c->lines.size(), 1);
    QCOMPARE(c->lines.first().paid, Fen(10000));
    QCOMPARE(c->owed(), Fen(2000));
    QCOMPARE(c->instalments.size(), 1);
    QCOMPARE(c->instalments.first().open, Fen(2000));
    // A discount given later needs an administrator.
    const qint64 discountsBefore = scalar(u"SELECT COUNT(*) FROM tb_AuditLog WHERE Action = '减免'"_s);
    kept.discount = u"20"_s;
    kept.discountReason = u"奖学金"_s;
    d.lines = {kept};
    QVERIFY(!ChargeStore::change(id, d, clerk()).ok);
    // A discount of 20.00 clears the remaining 20.00. The clerk is refused; the administrator's
    // change adds one 减免 log row.
    QVERIFY(ChargeStore::change(id, d, admin()).ok);
    QCOMPARE(ChargeStore::load(id)->owed(), Fen(0));
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_AuditLog WHERE Action = '减免'"_s), discountsBefore + 1);
}

void TestCharges::cancelledOwesNothing()
{
    const qint64 id = addCharge({chargeLine(u"XF"_s, u"1"_s)});
    const qint64 lineId = ChargeStore::load(id)->lines.first().id;
    // Leaves 100.00 of 158.00 unpaid before the cancel.
    QVERIFY(pay(lineId, u"58"_s).ok);
    QString error;
    QVERIFY(!ChargeStore::cancel(id, u"退学"_s, clerk(), &error));
    // A reason of only spaces counts as no reason.
    QVERIFY(!ChargeStore::cancel(id, u"  "_s, admin(), &error));
    QVERIFY2(ChargeStore::cancel(id, u"退学"_s, admin(), &error), qPrintable(error));
    QCOMPARE(ChargeStore::balance(m_student).owed(), Fen(0));
    // Once cancelled, the charge owes nothing and appears in no arrears as of 2027-01-01.
    QVERIFY(ChargeStore::arrears({QDate(2027, 1, 1), {}, {}, {}, false})->isEmpty());
    // The receipt that paid it stays, and nothing more can be paid.
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s), 1);
    const SaveResult r = pay(lineId, u"1"_s);
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(u"取消"_s), qPrintable(r.error));
    // A cancelled charge can be neither paid against nor changed.
    QVERIFY(!ChargeStore::change(id, ChargeDraft{m_student, {}, {chargeLine(u"XF"_s, u"1"_s)}, {}, {}}, admin()).ok);
}

void TestCharges::racingDesks()
{
    // Two desks take the last 100.00 of a line at the same moment: one of them gets it.
    const qint64 id = addCharge({chargeLine(u"XF"_s, u"1"_s)});
    const qint64 lineId = ChargeStore::load(id)->lines.first().id;
    // Leaves exactly 100.00 open, which each desk below tries to take in full.
    QVERIFY(pay(lineId, u"58"_s).ok);
    // The test's own connection is closed while the two tool processes write to the same database,
    // and reopened once both end.
    Database::instance().close();
    QList<QProcess *> desks;
    for (int i = 0; i < 2; ++i) {
        auto *p = new QProcess(this);
        p->start(QString::fromUtf8(LIRVANE_CLI_PATH), {u"--data-dir"_s, m_data.path(), u"receipt"_s, u"add"_s});
        // Each process reads one receipt as JSON on stdin, numbered D0 or D1, paying 100 against
        // the same line.
        p->write(u"{\"ReceiptNO\":\"D%1\",\"StudentNO\":\"S1\",\"StudentName\":\"张三\",\"lines\":[{\"ProductName\":"
                 "\"校服\",\"Num\":\"1\",\"Price\":\"100\",\"ChargeLine\":%2}]}"_s.arg(i).arg(lineId).toUtf8());
        p->closeWriteChannel();
        desks.append(p);
    }
    int stored = 0;
    for (QProcess *p : desks) {
        QVERIFY(p->waitForFinished(120000));
        stored += p->exitCode() == 0 ? 1 : 0;
    }
    qDeleteAll(desks);
    QString error;
    QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    // Exactly one process exits 0, and the line's paid is 58.00 + 100.00 = 158.00, never 258.00.
    QCOMPARE(stored, 1);
    QCOMPARE(ChargeStore::line(lineId)->paid, Fen(15800));
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain WHERE ReceiptNO LIKE 'D%'"_s), 1);
}

QList<QStringList> TestCharges::cli(const QStringList &args, int *exitCode, QString *err)
{
    // The connection is closed around the child run and reopened after. qFatal ends the run if
    // reopening fails, since no later test could reach the database.
    Database::instance().close();
    const CliRun r = runCli(QStringList{u"--data-dir"_s, m_data.path()} + args);
    QString error;
    if (!Database::instance().openDefault(&error))
        qFatal("cannot reopen the test database: %s", qPrintable(error));
    *exitCode = r.exitCode;
    if (err)
        *err = r.err;
    QList<QStringList> rows;
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
        rows.append(line.split(u'\t'));
    return rows;
}

void TestCharges::fromTheCommandLine()
{
    int rc = -1;
    QString err;
    // A discount needs an administrator's account; without one nothing is stored.
    const QStringList add = {u"charge"_s,      u"add"_s,   u"--student"_s, u"s1"_s, u"--item"_s, u"GQ"_s,
                             u"--num"_s,       u"3"_s,     u"--discount"_s, u"10%"_s, u"--reason"_s, u"奖学金"_s,
                             u"--instalment"_s, u"2026-09-01:50"_s, u"--instalment"_s, u"2026-12-01:39.99"_s};
    // Without --user the discount is refused with exit code 1 and nothing is stored.
    cli(add, &rc, &err);
    QCOMPARE(rc, 1);
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM tb_Charge"_s), 0);
    // The variable is set only for the administrator's run and removed right after, so later runs
    // don't inherit it.
    qputenv("LIRVANE_PASSWORD", "");
    const QList<QStringList> out = cli(QStringList{u"--user"_s, u"admin"_s} + add, &rc, &err);
    qunsetenv("LIRVANE_PASSWORD");
    QVERIFY2(rc == 0, qPrintable(err));
    // The tool prints the new charge's id as the first cell of its output. Lower-case s1 was
    // accepted as S1.
    const qint64 id = out.value(0).value(0).toLongLong();
    QVERIFY(id > 0);

    // The JSON list names each line's ChargeLine and what is still due on it.
    Database::instance().close();
    CliRun r = runCli({u"--data-dir"_s, m_data.path(), u"charge"_s, u"list"_s, u"--student"_s, u"S1"_s,
                       u"--format"_s, u"json"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(list.size(), 1);
    const QJsonObject line = list.first().toObject().value(u"lines"_s).toArray().first().toObject();
    // 3 × 33.33 = 99.99, and 10% of it is 9.999, which rounds to 10.00, leaving 89.99. The
    // instalments 50 + 39.99 match this exactly.
    QCOMPARE(line.value(u"Due"_s).toString(), u"89.99"_s);
    const qint64 lineId = line.value(u"ChargeLine"_s).toInteger();

    // A receipt line pays against it.
    r = runCli({u"--data-dir"_s, m_data.path(), u"receipt"_s, u"add"_s},
               u"{\"ReceiptNO\":\"C1\",\"StudentNO\":\"S1\",\"StudentName\":\"张三\",\"lines\":[{\"ProductName\":"
               "\"钢琴课\",\"Num\":\"1\",\"Price\":\"60\",\"ChargeLine\":%1}]}"_s.arg(lineId).toUtf8());
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The 60.00 paid leaves 89.99 − 60.00 = 29.99 owed.
    r = runCli({u"--data-dir"_s, m_data.path(), u"balance"_s, u"--student"_s, u"S1"_s, u"--format"_s, u"json"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject balance = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(balance, (QJsonObject{{u"charged"_s, u"99.99"_s}, {u"discount"_s, u"10.00"_s}, {u"paid"_s, u"60.00"_s},
                                   {u"refunded"_s, u"0.00"_s}, {u"owed"_s, u"29.99"_s}}));

    // As of 2026-12-13 the first instalment's 50.00 is paid and 29.99 of the second is 12 days overdue.
    const QList<QStringList> arrears = cli({u"arrears"_s, u"--as-of"_s, u"2026-12-13"_s}, &rc, &err);
    QVERIFY2(rc == 0, qPrintable(err));
    QCOMPARE(arrears.size(), 2);
    const QStringList header = arrears.first();
    const QStringList row = arrears.at(1);
    QCOMPARE(row.at(header.indexOf(u"StudentNO"_s)), u"S1"_s);
    QCOMPARE(row.at(header.indexOf(u"OldestDue"_s)), u"2026-12-01"_s);
    QCOMPARE(row.at(header.indexOf(u"DaysOverdue"_s)), u"12"_s);
    QCOMPARE(row.at(header.indexOf(u"Days1to30"_s)), u"29.99"_s);
    QCOMPARE(row.at(header.indexOf(u"Owed"_s)), u"29.99"_s);

    // Cancelling needs an administrator and a reason.
    cli({u"charge"_s, u"cancel"_s, QString::number(id), u"--reason"_s, u"退学"_s}, &rc);
    QCOMPARE(rc, 1);
    qputenv("LIRVANE_PASSWORD", "");
    cli({u"--user"_s, u"admin"_s, u"charge"_s, u"cancel"_s, QString::number(id), u"--reason"_s, u"退学"_s}, &rc, &err);
    qunsetenv("LIRVANE_PASSWORD");
    QVERIFY2(rc == 0, qPrintable(err));
    QVERIFY(ChargeStore::load(id)->cancelled);
    // After the cancel, arrears prints its header row alone.
    QCOMPARE(cli({u"arrears"_s}, &rc).size(), 1);

    // A spreadsheet of charges: the rows the charges' rules accept are added, the others named.
    const QString csv = m_data.path(u"charges.csv"_s);
    // S1 gets 2 × 33.33 = 66.66, S9 is unknown, and S2 pays the typed 100.00 for XF: 166.66 in
    // all. The exit code is 1 because row 3 was refused. S1's cancelled charge owes nothing, so S1
    // owes just 66.66.
    QVERIFY(testing::writeBytes(csv, u"学生编号,收费项目,数量,单价,到期日\nS1,GQ,2,,2026-12-01\nS9,GQ,1,,\n"
                                      "S2,XF,1,100,2026-12-20\n"_s.toUtf8()));
    const QList<QStringList> imported = cli({u"import"_s, u"charges"_s, csv}, &rc, &err);
    QCOMPARE(rc, 1);
    QVERIFY2(err.contains(u"row 3"_s), qPrintable(err));
    QVERIFY2(imported.value(0).join(u' ').contains(u"added 2 charges (166.66)"_s), qPrintable(imported.value(0).join(u' ')));
    QCOMPARE(ChargeStore::balance(m_student).owed(), Fen(6666));
}

// Lets the two list types serve as data-table columns in refused_data.
Q_DECLARE_METATYPE(QList<ChargeLineDraft>)
Q_DECLARE_METATYPE(QList<InstalmentDraft>)

QTEST_GUILESS_MAIN(TestCharges)
#include "tst_charges.moc"
