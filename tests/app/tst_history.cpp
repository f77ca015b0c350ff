// The history page driven offscreen in the main window: filters, search, caption,
// deletions, rights, loading a receipt for "修改" and the Excel export.
#include "appfixture.h"
#include "entrypage.h"
#include "frmmain.h"
#include "historypage.h"
#include "itemgrid.h"
#include "lists.h"
#include "receiptlistmodel.h"
#include "receipts.h"
#include "settings.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace lirvane;

namespace {

// A heading with one line.
void addReceipt(const QString &number, const QString &date, const QVariantMap &fields = {})
{
    // The fixture writes the heading, and this adds one detail row with index 1. Each receipt
    // therefore has exactly one line, so a test can check that the heading and its lines disappear
    // together. With three receipts there are three detail rows, and deleting one leaves two.
    AppFixture::addReceipt(number, date, fields);
    AppFixture::exec(
        QStringLiteral(
            "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName) VALUES (1, :no, '课')"),
        {{QStringLiteral("no"), number}});
}

// Joins a date and a literal time into a fixed-width timestamp. For example, 2024-03-05 with
// "23:59:59" gives "2024-03-05 23:59:59". Because every part has a fixed width, comparing these
// strings orders them as times, which the month test relies on.
QString at(const QDate &date, const char *time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + QString::fromLatin1(time);
}

// What a mouse sends for a double click: QTest::mouseDClick alone sends no first press.
void doubleClick(QWidget *w, const QPoint &pos)
{
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// Counts every row of the named table. The name is pasted into the SQL with arg, so only the
// literal table names written in this file pass through here.
int count(const char *table)
{
    return AppFixture::scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(table)))
        .toInt();
}

} // namespace

// QtTest calls init before each slot below and cleanup after it. Each test seeds the database
// through a fresh fixture first and only then calls start(), because the window reads the data and
// settings as it is built.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        // This is written in init, before any window exists, so every test's window is built with
        // the setting off.
        IniWriteBool(Settings::main(), QStringLiteral("UpdateCurTime"), false);
    }
    void cleanup()
    {
        // The window is destroyed before the fixture, so it never outlives the data, settings and
        // prompter the fixture provides.
        m_main.reset();
        m_fx.reset();
    }

    void filterBoundsAndPersistence();
    void searchOnEveryKeystroke();
    void deletionsKeepCaptionTrue();
    void ordinaryUserMayNotDeleteOrEdit();
    void enterOnTheListLoadsTheReceipt();
    void voidStaysListedGreyed();
    void loadThreeLinesAndSaveWithEdit();
    void headerClickSorts();
    void exportExcel();
    void templatesAndPrintButtons();
    void narrowCellShowsItsText();

private:
    // Waiting for exposure gives the views real geometry, which visualRect, header section
    // positions and column widths need. The cached page and model pointers belong to the window.
    // They dangle after m_main.reset(), so a test that rebuilds the window must call start() again
    // to refresh them.
    void start()
    {
        m_main = std::make_unique<TfrmMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        m_page = m_main->historyPage();
        m_model = m_page->model();
    }
    // QTabWidget hides pages that are not current. The history tab must be shown before mouse
    // clicks on its list or header can reach them.
    void showHistory() { tabs()->setCurrentWidget(m_page); }
    QTabWidget *tabs() const { return m_main->findChild<QTabWidget *>(QStringLiteral("pgc1")); }
    // The tab text carries the listed count in the form 【收据记录：N】. The tests read the count from
    // here.
    QString caption() const { return tabs()->tabText(tabs()->indexOf(m_page)); }
    QComboBox *combo(const char *name) const
    {
        return m_main->findChild<QComboBox *>(QString::fromLatin1(name));
    }
    QLineEdit *keyword() const { return m_main->findChild<QLineEdit *>(QStringLiteral("edtKeyword")); }
    QAction *action(const char *name) const
    {
        return m_main->findChild<QAction *>(QString::fromLatin1(name));
    }
    QPushButton *button(const char *name) const
    {
        return m_main->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Reads one column for every model row in display order. The tests compare whole listings,
    // including their order, through this helper.
    QStringList listed(int column = ReceiptListModel::ColReceiptNO) const
    {
        QStringList out;
        for (int r = 0; r < m_model->rowCount(); ++r)
            out.append(m_model->data(m_model->index(r, column)).toString());
        return out;
    }
    // If the number is not listed, QVERIFY2 marks the test failed with the number as its message
    // and returns from this helper only. Making the row current is what the menu actions and print
    // buttons act on.
    void selectRow(const QString &number)
    {
        const int row = int(listed().indexOf(number));
        QVERIFY2(row >= 0, qPrintable(number));
        m_page->list()->setCurrentIndex(m_model->index(row, ReceiptListModel::ColReceiptNO));
    }
    // Scrolling first keeps the rectangle inside the viewport. The point returned is in viewport
    // coordinates, so it is meant for list()->viewport().
    QPoint cellCenter(const QString &number)
    {
        const int row = int(listed().indexOf(number));
        const QModelIndex index = m_model->index(row, ReceiptListModel::ColReceiptNO);
        m_page->list()->scrollTo(index);
        return m_page->list()->visualRect(index).center();
    }

    // Only m_fx and m_main are owned here. The page and model pointers are borrowed from the
    // window.
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TfrmMain> m_main;
    ReceiptHistoryPage *m_page = nullptr;
    ReceiptListModel *m_model = nullptr;
};

