/*
 * These tests drive the master-data windows the way a clerk would: the main menu, the catalogue
 * windows, the product window and the student window with its Excel export and import. Each test
 * gets a new AppFixture. Widgets are found by object name, then clicked or typed into. The checks
 * read the window's message line, its list columns, its record count, and the Lists, Products and
 * Students core. The fixture's prompter takes queued yes/no answers (m_answers) and file names
 * (m_files) before a click, and records the last message and its kind. That is how confirmations
 * and file dialogs are answered and then checked.
 */
#include "app/appfixture.h"
#include "entrypage.h"
#include "frmcatalogue.h"
#include "frmmain.h"
#include "frmproduct.h"
#include "frmstudent.h"
#include "import.h"
#include "lists.h"
#include "masterdata.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

// A student with only a number and a name.
inline lirvane::TStudent named(const QString &no, const QString &name)
{
    // All other fields keep their defaults.
    lirvane::TStudent s;
    s.StudentNO = no;
    s.StudentName = name;
    return s;
}

namespace {

template<typename T>
T *child(QWidget *w, const char *name)
{
    // The lookup is by objectName at any depth. qFatal is used because QVERIFY cannot return from
    // a function that returns a pointer.
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}

void click(QWidget *w, const char *name)
{
    QPushButton *b = child<QPushButton>(w, name);
    // click() on a disabled button would do nothing. This makes such a click fail the test, with
    // the button's name as the message.
    QVERIFY2(b->isEnabled(), name);
    b->click();
}

// Clicks the shown row whose column `column` holds `text`.
void clickRow(QTableView *view, int column, const QString &text)
{
    QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        // The first row whose display text matches wins.
        if (m->index(r, column).data().toString() == text) {
            // Scrolling first keeps the row's rect inside the viewport, so the click lands on it.
            view->scrollTo(m->index(r, column));
            // Column 1 is hidden in catalogue windows (see catalogueWindow), so its rect is empty.
            // A match found there is clicked in column 2 of the same row instead.
            const QRect rect = view->visualRect(m->index(r, column == 1 ? 2 : column));
            // A real mouse click on the viewport runs the window's own selection handling, not
            // just a model change.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
    }
    QFAIL(qPrintable(u"no row "_s + text));
}

// It returns the display strings of all rows in the view's current order, so it reflects sorting.
QStringList column(QTableView *view, int c)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out.append(view->model()->index(r, c).data().toString());
    return out;
}

} // namespace

class TestMasterWindows : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void menuOpensWindows();
    void catalogueWindow();
    void mainListRefresh_data();
    void mainListRefresh();
    void buttonsAfterWriting_data();
    void buttonsAfterWriting();
    void messageResets();
    void productPriceFilter_data();
    void productPriceFilter();
    void productSeries();
    void productPickedRow();
    void studentWindow();
    void studentSearch();
    void exportImportRoundTrip();

private:
    std::unique_ptr<AppFixture> m_fx;
};

void TestMasterWindows::menuOpensWindows()
{
    TfrmMain main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Each pair holds a menu QAction's objectName and the objectName of the QDialog it must open.
    const QList<QPair<const char *, QString>> entries = {
        {"mniProduct", u"frmProduct"_s},   {"mniProductUnit", u"frmProductUnit"_s}, {"mniStudent", u"frmStudent"_s},
        {"mniSchool", u"frmSchool"_s},     {"mniGrade", u"frmGrade"_s},             {"mniMajor", u"frmMajor"_s},
        {"mniTeacher", u"frmTeacher"_s},   {"mniN8", u"frmClasstime"_s},            {"mniN9", u"frmClassroom"_s},
        {"mniPayType", u"frmPayType"_s},   {"mniAccountant", u"frmAccountant"_s},   {"mniRecheck", u"frmReCheck"_s},
        {"mniCashieer", u"frmCashier"_s},  {"mniRemark", u"frmRemark"_s}};
    for (const auto &[action, window] : entries) {
        QAction *a = main.findChild<QAction *>(QString::fromLatin1(action));
        QVERIFY2(a && a->isEnabled(), action);
        a->trigger();
        auto *w = main.findChild<QDialog *>(window);
        QVERIFY2(w && w->isVisible(), action);
        // The dialog's title is the menu entry's text.
        QCOMPARE(w->windowTitle(), a->text());
        w->hide();
        a->trigger(); // the same window again
        // Triggering again reuses the dialog: exactly one child with that name exists.
        QCOMPARE(main.findChildren<QDialog *>(window).size(), 1);
    }
}

