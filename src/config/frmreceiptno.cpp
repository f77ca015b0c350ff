/*
 * Builds the receipt-number dialog from three parts: a custom prefix, a read-only date prefix set
 * to today's yyMMdd, and a digits-only starting number. A bold preview shows the three parts
 * joined. Every checkbox click and every text change in the three edits goes to chkPreCustomClick,
 * which enables the prefix boxes and rebuilds the preview. Each show reloads all fields from the
 * main settings and the stored begin number, so unsaved typing is replaced. Saving passes the
 * checked parts to SaveReceiptNumbering, emits numberSaved with the next number whether or not the
 * write succeeded, and reports the outcome on the message line.
 */
#include "frmreceiptno.h"

#include "ini.h"
#include "messageline.h"
#include "numbering.h"
#include "settings.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace lirvane {

TfrmReceiptNO::TfrmReceiptNO(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReceiptNO"));
    setWindowTitle(QStringLiteral("收据编号"));
    setModal(false);
    // Fixed size, a minimise button for a non-modal window, and no context-help button.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint)
                   & ~Qt::WindowContextHelpButtonHint);

    auto *gb1 = new QGroupBox(this);
    gb1->setObjectName(QStringLiteral("gb1"));
    auto *lbl1 = new QLabel(QStringLiteral("注意：收据编号不允许出现重复！"), gb1);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setStyleSheet(QStringLiteral("color: #b00000;"));
    chkPreCustom = new QCheckBox(QStringLiteral("自定义前缀"), gb1);
    chkPreCustom->setObjectName(QStringLiteral("chkPreCustom"));
    // The initial "A" is only a placeholder; FormShow overwrites it with the saved prefix, which
    // may be empty.
    edtPreCustom = new QLineEdit(QStringLiteral("A"), gb1);
    edtPreCustom->setObjectName(QStringLiteral("edtPreCustom"));
    chkPreDate = new QCheckBox(QStringLiteral("加日期前缀"), gb1);
    chkPreDate->setObjectName(QStringLiteral("chkPreDate"));
    edtPreDate = new QLineEdit(QStringLiteral("A"), gb1);
    edtPreDate->setObjectName(QStringLiteral("edtPreDate"));
    // The date part is always today's date; the only control over it is the checkbox.
    edtPreDate->setReadOnly(true);
    auto *lbl2 = new QLabel(QStringLiteral("自定义起始数"), gb1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    edtBeginNum = new QLineEdit(QStringLiteral("0000001"), gb1);
    edtBeginNum->setObjectName(QStringLiteral("edtBeginNum"));
    // Digits only, typed or pasted: a running number with anything else cannot advance.
    edtBeginNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edtBeginNum));
    auto *lbl3 = new QLabel(QStringLiteral("最终编号预览"), gb1);
    lbl3->setObjectName(QStringLiteral("lbl3"));
    lblPreview = new QLabel(QStringLiteral("A0000001"), gb1);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    QFont bold = lblPreview->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    lblPreview->setFont(bold);
    lblMsg = new MessageLine(QStringLiteral("提示"), QStringLiteral("提示:"), TranslateText, gb1);

    auto *grid = new QGridLayout(gb1);
    grid->addWidget(lbl1, 0, 0, 1, 2);
    grid->addWidget(chkPreCustom, 1, 0);
    grid->addWidget(edtPreCustom, 1, 1);
    grid->addWidget(chkPreDate, 2, 0);
    grid->addWidget(edtPreDate, 2, 1);
    grid->addWidget(lbl2, 3, 0);
    grid->addWidget(edtBeginNum, 3, 1);
    grid->addWidget(lbl3, 4, 0);
    grid->addWidget(lblPreview, 4, 1);
    grid->addWidget(lblMsg, 5, 0, 1, 2);

    auto *btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    connect(btnSave, &QPushButton::clicked, this, &TfrmReceiptNO::btnSaveClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gb1);
    layout->addWidget(btnSave, 0, Qt::AlignRight);

    // QCheckBox::clicked fires only on user action, not on setChecked, so FormShow has to call the
    // handler itself after setting the boxes.
    connect(chkPreCustom, &QCheckBox::clicked, this, &TfrmReceiptNO::chkPreCustomClick);
    connect(chkPreDate, &QCheckBox::clicked, this, &TfrmReceiptNO::chkPreCustomClick);
    // textChanged does fire on setText, so the preview also follows FormShow's programmatic loads.
    for (QLineEdit *e : {edtPreCustom, edtPreDate, edtBeginNum})
        connect(e, &QLineEdit::textChanged, this, &TfrmReceiptNO::chkPreCustomClick);

    keepOneLineBelow(this); // no line break pasted into a one-line field
    TranslateForm(this);
    // The height comes from the layout; the width is at least 340 pixels; the user cannot resize
    // either.
    setFixedSize(sizeHint().expandedTo(QSize(340, 0)));
}

void TfrmReceiptNO::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show event, so reopening the dialog always shows the saved state.
    FormShow();
}

void TfrmReceiptNO::FormShow()
{
    // Six digits, two each for year, month and day; this text is shown only, and is never saved.
    edtPreDate->setText(QDate::currentDate().toString(QStringLiteral("yyMMdd")));
    const QString custom = IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreCustom"), QString());
    edtPreCustom->setText(custom);
    // A prefix saved as empty reads back as "custom prefix off".
    chkPreCustom->setChecked(!custom.isEmpty());
    chkPreDate->setChecked(receiptDateFlagOn(
        IniReadString(Settings::main(), QStringLiteral("ReceiptNOPreDate"), QString())));
    edtBeginNum->setText(GetReceiptBeginNum());
    // Needed because setChecked above emitted no clicked signal; this syncs the enabled states and
    // the preview with the loaded boxes.
    chkPreCustomClick();
}

void TfrmReceiptNO::chkPreCustomClick()
{
    edtPreCustom->setEnabled(chkPreCustom->isChecked());
    edtPreDate->setEnabled(chkPreDate->isChecked());
    // Unchecked parts drop out of the preview. For example, custom "A" checked, date unchecked and
    // begin "0000001" give "A0000001".
    lblPreview->setText((chkPreCustom->isChecked() ? edtPreCustom->text().trimmed() : QString())
                        + (chkPreDate->isChecked() ? edtPreDate->text().trimmed() : QString())
                        + edtBeginNum->text().trimmed());
}

void TfrmReceiptNO::btnSaveClick()
{
    QString error;
    // An unchecked custom prefix is saved as empty, matching FormShow's reading of empty as off.
    // Only the date flag is saved, never its text.
    const bool ok = SaveReceiptNumbering(chkPreCustom->isChecked() ? edtPreCustom->text().trimmed() : QString(),
                                         chkPreDate->isChecked(), edtBeginNum->text().trimmed(), &error);
    // Emitted even after a failed save, so the entry page gets whatever number the store now
    // yields.
    emit numberSaved(GetNextReceiptNO());
    // A failed write is said, not hidden behind "保存成功". The message goes when the running
    // countdown next ends; it is not started over.
    if (ok)
        lblMsg->setText(TranslateText(QStringLiteral("提示: 保存成功！")));
    else if (error == QStringLiteral("无法写入设置文件。"))
        lblMsg->setText(TranslateText(QStringLiteral("提示: 保存失败，无法写入设置文件！")));
    else
        lblMsg->setText(TranslateText(QStringLiteral("提示: 保存失败：%1")).arg(TranslateText(error)));
}

void TfrmReceiptNO::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the non-modal window itself; every other key gets the default dialog handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lirvane