// Each receipt sits one second inside or outside a day or month edge: today's first and last
// second, tomorrow's first, yesterday's last, the month's first and last second, and the seconds
// just past either side of the month. The F29 and F30 pair tests the end of a leap February.
void TestHistory::filterBoundsAndPersistence()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QList<QPair<QString, QString>> receipts = {
        {QStringLiteral("T0"), at(today, "00:00:00")},
        {QStringLiteral("T1"), at(today, "23:59:59")},
        {QStringLiteral("N0"), at(today.addDays(1), "00:00:00")},
        {QStringLiteral("Y9"), at(today.addDays(-1), "23:59:59")},
        {QStringLiteral("M0"), at(first, "00:00:00")},
        {QStringLiteral("M9"), at(first.addMonths(1).addDays(-1), "23:59:59")},
        {QStringLiteral("X0"), at(first.addMonths(1), "00:00:00")},
        {QStringLiteral("P9"), at(first.addDays(-1), "23:59:59")},
        {QStringLiteral("F29"), QStringLiteral("2024-02-29 23:59:59")},
        {QStringLiteral("F30"), QStringLiteral("2024-03-01 00:00:00")},
    };
    QStringList thisMonth;
    for (const auto &[number, date] : receipts) {
        addReceipt(number, date);
        // This keeps the same half-open range the month filter should use, from the 1st at
        // 00:00:00 up to but not including the next month's 1st at 00:00:00.
        if (date >= at(first, "00:00:00") && date < at(first.addMonths(1), "00:00:00"))
            thisMonth.append(number);
    }
    // The test expects the listing in descending order of receipt number, so the expected month
    // list is sorted with std::greater.
    std::sort(thisMonth.begin(), thisMonth.end(), std::greater<>());
    start();
    // The default filter shows all ten seeded receipts.
    QCOMPARE(m_model->rowCount(), 10);
    QCOMPARE(caption(), QStringLiteral("【收据记录：10】"));

    // Index 1 is today. Only T0 and T1 fall in the range, while N0 and Y9 are each one second
    // outside an edge. The choice is stored under ReceiptListFilter at once.
    combo("cbbListFilter")->setCurrentIndex(1);
    QCOMPARE(listed(), (QStringList{QStringLiteral("T1"), QStringLiteral("T0")}));
    QCOMPARE(caption(), QStringLiteral("【收据记录：2】"));
    QCOMPARE(IniReadInteger(Settings::main(), QStringLiteral("ReceiptListFilter"), -1), 1);

    // Index 2 is this month, and its count depends on today's date. On the 15th, for example, it
    // holds Y9, T1, T0, N0, M9 and M0, which is six receipts, so the caption reads 6.
    combo("cbbListFilter")->setCurrentIndex(2);
    QCOMPARE(listed(), thisMonth);
    QCOMPARE(caption(), QStringLiteral("【收据记录：%1】").arg(thisMonth.size()));

    // February of a leap year ends on the 29th at 23:59:59.
    QVERIFY(m_model->setFilter(ReceiptFilter::forIndex(2, QDate(2024, 2, 10))));
    // F30, at March 1 00:00:00, is just past the range and stays out. This filter was set on the
    // model directly, not through the combo box.
    QCOMPARE(listed(), QStringList{QStringLiteral("F29")});

    // The next start shows the same filter.
    m_main.reset();
    // The rebuilt window restores index 2 from the settings and shows the current month again. The
    // direct model filter for 2024 did not carry over.
    start();
    QCOMPARE(combo("cbbListFilter")->currentIndex(), 2);
    QCOMPARE(listed(), thisMonth);
    // No prompt of any kind appeared during the whole test.
    QVERIFY(m_fx->prompter.m_messages.isEmpty());
}