void TestMasterWindows::catalogueWindow()
{
    TfrmCatalogue w(*catalogueConfig(u"tb_School"_s));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), u"学校信息"_s);
    QCOMPARE(w.list()->model()->headerData(2, Qt::Horizontal).toString(), u"学校信息"_s);
    // Column 1 is hidden. Column 0 numbers the shown rows from 1, as the check below shows.
    QVERIFY(w.list()->isColumnHidden(1));
    QCOMPARE(child<QGroupBox>(&w, "gbList")->title(), u"记录总数: 0"_s);

    // Enter in the name box adds; the new name heads the list.
    auto *edtName = child<QLineEdit>(&w, "edtName");
    edtName->setFocus();
    // Return in the name box adds. " 一中 " is stored trimmed.
    for (const QString &name : {u" 一中 "_s, u"O'Brien 学校"_s}) {
        edtName->setText(name);
        QTest::keyClick(edtName, Qt::Key_Return);
        QCOMPARE(w.message(), u"提示: 增加成功！"_s);
    }
    // The newest entry heads the list.
    QCOMPARE(column(w.list(), 2), (QStringList{u"O'Brien 学校"_s, u"一中"_s}));
    QCOMPARE(column(w.list(), 0), (QStringList{u"1"_s, u"2"_s}));
    QCOMPARE(child<QGroupBox>(&w, "gbList")->title(), u"记录总数: 2"_s);
    QVERIFY(edtName->text().isEmpty());

    // An empty name is refused and changes nothing.
    edtName->setText(u"   "_s);
    click(&w, "btnAdd");
    QVERIFY(w.message().startsWith(u"提示: 增加失败！"_s));
    QCOMPARE(w.recordCount(), 2);

    // Picking a row loads its name into the box and enables 修改.
    clickRow(w.list(), 2, u"一中"_s);
    QCOMPARE(edtName->text(), u"一中"_s);
    edtName->setText(u"第一中学"_s);
    click(&w, "btnUpdate");
    QCOMPARE(w.message(), u"提示: 修改成功！"_s);
    QCOMPARE(column(w.list(), 2), (QStringList{u"O'Brien 学校"_s, u"第一中学"_s}));

    // 清空 leaves no row picked: 修改 and 删除 follow.
    clickRow(w.list(), 2, u"O'Brien 学校"_s);
    click(&w, "btnClean");
    QVERIFY(edtName->text().isEmpty());
    QVERIFY(!child<QPushButton>(&w, "btnDelete")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "btnUpdate")->isEnabled());
    clickRow(w.list(), 2, u"O'Brien 学校"_s);
    click(&w, "btnDelete");
    // No answer was queued and the delete still goes through, as the success message shows. The
    // prompter records the question text with the name in quotes.
    QCOMPARE(m_fx->prompter.last(), u"确定要删除“O'Brien 学校”吗？"_s);
    QCOMPARE(w.message(), u"提示: 删除成功！"_s);
    QCOMPARE(column(w.list(), 2), (QStringList{u"第一中学"_s}));

    // A header click sorts; Esc hides, and showing again reloads.
    QVERIFY(Lists::InsertName(u"tb_School"_s, u"A 校"_s));
    QVERIFY(w.isVisible());
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    w.show();
    QCOMPARE(w.recordCount(), 2);
    // Sorting by the name column puts "A 校" first.
    w.list()->sortByColumn(2, Qt::AscendingOrder);
    QCOMPARE(column(w.list(), 2).first(), u"A 校"_s);
}

