#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;

namespace lirvane {

// The program's names: application, organisation, version, and the display name that the
// desktop appends to window titles. The main window's title is the display name itself,
// so it is not appended a second time.
void setApplicationNames();
QString programTitle();

class ReceiptEntryPage;
class ReceiptHistoryPage;
class TfrmCatalogue;
class TfrmDatabaseBackup;
class TfrmArchive;
class TfrmAuditLog;
class TfrmDatabaseRestore;
class TfrmHelp;
class TfrmProduct;
class TfrmStudent;
class TfrmReceiptNO;
class TfrmPrintSetting;
class TfrmStatReceipt;
class TfrmStatSale;
class TfrmStatCharge;
class TfrmArrears;
class TfrmDayClose;
class TfrmTemplate;
class TfrmTranslate;
class TfrmUser;

// The receipt desk: entry and history pages, the menus that open every other window,
// the status bar and the clock.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);

    ReceiptEntryPage *entryPage() const { return m_entry; }
    ReceiptHistoryPage *historyPage() const { return m_history; }
    QString backupFolder() const;
    QString lastCloseBackup() const { return m_lastCloseBackup; }

    void mniSkinClick();
    void CreateDesktopShortcut();
    static void installUserIcon();
    // Help → sample data: fills an empty database with a sample school, after a question.
    void fillDemoData();
    void mnimniCalculatorClick();
    void openBackupFolder();
    void pickLanguage(QAction *item);
    // Previews or prints a stored receipt through the layout chosen on the history page.
    void PrintReceipt(const QString &receiptNO, bool preview);

    // Shows the window held in `slot`, creating it on first use with this window as owner.
    template<typename W>
    W *showWindow(QPointer<W> &slot)
    {
        if (!slot)
            slot = new W(this);
        slot->show();
        slot->raise();
        slot->activateWindow();
        return slot;
    }

    QPointer<TfrmHelp> m_help;
    QPointer<TfrmTranslate> m_translate;
    QPointer<TfrmReceiptNO> m_receiptNO;
    QPointer<TfrmPrintSetting> m_printSetting;
    QPointer<TfrmProduct> m_product;
    QPointer<TfrmStudent> m_student;
    QHash<QString, QPointer<TfrmCatalogue>> m_catalogues; // by table
    QPointer<TfrmUser> m_user;
    QPointer<TfrmDatabaseBackup> m_databaseBackup;
    QPointer<TfrmDatabaseRestore> m_databaseRestore;
    QPointer<TfrmAuditLog> m_auditLog;
    QPointer<TfrmArchive> m_archive;
    void showRestoreWindow();
    QPointer<TfrmStatReceipt> m_statReceipt;
    QPointer<TfrmStatSale> m_statSale;
    QPointer<TfrmStatCharge> m_statCharge;
    QPointer<TfrmArrears> m_arrears;
    QPointer<TfrmDayClose> m_dayClose;
    QPointer<TfrmTemplate> m_template;
    void showReceiptNOWindow();
    // Shows the catalogue window of `table`, creating it on first use.
    TfrmCatalogue *showCatalogue(const QString &table);
    // Refills an entry-page list after its catalogue changed, keeping the clerk's choice.
    void refreshEntryList(const QString &comboName, const QString &table);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void buildMenus();
    void buildLanguageMenu();
    QAction *addItem(QMenu *menu, const QString &caption, const QString &name, int tag = -1);
    void mniSystemClick();
    void mniBaseDataClick();
    void mniHelperClick();
    void updateHistoryCaption(int count);

    QTabWidget *pgc1 = nullptr;
    ReceiptEntryPage *m_entry = nullptr;
    ReceiptHistoryPage *m_history = nullptr;
    QLabel *m_statusUser = nullptr;
    QLabel *m_statusFolder = nullptr;
    QTimer *tmrUpdateCurTime = nullptr;
    QMenu *mniLanguage = nullptr;
    QAction *mniSkin = nullptr;
    bool m_restored = false; // a restore ends the run without the closing backup
    QString m_lastCloseBackup;
    QString m_historyCaption;
    bool m_shown = false;
};

} // namespace lirvane