// The stored filter is today, and every receipt is dated 2020. The list therefore starts empty,
// and any rows found later come from the search alone.
void TestHistory::searchOnEveryKeystroke()
{
    const QString old = QStringLiteral("2020-01-01 10:00:00");
    addReceipt(QStringLiteral("S1"), old, {{QStringLiteral("StudentPhone"), QStringLiteral("13800001111")}});
    addReceipt(QStringLiteral("S2"), old, {{QStringLiteral("Remark"), QStringLiteral("备注138")}});
    addReceipt(QStringLiteral("S3"), old, {{QStringLiteral("School"), QStringLiteral("第138中学")}});
    addReceipt(QStringLiteral("S4"), old, {{QStringLiteral("StudentName"), QStringLiteral("O'Brien")}});
    addReceipt(QStringLiteral("S5"), old, {{QStringLiteral("Total"), QStringLiteral("138.00")}});
    IniWriteInteger(Settings::main(), QStringLiteral("ReceiptListFilter"), 1);
    start();
    QCOMPARE(m_model->rowCount(), 0); // none of today

    // The total is found as the list shows it; the remark is not searched.
    QTest::keyClicks(keyword(), QStringLiteral("13"));
    // "13" matches S1's phone, S3's school and S5's total. S2 has "138" only in its remark, which
    // is not searched.
    QCOMPARE(listed(), (QStringList{QStringLiteral("S5"), QStringLiteral("S3"), QStringLiteral("S1")}));
    QTest::keyClicks(keyword(), QStringLiteral("8"));
    // The search runs again on each keystroke, and "138" still matches the same three receipts.
    QCOMPARE(listed(), (QStringList{QStringLiteral("S5"), QStringLiteral("S3"), QStringLiteral("S1")}));
    QCOMPARE(caption(), QStringLiteral("【收据记录：3】"));
    QTest::keyClicks(keyword(), QStringLiteral("0"));
    // "1380" matches only the phone 13800001111. S5's "138.00" has a dot after 138, and the school
    // text has 中 after it.
    QCOMPARE(listed(), QStringList{QStringLiteral("S1")});
    QCOMPARE(caption(), QStringLiteral("【收据记录：1】"));

    // An empty search lists every receipt, whatever the filter.
    keyword()->clear();
    // Clearing the keyword lists all five 2020 receipts, even though the stored filter is today.
    QCOMPARE(m_model->rowCount(), 5);
    QCOMPARE(caption(), QStringLiteral("【收据记录：5】"));

    // A lone quote finds O'Brien and raises no message. The final check confirms that the prompter
    // stayed empty.
    QTest::keyClicks(keyword(), QStringLiteral("'"));
    QCOMPARE(listed(), QStringList{QStringLiteral("S4")});
    QCOMPARE(caption(), QStringLiteral("【收据记录：1】"));
    // The doubled quote stores it's in S5's Weixin field behind the page's back.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET Weixin = 'it''s' WHERE ReceiptNO = 'S5'"));
    // The button runs the same quote keyword again over the changed data. S5 now matches through
    // Weixin, so that field is searched too.
    button("btnSearch")->click();
    QCOMPARE(listed(), (QStringList{QStringLiteral("S5"), QStringLiteral("S4")}));
    QVERIFY(m_fx->prompter.m_messages.isEmpty());
}

