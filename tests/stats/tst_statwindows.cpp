// The two statistics windows driven as a clerk would: conditions shared through the
// settings, the run, the detail grid, the exports and the charts.
#include "frmstatreceipt.h"
#include "frmstatsale.h"
#include "statfixture.h"

#include "../core/testsupport.h"

#include "ini.h"
#include "listexport.h"
#include "operationprogress.h"
#include "settings.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>

using namespace lirvane;

namespace {

// Looks a child widget up by its object name and stops the whole test run with qFatal when none is
// found, so a renamed widget shows up as a named failure instead of a null pointer.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Presses 取消 of a progress dialog as soon as it shows.
struct Presser : QObject
{
    // Set only when the progress dialog was window-modal at the moment it showed, so a true value
    // proves both that the dialog appeared and that it blocked its window.
    bool pressed = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *d = qobject_cast<QProgressDialog *>(watched);
        if (d && event->type() == QEvent::Show && d->objectName() == QLatin1String("dlgProgress")) {
            pressed = d->windowModality() == Qt::WindowModal;
            // Queued so cancel runs after the Show event has been delivered. Returning false below
            // lets the dialog still handle the Show event itself.
            QMetaObject::invokeMethod(d, &QProgressDialog::cancel, Qt::QueuedConnection);
        }
        return false;
    }
};

// Switches every condition off, as a click would.
void allConditionsOff(StatWindow &w)
{
    // Clicks instead of calling setChecked so the window's own click handling runs: it disables
    // the matching input and stores the choice in the shared settings. Only checked boxes are
    // clicked, because a click toggles.
    for (const char *name :
         {"chkReceiptDate", "chkReceiptNO", "chkPayType", "chkAccountant", "chkRecheck", "chkCashier"}) {
        QCheckBox *c = child<QCheckBox>(&w, name);
        if (c->isChecked())
            c->click();
    }
}

// setCurrentIndex alone does not emit activated, which is the signal for a user's choice, so it is
// emitted by hand to make the window react as it would to a clerk picking a style.
void chooseStyle(StatWindow &w, int style)
{
    auto *cb = child<QComboBox>(&w, "cbShowStyle");
    cb->setCurrentIndex(style);
    emit cb->activated(style);
}

} // namespace

class TestStatWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sharedSettings();
    void showingResetsDates();
    void firstOpeningCountsTheMonth();
    void everyNameOffered();
    void refusedRange();
    void receiptRunAndDetail();
    void detailOfEmptyGrid();
    void exports_data();
    void exports();
    void exportBeforeRun();
    void exportPath_data();
    void exportPath();
    void saleRun();
    void cancelKeepsResult();
    void charts_data();
    void charts();
    void chartPicture_data();
    void chartPicture();

private:
    // Provides the data folder, file paths under it and the prompter, which records shown messages
    // and answers file dialogs from m_files.
    testing::DataFolderFixture m_fixture;
};

void TestStatWindows::initTestCase()
{
    // Makes QLocale-based formatting independent of the machine running the tests.
    QLocale::setDefault(QLocale::c());
    m_fixture.start();
    statfixture::fill();
}

// Runs before every test: forgets earlier messages and writes style 0 with every condition
// switched on. sharedSettings and other tests change these keys, so without this reset later tests
// would start from whatever an earlier test left.
void TestStatWindows::init()
{
    m_fixture.prompter().clear();
    IniWriteInteger(Settings::main(), StatSettings::showStyleKey(), 0);
    for (const QString &key : StatSettings::conditionKeys())
        IniWriteBool(Settings::main(), key, true);
}

