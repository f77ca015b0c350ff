#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace lirvane {

// "收据编号": the prefix, date prefix and running number of receipt numbers, with a live
// preview. Saving hands the new number to the entry page through numberSaved().
class TfrmReceiptNO : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmReceiptNO(QWidget *parent = nullptr);

    void FormShow();
    void chkPreCustomClick();
    void btnSaveClick();

signals:
    void numberSaved(const QString &nextNumber);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tmrAutoHideMsgTimer();

    QCheckBox *chkPreCustom = nullptr;
    QLineEdit *edtPreCustom = nullptr;
    QCheckBox *chkPreDate = nullptr;
    QLineEdit *edtPreDate = nullptr;
    QLineEdit *edtBeginNum = nullptr;
    QLabel *lblPreview = nullptr;
    QLabel *lblMsg = nullptr;
    QTimer *tmrAutoHideMsg = nullptr;
    int m_tag = 5;
};

} // namespace lirvane