void TestHistory::deletionsKeepCaptionTrue()
{
    const QString old = QStringLiteral("2020-01-01 10:00:00");
    addReceipt(QStringLiteral("D1"), old, {{QStringLiteral("QQ"), QStringLiteral("138")}});
    addReceipt(QStringLiteral("D2"), old, {{QStringLiteral("QQ"), QStringLiteral("138")}});
    addReceipt(QStringLiteral("D3"), old);
    start();
    // Setting the text searches just as typing does. D1 and D2 match through QQ, and D3 does not.
    keyword()->setText(QStringLiteral("138"));
    QCOMPARE(caption(), QStringLiteral("【收据记录：2】"));

    selectRow(QStringLiteral("D2"));
    // Cancelling the reason, or giving none, deletes nothing.
    action("mniDeleteSelectReceipt")->trigger();
    QCOMPARE(count("tb_ReceiptMain"), 3);
    // A reason made only of spaces counts as none. It brings an error, and all three headings
    // stay.
    m_fx->prompter.m_texts = {QStringLiteral("  ")};
    action("mniDeleteSelectReceipt")->trigger();
    QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
    QVERIFY(m_fx->prompter.last().contains(QStringLiteral("请填写删除收据的原因")));
    QCOMPARE(count("tb_ReceiptMain"), 3);
    // Clearing the prompter here means the later message count sees only the successful deletion.
    m_fx->prompter.clear();
    m_fx->prompter.m_texts = {QStringLiteral("重复开票")};
    // With a real reason, the selected D2 is deleted. The keyword 138 is still set, which is why
    // only D1 is listed afterwards.
    action("mniDeleteSelectReceipt")->trigger();
    // The search stays; heading and lines are gone together.
    QCOMPARE(listed(), QStringList{QStringLiteral("D1")});
    QCOMPARE(caption(), QStringLiteral("【收据记录：1】"));
    QCOMPARE(
        AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptDetail WHERE ReceiptNO = 'D2'"))
            .toInt(),
        0);
    QCOMPARE(count("tb_ReceiptMain"), 2);
    QCOMPARE(m_fx->prompter.m_messages.size(), 1); // the reason only, no question for one receipt
    // The reason given is kept in tb_AuditLog under the deleted receipt's number.
    QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Reason FROM tb_AuditLog WHERE ReceiptNO = 'D2'")).toString(),
             QStringLiteral("重复开票"));

    // Answering no to the question leaves both tables untouched.
    m_fx->prompter.m_answers = {false};
    action("mniDeleteAllReceipt")->trigger();
    QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("ask"));
    QCOMPARE(m_fx->prompter.last(),
             QStringLiteral("将删除全部收据，删除后不能恢复！\r\r选【是】继续删除，选【否】取消操作"));
    QCOMPARE(count("tb_ReceiptMain"), 2);
    QCOMPARE(count("tb_ReceiptDetail"), 2);

    // Delete-all acts on whole tables, not on the listed rows. D3 did not match the keyword 138,
    // yet both tables end up empty.
    m_fx->prompter.m_answers = {true};
    m_fx->prompter.m_texts = {QStringLiteral("年度清理")};
    action("mniDeleteAllReceipt")->trigger();
    QCOMPARE(count("tb_ReceiptMain"), 0);
    QCOMPARE(count("tb_ReceiptDetail"), 0);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(caption(), QStringLiteral("【收据记录：0】"));
}

void TestHistory::voidStaysListedGreyed()
{
    addReceipt(QStringLiteral("W1"), QStringLiteral("2020-01-01 10:00:00"));
    addReceipt(QStringLiteral("W2"), QStringLiteral("2020-01-01 11:00:00"));
    start();
    showHistory();
    selectRow(QStringLiteral("W1"));
    // Reads the void mark of every row. Before any void, each mark is an empty string.
    auto voided = [this] { return listed(ReceiptListModel::ColVoided); };

    // An empty reason is refused with an error, and neither row is marked.
    m_fx->prompter.m_texts = {QStringLiteral("")};
    action("mniVoidReceipt")->trigger();
    QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
    QVERIFY(m_fx->prompter.last().contains(QStringLiteral("请填写作废收据的原因")));
    QCOMPARE(voided(), (QStringList{QString(), QString()}));

    // With a reason, W1 is marked and its reason is shown. Its cells turn grey, and its total is
    // struck out.
    m_fx->prompter.m_texts = {QStringLiteral("金额写错")};
    action("mniVoidReceipt")->trigger();
    const int row = int(listed().indexOf(QStringLiteral("W1")));
    QCOMPARE(m_model->data(m_model->index(row, ReceiptListModel::ColVoided)).toString(), QStringLiteral("已作废"));
    QCOMPARE(m_model->data(m_model->index(row, ReceiptListModel::ColVoidReason)).toString(),
             QStringLiteral("金额写错"));
    QCOMPARE(m_model->data(m_model->index(row, ReceiptListModel::ColStudentName), Qt::ForegroundRole).value<QColor>(),
             QColor(Qt::gray));
    QVERIFY(m_model->data(m_model->index(row, ReceiptListModel::ColTotal), Qt::FontRole).value<QFont>().strikeOut());
    // With two rows, 1 - row is W2. Its total has no font role at all.
    QVERIFY(!m_model->data(m_model->index(1 - row, ReceiptListModel::ColTotal), Qt::FontRole).isValid());
    QCOMPARE(m_page->currentReceiptNO(), QStringLiteral("W1")); // still selected

    // A void receipt is not loaded for correction.
    QSignalSpy loads(m_page, &ReceiptHistoryPage::loadRequested);
    // This calls the double-click slot directly, without a mouse. The void receipt brings a
    // message naming its state and emits no loadRequested.
    m_page->sgListDblClick(m_model->index(row, ReceiptListModel::ColReceiptNO));
    QCOMPARE(loads.count(), 0);
    QVERIFY(m_fx->prompter.last().contains(QStringLiteral("已作废")));

    // Only an admin may undo a void. The user is refused before any reason is asked for.
    currentUser().CurrentUserPower = powerUser();
    action("mniUnvoidReceipt")->trigger();
    QCOMPARE(m_fx->prompter.last(), QStringLiteral("只有管理员才能取消作废！"));
    currentUser().CurrentUserPower = powerAdmin();
    // The admin gives a reason, and the void mark is cleared again, so both rows read empty.
    m_fx->prompter.m_texts = {QStringLiteral("作废错了")};
    action("mniUnvoidReceipt")->trigger();
    QCOMPARE(voided(), (QStringList{QString(), QString()}));
}

