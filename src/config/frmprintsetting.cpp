/*
 * A non-modal dialog edits printing settings on two tabs. The 基本信息 tab edits the logo and QR code
 * pictures, the receipt title and the bottom remark, read and written as one row through
 * PrintSettings. The 多联打印 tab edits print method, orientation, copies, part labels, offset and
 * reprint marking, stored as keys of the ini section Settings::main(). The constructor builds the
 * widgets, FormCreate fills them, then TranslateForm runs and the translated title is kept as the
 * caption that save messages are appended to. Enter saves the tab holding focus, and clicking a
 * preview opens the picture chooser like its button.
 */
#include "frmprintsetting.h"

#include "database.h"
#include "ini.h"
#include "messageline.h"
#include "messages.h"
#include "printsettings.h"
#include "settings.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// A clickable preview that shows its caption text until showPicture gives it a pixmap, which is
// then stretched to the fixed size. Clicks reach the chooser only through the dialog's event
// filter, which the caller installs.
QLabel *makePreview(QWidget *parent, const QString &name, const QString &caption, QSize size)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    l->setScaledContents(true);
    l->setFrameShape(QFrame::Box);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// An auto-raised button with the open-folder icon of the parent's style; the caller connects its
// click.
QToolButton *makePictureButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    b->setToolTip(QStringLiteral("选择图片"));
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Order matters here. FormCreate overwrites the built-in texts and defaults set below with stored
// values. m_caption is taken only after TranslateForm, so save messages sit on the translated
// title.
TfrmPrintSetting::TfrmPrintSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrintSetting"));
    setWindowTitle(QStringLiteral("打印设置"));
    setModal(false);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgc1"));

    // 基本信息
    auto *base = new QWidget(m_pages);
    base->setObjectName(QStringLiteral("tsBase"));
    imgLogo = makePreview(base, QStringLiteral("imgLogo"), QStringLiteral("LOGO\r\n预览图"), QSize(190, 70));
    imgQRCode = makePreview(base, QStringLiteral("imgQRCode"), QStringLiteral("二维码\r\n预览图"), QSize(80, 80));
    // Without these filters a click on a preview would do nothing; eventFilter turns the mouse
    // release into a chooser call.
    imgLogo->installEventFilter(this);
    imgQRCode->installEventFilter(this);
    edtLogo = new QLineEdit(base);
    edtLogo->setObjectName(QStringLiteral("edtLogo"));
    edtQRCode = new QLineEdit(base);
    edtQRCode->setObjectName(QStringLiteral("edtQRCode"));
    QToolButton *imgSelectLogo = makePictureButton(base, QStringLiteral("imgSelectLogo"));
    QToolButton *imgSelectQRCode = makePictureButton(base, QStringLiteral("imgSelectQRCode"));
    connect(imgSelectLogo, &QToolButton::clicked, this, &TfrmPrintSetting::imgSelectLogoClick);
    connect(imgSelectQRCode, &QToolButton::clicked, this, &TfrmPrintSetting::imgSelectQRCodeClick);
    edtRecepitTitle = new QLineEdit(QStringLiteral("收 款 收 据"), base);
    edtRecepitTitle->setObjectName(QStringLiteral("edtRecepitTitle"));
    mmBottomRemark = new QPlainTextEdit(base);
    mmBottomRemark->setObjectName(QStringLiteral("mmBottomRemark"));
    // No wrapping keeps each typed line as one line, and Tab moves the focus instead of inserting
    // a tab character.
    mmBottomRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmBottomRemark->setTabChangesFocus(true);
    btnSaveBase = new QPushButton(QStringLiteral("保存"), base);
    btnSaveBase->setObjectName(QStringLiteral("btnSaveBase"));
    connect(btnSaveBase, &QPushButton::clicked, this, &TfrmPrintSetting::btnSaveBaseClick);

    auto *previews = new QHBoxLayout;
    previews->addWidget(imgLogo);
    previews->addSpacing(20);
    previews->addWidget(imgQRCode);
    previews->addStretch();
    auto *baseGrid = new QGridLayout(base);
    baseGrid->addLayout(previews, 0, 1, 1, 2);
    baseGrid->addWidget(new QLabel(QStringLiteral("LOGO"), base), 1, 0, Qt::AlignRight);
    baseGrid->addWidget(edtLogo, 1, 1);
    baseGrid->addWidget(imgSelectLogo, 1, 2);
    baseGrid->addWidget(new QLabel(QStringLiteral("二维码"), base), 2, 0, Qt::AlignRight);
    baseGrid->addWidget(edtQRCode, 2, 1);
    baseGrid->addWidget(imgSelectQRCode, 2, 2);
    baseGrid->addWidget(new QLabel(QStringLiteral("收据标题"), base), 3, 0, Qt::AlignRight);
    baseGrid->addWidget(edtRecepitTitle, 3, 1, 1, 2);
    baseGrid->addWidget(new QLabel(QStringLiteral("下方备注: 如地址、电话等显示于收据最下方 "), base), 4, 1, 1, 2);
    baseGrid->addWidget(mmBottomRemark, 5, 1, 1, 2);
    baseGrid->addWidget(btnSaveBase, 6, 2, Qt::AlignRight);

    // 多联打印
    auto *lian = new QWidget(m_pages);
    lian->setObjectName(QStringLiteral("tsLian"));
    auto *grp1 = new QGroupBox(QStringLiteral("默认打印方法"), lian);
    grp1->setObjectName(QStringLiteral("grp1"));
    rbtnOnePaperOneLian = new QRadioButton(QStringLiteral("一纸一联（当使用一纸一联打印模板时请选择此项）"), grp1);
    rbtnOnePaperOneLian->setObjectName(QStringLiteral("rbtnOnePaperOneLian"));
    rbtnOnePaperMuitiLian = new QRadioButton(QStringLiteral("一纸多联（当使用一纸多联打印模板时请选择此项）"), grp1);
    rbtnOnePaperMuitiLian->setObjectName(QStringLiteral("rbtnOnePaperMuitiLian"));
    auto *grpLayout = new QVBoxLayout(grp1);
    grpLayout->addWidget(rbtnOnePaperOneLian);
    grpLayout->addWidget(rbtnOnePaperMuitiLian);

    // Giving these buttons their own parent widget makes 纵向 and 横向 one exclusive pair, apart from
    // the two print-method buttons in grp1. It also lets a single form row hold both.
    auto *orientation = new QWidget(lian);
    rbtnPortrait = new QRadioButton(QStringLiteral("纵向"), orientation);
    rbtnPortrait->setObjectName(QStringLiteral("rbtnPortrait"));
    rbtnLandscape = new QRadioButton(QStringLiteral("横向"), orientation);
    rbtnLandscape->setObjectName(QStringLiteral("rbtnLandscape"));
    auto *orientationLayout = new QHBoxLayout(orientation);
    orientationLayout->setContentsMargins(0, 0, 0, 0);
    orientationLayout->addWidget(rbtnPortrait);
    orientationLayout->addWidget(rbtnLandscape);
    orientationLayout->addStretch();

    edtPrintCopies = new QLineEdit(QStringLiteral("1"), lian);
    edtPrintCopies->setObjectName(QStringLiteral("edtPrintCopies"));
    // Accepts up to three digits, empty included, so copies range from 0 to 999; btnSaveLian
    // stores the text as typed.
    edtPrintCopies->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), edtPrintCopies));
    edtPrintCopies->setMaximumWidth(80);

    chkLian1 = new QCheckBox(QStringLiteral("第一联标签"), lian);
    chkLian1->setObjectName(QStringLiteral("chkLian1"));
    chkLian1->setChecked(true);
    chkLian1->setEnabled(false); // the first part is always printed
    chkLian1->setToolTip(QStringLiteral("第一联是必须的"));
    edtLian1 = new QLineEdit(QStringLiteral("①存根联"), lian);
    edtLian1->setObjectName(QStringLiteral("edtLian1"));
    edtLian1->setToolTip(QStringLiteral("第一联是必须的"));
    chkLian2 = new QCheckBox(QStringLiteral("第二联标签"), lian);
    chkLian2->setObjectName(QStringLiteral("chkLian2"));
    edtLian2 = new QLineEdit(QStringLiteral("②客户联"), lian);
    edtLian2->setObjectName(QStringLiteral("edtLian2"));
    chkLian3 = new QCheckBox(QStringLiteral("第三联标签"), lian);
    chkLian3->setObjectName(QStringLiteral("chkLian3"));
    edtLian3 = new QLineEdit(QStringLiteral("③财务联"), lian);
    edtLian3->setObjectName(QStringLiteral("edtLian3"));
    // A part label can be edited only while its box is checked; FormCreate sets the starting
    // state.
    connect(chkLian2, &QCheckBox::toggled, edtLian2, &QLineEdit::setEnabled);
    connect(chkLian3, &QCheckBox::toggled, edtLian3, &QLineEdit::setEnabled);

    // Moves the printout on this machine's printer, so a pre-printed form lines up
    // without editing the layout.
    edtOffsetX = new QDoubleSpinBox(lian);
    edtOffsetX->setObjectName(QStringLiteral("edtPrintOffsetX"));
    edtOffsetY = new QDoubleSpinBox(lian);
    edtOffsetY->setObjectName(QStringLiteral("edtPrintOffsetY"));
    // Limits each offset to ±50 mm in 0.5 mm steps with one decimal, the same precision
    // btnSaveLian writes.
    for (QDoubleSpinBox *s : {edtOffsetX, edtOffsetY}) {
        s->setRange(-50.0, 50.0);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" mm"));
    }
    auto *offsets = new QHBoxLayout;
    offsets->addWidget(new QLabel(QStringLiteral("向右"), lian));
    offsets->addWidget(edtOffsetX);
    offsets->addWidget(new QLabel(QStringLiteral("向下"), lian));
    offsets->addWidget(edtOffsetY);
    offsets->addStretch();

    btnSaveLian = new QPushButton(QStringLiteral("保存"), lian);
    btnSaveLian->setObjectName(QStringLiteral("btnSaveLian"));
    connect(btnSaveLian, &QPushButton::clicked, this, &TfrmPrintSetting::btnSaveLianClick);

    auto *lianForm = new QFormLayout;
    lianForm->addRow(QStringLiteral("默认纸张方向"), orientation);
    lianForm->addRow(QStringLiteral("默认打印份数"), edtPrintCopies);
    lianForm->addRow(chkLian1, edtLian1);
    lianForm->addRow(chkLian2, edtLian2);
    lianForm->addRow(chkLian3, edtLian3);
    lianForm->addRow(QStringLiteral("打印偏移"), offsets);
    // Checked by default, matching the MarkReprints default that FormCreate reads.
    chkMarkReprints = new QCheckBox(QStringLiteral("重复打印的收据标记“补打”和打印次数"), lian);
    chkMarkReprints->setObjectName(QStringLiteral("chkMarkReprints"));
    chkMarkReprints->setChecked(true);
    lianForm->addRow(QStringLiteral("补打标记"), chkMarkReprints);
    // A layout holding several part labels prints each part with its own label whatever
    // is chosen above; the choice only matters for layouts with one part.
    auto *lblLianNote = new QLabel(QStringLiteral("含多联标签（mmLian2、mmLian3）的模板总是打印一次，各联使用各自的标签；"
                                                  "上面的打印方法只对单联模板有效。"),
                                   grp1);
    lblLianNote->setObjectName(QStringLiteral("lblLianNote"));
    lblLianNote->setWordWrap(true);
    grpLayout->addWidget(lblLianNote);
    auto *lianLayout = new QVBoxLayout(lian);
    lianLayout->addWidget(grp1);
    lianLayout->addLayout(lianForm);
    lianLayout->addStretch();
    lianLayout->addWidget(btnSaveLian, 0, Qt::AlignRight);

    m_pages->addTab(base, QStringLiteral("基本信息"));
    m_pages->addTab(lian, QStringLiteral("多联打印"));
    // The dialog opens on the 多联打印 tab.
    m_pages->setCurrentIndex(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    // Messages show in the caption, which the running countdown puts back.
    auto *countdown = new MessageCountdown(this);
    // Whenever the countdown expires, the caption goes back to the translated title and drops any
    // message.
    connect(countdown, &MessageCountdown::expired, this, [this] { setWindowTitle(m_caption); });

    keepOneLineBelow(this); // no line break pasted into a one-line field
    FormCreate();
    TranslateForm(this);
    // The caption as translated: messages come and go on top of it.
    m_caption = windowTitle();
    resize(560, 460);
}