// Both windows read the conditions and the display style from the same settings when shown, so a
// change made in one is seen by the other the next time it opens. Choosing the pie style disables
// the table exports; choosing numbers turns them back on.
void TestStatWindows::sharedSettings()
{
    TfrmStatReceipt receipt;
    TfrmStatSale sale;
    receipt.show();
    QVERIFY(child<QCheckBox>(&receipt, "chkPayType")->isChecked());
    child<QCheckBox>(&receipt, "chkPayType")->click();
    QVERIFY(!child<QComboBox>(&receipt, "cbPayType")->isEnabled());
    chooseStyle(receipt, StatWindow::StylePie);
    QVERIFY(!child<QPushButton>(&receipt, "btnExportExcel")->isEnabled());
    receipt.hide();

    sale.show();
    QVERIFY(!child<QCheckBox>(&sale, "chkPayType")->isChecked());
    QVERIFY(!child<QComboBox>(&sale, "cbPayType")->isEnabled());
    QVERIFY(child<QCheckBox>(&sale, "chkCashier")->isChecked());
    QCOMPARE(child<QComboBox>(&sale, "cbShowStyle")->currentIndex(), int(StatWindow::StylePie));
    QVERIFY(!child<QPushButton>(&sale, "btnExportDoc")->isEnabled());
    child<QCheckBox>(&sale, "chkCashier")->click();
    child<QCheckBox>(&sale, "chkPayType")->click();
    chooseStyle(sale, StatWindow::StyleNumbers);
    QVERIFY(child<QPushButton>(&sale, "btnExportDoc")->isEnabled());
    sale.hide();

    receipt.show();
    QVERIFY(!child<QCheckBox>(&receipt, "chkCashier")->isChecked());
    QVERIFY(!child<QComboBox>(&receipt, "cbCashier")->isEnabled());
    QVERIFY(child<QCheckBox>(&receipt, "chkPayType")->isChecked());
    QCOMPARE(child<QComboBox>(&receipt, "cbShowStyle")->currentIndex(), int(StatWindow::StyleNumbers));
    QVERIFY(child<QPushButton>(&receipt, "btnExportExcel")->isEnabled());
    // An unchecked condition is stored as the string "0".
    QCOMPARE(IniReadString(Settings::main(), QStringLiteral("StatCashier"), QString()), QStringLiteral("0"));
}

