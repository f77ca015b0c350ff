#include "appfixture.h"
#include "charges.h"
#include "entrypage.h"
#include "frmmain.h"
#include "itemgrid.h"
#include "receiptprint.h"
#include "receipts.h"
#include "settings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

// Paying what a student owes at the desk: the owing shown when the student is picked, the
// open charge lines taken into the item grid, partial payments, a payment beyond what is
// due split off at the clerk's word, and the owing on the printed receipt.
class TestDeskCharges : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        IniWriteString(Settings::main(), u"ReceiptNOPreCustom"_s, u"A"_s);
        IniWriteString(Settings::main(), u"ReceiptNOPreDate"_s, u"0"_s);
        IniWriteString(Settings::main(), u"ReceiptNOBeginNum"_s, u"0001"_s);
        IniWriteBool(Settings::main(), u"UpdateCurTime"_s, false);
        for (const auto &[code, name, unit, price] : {std::tuple{u"T01"_s, u"学费"_s, u"节"_s, u"30.00"_s},
                                                      std::tuple{u"B02"_s, u"教材费"_s, u"本"_s, u"50.00"_s}})
            AppFixture::insert(u"tb_Product"_s, {{u"Code"_s, code}, {u"ProductName"_s, name},
                                                 {u"ProductUnit"_s, unit}, {u"Price"_s, price}});
        AppFixture::insert(u"tb_Student"_s, {{u"StudentNO"_s, u"S1"_s}, {u"StudentName"_s, u"张三"_s}});
        AppFixture::insert(u"tb_Student"_s, {{u"StudentNO"_s, u"S2"_s}, {u"StudentName"_s, u"李四"_s}});
        // 40 lessons at 30.00 and a book at 50.00 less 10 %: 1245.00 in two instalments,
        // the first 12 days overdue. Made before the desk opens: a receipt's owing counts
        // the charges made before its time.
        ChargeDraft c;
        c.studentId = *ChargeStore::studentByNumber(u"S1"_s);
        c.lines = {{0, u"T01"_s, {}, {}, u"40"_s, {}, {}, {}},
                   {0, u"B02"_s, {}, {}, u"1"_s, {}, u"10%"_s, u"兄弟同报"_s}};
        m_today = QDate::currentDate();
        c.instalments = {{m_today.addDays(-12).toString(u"yyyy-MM-dd"_s), u"400.00"_s},
                         {m_today.addDays(30).toString(u"yyyy-MM-dd"_s), u"845.00"_s}};
        const ChargeStore::Result added = ChargeStore::add(c, currentUser());
        QVERIFY2(added.ok, qPrintable(added.error));
        const auto charge = ChargeStore::load(added.id);
        QVERIFY(charge && charge->lines.size() == 2);
        m_tuition = charge->lines.at(0).id;
        m_book = charge->lines.at(1).id;

        openDesk();
    }
    void cleanup()
    {
        m_main.reset();
        m_fx.reset();
    }

    // Picking a student who owes shows the owing and the open lines at once; one who owes
    // nothing, an empty page or one cleared shows nothing of it.
    void pickingShowsOwing()
    {
        QVERIFY(!m_owing->isVisible() && !m_lines->isVisible());
        pick(u"张三"_s);
        QVERIFY(m_owing->isVisible() && m_lines->isVisible());
        QCOMPARE(m_owing->text(), u"尚欠 1245.00 元，下期 %1 应缴 400.00 元，已逾期 12 天"_s
                                      .arg(m_today.addDays(-12).toString(u"yyyy-MM-dd"_s)));
        QCOMPARE(m_lines->count(), 2);
        QCOMPARE(m_lines->item(0)->text(), u"学费 — 尚欠 1200.00 元"_s);
        QCOMPARE(m_lines->item(1)->text(), u"教材费 — 尚欠 45.00 元"_s);

        pick(u"李四"_s);
        QVERIFY(!m_owing->isVisible() && !m_lines->isVisible());

        // A number typed by hand finds the student too, whatever its letter case.
        lineEdit("edtStudentNO")->setText(u"s1"_s);
        emit lineEdit("edtStudentNO")->editingFinished();
        QVERIFY(m_lines->isVisible());
        QCOMPARE(m_lines->count(), 2);

        button("btnClean")->click();
        QVERIFY(!m_owing->isVisible() && !m_lines->isVisible());

        // On an empty page the number picks the register's student: the receipt is written to
        // 张三, not to a nameless new student of the same number.
        lineEdit("edtStudentNO")->setText(u"s1"_s);
        emit lineEdit("edtStudentNO")->editingFinished();
        QCOMPARE(combo("cbbStudentName")->currentText(), u"张三"_s);
        QCOMPARE(lineEdit("edtStudentNO")->text(), u"S1"_s);
        QVERIFY(m_lines->isVisible());
        button("btnClean")->click();
    }

    // By keyboard: Tab from the name reaches the list, Enter takes a line (the lessons at
    // their price, the discounted book as one at what is due) and the saved receipt pays
    // both lines to the fen; the next receipt starts with no charge on it.
    void takeByKeyboardAndSave()
    {
        pick(u"张三"_s);
        QComboBox *name = combo("cbbStudentName");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_lines));
        QTest::keyClick(m_lines, Qt::Key_Return);
        QCOMPARE(lineOf(0), u"T01|学费|节|40|30.00|1200.00"_s);
        QCOMPARE(m_grid->chargeLine(0), m_tuition);
        QCOMPARE(m_grid->currentRow(), 0);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColNum));
        QVERIFY(m_grid->holdsFocus());

        m_lines->setFocus();
        QTest::keyClick(m_lines, Qt::Key_Down);
        QTest::keyClick(m_lines, Qt::Key_Return);
        QCOMPARE(lineOf(1), u"B02|教材费|本|1|45.00|45.00"_s);
        QCOMPARE(m_grid->currentColumn(), int(ItemGrid::ColPrice));
        // Taken again: the line already paying it is the one shown, not a second one.
        m_lines->setFocus();
        QTest::keyClick(m_lines, Qt::Key_Return);
        QVERIFY(lineOf(2).startsWith(u"|||"_s));
        QCOMPARE(lineEdit("edtTotalMoney")->text(), u"1245.00"_s);

        const QString number = m_page->btnOnlyAddClick();
        QVERIFY2(!number.isEmpty(), qPrintable(m_fx->prompter.last()));
        QCOMPARE(AppFixture::joined(u"SELECT ChargeLine FROM tb_ReceiptDetail ORDER BY \"index\""_s),
                 u"%1,%2"_s.arg(m_tuition).arg(m_book));
        QCOMPARE(ChargeStore::line(m_tuition)->paid, Fen(120000));
        QCOMPARE(ChargeStore::line(m_book)->paid, Fen(4500));
        QCOMPARE(ChargeStore::owing(*ChargeStore::studentByNumber(u"S1"_s)).owed, Fen(0));
        QCOMPARE(m_grid->chargeLine(0), qint64(0));
        QVERIFY(!m_lines->isVisible());
        // Owing nothing now, the student shows nothing.
        pick(u"张三"_s);
        QVERIFY(!m_owing->isVisible() && !m_lines->isVisible());
    }

    // A line's amount edited down pays part of its charge line; a second receipt pays on
    // from there. The print data carry what was owed before and after each receipt, empty
    // on a receipt that paid no charge.
    void partialPayments_data()
    {
        QTest::addColumn<int>("listRow");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("paid");  // fen, by the first receipt
        QTest::addColumn<QString>("after"); // owed after it
        QTest::addColumn<QString>("second"); // the line the second receipt takes
        QTest::newRow("fewer lessons") << 0 << int(ItemGrid::ColNum) << u"10"_s << qint64(30000) << u"945.00"_s
                                       << u"T01|学费|节|30|30.00|900.00"_s;
        QTest::newRow("part of the book") << 1 << int(ItemGrid::ColPrice) << u"20.5"_s << qint64(2050)
                                          << u"1224.50"_s << u"B02|教材费|本|1|24.50|24.50"_s;
    }
    void partialPayments()
    {
        QFETCH(int, listRow);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(qint64, paid);
        QFETCH(QString, after);
        QFETCH(QString, second);
        const qint64 id = listRow == 0 ? m_tuition : m_book;
        pick(u"张三"_s);
        take(listRow);
        m_grid->item(0, column)->setText(typed);
        const QString first = m_page->btnOnlyAddClick();
        QVERIFY2(!first.isEmpty(), qPrintable(m_fx->prompter.last()));
        QCOMPARE(ChargeStore::line(id)->paid, Fen(paid));
        QVERIFY(m_fx->prompter.m_messages.isEmpty());

        pick(u"张三"_s);
        QCOMPARE(m_lines->item(listRow)->text().section(u"尚欠 "_s, 1), u"%1 元"_s.arg(formatAmount(
                                                                         ChargeStore::line(id)->amount() - paid)));
        take(listRow);
        QCOMPARE(lineOf(0), second);
        const QString next = m_page->btnOnlyAddClick();
        QVERIFY(!next.isEmpty());
        QCOMPARE(ChargeStore::line(id)->due(), Fen(0));

        fillPlain(u"B02"_s, u"教材费"_s, u"50.00"_s);
        const QString plain = m_page->btnOnlyAddClick();
        QVERIFY(!plain.isEmpty());

        const auto owed = [](const QString &receipt) {
            DataSource d;
            QString error;
            if (!ReceiptPrint::receiptData(receipt, &d, &error) || d.rowCount() == 0)
                return u"fails: "_s + error;
            return QStringList{d.value(0, u"OwedBefore"_s).toString(), d.value(0, u"OwedAfter"_s).toString(),
                               d.value(0, u"OwedMark"_s).toString()}
                .join(u'|');
        };
        QCOMPARE(owed(first), u"1245.00|%1|尚欠 %1 元"_s.arg(after));
        const Fen left = parseAmount(after).value() - (ChargeStore::line(id)->amount() - paid);
        QCOMPARE(owed(next), u"%1|%2|尚欠 %2 元"_s.arg(after, formatAmount(left)));
        QCOMPARE(owed(plain), u"||"_s);
    }

    // A line paying more than is still due: the desk offers to split it. Agreed, the due
    // part pays the charge and the rest is an ordinary line; declined, the save refuses
    // the line by its number and stores nothing.
    void exceedingOffersSplit_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("split") << true;
        QTest::newRow("declined") << false;
    }
    void exceedingOffersSplit()
    {
        QFETCH(bool, agree);
        pick(u"张三"_s);
        take(0);
        m_grid->item(0, ItemGrid::ColNum)->setText(u"45"_s);
        QCOMPARE(lineEdit("edtTotalMoney")->text(), u"1350.00"_s);
        m_fx->prompter.m_answers = {agree};
        const QString number = m_page->btnOnlyAddClick();
        QVERIFY(!m_fx->prompter.m_messages.isEmpty());
        QCOMPARE(m_fx->prompter.m_messages.first().kind, u"ask"_s);
        QCOMPARE(m_fx->prompter.m_messages.first().text,
                 u"第1行（学费）收 1350.00 元，超出了应收还欠的 1200.00 元。\r\r"
                 "把多出的 150.00 元另起一行，作为不记入应收的普通收费吗？"_s);
        if (agree) {
            QVERIFY2(!number.isEmpty(), qPrintable(m_fx->prompter.last()));
            QCOMPARE(AppFixture::joined(u"SELECT ChargeLine FROM tb_ReceiptDetail ORDER BY \"index\""_s),
                     u"%1,0"_s.arg(m_tuition));
            QCOMPARE(AppFixture::scalar(u"SELECT Num FROM tb_ReceiptDetail WHERE \"index\" = 2"_s)
                         .toString().toDouble(), 5.0);
            QCOMPARE(AppFixture::scalar(u"SELECT SubTotal FROM tb_ReceiptDetail WHERE \"index\" = 2"_s)
                         .toString().toDouble(), 150.0);
            QCOMPARE(AppFixture::scalar(u"SELECT Total FROM tb_ReceiptMain"_s).toString().toDouble(), 1350.0);
            QCOMPARE(ChargeStore::line(m_tuition)->paid, Fen(120000));
        } else {
            QVERIFY(number.isEmpty());
            QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
            QVERIFY2(m_fx->prompter.last().contains(u"第1行（学费）收 1350.00 元，超出了应收还欠的 1200.00 元。"_s), qPrintable(m_fx->prompter.last()));
            QCOMPARE(AppFixture::scalar(u"SELECT COUNT(*) FROM tb_ReceiptMain"_s).toInt(), 0);
            QCOMPARE(ChargeStore::line(m_tuition)->paid, Fen(0));
            QCOMPARE(lineOf(0), u"T01|学费|节|45|30.00|1350.00"_s);
            QCOMPARE(m_grid->chargeLine(0), m_tuition);
        }
    }

    // A receipt loaded for correction keeps its lines' charge lines; what it paid itself
    // counts as still open to it, so it may be raised up to the whole line.
    void correctionKeepsChargeLines()
    {
        pick(u"张三"_s);
        take(0);
        m_grid->item(0, ItemGrid::ColNum)->setText(u"10"_s);
        const QString number = m_page->btnOnlyAddClick();
        QVERIFY(!number.isEmpty());
        m_page->loadReceipt(*ReceiptStore::load(number));
        QCOMPARE(m_grid->chargeLine(0), m_tuition);
        QCOMPARE(m_lines->item(0)->text(), u"学费 — 尚欠 900.00 元"_s);
        m_grid->item(0, ItemGrid::ColNum)->setText(u"40"_s);
        QVERIFY(!m_page->btnEditClick().isEmpty());
        QCOMPARE(ChargeStore::line(m_tuition)->paid, Fen(120000));
        QVERIFY2(m_fx->prompter.m_messages.isEmpty(), qPrintable(m_fx->prompter.last()));
        QCOMPARE(AppFixture::joined(u"SELECT ChargeLine FROM tb_ReceiptDetail"_s), QString::number(m_tuition));
    }

    // In English the owing and the lines read in English; only the item's name stays.
    void owingInEnglish()
    {
        m_main.reset();
        IniWriteString(Settings::main(), u"CurrentLanguage"_s, u"English"_s);
        openDesk();
        pick(u"张三"_s);
        QCOMPARE(m_owing->text(), u"Owes 1245.00 yuan; next instalment due %1: 400.00 yuan, 12 days overdue"_s
                                      .arg(m_today.addDays(-12).toString(u"yyyy-MM-dd"_s)));
        QCOMPARE(m_lines->item(0)->text(), u"学费 — still due 1200.00 yuan"_s);
        QCOMPARE(m_lines->toolTip(), u"Enter or click: take what is still due on this line into the items"_s);
        take(0);
        QCOMPARE(m_grid->item(0, ItemGrid::ColNo)->toolTip(), u"Charge line"_s);
    }

