/*
 * Builds a dialog that asks for an administrator's user name and password. OK checks both with
 * Users::CheckAdministrator. Success accepts the dialog; failure shows a red translated message,
 * clears the password and stays open for another try. Cancel rejects it. The window copies the
 * stay-on-top flag from its owner's window and is translated with the configured interface
 * language.
 */
#include "frmadmincheck.h"

#include "ini.h"
#include "language.h"
#include "settings.h"
#include "translateform.h"
#include "users.h"
#include "widgethelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lirvane {

TfrmAdminCheck::TfrmAdminCheck(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAdminCheck"));
    setWindowTitle(QStringLiteral("管理员验证"));
    // The flags are set outright rather than added, so only a title and a close button appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint;
    // Asked over the login, which stays on top of everything, it must stay above it.
    if (owner && (owner->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);

    auto *lblHint = new QLabel(QStringLiteral("只有管理员才能设置远程连接，请输入管理员的用户名和密码。"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserName->setMinimumWidth(220);
    edtPWD = new QLineEdit(this);
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    auto *lblUserName = new QLabel(QStringLiteral("用户名"), this);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    lblUserName->setBuddy(edtUserName);
    auto *lblPWD = new QLabel(QStringLiteral("密码"), this);
    lblPWD->setObjectName(QStringLiteral("lblPWD"));
    lblPWD->setBuddy(edtPWD);
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    // Plain text with word wrap, so the error message never resizes the dialog sideways.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Enter submits the credentials; Cancel has autoDefault turned off so it never becomes the
    // default button.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAdminCheck::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmAdminCheck::reject);

    auto *form = new QFormLayout;
    form->addRow(lblUserName, edtUserName);
    form->addRow(lblPWD, edtPWD);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->addWidget(lblHint);
    layout->addLayout(form);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);

    keepOneLineBelow(this);
    // Asked at the login the run has no language yet: the setting names it.
    TranslateForm(this, interfaceLanguage());
    // The hint wraps at 360 pixels or at the form's width, whichever is larger, and the error line
    // wraps at the same width.
    lblHint->setMaximumWidth(qMax(360, form->sizeHint().width()));
    lblMsg->setMaximumWidth(lblHint->maximumWidth());
    setMinimumWidth(420); // the title shows whole
    edtUserName->setFocus();
}

void TfrmAdminCheck::btnOKClick()
{
    if (Users::CheckAdministrator(edtUserName->text(), edtPWD->text())) {
        accept();
        return;
    }
    lblMsg->setText(TranslateText(QStringLiteral("用户名或密码错误，或该帐号不是有效的管理员。")));
    // Only the password is cleared; the user name is kept for the next try.
    edtPWD->clear();
    edtPWD->setFocus();
    // Resizes the window to fit the message now shown.
    adjustSize();
}

} // namespace lirvane