// Every show resets the range to the first of this month through today and throws away dates
// edited before the window was hidden.
void TestStatWindows::showingResetsDates()
{
    TfrmStatReceipt w;
    w.show();
    const QDate today = QDate::currentDate();
    auto *begin = child<QDateEdit>(&w, "deBegein");
    auto *end = child<QDateEdit>(&w, "deEnd");
    QCOMPARE(begin->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(end->date(), today);
    begin->setDate(QDate(2020, 1, 1));
    end->setDate(QDate(2020, 2, 1));
    w.hide();
    w.show();
    QCOMPARE(begin->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(end->date(), today);
}

// With every condition key cleared, the window turns on only the date condition, so the first run
// covers this month alone.
void TestStatWindows::firstOpeningCountsTheMonth()
{
    // Nothing chosen yet: only this month's dates are a condition, so the first run finds
    // the month's receipts whatever the newest list entries are.
    for (const QString &key : StatSettings::conditionKeys())
        IniWriteString(Settings::main(), key, QString());
    // Dated now, so the receipt always falls inside the default range whatever the date of the
    // run.
    statfixture::exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentName, PayType, Total) "
                                     "VALUES ('M001', :d, '本月生', '支付宝', '10.00')"),
                      {{QStringLiteral("d"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    TfrmStatReceipt w;
    w.show();
    QVERIFY(child<QCheckBox>(&w, "chkReceiptDate")->isChecked());
    for (const char *name : {"chkReceiptNO", "chkPayType", "chkAccountant", "chkRecheck", "chkCashier"})
        QVERIFY2(!child<QCheckBox>(&w, name)->isChecked(), name);
    w.btnStatClick();
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.model()->receiptNO(0), QStringLiteral("M001"));
    // Removed so the six receipts of the fixture stay the whole table for the later tests.
    statfixture::exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO = 'M001'"));
}

// The 35 new names plus the three names the fixture already holds give 38 entries. The list is
// newest first, so the last insert, 出纳35, sits at index 0 and the oldest name stays at the end
// instead of being cut off.
void TestStatWindows::everyNameOffered()
{
    for (int i = 1; i <= 35; ++i)
        statfixture::exec(QStringLiteral("INSERT INTO tb_Cashier (Name) VALUES (:n)"),
                          {{QStringLiteral("n"), QStringLiteral("出纳%1").arg(i)}});
    TfrmStatSale w;
    w.show();
    auto *cb = child<QComboBox>(&w, "cbCashier");
    QCOMPARE(cb->count(), 38);
    QCOMPARE(cb->itemText(0), QStringLiteral("出纳35"));
    QCOMPARE(cb->itemText(37), QStringLiteral("吴出纳")); // the oldest stays choosable
    QVERIFY(!cb->isEditable());
    statfixture::exec(QStringLiteral("INSERT INTO tb_Cashier (Name) VALUES ('新出纳')"));
    // The refresh button reloads the list from the table, which puts the name inserted just before
    // it at the top.
    child<QAbstractButton>(&w, "imgRefreshCashier")->click();
    QCOMPARE(cb->itemText(0), QStringLiteral("新出纳"));
    statfixture::exec(QStringLiteral("DELETE FROM tb_Cashier WHERE Name LIKE '出纳%' OR Name = '新出纳'"));
}

// With no condition at all, every one of the six fixture receipts is counted.
void TestStatWindows::refusedRange()
{
    TfrmStatReceipt w;
    w.show();
    allConditionsOff(w);
    w.btnStatClick();
    QCOMPARE(w.model()->rowCount(), 6);
    child<QCheckBox>(&w, "chkReceiptDate")->click();
    child<QDateEdit>(&w, "deBegein")->setDate(QDate(2024, 3, 1));
    // The begin date is now later than the end date. The run must refuse with a hint and leave the
    // model from the previous run untouched.
    child<QDateEdit>(&w, "deEnd")->setDate(QDate(2024, 2, 1));
    w.btnStatClick();
    QCOMPARE(m_fixture.prompter().lastKind(), QStringLiteral("hint"));
    QCOMPARE(m_fixture.prompter().last(), QStringLiteral("开始日期不能晚于结束日期！"));
    QCOMPARE(w.model()->rowCount(), 6); // the last result stays
}

// Combines three conditions: February 2024, pay type 微信, and a receipt number condition whose box
// is left empty. Only A002 passes, and the label shows its count and total.
void TestStatWindows::receiptRunAndDetail()
{
    TfrmStatReceipt w;
    w.show();
    allConditionsOff(w);
    child<QCheckBox>(&w, "chkReceiptDate")->click();
    child<QDateEdit>(&w, "deBegein")->setDate(QDate(2024, 2, 1));
    child<QDateEdit>(&w, "deEnd")->setDate(QDate(2024, 2, 29));
    child<QCheckBox>(&w, "chkPayType")->click();
    auto *pay = child<QComboBox>(&w, "cbPayType");
    // Pay types are offered newest first, the same ordering rule as the cashier list.
    QCOMPARE(pay->itemText(0), QStringLiteral("现金")); // newest first
    pay->setCurrentText(QStringLiteral("微信"));
    // An empty number box with its condition on is no condition.
    child<QCheckBox>(&w, "chkReceiptNO")->click();
    child<QLineEdit>(&w, "edtReceiptNO")->clear();
    w.btnStatClick();
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.model()->receiptNO(0), QStringLiteral("A002"));
    QCOMPARE(child<QLabel>(&w, "lblTotal")->text(), QStringLiteral("收据数: 1    合计总额: 200.50"));

    auto *grid = child<QTableView>(&w, "sgMain");
    // The current index, in any column, picks the receipt whose detail sgMainClick loads.
    grid->setCurrentIndex(w.model()->index(0, 3));
    w.sgMainClick();
    auto *detail = child<QTableView>(&w, "sgDetail");
    QCOMPARE(detail->model()->rowCount(), 2);
    // The second detail line of A002: the 150.50 in column 6 and the 50.00 of its other line add
    // up to the 200.50 shown in lblTotal.
    QCOMPARE(detail->model()->data(detail->model()->index(1, 2)).toString(), QStringLiteral("书法班"));
    QCOMPARE(detail->model()->data(detail->model()->index(1, 6)).toString(), QStringLiteral("150.50"));
    QCOMPARE(child<QGroupBox>(&w, "grpDetail")->title(), QStringLiteral("收据明细 - 明细总数: 2"));
}

// A number that matches nothing leaves the grid empty. Clicking it must then clear the detail,
// show zero in the group title and print zero totals without failing.
void TestStatWindows::detailOfEmptyGrid()
{
    TfrmStatReceipt w;
    w.show();
    allConditionsOff(w);
    child<QCheckBox>(&w, "chkReceiptNO")->click();
    child<QLineEdit>(&w, "edtReceiptNO")->setText(QStringLiteral("没有这张"));
    w.btnStatClick();
    QCOMPARE(w.model()->rowCount(), 0);
    w.sgMainClick();
    QCOMPARE(child<QTableView>(&w, "sgDetail")->model()->rowCount(), 0);
    QVERIFY(child<QGroupBox>(&w, "grpDetail")->title().endsWith(QLatin1String(": 0")));
    QCOMPARE(child<QLabel>(&w, "lblTotal")->text(), QStringLiteral("收据数: 0    合计总额: 0.00"));
}

// Maps what the clerk types in the save dialog to the path that askExportPath returns. An empty
// answer means cancelled. The format's extension is added unless the name already ends in it, in
// any letter case. "htm" does not count as "html". Another known export extension such as csv or
// docx is kept only in Kept mode, an unknown one such as txt is always completed, and a dot inside
// a folder name is not an extension.
void TestStatWindows::exportPath_data()
{
    using F = Export::Format;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("keepOther"); // OtherExtensions::Kept
    QTest::addColumn<QString>("path");
    const auto row = [](const char *name, const char *typed, F format, bool keep, const char *path) {
        QTest::newRow(name) << QString::fromUtf8(typed) << int(format) << keep << QString::fromUtf8(path);
    };
    row("cancelled", "", F::Xlsx, false, "");
    row("bare name", "a", F::Xlsx, false, "a.xlsx");
    row("own extension", "a.xlsx", F::Xlsx, false, "a.xlsx");
    row("capitals", "a.XLSX", F::Xlsx, false, "a.XLSX");
    row("word", "a", F::Docx, false, "a.docx");
    row("html", "a.html", F::Html, false, "a.html");
    row("htm is not html", "a.htm", F::Html, false, "a.htm.html");
    row("other written", "a.csv", F::Xlsx, false, "a.csv.xlsx");
    row("other written, kept", "a.csv", F::Xlsx, true, "a.csv");
    row("docx kept", "a.Docx", F::Xlsx, true, "a.Docx");
    row("unknown, kept", "a.txt", F::Xlsx, true, "a.txt.xlsx");
    row("dotted folder", "b.xlsx/a", F::Xlsx, false, "b.xlsx/a.xlsx");
}

void TestStatWindows::exportPath()
{
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(bool, keepOther);
    QFETCH(QString, path);
    // The prompter gives this text back as the file the user chose.
    m_fixture.prompter().m_files = {typed};
    const OtherExtensions other = keepOther ? OtherExtensions::Kept : OtherExtensions::Completed;
    QCOMPARE(askExportPath(QStringLiteral("导出"), QStringLiteral("proposed"), Export::Format(format), other), path);
}

// One row per table export button, with the extension that button writes.
void TestStatWindows::exports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("extension");
    QTest::newRow("excel") << QStringLiteral("btnExportExcel") << QStringLiteral("xlsx");
    QTest::newRow("word") << QStringLiteral("btnExportDoc") << QStringLiteral("docx");
    QTest::newRow("html") << QStringLiteral("btnExportHtml") << QStringLiteral("html");
}