private:
    void openDesk()
    {
        m_main = std::make_unique<TfrmMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
        m_page = m_main->entryPage();
        m_grid = m_page->grid();
        m_owing = m_page->findChild<QLabel *>(u"lblOwing"_s);
        m_lines = m_page->findChild<QListWidget *>(u"lstChargeLines"_s);
        QVERIFY(m_owing && m_lines);
    }
    void pick(const QString &student)
    {
        m_page->bindAllCombos();
        QComboBox *names = combo("cbbStudentName");
        const int i = names->findText(student);
        QVERIFY(i >= 0);
        names->setCurrentIndex(i);
        emit names->activated(i);
    }
    // A click on row `row` of the list.
    void take(int row)
    {
        QVERIFY(m_lines->isVisible() && row < m_lines->count());
        const QRect r = m_lines->visualItemRect(m_lines->item(row));
        QTest::mouseClick(m_lines->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(m_grid->chargeLine(m_grid->currentRow()), m_lines->item(row)->data(Qt::UserRole).toLongLong());
    }
    void fillPlain(const QString &code, const QString &name, const QString &price)
    {
        m_grid->setCurrentCell(-1, -1);
        m_grid->item(0, ItemGrid::ColCode)->setText(code);
        m_grid->item(0, ItemGrid::ColName)->setText(name);
        m_grid->item(0, ItemGrid::ColPrice)->setText(price);
        m_grid->setCurrentCell(0, ItemGrid::ColNum);
        m_grid->item(0, ItemGrid::ColNum)->setText(u"1"_s);
        m_grid->setCurrentCell(-1, -1);
    }
    QString lineOf(int row) const
    {
        QStringList cells;
        for (int c = ItemGrid::ColCode; c <= ItemGrid::ColAmount; ++c)
            cells.append(m_grid->item(row, c)->text());
        return cells.join(u'|');
    }
    QLineEdit *lineEdit(const char *name) const { return m_main->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QComboBox *combo(const char *name) const { return m_main->findChild<QComboBox *>(QString::fromLatin1(name)); }
    QPushButton *button(const char *name) const { return m_main->findChild<QPushButton *>(QString::fromLatin1(name)); }

    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TfrmMain> m_main;
    ReceiptEntryPage *m_page = nullptr;
    ItemGrid *m_grid = nullptr;
    QLabel *m_owing = nullptr;
    QListWidget *m_lines = nullptr;
    QDate m_today;
    qint64 m_tuition = 0, m_book = 0;
};

QTEST_MAIN(TestDeskCharges)
#include "tst_deskcharges.moc"
