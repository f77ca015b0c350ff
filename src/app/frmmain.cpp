/*
 * Builds and runs the main window: a tab widget holding the receipt entry page and the history
 * page, a status bar, and the menus. The constructor creates the pages and wires their signals to
 * each other and to the windows the menus open. FormCreate then reads skin, language and window
 * state from Settings::main, builds the menus, and translates and sizes the window. Child windows
 * are made on first use through showWindow and the m_ pointers, or for catalogue tables in
 * m_catalogues, and are reused afterwards. FormShow runs once on first show and fills the status
 * bar and both pages. Closing makes a database backup unless a restore ended the run.
 */
#include "frmmain.h"

#include "backup.h"
#include "demodata.h"
#include "entrypage.h"
#include "firststarthint.h"
#include "frmarchive.h"
#include "frmauditlog.h"
#include "frmcatalogue.h"
#include "frmdayclose.h"
#include "frmdatabasebackup.h"
#include "frmdatabaserestore.h"
#include "frmsqlserver.h"
#include "frmhelp.h"
#include "frmprintsetting.h"
#include "frmproduct.h"
#include "frmreceiptno.h"
#include "frmstudent.h"
#include "frmstatreceipt.h"
#include "frmstatsale.h"
#include "frmstatcharge.h"
#include "frmarrears.h"
#include "frmtemplate.h"
#include "frmtranslate.h"
#include "frmuser.h"
#include "historypage.h"
#include "ini.h"
#include "language.h"
#include "lists.h"
#include "maintenance.h"
#include "messages.h"
#include "receiptprint.h"
#include "records.h"
#include "settings.h"
#include "skin.h"
#include "translateform.h"
#include "users.h"
#include "widgethelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// Shared by the window title, the application version and the desktop shortcut's file name.
const QString kVersion = QStringLiteral("V2017.5");

} // namespace

QString programTitle() { return QStringLiteral("Lirvane ") + kVersion; }