// The keyboard way to a correction: Enter on the list loads the current receipt.
void TestHistory::enterOnTheListLoadsTheReceipt()
{
    addReceipt(QStringLiteral("K1"), QStringLiteral("2020-01-01 10:00:00"));
    addReceipt(QStringLiteral("K2"), QStringLiteral("2020-01-01 11:00:00"));
    start();
    showHistory();
    QSignalSpy loads(m_page, &ReceiptHistoryPage::loadRequested);
    selectRow(QStringLiteral("K1"));
    // The list gets focus before the key, so Return is handled by the list as it would be when
    // typed by a clerk.
    m_page->list()->setFocus();
    QTest::keyClick(m_page->list(), Qt::Key_Return);
    QCOMPARE(loads.count(), 1);
    // The signal's first argument is the receipt number of the current row.
    QCOMPARE(loads.first().first().toString(), QStringLiteral("K1"));
}

void TestHistory::ordinaryUserMayNotDeleteOrEdit()
{
    addReceipt(QStringLiteral("U1"), QStringLiteral("2020-01-01 10:00:00"));
    // The power is set before start(), so the window is built for an ordinary user.
    currentUser().CurrentUserPower = powerUser();
    start();
    showHistory();
    QSignalSpy loads(m_page, &ReceiptHistoryPage::loadRequested);
    selectRow(QStringLiteral("U1"));

    action("mniDeleteSelectReceipt")->trigger();
    QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("hint"));
    QCOMPARE(m_fx->prompter.last(), QStringLiteral("只有管理员才能删除收据！"));
    m_fx->prompter.clear();
    // Delete-all is refused before its question. That single refusal is the only message.
    action("mniDeleteAllReceipt")->trigger();
    QCOMPARE(m_fx->prompter.m_messages.size(), 1); // no question first
    QCOMPARE(m_fx->prompter.last(), QStringLiteral("只有管理员才能删除收据！"));
    QCOMPARE(count("tb_ReceiptMain"), 1);
    QCOMPARE(caption(), QStringLiteral("【收据记录：1】"));

    m_fx->prompter.clear();
    // A real mouse double-click on the cell is refused. The tab stays on history, and no load is
    // requested.
    doubleClick(m_page->list()->viewport(), cellCenter(QStringLiteral("U1")));
    QCOMPARE(m_fx->prompter.last(), QStringLiteral("只有管理员才能修改收据！"));
    QCOMPARE(loads.count(), 0);
    QCOMPARE(tabs()->currentWidget(), m_page);
    QVERIFY(!button("btnEdit")->isEnabled());

    // The header row is no receipt, for anyone.
    currentUser().CurrentUserPower = powerAdmin();
    m_fx->prompter.clear();
    QHeaderView *header = m_page->list()->horizontalHeader();
    // This point lies five pixels inside header section 1, on the header row. The user is an
    // admin, so a click there would show neither a refusal nor a load.
    doubleClick(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 5));
    QCOMPARE(loads.count(), 0);
    QVERIFY(m_fx->prompter.m_messages.isEmpty());
}