void TestStatWindows::exports()
{
    QFETCH(QString, button);
    QFETCH(QString, extension);
    TfrmStatReceipt w;
    w.show();
    allConditionsOff(w);
    w.btnStatClick();
    // The extension comes after a hyphen, so the name has no extension of its own and the export
    // has to add it; the file checked below is path plus "." plus the extension.
    const QString path = m_fixture.path(QStringLiteral("receipts-") + extension); // extension added
    m_fixture.prompter().m_files = {path};
    w.findChild<QPushButton *>(button)->click();
    QCOMPARE(m_fixture.prompter().last(), QStringLiteral("导出成功！"));
    const QString written = path + QLatin1Char('.') + extension;
    QVERIFY(QFile::exists(written));
    if (extension == QLatin1String("html")) {
        const QString html = QString::fromUtf8(testing::readBytes(written));
        QVERIFY(html.contains(QStringLiteral("合计总额")));
        for (const statfixture::Receipt &r : statfixture::kReceipts) {
            QVERIFY2(html.contains(QString::fromUtf8(r.no)), r.no);
            QVERIFY(html.contains(QString::fromUtf8(r.date)));
        }
        QVERIFY(html.contains(QStringLiteral("1000.00")));
        // B005 must come before B006 in the page, the same order as in the grid.
        QVERIFY(html.indexOf(QStringLiteral("B005")) < html.indexOf(QStringLiteral("B006")));
    } else if (extension == QLatin1String("xlsx")) {
        // Read back as a spreadsheet program would: the rows in order, totals as numbers.
        QProcess python;
        // Reads the workbook with an outside python3 that has openpyxl and prints every row's cell
        // values as JSON, so the check covers what another program sees in the file.
        python.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "import json, sys, openpyxl\n"
                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                 "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()], ensure_ascii=False))"),
             written});
        QVERIFY2(python.waitForFinished(60000) && python.exitCode() == 0,
                 qPrintable(QStringLiteral("python3 with openpyxl failed: ") +
                            QString::fromUtf8(python.readAllStandardError())));
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        // One header row plus the six receipts.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.at(0).toArray().at(1).toString(), QStringLiteral("收据编号"));
        QCOMPARE(rows.at(1).toArray().at(1).toString(), QStringLiteral("B005"));
        QCOMPARE(rows.at(1).toArray().at(7).toDouble(), 1000.0);
        QCOMPARE(rows.at(6).toArray().at(1).toString(), QStringLiteral("B006"));
        QCOMPARE(rows.at(6).toArray().at(7).toDouble(), 12.34);
    } else {
        // A docx file is a zip archive, and zip files start with "PK".
        QVERIFY(testing::readBytes(written).startsWith("PK"));
    }
}

