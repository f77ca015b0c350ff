#pragma once

#include "money.h"
#include "receipts.h"

#include <QDateTime>
#include <QHash>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimeEdit;
class QGridLayout;
class QMenu;

namespace lirvane {

class FirstStartHint;
class ItemGrid;

// The receipt entry page `tsEdit`: the heading of one receipt, the item grid and the
// save buttons.
class ReceiptEntryPage : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiptEntryPage(QWidget *parent = nullptr);

    void FormShow();
    // After TranslateForm: the save buttons grow to show their translated captions whole.
    void finishTranslation();
    void updateCurrentTime();
    // The clock tick: date and time follow the clock while chkUpdateCurTime is ticked.
    void followClock();
    // Empties the student fields; the page then holds a new receipt (修改 off).
    void ClearStudentFields();
    void LoadStudentByName();
    // The register's student of the typed number, while no name is given.
    void LoadStudentByNumber();
    // What the page's student owes (lblOwing) and the charge lines still open
    // (lstChargeLines); both hidden when the student owes nothing or is not in the register.
    void refreshOwing();
    // Takes the charge line of the list's row `row` into the item grid with what is still
    // due on it.
    void takeChargeLine(int row);
    void edtReceiptNOClick();
    void bindAllCombos();
    void setReceiptNO(const QString &number);

    ReceiptDraft CollectReceiptValues() const;
    // Shows a stored receipt for correction; "修改" is enabled.
    void loadReceipt(const StoredReceipt &receipt);

    // The save handlers. Each returns the stored number, or empty when nothing was stored.
    QString btnOnlyAddClick();
    QString btnEditClick();
    void btnAddPrintClick();
    void btnCleanClick();
    // Leaves the grid (an open edit is committed) for the student's name, where a receipt
    // starts.
    void focusStudent();

    ItemGrid *grid() const { return sgAdd; }
    FirstStartHint *firstStartHint() const { return m_firstStartHint; }
    QString loadedReceiptNO() const;
    bool isSaving() const { return m_saving; }

signals:
    void receiptsChanged();
    void printRequested(const QString &receiptNO);
    void receiptNOWindowRequested();
    // A receipt was stored (new or corrected) under `receiptNO` with `total`.
    void receiptStored(const QString &receiptNO, const QString &total);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Enter in a heading field presses the default button 新增并打印; the item grid keeps
    // its own Enter.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Fills the student fields with `s` and shows what the student owes.
    void showStudent(const TStudent &s);
    QComboBox *addCombo(QGridLayout *grid, int row, int col, const QString &label, const QString &name,
                        const QString &table, bool editable, int span = 1);
    QLineEdit *addEdit(QGridLayout *grid, int row, int col, const QString &label, const QString &name);
    void refreshCombo(QComboBox *combo);
    void setTotal(const QString &total);
    void finishSave();
    // After a refused save: the field or grid cell the message names.
    void focusFault(const DraftFault &fault);
    // Ends a correction: nothing is loaded any more, 修改 is off and the date and time are
    // taken again as they were before the receipt was loaded.
    void leaveLoadedReceipt();
    // The register's student the page names: by the number, or by the name of one
    // without a number.
    std::optional<qint64> registerStudent() const;
    // What a charge line may still take on this receipt: what is due on it, plus what the
    // loaded receipt pays on it when that receipt is being corrected.
    Fen dueHere(qint64 chargeLineId, Fen due, bool correcting) const;
    // Before a save: a line paying more than is still due on its charge line is split, when
    // the clerk agrees, into the part due (still paying the charge) and an ordinary line
    // with the rest. A line left as it is makes the save refuse it, naming it.
    void offerSplits(bool correcting);

    QLineEdit *edtStudentNO = nullptr;
    QComboBox *cbbStudentName = nullptr;
    QLineEdit *edtStudentPhone = nullptr, *edtFatherPhone = nullptr, *edtMotherPhone = nullptr,
              *edtWeixin = nullptr, *edtQQ = nullptr, *edtEmail = nullptr, *edtIDCard = nullptr,
              *edtAddress = nullptr;
    QComboBox *cbbSchool = nullptr, *cbbMajor = nullptr, *cbbTeacher = nullptr, *cbbClasstime = nullptr,
              *cbbClassroom = nullptr, *cbbGrade = nullptr;
    QLineEdit *edtReceiptNO = nullptr;
    QDateEdit *edtReceiptDate = nullptr;
    QTimeEdit *stmpckrReceiptTime = nullptr;
    QCheckBox *chkUpdateCurTime = nullptr;
    QComboBox *cbbPayType = nullptr, *cbbAccountant = nullptr, *cbbRecheck = nullptr, *cbbCashier = nullptr,
              *cbbRemarkMain = nullptr;
    QLineEdit *edtTotalMoneyBig = nullptr, *edtTotalMoney = nullptr;
    QLabel *lblReceiptNO = nullptr;
    QLabel *lblOwing = nullptr;
    QListWidget *lstChargeLines = nullptr;
    // What the loaded receipt pays on each charge line, while it is on the page.
    QHash<qint64, Fen> m_loadedPaid;
    QPushButton *btnOnlyAdd = nullptr, *btnAddPrint = nullptr, *btnClean = nullptr, *btnEdit = nullptr;
    ItemGrid *sgAdd = nullptr;
    FirstStartHint *m_firstStartHint = nullptr;
    QMenu *m_pmCleanStudent = nullptr;
    bool m_saving = false;
    // How the page took its date and time before a stored receipt was loaded.
    bool m_loaded = false;
    bool m_clockBeforeLoad = true;
    QDateTime m_whenBeforeLoad;
};

} // namespace lirvane