void TestHistory::loadThreeLinesAndSaveWithEdit()
{
    // The payment method and remark lists get entries that differ from the receipt's own values.
    // The entry page must then still show values that are not in its lists.
    AppFixture::exec(QStringLiteral("INSERT INTO tb_PayType (Name) VALUES ('现金')"));
    AppFixture::exec(QStringLiteral("INSERT INTO tb_Remark (Name) VALUES ('常用备注')"));
    ReceiptDraft d;
    d.ReceiptNO = QStringLiteral("A0007");
    d.ReceiptDate = QStringLiteral("2021-06-01 09:30:00");
    d.Student.StudentName = QStringLiteral("张三");
    d.Student.StudentPhone = QStringLiteral("13800001111");
    d.PayType = QStringLiteral("支票");      // no longer among the payment methods
    d.Remark = QStringLiteral("手写的备注"); // nor among the remarks
    // The first fields run C, A, B. The grid checks below expect the lines in the order they were
    // saved.
    d.lines = {{QStringLiteral("C"), QStringLiteral("报名费"), QStringLiteral("次"), QStringLiteral("1"),
                QStringLiteral("100.00"), QStringLiteral("100.00"), QString()},
               {QStringLiteral("A"), QStringLiteral("钢琴课"), QStringLiteral("节"), QStringLiteral("2"),
                QStringLiteral("25.00"), QStringLiteral("50.00"), QStringLiteral("周六")},
               {QStringLiteral("B"), QStringLiteral("教材费"), QStringLiteral("本"), QStringLiteral("1"),
                QStringLiteral("1234.50"), QStringLiteral("1234.50"), QString()}};
    QVERIFY(ReceiptStore::saveNew(d).ok);
    // A second receipt gives the list two rows, so the double-click has to hit the right one.
    addReceipt(QStringLiteral("A0001"), QStringLiteral("2021-01-01 09:30:00"));
    start();
    showHistory();

    // Loading switches to the entry page and enables saving with edit.
    doubleClick(m_page->list()->viewport(), cellCenter(QStringLiteral("A0007")));
    QCOMPARE(tabs()->currentWidget(), m_main->entryPage());
    QVERIFY(button("btnEdit")->isEnabled());
    ItemGrid *grid = m_main->entryPage()->grid();
    const auto cell = [grid](int r, int c) { return grid->item(r, c)->text(); };
    QCOMPARE(cell(0, ItemGrid::ColName), QStringLiteral("报名费"));
    QCOMPARE(cell(1, ItemGrid::ColName), QStringLiteral("钢琴课"));
    QCOMPARE(cell(1, ItemGrid::ColRemark), QStringLiteral("周六"));
    QCOMPARE(cell(2, ItemGrid::ColAmount), QStringLiteral("1234.50"));
    // Only three lines were saved, so the fourth grid row is empty.
    QVERIFY(cell(3, ItemGrid::ColName).isEmpty());
    QCOMPARE(m_main->findChild<QLineEdit *>(QStringLiteral("edtReceiptNO"))->text(), QStringLiteral("A0007"));
    // The total is 100.00 + 50.00 + 1234.50 = 1384.50.
    QCOMPARE(m_main->findChild<QLineEdit *>(QStringLiteral("edtTotalMoney"))->text(),
             QStringLiteral("1384.50"));
    QCOMPARE(combo("cbbRemarkMain")->currentText(), QStringLiteral("手写的备注"));
    QCOMPARE(combo("cbbPayType")->currentText(), QStringLiteral("支票"));

    grid->item(1, ItemGrid::ColNum)->setText(QStringLiteral("4"));
    // Row 1 is made current before UpdateLineAmountAndTotal, which is called without a row
    // argument.
    grid->setCurrentCell(1, ItemGrid::ColNum);
    QVERIFY(grid->UpdateLineAmountAndTotal());
    grid->setCurrentCell(-1, -1);
    button("btnEdit")->click();

    // Saving with edit replaces the receipt in place, so exactly one heading with this number
    // remains.
    QCOMPARE(
        AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain WHERE ReceiptNO = 'A0007'"))
            .toInt(),
        1);
    // Subtotals are compared in whole cents to avoid floating-point text. ORDER BY ID shows that
    // the lines kept their order, and the piano line now holds 10000.
    QCOMPARE(
        AppFixture::joined(QStringLiteral("SELECT ProductName || ':' || CAST(CAST(ROUND(SubTotal * 100) AS INTEGER) AS TEXT) "
                                          "FROM tb_ReceiptDetail WHERE ReceiptNO = 'A0007' ORDER BY ID")),
        QStringLiteral("报名费:10000,钢琴课:10000,教材费:123450"));
    // The remark and payment method outside the lists are saved as shown, and the original date is
    // kept.
    QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Remark || '|' || PayType || '|' || ReceiptDate FROM "
                                               "tb_ReceiptMain WHERE ReceiptNO = 'A0007'"))
                 .toString(),
             QStringLiteral("手写的备注|支票|2021-06-01 09:30:00"));
    // The list shows the new total at once, and saving with edit is disabled again after the save.
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->data(m_model->index(0, ReceiptListModel::ColTotal)).toString(),
             QStringLiteral("1434.50"));
    QVERIFY(!button("btnEdit")->isEnabled());
    QVERIFY(m_fx->prompter.m_messages.isEmpty());
}

