#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lirvane {

class MessageLine;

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
    QCheckBox *chkPreCustom = nullptr;
    QLineEdit *edtPreCustom = nullptr;
    QCheckBox *chkPreDate = nullptr;
    QLineEdit *edtPreDate = nullptr;
    QLineEdit *edtBeginNum = nullptr;
    QLabel *lblPreview = nullptr;
    MessageLine *lblMsg = nullptr;
};

} // namespace lirvane