// Exporting before any run still writes a file: it has the column headers, such as 收费项目, and no
// data rows, such as the 钢琴课 line.
void TestStatWindows::exportBeforeRun()
{
    TfrmStatSale w;
    w.show();
    const QString path = m_fixture.path(QStringLiteral("empty.html"));
    m_fixture.prompter().m_files = {path};
    child<QPushButton>(&w, "btnExportHtml")->click();
    QCOMPARE(m_fixture.prompter().last(), QStringLiteral("导出成功！"));
    const QString html = QString::fromUtf8(testing::readBytes(path));
    QVERIFY(html.contains(QStringLiteral("收费项目")));
    QVERIFY(!html.contains(QStringLiteral("钢琴课")));
    // Cancelling writes nothing and says nothing.
    m_fixture.prompter().clear();
    // After the prompter is cleared it has no file to give, which the export treats as a cancel.
    // Nothing is written and no message appears.
    child<QPushButton>(&w, "btnExportExcel")->click();
    QVERIFY(m_fixture.prompter().m_messages.isEmpty());
}

void TestStatWindows::saleRun()
{
    TfrmStatSale w;
    w.show();
    allConditionsOff(w);
    // Only 李会计's receipts are counted.
    child<QCheckBox>(&w, "chkAccountant")->click();
    child<QComboBox>(&w, "cbAccountant")->setCurrentText(QStringLiteral("李会计"));
    w.btnStatClick();
    // A001, A002, B005: 钢琴课 4+2 at 25.00, 书法班 1.5 at 100.33 and 10 at 100.00.
    QCOMPARE(w.model()->rowCount(), 3);
    QCOMPARE(child<QLabel>(&w, "lblTotal")->text(),
             QStringLiteral("明细数: 4    总数量: 17.5    合计金额: 1300.50"));
}

