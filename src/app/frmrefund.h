#pragma once

#include "receipts.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lirvane {

// "退费": pays back a stored receipt, wholly or some of its lines, through
// ReceiptStore::refund. The window shows what is left to refund of each line and the
// amount of what is typed; the core decides what may be refunded.
class TfrmRefund : public QDialog
{
    Q_OBJECT

public:
    enum Column { ColName, ColUnit, ColPrice, ColPaid, ColLeft, ColQuantity, ColAmount, ColumnCount };

    explicit TfrmRefund(QWidget *parent = nullptr);

    // Reads the receipt's lines and what is left of them. False, with *error, when the
    // receipt cannot be refunded (gone, void, or a refund itself).
    bool load(const QString &receiptNO, QString *error);

    // Fills every line's quantity with all that is left of it.
    void btnRefundAllClick();
    // Stores the refund; on success the window closes accepted and refundNO() names it.
    void btnRefundClick();

    QString receiptNO() const { return m_receiptNO; }
    QString refundNO() const { return m_refundNO; }
    QTableWidget *grid() const { return sgRefund; }
    // What the window says about the quantities typed; empty when they will do.
    QString problem() const { return m_problem; }

private:
    // Recomputes the amount of `row` and the total, and says what is wrong with a cell.
    void updateAmounts();
    // The quantity typed on `row`, trimmed.
    QString quantityText(int row) const;

    QLabel *lblCaption = nullptr;
    QTableWidget *sgRefund = nullptr;
    QLabel *lblTotal = nullptr;
    QLabel *lblMsg = nullptr;
    QComboBox *cbbPayType = nullptr;
    QLineEdit *edtReason = nullptr;
    QPushButton *btnRefundAll = nullptr;
    QPushButton *btnRefund = nullptr;
    QPushButton *btnCancel = nullptr;

    QString m_receiptNO;
    QString m_refundNO;
    QString m_problem;
    QList<ReceiptStore::RefundableLine> m_lines;
    bool m_filling = false;
};

} // namespace lirvane
