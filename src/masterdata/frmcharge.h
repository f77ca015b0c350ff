#pragma once

#include "charges.h"
#include "records.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace lirvane {

// "应收": adds a charge for a student or changes one. The lines name charge items (by code
// or name, the price taken from the item and changeable) with an optional discount (only
// administrators may type one); the instalments say when what is due. The totals follow
// every keystroke; ChargeStore decides what may be stored.
class TfrmCharge : public QDialog
{
    Q_OBJECT

public:
    enum LineColumn { ColItem, ColUnit, ColQuantity, ColPrice, ColGross, ColDiscount, ColReason, ColAmount, ColPaid,
                      LineColumnCount };
    enum InstalmentColumn { ColDue, ColInstalment, ColOpen, InstalmentColumnCount };

    explicit TfrmCharge(QWidget *parent = nullptr);

    // A new charge for the student of the register; `who` names the student in the caption.
    void newCharge(qint64 studentId, const QString &who);
    // The stored charge, to be changed; false with *error when it is gone or cancelled.
    bool loadCharge(qint64 chargeId, QString *error);

    // Stores the charge; on success the window closes accepted and chargeId() names it.
    void btnSaveClick();
    // Replaces the instalments by the total spread over the count, a month apart.
    void btnSpreadClick();
    void btnAddLineClick();
    void btnDeleteLineClick();
    void btnAddInstalmentClick();
    void btnDeleteInstalmentClick();
    // Cancels the loaded charge with a reason asked; the window closes accepted.
    void btnCancelChargeClick();

    // Asks the reason and cancels charge `id` for the logged-in user; says why not.
    static bool cancelCharge(qint64 id);

    qint64 chargeId() const { return m_chargeId; }
    QTableWidget *lines() const { return sgLines; }
    QTableWidget *instalments() const { return sgInstalments; }
    // The totals as shown: gross, discount, total, instalments, difference.
    QString totalsText() const;

private:
    void addLine(const ChargeLine &line);
    void addInstalment(const QDate &due, Fen amount, std::optional<Fen> open = std::nullopt);
    // Puts the charge item named by the cell's text (its code, name, or "code name") on the row.
    void pickItem(int row);
    // Recomputes each line's amounts and the totals.
    void updateTotals();
    ChargeDraft readDraft() const;
    QString cellText(const QTableWidget *grid, int row, int column) const;
    void setCell(QTableWidget *grid, int row, int column, const QString &text);
    void commitEditor();

    QLabel *lblStudent = nullptr;
    QTableWidget *sgLines = nullptr;
    QTableWidget *sgInstalments = nullptr;
    QLabel *lblTotals = nullptr;
    QLineEdit *edtRemark = nullptr;
    QSpinBox *spnInstalments = nullptr;
    QDateEdit *dteFirstDue = nullptr;
    QPushButton *btnAddLine = nullptr, *btnDeleteLine = nullptr, *btnAddInstalment = nullptr,
                *btnDeleteInstalment = nullptr, *btnSpread = nullptr, *btnSave = nullptr, *btnClose = nullptr,
                *btnCancelCharge = nullptr;

    qint64 m_studentId = 0;
    qint64 m_chargeId = 0;
    QList<TProduct> m_items;
    bool m_filling = false;
};

} // namespace lirvane