void TestHistory::headerClickSorts()
{
    addReceipt(QStringLiteral("H1"), QStringLiteral("2020-01-01 10:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("10.00")}});
    addReceipt(QStringLiteral("H2"), QStringLiteral("2020-01-02 10:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("9.00")}});
    addReceipt(QStringLiteral("H3"), QStringLiteral("2020-01-03 10:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("100.00")}});
    start();
    showHistory();
    QCOMPARE(listed(), (QStringList{QStringLiteral("H3"), QStringLiteral("H2"), QStringLiteral("H1")}));
    QHeaderView *header = m_page->list()->horizontalHeader();
    // This point lies ten pixels inside the Total section, halfway down the header.
    const QPoint total(header->sectionViewportPosition(ReceiptListModel::ColTotal) + 10,
                       header->height() / 2);
    // The first click sorts descending by value: 100, then 10, then 9. Sorting as text would put
    // 9.00 first.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, total);
    QCOMPARE(listed(ReceiptListModel::ColTotal),
             (QStringList{QStringLiteral("100.00"), QStringLiteral("10.00"), QStringLiteral("9.00")}));
    QCOMPARE(header->sortIndicatorSection(), int(ReceiptListModel::ColTotal));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, total);
    QCOMPARE(listed(ReceiptListModel::ColTotal),
             (QStringList{QStringLiteral("9.00"), QStringLiteral("10.00"), QStringLiteral("100.00")}));
    // Row numbers follow the display position, not the receipt, so they read 1, 2, 3 after each
    // sort.
    QCOMPARE(listed(ReceiptListModel::ColNumber),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

void TestHistory::exportExcel()
{
    addReceipt(QStringLiteral("E1"), QStringLiteral("2020-01-01 10:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("1234.50")},
                {QStringLiteral("StudentName"), QStringLiteral("张三")},
                {QStringLiteral("StudentNO"), QStringLiteral("007")}});
    addReceipt(QStringLiteral("E2"), QStringLiteral("2020-01-02 10:00:00"),
               {{QStringLiteral("Remark"), QStringLiteral("备注")}});
    start();

    // A cancelled dialog does nothing.
    button("btnExportExcel")->click();
    // The prompter has no file queued, so the dialog counts as cancelled, and nothing is shown.
    QVERIFY(m_fx->prompter.m_messages.isEmpty());

    // The file name gets the default extension.
    m_fx->prompter.m_files = {m_fx->path(QStringLiteral("收据"))};
    // The name is given without an extension, and the file is written as 收据.xlsx.
    button("btnExportExcel")->click();
    QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("done"));
    QCOMPARE(m_fx->prompter.last(), QStringLiteral("导出成功！"));
    const QString path = m_fx->path(QStringLiteral("收据.xlsx"));
    QVERIFY(QFileInfo::exists(path));

    // openpyxl reads the active sheet back and prints every row as a JSON array of cell values.
    // ensure_ascii=False keeps the Chinese text as it is.
    static const char script[] = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[c.value for c in row] for row in ws.iter_rows()], ensure_ascii=False))
)";
    QProcess python;
    // This needs python3 at that path with openpyxl installed. Any error text from Python goes
    // into the failure message.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    QVERIFY2(python.waitForFinished(60000), "python3 did not finish");
    QVERIFY2(python.exitCode() == 0, qPrintable(QStringLiteral("python3 with openpyxl failed: ") +
                                                QString::fromUtf8(python.readAllStandardError())));
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // The sheet holds one header row and one row per receipt.
    QCOMPARE(rows.size(), 3);
    QStringList headers;
    for (const QJsonValue &v : rows[0].toArray())
        headers.append(v.toString());
    QCOMPARE(headers, ReceiptListModel::defaultHeaders());
    const QJsonArray first = rows[1].toArray();
    // Each row has 27 cells. E2 comes first, as in the list, and its remark is in the cell at
    // index 24.
    QCOMPARE(first.size(), 27);
    QCOMPARE(first[0].toInt(), 1);
    QCOMPARE(first[1].toString(), QStringLiteral("E2"));
    QCOMPARE(first[24].toString(), QStringLiteral("备注"));
    const QJsonArray second = rows[2].toArray();
    QCOMPARE(second[1].toString(), QStringLiteral("E1"));
    QCOMPARE(second[2].toString(), QStringLiteral("2020-01-01 10:00:00"));
    // The total is exported as a number. The student number stays text, so "007" keeps its leading
    // zeros.
    QCOMPARE(second[3].toDouble(), 1234.5);
    QCOMPARE(second[4].toString(), QStringLiteral("007"));
    QCOMPARE(second[5].toString(), QStringLiteral("张三"));

    // A folder that does not exist: the error, and no success.
    m_fx->prompter.clear();
    // A file in a folder that does not exist brings exactly one error and creates no file.
    m_fx->prompter.m_files = {m_fx->path(QStringLiteral("missing/收据.xlsx"))};
    button("btnExportExcel")->click();
    QCOMPARE(m_fx->prompter.m_messages.size(), 1);
    QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("missing/收据.xlsx"))));
}

