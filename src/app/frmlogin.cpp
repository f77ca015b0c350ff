/*
 * Runs the login window, a frameless, stay-on-top dialog spread over the primary screen. It paints
 * its own gradient and keeps a fixed-size panel centred on every resize. On first show, FormShow
 * connects the login button, tries the database and lists the user names. actLoginExecute reopens
 * the database when needed, lists names not yet listed, checks the typed name and password with
 * Users::CheckLogin, stores the result in currentUser and the typed name as LastLogin, then
 * accepts. An event filter routes Enter and Esc from every field, and turns the "远程连接" label into
 * a link that opens the server settings. The language box rewrites the stored CurrentLanguage and
 * retranslates this window and an open server window at once.
 */
#include "frmlogin.h"

#include "frmsqlserver.h"
#include "database.h"
#include "ini.h"
#include "lists.h"
#include "messages.h"
#include "settings.h"
#include "translateform.h"
#include "users.h"
#include "widgethelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace lirvane {

TfrmLogin::TfrmLogin(QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Lirvane"));

    spnlLoginUI = new QFrame(this);
    spnlLoginUI->setObjectName(QStringLiteral("spnlLoginUI"));
    spnlLoginUI->setFixedSize(379, 305);
    spnlLoginUI->setStyleSheet(QStringLiteral(
        "#spnlLoginUI { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dfeaf5);"
        " border: 1px solid #7c9cbf; border-radius: 6px; }"
        "#lblTitle { font-size: 20px; font-weight: bold; color: #1f4e7a; }"));

    auto *title = new QLabel(QStringLiteral("Lirvane V2017.5"), spnlLoginUI);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setAlignment(Qt::AlignCenter);

    auto *sLabel2 = new QLabel(QStringLiteral("用户名"), spnlLoginUI);
    sLabel2->setObjectName(QStringLiteral("sLabel2"));
    auto *sLabel3 = new QLabel(QStringLiteral("密码"), spnlLoginUI);
    sLabel3->setObjectName(QStringLiteral("sLabel3"));

    cbUserName = new QComboBox(spnlLoginUI);
    cbUserName->setObjectName(QStringLiteral("cbUserName"));
    cbUserName->setEditable(true);
    // Typed names are not added to the list as new entries.
    cbUserName->setInsertPolicy(QComboBox::NoInsert);

    edtPWD = new QLineEdit(spnlLoginUI);
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    edtPWD->setToolTip(QStringLiteral("初始密码为空"));
    edtPWD->setPlaceholderText(QStringLiteral("初始密码为空"));
    sLabel2->setBuddy(cbUserName);
    sLabel3->setBuddy(edtPWD);

    imgLogin = new QToolButton(spnlLoginUI);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->setText(QStringLiteral("登录"));
    imgLogin->setToolTip(QStringLiteral("登录"));
    imgLogin->setCursor(Qt::PointingHandCursor);
    imgLogin->setMinimumSize(110, 32);
    imgLogin->setStyleSheet(QStringLiteral(
        "QToolButton { background: #2f6fb0; color: white; border-radius: 4px; font-weight: bold; }"
        "QToolButton:hover { background: #3b82c9; }"));

    imgExit = new QToolButton(spnlLoginUI);
    imgExit->setObjectName(QStringLiteral("imgExit"));
    imgExit->setText(QStringLiteral("关闭"));
    imgExit->setToolTip(QStringLiteral("关闭"));
    imgExit->setCursor(Qt::PointingHandCursor);
    imgExit->setMinimumSize(110, 32);

    auto *sLabel1 = new QLabel(QStringLiteral("最高管理员: admin   默认无密码"), spnlLoginUI);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setAlignment(Qt::AlignCenter);
    sLabel1->setStyleSheet(QStringLiteral("color: #5a6b7c;"));

    // The built-in language is always offered, so a wrong pick can be undone here.
    cbbLanguage = new QComboBox(spnlLoginUI);
    cbbLanguage->setObjectName(QStringLiteral("cbbLanguage"));
    cbbLanguage->addItems(offeredLanguages());
    const QString language = IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"), Settings::defaultLanguage());
    // A configured language that is not offered is still added, so the box can show it as the
    // current pick.
    if (cbbLanguage->findText(language) < 0)
        cbbLanguage->addItem(language);
    cbbLanguage->setCurrentText(language);
    // textActivated fires only on a user's pick, not for the setCurrentText call above.
    connect(cbbLanguage, &QComboBox::textActivated, this, &TfrmLogin::pickLanguage);

    lblSqlServer = new QLabel(QStringLiteral("远程连接"), spnlLoginUI);
    lblSqlServer->setObjectName(QStringLiteral("lblSqlServer"));
    lblSqlServer->setCursor(Qt::PointingHandCursor);
    lblSqlServer->setToolTip(QStringLiteral("数据库服务器的连接设置"));
    // Reached with Tab too; Enter or Space opens it.
    lblSqlServer->setFocusPolicy(Qt::StrongFocus);
    lblSqlServer->setStyleSheet(QStringLiteral("#lblSqlServer { color: #1f4e7a; text-decoration: underline; }"
                                               "#lblSqlServer:focus { border: 1px dotted #1f4e7a; }"));
    // The label has no click of its own; eventFilter turns its mouse release and Enter or Space
    // into lblSqlServerClick.
    lblSqlServer->installEventFilter(this);

    auto *grid = new QGridLayout(spnlLoginUI);
    grid->setContentsMargins(36, 20, 36, 16);
    grid->setVerticalSpacing(12);
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(sLabel2, 1, 0);
    grid->addWidget(cbUserName, 1, 1);
    grid->addWidget(sLabel3, 2, 0);
    grid->addWidget(edtPWD, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(imgLogin);
    buttons->addStretch();
    buttons->addWidget(imgExit);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->addWidget(sLabel1, 4, 0, 1, 2);
    grid->addWidget(cbbLanguage, 5, 0);
    grid->addWidget(lblSqlServer, 5, 1, Qt::AlignRight);

    actLogin = new QAction(this);
    actLogin->setObjectName(QStringLiteral("actLogin"));
    connect(actLogin, &QAction::triggered, this, &TfrmLogin::actLoginExecute);
    connect(imgExit, &QToolButton::clicked, this, &TfrmLogin::reject);

    // Enter logs in and Esc quits wherever the focus is.
    for (QWidget *w : {static_cast<QWidget *>(cbUserName), static_cast<QWidget *>(edtPWD),
                       static_cast<QWidget *>(imgLogin), static_cast<QWidget *>(imgExit)})
        w->installEventFilter(this);
    // The editable combo's line edit receives the key presses itself, so it needs the filter as
    // well.
    if (cbUserName->lineEdit())
        cbUserName->lineEdit()->installEventFilter(this);

    // FormCreate: the whole screen, the panel centred.
    if (QScreen *screen = QApplication::primaryScreen())
        setGeometry(screen->geometry());
    keepOneLineBelow(this); // no line break pasted into a one-line field
    // Shown in the configured language: a school outside China logs in in its own.
    TranslateForm(this, language);
}

void TfrmLogin::pickLanguage(const QString &name)
{
    // An empty name changes nothing and is not stored.
    if (name.isEmpty())
        return;
    IniWriteString(Settings::main(), QStringLiteral("CurrentLanguage"), name);
    TranslateForm(this, name);
    // The server settings window, when it exists, is retranslated too, so both show the same
    // language.
    if (TfrmSqlServer *w = TfrmSqlServer::instance())
        TranslateForm(w, name);
}

void TfrmLogin::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Example: a 1920-wide window and the 379-wide panel put the panel's left edge at 770; the
    // height is centred the same way.
    spnlLoginUI->move((width() - spnlLoginUI->width()) / 2, (height() - spnlLoginUI->height()) / 2);
}