// Fills the widgets from storage. Each ini default repeats the constructor's default, so a missing
// key shows the same value as a fresh dialog. When PrintSettings::load gives nothing, the base tab
// keeps its built-in texts.
void TfrmPrintSetting::FormCreate()
{
    const QString main = Settings::main();
    (IniReadBool(main, QStringLiteral("isOnePaperOneLian"), true) ? rbtnOnePaperOneLian : rbtnOnePaperMuitiLian)->setChecked(true);
    (IniReadBool(main, QStringLiteral("isPortrait"), true) ? rbtnPortrait : rbtnLandscape)->setChecked(true);
    edtPrintCopies->setText(IniReadString(main, QStringLiteral("PrintCopies"), QStringLiteral("1")));
    chkLian2->setChecked(IniReadBool(main, QStringLiteral("isLian2"), false));
    chkLian3->setChecked(IniReadBool(main, QStringLiteral("isLian3"), false));
    edtLian1->setText(IniReadString(main, QStringLiteral("Lian1"), QStringLiteral("①存根联")));
    edtLian2->setText(IniReadString(main, QStringLiteral("Lian2"), QStringLiteral("②客户联")));
    edtLian3->setText(IniReadString(main, QStringLiteral("Lian3"), QStringLiteral("③财务联")));
    // These calls are needed besides the toggled connections. setChecked with the value a box
    // already holds emits no toggled, so an unchecked box would otherwise leave its field enabled.
    edtLian2->setEnabled(chkLian2->isChecked());
    edtLian3->setEnabled(chkLian3->isChecked());
    // Offsets are stored as text. An unparsable value reads as 0, and the spin box clamps the
    // rest, e.g. "75" shows 50.0 mm.
    edtOffsetX->setValue(IniReadString(main, QStringLiteral("PrintOffsetX"), QStringLiteral("0")).toDouble());
    edtOffsetY->setValue(IniReadString(main, QStringLiteral("PrintOffsetY"), QStringLiteral("0")).toDouble());
    chkMarkReprints->setChecked(IniReadBool(main, QStringLiteral("MarkReprints"), true));

    if (const auto row = PrintSettings::load()) {
        // The paths are kept apart from the edit fields. The chooser starts in the folder of the
        // kept path, and a cancelled choice shows that path again.
        m_logo = row->Logo;
        m_qrCode = row->QRCode;
        edtLogo->setText(m_logo);
        edtQRCode->setText(m_qrCode);
        showPicture(imgLogo, m_logo);
        showPicture(imgQRCode, m_qrCode);
        edtRecepitTitle->setText(row->ReceiptTitle);
        mmBottomRemark->setPlainText(row->BottomRemark);
    }
}

