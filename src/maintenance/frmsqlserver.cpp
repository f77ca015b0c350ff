/*
 * Edits the SqlServer connection settings in one non-blocking dialog that is shared by every
 * caller, because the pointer to it is kept in a function-local QPointer. Each show reloads the
 * boxes from the stored settings. Test and Save both go through startProbe, which runs probeServer
 * on a QThread with both buttons disabled and then hands ok and reason to a continuation on the
 * GUI thread. Save writes at once when the remote box is unticked; otherwise it writes only after
 * a probe that succeeds or after a Yes to the question. m_probe also serves as the busy flag:
 * while it is set, clicks are ignored and the destructor waits for the thread. Every message goes
 * through showMsg, which fits the fixed window's height to the text.
 */
#include "frmsqlserver.h"

#include "backup.h"
#include "database.h"
#include "frmadmincheck.h"
#include "ini.h"
#include "language.h"
#include "messages.h"
#include "records.h"
#include "scrambler.h"
#include "settings.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>

#include <memory>

namespace lirvane {

namespace {

// The QPointer becomes null when the window is destroyed, for instance together with its owner, so
// open() then creates a new window instead of using a dangling one.
QPointer<TfrmSqlServer> &theWindow()
{
    static QPointer<TfrmSqlServer> w;
    return w;
}

// libpq indents its hints with tabs; in a label each line stands on its own.
QString reasonText(const QString &reason)
{
    // Each line is trimmed and blank lines are dropped, so "a\n\tb\n" becomes "a\nb" with no
    // leading tab and no empty last line.
    QStringList lines;
    for (const QString &line : reason.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    return lines.join(QLatin1Char('\n'));
}

QString now()
{
    // Time of day on a 24-hour clock, such as "14:05:09", added to outcome messages so that two
    // clicks with the same result still give different texts.
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

TfrmSqlServer *TfrmSqlServer::open(QWidget *requester)
{
    // The owner is fixed when the window is created; a later call from another requester reuses
    // the window with its first owner.
    if (!theWindow())
        theWindow() = new TfrmSqlServer(requester);
    TfrmSqlServer *w = theWindow();
    // Calling show, raise and activateWindow together brings an existing window that is hidden or
    // behind others to the front and gives it the keys.
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TfrmSqlServer *TfrmSqlServer::instance()
{
    return theWindow();
}

TfrmSqlServer *TfrmSqlServer::openFromMenu(QWidget *mainWindow)
{
    // The check uses the logged-in user. Anyone else gets a hint, and the caller receives nullptr
    // instead of a window.
    if (!currentUser().isAdmin()) {
        ShowHint(QStringLiteral("只有管理员才能设置远程连接！"));
        return nullptr;
    }
    return open(mainWindow);
}

void TfrmSqlServer::openFromLogin(QWidget *login, bool databaseOpen)
{
    // While the database cannot be opened there is nothing to check an administrator against, so
    // the window opens without asking.
    if (!databaseOpen) {
        open(login);
        return;
    }
    // A window that is already showing was already cleared, so it is only brought forward with no
    // second check.
    if (theWindow() && theWindow()->isVisible()) {
        open(login);
        return;
    }
    // One question at a time.
    if (auto *asking = login->findChild<TfrmAdminCheck *>(); asking && asking->isVisible()) {
        asking->raise();
        asking->activateWindow();
        return;
    }
    // The check deletes itself when it closes, and window-modal blocks only the login. The window
    // is opened only when the check is accepted.
    auto *check = new TfrmAdminCheck(login);
    check->setAttribute(Qt::WA_DeleteOnClose);
    check->setWindowModality(Qt::WindowModal);
    // The QPointer lets the handler skip open() when the login has been destroyed between showing
    // the check and its acceptance.
    QPointer<QWidget> owner = login;
    connect(check, &QDialog::accepted, login, [owner] {
        if (owner)
            open(owner);
    });
    check->show();
}

TfrmSqlServer::TfrmSqlServer(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSqlServer"));
    setWindowTitle(QStringLiteral("远程连接"));
    setModal(false);
    // A fixed-size dialog with only a title and a close button, so there is no context-help
    // button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::MSWindowsFixedSizeDialogHint;
    // Opened over the login, which stays on top of everything, it must stay above it.
    if (owner && (owner->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);

    // Every box gets the same minimum width and an object name, which TranslateForm and lookups by
    // name rely on.
    auto box = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(240);
        return e;
    };
    edDataSource = box("edDataSource");
    edDataSource->setToolTip(QStringLiteral("主机名或 IP 地址，或 Unix 套接字所在的目录"));
    edtPort = box("edtPort");
    // The placeholder only shows the usual port while the box is empty; the empty text is what
    // gets saved.
    edtPort->setPlaceholderText(QStringLiteral("5432"));
    edDatabase = box("edDatabase");
    edUserID = box("edUserID");
    edPassword = box("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    chkEnabled = new QCheckBox(QStringLiteral("使用远程数据库"), this);
    chkEnabled->setObjectName(QStringLiteral("chkEnabled"));

    auto label = [this](const char *name, const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };
    auto *form = new QFormLayout;
    form->addRow(label("Label1", QStringLiteral("服务器名"), edDataSource), edDataSource);
    form->addRow(label("lbl1", QStringLiteral("服务端口"), edtPort), edtPort);
    form->addRow(label("Label4", QStringLiteral("数据库名"), edDatabase), edDatabase);
    form->addRow(label("Label2", QStringLiteral("用户名"), edUserID), edUserID);
    form->addRow(label("Label3", QStringLiteral("密码"), edPassword), edPassword);
    form->addRow(QString(), chkEnabled);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));
    lblMsg->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btnTest = new QPushButton(QStringLiteral("测试"), this);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    // With autoDefault off, Enter in any box presses Save, the default button, and not the button
    // that last had the focus.
    btnTest->setAutoDefault(false);
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCencel = new QPushButton(QStringLiteral("关闭"), this);
    btnCencel->setObjectName(QStringLiteral("btnCencel"));
    btnCencel->setAutoDefault(false);
    // A single minimum size for all three buttons keeps them even whichever language the captions
    // are in.
    for (QPushButton *b : {btnTest, btnSave, btnCencel})
        b->setMinimumSize(80, 28);
    connect(btnTest, &QPushButton::clicked, this, &TfrmSqlServer::btnTestClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCencel, &QPushButton::clicked, this, &TfrmSqlServer::btnCencelClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnTest);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCencel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    layout->addLayout(form);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);

    // The tab order follows the form top to bottom and then the buttons left to right, whatever
    // order the widgets were created in.
    setTabOrder(edDataSource, edtPort);
    setTabOrder(edtPort, edDatabase);
    setTabOrder(edDatabase, edUserID);
    setTabOrder(edUserID, edPassword);
    setTabOrder(edPassword, chkEnabled);
    setTabOrder(chkEnabled, btnTest);
    setTabOrder(btnTest, btnSave);
    setTabOrder(btnSave, btnCencel);

    keepOneLineBelow(this); // a pasted line break would end the entry in Config.ini
    // Opened from the login the run has no language yet: the setting names it.
    TranslateForm(this, interfaceLanguage());
    // The message line gets room for three lines. Capping its width at the dialog's hint makes
    // long reasons wrap instead of widening the window.
    lblMsg->setMinimumHeight(3 * lblMsg->fontMetrics().lineSpacing());
    lblMsg->setMaximumWidth(sizeHint().width());
    // The window is at least 400 wide and fixed. m_baseHeight is the height showMsg never goes
    // below.
    setFixedSize(sizeHint().expandedTo(QSize(400, 0)));
    m_baseHeight = height();
}

TfrmSqlServer::~TfrmSqlServer()
{
    // The probe gives up after its time-out; its thread must end before the window does.
    if (m_probe) {
        // wait() blocks until probeServer returns. The thread is deleted directly here because the
        // deleteLater in the finished handler may never get to run.
        m_probe->wait();
        delete m_probe;
    }
}

void TfrmSqlServer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centring is done once, on the first show, so a window the user has moved stays where it was.
    centreOnOwnerOnce(this, event);
    // FormShow runs on every show, so showing the window again drops unsaved typing and reloads
    // what is stored.
    FormShow();
}

void TfrmSqlServer::FormShow()
{
    // readServerSettings supplies the unscrambled password, which is empty when it cannot be read.
    // That is why the raw entry is read again below.
    const ServerSettings s = readServerSettings();
    edDataSource->setText(s.dataSource);
    edtPort->setText(s.port);
    edUserID->setText(s.userId);
    edPassword->setText(s.password);
    edDatabase->setText(s.database);
    chkEnabled->setChecked(s.enabled);
    showMsg({});
    // A stored password that does not unscramble (edited by hand, or damaged) reads as
    // empty; the box says so instead of an error report about cipher texts.
    const QString stored = IniReadString(Settings::sqlServer(), QStringLiteral("Password"), {});
    // Only a stored entry that is non-empty and fails to unscramble gets the hint; a password that
    // was never set stays silent.
    if (!stored.isEmpty() && !unscramble(stored))
        showMsg(TranslateText(QStringLiteral("保存的密码无法读取，请重新输入密码。")));
    edDataSource->setFocus();
}

ServerSettings TfrmSqlServer::typedSettings() const
{
    ServerSettings s;
    s.enabled = chkEnabled->isChecked();
    s.dataSource = edDataSource->text();
    s.port = edtPort->text();
    s.database = edDatabase->text();
    s.userId = edUserID->text();
    s.password = edPassword->text();
    return s;
}

bool TfrmSqlServer::writeTyped(const ServerSettings &s)
{
    QString error;
    // On failure, writeServerSettings fills error, and the message line shows it under a
    // time-stamped "保存失败".
    if (!writeServerSettings(s, &error)) {
        showMsg(TranslateText(QStringLiteral("保存失败")) + QLatin1Char(' ') + now() + QLatin1Char('\n')
                + TranslateText(error));
        return false;
    }
    QString text = TranslateText(QStringLiteral("保存成功")) + QLatin1Char(' ') + now();
    // The desk keeps the one connection it opened at the start.
    if (s.enabled != Backup::runsOnServer())
        text += QLatin1Char('\n')
            + TranslateText(QStringLiteral("“使用远程数据库”的更改在下次启动程序时生效。"));
    showMsg(text);
    return true;
}

void TfrmSqlServer::btnSaveClick()
{
    // A probe in flight makes Save a no-op. The buttons are disabled too, but this also covers
    // direct calls.
    if (m_probe)
        return;
    const ServerSettings s = typedSettings();
    // Unticked, the settings name no server in use, so they are written without trying a
    // connection.
    if (!s.enabled) {
        emit saveFinished(writeTyped(s));
        return;
    }
    // A desk set to a server it cannot reach finds none of its data at the next start.
    startProbe(s, [this, s](bool ok, const QString &reason) {
        // The question's box hands the activation back to whichever window the system
        // picks (over the login: the login, where Esc quits); the keys belong here.
        const auto comeBack = qScopeGuard([this] {
            raise();
            activateWindow();
        });
        // A reachable server is saved straight away. An unreachable one asks first, and only No
        // ends with saveFinished(false).
        if (!ok
            && !AskYesNo(QStringLiteral("无法连接数据库服务器：\r%1\r\r保存后，本机下次启动时将无法打开数据。仍要保存吗？")
                             .arg(reasonText(reason)))) {
            showMsg(TranslateText(QStringLiteral("连接失败")) + QLatin1Char(' ') + now() + QLatin1Char('\n')
                    + TranslateText(reasonText(reason)) + QLatin1Char('\n')
                    + TranslateText(QStringLiteral("设置未保存。")));
            emit saveFinished(false);
            return;
        }
        emit saveFinished(writeTyped(s));
    });
}

void TfrmSqlServer::btnTestClick()
{
    if (m_probe)
        return;
    // The test probes the boxes as they stand and writes nothing, whatever the result.
    startProbe(typedSettings(), [this](bool ok, const QString &reason) {
        if (ok)
            showMsg(TranslateText(QStringLiteral("连接成功")) + QLatin1Char(' ') + now());
        else
            showMsg(TranslateText(QStringLiteral("连接失败")) + QLatin1Char(' ') + now() + QLatin1Char('\n')
                    + TranslateText(reasonText(reason)));
        // The signal is emitted after the message is shown, so a listener reading the label sees
        // the outcome.
        emit probeFinished(ok);
    });
}

void TfrmSqlServer::startProbe(const ServerSettings &s, std::function<void(bool, const QString &)> then)
{
    // Both buttons stay disabled until the finished handler runs, which blocks a second probe
    // while one is running.
    btnTest->setEnabled(false);
    btnSave->setEnabled(false);
    setCursor(Qt::BusyCursor);
    showMsg(TranslateText(QStringLiteral("正在连接…")));
    struct Outcome
    {
        bool ok = false;
        QString reason;
    };
    // The outcome is shared by the worker and the finished handler. The worker writes it on its
    // thread, and the handler reads it only after finished, when the writes are done.
    auto outcome = std::make_shared<Outcome>();
    // In its own thread: a server that does not answer keeps the window responsive for
    // the seconds the time-out allows.
    m_probe = QThread::create([s, outcome] { outcome->ok = probeServer(s, 3, &outcome->reason); });
    // The context object is this, so the handler runs in the GUI thread. deleteLater is used
    // because the thread object is the sender of finished.
    connect(m_probe, &QThread::finished, this, [this, outcome, then] {
        m_probe->deleteLater();
        // m_probe is cleared before then() runs, so the continuation sees probing() as false and
        // the destructor does not wait on a thread that has ended.
        m_probe = nullptr;
        unsetCursor();
        btnTest->setEnabled(true);
        btnSave->setEnabled(true);
        then(outcome->ok, outcome->reason);
    });
    m_probe->start();
}

void TfrmSqlServer::showMsg(const QString &text)
{
    lblMsg->setText(text);
    // A long reason wraps: the window grows to show it whole, and shrinks back after.
    setFixedHeight(qMax(m_baseHeight, layout()->totalHeightForWidth(width())));
}

} // namespace lirvane