void TfrmLogin::paintEvent(QPaintEvent *)
{
    // imgBackground
    QPainter p(this);
    // Fills the whole window, from dark blue at the top to lighter blue at the bottom.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x7a));
    g.setColorAt(1, QColor(0x6f, 0x9f, 0xcf));
    p.fillRect(rect(), g);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown makes FormShow run once, not on every show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmLogin::FormShow()
{
    // UniqueConnection keeps a repeated call from connecting the button twice.
    connect(imgLogin, &QToolButton::clicked, actLogin, &QAction::trigger, Qt::UniqueConnection);
    // When the database does not open here, m_usersListed stays false and actLoginExecute lists
    // the names later.
    if (ConnectDatabase(3))
        listUsers();
    edtPWD->setFocus();
}

void TfrmLogin::listUsers()
{
    const QString typed = cbUserName->currentText();
    // Signals are blocked while the list is refilled and then restored to their earlier state.
    const bool blocked = cbUserName->blockSignals(true);
    cbUserName->clear();
    cbUserName->addItems(Lists::BindUserCombo());
    // A name already typed stays; an empty box gets the LastLogin from the settings, or "admin"
    // when none is stored.
    cbUserName->setEditText(typed.isEmpty() ? IniReadString(Settings::main(), QStringLiteral("LastLogin"),
                                                            QStringLiteral("admin"))
                                            : typed);
    cbUserName->blockSignals(blocked);
    m_usersListed = true;
}

void TfrmLogin::lblSqlServerClick()
{
    // Whether the database can be opened decides who may change where it is: tried again
    // here, so a server that is back asks for an administrator as before.
    TfrmSqlServer::openFromLogin(this, Database::instance().ensureOpen());
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // The label gets its click and Enter or Space handling first; Enter on it opens the server
    // settings instead of logging in.
    if (watched == lblSqlServer) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            lblSqlServerClick();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                lblSqlServerClick();
                return true;
            }
        }
    }
    // For every other filtered widget, including the close button, Enter logs in and Esc rejects,
    // wherever the focus is.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            actLoginExecute();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::keyPressEvent(QKeyEvent *event)
{
    // Enter reaching the dialog itself also logs in; other keys go to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        actLoginExecute();
        return;
    }
    QDialog::keyPressEvent(event); // Esc rejects
}