void TestStatWindows::cancelKeepsResult()
{
    // Cancelling a running query is tested on SQLite alone.
    if (Database::instance().dialect().kind() != Dialect::SQLite)
        QSKIP("a statistics run is stopped through SQLite's progress handler; the server runs it whole");
    // Enough receipts in 2025 that the run reports before it ends.
    statfixture::exec(QStringLiteral(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000) "
        "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, PayType, Total) "
        "SELECT printf('C%05d', x), printf('2025-01-%02d 09:00:00', x % 28 + 1), '现金', 1 FROM n"));
    // One detail line per new receipt, so the sale window also has a large result to work through.
    statfixture::exec(QStringLiteral(
        "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName, ProductUnit, Num, Price, SubTotal) "
        "SELECT 1, ReceiptNO, '琴房费', '次', 1, 1, 1 FROM tb_ReceiptMain WHERE ReceiptNO LIKE 'C%'"));
    // A zero delay makes the progress dialog appear at once, so the cancel can hit it. The normal
    // delay of 500 is restored once the loop is done.
    OperationProgress::setShowDelay(0);
    // Runs the same cancel checks first on the receipt window, then on the sale window.
    for (const bool sale : {false, true}) {
        std::unique_ptr<StatWindow> w;
        if (sale)
            w = std::make_unique<TfrmStatSale>();
        else
            w = std::make_unique<TfrmStatReceipt>();
        w->show();
        allConditionsOff(*w);
        child<QCheckBox>(w.get(), "chkReceiptDate")->click();
        child<QDateEdit>(w.get(), "deBegein")->setDate(QDate(2024, 2, 1));
        child<QDateEdit>(w.get(), "deEnd")->setDate(QDate(2024, 2, 29));
        // A small February 2024 run whose rows and label serve as the result a cancel must keep.
        w->btnStatClick();
        auto *total = child<QLabel>(w.get(), "lblTotal");
        const QString shown = total->text();
        const QAbstractItemModel *model =
            sale ? static_cast<const QAbstractItemModel *>(static_cast<TfrmStatSale *>(w.get())->model())
                 : static_cast<const QAbstractItemModel *>(static_cast<TfrmStatReceipt *>(w.get())->model());
        const int rows = model->rowCount();
        QVERIFY(rows > 0);

        // All days, and 取消 pressed as soon as the dialog is up.
        child<QCheckBox>(w.get(), "chkReceiptDate")->click();
        Presser presser;
        // Installed on the whole application because the dialog only exists while btnStatClick
        // runs. The filter is removed straight after so later runs are not cancelled.
        qApp->installEventFilter(&presser);
        w->btnStatClick();
        qApp->removeEventFilter(&presser);
        const bool pressed = presser.pressed;
        QVERIFY(pressed);
        // After the cancel the old rows, the old label, no error message and no leftover progress
        // dialog must remain.
        QCOMPARE(model->rowCount(), rows);
        QCOMPARE(total->text(), shown);
        QVERIFY(m_fixture.prompter().last().isEmpty()); // no error for a cancel
        QVERIFY(w->findChild<QProgressDialog *>() == nullptr);

        // Run again, not cancelled: every day.
        w->btnStatClick();
        // The uncancelled run without a date condition also counts the 2025 receipts, so it has
        // more rows than the February run.
        QVERIFY(model->rowCount() > rows);
    }
    OperationProgress::setShowDelay(500);
    // Detail lines are deleted before their receipts, leaving the fixture as it was.
    statfixture::exec(QStringLiteral("DELETE FROM tb_ReceiptDetail WHERE ReceiptNO LIKE 'C%'"));
    statfixture::exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO LIKE 'C%'"));
}

void TestStatWindows::charts_data()
{
    QTest::addColumn<bool>("sale");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("points");
    // The receipts of 2023-12-31 to 2024-03-01: 62 days, plotted per day.
    for (int style = StatWindow::StyleBar; style < StatWindow::StyleCount; ++style) {
        const int receiptPoints = style == StatWindow::StylePie ? 3 : 6;
        QTest::addRow("receipts %d", style) << false << style << receiptPoints;
        QTest::addRow("sales %d", style) << true << style << 4;
    }
}

