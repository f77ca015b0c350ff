#include "appfixture.h"
#include "entrypage.h"
#include "frmmain.h"
#include "frmreceiptno.h"
#include "itemgrid.h"
#include "numbering.h"
#include "receipts.h"
#include "settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

using namespace lirvane;

class TestEntry : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QStringLiteral("A"));
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QStringLiteral("0"));
        IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), QStringLiteral("0001"));
        IniWriteBool(Settings::main(), QStringLiteral("UpdateCurTime"), false);
        for (const auto &[code, name, price] : {std::tuple{"A01", "钢琴课", "25.00"}, std::tuple{"B02", "教材费", "1234.50"},
                                                std::tuple{"C03", "报名费", "100"}})
            AppFixture::exec(QStringLiteral("INSERT INTO tb_Product (Code, ProductName, ProductUnit, Price, Remark) "
                                            "VALUES (:c, :n, '节', :p, '')"),
                             {{QStringLiteral("c"), QString::fromUtf8(code)}, {QStringLiteral("n"), QString::fromUtf8(name)},
                              {QStringLiteral("p"), QString::fromUtf8(price)}});
        for (const char *pay : {"现金", "微信支付"})
            AppFixture::exec(QStringLiteral("INSERT INTO tb_PayType (Name) VALUES (:n)"), {{QStringLiteral("n"), QString::fromUtf8(pay)}});
        AppFixture::exec(QStringLiteral("INSERT INTO tb_Accountant (Name) VALUES ('李会计')"));
        m_main = std::make_unique<TfrmMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        m_page = m_main->entryPage();
        m_grid = m_page->grid();
    }
    void cleanup()
    {
        m_main.reset();
        m_fx.reset();
    }

    void codeAndEnterFillsLine()
    {
        m_grid->setCurrentCell(0, ItemGrid::ColCode);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClicks(editor, QStringLiteral("a0"));
        QVERIFY(m_grid->lookupVisible());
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
        QTest::keyClick(qty, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(qty, QStringLiteral("3"));
        QCOMPARE(cell(0, ItemGrid::ColAmount), QStringLiteral("75.00"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("75.00"));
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
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("175.00"));
    }

    void unmatchedCodeEnterOnlyCloses()
    {
        m_grid->setCurrentCell(0, ItemGrid::ColCode);
        QWidget *editor = QApplication::focusWidget();
        QTest::keyClicks(editor, QStringLiteral("zzz"));
        QCOMPARE(m_grid->lookup()->rowCount(), 0);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!m_grid->lookupVisible());
        QVERIFY(cell(0, ItemGrid::ColAmount).isEmpty());
    }

    void savesLinesWithoutGaps()
    {
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("2"), QStringLiteral("25.00"));
        fillLine(2, QStringLiteral("B02"), QStringLiteral("教材费"), QStringLiteral("1"), QStringLiteral("1234.50"));
        fillLine(4, QStringLiteral("C03"), QStringLiteral("报名费"), QStringLiteral("1"), QStringLiteral("100.00"));
        combo("cbbStudentName")->setEditText(QStringLiteral("张三"));
        edit("edtStudentNO")->setText(QStringLiteral("S001"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("1384.50"));
        click("btnOnlyAdd");

        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT group_concat(\"index\") FROM tb_ReceiptDetail WHERE ReceiptNO = 'A0001'")).toString(),
                 QStringLiteral("1,2,3"));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'A0001'")).toDouble(), 1384.5);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT SubTotal1 || SubTotal2 || SubTotal3 || SubTotal4 || SubTotal5 || SubTotal6 || SubTotal7 || '|' || SubTotal8 || SubTotal9 "
                                                   "FROM tb_ReceiptDetail WHERE ReceiptNO = 'A0001' AND \"index\" = 2")).toString(),
                 QStringLiteral("054321￥|"));
        // The page is ready for the next receipt.
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("A0002"));
        QCOMPARE(GetReceiptBeginNum(), QStringLiteral("0002"));
        QCOMPARE(text("edtTotalMoney"), QStringLiteral("0.00"));
        QVERIFY(cell(0, ItemGrid::ColCode).isEmpty());
        QCOMPARE(combo("cbbStudentName")->currentText(), QString());
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
    }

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
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT TotalBig FROM tb_ReceiptMain")).toString(),
                 QStringLiteral("壹仟贰佰叁拾肆元伍角零分"));
    }

    void takenNumberIsReplaced()
    {
        AppFixture::exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, Total) VALUES ('a0001', 5)"));
        AppFixture::exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, Total) VALUES ('A0002', 6)"));
        edit("edtReceiptNO")->setText(QStringLiteral("A0001"));
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        click("btnOnlyAdd");
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'A0003'")).toDouble(), 25.0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'a0001'")).toDouble(), 5.0);
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("A0004"));
    }

    void newStudentRegisteredOnce()
    {
        for (int i = 0; i < 2; ++i) {
            combo("cbbStudentName")->setEditText(QStringLiteral("O'Brien"));
            edit("edtStudentNO")->setText(QStringLiteral("S9"));
            edit("edtStudentPhone")->setText(QStringLiteral("13800000000"));
            click("btnOnlyAdd");
        }
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_Student WHERE StudentName = :n"),
                                    {{QStringLiteral("n"), QStringLiteral("O'Brien")}}).toInt(), 1);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 2);

        // Picking the name fills the particulars from the register.
        m_page->bindAllCombos();
        QComboBox *names = combo("cbbStudentName");
        QCOMPARE(names->itemText(0), QStringLiteral("O'Brien"));
        names->setCurrentIndex(0);
        emit names->activated(0);
        QCOMPARE(text("edtStudentPhone"), QStringLiteral("13800000000"));
    }

    void failingLineStoresNothing()
    {
        fillLine(0, QStringLiteral("A01"), QStringLiteral("钢琴课"), QStringLiteral("1"), QStringLiteral("25.00"));
        fillLine(1, QStringLiteral("X"), QStringLiteral("坏行"), QString(), QStringLiteral("5.00"));
        m_grid->item(1, ItemGrid::ColAmount)->setText(QStringLiteral("5.00")); // an amount left behind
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
        QCOMPARE(text("edtTotalMoneyBig"), QStringLiteral("零元零角零分"));
    }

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
        m_grid->setCurrentCell(0, ItemGrid::ColNum);
        m_grid->UpdateLineAmountAndTotal();
        click("btnEdit");
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 1);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = 'A0001'")).toDouble(), 100.0);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Remark FROM tb_ReceiptMain")).toString(), QStringLiteral("不在列表中的备注"));
        QCOMPARE(GetReceiptBeginNum(), QStringLiteral("0002")); // an edit does not advance
        QVERIFY(!m_main->findChild<QPushButton *>(QStringLiteral("btnEdit"))->isEnabled());
    }

    void receiptNumberWindow()
    {
        m_main->showReceiptNOWindow();
        TfrmReceiptNO *w = m_main->m_receiptNO;
        QVERIFY(w && w->isVisible());
        auto *custom = w->findChild<QLineEdit *>(QStringLiteral("edtPreCustom"));
        auto *begin = w->findChild<QLineEdit *>(QStringLiteral("edtBeginNum"));
        auto *chkDate = w->findChild<QCheckBox *>(QStringLiteral("chkPreDate"));
        QCOMPARE(custom->text(), QStringLiteral("A"));
        QCOMPARE(begin->text(), QStringLiteral("0001"));
        custom->setText(QStringLiteral("  NO "));
        QTest::keyClicks(begin, QStringLiteral("x9")); // only digits get through
        QCOMPARE(begin->text(), QStringLiteral("00019"));
        chkDate->click();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblPreview"))->text(), QStringLiteral("NO") + today + QStringLiteral("00019"));
        w->btnSaveClick();
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QString()), QStringLiteral("NO"));
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QString()), QStringLiteral("-1"));
        QCOMPARE(text("edtReceiptNO"), QStringLiteral("NO") + today + QStringLiteral("00019"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblMsg"))->text(), QStringLiteral("提示: 保存成功！"));

        w->findChild<QCheckBox *>(QStringLiteral("chkPreCustom"))->click();
        w->btnSaveClick();
        w->hide();
        m_main->showReceiptNOWindow();
        QCOMPARE(m_main->m_receiptNO.data(), w);
        QVERIFY(!w->findChild<QCheckBox *>(QStringLiteral("chkPreCustom"))->isChecked());
        QVERIFY(custom->text().isEmpty());
    }

private:
    QString cell(int r, int c) const { return m_grid->item(r, c)->text(); }
    QLineEdit *edit(const char *name) const { return m_main->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QComboBox *combo(const char *name) const { return m_main->findChild<QComboBox *>(QString::fromLatin1(name)); }
    QString text(const char *name) const { return edit(name)->text(); }
    void click(const char *name) const { m_main->findChild<QPushButton *>(QString::fromLatin1(name))->click(); }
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

    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TfrmMain> m_main;
    ReceiptEntryPage *m_page = nullptr;
    ItemGrid *m_grid = nullptr;
};

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
