// The charge window and a student's account: a charge typed with an item, a discount and
// instalments spread over months; what the core refuses shown and nothing stored; the
// account's lists after payments, a change and a cancel; the register opening it.
#include "appfixture.h"
#include "charges.h"
#include "frmcharge.h"
#include "frmstudent.h"
#include "frmstudentaccount.h"
#include "masterdata.h"
#include "receipts.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Looks through all descendants by object name; returns null when no widget has that name.
template<typename T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

void setText(QTableWidget *grid, int row, int column, const QString &text)
{
    // The window reacts to the changed cell as it would to typing; the tests below depend on that.
    QTableWidgetItem *item = grid->item(row, column);
    QVERIFY(item);
    item->setText(text);
}

QString text(QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    // A missing cell reads as empty, so comparisons fail cleanly instead of crashing.
    return item ? item->text() : QString();
}

QStringList column(QTableWidget *grid, int column)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out.append(text(grid, r, column));
    return out;
}

qint64 count(const QString &table)
{
    // The table name is joined into the SQL as it stands; only fixed names are passed.
    return AppFixture::scalar(u"SELECT count(*) FROM "_s + table).toLongLong();
}

} // namespace

class TestChargeWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a new database holding two products (P1 at 1000.00, B2 at 33.33) and the
        // student S1.
        m_fx = std::make_unique<AppFixture>();
        QVERIFY(Products::add({QString(), u"P1"_s, u"钢琴课"_s, u"期"_s, u"1000.00"_s, QString()}).ok);
        QVERIFY(Products::add({QString(), u"B2"_s, u"教材"_s, u"本"_s, u"33.33"_s, QString()}).ok);
        TStudent s;
        s.StudentNO = u"S1"_s;
        s.StudentName = u"张三"_s;
        QVERIFY(Students::add(s).ok);
        // The optional is dereferenced without a check; the QVERIFY above has already confirmed
        // that the student was added.
        m_student = *ChargeStore::studentByNumber(u"S1"_s);
    }
    void cleanup() { m_fx.reset(); }

    void newChargeSpreadOverMonths();
    void refused_data();
    void refused();
    void accountShowsChargesAndPayments();
    void registerOpensTheAccount();

private:
    std::unique_ptr<AppFixture> m_fx;
    qint64 m_student = 0;
};