void TestMasterWindows::mainListRefresh_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<bool>("refreshes");
    // There is one row per configured catalogue. entryCombo maps the table to its combo on the
    // main entry page. `refreshes` says whether the config names a main combo to update.
    for (const CatalogueConfig &c : catalogueConfigs()) {
        static const QHash<QString, QString> entryCombo = {
            {u"tb_School"_s, u"cbbSchool"_s},       {u"tb_Grade"_s, u"cbbGrade"_s},
            {u"tb_Major"_s, u"cbbMajor"_s},         {u"tb_Teacher"_s, u"cbbTeacher"_s},
            {u"tb_Classtime"_s, u"cbbClasstime"_s}, {u"tb_Classroom"_s, u"cbbClassroom"_s},
            {u"tb_PayType"_s, u"cbbPayType"_s},     {u"tb_Accountant"_s, u"cbbAccountant"_s},
            {u"tb_ReCheck"_s, u"cbbRecheck"_s},     {u"tb_Cashier"_s, u"cbbCashier"_s},
            {u"tb_Remark"_s, u"cbbRemarkMain"_s},   {u"tb_ProductUnit"_s, QString()}};
        // Tables missing from the hash, and tb_ProductUnit, get an empty name, so mainListRefresh
        // skips the combo checks for them.
        QTest::newRow(qPrintable(c.table)) << c.table << entryCombo.value(c.table) << !c.mainCombo.isEmpty();
    }
}

void TestMasterWindows::mainListRefresh()
{
    QFETCH(QString, table);
    QFETCH(QString, combo);
    QFETCH(bool, refreshes);
    QVERIFY(Lists::InsertName(table, u"旧甲"_s));
    QVERIFY(Lists::InsertName(table, u"旧乙"_s));
    TfrmMain main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // child() takes a const char*, hence the Latin-1 conversion of the combo name.
    QComboBox *list = combo.isEmpty() ? nullptr : child<QComboBox>(main.entryPage(), combo.toLatin1().constData());
    if (list) {
        // The clerk picks the older name.
        list->setCurrentIndex(list->findText(u"旧甲"_s));
        QCOMPARE(list->currentText(), u"旧甲"_s);
    }
    TfrmCatalogue *w = main.showCatalogue(table);
    QVERIFY(w);
    // A second call returns the same window, not a new one.
    QCOMPARE(main.showCatalogue(table), w); // one window per catalogue
    child<QLineEdit>(w, "edtName")->setText(u"新名"_s);
    click(w, "btnAdd");
    if (!list)
        return;
    // The entry-page combo gains the new name only when the config names it for refreshing.
    QCOMPARE(list->findText(u"新名"_s) >= 0, refreshes);
    QCOMPARE(list->currentText(), u"旧甲"_s); // the choice stays while it is offered

    clickRow(w->list(), 2, u"旧甲"_s);
    click(w, "btnDelete");
    // Deleting 旧甲 removes it from the combo under the same rule.
    QCOMPARE(list->findText(u"旧甲"_s) < 0, refreshes);
    // An editable combo keeps its typed text, so the fallback to the newest name is only checked
    // for combos that are not editable.
    if (refreshes && !list->isEditable())
        QCOMPARE(list->currentText(), u"新名"_s); // gone: the newest name takes its place
}

void TestMasterWindows::buttonsAfterWriting_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("disables");
    // After an update, these four tables keep the changed row picked. All others clear the box and
    // the selection.
    const QStringList staying = {u"tb_Teacher"_s, u"tb_Classtime"_s, u"tb_PayType"_s, u"tb_Accountant"_s};
    for (const CatalogueConfig &c : catalogueConfigs())
        QTest::newRow(qPrintable(c.table)) << c.table << !staying.contains(c.table);
}

