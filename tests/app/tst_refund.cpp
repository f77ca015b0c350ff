// The desk's side of refunds, driven offscreen: the 退费… entry of the history list, the
// refund window with what is typed in it, and the marks the list shows afterwards.
#include "appfixture.h"
#include "frmrefund.h"
#include "historypage.h"
#include "receiptcursor.h"
#include "receiptlistmodel.h"
#include "receipts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include <functional>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Builds a line draft that holds the name, unit, quantity and unit price as text, the way a clerk
// types them, with given set to true.
ReceiptLineDraft line(const QString &name, const QString &unit, const QString &num, const QString &price)
{
    ReceiptLineDraft l;
    l.ProductName = name;
    l.ProductUnit = unit;
    l.Num = num;
    l.Price = price;
    l.given = true;
    return l;
}

// R001: 24 课时 × 50.00 and 1.5 套 × 73.00, paid by WeChat.
void storeOriginal()
{
    // The original receipt every test refunds against. Saving with TakenNumber::Refuse makes a
    // clash on the number R001 fail, and QVERIFY2 then shows the store's error text.
    ReceiptDraft d;
    d.ReceiptNO = u"R001"_s;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张小明"_s;
    d.PayType = u"微信支付"_s;
    d.Cashier = u"钱出纳"_s;
    d.lines = {line(u"学费"_s, u"课时"_s, u"24"_s, u"50.00"_s), line(u"教材费"_s, u"套"_s, u"1.5"_s, u"73.00"_s)};
    const SaveResult r = ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
    QVERIFY2(r.ok, qPrintable(r.error));
}

int receiptCount()
{
    // Counts every row of tb_ReceiptMain, so a stored refund raises the count from 1 to 2; tests
    // use this to tell whether anything was saved.
    return AppFixture::scalar(u"SELECT count(*) FROM tb_ReceiptMain"_s).toInt();
}

} // namespace

class TestRefund : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The fixture comes first, then the pay types, then the original, and only then the page.
        // The refund window must be able to offer 微信支付 and 现金 from tb_PayType, and the page's
        // first refresh must list R001.
        m_fx = std::make_unique<AppFixture>();
        for (const QString &pay : {u"现金"_s, u"微信支付"_s, u"银行转账"_s})
            AppFixture::exec(u"INSERT INTO tb_PayType (Name) VALUES (:n)"_s, {{u"n"_s, pay}});
        storeOriginal();
        m_page = std::make_unique<ReceiptHistoryPage>();
        m_page->show();
        m_page->RefreshReceiptList();
    }
    void cleanup()
    {
        // Torn down in reverse order of creation, so the page is gone before the fixture it was
        // built on.
        m_page.reset();
        m_fx.reset();
    }

    void partOfOneLineAndAllOfAnother();
    void overRefundShowsTheCoreMessage();
    void badQuantityNeverCrashes_data();
    void badQuantityNeverCrashes();
    void entryOnlyWhereItFits();

private:
    void select(const QString &number)
    {
        // The 退费… entry acts on the list's current row, so the row holding this receipt number is
        // made current. A number that is not listed fails the running test.
        ReceiptListModel *model = m_page->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->receiptNO(r) == number) {
                m_page->list()->setCurrentIndex(model->index(r, ReceiptListModel::ColReceiptNO));
                return;
            }
        }
        QFAIL(qPrintable(u"not listed: "_s + number));
    }
    QString mark(const QString &number) const
    {
        // The ColVoided column carries the refund and void marks. "(not listed)" makes a missing
        // row fail any comparison with a readable value.
        ReceiptListModel *model = m_page->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->receiptNO(r) == number)
                return model->data(model->index(r, ReceiptListModel::ColVoided)).toString();
        return u"(not listed)"_s;
    }
    // Runs 退费… on `number` with `drive` working the window while it is open; a window
    // the drive leaves open is cancelled, so a failed check never hangs the test.
    void refund(const QString &number, const std::function<void(TfrmRefund *)> &drive)
    {
        select(number);
        bool shown = false;
        // The page emits refundWindowShown while the window is open, so the whole drive runs
        // inside mniRefundClick. The lambda captures locals by reference, which is why it is
        // disconnected as soon as the click returns.
        const auto c = connect(m_page.get(), &ReceiptHistoryPage::refundWindowShown, this, [&](QDialog *window) {
            shown = true;
            auto *w = qobject_cast<TfrmRefund *>(window);
            QVERIFY(w);
            drive(w);
            if (w->isVisible())
                w->reject();
        });
        m_page->mniRefundClick();
        disconnect(c);
        // If the page never opened the window, no drive check would run at all; this makes that
        // case fail instead of passing silently.
        QVERIFY(shown);
    }
    // Types `text` into the quantity cell of `row` through its editor and commits it.
    static void typeQuantity(TfrmRefund *w, int row, const QString &text, bool paste = false)
    {
        QTableWidget *grid = w->grid();
        // The editor is opened on the quantity cell and found by its object name. selectAll makes
        // the new text replace the old value rather than add to it.
        grid->setCurrentCell(row, TfrmRefund::ColQuantity);
        grid->editItem(grid->item(row, TfrmRefund::ColQuantity));
        auto *editor = grid->findChild<QLineEdit *>(u"edtQuantity"_s);
        QVERIFY(editor);
        editor->selectAll();
        if (paste) {
            // Pasting puts text with line breaks into the editor in a single step, which typing
            // key by key could not do.
            QApplication::clipboard()->setText(text);
            editor->paste();
        } else {
            QTest::keyClicks(editor, text);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits what Enter ends a moment later.
        QTRY_VERIFY(!grid->findChild<QLineEdit *>(u"edtQuantity"_s));
    }
    static QString cell(TfrmRefund *w, int row, int column)
    {
        // Expects an item to exist at the given cell.
        return w->grid()->item(row, column)->text();
    }

    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<ReceiptHistoryPage> m_page;
};

