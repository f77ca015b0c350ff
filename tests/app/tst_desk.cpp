// The desk as a new user meets it: in English and back, captions and messages in the
// interface language, Enter in every form, layouts by name, and the small things that
// make a screen readable.
#include "appfixture.h"
#include "buttonenter.h"
#include "entrypage.h"
#include "frmlogin.h"
#include "frmauditlog.h"
#include "frmdayclose.h"
#include "frmmain.h"
#include "frmprintsetting.h"
#include "frmreceiptno.h"
#include "frmtranslate.h"
#include "frmuser.h"
#include "historypage.h"
#include "itemgrid.h"
#include "language.h"
#include "lists.h"
#include "qtprompter.h"
#include "receiptlistmodel.h"
#include "receipts.h"
#include "reportpreview.h"
#include "settings.h"
#include "skin.h"
#include "translateform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace lirvane;

namespace {

// Names are read as UTF-8 because some actions carry Chinese in their object names, such as
// mniLanguage_简体中文.
QAction *action(QWidget *w, const char *name) { return w->findChild<QAction *>(QString::fromUtf8(name)); }

template<typename T>
T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Whether any visible text of the window's widgets is Chinese although English.ini has a
// translation of it: what a screenshot of the English desk must not show.
QStringList untranslated(QWidget *window)
{
    // The English translator is loaded once and checks every text.
    const Language::Translator english(QStringLiteral("English"));
    QStringList out;
    auto check = [&](const QString &text) {
        // A text counts only when the translator gives something other than the text itself,
        // trimmed. Example: a label still showing "用户名" while English.ini maps it to "User" is
        // listed.
        if (!text.isEmpty() && english.translate(text) != text.trimmed())
            out.append(text);
    };
    check(window->windowTitle());
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Widgets hidden within the window are skipped, so the window must already be shown for
        // this to see anything.
        if (!w->isVisibleTo(window))
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            check(l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            check(b->text());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                check(c->itemText(i));
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            check(e->placeholderText());
        // This is a separate if, not part of the chain above, so a table view also has its tool
        // tip checked below.
        if (auto *v = qobject_cast<QTableView *>(w))
            for (int c = 0; c < v->model()->columnCount(); ++c)
                check(v->model()->headerData(c, Qt::Horizontal).toString());
        check(w->toolTip());
    }
    return out;
}

// Runs `act` with real message boxes; returns the texts they showed, each box closed.
QStringList boxesDuring(const std::function<void()> &act)
{
    // The real prompter shows true message boxes; the earlier prompter is put back after `act`.
    QtPrompter real;
    Prompter &before = prompter();
    setPrompter(&real);
    QStringList texts;
    QTimer closer;
    closer.setInterval(20);
    // A QMessageBox runs its own event loop, so this timer still fires while the box is open. Each
    // poll records "title|text" for the active box and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts.append(box->windowTitle() + QLatin1Char('|') + box->text());
            box->close();
        }
    });
    closer.start();
    act();
    setPrompter(&before);
    return texts;
}

} // namespace