void TestMasterWindows::buttonsAfterWriting()
{
    QFETCH(QString, table);
    QFETCH(bool, disables);
    QVERIFY(Lists::InsertName(table, u"甲"_s));
    QVERIFY(Lists::InsertName(table, u"乙"_s));
    TfrmCatalogue w(*catalogueConfig(table));
    w.show();
    auto *btnUpdate = child<QPushButton>(&w, "btnUpdate");
    auto *btnDelete = child<QPushButton>(&w, "btnDelete");
    auto *edtName = child<QLineEdit>(&w, "edtName");
    QVERIFY(!btnUpdate->isEnabled());
    QVERIFY(!btnDelete->isEnabled());
    clickRow(w.list(), 2, u"甲"_s);
    QVERIFY(btnUpdate->isEnabled());
    // The spaces are trimmed on save, which is why the box shows 丙 when the row stays picked.
    edtName->setText(u" 丙 "_s);
    click(&w, "btnUpdate");
    // The buttons follow the box: either the changed row stays picked and shown, or the box
    // is empty and nothing is picked.
    QCOMPARE(btnUpdate->isEnabled(), !disables);
    QCOMPARE(btnDelete->isEnabled(), !disables);
    QCOMPARE(edtName->text(), disables ? QString() : u"丙"_s);

    // Deleting asks first; No deletes nothing.
    clickRow(w.list(), 2, u"乙"_s);
    // The queued No is used up by this ask. The next click finds the queue empty and goes ahead.
    m_fx->prompter.m_answers = {false};
    click(&w, "btnDelete");
    QCOMPARE(m_fx->prompter.lastKind(), u"ask"_s);
    QCOMPARE(m_fx->prompter.last(), u"确定要删除“乙”吗？"_s);
    QCOMPARE(w.recordCount(), 2);
    // Yes deletes, and the deleted row is no longer picked: a second 删除 cannot follow.
    click(&w, "btnDelete");
    QCOMPARE(w.message(), u"提示: 删除成功！"_s);
    QCOMPARE(w.recordCount(), 1);
    QVERIFY(!btnDelete->isEnabled());
    QVERIFY(!btnUpdate->isEnabled());
    QVERIFY(edtName->text().isEmpty());
    // Called without a row picked (as a shortcut could), they say so and change nothing.
    m_fx->prompter.clear();
    // The slots are called directly, as a shortcut could, with no row picked after the delete
    // above.
    w.btnDeleteClick();
    w.btnUpdateClick();
    QCOMPARE(w.message(), u"提示: 请先在列表中选择一行！"_s);
    // clear() came just before, so an empty last() shows no confirmation was asked.
    QVERIFY(m_fx->prompter.last().isEmpty());
    QCOMPARE(w.recordCount(), 1);
}

void TestMasterWindows::messageResets()
{
    TfrmCatalogue w(*catalogueConfig(u"tb_Remark"_s));
    w.show();
    child<QLineEdit>(&w, "edtName")->setText(u"x"_s);
    // Calling the timer slot by hand steps the hide countdown without waiting. These two ticks
    // come before the add and must not count.
    w.tmrAutoHideMsgTimer();
    w.tmrAutoHideMsgTimer();
    click(&w, "btnAdd"); // the countdown starts again
    // After the add, four ticks keep the message. The fifth restores the bare "提示", so the
    // countdown restarts at each message.
    for (int i = 0; i < 4; ++i) {
        w.tmrAutoHideMsgTimer();
        QCOMPARE(w.message(), u"提示: 增加成功！"_s);
    }
    w.tmrAutoHideMsgTimer();
    QCOMPARE(w.message(), u"提示"_s);
}

void TestMasterWindows::productPriceFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("two points") << u"1.2.3"_s << u"单价“1.2.3”不是数字。"_s;
    QTest::newRow("negative") << u"-5"_s << u"单价“-5”不能为负数。"_s;
    QTest::newRow("letters") << u"a1 b2"_s << u"单价“a1 b2”不是数字。"_s;
    // Fifteen nines is refused as too large, not as "not a number".
    QTest::newRow("fifteen nines") << u"999999999999999"_s << u"单价“999999999999999”太大。"_s;
}

void TestMasterWindows::productPriceFilter()
{
    // What is typed stays as typed; the save refuses it with the reason, adding nothing.
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    TfrmProduct w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const qsizetype before = Products::list().size();
    child<QLineEdit>(&w, "edtName")->setText(u"价格测试"_s);
    auto *edtPrice = child<QLineEdit>(&w, "edtPrice");
    edtPrice->clear();
    edtPrice->setFocus();
    // The text is typed key by key, so any input filter would act on it. The check proves none
    // drops or changes characters.
    QTest::keyClicks(edtPrice, typed);
    QCOMPARE(edtPrice->text(), typed);
    w.btnAddClick();
    QVERIFY2(w.message().endsWith(refusal), qPrintable(w.message()));
    QCOMPARE(edtPrice->text(), typed);
    // A refused price adds no product.
    QCOMPARE(Products::list().size(), before);
}