// An empty path, a path that is not a file, or a file that does not load as a picture leaves the
// preview unchanged. It keeps showing its caption or an earlier picture.
void TfrmPrintSetting::showPicture(QLabel *preview, const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QPixmap pixmap(path);
    if (!pixmap.isNull())
        preview->setPixmap(pixmap);
}

// Lets the user pick a picture for one of the two slots. The file dialog starts in the folder of
// *current; a choice replaces *current, and a cancel (empty result) keeps it. Either way the field
// and the preview then show the trimmed path, unless it is blank.
void TfrmPrintSetting::choosePicture(QString *current, QLineEdit *edit, QLabel *preview)
{
    const QString chosen = prompter().openFile(QStringLiteral("选择 Logo 图片"), QFileInfo(*current).absolutePath(),
                                               QStringLiteral("图片|*.jpg;*.jpeg;*.png;*.bmp|jpg|*.jpg|png|*.png|bmp|*.bmp"));
    // The path is stored through a bound parameter, so apostrophes stay: a stripped path
    // would name no file.
    if (!chosen.isEmpty())
        *current = chosen;
    if (!current->trimmed().isEmpty()) {
        edit->setText(current->trimmed());
        showPicture(preview, current->trimmed());
    }
}

void TfrmPrintSetting::imgSelectLogoClick() { choosePicture(&m_logo, edtLogo, imgLogo); }
void TfrmPrintSetting::imgSelectQRCodeClick() { choosePicture(&m_qrCode, edtQRCode, imgQRCode); }