class TestDesk : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        // Backups go into the temporary folder, so no test writes outside it.
        IniWriteString(Settings::main(), QStringLiteral("DatabaseBackupPath"), m_fx->path(QStringLiteral("backups")));
    }
    void cleanup()
    {
        // The skin is switched off before the fixture goes, so one test's skin does not carry into
        // the next.
        applySkin(false);
        m_fx.reset();
    }

    void englishDeskShowsNoChineseItCouldTranslate()
    {
        // The language is set before the main window is built, because the window translates
        // itself from the settings.
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(untranslated(&w), QStringList());
        QCOMPARE(child<QLabel>(&w, "stat1Panel0")->text(), QStringLiteral("User: System administrator [ Administrator ]"));
        QVERIFY(child<QLabel>(&w, "stat1Panel1")->text().startsWith(QStringLiteral("Program folder: ")));
        auto *filter = child<QComboBox>(&w, "cbbListFilter");
        QCOMPARE(filter->itemText(0), QStringLiteral("All receipts"));
        QCOMPARE(filter->itemText(2), QStringLiteral("This month's receipts"));

        // Every translated header shows whole: no "tudent phon".
        auto *list = child<QTableView>(&w, "sgList");
        for (int c = 0; c < ReceiptListModel::ColumnCount; ++c)
            QVERIFY2(list->columnWidth(c) >= list->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(list->model()->headerData(c, Qt::Horizontal).toString()));

        // Messages and questions in English too.
        const QStringList shown = boxesDuring([&w] { action(&w, "mniLanguage_English")->trigger(); });
        // The box's title is the application display name, which is why it is read from
        // QGuiApplication here.
        QCOMPARE(shown, QStringList{QGuiApplication::applicationDisplayName()
                                    + QStringLiteral("|Done. The new language is used from the next start!")});

        QCOMPARE(boxesDuring([&w] { child<QPushButton>(&w, "btnOnlyAdd")->click(); }),
                 QStringList{QStringLiteral("Error|The receipt has no item line and was not stored.")});
        // The line number and the wrong value are carried over into the English text.
        QCOMPARE(TranslateText(QStringLiteral("第12行的单价“9.9.9”不是数字，收据未保存。")),
                 QStringLiteral("Line 12: the unit price \"9.9.9\" is not a number; the receipt was not stored."));
        QCOMPARE(TranslateText(QStringLiteral("第1行的金额（数量 2 × 单价 5000000）超过收据能打印的最大金额 9999999.99 元，收据未保存。")),
                 QStringLiteral("Line 1: the amount (quantity 2 × unit price 5000000) is more than a receipt can print (9999999.99 yuan); "
                                "the receipt was not stored."));

        // The custom-text window is English as well.
        w.showWindow(w.m_translate);
        QCOMPARE(untranslated(w.m_translate), QStringList());
        QCOMPARE(w.m_translate->windowTitle(), QStringLiteral("Custom texts"));
    }

    void loginInEnglish()
    {
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        TfrmLogin login;
        // The login translates itself from the settings; no main window is needed for that.
        QCOMPARE(child<QLineEdit>(&login, "edtPWD")->placeholderText(), QStringLiteral("No password at first"));
        QCOMPARE(untranslated(&login), QStringList());
    }

    // The built-in language is always offered, so a user who switched can come back.
    void backToChinese()
    {
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        {
            TfrmMain w;
            QAction *chinese = action(&w, "mniLanguage_简体中文");
            QVERIFY(chinese);
            QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mniLanguage"))->actions().first(), chinese);
            chinese->trigger();
            QVERIFY(chinese->isChecked());
            QCOMPARE(IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"), QString()), QStringLiteral("简体中文"));
        }
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        TfrmLogin login;
        auto *languages = child<QComboBox>(&login, "cbbLanguage");
        QVERIFY(languages);
        QCOMPARE(languages->itemText(0), QStringLiteral("简体中文"));
        QCOMPARE(languages->currentText(), QStringLiteral("English"));
        auto *name = child<QLabel>(&login, "sLabel2");
        QCOMPARE(name->text(), QStringLiteral("User"));
        // Emitting textActivated stands in for the user's pick: the login translates itself at
        // once and stores the choice.
        emit languages->textActivated(QStringLiteral("简体中文"));
        QCOMPARE(name->text(), QStringLiteral("用户名"));
        QCOMPARE(child<QLineEdit>(&login, "edtPWD")->placeholderText(), QStringLiteral("初始密码为空"));
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"), QString()), QStringLiteral("简体中文"));
        emit languages->textActivated(QStringLiteral("English"));
        QCOMPARE(name->text(), QStringLiteral("User"));
        // A main window built afterwards takes English from the settings again.
        TfrmMain w;
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mniSystem"))->title(), QStringLiteral("System"));
    }

    // Messages that come and go keep the caption as translated.
    void captionsStayTranslated()
    {
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("English"));
        // The print-settings window adds a note to its title on save, and its auto-hide timer
        // brings back the translated title.
        TfrmMain main; // loads the interface language
        TfrmPrintSetting settings;
        QCOMPARE(settings.windowTitle(), QStringLiteral("Print settings"));
        settings.btnSaveBaseClick();
        QVERIFY2(settings.windowTitle().startsWith(QStringLiteral("Print settings Note: saved ")), qPrintable(settings.windowTitle()));
        auto *timer = settings.findChild<QTimer *>(QStringLiteral("tmrAutoHideMsg"));
        // A 1 ms interval lets QTRY see the title restored quickly. The wait after that confirms
        // no later change brings Chinese back.
        timer->setInterval(1);
        QTRY_COMPARE(settings.windowTitle(), QStringLiteral("Print settings"));
        QTest::qWait(20);
        QCOMPARE(settings.windowTitle(), QStringLiteral("Print settings"));

        TfrmReceiptNO numbers;
        auto *message = child<QLabel>(&numbers, "lblMsg");
        QCOMPARE(message->text(), QStringLiteral("Note"));
        numbers.btnSaveClick();
        QCOMPARE(message->text(), QStringLiteral("Note: saved!"));
        numbers.findChild<QTimer *>(QStringLiteral("tmrAutoHideMsg"))->setInterval(1);
        QTRY_COMPARE(message->text(), QStringLiteral("Note:"));
    }

    void titleNamesTheProgramOnce()
    {
        setApplicationNames();
        TfrmMain w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Lirvane V2017.5"));
        // A display name set would be appended by the desktop to every other caption, and a
        // message box's "提示" would read "提示 — Lirvane V2017.5", clipped.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    }

    void enterInTheHistoryPrints()
    {
        AppFixture::addReceipt(QStringLiteral("H1"), QStringLiteral("2020-01-01 10:00:00"));
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ReceiptHistoryPage *page = w.historyPage();
        w.findChild<QTabWidget *>(QStringLiteral("pgc1"))->setCurrentWidget(page);
        // Cutting the main window off from printRequested stops a real print; the spy alone counts
        // the requests.
        QObject::disconnect(page, &ReceiptHistoryPage::printRequested, &w, nullptr);
        QSignalSpy prints(page, &ReceiptHistoryPage::printRequested);
        page->list()->setCurrentIndex(page->model()->index(0, 1));
        page->list()->setFocus();
        // Enter in the list itself must not print.
        QTest::keyClick(page->list(), Qt::Key_Return); // the list keeps its Enter
        QCOMPARE(prints.count(), 0);
        auto *keyword = child<QLineEdit>(&w, "edtKeyword");
        keyword->setFocus();
        QTest::keyClick(keyword, Qt::Key_Return);
        QCOMPARE(prints.count(), 1);
        // The request carries the receipt number and false.
        QCOMPARE(prints.at(0), (QVariantList{QStringLiteral("H1"), false}));
    }

    void enterInPrintSettingsSavesItsPage()
    {
        TfrmPrintSetting w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *title = child<QLineEdit>(&w, "edtRecepitTitle");
        child<QTabWidget>(&w, "pgc1")->setCurrentIndex(0);
        title->setFocus();
        title->clear();
        // The pasted line break turns into a blank because the title field keeps to one line.
        QGuiApplication::clipboard()->setText(QStringLiteral("收据\nA")); // a pasted line break becomes a blank
        QTest::keySequence(title, QKeySequence::Paste);
        QTest::keyClick(title, Qt::Key_Return);
        // Enter on the first page stores the title in the database table.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT ReceiptTitle FROM tb_PrintSetting")).toString(), QStringLiteral("收据 A"));

        child<QTabWidget>(&w, "pgc1")->setCurrentIndex(1);
        auto *copies = child<QLineEdit>(&w, "edtPrintCopies");
        copies->setFocus();
        copies->setText(QStringLiteral("3"));
        QTest::keyClick(copies, Qt::Key_Return);
        // Enter on the second page stores the copies in the settings file instead.
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("PrintCopies"), QString()), QStringLiteral("3"));
    }

    void layoutRememberedByName()
    {
        const QStringList layouts = Lists::ListTemplates();
        QVERIFY(layouts.size() >= 3);
        {
            TfrmMain w;
            child<QComboBox>(&w, "cbbTemplate")->setCurrentIndex(2);
        }
        QCOMPARE(IniReadString(Settings::main(), QStringLiteral("ReceiptTemplateName"), QString()), layouts.at(2));
        QCOMPARE(IniReadInteger(Settings::main(), QStringLiteral("ReceiptTemplateIndex"), -1), 2);
        // A layout added in front moves every position; the name still finds the choice.
        QVERIFY(QFile::copy(DataFolder::templateDir() + QLatin1Char('/') + layouts.at(0) + QStringLiteral(".fr3"),
                            DataFolder::templateDir() + QStringLiteral("/0 新模板.fr3")));
        TfrmMain w;
        QCOMPARE(w.historyPage()->templateName(), layouts.at(2));
        // A name that no longer exists falls back to the position.
        IniWriteString(Settings::main(), QStringLiteral("ReceiptTemplateName"), QStringLiteral("已删除"));
        // The stored name is unknown, so the stored position 2 is used, now pointing at the
        // current list's third entry.
        TfrmMain again;
        QCOMPARE(again.historyPage()->templateName(), Lists::ListTemplates().at(2));
    }

    void previewOfAMissingLayoutPrintsNothing()
    {
        AppFixture::addReceipt(QStringLiteral("M1"), QStringLiteral("2020-01-01 10:00:00"));
        IniWriteString(Settings::main(), QStringLiteral("ReceiptTemplateName"), QStringLiteral("不存在"));
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The chosen layout's file is removed after the window has picked it.
        QFile::remove(DataFolder::templateDir() + QLatin1Char('/') + w.historyPage()->templateName() + QStringLiteral(".fr3"));
        bool printed = false;
        bool refused = false;
        QTimer driver;
        driver.setInterval(20);
        // The driver asks the preview to print once and then closes it. If a print dialog appears
        // anyway, `printed` records it.
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (qobject_cast<QPrintDialog *>(modal)) {
                printed = true;
                modal->close();
            } else if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
                if (!refused) {
                    refused = true;
                    QAction *print = previewPrintAction(preview);
                    QVERIFY(print);
                    print->trigger();
                }
                preview->reject();
            }
        });
        driver.start();
        // With true the call goes through the preview dialog, which the driver handles.
        w.PrintReceipt(QStringLiteral("M1"), true);
        QVERIFY(refused);
        QVERIFY(!printed);
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
        QVERIFY2(m_fx->prompter.last().startsWith(QStringLiteral("未找到打印模板")), qPrintable(m_fx->prompter.last()));
    }

    void customTextsEnterMovesOn()
    {
        QFile f(Language::languageFile(QStringLiteral("Test")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A small language file is written in the ini format: one section with three entries.
        f.write("[Translations]\r\n新增=Add\r\n清空=Clear\r\n修改=Update\r\n");
        f.close();
        IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), QStringLiteral("Test"));
        TfrmTranslate t;
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        auto *sg = child<QTableWidget>(&t, "sg");
        sg->setFocus();
        // Making the cell current opens its editor, which then holds the focus.
        sg->setCurrentCell(0, 2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("New"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(sg->item(0, 2)->text(), QStringLiteral("New"));
        // Return commits the text and moves down in the same column.
        QCOMPARE(sg->currentRow(), 1);
        QCOMPARE(sg->currentColumn(), 2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor); // ready to type the next text
        // A second Return moves on without changing anything.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(sg->currentRow(), 2);
        // The first stored translation is now the text just typed.
        QCOMPARE(Language::LoadTranslationValues().value().first(), QStringLiteral("New"));
    }

    // The arrow points the way the values run: ▼ when the largest comes first.
    void sortArrowMatchesTheOrder()
    {
        applySkin(true);
        // Two receipts with totals 5 and 9 and the same date, so only the total decides the order.
        AppFixture::addReceipt(QStringLiteral("S1"), QStringLiteral("2020-01-01 10:00:00"), {{QStringLiteral("Total"), 5}});
        AppFixture::addReceipt(QStringLiteral("S2"), QStringLiteral("2020-01-01 10:00:00"), {{QStringLiteral("Total"), 9}});
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ReceiptHistoryPage *page = w.historyPage();
        w.findChild<QTabWidget *>(QStringLiteral("pgc1"))->setCurrentWidget(page);
        QHeaderView *header = page->list()->horizontalHeader();
        const int section = ReceiptListModel::ColTotal;
        // The click lands in the middle of the Total section.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
        // The first click sorts with the largest first, so 9 leads.
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(page->model()->data(page->model()->index(0, section)).toDouble(), 9.0);
        QCOMPARE(arrowDirection(header, section), +1); // down
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(arrowDirection(header, section), -1); // up
    }

    // With the skin a focused button is marked: the clerk sees where Enter or Space goes.
    void skinMarksAFocusedButton()
    {
        applySkin(true);
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *button = child<QPushButton>(&w, "btnClean");
        child<QComboBox>(&w, "cbbStudentName")->setFocus();
        QTRY_VERIFY(!button->hasFocus());
        // The button is grabbed unfocused and then focused; the two images must differ.
        const QImage plain = button->grab().toImage();
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        const QImage focused = button->grab().toImage();
        applySkin(false);
        QVERIFY(plain != focused);
    }

    // The tab bar of the pages (with the skin; Qt's own style frames it) and the grid's
    // current line number show clearly where the focus is: a good part of the focused tab or
    // line number looks different, not only a dotted frame.
    void focusIsMarked_data()
    {
        // Rows: the skin on or off, and which widget is checked.
        QTest::addColumn<bool>("skin");
        QTest::addColumn<QString>("where");
        QTest::newRow("tab bar, skin") << true << QStringLiteral("tab bar");
        QTest::newRow("grid line, skin") << true << QStringLiteral("grid line");
        QTest::newRow("grid line, plain") << false << QStringLiteral("grid line");
    }
    void focusIsMarked()
    {
        QFETCH(bool, skin);
        QFETCH(QString, where);
        // The main window applies the skin setting when it is built, so the row's choice must come
        // after it.
        TfrmMain w; // takes the desk's skin setting; the row's choice comes after
        applySkin(skin);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ItemGrid *grid = w.entryPage()->grid();
        QTabBar *tabs = w.findChild<QTabWidget *>(QStringLiteral("pgc1"))->tabBar();
        QWidget *target = tabs;
        if (where == QLatin1String("grid line")) {
            target = grid;
            grid->setCurrentCell(0, ItemGrid::ColCode);
        }
        const auto shot = [&] {
            // For the grid, only row 0's line-number cell is captured; for the tab bar, only the
            // current tab.
            if (target == grid)
                return grid->viewport()->grab(grid->visualRect(grid->model()->index(0, ItemGrid::ColNo))).toImage();
            return tabs->grab(tabs->tabRect(tabs->currentIndex())).toImage();
        };
        child<QComboBox>(&w, "cbbStudentName")->setFocus();
        QTRY_VERIFY(!target->hasFocus());
        const QImage plain = shot();
        if (target == grid) {
            target->setFocus(Qt::ShortcutFocusReason); // F2
        } else {
            // The clerk comes to the tab bar by Shift+Tab from the student.
            for (int i = 0; i < 5 && !target->hasFocus(); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        }
        QTRY_VERIFY(target->hasFocus());
        const QImage focused = shot();
        applySkin(false);
        // The images must be the same size for a pixel-by-pixel comparison.
        QCOMPARE(focused.size(), plain.size());
        qsizetype changed = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                changed += plain.pixel(x, y) != focused.pixel(x, y);
        // At least one fifth of the pixels must change. Example: a 100×20 shot has 2000 pixels, so
        // at least 400 must differ.
        QVERIFY2(changed * 5 >= plain.width() * plain.height(), qPrintable(QString::number(changed)));
    }

    // The read-only lists are one stop of the Tab chain: Tab leaves them instead of walking
    // their cells, so a keyboard user is never caught in a table.
    void tabLeavesTheLists()
    {
        TfrmMain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        TfrmDayClose close(&main);
        TfrmAuditLog log(&main);
        TfrmUser users(&main);
        // Each entry is the window that holds the list, paired with the list's object name.
        const QList<std::pair<QWidget *, const char *>> lists = {
            {main.historyPage(), "sgList"}, {&close, "sgClose"}, {&log, "sgLog"},
            {&users, "sgList"}};
        for (const auto &[window, name] : lists) {
            window->window()->show();
            QVERIFY(QTest::qWaitForWindowActive(window->window()));
            if (window == main.historyPage())
                QTest::keyClick(&main, Qt::Key_2, Qt::AltModifier);
            auto *view = child<QTableView>(window, name);
            QVERIFY2(view, name);
            view->setFocus();
            QTRY_VERIFY2(view->hasFocus(), name);
            // One Tab must already leave the list.
            QTest::keyClick(view, Qt::Key_Tab);
            QVERIFY2(!view->hasFocus(), name);
            // The other windows are hidden again, so the next one can become active.
            if (window != main.historyPage())
                window->hide();
        }
    }

    // Enter on the button the user moved to presses that one, not the window's default.
    void enterPressesTheFocusedButton()
    {
        // With the Enter handler installed on the application, Enter presses the focused button
        // rather than the window's default button.
        pressFocusedButtonOnEnter(QCoreApplication::instance());
        TfrmDayClose close;
        close.show();
        QVERIFY(QTest::qWaitForWindowActive(&close));
        auto *confirm = child<QPushButton>(&close, "btnConfirm");
        confirm->setFocus();
        QTRY_VERIFY(confirm->hasFocus());
        m_fx->prompter.clear();
        // The question is answered no, so the close does nothing after asking.
        m_fx->prompter.m_answers = {false};
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("ask")); // the close's question, not 统计
    }

    // In the drop-down lists the highlighted item stays readable with the skin.
    void highlightedItemIsReadable()
    {
        applySkin(true);
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.findChild<QTabWidget *>(QStringLiteral("pgc1"))->setCurrentIndex(1);
        auto *filter = child<QComboBox>(&w, "cbbListFilter");
        // Down highlights row 1 of the popup, and only that item's rectangle is grabbed.
        filter->showPopup();
        QAbstractItemView *view = filter->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        const QRect item = view->visualRect(view->currentIndex());
        const QImage shot = view->viewport()->grab(item).toImage();
        filter->hidePopup();
        // The contrast of the text against its background, as WCAG reckons it.
        auto luminance = [](QRgb c) {
            auto channel = [](int v) {
                const double s = v / 255.0;
                // Each sRGB channel is turned into linear light, the first step of relative
                // luminance.
                return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
        };
        // The background is sampled near the item's left edge. The pixel whose luminance is
        // farthest from it is taken to be the text.
        const double background = luminance(shot.pixel(2, shot.height() / 2));
        double farthest = background;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const double l = luminance(shot.pixel(x, y));
                if (std::abs(l - background) > std::abs(farthest - background))
                    farthest = l;
            }
        // The contrast is (lighter + 0.05) / (darker + 0.05). Example: black on white gives 1.05 /
        // 0.05 = 21, and 4.5 is the minimum.
        const double contrast = (std::max(background, farthest) + 0.05) / (std::min(background, farthest) + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
    }

    // A reason the rule refuses is said, and the dialog opens again holding what was
    // typed; the first one the rule takes is the answer.
    void reasonDialogKeepsARefusedText()
    {
        QtPrompter real;
        // The reason is one character longer than the rule allows.
        const QString tooLong(ReceiptStore::kMaxReasonLength + 1, QLatin1Char('x'));
        QStringList held;
        QStringList errors;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            // An error box is recorded and closed, and the input dialog then opens again.
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                errors.append(box->text());
                box->close();
                return;
            }
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            // A dialog that is already closing is left alone, so each opening is answered only
            // once.
            if (!dialog || !dialog->isVisible())
                return;
            held.append(dialog->textValue());
            // The first opening gets the too-long text; the next gets a reason the rule accepts.
            dialog->setTextValue(held.size() == 1 ? tooLong : QStringLiteral("金额写错"));
            dialog->accept();
        });
        driver.start();
        const auto reason = real.askText(QStringLiteral("作废收据"), QStringLiteral("原因："),
                                         ReceiptStore::reasonCheck(QStringLiteral("作废收据")));
        QCOMPARE(reason, std::optional<QString>(QStringLiteral("金额写错")));
        // The first dialog opens empty; the second opens holding the refused text.
        QCOMPARE(held, (QStringList{QString(), tooLong}));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QString::number(ReceiptStore::kMaxReasonLength)), qPrintable(errors.first()));
    }

    // A question whose plan was already shown: Enter answers Yes; an ordinary question
    // keeps No as its default.
    void enterAnswersAProposedQuestion()
    {
        QtPrompter real;
        QStringList defaults;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Records whether Yes is the default button, then presses Return so the default
            // answers.
            defaults.append(box->defaultButton() == box->button(QMessageBox::Yes) ? QStringLiteral("yes")
                                                                                  : QStringLiteral("no"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        driver.start();
        QVERIFY(real.askYesNoProposed(QStringLiteral("增加 3 行，确定导入吗？")));
        QVERIFY(!real.askYesNo(QStringLiteral("确定要删除吗？")));
        QCOMPARE(defaults, (QStringList{QStringLiteral("yes"), QStringLiteral("no")}));
    }

private:
    // +1 when the sort arrow of the section is widest at its top (▼), -1 at its bottom (▲).
    static int arrowDirection(QHeaderView *header, int section)
    {
        const QRect rect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
        const QImage shot = header->viewport()->grab(rect).toImage();
        // The background is sampled at the top left, away from the arrow.
        const QRgb background = shot.pixel(2, 2);
        // The arrow sits at the right end; the rows of dark pixels there are its shape.
        QList<int> widths;
        for (int y = 0; y < shot.height(); ++y) {
            int n = 0;
            // Only the right quarter is scanned; a pixel counts when it is at least 60 grey levels
            // darker than the background.
            for (int x = shot.width() * 3 / 4; x < shot.width() - 1; ++x)
                if (qGray(shot.pixel(x, y)) < qGray(background) - 60)
                    ++n;
            if (n > 0)
                widths.append(n);
        }
        if (widths.size() < 2)
            return 0;
        // Example: row widths 7, 5, 3, 1 give +1 (▼). Fewer than two dark rows give 0.
        return widths.first() > widths.last() ? +1 : widths.first() < widths.last() ? -1 : 0;
    }

    std::unique_ptr<AppFixture> m_fx;
};

// QTEST_MAIN builds the QApplication that the widgets need, then runs every private slot as a
// test.
QTEST_MAIN(TestDesk)
#include "tst_desk.moc"