void TestRefund::partOfOneLineAndAllOfAnother()
{
    // The spy is made before the refund, so the print request raised while saving is recorded.
    QSignalSpy printed(m_page.get(), &ReceiptHistoryPage::printRequested);
    // The single queued answer is taken by the question asked after saving; a "yes" leads to
    // exactly one printRequested.
    m_fx->prompter.m_answers = {true}; // print the refund
    refund(u"R001"_s, [&](TfrmRefund *w) {
        QCOMPARE(w->grid()->rowCount(), 2);
        QCOMPARE(cell(w, 0, TfrmRefund::ColName), u"学费"_s);
        // Nothing has been refunded yet, so the left quantity equals the paid quantity, 24.
        QCOMPARE(cell(w, 0, TfrmRefund::ColPaid), u"24"_s);
        QCOMPARE(cell(w, 0, TfrmRefund::ColLeft), u"24"_s);
        QCOMPARE(cell(w, 1, TfrmRefund::ColPrice), u"73.00"_s);
        auto *payType = w->findChild<QComboBox *>(u"cbbPayType"_s);
        QCOMPARE(payType->currentText(), u"微信支付"_s); // as it was paid
        typeQuantity(w, 0, u"10"_s);
        // 10 × 50.00 = 500.00, shown as negative because the money goes back.
        QCOMPARE(cell(w, 0, TfrmRefund::ColAmount), u"-500.00"_s);
        typeQuantity(w, 1, u"1.5"_s);
        // 1.5 × 73.00 = 109.50, which is the whole of the second line.
        QCOMPARE(cell(w, 1, TfrmRefund::ColAmount), u"-109.50"_s);
        // The label's total is the sum of both amounts: -500.00 + -109.50 = -609.50.
        QVERIFY(w->findChild<QLabel *>(u"lblTotal"_s)->text().contains(u"-609.50"_s));
        // An empty problem() means the window itself sees nothing wrong with the input.
        QVERIFY(w->problem().isEmpty());
        // The refund is paid back in cash, unlike the original; the stored refund must keep the
        // pay type chosen here.
        payType->setCurrentIndex(payType->findText(u"现金"_s));
        w->findChild<QLineEdit *>(u"edtReason"_s)->setText(u"退学"_s);
        // Enter outside the grid presses 退费.
        w->findChild<QLineEdit *>(u"edtReason"_s)->setFocus();
        QTest::keyClick(w->findChild<QLineEdit *>(u"edtReason"_s), Qt::Key_Return);
        // If the window stayed open, the prompter's last message shows why.
        QVERIFY2(!w->isVisible(), qPrintable(m_fx->prompter.last()));
    });
    // The refund's own number is given by the store, so it is found through its RefundOf link to
    // R001.
    const QString refundNO = AppFixture::scalar(u"SELECT ReceiptNO FROM tb_ReceiptMain WHERE RefundOf = 'R001'"_s)
                                 .toString();
    QVERIFY(!refundNO.isEmpty());
    QCOMPARE(receiptCount(), 2);
    const auto stored = ReceiptStore::load(refundNO);
    QVERIFY(stored);
    QCOMPARE(stored->value(u"Total"_s), u"-609.50"_s);
    QCOMPARE(stored->value(u"PayType"_s), u"现金"_s);
    QCOMPARE(stored->value(u"RefundReason"_s), u"退学"_s);
    QCOMPARE(stored->value(u"StudentName"_s), u"张小明"_s);
    // Each stored line is reduced to five of its columns, in the order the stored line lists them,
    // joined by blanks.
    QStringList lines;
    for (const ColumnValues &l : stored->lines) {
        QStringList cells;
        for (const auto &[column, value] : l)
            if (QStringList{u"ProductName"_s, u"Num"_s, u"Price"_s, u"SubTotal"_s, u"RefundLine"_s}.contains(column))
                cells.append(value);
        lines.append(cells.join(u' '));
    }
    // Quantities are stored negative while prices stay positive. RefundLine holds 1 and 2,
    // matching the first and second lines of R001.
    QCOMPARE(lines, (QStringList{u"学费 -10 50.00 -500.00 1"_s, u"教材费 -1.5 73.00 -109.50 2"_s}));
    // In Fen the refunded total is -609.50 × 100 = -60950.
    QCOMPARE(ReceiptStore::refundedTotal(u"R001"_s), Fen(-60950));

    // The list shows both: the refund with its original, the original with what went back.
    QCOMPARE(mark(refundNO), u"退费（原收据 R001）"_s);
    QCOMPARE(mark(u"R001"_s), u"已退 609.50"_s);
    // The refresh after saving keeps R001 as the current row.
    QCOMPARE(m_page->currentReceiptNO(), u"R001"_s);
    // An export of the list carries the same marks, for a listing and for a search.
    for (const ReceiptFilter &filter : {ReceiptFilter(), ReceiptFilter::containing(u"张小明"_s)}) {
        // The export is expected to hold exactly these two receipts; both rows are read through
        // the same columns the list uses.
        ReceiptStreamModel rows(filter, -1, Qt::AscendingOrder, 2, ReceiptListModel::defaultHeaders());
        QString error;
        QVERIFY2(rows.start(&error), qPrintable(error));
        QStringList marks;
        for (int r = 0; r < 2; ++r)
            marks.append(rows.index(r, ReceiptListModel::ColReceiptNO).data().toString() + u'|'
                         + rows.index(r, ReceiptListModel::ColVoided).data().toString());
        // Both lists are sorted, so the check holds whatever order the rows come in.
        marks.sort();
        QStringList expected = {refundNO + u"|退费（原收据 R001）"_s, u"R001|已退 609.50"_s};
        expected.sort();
        QCOMPARE(marks, expected);
    }
    // Offered for printing, and printed when the clerk says so.
    QCOMPARE(printed.size(), 1);
    // The print request carries the number of the new refund, not of R001.
    QCOMPARE(printed.first().at(0).toString(), refundNO);

    // What is left is offered next time, and a fully refunded line takes no more.
    refund(u"R001"_s, [&](TfrmRefund *w) {
        QCOMPARE(cell(w, 0, TfrmRefund::ColLeft), u"14"_s);
        QCOMPARE(cell(w, 1, TfrmRefund::ColLeft), u"0"_s);
        QVERIFY(!(w->grid()->item(1, TfrmRefund::ColQuantity)->flags() & Qt::ItemIsEditable));
    });
}