void setApplicationNames()
{
    QApplication::setApplicationName(QStringLiteral("Lirvane"));
    QApplication::setOrganizationName(QStringLiteral("Lirvane"));
    // No display name: the desktop would append it to every caption ("提示 — Lirvane
    // V2017.5"), which clips the short caption of a message box. The main window's title
    // names the program itself.
    QApplication::setApplicationVersion(kVersion.mid(1));
}

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    QFont f = font();
    // A fixed pixel size for the whole window, inherited by its children.
    f.setPixelSize(13);
    setFont(f);

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    pgc1->setIconSize(QSize(32, 32));
    m_entry = new ReceiptEntryPage(pgc1);
    m_history = new ReceiptHistoryPage(pgc1);
    pgc1->addTab(m_entry, style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("【收据编辑】"));
    // The count starts at 0; updateHistoryCaption rewrites it from the history page's
    // countChanged.
    pgc1->addTab(m_history, style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral("【收据记录：0】"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(pgc1);
    setCentralWidget(central);
    // The item grid keeps Ctrl+Tab for itself, so the pages get keys of their own.
    const auto pageKey = [this](const QKeySequence &key, QWidget *page) {
        // Each shortcut belongs to the main window, so it works from any widget in it. It switches
        // the tab and moves the focus to that page.
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, page] {
            pgc1->setCurrentWidget(page);
            page->setFocus(Qt::ShortcutFocusReason);
        });
    };
    pageKey(QKeySequence(Qt::ALT | Qt::Key_1), m_entry);
    pageKey(QKeySequence(Qt::ALT | Qt::Key_2), m_history);
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_PageUp), m_entry);
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_PageDown), m_history);

    auto *stat1 = new QStatusBar(this);
    stat1->setObjectName(QStringLiteral("stat1"));
    // The double-click itself is handled in eventFilter.
    stat1->setToolTip(QStringLiteral("双击打开程序目录"));
    stat1->setFixedHeight(22);
    m_statusUser = new QLabel(QStringLiteral("当前用户:"), stat1);
    m_statusUser->setObjectName(QStringLiteral("stat1Panel0"));
    m_statusUser->setMinimumWidth(300);
    m_statusFolder = new QLabel(QStringLiteral("程序目录:"), stat1);
    m_statusFolder->setObjectName(QStringLiteral("stat1Panel1"));
    m_statusFolder->setMinimumWidth(650);
    stat1->addWidget(m_statusUser);
    stat1->addWidget(m_statusFolder, 1);
    // The labels get their own double-clicks, so the filter is installed on the labels as well as
    // the bar.
    stat1->installEventFilter(this);
    m_statusUser->installEventFilter(this);
    m_statusFolder->installEventFilter(this);
    setStatusBar(stat1);

    // Every second the entry page's followClock runs; while the page follows the clock, its date
    // and time keep up.
    tmrUpdateCurTime = new QTimer(this);
    tmrUpdateCurTime->setObjectName(QStringLiteral("tmrUpdateCurTime"));
    tmrUpdateCurTime->setInterval(1000);
    connect(tmrUpdateCurTime, &QTimer::timeout, m_entry, &ReceiptEntryPage::followClock);
    tmrUpdateCurTime->start();

    connect(m_history, &ReceiptHistoryPage::countChanged, this, &TfrmMain::updateHistoryCaption);
    connect(m_entry, &ReceiptEntryPage::receiptNOWindowRequested, this, &TfrmMain::showReceiptNOWindow);
    connect(m_history, &ReceiptHistoryPage::printRequested, this, &TfrmMain::PrintReceipt);
    // "新增并打印" previews the receipt just stored, whatever the list shows on its first line.
    connect(m_entry, &ReceiptEntryPage::printRequested, this, [this](const QString &receiptNO) {
        PrintReceipt(receiptNO, true);
    });
    // A stored, changed or deleted receipt relists the history page.
    connect(m_entry, &ReceiptEntryPage::receiptsChanged, m_history, &ReceiptHistoryPage::RefreshReceiptList);
    // A stored receipt is confirmed in passing, with nothing to dismiss.
    connect(m_entry, &ReceiptEntryPage::receiptStored, this, [this](const QString &receiptNO, const QString &total) {
        // The confirmation is translated through the current language and disappears after 15
        // seconds.
        statusBar()->showMessage(Language::Translator(Language::CurrentLanguageName())
                                     .translate(QStringLiteral("收据 %1 已保存，合计 %2 元"))
                                     .arg(receiptNO, total),
                                 15000);
    });
    FirstStartHint *hint = m_entry->firstStartHint();
    connect(hint, &FirstStartHint::productRequested, this, [this] { showWindow(m_product); });
    connect(hint, &FirstStartHint::payTypeRequested, this, [this] { showCatalogue(QStringLiteral("tb_PayType")); });
    // showWindow returns the charge-item window, created if needed, so the import starts in it at
    // once.
    connect(hint, &FirstStartHint::importRequested, this, [this] { showWindow(m_product)->btnImportExcelClick(); });
    connect(m_history, &ReceiptHistoryPage::loadRequested, this, [this](const QString &receiptNO) {
        const auto receipt = ReceiptStore::load(receiptNO);
        // The receipt may have been deleted since the list was drawn, so it is loaded again by
        // number before the entry page gets it.
        if (!receipt) {
            ShowError(QStringLiteral("收据“%1”已不存在，请刷新收据记录。").arg(receiptNO));
            return;
        }
        m_entry->loadReceipt(*receipt);
        pgc1->setCurrentWidget(m_entry);
        // The entry page is brought forward and focused, ready for the correction.
        m_entry->setFocus(Qt::OtherFocusReason);
    });

    FormCreate();
}

void TfrmMain::FormCreate()
{
    // The skin is on unless the settings turn it off.
    const bool skin = IniReadBool(Settings::main(), QStringLiteral("ActiveSkin"), true);
    applySkin(skin);
    // Set before the menus are built and the window is translated, so TranslateForm and later
    // windows use the stored language.
    Language::CurrentLanguageName() = IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"),
                                                    Settings::defaultLanguage());
    // The menus must exist before TranslateForm below, or their captions would stay untranslated.
    buildMenus();
    mniSkin->setChecked(skinActive());
    buildLanguageMenu();
    m_history->InitGridColumns();
    setWindowTitle(programTitle());
    TranslateForm(this);
    // Runs after TranslateForm, so the save buttons are sized for the translated captions.
    m_entry->finishTranslation();
    // The designed size, or wider when a language's longer texts need it: nothing clipped.
    resize(std::max(1004, minimumSizeHint().width()), 641 + menuBar()->sizeHint().height() + statusBar()->height());
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Any stored non-zero value opens the window maximized.
    if (IniReadInteger(Settings::main(), QStringLiteral("WindowState"), 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_history->finishTranslation();
    // The caption changes with every listing, so its text is looked up once here.
    m_historyCaption = Language::Translator(Language::CurrentLanguageName()).translate(QStringLiteral("【收据记录：%1】"));
}

QAction *TfrmMain::addItem(QMenu *menu, const QString &caption, const QString &name, int tag)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    // A negative tag sets no Tag property; the click handlers then read 0 and take their default
    // branch.
    if (tag >= 0)
        a->setProperty("Tag", tag);
    return a;
}

