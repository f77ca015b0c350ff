/*
 * Drives the receipt entry page of the main window end to end with Qt Test. Before each test slot,
 * init creates a fresh AppFixture and TfrmMain, seeded with three products, two pay types, one
 * accountant and numbering settings that make the first receipt number A0001. Each slot then types
 * into the item grid, clicks the page's buttons or presses keys, and checks the grid cells, the
 * total fields, the prompter's recorded messages and the rows the save wrote. The private helpers
 * find widgets by object name, open grid cells the way a clerk would, and fill lines without
 * opening editors. Data-driven slots pair with a _data function whose rows each run the test once.
 */
#include "appfixture.h"
#include "audit.h"
#include "buttonenter.h"
#include "dayclose.h"
#include "entrypage.h"
#include "frmmain.h"
#include "frmreceiptno.h"
#include "itemgrid.h"
#include "language.h"
#include "numbering.h"
#include "qtprompter.h"
#include "receipts.h"
#include "settings.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

// The test object. QTest runs its private slots in declaration order, with init before and cleanup
// after every one, so each slot starts from the same seeded page.
class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    // Builds the state each test starts from. The main window is created only after the settings
    // and rows exist, so anything it reads while being built already sees them.
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        // Prefix A, no date part and begin number 0001 combine into the first receipt number A0001
        // that the tests expect. The begin number is what GetReceiptBeginNum reports, and it
        // becomes 0002 after a new receipt is stored.
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QStringLiteral("A"));
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QStringLiteral("0"));
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), QStringLiteral("0001"));
        // The current-time box starts unticked; correctionThenNewReceiptsTakeTheClock ticks it
        // itself when it needs it.
        IniWriteBool(Settings::main(), QStringLiteral("UpdateCurTime"), false);
        // Three products with codes A01, B02 and C03. Typing "a0" in a code cell matches only A01,
        // giving one lookup row, and "c0" matches only C03. B02's price of 1234.50 exercises the
        // digit columns and the capital total.
        for (const auto &[code, name, price] : {std::tuple{"A01", "钢琴课", "25.00"}, std::tuple{"B02", "教材费", "1234.50"},
                                                std::tuple{"C03", "报名费", "100"}})
            AppFixture::exec(QStringLiteral("INSERT INTO tb_Product (Code, ProductName, ProductUnit, Price, Remark) "
                                            "VALUES (:c, :n, '节', :p, '')"),
                             {{QStringLiteral("c"), QString::fromUtf8(code)}, {QStringLiteral("n"), QString::fromUtf8(name)},
                              {QStringLiteral("p"), QString::fromUtf8(price)}});
        // The pay types are inserted in this order, so the second one is the newest entry, which
        // paymentAndStaffStartAsLastStored expects to be chosen at first.
        for (const char *pay : {"现金", "微信支付"})
            AppFixture::exec(QStringLiteral("INSERT INTO tb_PayType (Name) VALUES (:n)"), {{QStringLiteral("n"), QString::fromUtf8(pay)}});
        // The only accountant, which the payment test expects to find chosen after a save.
        AppFixture::exec(QStringLiteral("INSERT INTO tb_Accountant (Name) VALUES ('李会计')"));
        m_main = std::make_unique<TfrmMain>();
        m_main->show();
        // Waits until the window is shown, so that key clicks and focus checks reach real widgets.
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        // These pointers belong to the window. Any test that rebuilds m_main must fetch them
        // again.
        m_page = m_main->entryPage();
        m_grid = m_page->grid();
    }
    // Destroys in the reverse order of creation: the window goes before the fixture that was
    // created ahead of it.
    void cleanup()
    {
        m_main.reset();
        m_fx.reset();
    }

    // Walks through a clerk's first line. A partial code shows a one-row lookup, and Enter takes
    // the match and fills code, name, quantity 1 and amount. The cursor then lands on the
    // quantity.
    void codeAndEnterFillsLine()
    {
        openCell(0, ItemGrid::ColCode);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClicks(editor, QStringLiteral("a0"));
        QVERIFY(m_grid->lookupVisible());
        // "a0" is a prefix of A01 only, ignoring case, so exactly one row is offered.
        QCOMPARE(m_grid->lookup()->rowCount(), 1);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(cell(0, ItemGrid::ColCode), QStringLiteral("A01"));
        QCOMPARE(cell(0, ItemGrid::ColName), QStringLiteral("钢琴课"));
        QCOMPARE(cell(0, ItemGrid::ColNum), QStringLiteral("1"));
        QCOMPARE(cell(0, ItemGrid::ColAmount), QStringLiteral("25.00"));
        QVERIFY(!m_grid->lookupVisible());
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("25.00"));

        // The cursor is on the quantity now: typing 3 gives 75.00 and the capitals follow.
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColNum));
        QWidget *qty = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(qty));
        // Ctrl+A selects the editor's 1 so the typed 3 replaces it: 3 × 25.00 = 75.00.
        QTest::keyClick(qty, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(qty, QStringLiteral("3"));
        QCOMPARE(cell(0, ItemGrid::ColAmount), QStringLiteral("75.00"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("75.00"));
        // The capital text for 75.00 spells the tens and units digits and then both fraction
        // places, even when they are zero.
        QCOMPARE(text("edtTotalMoneyBig"), QStringLiteral("柒拾伍元零角零分"));

        // Enter finishes the line; the next code is typed at once.
        QTest::keyClick(qty, Qt::Key_Return);
        QCOMPARE(m_grid->currentRow(), 1);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColCode));
        QWidget *code2 = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(code2));
        QTest::keyClicks(code2, QStringLiteral("c0"));
        QTest::keyClick(code2, Qt::Key_Return);
        QCOMPARE(cell(1, ItemGrid::ColName), QStringLiteral("报名费"));
        // The lines add up: 75.00 + 100.00 = 175.00.
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("175.00"));
    }

    // A code with no match offers an empty lookup. Enter then only closes it and fills nothing, so
    // the amount stays blank.
    void unmatchedCodeEnterOnlyCloses()
    {
        openCell(0, ItemGrid::ColCode);
        QWidget *editor = QApplication::focusWidget();
        QTest::keyClicks(editor, QStringLiteral("zzz"));
        QCOMPARE(m_grid->lookup()->rowCount(), 0);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!m_grid->lookupVisible());
        QVERIFY(cell(0, ItemGrid::ColAmount).isEmpty());
    }

    // Lines are filled in rows 0, 2 and 4, with blank rows between them. The save must number the
    // detail rows 1, 2 and 3, not by their grid position.
    void savesLinesWithoutGaps()
    {
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("2"), QStringLiteral("25.00"));
        fillLine(2, QStringLiteral("B02"), QStringLiteral("教材费"), QStringLiteral("1"), QStringLiteral("1234.50"));
        fillLine(4, QStringLiteral("C03"), QStringLiteral("报名费"), QStringLiteral("1"), QStringLiteral("100.00"));
        combo("cbbStudentName")->setEditText(QStringLiteral("张三"));
        edit("edtStudentNO")->setText(QStringLiteral("S001"));
        // 2 × 25.00 + 1234.50 + 100.00 = 1384.50.
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("1384.50"));
        click("btnOnlyAdd");

        // Detail rows are read in insertion order. "index" is quoted because it is an SQL keyword.
        QCOMPARE(AppFixture::joined(QStringLiteral("SELECT \"index\" FROM tb_ReceiptDetail WHERE ReceiptNO = 'A0001' ORDER BY ID")),
                 QStringLiteral("1,2,3"));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'A0001'")).toDouble(), 1384.5);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT SubTotal1 || SubTotal2 || SubTotal3 || SubTotal4 || SubTotal5 || SubTotal6 || SubTotal7 || '|' || SubTotal8 || SubTotal9 "
                                                   "FROM tb_ReceiptDetail WHERE ReceiptNO = 'A0001' AND \"index\" = 2")).toString(),
                 QStringLiteral("054321￥|"));
        // The page is ready for the next receipt.
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("A0002"));
        // The begin number has advanced, so the next receipt shown is A0002.
        QCOMPARE(GetReceiptBeginNum(), QStringLiteral("0002"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("0.00"));
        QVERIFY(cell(0, ItemGrid::ColCode).isEmpty());
        QCOMPARE(combo("cbbStudentName")->currentText(), QString());
        // A normal save shows no message through the prompter.
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
    }

    // Reads TotalBig9 down to TotalBig1 for a total of 1234.50. The three highest places are
    // empty, then come the capitals for 1, 2, 3, 4, 5 and 0. So TotalBig1 holds the fen and
    // TotalBig6 the thousands, and unlike the line digits no slot holds a currency sign.
    void totalDigits()
    {
        fillLine(0, QStringLiteral("B02"), QStringLiteral("教材费"), QStringLiteral("1"), QStringLiteral("1234.50"));
        click("btnOnlyAdd");
        const QStringList expected = {QString(), QString(), QString(), QStringLiteral("壹"), QStringLiteral("贰"),
                                      QStringLiteral("叁"), QStringLiteral("肆"), QStringLiteral("伍"), QStringLiteral("零")};
        QStringList stored;
        for (int i = 9; i >= 1; --i)
            stored << AppFixture::scalar(QStringLiteral("SELECT TotalBig%1 FROM tb_ReceiptMain").arg(i)).toString();
        QCOMPARE(stored, expected);
        // TotalBig holds the whole capital text of the total, from the thousands down to the fen.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT TotalBig FROM tb_ReceiptMain")).toString(),
                 QStringLiteral("壹仟贰佰叁拾肆元伍角零分"));
    }

    // Numbers already taken are skipped on save. 'a0001' differs from A0001 only in case and still
    // counts as taken, and A0002 is taken too. So the receipt is stored as A0003 and the page
    // offers A0004 next.
    void takenNumberIsReplaced()
    {
        AppFixture::exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, Total) VALUES ('a0001', 5)"));
        AppFixture::exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, Total) VALUES ('A0002', 6)"));
        edit("edtReceiptNO")->setText(QStringLiteral("A0001"));
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        click("btnOnlyAdd");
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'A0003'")).toDouble(), 25.0);
        // The older receipt that held the number is left as it was.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'a0001'")).toDouble(), 5.0);
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("A0004"));
    }

    // Saves twice with the same new student, whose name contains an apostrophe. The register must
    // gain the student only once, while both receipts are stored.
    void newStudentRegisteredOnce()
    {
        for (int i = 0; i < 2; ++i) {
            fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
            combo("cbbStudentName")->setEditText(QStringLiteral("O'Brien"));
            edit("edtStudentNO")->setText(QStringLiteral("S9"));
            edit("edtStudentPhone")->setText(QStringLiteral("13800000000"));
            click("btnOnlyAdd");
        }
        // The name is bound as a parameter, so its apostrophe needs no quoting in the check
        // itself.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_Student WHERE StudentName = :n"),
                                    {{QStringLiteral("n"), QStringLiteral("O'Brien")}}).toInt(), 1);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 2);

        // Picking the name fills the particulars from the register.
        m_page->bindAllCombos();
        QComboBox *names = combo("cbbStudentName");
        QCOMPARE(names->itemText(0), QStringLiteral("O'Brien"));
        names->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, because Qt sends that signal only for user
        // choices. The test emits it to run the page's fill-in.
        emit names->activated(0);
        QCOMPARE(text("edtStudentPhone"), QStringLiteral("13800000000"));
    }

    void failingLineStoresNothing_data()
    {
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("amount"); // left behind in the line, or none
        QTest::newRow("no quantity, an old amount") << QString() << QStringLiteral("5.00");
        // No amount can be computed: the line is still refused, not left out.
        QTest::newRow("quantity ., no amount") << QStringLiteral(".") << QString();
        QTest::newRow("quantity -, no amount") << QStringLiteral("-") << QString();
    }
    void failingLineStoresNothing()
    {
        QFETCH(QString, num);
        QFETCH(QString, amount);
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        // The bad quantity goes in through fillLine. The amount cell is then overwritten, so each
        // row controls what amount is left beside that quantity.
        fillLine(1, QStringLiteral("X"), QStringLiteral("坏行"), num, QStringLiteral("5.00"));
        m_grid->item(1, ItemGrid::ColAmount)->setText(amount);
        combo("cbbStudentName")->setEditText(QStringLiteral("李四"));
        click("btnOnlyAdd");
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
        QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("第2行")), qPrintable(m_fx->prompter.last()));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptDetail")).toInt(), 0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_Student")).toInt(), 0);
        QCOMPARE(GetReceiptBeginNum(), QStringLiteral("0001"));
        // The page keeps what the clerk typed.
        QCOMPARE(cell(0, ItemGrid::ColCode), QStringLiteral("A01"));
        QCOMPARE(combo("cbbStudentName")->currentText(), QStringLiteral("李四"));
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("A0001"));
    }

    // Clean empties the student, the remark, the lines and the totals, but keeps the pay type,
    // receipt number and date the clerk set.
    void cleanKeepsHeading()
    {
        combo("cbbPayType")->setCurrentIndex(1);
        edit("edtReceiptNO")->setText(QStringLiteral("A0777"));
        m_main->findChild<QDateEdit *>(QStringLiteral("edtReceiptDate"))->setDate(QDate(2020, 1, 2));
        combo("cbbStudentName")->setEditText(QStringLiteral("王五"));
        combo("cbbRemarkMain")->setEditText(QStringLiteral("分期"));
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        click("btnClean");
        QCOMPARE(combo("cbbPayType")->currentIndex(), 1);
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("A0777"));
        QCOMPARE(m_main->findChild<QDateEdit *>(QStringLiteral("edtReceiptDate"))->date(), QDate(2020, 1, 2));
        QVERIFY(combo("cbbStudentName")->currentText().isEmpty());
        QVERIFY(combo("cbbRemarkMain")->currentText().isEmpty());
        QVERIFY(cell(0, ItemGrid::ColCode).isEmpty());
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("0.00"));
        // Even a zero total in capitals shows all three units.
        QCOMPARE(text("edtTotalMoneyBig"), QStringLiteral("零元零角零分"));
    }

    // Loads a stored receipt, changes its quantity to 4 and saves through the edit button. The
    // receipt is replaced rather than duplicated, with 4 × 25.00 = 100.00. A remark that is not in
    // the list survives both loading and saving.
    void editReplacesLoadedReceipt()
    {
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        combo("cbbRemarkMain")->setEditText(QStringLiteral("不在列表中的备注"));
        click("btnOnlyAdd");
        const auto stored = ReceiptStore::load(QStringLiteral("A0001"));
        QVERIFY(stored);
        m_page->loadReceipt(*stored);
        QVERIFY(m_main->findChild<QPushButton *>(QStringLiteral("btnEdit"))->isEnabled());
        QCOMPARE(combo("cbbRemarkMain")->currentText(), QStringLiteral("不在列表中的备注"));
        QCOMPARE(cell(0, ItemGrid::ColAmount), QStringLiteral("25.00"));
        m_grid->item(0, ItemGrid::ColNum)->setText(QStringLiteral("4"));
        // The quantity cell is made current before UpdateLineAmountAndTotal runs, the same order
        // fillLine uses when it sets a quantity.
        m_grid->setCurrentCell(0, ItemGrid::ColNum);
        m_grid->UpdateLineAmountAndTotal();
        click("btnEdit");
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 1);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'A0001'")).toDouble(), 100.0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Remark FROM tb_ReceiptMain")).toString(), QStringLiteral("不在列表中的备注"));
        QCOMPARE(GetReceiptBeginNum(), QStringLiteral("0002")); // an edit does not advance
        // After a successful edit the button is disabled again, so clicking it does nothing until
        // another receipt is loaded.
        QVERIFY(!m_main->findChild<QPushButton *>(QStringLiteral("btnEdit"))->isEnabled());
    }


    // A half-typed number is normal while typing: no message box opens from inside the
    // editor's key handling (a modal box there once left the page to crash at the next
    // key), the amount follows what can be read, and the save names the line.
    void halfTypedNumbers_data()
    {
        // column picks the quantity or price cell, and typed is what goes into it. amount is what
        // both the line and the total must show, and savable says whether the save accepts the
        // line.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("savable");
        // The quantity is 1 before typing. "." and "-" read as no number, so the amount stays at
        // 25.00. "1." reads as 1, and ".5" as 0.5, which gives 12.50.
        QTest::newRow("quantity .") << int(ItemGrid::ColNum) << QStringLiteral(".") << QStringLiteral("25.00") << false;
        QTest::newRow("quantity -") << int(ItemGrid::ColNum) << QStringLiteral("-") << QStringLiteral("25.00") << false;
        QTest::newRow("quantity 1.") << int(ItemGrid::ColNum) << QStringLiteral("1.") << QStringLiteral("25.00") << true;
        QTest::newRow("quantity .5") << int(ItemGrid::ColNum) << QStringLiteral(".5") << QStringLiteral("12.50") << true;
        // The price is 25.00 before typing. ".", "-" and "-." read as no number and leave the
        // amount at 25.00.
        QTest::newRow("price .") << int(ItemGrid::ColPrice) << QStringLiteral(".") << QStringLiteral("25.00") << false;
        QTest::newRow("price -") << int(ItemGrid::ColPrice) << QStringLiteral("-") << QStringLiteral("25.00") << false;
        QTest::newRow("price -.") << int(ItemGrid::ColPrice) << QStringLiteral("-.") << QStringLiteral("25.00") << false;
    }
    void halfTypedNumbers()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, amount);
        QFETCH(bool, savable);
        // Real message boxes, each closed by the clock and counted.
        QtPrompter boxes;
        // Real boxes replace the page's prompter for the typing part only. The fixture's recorder
        // is put back before the save so the save's message can be read.
        setPrompter(&boxes);
        int shown = 0;
        QTimer closer;
        // Every 20 ms any open modal widget is counted and closed. A box opened during typing
        // would then show up in shown instead of blocking the test.
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&shown] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++shown;
                modal->close();
            }
        });
        closer.start();

        takeFirstMatch(QStringLiteral("a0"));
        openCell(0, column);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        // Ctrl+A selects the cell's current value so that typed replaces it whole.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, typed);
        // The editor keeps the half-typed text exactly as it was typed.
        QCOMPARE(static_cast<QLineEdit *>(editor)->text(), typed);
        QCOMPARE(cell(0, ItemGrid::ColAmount), amount);
        QCOMPARE(text("edtTotalMoney"), amount);
        // The capital total always has some text, even when the typed value cannot be read.
        QVERIFY(!text("edtTotalMoneyBig").isEmpty());
        QCOMPARE(shown, 0);

        // The page goes on: the next keys land in the student's name.
        QLineEdit *name = combo("cbbStudentName")->lineEdit();
        // Clicking into the student name must still work after the half-typed entry, and the z
        // must arrive there.
        QTest::mouseClick(name, Qt::LeftButton);
        QTest::keyClicks(name, QStringLiteral("z"));
        QCOMPARE(name->text(), QStringLiteral("z"));
        QCOMPARE(shown, 0);
        closer.stop();
        setPrompter(&m_fx->prompter);

        click("btnOnlyAdd");
        if (savable) {
            QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain")).toDouble(), amount.toDouble());
        } else {
            QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("第1行")), qPrintable(m_fx->prompter.last()));
            QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 0);
        }
    }

    void correctionThenNewReceiptsTakeTheClock_data()
    {
        // Both ways of leaving a loaded receipt, clean and edit, must turn the clock back on.
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("清空") << QStringLiteral("btnClean");
        QTest::newRow("修改") << QStringLiteral("btnEdit");
    }
    void correctionThenNewReceiptsTakeTheClock()
    {
        QFETCH(QString, leaveBy);
        // A receipt with a fixed past time and one line. Loading it should untick the current-time
        // box and show the receipt's own date.
        AppFixture::addReceipt(QStringLiteral("B0009"), QStringLiteral("2020-01-02 03:04:05"));
        AppFixture::insert(QStringLiteral("tb_ReceiptDetail"), {{QStringLiteral("ReceiptNO"), QStringLiteral("B0009")},
                                                                {QStringLiteral("Num"), QStringLiteral("1")},
                                                                {QStringLiteral("Price"), QStringLiteral("5.00")},
                                                                {QStringLiteral("SubTotal"), QStringLiteral("5.00")}});
        auto *clock = m_main->findChild<QCheckBox *>(QStringLiteral("chkUpdateCurTime"));
        auto *date = m_main->findChild<QDateEdit *>(QStringLiteral("edtReceiptDate"));
        // Ticked first, so the test can see loading untick it.
        clock->setChecked(true);
        m_page->loadReceipt(*ReceiptStore::load(QStringLiteral("B0009")));
        QVERIFY(!clock->isChecked());
        QCOMPARE(date->date(), QDate(2020, 1, 2));

        // Leaves by the row's button; the object name is converted to the char pointer that click
        // expects.
        click(leaveBy.toLatin1().constData());
        // After leaving, the box is ticked again and the date is today's, so the next new receipt
        // takes the current date.
        QVERIFY(clock->isChecked());
        QCOMPARE(date->date(), QDate::currentDate());
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        click("btnOnlyAdd");
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
        // The first ten characters of the stored ReceiptDate are its yyyy-MM-dd date.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT substr(ReceiptDate, 1, 10) FROM tb_ReceiptMain WHERE ReceiptNO = 'A0001'")).toString(),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // After clean, the edit button is off, and btnEditClick returns an empty result without
    // storing anything. A loaded receipt then makes the add button ask before storing.
    void cleanEndsTheCorrection()
    {
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        click("btnOnlyAdd");
        auto *btnEdit = m_main->findChild<QPushButton *>(QStringLiteral("btnEdit"));
        m_page->loadReceipt(*ReceiptStore::load(QStringLiteral("A0001")));
        QVERIFY(btnEdit->isEnabled());
        click("btnClean");
        QVERIFY(!btnEdit->isEnabled());
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("3"), QStringLiteral("25.00"));
        // An empty return means nothing was stored, which the unchanged count confirms.
        QVERIFY(m_page->btnEditClick().isEmpty());
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 1);

        // 新增 on a loaded receipt asks first; No stores nothing, Yes a new receipt.
        m_page->loadReceipt(*ReceiptStore::load(QStringLiteral("A0001")));
        m_fx->prompter.clear();
        // The recorder answers the first question with No and the second with Yes.
        m_fx->prompter.m_answers = {false, true};
        click("btnOnlyAdd");
        // After No, the question has been asked and nothing is stored.
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("ask"));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 1);
        click("btnOnlyAdd");
        // After Yes, a second receipt is stored and the page is no longer correcting.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 2);
        QVERIFY(!btnEdit->isEnabled());
    }

    void enterInHeadingPressesTheDefaultButton()
    {
        // The window's handler for printRequested is cut off so no printing starts. The spy still
        // counts each emission.
        QObject::disconnect(m_page, &ReceiptEntryPage::printRequested, m_main.get(), nullptr);
        QSignalSpy prints(m_page, &ReceiptEntryPage::printRequested);
        // In the item grid Enter keeps its own flow and stores nothing.
        takeFirstMatch(QStringLiteral("a0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(m_grid->currentRow(), 1);
        QTest::keyClick(m_grid, Qt::Key_Escape);
        QTest::keyClick(m_grid, Qt::Key_Return);
        QCOMPARE(prints.count(), 0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 0);

        QLineEdit *no = edit("edtStudentNO");
        no->setFocus();
        no->setText(QStringLiteral("S7"));
        // Enter in a heading field presses the default button. It stores the receipt and asks to
        // print it under its number, A0001.
        QTest::keyClick(no, Qt::Key_Return);
        QCOMPARE(prints.count(), 1);
        QCOMPARE(prints.at(0).at(0).toString(), QStringLiteral("A0001"));
        // The line taken in the grid above is stored together with the student number just typed.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT StudentNO FROM tb_ReceiptMain")).toString(), QStringLiteral("S7"));

        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        QLineEdit *name = combo("cbbStudentName")->lineEdit();
        name->setFocus();
        name->insert(QStringLiteral("李四"));
        // Keypad Enter counts as Enter too.
        QTest::keyClick(name, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(prints.count(), 2);

        // A field entered by Tab has its text selected: the first Enter already stores.
        pressFocusedButtonOnEnter(QCoreApplication::instance());
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        // The name is added to the list so the combo's completer knows it. With the text selected,
        // a single Enter must still store.
        combo("cbbStudentName")->addItem(QStringLiteral("李四")); // a name the completer knows
        name->setText(QStringLiteral("李四"));
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(prints.count(), 3);
    }

    void pastedLineBreaksBecomeBlanks()
    {
        // Clipboard text with a CR LF pair and a tab. Each break becomes one blank, so "No.A-12
        // 34\r\nzz\t1" pastes as "No.A-12 34 zz 1".
        QGuiApplication::clipboard()->setText(QStringLiteral("No.A-12 34\r\nzz\t1"));
        QLineEdit *number = edit("edtReceiptNO");
        number->clear();
        number->setFocus();
        QTest::keySequence(number, QKeySequence::Paste);
        QCOMPARE(number->text(), QStringLiteral("No.A-12 34 zz 1"));

        openCell(0, ItemGrid::ColName);
        auto *itemName = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(itemName);
        QGuiApplication::clipboard()->setText(QStringLiteral("钢琴\n课"));
        QTest::keySequence(itemName, QKeySequence::Paste);
        QCOMPARE(itemName->text(), QStringLiteral("钢琴 课"));
        // Clearing the current cell ends the edit, after which the pasted name is in the item
        // itself.
        m_grid->setCurrentCell(-1, -1);
        QCOMPARE(cell(0, ItemGrid::ColName), QStringLiteral("钢琴 课"));

        // Price and quantity are set in the same order fillLine uses, so the line gets an amount
        // and the save accepts it.
        m_grid->item(0, ItemGrid::ColPrice)->setText(QStringLiteral("25.00"));
        m_grid->setCurrentCell(0, ItemGrid::ColNum);
        m_grid->item(0, ItemGrid::ColNum)->setText(QStringLiteral("1"));
        m_grid->setCurrentCell(-1, -1);
        click("btnOnlyAdd");
        // The pasted number, blanks included, is stored as the receipt number.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain")).toString(), QStringLiteral("No.A-12 34 zz 1"));
    }

    void hugeAmountsAreRefusedNamingTheLine()
    {
        takeFirstMatch(QStringLiteral("a0"));
        openCell(0, ItemGrid::ColPrice);
        auto *price = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(price);
        QTest::keyClick(price, Qt::Key_A, Qt::ControlModifier);
        const QString nines(14, QLatin1Char('9'));
        QTest::keyClicks(price, nines);
        QCOMPARE(price->text(), nines); // kept as typed, not cut to fit
        QTest::keyClick(price, Qt::Key_Return);
        QCOMPARE(cell(0, ItemGrid::ColPrice), nines);
        click("btnOnlyAdd");
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
        QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("第1行的单价")) && m_fx->prompter.last().contains(QStringLiteral("过大")),
                 qPrintable(m_fx->prompter.last()));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 0);

        // A total the grid can show is shown whole.
        click("btnClean");
        // Two lines at 9999999999999.99 sum to 19999999999999.98. The total field must show that
        // whole and fit it with 4 pixels to spare.
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("9999999999999.99"));
        fillLine(1, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("9999999999999.99"));
        QLineEdit *total = edit("edtTotalMoney");
        QCOMPARE(total->text(), QStringLiteral("19999999999999.98"));
        QVERIFY(total->fontMetrics().horizontalAdvance(total->text()) < total->contentsRect().width() - 4);
        m_fx->prompter.clear();
        click("btnOnlyAdd");
        QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("第1行的金额")), qPrintable(m_fx->prompter.last()));
    }

    // An empty page is refused with the no-items error. The number field keeps its text, the
    // numbering stays at 0001, and no student is registered.
    void emptyPageStoresNothing()
    {
        const QString number = text("edtReceiptNO");
        click("btnOnlyAdd");
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
        QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("没有填写任何收费项目")), qPrintable(m_fx->prompter.last()));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_Student")).toInt(), 0);
        QCOMPARE(GetReceiptBeginNum(), QStringLiteral("0001"));
        QCOMPARE(text("edtReceiptNO"), number);
    }

    // setText() on a button drops the shortcut set on it; every language keeps them,
    // one whose text holds an "&" too.
    void shortcutsSurviveTranslation_data()
    {
        // language is the CurrentLanguage setting. file is written as that language's file when it
        // is not empty. caption is what the add-and-print button must show.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("file"); // empty: the shipped file
        QTest::addColumn<QString>("caption");
        QTest::newRow("English") << QStringLiteral("English") << QByteArray() << QStringLiteral("Add and print");
        // A translation file with an "&" in one caption and "&&" in the other. The expected
        // caption doubles every "&" of the translation, so the ampersands are shown literally
        // rather than taken as mnemonics.
        QTest::newRow("ampersands") << QStringLiteral("Amp") << QByteArray("[Translations]\r\n新增=&Add\r\n新增并打印=Add && print\r\n")
                                    << QStringLiteral("Add &&&& print");
    }
    void shortcutsSurviveTranslation()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, file);
        QFETCH(QString, caption);
        // The window is destroyed first so the new one is built under the language set below.
        m_main.reset();
        if (!file.isEmpty()) {
            // The file is written where Language::languageFile says this language is read from.
            QFile f(Language::languageFile(language));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), language);
        m_main = std::make_unique<TfrmMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        auto *add = m_main->findChild<QPushButton *>(QStringLiteral("btnOnlyAdd"));
        auto *addPrint = m_main->findChild<QPushButton *>(QStringLiteral("btnAddPrint"));
        // The captions change, but the Ctrl+S and Ctrl+P shortcuts stay.
        QCOMPARE(addPrint->text(), caption);
        QCOMPARE(add->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(addPrint->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

        // And Ctrl+S stores.
        m_grid = m_main->entryPage()->grid();
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        m_main->activateWindow();
        // Shortcuts reach only the active window, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        QLineEdit *no = m_main->findChild<QLineEdit *>(QStringLiteral("edtStudentNO"));
        no->setFocus();
        QTest::keyClick(no, Qt::Key_S, Qt::ControlModifier);
        // A shortcut presses its button visibly, so the click comes a moment later.
        QTRY_COMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 1);
        QVERIFY2(m_fx->prompter.m_messages.isEmpty(), qPrintable(m_fx->prompter.last()));
    }

    // Esc cancels the typed number and everything it changed: the amount, the total and
    // what a save would store.
    void escapePutsTheAmountBack_data()
    {
        // column is the cell edited and typed its new value. kept is what the cell shows again
        // after Esc.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("quantity") << int(ItemGrid::ColNum) << QStringLiteral("3") << QStringLiteral("1");
        QTest::newRow("price") << int(ItemGrid::ColPrice) << QStringLiteral("30") << QStringLiteral("25.00");
    }
    void escapePutsTheAmountBack()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        takeFirstMatch(QStringLiteral("a0"));
        openCell(0, column);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, typed);
        // The typed value has already changed the total before Esc is pressed.
        QVERIFY(text("edtTotalMoney") != QStringLiteral("25.00"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // After Esc the cell, the amount, the total and its capitals are all back to 1 × 25.00.
        QCOMPARE(cell(0, column), kept);
        QCOMPARE(cell(0, ItemGrid::ColAmount), QStringLiteral("25.00"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("25.00"));
        QCOMPARE(text("edtTotalMoneyBig"), QStringLiteral("贰拾伍元零角零分"));

        click("btnOnlyAdd");
        QVERIFY2(m_fx->prompter.m_messages.isEmpty(), qPrintable(m_fx->prompter.last()));
        const auto stored = ReceiptStore::load(QStringLiteral("A0001"));
        QVERIFY(stored && stored->lines.size() == 1);
        QStringList figures;
        // Each stored line is a list of column and value pairs. Only Num, Price and SubTotal are
        // taken, in the order the pairs come.
        for (const auto &[column, value] : stored->lines.first())
            if (column == QLatin1String("Num") || column == QLatin1String("Price") || column == QLatin1String("SubTotal"))
                figures.append(value);
        QCOMPARE(figures.join(QLatin1Char(' ')), QStringLiteral("1 25.00 25.00"));
        // The main row's Total is read through the loaded receipt's value accessor.
        QCOMPARE(stored->value(QStringLiteral("Total")), QStringLiteral("25.00"));
    }

    // A receipt longer than the grid's 30 empty lines is shown and corrected whole.
    void longReceiptCorrectedWhole()
    {
        // Builds a 35-line receipt in code and stores it with saveNew, without going through the
        // page. When it is loaded, the grid must grow beyond its usual kLines rows.
        ReceiptDraft d;
        d.ReceiptNO = QStringLiteral("L35");
        d.ReceiptDate = QStringLiteral("2026-03-05 14:07:09");
        for (int i = 0; i < 35; ++i) {
            ReceiptLineDraft l;
            l.Code = QStringLiteral("L%1").arg(i + 1);
            l.Num = QStringLiteral("1");
            l.Price = QStringLiteral("10");
            l.given = true;
            d.lines.append(l);
        }
        QVERIFY(ReceiptStore::saveNew(d).ok);
        m_page->loadReceipt(*ReceiptStore::load(QStringLiteral("L35")));
        // One grid row per line, numbered up to 35, and 35 × 10 = 350.00.
        QCOMPARE(m_grid->rowCount(), 35);
        QCOMPARE(cell(34, ItemGrid::ColNo), QStringLiteral("35"));
        QCOMPARE(cell(34, ItemGrid::ColCode), QStringLiteral("L35"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("350.00"));
        click("btnEdit");
        QVERIFY2(m_fx->prompter.m_messages.isEmpty(), qPrintable(m_fx->prompter.last()));
        // All 35 details survive the edit, and afterwards the grid shrinks back to kLines rows.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptDetail WHERE ReceiptNO = 'L35'")).toInt(), 35);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'L35'")).toDouble(), 350.0);
        // The next receipt starts on the usual grid.
        QCOMPARE(m_grid->rowCount(), int(ItemGrid::kLines));
    }

    void enterOnTheLastLineAddsOne()
    {
        // Opens the quantity editor on the last of the kLines rows. Enter there adds a row
        // numbered kLines + 1 and opens its code cell.
        openCell(ItemGrid::kLines - 1, ItemGrid::ColNum);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(m_grid->rowCount(), ItemGrid::kLines + 1);
        QCOMPARE(m_grid->currentRow(), int(ItemGrid::kLines));
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColCode));
        // The No column of the added row shows its one-based number.
        QCOMPARE(cell(ItemGrid::kLines, ItemGrid::ColNo), QString::number(ItemGrid::kLines + 1));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("a0"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(cell(ItemGrid::kLines, ItemGrid::ColName), QStringLiteral("钢琴课"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("25.00"));
    }

    // After the day is closed, 修改 asks for the reason and the log keeps it.
    void closedDayCorrectionAsksTheReason()
    {
        // After the first save the day is computed and confirmed as closed, so the later edit
        // falls on a closed day.
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        click("btnOnlyAdd");
        DayCloseResult close;
        QVERIFY(DayClose::compute(QDate::currentDate(), QString(), &close));
        QVERIFY(DayClose::confirm(close));
        m_page->loadReceipt(*ReceiptStore::load(QStringLiteral("A0001")));
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("2"), QStringLiteral("25.00"));
        auto *btnEdit = m_main->findChild<QPushButton *>(QStringLiteral("btnEdit"));

        // Cancelled: nothing changes and the receipt stays loaded.
        m_fx->prompter.clear();
        // The first reason request is cancelled with nullopt; the second returns a reason padded
        // with blanks.
        m_fx->prompter.m_texts = {std::nullopt, QStringLiteral("  单价录错  ")};
        click("btnEdit");
        // The prompt asks for the reason and names the receipt. Cancelling keeps the stored 25.00,
        // the enabled edit button and the changed quantity.
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("text"));
        QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("A0001")) && m_fx->prompter.last().contains(QStringLiteral("原因")),
                 qPrintable(m_fx->prompter.last()));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain")).toDouble(), 25.0);
        QVERIFY(btnEdit->isEnabled());
        QCOMPARE(cell(0, ItemGrid::ColNum), QStringLiteral("2"));

        m_fx->prompter.clear();
        click("btnEdit");
        QCOMPARE(m_fx->prompter.m_messages.size(), 1); // the question, no error
        // With a reason given, 2 × 25.00 = 50.00 is stored and the correction ends.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain")).toDouble(), 50.0);
        QVERIFY(!btnEdit->isEnabled());
        // The audit log, filtered to receipt edits, holds one row with the receipt number and the
        // reason trimmed of its blanks.
        Audit::Filter f;
        f.action = Audit::Action::receiptEdit();
        QString error;
        const auto rows = Audit::list(f, &error);
        QVERIFY2(rows && rows->size() == 1, qPrintable(error));
        QCOMPARE(rows->first().Reason, QStringLiteral("单价录错"));
        QCOMPARE(rows->first().ReceiptNO, QStringLiteral("A0001"));
    }

    // The page starts with no student: a receipt stored at once belongs to nobody.
    void startsWithoutAStudent()
    {
        // Two students exist before the window is rebuilt, so its lists are filled with them.
        for (const auto &[no, name] : {std::pair{"S1", "张三"}, std::pair{"S2", "李四"}})
            AppFixture::insert(QStringLiteral("tb_Student"), {{QStringLiteral("StudentNO"), QString::fromUtf8(no)},
                                                              {QStringLiteral("StudentName"), QString::fromUtf8(name)},
                                                              {QStringLiteral("StudentPhone"), QStringLiteral("138")},
                                                              {QStringLiteral("School"), QStringLiteral("一中")}});
        m_main.reset();
        m_main = std::make_unique<TfrmMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        m_page = m_main->entryPage();
        m_grid = m_page->grid();
        // Both students are offered, none is chosen, and no particulars are filled.
        QCOMPARE(combo("cbbStudentName")->count(), 2); // offered, not chosen
        for (const char *field : {"edtStudentNO", "edtStudentPhone"})
            QCOMPARE(text(field), QString());
        for (const char *field : {"cbbStudentName", "cbbSchool"})
            QCOMPARE(combo(field)->currentText(), QString());
        // Refreshing the list chooses nobody either.
        m_main->findChild<QToolButton *>(QStringLiteral("imgRefreshStudentName"))->click();
        QCOMPARE(combo("cbbStudentName")->currentText(), QString());
        QCOMPARE(text("edtStudentNO"), QString());

        takeFirstMatch(QStringLiteral("a0"));
        click("btnOnlyAdd");
        // Both student fields are stored empty, joined by '|' to make that visible. No empty
        // student is added to the register.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT StudentNO || '|' || StudentName FROM tb_ReceiptMain")).toString(),
                 QStringLiteral("|"));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_Student")).toInt(), 2);
    }

    // Picking a name fills every particular from the register, or empties those it
    // cannot fill: nothing of the student shown before stays.
    void pickingReplacesTheStudent()
    {
        // S1 has every particular the test reads; S2 has only a number and a name.
        AppFixture::insert(QStringLiteral("tb_Student"), {{QStringLiteral("StudentNO"), QStringLiteral("S1")},
                                                          {QStringLiteral("StudentName"), QStringLiteral("张三")},
                                                          {QStringLiteral("StudentPhone"), QStringLiteral("13800000001")},
                                                          {QStringLiteral("Address"), QStringLiteral("人民路 1 号")},
                                                          {QStringLiteral("School"), QStringLiteral("一中")}});
        AppFixture::insert(QStringLiteral("tb_Student"), {{QStringLiteral("StudentNO"), QStringLiteral("S2")},
                                                          {QStringLiteral("StudentName"), QStringLiteral("李四")}});
        m_page->bindAllCombos();
        QComboBox *names = combo("cbbStudentName");
        // Chooses by text and emits activated as a user choice would, since setCurrentIndex alone
        // does not.
        const auto pick = [names](const QString &name) {
            const int i = names->findText(name);
            QVERIFY(i >= 0);
            names->setCurrentIndex(i);
            emit names->activated(i);
        };
        pick(QStringLiteral("张三"));
        QCOMPARE(text("edtStudentNO"), QStringLiteral("S1"));
        QCOMPARE(text("edtAddress"), QStringLiteral("人民路 1 号"));

        // Switching to a student with fewer particulars empties the phone and school left over
        // from the first.
        pick(QStringLiteral("李四")); // in the register, with fewer particulars
        QCOMPARE(text("edtStudentNO"), QStringLiteral("S2"));
        QCOMPARE(text("edtStudentPhone"), QString());
        QCOMPARE(combo("cbbSchool")->currentText(), QString());

        // Gone from the register since the list was filled (another desk, the student window).
        pick(QStringLiteral("张三"));
        // S2 is deleted after the list was filled, so picking it finds nothing in the register.
        AppFixture::exec(QStringLiteral("DELETE FROM tb_Student WHERE StudentNO = 'S2'"));
        pick(QStringLiteral("李四"));
        // The chosen name stays in the box, while every particular is cleared.
        QCOMPARE(names->currentText(), QStringLiteral("李四"));
        for (const char *field : {"edtStudentNO", "edtStudentPhone", "edtAddress"})
            QCOMPARE(text(field), QString());
        QCOMPARE(combo("cbbSchool")->currentText(), QString());
    }

    void receiptNumberWindow()
    {
        // Opens the numbering window, which the main window keeps in m_receiptNO.
        m_main->showReceiptNOWindow();
        TfrmReceiptNO *w = m_main->m_receiptNO;
        QVERIFY(w && w->isVisible());
        auto *custom = w->findChild<QLineEdit *>(QStringLiteral("edtPreCustom"));
        auto *begin = w->findChild<QLineEdit *>(QStringLiteral("edtBeginNum"));
        auto *chkDate = w->findChild<QCheckBox *>(QStringLiteral("chkPreDate"));
        // The window starts from the settings written in init.
        QCOMPARE(custom->text(), QStringLiteral("A"));
        QCOMPARE(begin->text(), QStringLiteral("0001"));
        custom->setText(QStringLiteral("  NO "));
        // The x is refused and the 9 appended, giving 00019.
        QTest::keyClicks(begin, QStringLiteral("x9")); // only digits get through
        QCOMPARE(begin->text(), QStringLiteral("00019"));
        chkDate->click();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
        // The preview joins the trimmed custom prefix, today's date as yyMMdd and the begin
        // number.
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblPreview"))->text(), QStringLiteral("NO") + today + QStringLiteral("00019"));
        w->btnSaveClick();
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QString()), QStringLiteral("NO"));
        // A ticked date part is saved as "-1", while init's unticked value is "0".
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QString()), QStringLiteral("-1"));
        // Saving also updates the page's receipt number to the previewed one.
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("NO") + today + QStringLiteral("00019"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblMsg"))->text(), QStringLiteral("提示: 保存成功！"));

        // Unticking the custom part and saving clears its text. Reopening reuses the same window
        // object, which keeps the cleared state.
        w->findChild<QCheckBox *>(QStringLiteral("chkPreCustom"))->click();
        w->btnSaveClick();
        w->hide();
        m_main->showReceiptNOWindow();
        QCOMPARE(m_main->m_receiptNO.data(), w);
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("chkPreCustom"))->isChecked());
        QVERIFY(custom->text().isEmpty());
    }

    // A stored receipt sends the clerk to the next one's student and says so in passing.
    void saveGoesToTheStudentAndSaysSo()
    {
        // The window must be active for Ctrl+S to reach its button.
        activate();
        takeFirstMatch(QStringLiteral("a0"));
        // Ctrl+S is pressed from the quantity editor that takeFirstMatch left open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        // A shortcut presses its button visibly, so the click comes a moment later.
        QTRY_COMPARE(AppFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM tb_ReceiptMain")).toInt(), 1);
        // After the save, focus is in the student name combo or its line editor. The status bar
        // names the receipt and its total, and no prompter message appears.
        QVERIFY(focusIn(combo("cbbStudentName")));
        QCOMPARE(m_main->statusBar()->currentMessage(), QStringLiteral("收据 A0001 已保存，合计 25.00 元"));
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
    }

    // Esc undoes the cell, a second Esc leaves the grid for the student, F2 comes back to
    // line 1 without opening an editor.
    void escapeTwiceLeavesTheGridAndF2ComesBack()
    {
        activate();
        takeFirstMatch(QStringLiteral("a0"));
        // Typing 3 alone gives 3 × 25.00 = 75.00, so the opened editor's text is replaced by the
        // key.
        QWidget *qty = QApplication::focusWidget();
        QTest::keyClick(qty, Qt::Key_3);
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("75.00"));
        // The first Esc undoes the quantity and returns focus to the grid itself.
        QTest::keyClick(qty, Qt::Key_Escape);
        QCOMPARE(cell(0, ItemGrid::ColNum), QStringLiteral("1"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("25.00"));
        QCOMPARE(QApplication::focusWidget(), m_grid);
        // A second Esc leaves the grid for the student name.
        QTest::keyClick(m_grid, Qt::Key_Escape);
        QVERIFY(focusIn(combo("cbbStudentName")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), m_grid);
        QCOMPARE(m_grid->currentRow(), 0);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColCode));
        // Inside the grid F2 edits the cell, with the caret.
        QTest::keyClick(m_grid, Qt::Key_F2);
        auto *code = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(code);
        QTest::keyClick(code, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), code);
    }

    // From the student's name Tab goes through what a counter clerk fills, the grid within
    // a few presses; the particulars of a new student and the receipt's own number, date
    // and time come after the buttons.
    void tabOrderFromTheStudent()
    {
        // The expected order of named widgets after each Tab from the student name; btnEdit is not
        // among them.
        const QStringList expected = {u"edtStudentNO"_s, u"edtStudentPhone"_s, u"cbbMajor"_s, u"cbbGrade"_s,
                                      u"cbbTeacher"_s, u"cbbClasstime"_s, u"cbbClassroom"_s, u"cbbSchool"_s,
                                      u"cbbPayType"_s, u"cbbAccountant"_s, u"cbbRecheck"_s, u"cbbCashier"_s,
                                      u"cbbRemarkMain"_s, u"sgAdd"_s, u"btnAddPrint"_s, u"btnOnlyAdd"_s,
                                      u"btnClean"_s, /* 修改 waits for a loaded receipt */ u"edtFatherPhone"_s, u"edtMotherPhone"_s,
                                      u"edtWeixin"_s, u"edtQQ"_s, u"edtEmail"_s, u"edtIDCard"_s, u"edtAddress"_s,
                                      u"edtReceiptNO"_s, u"edtReceiptDate"_s};
        m_page->findChild<QComboBox *>(u"cbbStudentName"_s)->setFocus();
        QStringList reached;
        // One press per expected name, so reached ends up the same length as expected.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // Tab moves between cells inside the grid; Ctrl+Tab leaves it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            QApplication::focusWidget() == m_grid ? Qt::ControlModifier : Qt::NoModifier);
            // The line editor inside an editable list stands for its list.
            QWidget *w = QApplication::focusWidget();
            // Climbs to the first ancestor that has an object name.
            while (w && w->objectName().isEmpty())
                w = w->parentWidget();
            reached << (w ? w->objectName() : QString());
        }
        QCOMPARE(reached, expected);
        // sgAdd must be reached within 14 presses; its index plus one is the number of presses.
        QVERIFY(reached.indexOf(u"sgAdd"_s) + 1 <= 14);
    }

    // Ctrl+Tab leaves the grid with what was typed; nothing typed next lands in a cell.
    void ctrlTabLeavesTheGrid()
    {
        takeFirstMatch(QStringLiteral("a0"));
        QWidget *qty = QApplication::focusWidget();
        // Types 2 into the open quantity editor.
        QTest::keyClick(qty, Qt::Key_2);
        // Ctrl+Tab commits the 2 and moves to btnAddPrint. The x typed there reaches no cell, so
        // the unit keeps its product value and the total is 2 × 25.00 = 50.00.
        QTest::keyClick(qty, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(cell(0, ItemGrid::ColNum), QStringLiteral("2"));
        QCOMPARE(QApplication::focusWidget(), m_main->findChild<QPushButton *>(QStringLiteral("btnAddPrint")));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QCOMPARE(cell(0, ItemGrid::ColUnit), QStringLiteral("节"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("50.00"));
    }

    // Arrows go from cell to cell without opening an editor; a key typed replaces the
    // cell's text, and an arrow then moves on.
    void arrowsMoveAndTypingReplaces()
    {
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("10.00"));
        // Starts on the code and steps right up to the price, with the grid keeping focus at each
        // step.
        m_grid->goToCell(0, ItemGrid::ColCode);
        for (int c = ItemGrid::ColName; c <= ItemGrid::ColPrice; ++c) {
            QTest::keyClick(m_grid, Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), m_grid);
            QCOMPARE(m_grid->currentColumn(), c);
        }
        // A digit typed on the grid opens the price editor holding just that digit.
        QTest::keyClick(m_grid, Qt::Key_2);
        auto *price = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(price);
        QCOMPARE(price->text(), QStringLiteral("2"));
        // Left commits the 2 and moves to the quantity: 1 × 2 = 2.00, with code and name
        // unchanged.
        QTest::keyClick(price, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), m_grid);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColNum));
        QCOMPARE(cell(0, ItemGrid::ColPrice), QStringLiteral("2"));
        QCOMPARE(cell(0, ItemGrid::ColAmount), QStringLiteral("2.00"));
        QCOMPARE(cell(0, ItemGrid::ColCode), QStringLiteral("A01"));
        QCOMPARE(cell(0, ItemGrid::ColName), QStringLiteral("钢琴课"));
        // The unit's list editor too takes the key typed in place of its text.
        QTest::keyClick(m_grid, Qt::Key_Left);
        QTest::keyClicks(m_grid, QStringLiteral("h"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(cell(0, ItemGrid::ColUnit), QStringLiteral("h"));
    }

    // Esc puts a code back and closes its list; the list also goes when the cursor leaves
    // the code column.
    void escapeUndoesTheCodeAndTheListFollowsTheColumn()
    {
        takeFirstMatch(QStringLiteral("a0"));
        m_grid->goToCell(0, ItemGrid::ColCode);
        // A letter typed on a code cell opens the editor and its lookup.
        QTest::keyClicks(m_grid, QStringLiteral("b"));
        QVERIFY(m_grid->lookupVisible());
        // Esc closes the lookup and puts A01 back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!m_grid->lookupVisible());
        QCOMPARE(cell(0, ItemGrid::ColCode), QStringLiteral("A01"));
        QCOMPARE(QApplication::focusWidget(), m_grid);

        // Row 1's code is empty. Typing c opens the lookup, and Tab to the name column closes it.
        m_grid->goToCell(1, ItemGrid::ColCode);
        QTest::keyClicks(m_grid, QStringLiteral("c"));
        QVERIFY(m_grid->lookupVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColName));
        QVERIFY(!m_grid->lookupVisible());
    }

    void refusedSaveFocusesTheFault_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("price2");
        QTest::addColumn<bool>("anyLine");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        // An empty receipt number sends focus to the number field.
        QTest::newRow("no number") << QString() << QString() << true << u"edtReceiptNO"_s << -1 << -1;
        QTest::newRow("price of line 2") << u"A0001"_s << QString(15, u'9') << true << QString() << 1 << int(ItemGrid::ColPrice);
        QTest::newRow("no line") << u"A0001"_s << QString() << false << QString() << 0 << int(ItemGrid::ColCode);
    }
    void refusedSaveFocusesTheFault()
    {
        QFETCH(QString, number);
        QFETCH(QString, price2);
        QFETCH(bool, anyLine);
        QFETCH(QString, field);
        QFETCH(int, row);
        QFETCH(int, column);
        edit("edtReceiptNO")->setText(number);
        if (anyLine)
            fillLine(0, u"A01"_s, u"钢琴课"_s, u"1"_s, u"25.00"_s);
        if (!price2.isEmpty()) {
            // A line with an amount shown and a price the save refuses.
            fillLine(1, u"A01"_s, u"钢琴课"_s, u"1"_s, u"25.00"_s);
            m_grid->item(1, ItemGrid::ColPrice)->setText(price2);
        }
        activate();
        // The cursor is put on row 5's remark and focus on the student name, away from any fault,
        // so that a move of focus can be seen.
        m_grid->goToCell(5, ItemGrid::ColRemark);
        combo("cbbStudentName")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        // The error comes a moment after the shortcut's visible press, so QTRY polls for it.
        QTRY_COMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QCOMPARE(AppFixture::scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s).toInt(), 0);
        if (!field.isEmpty()) {
            QCOMPARE(QApplication::focusWidget(), m_main->findChild<QWidget *>(field));
        } else {
            QCOMPARE(QApplication::focusWidget(), m_grid);
            QCOMPARE(m_grid->currentRow(), row);
            QCOMPARE(m_grid->currentColumn(), column);
        }
    }

    // Payment and staff start as the clerk last stored them on this desk; a choice the
    // list no longer offers falls back to the newest entry.
    void paymentAndStaffStartAsLastStored()
    {
        QComboBox *pay = combo("cbbPayType");
        // On a desk where nothing was stored before, the newest pay type is chosen.
        QCOMPARE(pay->currentText(), QStringLiteral("微信支付")); // the newest
        pay->setCurrentIndex(pay->findText(QStringLiteral("现金")));
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        // btnOnlyAddClick returns the stored receipt's number; an empty result would mean the save
        // was refused.
        QVERIFY(!m_page->btnOnlyAddClick().isEmpty());
        // FormShow refills the lists and chooses the pay type and accountant last stored.
        m_page->FormShow();
        QCOMPARE(pay->currentText(), QStringLiteral("现金"));
        QCOMPARE(combo("cbbAccountant")->currentText(), QStringLiteral("李会计"));

        // With the remembered pay type gone, the newest remaining entry is chosen.
        AppFixture::exec(QStringLiteral("DELETE FROM tb_PayType WHERE Name = '现金'"));
        m_page->FormShow();
        QCOMPARE(pay->currentText(), QStringLiteral("微信支付"));
    }

    // A loaded receipt is corrected with Ctrl+R, and Ctrl+N clears the page; Enter on a
    // focused button presses that button.
    void correctAndClearByKeyboard()
    {
        activate();
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        // Saved directly, and its number is used to load the receipt back for correction.
        const QString number = m_page->btnOnlyAddClick();
        QVERIFY(!number.isEmpty());
        m_page->loadReceipt(*ReceiptStore::load(number));
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("2"), QStringLiteral("25.00"));
        // Pressed with a cell editor open, where a line editor keeps some Ctrl keys.
        openCell(1, ItemGrid::ColCode);
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
        // Ctrl+R stores the correction: 2 × 25.00 = 50.00, and there is still only one receipt.
        QTRY_COMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain")).toDouble(), 50.0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM tb_ReceiptMain")).toInt(), 1);

        edit("edtStudentNO")->setText(QStringLiteral("S9"));
        // Ctrl+N clears the page, which empties the student number.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(text("edtStudentNO").isEmpty());

        auto *clean = m_main->findChild<QPushButton *>(QStringLiteral("btnClean"));
        edit("edtStudentNO")->setText(QStringLiteral("S9"));
        clean->setFocus();
        // Enter on the focused clean button presses it, clearing the page without storing
        // anything.
        QTest::keyClick(clean, Qt::Key_Return);
        QVERIFY(text("edtStudentNO").isEmpty());
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM tb_ReceiptMain")).toInt(), 1);
    }