void TestRefund::overRefundShowsTheCoreMessage()
{
    refund(u"R001"_s, [&](TfrmRefund *w) {
        typeQuantity(w, 0, u"30"_s);
        w->findChild<QLineEdit *>(u"edtReason"_s)->setText(u"退学"_s);
        w->findChild<QPushButton *>(u"btnRefund"_s)->click();
        // The window stays open with what was typed, to be mended.
        QVERIFY(w->isVisible());
        // The window lets the click through, and the refusal comes back from the core as an error
        // naming the line, the limit 24 and the typed 30.
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QVERIFY2(m_fx->prompter.last().contains(u"第1行（学费）最多还能退 24，不能退 30。"_s),
                 qPrintable(m_fx->prompter.last()));
        // The typed 30 is still in the cell after the error.
        QCOMPARE(cell(w, 0, TfrmRefund::ColQuantity), u"30"_s);
        // A missing reason is the core's to say as well.
        typeQuantity(w, 0, u"2"_s);
        w->findChild<QLineEdit *>(u"edtReason"_s)->clear();
        w->findChild<QPushButton *>(u"btnRefund"_s)->click();
        QVERIFY2(m_fx->prompter.last().contains(u"请填写退费的原因。"_s), qPrintable(m_fx->prompter.last()));
        // Esc closes the window and refunds nothing.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    });
    // Nothing was stored: one receipt in all, and R001 carries no mark.
    QCOMPARE(receiptCount(), 1);
    QCOMPARE(mark(u"R001"_s), QString());
}

void TestRefund::badQuantityNeverCrashes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    // Each message is the expected ending of both problem() and the core's error. The "huge" row
    // quotes a shorter run of nines than it types.
    QTest::addColumn<QString>("message"); // what the window and then the core say
    QTest::newRow("point") << u"."_s << false << u"第1行的退费数量“.”不是数字。"_s;
    QTest::newRow("minus") << u"-"_s << false << u"第1行的退费数量“-”不是数字。"_s;
    QTest::newRow("text") << u"abc"_s << false << u"第1行的退费数量“abc”不是数字。"_s;
    QTest::newRow("huge") << u"99999999999999999999999999999999"_s << false
                          << u"第1行的退费数量“999999999999999999999999”过大。"_s;
    // Only the ending is fixed for pasted lines, because the quoted text depends on what becomes
    // of the line breaks.
    QTest::newRow("pasted lines") << u"1\n2\r\n3"_s << true << u"不是数字。"_s;
}

void TestRefund::badQuantityNeverCrashes()
{
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(QString, message);
    refund(u"R001"_s, [&](TfrmRefund *w) {
        typeQuantity(w, 0, typed, paste);
        // The cell must hold no line break after a multi-line paste, and a bad quantity leaves the
        // amount cell empty.
        QVERIFY(!cell(w, 0, TfrmRefund::ColQuantity).contains(u'\n'));
        QCOMPARE(cell(w, 0, TfrmRefund::ColAmount), QString());
        QVERIFY2(w->problem().endsWith(message), qPrintable(w->problem()));
        // The window's message label shows the same text as problem().
        QCOMPARE(w->findChild<QLabel *>(u"lblMsg"_s)->text(), w->problem());
        w->findChild<QLineEdit *>(u"edtReason"_s)->setText(u"退学"_s);
        // Even with a problem showing, 退费 reaches the core, which refuses with a matching error;
        // the window stays open and nothing is stored.
        w->findChild<QPushButton *>(u"btnRefund"_s)->click();
        QVERIFY(w->isVisible());
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QVERIFY2(m_fx->prompter.last().endsWith(message), qPrintable(m_fx->prompter.last()));
    });
    QCOMPARE(receiptCount(), 1);
}

void TestRefund::entryOnlyWhereItFits()
{
    ReceiptStore::RefundRequest request;
    request.originalNO = u"R001"_s;
    request.reason = u"退学"_s;
    request.lines = {{1, u"1"_s}};
    const SaveResult refunded = ReceiptStore::refund(request, currentUser());
    QVERIFY2(refunded.ok, qPrintable(refunded.error));
    // A voided receipt is added with Voided set to 1, and the list is refreshed so that both new
    // receipts show up.
    AppFixture::addReceipt(u"V001"_s, u"2026-03-05 15:00:00"_s, {{u"Voided"_s, 1}});
    m_page->RefreshReceiptList();
    auto *menu = m_page->findChild<QMenu *>(u"pmList"_s);
    auto *entry = m_page->findChild<QAction *>(u"mniRefund"_s);
    QVERIFY(menu && entry);
    // Emitting aboutToShow by hand lets the page set the entry's visibility and enabled state for
    // the current row without popping up the menu.
    const auto offered = [&](const QString &number) {
        select(number);
        emit menu->aboutToShow();
        return entry->isVisible() && entry->isEnabled();
    };
    QVERIFY(offered(u"R001"_s));
    QVERIFY(!offered(refunded.receiptNO)); // a refund is not refunded
    QVERIFY(!offered(u"V001"_s));          // nor a void receipt
    QCOMPARE(mark(u"V001"_s), u"已作废"_s);

    // A clerk does not see the entry, and reaching the step anyway only says why not.
    currentUser() = {u"clerk"_s, u"前台"_s, powerUser()};
    select(u"R001"_s);
    emit menu->aboutToShow();
    QVERIFY(!entry->isVisible());
    bool shown = false;
    const auto c = connect(m_page.get(), &ReceiptHistoryPage::refundWindowShown, this, [&] { shown = true; });
    // Calling the step directly gets past the hidden entry. The window must not open, and the
    // prompter must carry the admin-only message.
    m_page->mniRefundClick();
    disconnect(c);
    QVERIFY(!shown);
    QCOMPARE(m_fx->prompter.last(), u"只有管理员才能退费！"_s);
}

QTEST_MAIN(TestRefund)
#include "tst_refund.moc"