void TfrmLogin::actLoginExecute()
{
    // A database that could not be opened at the start (or since) is tried again at every
    // attempt: the server may be back, or its settings mended.
    QString error;
    if (!Database::instance().ensureOpen(&error)) {
        // The database's own error text, when there is one, is added below the fixed message.
        ShowError(QStringLiteral("连接数据库失败") + (error.isEmpty() ? QString() : QStringLiteral("\r\r") + error));
        // The settings of the server are where a desk that cannot reach its data is mended.
        TfrmSqlServer::openFromLogin(this, false);
        return;
    }
    // Opened only now: the names are offered, and an empty name box gets the last one to
    // look at rather than a login under a name nobody typed.
    if (!m_usersListed) {
        // Read before listUsers, which fills an empty box with the last login.
        const bool noName = cbUserName->currentText().isEmpty();
        listUsers();
        // With an empty box, the attempt stops here, so the clerk sees the filled-in name and
        // types its password.
        if (noName) {
            edtPWD->setFocus();
            return;
        }
    }
    const QString typedName = cbUserName->currentText();
    const auto user = Users::CheckLogin(typedName, edtPWD->text());
    if (!user) {
        // A failure clears the password and keeps the name for another try.
        ShowHint(QStringLiteral("登录失败，可能存在以下原因：\r\r1、用户名或密码错误；\r2、帐号失效。"));
        edtPWD->clear();
        edtPWD->setFocus();
        return;
    }
    currentUser().CurrentUserName = user->UserName;
    currentUser().CurrentRealName = user->RealName;
    currentUser().CurrentUserPower = user->Power;
    // Stores the name as typed, not the user record's UserName, and only after a successful login.
    IniWriteString(Settings::main(), QStringLiteral("LastLogin"), typedName);
    accept();
}

} // namespace lirvane