// An item picked by its code brings name, unit and price; three of it at 10% off, spread
// over seven months from the last day of January: equal fen, the last taking the rest.
void TestChargeWindow::newChargeSpreadOverMonths()
{
    TfrmCharge w;
    // A new charge starts with one empty line.
    w.newCharge(m_student, u"S1 张三"_s);
    QTableWidget *lines = w.lines();
    QCOMPARE(lines->rowCount(), 1);
    // The lower-case "p1" still finds the product P1, so the code lookup ignores letter case.
    setText(lines, 0, TfrmCharge::ColItem, u"p1"_s);
    QCOMPARE(text(lines, 0, TfrmCharge::ColItem), u"钢琴课"_s);
    QCOMPARE(text(lines, 0, TfrmCharge::ColUnit), u"期"_s);
    QCOMPARE(text(lines, 0, TfrmCharge::ColPrice), u"1000.00"_s);
    setText(lines, 0, TfrmCharge::ColQuantity, u"3"_s);
    setText(lines, 0, TfrmCharge::ColDiscount, u"10%"_s);
    setText(lines, 0, TfrmCharge::ColReason, u"奖学金"_s);
    // A second line picked by part of its name.
    w.btnAddLineClick();
    // "教" is only part of the name "教材", and it is enough to pick B2.
    setText(lines, 1, TfrmCharge::ColItem, u"教"_s);
    QCOMPARE(text(lines, 1, TfrmCharge::ColPrice), u"33.33"_s);
    QCOMPARE(text(lines, 0, TfrmCharge::ColGross), u"3000.00"_s);
    QCOMPARE(text(lines, 0, TfrmCharge::ColAmount), u"2700.00"_s);
    // Traced: 3000.00 + 33.33 = 3033.33 original price, minus 10% of 3000.00 (300.00) gives
    // 2733.33 due.
    QCOMPARE(w.totalsText(), u"原价合计 3033.33　减免 300.00　应收合计 2733.33　分期合计 2733.33　差额 0.00"_s);

    child<QSpinBox>(&w, "spnInstalments")->setValue(7);
    child<QDateEdit>(&w, "dteFirstDue")->setDate(QDate(2026, 1, 31));
    // Each due date keeps the first date's day, clipped to the month's length: Jan 31, then Feb 28
    // (2026 is not a leap year), then back to Mar 31 rather than carrying Feb 28 forward.
    w.btnSpreadClick();
    QCOMPARE(column(w.instalments(), TfrmCharge::ColDue),
             (QStringList{u"2026-01-31"_s, u"2026-02-28"_s, u"2026-03-31"_s, u"2026-04-30"_s, u"2026-05-31"_s,
                          u"2026-06-30"_s, u"2026-07-31"_s}));
    // 273333 fen / 7 is 39047, remainder 4 (39047 × 7 = 273329), so the last instalment is 39047 +
    // 4 = 39051, shown as 390.51.
    QCOMPARE(column(w.instalments(), TfrmCharge::ColInstalment),
             (QStringList{u"390.47"_s, u"390.47"_s, u"390.47"_s, u"390.47"_s, u"390.47"_s, u"390.47"_s,
                          u"390.51"_s}));
    QVERIFY(w.totalsText().endsWith(u"分期合计 2733.33　差额 0.00"_s));

    w.btnSaveClick();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(w.chargeId() > 0);
    const auto stored = ChargeStore::load(w.chargeId());
    QVERIFY(stored);
    QCOMPARE(stored->total(), Fen(273333));
    QCOMPARE(stored->discount(), Fen(30000));
    QCOMPARE(stored->instalments.size(), 7);
    QCOMPARE(stored->lines.at(0).code, u"P1"_s);
    QCOMPARE(stored->lines.at(0).discountReason, u"奖学金"_s);
    // The save writes two audit entries, one for the new charge and one for the discount.
    QCOMPARE(AppFixture::scalar(u"SELECT count(*) FROM tb_AuditLog WHERE Action IN ('应收新增', '减免')"_s).toInt(), 2);
}

void TestChargeWindow::refused_data()
{
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("secondInstalment");
    QTest::addColumn<QString>("error");
    // Columns: whether the user is an administrator, the quantity and discount typed, an optional
    // second instalment, and the error expected.
    QTest::newRow("discount by a clerk") << false << u"1"_s << u"50"_s << QString() << u"只有管理员才能给减免。"_s;
    QTest::newRow("discount without reason") << true << u"1"_s << u"50"_s << QString() << u"第1行的减免须填写原因。"_s;
    // Quantity 1 makes 1000.00. Spreading over 2 gives 500.00 each; changing the second to 499.99
    // leaves the total 0.01 short.
    QTest::newRow("instalments not adding up")
        << true << u"1"_s << QString() << u"499.99"_s << u"各期金额合计 999.99 元，与应收合计 1000.00 元不符。"_s;
    QTest::newRow("quantity not a number") << true << u"abc"_s << QString() << QString()
                                           << u"第1行的数量“abc”必须是大于零的数字。"_s;
}

