// The operation log window: filters, the selected row's before and after, the check of the
// chain, the export, and its place in the menu for administrators only.
#include "app/appfixture.h"
#include "audit.h"
#include "frmauditlog.h"
#include "frmmain.h"
#include "receipts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Builds a receipt with one given line whose price and subtotal are both `amount`, so saving it
// with "25.00" and editing it to "30.00" changes both the line and the total.
ReceiptDraft draft(const QString &number, const QString &amount)
{
    ReceiptDraft d;
    d.ReceiptNO = number;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student.StudentName = u"张三"_s;
    ReceiptLineDraft l;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"1"_s;
    l.Price = amount;
    l.SubTotal = amount;
    l.given = true;
    d.lines = {l};
    return d;
}

} // namespace

class TestAuditLog : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before and cleanup after each test function, so every test gets its own
    // AppFixture, which is destroyed before the next test begins.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }
    void filtersAndBeforeAfter();
    void onlyAdministrators();

private:
    std::unique_ptr<AppFixture> m_fx;
};

void TestAuditLog::filtersAndBeforeAfter()
{
    // Three actions on one receipt (new, edit, void) each leave one log row, which gives the three
    // rows counted below.
    QVERIFY(ReceiptStore::saveNew(draft(u"L1"_s, u"25.00"_s)).ok);
    QVERIFY(ReceiptStore::saveEdit(u"L1"_s, draft(u"L1"_s, u"30.00"_s)).ok);
    QString error;
    QVERIFY(ReceiptStore::voidReceipt(u"L1"_s, u"重复"_s, currentUser(), &error));

    TfrmAuditLog w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    AuditLogModel *m = w.model();
    QCOMPARE(m->rowCount(), 3); // today's rows, newest first
    // Newest first means row 0 is the void, carrying the reason given to voidReceipt and the
    // fixture's current user.
    QCOMPARE(m->data(m->index(0, AuditLogModel::ColAction)).toString(), Audit::Action::receiptVoid());
    QCOMPARE(m->data(m->index(0, AuditLogModel::ColReason)).toString(), u"重复"_s);
    QCOMPARE(m->data(m->index(0, AuditLogModel::ColUser)).toString(), u"admin"_s);

    // The correction: the changed total stands out beside its old value, under the
    // caption the program shows elsewhere; a line's field names its line.
    w.list()->setCurrentIndex(m->index(1, 0));
    // Selecting row 1 (the edit) fills this table: column 0 holds the caption, column 1 the old
    // value and column 2 the new one.
    QTableWidget *changes = w.changes();
    int totalRow = -1;
    QStringList captions;
    for (int r = 0; r < changes->rowCount(); ++r) {
        captions.append(changes->item(r, 0)->text());
        if (changes->item(r, 0)->text() == u"合计金额"_s)
            totalRow = r;
    }
    QVERIFY2(captions.contains(u"明细 1 · 数量"_s), qPrintable(captions.join(u", "_s)));
    QVERIFY(totalRow >= 0);
    QCOMPARE(changes->item(totalRow, 1)->text(), u"25.00"_s);
    QCOMPARE(changes->item(totalRow, 2)->text(), u"30.00"_s);
    QVERIFY(changes->item(totalRow, 1)->font().bold());

    // Filters combine: the edit action alone keeps 1 row; adding a day with no entries leaves 0;
    // turning the day filter off and choosing combo item 0 brings back all 3.
    auto *action = w.findChild<QComboBox *>(u"cbbAction"_s);
    action->setCurrentIndex(action->findData(Audit::Action::receiptEdit()));
    w.btnQueryClick();
    QCOMPARE(m->rowCount(), 1);
    w.findChild<QDateEdit *>(u"dtpDay"_s)->setDate(QDate(2000, 1, 1));
    w.btnQueryClick();
    QCOMPARE(m->rowCount(), 0);
    w.findChild<QCheckBox *>(u"chkDay"_s)->setChecked(false);
    action->setCurrentIndex(0);
    w.btnQueryClick();
    QCOMPARE(m->rowCount(), 3);

    w.btnVerifyClick();
    QCOMPARE(m_fx->prompter.lastKind(), u"done"_s);
    // Changing the stored reason of entry 3 behind the window's back must break the chain check,
    // and the error must name that entry.
    AppFixture::exec(u"UPDATE tb_AuditLog SET Reason = '改过' WHERE Seq = 3"_s);
    w.btnVerifyClick();
    QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
    QVERIFY(m_fx->prompter.last().contains(u"第 3 条"_s));

    // The prompter hands back "log" with no extension, and the test expects the export to write
    // "log.xlsx".
    m_fx->prompter.m_files = {m_fx->path(u"log"_s)};
    w.btnExportClick();
    QCOMPARE(m_fx->prompter.lastKind(), u"done"_s);
    QVERIFY(QFileInfo(m_fx->path(u"log.xlsx"_s)).size() > 0);
}

void TestAuditLog::onlyAdministrators()
{
    // With ordinary power the menu action only shows the refusal and creates no log window; with
    // administrator power the same action creates one.
    currentUser().CurrentUserPower = powerUser();
    TfrmMain main;
    main.findChild<QAction *>(u"mniAuditLog"_s)->trigger();
    QCOMPARE(m_fx->prompter.last(), u"只有管理员才能查看操作日志！"_s);
    QVERIFY(!main.findChild<TfrmAuditLog *>());
    currentUser().CurrentUserPower = powerAdmin();
    main.findChild<QAction *>(u"mniAuditLog"_s)->trigger();
    QVERIFY(main.findChild<TfrmAuditLog *>());
}

QTEST_MAIN(TestAuditLog)
#include "tst_auditlog.moc"