private:
    // Makes the main window active and waits for it, since shortcuts and some focus checks depend
    // on it.
    void activate()
    {
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }
    // True when focus is on w or on any widget inside it, such as a combo's line editor; false
    // when no widget has focus.
    static bool focusIn(const QWidget *w)
    {
        const QWidget *f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }
    // Puts the cursor on a cell and opens its editor with Enter, as a clerk would.
    void openCell(int row, int column)
    {
        // goToCell only places the cursor; Return on the grid then opens the editor.
        m_grid->goToCell(row, column);
        QTest::keyClick(m_grid, Qt::Key_Return);
    }
    // Types a code into line 1 and takes the first match: the quantity editor is next.
    void takeFirstMatch(const QString &code)
    {
        // The check makes later steps fail early if Enter did not move the cursor to the quantity.
        openCell(0, ItemGrid::ColCode);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClicks(editor, code);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColNum));
    }
    // Reads the item's text directly, so the row and column must hold an item.
    QString cell(int r, int c) const { return m_grid->item(r, c)->text(); }
    // Looks up a widget by object name under the main window; returns null when no widget of that
    // type has the name.
    QLineEdit *edit(const char *name) const { return m_main->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QComboBox *combo(const char *name) const { return m_main->findChild<QComboBox *>(QString::fromLatin1(name)); }
    QString text(const char *name) const { return edit(name)->text(); }
    // click() emits clicked at once, unlike a shortcut, whose results the tests wait for with
    // QTRY.
    void click(const char *name) const { m_main->findChild<QPushButton *>(QString::fromLatin1(name))->click(); }
    // Fills a line without opening editors. The current cell is cleared first and last, so no
    // editor stays open. The price is set before the quantity, and the quantity is set while its
    // own cell is current; the tests then read the line amount and totals that follow.
    void fillLine(int row, const QString &code, const QString &name, const QString &num, const QString &price)
    {
        m_grid->setCurrentCell(-1, -1);
        m_grid->item(row, ItemGrid::ColCode)->setText(code);
        m_grid->item(row, ItemGrid::ColName)->setText(name);
        m_grid->item(row, ItemGrid::ColPrice)->setText(price);
        m_grid->setCurrentCell(row, ItemGrid::ColNum);
        m_grid->item(row, ItemGrid::ColNum)->setText(num);
        m_grid->setCurrentCell(-1, -1);
    }

    // Created anew in init for each test. It holds the recording prompter whose messages, kinds
    // and scripted answers the tests use.
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TfrmMain> m_main;
    // Both pointers are owned by m_main and must be refreshed whenever the window is rebuilt.
    ReceiptEntryPage *m_page = nullptr;
    ItemGrid *m_grid = nullptr;
};

// Expands to a main function that creates the QApplication the widgets need and runs every slot of
// TestEntry.
QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