void TfrmMain::buildMenus()
{
    QMenuBar *mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));

    QMenu *mniSystem = mm1->addMenu(QStringLiteral("系统设置"));
    mniSystem->setObjectName(QStringLiteral("mniSystem"));
    mniSystem->menuAction()->setObjectName(QStringLiteral("mniSystemAction"));
    QList<QAction *> system;
    // The tags are the case labels of mniSystemClick.
    system << addItem(mniSystem, QStringLiteral("用户管理"), QStringLiteral("mniUserMgr"), 1)
           << addItem(mniSystem, QStringLiteral("备份数据"), QStringLiteral("mniBackupDatabase"), 2)
           << addItem(mniSystem, QStringLiteral("还原数据"), QStringLiteral("mniRestoreDatabase"), 3)
           << addItem(mniSystem, QStringLiteral("备份目录"), QStringLiteral("mniOpenBackupFolder"), 4)
           << addItem(mniSystem, QStringLiteral("操作日志"), QStringLiteral("mniAuditLog"), 7)
           << addItem(mniSystem, QStringLiteral("期间归档"), QStringLiteral("mniArchive"), 8);
    // Filled by buildLanguageMenu after this, once the menu exists.
    mniLanguage = mniSystem->addMenu(QStringLiteral("切换语言"));
    mniLanguage->setObjectName(QStringLiteral("mniLanguage"));
    system << addItem(mniSystem, QStringLiteral("自定义文字"), QStringLiteral("mniTranslate"), 5);
    // The skin and server actions have their own handlers and stay out of the `system` list.
    mniSkin = addItem(mniSystem, QStringLiteral("启用美化功能"), QStringLiteral("mniSkin"));
    mniSkin->setCheckable(true);
    connect(mniSkin, &QAction::triggered, this, &TfrmMain::mniSkinClick);
    system << addItem(mniSystem, QStringLiteral("创建桌面快捷方式"), QStringLiteral("mniN7"), 6);
    QAction *mniSqlServer = addItem(mniSystem, QStringLiteral("远程连接"), QStringLiteral("mniSqlServer"));
    connect(mniSqlServer, &QAction::triggered, this, [this] { TfrmSqlServer::openFromMenu(this); });
    // Every action in `system` shares mniSystemClick, which tells them apart by Tag.
    for (QAction *a : system)
        connect(a, &QAction::triggered, this, &TfrmMain::mniSystemClick);

    QMenu *mniBaseData = mm1->addMenu(QStringLiteral("基础资料"));
    mniBaseData->setObjectName(QStringLiteral("mniBaseData"));
    QList<QAction *> base;
    // These tags are the case labels of mniBaseDataClick.
    base << addItem(mniBaseData, QStringLiteral("收据编号"), QStringLiteral("mniReceiptNO"), 2);
    mniBaseData->addSeparator()->setObjectName(QStringLiteral("mniN4"));
    base << addItem(mniBaseData, QStringLiteral("收费项目"), QStringLiteral("mniProduct"), 3)
         << addItem(mniBaseData, QStringLiteral("项目单位"), QStringLiteral("mniProductUnit"), 4);
    mniBaseData->addSeparator()->setObjectName(QStringLiteral("mniN5"));
    base << addItem(mniBaseData, QStringLiteral("学生信息"), QStringLiteral("mniStudent"), 5)
         << addItem(mniBaseData, QStringLiteral("学校信息"), QStringLiteral("mniSchool"), 6)
         << addItem(mniBaseData, QStringLiteral("班级信息"), QStringLiteral("mniGrade"), 7);
    mniBaseData->addSeparator()->setObjectName(QStringLiteral("mniN2"));
    base << addItem(mniBaseData, QStringLiteral("上课内容"), QStringLiteral("mniMajor"), 8)
         << addItem(mniBaseData, QStringLiteral("上课老师"), QStringLiteral("mniTeacher"), 9)
         << addItem(mniBaseData, QStringLiteral("上课时间"), QStringLiteral("mniN8"), 10)
         << addItem(mniBaseData, QStringLiteral("上课地点"), QStringLiteral("mniN9"), 11);
    mniBaseData->addSeparator()->setObjectName(QStringLiteral("mniN3"));
    base << addItem(mniBaseData, QStringLiteral("付款方式"), QStringLiteral("mniPayType"), 12)
         << addItem(mniBaseData, QStringLiteral("会计老师"), QStringLiteral("mniAccountant"), 13)
         << addItem(mniBaseData, QStringLiteral("复核老师"), QStringLiteral("mniRecheck"), 14)
         << addItem(mniBaseData, QStringLiteral("出纳老师"), QStringLiteral("mniCashieer"), 15)
         << addItem(mniBaseData, QStringLiteral("备注"), QStringLiteral("mniRemark"), 16);
    for (QAction *a : base)
        connect(a, &QAction::triggered, this, &TfrmMain::mniBaseDataClick);

    QAction *mniTemplate = mm1->addAction(QStringLiteral("设计打印模板"));
    mniTemplate->setObjectName(QStringLiteral("mniTemplate"));
    connect(mniTemplate, &QAction::triggered, this, [this] {
        // Checked before showWindow creates the window, so the providers and the connection are
        // set up only once for the reused window.
        const bool first = !m_template;
        TfrmTemplate *w = showWindow(m_template);
        if (!first)
            return;
        // The layout in use is the one picked on the history page, and the list there
        // follows layouts added or deleted here without losing that pick.
        w->setCurrentLayoutProvider([this] { return m_history->templateName(); });
        w->setSampleReceiptProvider([this] { return m_history->currentReceiptNO(); });
        connect(w, &TfrmTemplate::templatesChanged, this, [this] {
            // The history page's template box is looked up by object name; when it is missing,
            // nothing is refreshed.
            auto *combo = m_history->findChild<QComboBox *>(QStringLiteral("cbbTemplate"));
            if (!combo)
                return;
            const QString keep = combo->currentText();
            BindComboBox(combo, Lists::ListTemplates());
            // The earlier pick stays when it still exists; otherwise the first layout is taken.
            // The index is stored either way.
            combo->setCurrentIndex(qMax(0, combo->findText(keep)));
            IniWriteInteger(Settings::main(), QStringLiteral("ReceiptTemplateIndex"), combo->currentIndex());
        });
    });
    QAction *mniPrintSetting = mm1->addAction(QStringLiteral("打印设置"));
    mniPrintSetting->setObjectName(QStringLiteral("mniPrintSetting"));
    connect(mniPrintSetting, &QAction::triggered, this, [this] { showWindow(m_printSetting); });
    QAction *mniStatReceipt = mm1->addAction(QStringLiteral("收据统计"));
    mniStatReceipt->setObjectName(QStringLiteral("mniStatReceipt"));
    mniStatReceipt->setProperty("Tag", 1);
    QAction *mniStatSale = mm1->addAction(QStringLiteral("销量统计"));
    mniStatSale->setObjectName(QStringLiteral("mniStatSale"));
    mniStatSale->setProperty("Tag", 2);
    QAction *mniStatCharge = mm1->addAction(QStringLiteral("应收统计"));
    mniStatCharge->setObjectName(QStringLiteral("mniStatCharge"));
    QAction *mniArrears = mm1->addAction(QStringLiteral("欠费名单"));
    mniArrears->setObjectName(QStringLiteral("mniArrears"));
    QAction *mniDayClose = mm1->addAction(QStringLiteral("日结对账"));
    mniDayClose->setObjectName(QStringLiteral("mniDayClose"));
    connect(mniDayClose, &QAction::triggered, this, [this] { showWindow(m_dayClose); });
    connect(mniStatReceipt, &QAction::triggered, this, [this] { showWindow(m_statReceipt); });
    connect(mniStatSale, &QAction::triggered, this, [this] { showWindow(m_statSale); });
    connect(mniStatCharge, &QAction::triggered, this, [this] { showWindow(m_statCharge); });
    connect(mniArrears, &QAction::triggered, this, [this] { showWindow(m_arrears); });

    QMenu *mniHelper = mm1->addMenu(QStringLiteral("帮助"));
    mniHelper->setObjectName(QStringLiteral("mniHelper"));
    QAction *mniHelp = addItem(mniHelper, QStringLiteral("使用说明"), QStringLiteral("mniHelp"), 1);
    // mniHelperClick opens help only for Tag 1, which this action carries.
    connect(mniHelp, &QAction::triggered, this, &TfrmMain::mniHelperClick);
    QAction *calc = addItem(mniHelper, QStringLiteral("计算器"), QStringLiteral("mnimniCalculator"));
    connect(calc, &QAction::triggered, this, &TfrmMain::mnimniCalculatorClick);
    QAction *demo = addItem(mniHelper, QStringLiteral("示例数据"), QStringLiteral("mniDemoData"));
    connect(demo, &QAction::triggered, this, &TfrmMain::fillDemoData);
}