void TestStatWindows::charts()
{
    QFETCH(bool, sale);
    QFETCH(int, style);
    QFETCH(int, points);
    std::unique_ptr<StatWindow> w;
    if (sale)
        w = std::make_unique<TfrmStatSale>();
    else
        w = std::make_unique<TfrmStatReceipt>();
    w->show();
    allConditionsOff(*w);
    chooseStyle(*w, style);
    // Choosing a style draws nothing yet; the chart appears with the next run.
    QVERIFY(!w->chartShown()); // the chart comes with the next run
    w->btnStatClick();
    QVERIFY(w->chartShown());
    QVERIFY(child<QPushButton>(w.get(), "btnExportChart")->isEnabled());
    // While a chart is shown, only the chart export is enabled and the HTML table export is
    // disabled.
    QVERIFY(!child<QPushButton>(w.get(), "btnExportHtml")->isEnabled());
    QChart *chart = w->chart();
    QVERIFY(chart);
    QVERIFY(chart->title().contains(QStringLiteral("全部日期")));
    QCOMPARE(chart->series().size(), 1);
    QAbstractSeries *series = chart->series().first();
    if (style == StatWindow::StylePie) {
        QCOMPARE(series->type(), QAbstractSeries::SeriesTypePie);
        QCOMPARE(static_cast<QPieSeries *>(series)->count(), points);
    } else if (style == StatWindow::StyleBar) {
        QCOMPARE(series->type(), QAbstractSeries::SeriesTypeBar);
        QBarSet *set = static_cast<QBarSeries *>(series)->barSets().first();
        QCOMPARE(set->count(), points);
        // Resting on a bar shows its label and exact amount.
        emit set->hovered(true, 0);
        QVERIFY2(QToolTip::text().endsWith(sale ? QStringLiteral(": 1150.50") : QStringLiteral(": 12.34")),
                 qPrintable(QToolTip::text()));
        emit set->hovered(false, 0);
    } else {
        const QAbstractSeries::SeriesType types[] = {QAbstractSeries::SeriesTypeLine,
                                                     QAbstractSeries::SeriesTypeArea,
                                                     QAbstractSeries::SeriesTypeScatter};
        // Indexing by style - StyleLine requires the line, area and scatter styles to follow one
        // another in that order in the enum.
        QCOMPARE(series->type(), types[style - StatWindow::StyleLine]);
    }
    // Going back to numbers hides the chart at once, without a new run, and swaps which exports
    // are enabled.
    chooseStyle(*w, StatWindow::StyleNumbers);
    QVERIFY(!w->chartShown());
    QVERIFY(child<QPushButton>(w.get(), "btnExportHtml")->isEnabled());
    QVERIFY(!child<QPushButton>(w.get(), "btnExportChart")->isEnabled());
}

void TestStatWindows::chartPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    // Checks the written file by its first bytes. A name without an extension is written as PNG
    // with ".png" added.
    QTest::newRow("png") << QStringLiteral("chart.png") << QByteArray("\x89PNG");
    QTest::newRow("pdf") << QStringLiteral("chart.pdf") << QByteArray("%PDF");
    QTest::newRow("no extension: png") << QStringLiteral("chart") << QByteArray("\x89PNG");
}

void TestStatWindows::chartPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    TfrmStatReceipt w;
    // Gives the chart a fixed size on screen before it is drawn into the picture.
    w.resize(900, 600);
    w.show();
    allConditionsOff(w);
    chooseStyle(w, StatWindow::StyleBar);
    w.btnStatClick();
    const QString path = m_fixture.path(name);
    m_fixture.prompter().m_files = {path};
    child<QPushButton>(&w, "btnExportChart")->click();
    QCOMPARE(m_fixture.prompter().last(), QStringLiteral("导出成功！"));
    const QString written = name.contains(QLatin1Char('.')) ? path : path + QStringLiteral(".png");
    QVERIFY(testing::readBytes(written).startsWith(magic));
    // A PNG must also decode into an image, not only start with the right header.
    if (magic.startsWith("\x89PNG"))
        QVERIFY(!QImage(written).isNull());
    // The takings are the school's business: the new picture is the owner's alone.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;
    // The exported picture must carry no read or write permission for group or others.
    QCOMPARE(QFile::permissions(written) & others, QFileDevice::Permissions());
}

// Creates the application the widgets need and runs every private slot as a test.
QTEST_MAIN(TestStatWindows)
#include "tst_statwindows.moc"
