/*
 * Declares the print-settings dialog. It has two groups of controls, each saved by its own button,
 * and two picture pickers. Each picker keeps the chosen file path in a member string, shows it in
 * an edit box and previews it in a label. The dialog also handles key presses and runs an event
 * filter on watched widgets.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace lirvane {

// "打印设置": what receipts print about the school (tb_PrintSetting row 1) and how the
// copy-parts are laid on paper (settings), plus this machine's printer offset.
class TfrmPrintSetting : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPrintSetting(QWidget *parent = nullptr);

    void btnSaveBaseClick();
    void btnSaveLianClick();
    void imgSelectLogoClick();
    void imgSelectQRCodeClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    // Takes the stored path by pointer, together with an edit box and a preview label, so one
    // routine can serve either picture's string, edit and preview.
    void choosePicture(QString *current, QLineEdit *edit, QLabel *preview);
    // Static, so it uses nothing but its two arguments and can draw a path into any preview label.
    static void showPicture(QLabel *preview, const QString &path);
    void setCaptionMessage(const QString &text);

    QTabWidget *m_pages = nullptr;
    QLabel *imgLogo = nullptr;
    QLabel *imgQRCode = nullptr;
    QLineEdit *edtLogo = nullptr;
    QLineEdit *edtQRCode = nullptr;
    QLineEdit *edtRecepitTitle = nullptr;
    QPlainTextEdit *mmBottomRemark = nullptr;
    QRadioButton *rbtnOnePaperOneLian = nullptr;
    QRadioButton *rbtnOnePaperMuitiLian = nullptr;
    QRadioButton *rbtnPortrait = nullptr;
    QRadioButton *rbtnLandscape = nullptr;
    QLineEdit *edtPrintCopies = nullptr;
    // The three copy-part checkboxes pair by number with the three name edits below.
    QCheckBox *chkLian1 = nullptr, *chkLian2 = nullptr, *chkLian3 = nullptr;
    QCheckBox *chkMarkReprints = nullptr;
    QLineEdit *edtLian1 = nullptr, *edtLian2 = nullptr, *edtLian3 = nullptr;
    // This machine's printer offset, entered as decimals on two axes.
    QDoubleSpinBox *edtOffsetX = nullptr;
    QDoubleSpinBox *edtOffsetY = nullptr;
    QString m_logo;
    QString m_qrCode;
    QString m_caption;
    QPushButton *btnSaveBase = nullptr;
    QPushButton *btnSaveLian = nullptr;
};

} // namespace lirvane