// What the core refuses is shown; the window stays open and nothing is stored.
void TestChargeWindow::refused()
{
    QFETCH(bool, admin);
    QFETCH(QString, quantity);
    QFETCH(QString, discount);
    QFETCH(QString, secondInstalment);
    QFETCH(QString, error);
    if (!admin)
        currentUser() = {u"clerk"_s, u"收银员"_s, powerUser()};
    TfrmCharge w;
    w.newCharge(m_student, u"S1 张三"_s);
    QTableWidget *lines = w.lines();
    setText(lines, 0, TfrmCharge::ColItem, u"P1"_s);
    // A clerk cannot type in the discount cells; a text put there anyway is still refused.
    QCOMPARE(bool(lines->item(0, TfrmCharge::ColDiscount)->flags() & Qt::ItemIsEditable), admin);
    setText(lines, 0, TfrmCharge::ColQuantity, quantity);
    setText(lines, 0, TfrmCharge::ColDiscount, discount);
    if (!secondInstalment.isEmpty()) {
        child<QSpinBox>(&w, "spnInstalments")->setValue(2);
        w.btnSpreadClick();
        setText(w.instalments(), 1, TfrmCharge::ColInstalment, secondInstalment);
        QVERIFY(w.totalsText().endsWith(u"分期合计 999.99　差额 0.01"_s));
    }
    m_fx->prompter.clear();
    w.btnSaveClick();
    QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
    // The saving heading and the core's reason are joined by a carriage return.
    QCOMPARE(m_fx->prompter.last(), u"应收未保存。\r"_s + error);
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(w.chargeId(), qint64(0));
    QCOMPARE(count(u"tb_Charge"_s), 0);
    QCOMPARE(count(u"tb_ChargeLine"_s), 0);
}

// Two receipts paid the charge, one of them voided since; the account lists the lines,
// instalments and payments, changes the charge through its window and cancels it.
void TestChargeWindow::accountShowsChargesAndPayments()
{
    ChargeDraft d;
    // This charge is built through the core, not the window. With no quantity the account later
    // shows 1000.00 due; 100 is taken off, and the remaining 900 is split 400/500.
    d.studentId = m_student;
    ChargeLineDraft l;
    l.code = u"P1"_s;
    l.discount = u"100"_s;
    l.discountReason = u"老生"_s;
    d.lines = {l};
    d.instalments = {{u"2026-02-01"_s, u"400.00"_s}, {u"2026-03-01"_s, u"500.00"_s}};
    const CurrentUser admin = currentUser();
    const ChargeStore::Result added = ChargeStore::add(d, admin);
    QVERIFY2(added.ok, qPrintable(added.error));
    const qint64 lineId = ChargeStore::load(added.id)->lines.at(0).id;
    for (const auto &[number, amount] : {std::pair{u"R1"_s, u"250.00"_s}, std::pair{u"R2"_s, u"300.00"_s}}) {
        ReceiptDraft r;
        r.ReceiptNO = number;
        r.ReceiptDate = u"2026-02-03 10:00:00"_s;
        r.Student.StudentNO = u"S1"_s;
        r.Student.StudentName = u"张三"_s;
        ReceiptLineDraft rl;
        rl.ProductName = u"钢琴课"_s;
        rl.Num = u"1"_s;
        rl.Price = amount;
        rl.SubTotal = amount;
        // Each payment is tied to the charge line by its id, which is how the account counts it as
        // paid.
        rl.ChargeLine = lineId;
        r.lines = {rl};
        const SaveResult saved = ReceiptStore::saveNew(r, ReceiptStore::TakenNumber::Refuse);
        QVERIFY2(saved.ok, qPrintable(saved.error));
    }
    QString error;
    // Voiding R2 leaves only R1's 250.00 as paid.
    QVERIFY2(ReceiptStore::voidReceipt(u"R2"_s, u"收错了"_s, admin, &error), qPrintable(error));

    TfrmStudentAccount w;
    QSignalSpy changed(&w, &TfrmStudentAccount::changed);
    QVERIFY2(w.load(m_student, u"S1 张三"_s, &error), qPrintable(error));
    // 1000.00 − 100.00 − 250.00 = 650.00 owed.
    QCOMPARE(w.balanceText(), u"应收 1000.00　减免 100.00　已收 250.00　欠费 650.00"_s);
    QCOMPARE(w.charges()->rowCount(), 1);
    QCOMPARE(text(w.charges(), 0, TfrmStudentAccount::ColItem), u"钢琴课"_s);
    QCOMPARE(text(w.charges(), 0, TfrmStudentAccount::ColDiscount), u"100.00"_s);
    QCOMPARE(text(w.charges(), 0, TfrmStudentAccount::ColPaid), u"250.00"_s);
    QCOMPARE(text(w.charges(), 0, TfrmStudentAccount::ColDue), u"650.00"_s);
    // The 250.00 paid is set against the earlier instalment: 400.00 − 250.00 = 150.00; the later
    // one stays at 500.00.
    QCOMPARE(column(w.instalments(), 3), (QStringList{u"150.00"_s, u"500.00"_s}));
    QCOMPARE(column(w.payments(), 0), (QStringList{u"R1"_s, u"R2"_s}));
    QCOMPARE(column(w.payments(), 4), (QStringList{u"250.00"_s, u"300.00"_s}));
    // A voided receipt is still listed, marked 已作废.
    QCOMPARE(column(w.payments(), 5), (QStringList{QString(), u"已作废"_s}));
    QCOMPARE(w.currentCharge(), added.id);

    // Changed through the charge window: one more, the instalments spread again.
    w.btnChangeChargeClick();
    TfrmCharge *charge = w.chargeWindow();
    QVERIFY(charge);
    // The amount already paid is carried into the charge window.
    QCOMPARE(text(charge->lines(), 0, TfrmCharge::ColPaid), u"250.00"_s);
    setText(charge->lines(), 0, TfrmCharge::ColQuantity, u"2"_s);
    child<QSpinBox>(charge, "spnInstalments")->setValue(2);
    child<QDateEdit>(charge, "dteFirstDue")->setDate(QDate(2026, 2, 1));
    charge->btnSpreadClick();
    charge->btnSaveClick();
    QCOMPARE(changed.count(), 1);
    // Quantity 2 gives 2000.00; 2000.00 − 100.00 − 250.00 = 1650.00. The 1900.00 due after the
    // discount spreads as 950.00 twice.
    QCOMPARE(w.balanceText(), u"应收 2000.00　减免 100.00　已收 250.00　欠费 1650.00"_s);
    QCOMPARE(column(w.instalments(), 2), (QStringList{u"950.00"_s, u"950.00"_s}));

    // Cancelled with a reason asked as a void asks it; an empty answer is refused first.
    m_fx->prompter.m_texts = {u" "_s, u"退班"_s};
    w.btnCancelChargeClick();
    QCOMPARE(changed.count(), 2);
    QVERIFY(ChargeStore::load(added.id)->cancelled);
    QCOMPARE(ChargeStore::load(added.id)->cancelReason, u"退班"_s);
    QCOMPARE(text(w.charges(), 0, TfrmStudentAccount::ColState), u"已取消"_s);
    // A cancelled charge counts for nothing in the balance, its payment included.
    QCOMPARE(w.balanceText(), u"应收 0.00　减免 0.00　已收 0.00　欠费 0.00"_s);
    QVERIFY(!child<QPushButton>(&w, "btnChangeCharge")->isEnabled());
}