void TestMasterWindows::productSeries()
{
    // Seeding a unit and a remark gives the two combos something to offer.
    QVERIFY(Lists::InsertName(u"tb_ProductUnit"_s, u"节"_s));
    QVERIFY(Lists::InsertName(u"tb_Remark"_s, u"寒假班"_s));
    TfrmProduct w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *edtName = child<QLineEdit>(&w, "edtName");
    auto *edtCode = child<QLineEdit>(&w, "edtCode");
    auto *edtPrice = child<QLineEdit>(&w, "edtPrice");
    auto *unit = child<QComboBox>(&w, "cbbProductUnit");
    auto *remark = child<QComboBox>(&w, "cbbRemark");
    QCOMPARE(unit->currentText(), u"节"_s);
    // Text typed into the remark combo, not one of its items, must survive each add.
    remark->setEditText(u"暑假班"_s); // typed, not offered

    edtName->setFocus();
    const QList<QStringList> series = {{u"GQ"_s, u"钢琴课"_s, u"120"_s}, {u"HH"_s, u"画画课"_s, u"80.5"_s}};
    for (const QStringList &item : series) {
        // After each add, focus returns to the name box for the next item.
        QCOMPARE(QApplication::focusWidget(), edtName); // the next item starts at the name
        edtName->setText(item.at(1));
        edtCode->setText(item.at(0));
        // Selecting all first makes the typed price replace the "0" left by the previous add.
        edtPrice->selectAll();
        QTest::keyClicks(edtPrice, item.at(2));
        QTest::keyClick(edtPrice, Qt::Key_Return);
        QCOMPARE(w.message(), u"提示: 增加成功！"_s);
        QVERIFY(edtName->text().isEmpty());
        QVERIFY(edtCode->text().isEmpty());
        // The price resets to "0". Unit and remark keep their values for the next item of the
        // series.
        QCOMPARE(edtPrice->text(), u"0"_s);
        QCOMPARE(unit->currentText(), u"节"_s);
        QCOMPARE(remark->currentText(), u"暑假班"_s);
    }
    QCOMPARE(column(w.list(), 3), (QStringList{u"画画课"_s, u"钢琴课"_s}));
    // Prices show with two decimals, newest item first.
    QCOMPARE(column(w.list(), 5), (QStringList{u"80.50"_s, u"120.00"_s}));
    // The price sorts as a number.
    w.list()->sortByColumn(5, Qt::AscendingOrder);
    // As strings, "120.00" sorts before "80.50". The order stays 80.50 then 120.00, so the column
    // sorts by number.
    QCOMPARE(column(w.list(), 5), (QStringList{u"80.50"_s, u"120.00"_s}));

    // A pasted price that is not a number is refused with its reason.
    clickRow(w.list(), 3, u"钢琴课"_s);
    QCOMPARE(edtPrice->text(), u"120.00"_s);
    // setText lets a newline in, as a paste would, which typing could not.
    edtPrice->setText(u"12\n0"_s);
    click(&w, "btnUpdate");
    QVERIFY(w.message().startsWith(u"提示: 修改失败！"_s));
    QVERIFY(w.message().contains(u"不是数字"_s));
    // Products::list() is newest first, so index 1 is 钢琴课 and it keeps its old price.
    QCOMPARE(Products::list().at(1).Price, u"120.00"_s);
    edtPrice->setText(u"150"_s);
    click(&w, "btnUpdate");
    QCOMPARE(Products::list().at(1).Price, u"150.00"_s);
    // After a successful update nothing is picked, so 修改 is disabled.
    QVERIFY(!child<QPushButton>(&w, "btnUpdate")->isEnabled());
}

