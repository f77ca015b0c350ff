#pragma once

#include "charges.h"
#include "frmcharge.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTableWidget;

namespace lirvane {

// "应收明细": one student's charges line by line (cancelled ones marked), their instalments
// and the receipt lines that paid them, with the student's balance above. Charges are
// added, changed and cancelled from here.
class TfrmStudentAccount : public QDialog
{
    Q_OBJECT

public:
    enum ChargeColumn { ColCharge, ColCreated, ColItem, ColQuantity, ColPrice, ColGross, ColDiscount, ColPaid, ColDue,
                        ColState, ChargeColumnCount };

    explicit TfrmStudentAccount(QWidget *parent = nullptr);

    // Shows the student's account; `who` names the student in the caption. False with
    // *error when the charges cannot be read.
    bool load(qint64 studentId, const QString &who, QString *error = nullptr);
    bool reload(QString *error = nullptr);

    // Open the charge window (window-modal); the account is read again when it is saved.
    void btnAddChargeClick();
    void btnChangeChargeClick();
    void btnCancelChargeClick();

    qint64 studentId() const { return m_studentId; }
    // The charge of the current row of the charges list; 0 for none.
    qint64 currentCharge() const;
    QTableWidget *charges() const { return sgCharges; }
    QTableWidget *instalments() const { return sgInstalments; }
    QTableWidget *payments() const { return sgPayments; }
    QString balanceText() const;
    // The charge window last opened, while it is open.
    TfrmCharge *chargeWindow() const { return m_charge; }

signals:
    // A charge was added, changed or cancelled: the register's balances are out of date.
    void changed();

private:
    void openCharge(qint64 chargeId);
    void showButtons();

    QLabel *lblStudent = nullptr;
    QLabel *lblBalance = nullptr;
    QTableWidget *sgCharges = nullptr;
    QTableWidget *sgInstalments = nullptr;
    QTableWidget *sgPayments = nullptr;
    QPushButton *btnAddCharge = nullptr, *btnChangeCharge = nullptr, *btnCancelCharge = nullptr,
                *btnClose = nullptr;

    qint64 m_studentId = 0;
    QString m_who;
    QList<Charge> m_charges;
    QPointer<TfrmCharge> m_charge;
};

} // namespace lirvane