void TfrmMain::buildLanguageMenu()
{
    auto *group = new QActionGroup(this);
    // The exclusive group lets only one language be checked at a time.
    group->setExclusive(true);
    for (const QString &name : offeredLanguages()) {
        QAction *a = mniLanguage->addAction(name);
        a->setObjectName(QStringLiteral("mniLanguage_") + name);
        a->setCheckable(true);
        a->setChecked(name == Language::CurrentLanguageName());
        // pickLanguage reads the name back from this property.
        a->setProperty("languageName", name);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { pickLanguage(a); });
    }
}

void TfrmMain::pickLanguage(QAction *item)
{
    const QString name = item->property("languageName").toString();
    Language::CurrentLanguageName() = name;
    // The checks are set by hand to follow the picked action.
    for (QAction *a : mniLanguage->actions())
        a->setChecked(a == item);
    IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), name);
    // Only the stored setting and the current name change here; no open form is retranslated, so
    // the prompt asks for a restart.
    prompter().plain(QStringLiteral("设置成功，重启软件后生效！"));
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown also keeps changeEvent from acting before the first show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow()
{
    pgc1->setCurrentWidget(m_entry);
    const CurrentUser &u = currentUser();
    // Only the built-in administrator's real name is translated; other names show as stored. The
    // power is translated in every case.
    m_statusUser->setText(TranslateText(QStringLiteral("当前用户:")) + QLatin1Char(' ')
                          + (u.CurrentRealName == builtInAdminRealName() ? TranslateText(u.CurrentRealName)
                                                                          : u.CurrentRealName)
                          + QStringLiteral(" [ ") + TranslateText(u.CurrentUserPower) + QStringLiteral(" ]"));
    m_statusFolder->setText(TranslateText(QStringLiteral("程序目录:")) + QLatin1Char(' ')
                            + QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator());
    m_entry->FormShow();
    m_history->RefreshReceiptList();
    Maintenance::setBackupFolder(Settings::backupPath(), false);
}

