/*
 * Drives the main window TfrmMain and the windows it opens through Qt Test, with a fresh
 * AppFixture built in init and dropped in cleanup so settings, language files and the database
 * start over for each test. Tests build windows on the stack, reach widgets and actions by object
 * name with findChild, and check results in three places: widget texts and states, the main INI
 * settings read back with the Ini* helpers, and the fixture's prompter, which records the messages
 * shown and hands out queued answers. Several tests close a first window inside a block before
 * building a second, so that what the first one stored is what the second one reads when it is
 * built.
 */
#include "appfixture.h"
#include "entrypage.h"
#include "frmcatalogue.h"
#include "frmhelp.h"
#include "frmmain.h"
#include "frmtranslate.h"
#include "itemgrid.h"
#include "language.h"
#include "settings.h"
#include "skin.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QApplication>
#include <QtTest>

using namespace lirvane;

namespace {

// Writes name.ini into the fixture's language folder with a [Translations] header and CRLF line
// ends, so every key=value line of body falls in that section. QVERIFY inside this void helper
// returns only from the helper, so a failed open does not stop the calling test by itself.
void writeLanguage(const QString &name, const QByteArray &body)
{
    QFile f(DataFolder::languageDir() + QLatin1Char('/') + name + QStringLiteral(".ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Translations]\r\n" + body);
}

// Returns the first QAction below w with that object name, or null when there is none;
// frameAndMenus checks for null with QVERIFY2, while the other tests use the result directly.
QAction *action(QWidget *w, const char *name)
{
    return w->findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        // Points the backup folder into the fixture, so closingBacksUp finds its backup there and
        // mniOpenBackupFolder looks there too.
        IniWriteString(Settings::main(), QStringLiteral("DatabaseBackupPath"), m_fx->path(QStringLiteral("backups")));
    }
    // Releasing the fixture here means the next init builds a new one instead of reusing this
    // test's state.
    void cleanup() { m_fx.reset(); }

    // Checks the built-in texts of the default language: the title, both tab captions for an empty
    // database, every menu caption and the shape of the entry and history grids.
    void frameAndMenus()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Lirvane V2017.5"));
        auto *pgc1 = w.findChild<QTabWidget *>(QStringLiteral("pgc1"));
        QCOMPARE(pgc1->tabText(0), QStringLiteral("【收据编辑】"));
        // The count in this caption comes from the database, 0 here; demoDataOnlyOnAnEmptyDatabase
        // sees it become 200.
        QCOMPARE(pgc1->tabText(1), QStringLiteral("【收据记录：0】"));
        QCOMPARE(pgc1->currentWidget()->objectName(), QStringLiteral("tsEdit"));

        // Object names are matched exactly as written, so this table pins down the names as well
        // as the captions.
        const QList<QPair<const char *, QString>> items = {
            {"mniUserMgr", QStringLiteral("用户管理")},       {"mniBackupDatabase", QStringLiteral("备份数据")},
            {"mniRestoreDatabase", QStringLiteral("还原数据")}, {"mniOpenBackupFolder", QStringLiteral("备份目录")},
            {"mniTranslate", QStringLiteral("自定义文字")},     {"mniSkin", QStringLiteral("启用美化功能")},
            {"mniN7", QStringLiteral("创建桌面快捷方式")},      {"mniReceiptNO", QStringLiteral("收据编号")},
            {"mniProduct", QStringLiteral("收费项目")},         {"mniN8", QStringLiteral("上课时间")},
            {"mniN9", QStringLiteral("上课地点")},              {"mniCashieer", QStringLiteral("出纳老师")},
            {"mniTemplate", QStringLiteral("设计打印模板")},    {"mniPrintSetting", QStringLiteral("打印设置")},
            {"mniStatReceipt", QStringLiteral("收据统计")},     {"mniStatSale", QStringLiteral("销量统计")},
            {"mniDayClose", QStringLiteral("日结对账")},
            {"mniStatCharge", QStringLiteral("应收统计")},     {"mniArrears", QStringLiteral("欠费名单")},
            {"mniHelp", QStringLiteral("使用说明")},            {"mnimniCalculator", QStringLiteral("计算器")}};
        for (const auto &[name, caption] : items) {
            QAction *a = action(&w, name);
            // The action's name is the failure message, so a missing action is named in the
            // report.
            QVERIFY2(a, name);
            QCOMPARE(a->text(), caption);
        }
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mniSystem"))->title(), QStringLiteral("系统设置"));
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mniBaseData"))->title(), QStringLiteral("基础资料"));
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mniLanguage"))->title(), QStringLiteral("切换语言"));
        QVERIFY(action(&w, "mniSqlServer")->isVisible());
        QCOMPARE(action(&w, "mniSqlServer")->text(), QStringLiteral("远程连接"));
        QVERIFY(action(&w, "mniUserMgr")->isEnabled());

        auto *sgAdd = w.findChild<QTableWidget *>(QStringLiteral("sgAdd"));
        // 30 entry rows numbered from 1 in column 0, so the last row, index 29, reads 30.
        QCOMPARE(sgAdd->rowCount(), 30);
        QCOMPARE(sgAdd->horizontalHeaderItem(7)->text(), QStringLiteral("明细备注"));
        QCOMPARE(sgAdd->item(29, 0)->text(), QStringLiteral("30"));
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("sgSelect"))->columnCount(), 6);
    }

    void pagesByKeyboard()
    {
        TfrmMain w;
        w.show();
        // Waits for an active window rather than just an exposed one, because key clicks go to the
        // focus widget.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *pages = w.findChild<QTabWidget *>(QStringLiteral("pgc1"));
        // From inside the item grid, whose Ctrl+Tab moves between its cells.
        QWidget *grid = w.entryPage()->findChild<QTableWidget *>();
        QVERIFY(grid);
        grid->setFocus();
        // Alt+2 has to reach the page switch even though the grid uses Ctrl+Tab for its own cells.
        QTest::keyClick(grid, Qt::Key_2, Qt::AltModifier);
        QCOMPARE(pages->currentIndex(), 1);
        // The history is there to look a receipt up: the search box has the focus.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("edtKeyword"));
        // Each key goes to whatever holds the focus after the previous switch, so the page keys
        // must work from the search box as well as from the grid.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::AltModifier);
        QCOMPARE(pages->currentIndex(), 0);
    }
    void windowOpenedTwiceIsTheSame()
    {
        TfrmMain w;
        w.show();
        action(&w, "mniHelp")->trigger();
        // A QPointer becomes null if the help window is deleted, so the checks below also catch a
        // close that destroys the window instead of hiding it.
        QPointer<TfrmHelp> first = w.m_help;
        QVERIFY(first && first->isVisible());
        first->close();
        QVERIFY(!first->isVisible());
        action(&w, "mniHelp")->trigger();
        QCOMPARE(w.m_help.data(), first.data());
        QVERIFY(first->isVisible());
        // The reused window keeps the main window as its parent.
        QCOMPARE(first->parent(), &w);
    }

    // The help page names every key the desk has, in the language of the interface.
    void helpNamesEveryKey_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("routine");
        // The Chinese row uses the default language name; routine is a phrase the help text must
        // contain in that language.
        QTest::newRow("Chinese") << Settings::defaultLanguage() << QStringLiteral("日结对账");
        QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("Daily close");
    }
    void helpNamesEveryKey()
    {
        QFETCH(QString, language);
        QFETCH(QString, routine);
        // The language is set only while TfrmHelp is built and is cleared before TfrmMain, so the
        // help text is in the row's language while the window's shortcuts come from the default
        // setup.
        Language::CurrentLanguageName() = language;
        TfrmHelp help;
        Language::CurrentLanguageName().clear();
        TfrmMain w;
        const QString text = help.tbHelp->toPlainText();
        QVERIFY(text.contains(routine));
        QStringList keys;
        // Keys are gathered in PortableText form, the same spelling the help text is searched for.
        for (const QShortcut *s : w.findChildren<QShortcut *>())
            keys.append(s->key().toString(QKeySequence::PortableText));
        // A button shortcut equal to the mnemonic from its caption's & marker is skipped; only
        // keys set apart from the caption count.
        for (const QAbstractButton *b : w.findChildren<QAbstractButton *>())
            if (!b->shortcut().isEmpty() && b->shortcut() != QKeySequence::mnemonic(b->text()))
                keys.append(b->shortcut().toString(QKeySequence::PortableText));
        // At least six keys must be found, so the loop below cannot pass on an empty list.
        QVERIFY(keys.size() >= 6);
        for (const QString &key : keys)
            QVERIFY2(text.contains(key), qPrintable(key));
    }

    void windowStatePersists()
    {
        {
            TfrmMain w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.showMaximized();
            // -5 is outside the stored values 0 and 1, so a missing key cannot pass; QTRY_COMPARE
            // polls because the maximise arrives through window-system events.
            QTRY_COMPARE(IniReadInteger(Settings::main(), QStringLiteral("WindowState"), -5), 1);
            w.showMinimized();
            // There is no change to poll for when the value is expected to stay at 1, so a short
            // fixed wait stands in for one.
            QTest::qWait(50);
            QCOMPARE(IniReadInteger(Settings::main(), QStringLiteral("WindowState"), -5), 1);
        }
        TfrmMain again;
        // The new window takes the stored state when it is built, before it is shown.
        QVERIFY(again.windowState() & Qt::WindowMaximized);
        again.show();
        again.showNormal();
        // Returning to normal size stores 0.
        QTRY_COMPARE(IniReadInteger(Settings::main(), QStringLiteral("WindowState"), -5), 0);
    }

    void skinSwitchPersists()
    {
        {
            TfrmMain w;
            QVERIFY(skinActive());
            QVERIFY(action(&w, "mniSkin")->isChecked());
            action(&w, "mniSkin")->trigger();
            QVERIFY(!skinActive());
            QVERIFY(!action(&w, "mniSkin")->isChecked());
        }
        // The read default is true, so only a false that was actually written passes.
        QCOMPARE(IniReadBool(Settings::main(), QStringLiteral("ActiveSkin"), true), false);
        TfrmMain again;
        QVERIFY(!skinActive());
        QVERIFY(!action(&again, "mniSkin")->isChecked());
        action(&again, "mniSkin")->trigger();
        // Here the default is false, so only a written true passes.
        QCOMPARE(IniReadBool(Settings::main(), QStringLiteral("ActiveSkin"), false), true);
    }

    void languageFileReplacesTexts()
    {
        // Every key is a built-in text; the record-tab key keeps %1 so the count is put in after
        // translation, and the clear button's value is a single space.
        writeLanguage(QStringLiteral("Test"), "新增=Add\r\n序号=No.\r\n系统设置=System\r\n使用说明=Help\r\n"
                                              "【收据编辑】=[Edit]\r\n学生姓名=Name\r\n清空= \r\n【收据记录：%1】=[Receipts: %1]\r\n");
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("Test"));
        TfrmMain w;
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btnOnlyAdd"))->text(), QStringLiteral("Add"));
        // A value that is blank once trimmed leaves the built-in text in place.
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btnClean"))->text(), QStringLiteral("清空")); // blank value
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("sgAdd"))->horizontalHeaderItem(0)->text(), QStringLiteral("No."));
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mniSystem"))->title(), QStringLiteral("System"));
        QCOMPARE(action(&w, "mniHelp")->text(), QStringLiteral("Help"));
        QCOMPARE(w.findChild<QTabWidget *>(QStringLiteral("pgc1"))->tabText(0), QStringLiteral("[Edit]"));
        w.show();
        // With no receipts the placeholder is filled with 0.
        QCOMPARE(w.findChild<QTabWidget *>(QStringLiteral("pgc1"))->tabText(1), QStringLiteral("[Receipts: 0]"));

        // The language menu lists the files and ticks the current one.
        QAction *test = action(&w, "mniLanguage_Test");
        QAction *english = action(&w, "mniLanguage_English");
        QVERIFY(test && english);
        QVERIFY(test->isChecked());
        // Switching language stores the name in CurrentLanguage and prompts for a restart instead
        // of retranslating.
        english->trigger();
        QVERIFY(english->isChecked() && !test->isChecked());
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"), QString()), QStringLiteral("English"));
        QCOMPARE(m_fx->prompter.last(), QStringLiteral("设置成功，重启软件后生效！"));
        // Windows already open keep their texts.
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("btnOnlyAdd"))->text(), QStringLiteral("Add"));
    }

    void customTextWindow()
    {
        // The first entry differs from its built-in text and the second matches it, which sets the
        // colours checked below.
        writeLanguage(QStringLiteral("Test"), "新增=Add\r\n清空=清空\r\n");
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("Test"));
        TfrmTranslate t;
        auto *sg = t.findChild<QTableWidget *>(QStringLiteral("sg"));
        // One row per file entry, built-in text in column 1 and the stored value in column 2.
        QCOMPARE(sg->rowCount(), 2);
        QCOMPARE(sg->item(0, 1)->text(), QStringLiteral("新增"));
        QCOMPARE(sg->item(0, 2)->text(), QStringLiteral("Add"));
        // Red marks a value that differs from the built-in text; an unchanged value has no
        // foreground brush.
        QCOMPARE(sg->item(0, 2)->foreground().color(), QColor(Qt::red));
        QVERIFY(sg->item(1, 2)->foreground().style() == Qt::NoBrush);

        sg->item(1, 2)->setText(QStringLiteral("Clear")); // an edit is written at once
        // Reading the file back gives the values in file order, so the edit has already been
        // saved.
        QCOMPARE(Language::LoadTranslationValues().value(), QStringList({QStringLiteral("Add"), QStringLiteral("Clear")}));

        // Double-clicking the built-in column copies it into the value column, saves it and clears
        // the red.
        emit sg->cellDoubleClicked(0, 1); // restores the built-in text
        QCOMPARE(sg->item(0, 2)->text(), QStringLiteral("新增"));
        QVERIFY(sg->item(0, 2)->foreground().style() == Qt::NoBrush);
        QCOMPARE(Language::LoadTranslationValues().value().first(), QStringLiteral("新增"));
    }

    void closingBacksUp()
    {
        {
            TfrmMain w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The folder comes from the DatabaseBackupPath setting written in init.
            QCOMPARE(w.backupFolder(), m_fx->path(QStringLiteral("backups")));
            w.close();
            // The window object is still alive here, so the name of the backup made on close can
            // be asked for.
            QVERIFY(!w.lastCloseBackup().isEmpty());
        }
        // The window has been destroyed by the end of the block before the folder is listed;
        // exactly one Data_*.bak is expected.
        const QStringList files = QDir(m_fx->path(QStringLiteral("backups"))).entryList({QStringLiteral("Data_*.bak")});
        QCOMPARE(files.size(), 1);
        QVERIFY(m_fx->prompter.m_messages.isEmpty()); // silent
    }

    void backupFolderHint()
    {
        TfrmMain w;
        w.show();
        action(&w, "mniOpenBackupFolder")->trigger(); // no backup yet: the folder does not exist
        QCOMPARE(m_fx->prompter.last(), QStringLiteral("尚未备份，目录不存在！"));
    }

    void printNeedsASelectedReceipt()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // With no history row chosen, printing stops with a prompt.
        w.findChild<QPushButton *>(QStringLiteral("btnPrintReceipt"))->click();
        QCOMPARE(m_fx->prompter.last(), QStringLiteral("请先选择要打印的收据！"));
    }

    void addAndPrintPreviewsTheStoredReceipt()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *grid = w.findChild<ItemGrid *>(QStringLiteral("sgAdd"));
        // Name, price 25.00 and quantity 2 in the first row; moving the current cell onto the
        // quantity and then off the grid mirrors how a user ends the edit, and the stored total is
        // 2 × 25.00 = 50.0.
        grid->item(0, ItemGrid::ColName)->setText(QStringLiteral("钢琴课"));
        grid->item(0, ItemGrid::ColPrice)->setText(QStringLiteral("25.00"));
        grid->setCurrentCell(0, ItemGrid::ColNum);
        grid->item(0, ItemGrid::ColNum)->setText(QStringLiteral("2"));
        grid->setCurrentCell(-1, -1);

        QString previewTitle;
        int previewPages = -1;
        // The preview is modal, so click() blocks in its event loop; this zero-delay timer runs
        // inside that loop, records the title and page count and rejects the dialog so that
        // click() returns, and any other modal widget is closed so the test cannot hang.
        QTimer::singleShot(0, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *dialog = qobject_cast<QPrintPreviewDialog *>(modal)) {
                previewTitle = dialog->windowTitle();
                if (auto *view = dialog->findChild<QPrintPreviewWidget *>())
                    previewPages = view->pageCount();
                dialog->reject();
            } else if (modal) {
                modal->close();
            }
        });
        w.findChild<QPushButton *>(QStringLiteral("btnAddPrint"))->click();
        QVERIFY2(previewPages >= 1, qPrintable(previewTitle));
        // 0000001 is the first receipt number in an empty database, and the preview title is
        // expected to show it.
        QVERIFY2(previewTitle.contains(QStringLiteral("0000001")), qPrintable(previewTitle));
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Total FROM tb_ReceiptMain WHERE ReceiptNO = '0000001'")).toDouble(), 50.0);
    }

    void desktopShortcut()
    {
        const QByteArray home = qgetenv("HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        // HOME and XDG_CONFIG_HOME point into the fixture and XDG_DATA_HOME is unset, so the
        // Desktop folder and the icon path under .local/share resolve inside the fixture.
        qputenv("HOME", m_fx->path(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_fx->path(QStringLiteral("home/.config")).toUtf8());
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        {
            TfrmMain w;
            action(&w, "mniN7")->trigger();
        }
        // The environment is restored before any check, because a failing QVERIFY returns at once
        // and would skip a restore placed after it.
        qputenv("HOME", home);
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so each is put back the way it was.
        config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
        data.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data);
        QFile f(m_fx->path(QStringLiteral("home/Desktop/Lirvane V2017.desktop")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + QLatin1Char('"')));
        QVERIFY(text.contains(QStringLiteral("Path=") + QCoreApplication::applicationDirPath()));
        QVERIFY(text.contains(QStringLiteral("\nIcon=org.lirvane.Lirvane\n")));
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("home/.local/share/icons/hicolor/256x256/apps/org.lirvane.Lirvane.png"))));
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
        // The entry is the installed one with this program's path: it must stay valid.
        const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The validator is used only when it is on PATH; its output must be empty, because it also
        // prints warnings.
        if (!validate.isEmpty()) {
            QProcess check;
            check.start(validate, {f.fileName()});
            QVERIFY(check.waitForFinished());
            QCOMPARE(check.readAllStandardOutput() + check.readAllStandardError(), QByteArray());
            QCOMPARE(check.exitCode(), 0);
        }
    }

    void demoDataOnlyOnAnEmptyDatabase()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *pgc1 = w.findChild<QTabWidget *>(QStringLiteral("pgc1"));
        // The single queued answer declines the first ask, so nothing is inserted.
        m_fx->prompter.m_answers = {false};
        action(&w, "mniDemoData")->trigger();
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("ask"));
        QCOMPARE(m_fx->scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 0);

        // With the queued answer used up, the second trigger is expected to end with a done
        // message, 200 receipts and the new count in the tab caption.
        action(&w, "mniDemoData")->trigger();
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("done"));
        QCOMPARE(m_fx->scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 200);
        QCOMPARE(pgc1->tabText(1), QStringLiteral("【收据记录：200】"));

        // Clearing the prompter first shows that the third trigger, on a database that is no
        // longer empty, gives exactly one hint and adds nothing.
        m_fx->prompter.clear();
        action(&w, "mniDemoData")->trigger();
        QCOMPARE(m_fx->prompter.m_messages.size(), 1);
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("hint"));
        QCOMPARE(m_fx->scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).toInt(), 200);
    }

    void firstStartHintLeadsToTheLists()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *hint = w.findChild<QWidget *>(QStringLiteral("frmFirstStartHint"));
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        w.findChild<QPushButton *>(QStringLiteral("btnHintProduct"))->click();
        QWidget *product = w.findChild<QWidget *>(QStringLiteral("frmProduct"));
        QVERIFY(product && product->isVisible());
        product->hide();
        w.findChild<QPushButton *>(QStringLiteral("btnHintPayType"))->click();
        // Catalogue windows are kept in m_catalogues under their table name.
        QPointer<TfrmCatalogue> payTypes = w.m_catalogues.value(QStringLiteral("tb_PayType"));
        QVERIFY(payTypes && payTypes->isVisible());

        // An item makes the banner go; dismissing it keeps it away for the run.
        AppFixture::insert(QStringLiteral("tb_Product"), {{QStringLiteral("Code"), QStringLiteral("A1")},
                                                          {QStringLiteral("ProductName"), QStringLiteral("钢琴")}});
        // FormShow checks again for products: one product hides the banner, and deleting it brings
        // the banner back.
        w.entryPage()->FormShow();
        QVERIFY(!hint->isVisible());
        AppFixture::exec(QStringLiteral("DELETE FROM tb_Product"));
        w.entryPage()->FormShow();
        QVERIFY(hint->isVisible());
        // Once dismissed, the banner stays hidden even though the product table is empty again.
        qobject_cast<QAbstractButton *>(w.findChild<QWidget *>(QStringLiteral("btnHintClose")))->click();
        w.entryPage()->FormShow();
        QVERIFY(!hint->isVisible());
    }

    void statusBarNamesTheUser()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("stat1Panel0"))->text(),
                 QStringLiteral("当前用户: 系统管理员 [ 管理员 ]"));
    }

private:
    // Owned per test: built in init and destroyed in cleanup.
    std::unique_ptr<AppFixture> m_fx;
};

// QTEST_MAIN sets up the QApplication that the widget tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