// The register shows the balance, opens the account of the picked student and refuses to
// delete a student who has charges.
void TestChargeWindow::registerOpensTheAccount()
{
    ChargeDraft d;
    d.studentId = m_student;
    ChargeLineDraft l;
    l.code = u"B2"_s;
    // Three of B2 at 33.33 make 99.99 owed.
    l.quantity = u"3"_s;
    d.lines = {l};
    QVERIFY(ChargeStore::add(d, currentUser()).ok);
    TfrmStudent w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableView *list = w.list();
    QCOMPARE(list->model()->data(list->model()->index(0, StudentListModel::ColOwed)).toString(), u"99.99"_s);
    w.sgListClick(0);
    w.btnAccountClick();
    QVERIFY(w.account());
    QCOMPARE(w.account()->studentId(), m_student);
    QCOMPARE(w.account()->charges()->rowCount(), 1);
    // The delete question is answered yes, so the refusal comes from the charges rule and not from
    // the user.
    m_fx->prompter.m_defaultAnswer = true;
    w.btnDeleteClick();
    QVERIFY(w.message().contains(u"学生“S1 张三”有 1 笔应收，不能删除。"_s));
    QCOMPARE(count(u"tb_Student"_s), 1);
}

QTEST_MAIN(TestChargeWindow)
#include "tst_chargewindow.moc"