QString TfrmMain::backupFolder() const
{
    return Maintenance::backupFolder();
}

void TfrmMain::updateHistoryCaption(int count)
{
    const int i = pgc1->indexOf(m_history);
    // The tab is found by its page rather than a fixed index.
    pgc1->setTabText(i, m_historyCaption.arg(count));
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Back from the charge-item window or an import: the first-start banner goes once
    // the desk has items.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown)
        m_entry->firstStartHint()->refresh();
    if (event->type() == QEvent::WindowStateChange && m_shown) {
        // A minimized state is not stored, so the next start opens normal or maximized as the
        // window was before.
        if (windowState() & Qt::WindowMinimized)
            return;
        IniWriteInteger(Settings::main(), QStringLiteral("WindowState"),
                        (windowState() & Qt::WindowMaximized) ? 1 : 0);
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Every normal end leaves a copy of the database, made by the backup window's own
    // operation; a failure does not keep the program open and shows nothing. After a
    // restore the restored data must stay as it is until the next start.
    if (!m_restored) {
        // The backup window is created on demand, so a close backs up even if it was never opened.
        if (!m_databaseBackup)
            m_databaseBackup = new TfrmDatabaseBackup(this);
        // The close is accepted whatever this returns; the result is only kept in
        // m_lastCloseBackup.
        m_lastCloseBackup = m_databaseBackup->btnBackupClick();
    }
    event->accept();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Any double-click on a filtered object, which is the status bar and its two labels, opens the
    // program folder; other events pass on.
    if (event->type() == QEvent::MouseButtonDblClick) {
        openFolder(QCoreApplication::applicationDirPath());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::mniSystemClick()
{
    auto *a = qobject_cast<QAction *>(sender());
    // A missing sender or tag reads as 0 and does nothing.
    switch (a ? a->property("Tag").toInt() : 0) {
    case 1: showWindow(m_user); break;
    case 2: showWindow(m_databaseBackup); break;
    case 3: showRestoreWindow(); break;
    case 4: openBackupFolder(); break;
    case 5: showWindow(m_translate); break;
    case 6: CreateDesktopShortcut(); break;
    case 7:
        // The audit log opens only for an administrator; anyone else gets a hint.
        if (currentUser().isAdmin())
            showWindow(m_auditLog);
        else
            ShowHint(QStringLiteral("只有管理员才能查看操作日志！"));
        break;
    case 8: showWindow(m_archive); break;
    default: break;
    }
}

void TfrmMain::showRestoreWindow()
{
    // Checked before showWindow, so the restored signal is connected only once.
    const bool created = !m_databaseRestore;
    showWindow(m_databaseRestore);
    if (created)
        connect(m_databaseRestore, &TfrmDatabaseRestore::restored, this, [this] {
            // Set before exit, so closeEvent, if it runs, makes no backup over the restored data.
            m_restored = true;
            QCoreApplication::exit(0);
        });
}

void TfrmMain::mniBaseDataClick()
{
    auto *a = qobject_cast<QAction *>(sender());
    // Each tag picks the catalogue table its menu item edits; tag 2 opens the receipt-number
    // window and tags 3 and 5 have their own windows.
    switch (a ? a->property("Tag").toInt() : 0) {
    case 2: showReceiptNOWindow(); break;
    case 3: showWindow(m_product); break;
    case 4: showCatalogue(QStringLiteral("tb_ProductUnit")); break;
    case 5: showWindow(m_student); break;
    case 6: showCatalogue(QStringLiteral("tb_School")); break;
    case 7: showCatalogue(QStringLiteral("tb_Grade")); break;
    case 8: showCatalogue(QStringLiteral("tb_Major")); break;
    case 9: showCatalogue(QStringLiteral("tb_Teacher")); break;
    case 10: showCatalogue(QStringLiteral("tb_Classtime")); break;
    case 11: showCatalogue(QStringLiteral("tb_Classroom")); break;
    case 12: showCatalogue(QStringLiteral("tb_PayType")); break;
    case 13: showCatalogue(QStringLiteral("tb_Accountant")); break;
    case 14: showCatalogue(QStringLiteral("tb_ReCheck")); break;
    case 15: showCatalogue(QStringLiteral("tb_Cashier")); break;
    case 16: showCatalogue(QStringLiteral("tb_Remark")); break;
    default: break;
    }
}

TfrmCatalogue *TfrmMain::showCatalogue(const QString &table)
{
    const CatalogueConfig *config = catalogueConfig(table);
    // A table with no catalogue configuration opens nothing and returns null.
    if (!config)
        return nullptr;
    // A reference into the map. The QPointer becomes null when its window is deleted, so the next
    // call builds a new one.
    QPointer<TfrmCatalogue> &slot = m_catalogues[config->table];
    if (!slot) {
        slot = new TfrmCatalogue(*config, this);
        // A change to a catalogue list rebinds the matching combo on the entry page.
        connect(slot, &TfrmCatalogue::mainListChanged, this, &TfrmMain::refreshEntryList);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

void TfrmMain::refreshEntryList(const QString &comboName, const QString &table)
{
    if (auto *combo = m_entry->findChild<QComboBox *>(comboName))
        RebindComboKeepingChoice(combo, Lists::BindNameCombo(table));
}

void TfrmMain::showReceiptNOWindow()
{
    const bool created = !m_receiptNO;
    showWindow(m_receiptNO);
    if (created)
        connect(m_receiptNO, &TfrmReceiptNO::numberSaved, m_entry, &ReceiptEntryPage::setReceiptNO);
}

void TfrmMain::mniHelperClick()
{
    auto *a = qobject_cast<QAction *>(sender());
    if (a && a->property("Tag").toInt() == 1)
        showWindow(m_help);
}

void TfrmMain::fillDemoData()
{
    // Demo data goes only into an empty database, so it never mixes with real receipts.
    if (!DemoData::databaseIsEmpty()) {
        ShowHint(QStringLiteral("示例数据只能填入空数据库：这里已有收据、收费项目或学生。"));
        return;
    }
    if (!AskYesNo(QStringLiteral("填入一所示例学校（各种列表、20个收费项目、50名学生和最近两个月的200张收据），"
                                 "以便试用每个窗口和统计。\r\n确定要填入吗？")))
        return;
    DemoData::Summary summary;
    QString error;
    bool ok = false;
    {
        // The busy cursor ends at the close of this block, before any message box opens.
        const BusyCursor busy;
        ok = DemoData::fillSampleSchool(QDate::currentDate(), &summary, &error);
    }
    // Whatever was stored shows at once, also after a failure half way.
    m_entry->FormShow();
    m_history->RefreshReceiptList();
    if (ok)
        ShowDone(QStringLiteral("示例数据已填入：%1个收费项目、%2名学生、%3张收据。")
                     .arg(summary.items)
                     .arg(summary.students)
                     .arg(summary.receipts));
    else
        ShowError(error);
}

void TfrmMain::PrintReceipt(const QString &receiptNO, bool preview)
{
    if (receiptNO.isEmpty()) {
        ShowHint(QStringLiteral("请先选择要打印的收据！"));
        return;
    }
    ReceiptPrint print;
    QString error;
    // The layout is the one picked on the history page, and the print options come from the
    // settings.
    if (!print.prepare(receiptNO, m_history->templateName(), ReceiptPrintOptions::fromSettings(), &error)) {
        ShowHint(error);
        return;
    }
    // A preview shows the prepared receipt and opens no printer dialog.
    if (preview) {
        print.preview(this, TranslateText(QStringLiteral("打印预览 - %1").arg(receiptNO)));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // printCounted wraps the actual print call and reports a failure through `error`.
    if (!print.printCounted([&](QString *why) { return print.print(&printer, why); }, &error))
        ShowError(error);
}

void TfrmMain::openBackupFolder()
{
    if (!openFolder(Maintenance::backupFolder()))
        ShowHint(QStringLiteral("尚未备份，目录不存在！"));
}

void TfrmMain::mniSkinClick()
{
    // Flips from the skin's actual state rather than the action's check mark, then brings the
    // check mark and the setting into line with it.
    const bool on = !skinActive();
    applySkin(on);
    mniSkin->setChecked(on);
    IniWriteBool(Settings::main(), QStringLiteral("ActiveSkin"), on);
}

void TfrmMain::CreateDesktopShortcut()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // With no desktop folder, nothing happens and nothing is shown.
    if (desktop.isEmpty() || !QDir().mkpath(desktop))
        return;
    QFile entry(QStringLiteral(":/desktop/packaging/org.lirvane.Lirvane.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return;
    // The installed menu entry, pointed at this very program; Exec and Path quote its
    // location so blanks in it survive.
    QString text = QString::fromUtf8(entry.readAll());
    const QString program = QCoreApplication::applicationFilePath();
    // The Exec line is replaced only when it reads exactly "Exec=lirvane" on a line of its own;
    // otherwise the entry is written unchanged.
    text.replace(QStringLiteral("\nExec=lirvane\n"),
                 QStringLiteral("\nExec=\"%1\"\nPath=%2\n").arg(program, QCoreApplication::applicationDirPath()));
    installUserIcon();
    // kVersion.left(5) is "V2017", so the file is "Lirvane V2017.desktop".
    const QString file = desktop + QStringLiteral("/Lirvane ") + kVersion.left(5) + QStringLiteral(".desktop");
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier shortcut whole.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(text.toUtf8());
    if (out.commit())
        QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner);
}

void TfrmMain::installUserIcon()
{
    // A program run from its build folder has no icon in the theme; the user's own icon
    // folder gives the shortcut one without touching the system.
    const QString name = QStringLiteral("icons/hicolor/256x256/apps/org.lirvane.Lirvane.png");
    // An icon found in any data folder is used as it is, and nothing is copied.
    if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, name).isEmpty())
        return;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (home.isEmpty())
        return;
    const QString target = home + QLatin1Char('/') + name;
    // The icon folders are created as needed before the packaged icon is copied in.
    if (QDir().mkpath(QFileInfo(target).absolutePath()))
        QFile::copy(QStringLiteral(":/desktop/resources/icons/lirvane-256.png"), target);
}

void TfrmMain::mnimniCalculatorClick()
{
    // The first calculator found on the PATH, in this order, is started detached; when none is
    // found, nothing happens.
    for (const char *name : {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk",
                             "speedcrunch", "xcalc"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) {
            QProcess::startDetached(path, {});
            return;
        }
    }
}

} // namespace lirvane