void TestHistory::templatesAndPrintButtons()
{
    addReceipt(QStringLiteral("R1"), QStringLiteral("2020-01-01 10:00:00"));
    // Template index 2 is stored before start(), so the combo box must come up with that item
    // selected.
    IniWriteInteger(Settings::main(), QStringLiteral("ReceiptTemplateIndex"), 2);
    start();
    QComboBox *templates = combo("cbbTemplate");
    QStringList items;
    for (int i = 0; i < templates->count(); ++i)
        items.append(templates->itemText(i));
    QCOMPARE(items, Lists::ListTemplates());
    // At least three templates are needed for index 2 to exist.
    QVERIFY(items.size() >= 3);
    QCOMPARE(templates->currentIndex(), 2);

    // Choosing a layout is written to the settings at once.
    templates->setCurrentIndex(1);
    QCOMPARE(IniReadInteger(Settings::main(), QStringLiteral("ReceiptTemplateIndex"), -1), 1);
    // Refreshing keeps the chosen layout: what prints does not change behind the clerk.
    m_main->findChild<QToolButton *>(QStringLiteral("imgRefreshTemplate"))->click();
    // After the refresh, the choice and the stored index both stay at 1.
    QCOMPARE(templates->currentIndex(), 1);
    QCOMPARE(IniReadInteger(Settings::main(), QStringLiteral("ReceiptTemplateIndex"), -1), 1);

    // The spy is connected before the window's handler is removed, and it still records both
    // requests.
    QSignalSpy prints(m_page, &ReceiptHistoryPage::printRequested);
    // Only the request is checked here; the preview itself would wait for the user.
    QObject::disconnect(m_page, &ReceiptHistoryPage::printRequested, m_main.get(), nullptr);
    selectRow(QStringLiteral("R1"));
    button("btnPreviewReceipt")->click();
    button("btnPrintReceipt")->click();
    QCOMPARE(prints.count(), 2);
    // Preview sends the number with true, and print sends it with false.
    QCOMPARE(prints.at(0), (QVariantList{QStringLiteral("R1"), true}));
    QCOMPARE(prints.at(1), (QVariantList{QStringLiteral("R1"), false}));
}

void TestHistory::narrowCellShowsItsText()
{
    const QString address = QStringLiteral("北京市朝阳区建国路一百二十三号院五号楼");
    addReceipt(QStringLiteral("W1"), QStringLiteral("2020-01-01 10:00:00"),
               {{QStringLiteral("Address"), address}});
    start();
    QList<int> widths;
    for (int c = 0; c < ReceiptListModel::ColumnCount; ++c)
        widths.append(m_page->list()->columnWidth(c));
    // The new keyword lists the receipt again. Each column keeps the width it had after the first
    // listing.
    keyword()->setText(QStringLiteral("W"));
    // The widths stay through every listing.
    for (int c = 0; c < ReceiptListModel::ColumnCount; ++c)
        QCOMPARE(m_page->list()->columnWidth(c), widths.at(c));
    QCOMPARE(m_page->list()->columnWidth(ReceiptListModel::ColReceiptDate), 190);
    QCOMPARE(m_page->list()->columnWidth(ReceiptListModel::ColAddress), 100);
    // The address column is 100 pixels wide, which is too narrow for the address, so the hint
    // carries the full text. The receipt number fits its cell, so its hint is empty.
    QCOMPARE(m_page->cellHint(m_model->index(0, ReceiptListModel::ColAddress)), address);
    QVERIFY(m_page->cellHint(m_model->index(0, ReceiptListModel::ColReceiptNO)).isEmpty());
    m_page->list()->setColumnWidth(ReceiptListModel::ColAddress, 2000);
    // Once the column is wide enough for the text, the hint is empty.
    QVERIFY(m_page->cellHint(m_model->index(0, ReceiptListModel::ColAddress)).isEmpty());
}

// QTEST_MAIN creates the application and runs each private slot in declaration order, with init
// and cleanup around each one.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