// Appends the translated, trimmed message and the time to the translated title, e.g. "打印设置 提示:
// 保存成功 14:05:09". The countdown's expiry removes the message again.
void TfrmPrintSetting::setCaptionMessage(const QString &text)
{
    setWindowTitle(m_caption + QLatin1Char(' ') + TranslateText(text.trimmed()) + QLatin1Char(' ')
                   + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void TfrmPrintSetting::btnSaveBaseClick()
{
    // The kept paths take the trimmed field texts before saving, so a later chooser starts from
    // them even when the save fails.
    m_logo = edtLogo->text().trimmed();
    m_qrCode = edtQRCode->text().trimmed();
    TPrintSetting row;
    row.Logo = m_logo;
    row.QRCode = m_qrCode;
    row.ReceiptTitle = edtRecepitTitle->text();
    row.BottomRemark = mmBottomRemark->toPlainText();
    QString error;
    const bool ok = PrintSettings::save(row, &error);
    setCaptionMessage(ok ? QStringLiteral("提示: 保存成功 ") : QStringLiteral("提示: 保存失败 "));
    // A failure always shows in the caption, and also in an error box when PrintSettings gave a
    // reason.
    if (!ok && !error.isEmpty())
        ShowError(error);
}

void TfrmPrintSetting::btnSaveLianClick()
{
    const QString main = Settings::main();
    // The && chain stops at the first failed write: keys before it stay written, and keys after it
    // keep their old values. Offsets are written with one decimal, e.g. -3 as "-3.0".
    const bool ok = IniWriteBool(main, QStringLiteral("isOnePaperOneLian"), rbtnOnePaperOneLian->isChecked())
        && IniWriteBool(main, QStringLiteral("isPortrait"), rbtnPortrait->isChecked())
        && IniWriteString(main, QStringLiteral("PrintCopies"), edtPrintCopies->text())
        && IniWriteBool(main, QStringLiteral("isLian2"), chkLian2->isChecked())
        && IniWriteBool(main, QStringLiteral("isLian3"), chkLian3->isChecked())
        && IniWriteString(main, QStringLiteral("Lian1"), edtLian1->text())
        && IniWriteString(main, QStringLiteral("Lian2"), edtLian2->text())
        && IniWriteString(main, QStringLiteral("Lian3"), edtLian3->text())
        && IniWriteString(main, QStringLiteral("PrintOffsetX"), QString::number(edtOffsetX->value(), 'f', 1))
        && IniWriteString(main, QStringLiteral("PrintOffsetY"), QString::number(edtOffsetY->value(), 'f', 1))
        && IniWriteBool(main, QStringLiteral("MarkReprints"), chkMarkReprints->isChecked());
    // A failed write is said rather than reported as saved.
    setCaptionMessage(ok ? QStringLiteral("提示: 保存成功 ") : QStringLiteral("提示: 保存失败 "));
}

void TfrmPrintSetting::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter in a field saves the page the field is on: each page has its own 保存.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QWidget *focus = QApplication::focusWidget();
        // Each save button's parent is its tab page, so the button whose page contains the focus
        // widget is the one clicked. Nothing is clicked when focus lies outside both pages.
        for (QPushButton *save : {btnSaveBase, btnSaveLian}) {
            if (focus && save->parentWidget()->isAncestorOf(focus)) {
                event->accept();
                save->click();
                return;
            }
        }
    }
    // Other keys, and any Enter not claimed above, get the dialog's own handling.
    QDialog::keyPressEvent(event);
}

bool TfrmPrintSetting::eventFilter(QObject *watched, QEvent *event)
{
    // Only a mouse release opens the chooser, and returning true keeps the label from handling it;
    // every other event passes on as usual.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == imgLogo) {
            imgSelectLogoClick();
            return true;
        }
        if (watched == imgQRCode) {
            imgSelectQRCodeClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lirvane