void TestMasterWindows::productPickedRow()
{
    QVERIFY(Products::add({QString(), u"A01"_s, u"钢琴课"_s, u"节"_s, u"25"_s, QString()}).ok);
    QVERIFY(Products::add({QString(), u"A02"_s, u"画画课"_s, u"节"_s, u"30"_s, QString()}).ok);
    TfrmProduct w;
    w.show();
    // Waiting for the window to be active makes sure the key events below reach it.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *edtName = child<QLineEdit>(&w, "edtName");
    auto *edtCode = child<QLineEdit>(&w, "edtCode");
    auto *btnUpdate = child<QPushButton>(&w, "btnUpdate");
    auto *btnDelete = child<QPushButton>(&w, "btnDelete");

    // Enter on the empty form adds nothing.
    edtName->setFocus();
    QTest::keyClick(edtName, Qt::Key_Return);
    QCOMPARE(w.message(), u"提示: 增加失败！ 收费项目不能为空。"_s);
    QCOMPARE(Products::list().size(), 2);

    // Keyboard only: move into the list, the arrow keys pick a row.
    w.list()->setFocus();
    // Row 0 is the newest item, 画画课. Down moves to row 1, 钢琴课, and picking it fills the form.
    w.list()->setCurrentIndex(w.list()->model()->index(0, 3));
    QTest::keyClick(w.list(), Qt::Key_Down);
    QCOMPARE(edtName->text(), u"钢琴课"_s);
    QVERIFY(btnUpdate->isEnabled() && btnDelete->isEnabled());
    // Tab leaves the list (on to the buttons) rather than walking its cells.
    QTest::keyClick(w.list(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w.list());
    QCOMPARE(edtName->text(), u"钢琴课"_s);
    // Hidden and shown again, the picked item still shows its own unit.
    w.hide();
    w.show();
    // After hide and show, the unit combo shows the picked item's own unit.
    QCOMPARE(child<QComboBox>(&w, "cbbProductUnit")->currentText(), u"节"_s);
    click(&w, "btnClean");
    QVERIFY(edtName->text().isEmpty());
    QVERIFY(!btnUpdate->isEnabled() && !btnDelete->isEnabled());

    // A name with a line break is refused, in the window as in the core.
    clickRow(w.list(), 3, u"钢琴课"_s);
    // A tab is refused with the same message as a line break.
    edtName->setText(u"钢琴\t课"_s);
    click(&w, "btnUpdate");
    QCOMPARE(w.message(), u"提示: 修改失败！ 收费项目含有换行符或其他控制字符。"_s);
    // The older item is last in the list and keeps its name.
    QCOMPARE(Products::list().last().ProductName, u"钢琴课"_s);

    // Deleting asks; after it nothing is picked, so neither 修改 nor a second 删除 can hit
    // the item that is now first.
    clickRow(w.list(), 3, u"钢琴课"_s);
    m_fx->prompter.m_answers = {false};
    click(&w, "btnDelete");
    QCOMPARE(m_fx->prompter.last(), u"确定要删除“钢琴课”吗？"_s);
    QCOMPARE(Products::list().size(), 2);
    btnDelete->setFocus(); // as after Tab: the focus must not fall from it onto the list
    click(&w, "btnDelete");
    QCOMPARE(w.message(), u"提示: 删除成功！"_s);
    QCOMPARE(Products::list().size(), 1);
    QVERIFY(edtName->text().isEmpty() && edtCode->text().isEmpty());
    QVERIFY(!btnUpdate->isEnabled() && !btnDelete->isEnabled());
    QCOMPARE(Products::list().first().ProductName, u"画画课"_s);

    // The same code and name as a stored item is refused.
    edtName->setText(u"画画课"_s);
    edtCode->setText(u"A02"_s);
    click(&w, "btnAdd");
    // A code and name pair that is already stored is refused with this message.
    QCOMPARE(w.message(), u"提示: 增加失败！ 【助记码+收费项目】的组合已存在！"_s);
    QCOMPARE(Products::list().size(), 1);
}

void TestMasterWindows::studentWindow()
{
    QVERIFY(Lists::InsertName(u"tb_School"_s, u"一中"_s));
    TfrmStudent w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // 序号, ID, the sixteen fields and the four balances.
    QCOMPARE(w.list()->model()->columnCount(), 22);
    QCOMPARE(w.list()->model()->headerData(21, Qt::Horizontal).toString(), u"欠费"_s);
    // The school combo starts on the only school in the table.
    QCOMPARE(child<QComboBox>(&w, "cbbSchool")->currentText(), u"一中"_s);
    // The first message uses a full-width colon and no text, unlike the "提示: " of later messages.
    QCOMPARE(w.message(), u"提示："_s);
    auto *no = child<QLineEdit>(&w, "edtStudentNO");
    auto *name = child<QLineEdit>(&w, "edtStudentName");

    // A name is needed.
    no->setText(u"S1"_s);
    click(&w, "btnAdd");
    QVERIFY(w.message().startsWith(u"提示: 增加失败！"_s));
    QCOMPARE(w.recordCount(), 0);

    name->setText(u"O'Hara"_s);
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(w.message(), u"提示: 增加成功！"_s);
    QCOMPARE(w.recordCount(), 1);
    // A successful add clears the number box.
    QVERIFY(no->text().isEmpty());

    // The same number and name again is refused; the same number with another name is not.
    no->setText(u"S1"_s);
    name->setText(u"O'Hara"_s);
    click(&w, "btnAdd");
    // A duplicate pair gets this message with no 增加失败 prefix.
    QCOMPARE(w.message(), u"提示: 【学生编号+学生姓名】的组合已存在！"_s);
    QCOMPARE(w.recordCount(), 1);
    name->setText(u"O'Neil"_s);
    click(&w, "btnAdd");
    QCOMPARE(w.recordCount(), 2);
    QCOMPARE(child<QGroupBox>(&w, "grpList")->title(), u"记录总数: 2"_s);

    // Column ColFirstField + 1 holds the student name. Picking by it fills the number, S1, and the
    // school.
    clickRow(w.list(), StudentListModel::ColFirstField + 1, u"O'Hara"_s);
    QCOMPARE(no->text(), u"S1"_s);
    QCOMPARE(child<QComboBox>(&w, "cbbSchool")->currentText(), u"一中"_s);
    child<QLineEdit>(&w, "edtAddress")->setText(u"人民路 1 号"_s);
    click(&w, "btnUpdate");
    QCOMPARE(w.message(), u"提示: 修改成功！"_s);
    QVERIFY(!child<QPushButton>(&w, "btnUpdate")->isEnabled());
    // The SQL doubles the quote inside the literal to match the name O'Hara.
    QCOMPARE(AppFixture::scalar(u"SELECT Address FROM tb_Student WHERE StudentName = 'O''Hara'"_s).toString(),
             u"人民路 1 号"_s);

    // 清空 leaves no student picked.
    clickRow(w.list(), StudentListModel::ColFirstField + 1, u"O'Neil"_s);
    click(&w, "btnClean");
    QVERIFY(!child<QPushButton>(&w, "btnDelete")->isEnabled());
    QVERIFY(!child<QPushButton>(&w, "btnUpdate")->isEnabled());

    // Deleting asks first.
    clickRow(w.list(), StudentListModel::ColFirstField + 1, u"O'Neil"_s);
    m_fx->prompter.m_answers = {false};
    click(&w, "btnDelete");
    // The question names the student by number and name. O'Neil was added with S1.
    QCOMPARE(m_fx->prompter.last(), u"确定要删除“S1 O'Neil”吗？"_s);
    QCOMPARE(w.recordCount(), 2);
    click(&w, "btnDelete");
    QCOMPARE(w.recordCount(), 1);
    QVERIFY(!child<QPushButton>(&w, "btnDelete")->isEnabled());

    // A pasted line break is refused; a number in other letter case is the same student.
    no->setText(u"s1"_s);
    name->setText(u"O'Hara"_s);
    click(&w, "btnAdd");
    QCOMPARE(w.message(), u"提示: 【学生编号+学生姓名】的组合已存在！"_s);
    child<QLineEdit>(&w, "edtAddress")->setText(u"人民路\n1 号"_s);
    // The name changes so that no duplicate clash occurs, leaving the address with a line break as
    // the only reason to refuse.
    name->setText(u"O'Brien"_s);
    click(&w, "btnAdd");
    QCOMPARE(w.message(), u"提示: 增加失败！ 现在住址含有换行符或其他控制字符。"_s);
    QCOMPARE(w.recordCount(), 1);
    // The file name puts the date in with a zero-padded month and day.
    QCOMPARE(w.exportFileName(QDate(2017, 3, 5)), u"学生信息(统计时间2017年03月05日)"_s);
}

void TestMasterWindows::studentSearch()
{
    // Four students are added with no numbers. The fourth, "100%", tests the literal %.
    for (const QString &n : {u"张三"_s, u"张四"_s, u"李四"_s, u"100%"_s})
        QVERIFY(Students::add(named(QString(), n)).ok);
    TfrmStudent w;
    w.show();
    auto *keyword = child<QLineEdit>(&w, "edtKeyword");
    auto *caption = child<QGroupBox>(&w, "grpList");
    QCOMPARE(caption->title(), u"记录总数: 4"_s);
    // Each change to the keyword filters the list at once. The caption switches to 结果总数 while a
    // search applies.
    keyword->insert(u"张"_s);
    QCOMPARE(caption->title(), u"结果总数: 2"_s);
    keyword->insert(u"四"_s);
    QCOMPARE(caption->title(), u"结果总数: 1"_s);
    QCOMPARE(column(w.list(), StudentListModel::ColFirstField + 1), QStringList{u"张四"_s});
    keyword->clear();
    // Even after the keyword is cleared, the caption keeps the 结果总数 form, and it shows all four
    // rows.
    QCOMPARE(caption->title(), u"结果总数: 4"_s);
    QTest::keyClicks(keyword, u"%"_s);
    QCOMPARE(caption->title(), u"结果总数: 1"_s);
    // Refresh brings the caption back to 记录总数.
    click(&w, "btnRefreshStudent");
    QCOMPARE(caption->title(), u"记录总数: 4"_s);
    QCOMPARE(w.message(), u"提示: 刷新成功！"_s);
}

void TestMasterWindows::exportImportRoundTrip()
{
    // These values must come back as text unchanged: a leading zero, a formula-like "=1+1", a
    // leading "+", an empty address and "%_".
    const QList<QStringList> people = {
        {u"0012"_s, u"张三"_s, u"13800138000"_s, u"O'Brien"_s, u"一中"_s},
        {u"S-2"_s, u"=1+1"_s, u"+86 21"_s, QString(), u"%_"_s}};
    for (const QStringList &p : people) {
        TStudent s;
        s.StudentNO = p.at(0);
        s.StudentName = p.at(1);
        s.StudentPhone = p.at(2);
        s.Address = p.at(3);
        s.School = p.at(4);
        s.Classroom = u"二楼 201"_s;
        QVERIFY(Students::add(s).ok);
    }
    StudentListModel listed;
    QVERIFY(listed.setSearch(QString()));
    // This snapshot of both rows, taken before export, is what the import must reproduce.
    const QList<QStringList> before = {listed.student(0)->values(), listed.student(1)->values()};

    TfrmStudent w;
    w.show();
    const QString path = m_fx->path(u"students"_s);
    // The queued path answers the save dialog. The export adds ".xlsx" to it.
    m_fx->prompter.m_files = {path};
    click(&w, "btn1");
    QCOMPARE(m_fx->prompter.last(), u"导出成功！"_s);
    QVERIFY(QFile::exists(path + u".xlsx"_s));

    // Emptying the table with raw SQL lets the import add both rows back.
    AppFixture::exec(u"DELETE FROM tb_Student"_s);
    // No to the plan imports nothing and says so.
    m_fx->prompter.m_files = {path + u".xlsx"_s};
    // Answering No to the import plan imports nothing.
    m_fx->prompter.m_answers = {false};
    click(&w, "btnImportExcel");
    QCOMPARE(m_fx->prompter.last(), u"没有导入任何一行。"_s);
    QCOMPARE(AppFixture::scalar(u"SELECT count(*) FROM tb_Student"_s).toInt(), 0);
    m_fx->prompter.m_files = {path + u".xlsx"_s};
    m_fx->prompter.m_answers = {true};
    click(&w, "btnImportExcel");
    QCOMPARE(m_fx->prompter.last(), u"导入成功！共增加 2 行。"_s);
    QCOMPARE(w.recordCount(), 2);
    StudentListModel after;
    QVERIFY(after.setSearch(QString()));
    // The export lists newest first, so the import stores them the other way round.
    QCOMPARE(after.student(0)->values(), before.at(1));
    QCOMPARE(after.student(1)->values(), before.at(0));

    // Importing the same file again adds nothing and asks nothing.
    m_fx->prompter.clear();
    m_fx->prompter.m_files = {path + u".xlsx"_s};
    // No answer is queued. lastKind() being "hint" shows no question was asked when nothing was
    // new.
    click(&w, "btnImportExcel");
    QCOMPARE(m_fx->prompter.lastKind(), u"hint"_s);
    QCOMPARE(w.recordCount(), 2);
}

// QTEST_MAIN builds a full application object, which the widgets need.
QTEST_MAIN(TestMasterWindows)
#include "tst_masterwindows.moc"
