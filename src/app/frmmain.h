#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;

namespace lirvane {

class ReceiptEntryPage;
class ReceiptHistoryPage;
class TfrmHelp;
class TfrmReceiptNO;
class TfrmPrintSetting;
class TfrmTemplate;
class TfrmTranslate;

// The receipt desk: entry and history pages, the menus that open every other window,
// the status bar and the clock.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);

    ReceiptEntryPage *entryPage() const { return m_entry; }
    ReceiptHistoryPage *historyPage() const { return m_history; }
    QString backupFolder() const { return m_backupFolder; }
    QString lastCloseBackup() const { return m_lastCloseBackup; }

    void mniSkinClick();
    void CreateDesktopShortcut();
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
    QPointer<TfrmTemplate> m_template;
    void showReceiptNOWindow();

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
    QString m_backupFolder;
    QString m_lastCloseBackup;
    QString m_historyCaption;
    bool m_shown = false;
};

} // namespace lirvane
