/*
 * Exercises the remote-database settings window through Qt Test. Each slot drives the single
 * TfrmSqlServer against a fresh AppFixture, filling its line edits by object name and checking
 * three things: the stored settings, the message label and the prompter's recorded messages.
 * initTestCase opens a PostgreSQL server once and creates a database and role whose password is
 * m_password, so probes and saves can reach a real server. init builds a new fixture and owner
 * widget and adds two users. cleanup destroys the owner first, which must take the window with it
 * before the fixture goes. The probe and save helpers click the buttons and wait on the window's
 * finished signals, because outcomes arrive through the event loop.
 */
#include "app/appfixture.h"
#include "frmadmincheck.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmsqlserver.h"
#include "ini.h"
#include "password.h"
#include "scrambler.h"
#include "serversettings.h"
#include "testbackend.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Looks a widget up by object name and aborts the whole run with qFatal when it is absent, so a
// renamed widget stops the test at once instead of crashing later on a null pointer.
template<typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}

QString msg(QWidget *w)
{
    // The window reports outcomes and read errors on this label, so most checks read its text.
    return child<QLabel>(w, "lblMsg")->text();
}

bool startsWithTime(const QString &text, const QString &prefix)
{
    // Compiled once; anchored at the start of what follows the prefix, so "保存成功 12:03:59 …" with
    // prefix "保存成功" matches, while anything may follow the seconds.
    static const QRegularExpression time(u"^ \\d\\d:\\d\\d:\\d\\d"_s);
    return text.startsWith(prefix) && time.match(text.mid(prefix.size())).hasMatch();
}

void type(QWidget *w, const char *name, const QString &text)
{
    // Sets the text directly rather than by key presses; the window still reacts to it, as the
    // line-break check in layout() shows.
    child<QLineEdit>(w, name)->setText(text);
}

} // namespace

// The server settings window: what it stores, and a test that reaches the server typed.
class TestSqlServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layout();
    void oneWindowGoesWithItsOwner();
    void emptyPasswordOpensQuietly();
    void saveAndReopen_data();
    void saveAndReopen();
    void enabledTakesEffectAtNextStart();
    void failedWriteIsReported();
    void probeFailsWithReason_data();
    void probeFailsWithReason();
    void probeReachesTheTypedServer();
    void savingTheServerTriesItFirst_data();
    void savingTheServerTriesItFirst();
    void menuIsForAdministrators();
    void loginAsksForAnAdministrator();
    void loginOpensItFreelyWithoutDatabase();

private:
    // Runs the test button and waits for its outcome.
    bool probe(TfrmSqlServer *w);
    // Presses 保存 and waits for its outcome: whether the settings were saved.
    bool save(TfrmSqlServer *w);
    // Fills the boxes with the test server's particulars.
    void typeServer(TfrmSqlServer *w);
    // A window that opened from the login; none when it did not open.
    TfrmSqlServer *openedFrom(QWidget *login);

    // Rebuilt in init and dropped in cleanup, so each slot starts from a fresh fixture and
    // prompter.
    std::unique_ptr<AppFixture> m_app;
    // Opened once in initTestCase and closed in cleanupTestCase; host() names the server the
    // probes reach.
    testing::PasswordDatabase m_pg;
    QString m_database;
    QString m_role;
    // A blank and non-ASCII letters, so the password must reach the server unchanged.
    const QString m_password = u"s3cret 密码"_s;
    // Parent for windows opened in the tests; cleanup resets it and then requires that no instance
    // remains.
    std::unique_ptr<QWidget> m_owner;
};

void TestSqlServer::initTestCase()
{
    QString error;
    // Without a reachable server the probing tests cannot run, so the whole case stops here with
    // the reason.
    QVERIFY2(m_pg.open(&error), qPrintable(u"no PostgreSQL server for the tests: "_s + error));
    // Fills m_database and m_role; the role logs in with m_password.
    QVERIFY2(m_pg.createDatabase(m_password, &m_database, &m_role, &error), qPrintable(error));
}

void TestSqlServer::cleanupTestCase()
{
    m_pg.close();
}

void TestSqlServer::init()
{
    m_app = std::make_unique<AppFixture>();
    m_owner = std::make_unique<QWidget>();
    // An administrator besides admin, and an ordinary user, each with a password.
    for (const auto &[name, power] : {std::pair{u"chief"_s, powerAdmin()}, std::pair{u"clerk"_s, powerUser()}})
        AppFixture::exec(u"INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) VALUES (:n, :n, :p, :power, :s)"_s,
                         {{u"n"_s, name}, {u"p"_s, hashPassword(u"pw "_s + name)}, {u"power"_s, power},
                          {u"s"_s, statusValid()}});
}

void TestSqlServer::cleanup()
{
    // The order matters: destroying the owner must also destroy the window and clear instance()
    // while the fixture's settings and database still exist.
    m_owner.reset();
    QVERIFY(!TfrmSqlServer::instance());
    m_app.reset();
}

bool TestSqlServer::probe(TfrmSqlServer *w)
{
    auto *btnTest = child<QPushButton>(w, "btnTest");
    QSignalSpy done(w, &TfrmSqlServer::probeFinished);
    QTest::mouseClick(btnTest, Qt::LeftButton);
    // Disabled while the test runs; the outcome arrives through the event loop, so the
    // window keeps answering meanwhile.
    const bool ran = !btnTest->isEnabled() && w->probing();
    // Gives up after 15 seconds and reports failure.
    if (!done.wait(15000))
        return false;
    // The first argument of the first probeFinished emission is the outcome; the button must also
    // be enabled again and probing() cleared.
    return ran && btnTest->isEnabled() && !w->probing() && done.first().first().toBool();
}

bool TestSqlServer::save(TfrmSqlServer *w)
{
    QSignalSpy done(w, &TfrmSqlServer::saveFinished);
    QTest::mouseClick(child<QPushButton>(w, "btnSave"), Qt::LeftButton);
    // A save that needs no server test emits saveFinished within the click, so the spy is checked
    // before waiting.
    if (done.isEmpty() && !done.wait(15000))
        return false;
    // The first argument tells whether the settings were saved.
    return done.first().first().toBool();
}

void TestSqlServer::typeServer(TfrmSqlServer *w)
{
    type(w, "edDataSource", m_pg.host());
    // Left empty, as the successful probe in probeReachesTheTypedServer also does without typing a
    // port.
    type(w, "edtPort", QString());
    type(w, "edDatabase", m_database);
    type(w, "edUserID", m_role);
    type(w, "edPassword", m_password);
}

TfrmSqlServer *TestSqlServer::openedFrom(QWidget *login)
{
    TfrmSqlServer *w = TfrmSqlServer::instance();
    // Only a visible window whose parent is that login counts.
    return w && w->isVisible() && w->parentWidget() == login ? w : nullptr;
}

void TestSqlServer::layout()
{
    // Opens the single window with the owner as its parent.
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(w->windowTitle(), u"远程连接"_s);
    // Not modal, so the owner stays usable while it is open.
    QVERIFY(!w->isModal());
    const QList<QPair<const char *, QString>> labels = {{"Label1", u"服务器名"_s}, {"lbl1", u"服务端口"_s},
                                                        {"Label4", u"数据库名"_s}, {"Label2", u"用户名"_s},
                                                        {"Label3", u"密码"_s}};
    // Captions are looked up by the form's object names, odd as some of them are.
    for (const auto &[name, caption] : labels)
        QCOMPARE(child<QLabel>(w, name)->text(), caption);
    QCOMPARE(child<QLineEdit>(w, "edPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QCheckBox>(w, "chkEnabled")->text(), u"使用远程数据库"_s);
    QVERIFY(!child<QCheckBox>(w, "chkEnabled")->isChecked());
    QVERIFY(child<QPushButton>(w, "btnSave")->isDefault());
    QCOMPARE(child<QPushButton>(w, "btnTest")->text(), u"测试"_s);
    QCOMPARE(child<QPushButton>(w, "btnCencel")->text(), u"关闭"_s);
    QVERIFY(child<QLabel>(w, "lblMsg")->styleSheet().contains(u"red"_s));

    // Tab walks the boxes in their order, then the check box and the buttons.
    QStringList order;
    // Collects the first nine widgets with Qt::TabFocus met along the focus chain from the first
    // box; labels and widgets without tab focus are passed over.
    for (QWidget *f = child<QLineEdit>(w, "edDataSource"); order.size() < 9; f = f->nextInFocusChain())
        if (f->focusPolicy() & Qt::TabFocus)
            order.append(f->objectName());
    QCOMPARE(order, (QStringList{u"edDataSource"_s, u"edtPort"_s, u"edDatabase"_s, u"edUserID"_s, u"edPassword"_s,
                                 u"chkEnabled"_s, u"btnTest"_s, u"btnSave"_s, u"btnCencel"_s}));

    // Esc closes; a pasted line break becomes a blank.
    type(w, "edDatabase", u"a\nb"_s);
    QCOMPARE(child<QLineEdit>(w, "edDatabase")->text(), u"a b"_s);
    // Esc only hides the window here; cleanup's owner reset destroys it.
    QTest::keyClick(child<QLineEdit>(w, "edDatabase"), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
}

void TestSqlServer::oneWindowGoesWithItsOwner()
{
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(w->parentWidget(), m_owner.get());
    QWidget other;
    // A second open with another owner returns the same window and keeps its first parent.
    QCOMPARE(TfrmSqlServer::open(&other), w);
    QPointer<TfrmSqlServer> gone = w;
    // Replacing the owner deletes the old one and the window with it, which clears the QPointer.
    m_owner = std::make_unique<QWidget>();
    QVERIFY(!gone);
    // Destroying the window also clears instance(), so the next open makes a new window with the
    // new owner.
    QVERIFY(!TfrmSqlServer::instance());
    w = TfrmSqlServer::open(&other);
    QCOMPARE(w->parentWidget(), &other);
    delete w;
}

void TestSqlServer::emptyPasswordOpensQuietly()
{
    // Nothing stored yet, and then an empty password saved: an empty box, no error box.
    for (int round = 0; round < 2; ++round) {
        TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
        QCOMPARE(child<QLineEdit>(w, "edPassword")->text(), QString());
        QVERIFY(m_app->prompter.m_messages.isEmpty());
        QCOMPARE(msg(w), QString());
        QVERIFY(save(w));
        // Even an empty password leaves a non-empty Password value in the file.
        QVERIFY(!IniReadString(u"SqlServer"_s, u"Password"_s, {}).isEmpty());
        delete w;
    }

    // A stored password that does not unscramble: an empty box and a word in the window.
    QVERIFY(IniWriteString(u"SqlServer"_s, u"Password"_s, u"not hex"_s));
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(child<QLineEdit>(w, "edPassword")->text(), QString());
    QVERIFY(m_app->prompter.m_messages.isEmpty());
    QVERIFY2(msg(w).contains(u"无法读取"_s), qPrintable(msg(w)));
}

void TestSqlServer::saveAndReopen_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ASCII") << u"sa"_s;
    // Letters beyond one byte, including one outside the Basic Multilingual Plane that QString
    // holds as a surrogate pair.
    QTest::newRow("beyond code 255") << u"密码\U0001F600é"_s;
    // Leading and trailing blanks and both quote kinds must survive untrimmed.
    QTest::newRow("quotes and blanks") << u" it's \"x\" "_s;
}

void TestSqlServer::saveAndReopen()
{
    QFETCH(QString, password);
    // A settings file that others could read (made by hand, or by an older version).
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // The file starts readable by group and others, so the save must tighten its permissions
    // rather than merely keep them.
    QVERIFY(QFile::setPermissions(DataFolder::configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    type(w, "edDataSource", u"db.school.example"_s);
    type(w, "edtPort", u"5433"_s);
    type(w, "edDatabase", u"lirvane"_s);
    type(w, "edUserID", u"desk1"_s);
    type(w, "edPassword", password);
    // The message is read straight after the key press: with the check box off, the save finishes
    // without waiting on the event loop.
    QTest::keyClick(child<QLineEdit>(w, "edPassword"), Qt::Key_Return); // the default button
    QVERIFY2(startsWithTime(msg(w), u"保存成功"_s), qPrintable(msg(w)));

    // Stored scrambled, with no key beside it, in a file only its owner reads.
    QCOMPARE(QFileInfo(DataFolder::configPath()).permissions() & others, QFileDevice::Permissions());
    const QString stored = IniReadString(u"SqlServer"_s, u"Password"_s, {});
    // Trimmed so the blank-edged row also checks its core, e.g. it's "x", does not appear in clear
    // text.
    QVERIFY(!stored.contains(password.trimmed()));
    // Unscrambling the stored text must give back the exact password, blanks included.
    QCOMPARE(*DecryptString(stored), password);
    // "absent" comes back only when no ScramblerKey entry exists at all.
    QCOMPARE(IniReadString(u"SqlServer"_s, u"ScramblerKey"_s, u"absent"_s), u"absent"_s);
    QCOMPARE(IniReadString(u"SqlServer"_s, u"UserID"_s, {}), u"desk1"_s);

    delete w;
    // The reopened window reads every box back from the stored settings.
    w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(child<QLineEdit>(w, "edDataSource")->text(), u"db.school.example"_s);
    QCOMPARE(child<QLineEdit>(w, "edtPort")->text(), u"5433"_s);
    QCOMPARE(child<QLineEdit>(w, "edDatabase")->text(), u"lirvane"_s);
    QCOMPARE(child<QLineEdit>(w, "edUserID")->text(), u"desk1"_s);
    QCOMPARE(child<QLineEdit>(w, "edPassword")->text(), password);
    // Saved with the box off, it reopens off.
    QVERIFY(!child<QCheckBox>(w, "chkEnabled")->isChecked());
    QVERIFY(m_app->prompter.m_messages.isEmpty());
}

void TestSqlServer::enabledTakesEffectAtNextStart()
{
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    // The typed server is reachable, so saving with the box on passes its server test without a
    // question.
    typeServer(w);
    child<QCheckBox>(w, "chkEnabled")->setChecked(true);
    QVERIFY(save(w));
    // The stored flag changes at once; the message tells that the server is used at the next
    // start.
    QVERIFY(readServerSettings().enabled);
    QVERIFY2(msg(w).contains(u"下次启动"_s), qPrintable(msg(w)));
    // Back to what this run uses: nothing to wait for.
    child<QCheckBox>(w, "chkEnabled")->setChecked(false);
    QVERIFY(save(w));
    QVERIFY(!readServerSettings().enabled);
    QVERIFY2(!msg(w).contains(u"下次启动"_s), qPrintable(msg(w)));
}

void TestSqlServer::failedWriteIsReported()
{
    // A known earlier value, to show the failed save left the file as it was.
    QVERIFY(IniWriteString(u"SqlServer"_s, u"UserID"_s, u"before"_s));
    const QString config = DataFolder::configPath();
    const QString folder = DataFolder::dir();
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    type(w, "edUserID", u"after"_s);

    // Root writes anywhere: the save then runs as an unprivileged user owning the folder.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, u"65534:65534"_s, m_app->dir.path()}), 0);
    // The file is read-only and the folder cannot be written, so the settings can be written
    // neither in place nor through a new file beside it.
    QVERIFY(QFile::setPermissions(config, QFileDevice::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    const bool saved = save(w);
    if (root)
        QCOMPARE(::seteuid(0), 0);
    // Restored before the checks, since a failing QVERIFY returns at once and the fixture must
    // still be able to remove its folder.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (root)
        QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, u"0:0"_s, m_app->dir.path()}), 0);

    QVERIFY(!saved);
    QVERIFY2(startsWithTime(msg(w), u"保存失败"_s), qPrintable(msg(w)));
    // The failure message names the settings file's path.
    QVERIFY2(msg(w).contains(config), qPrintable(msg(w)));
    QVERIFY(!msg(w).contains(u"保存成功"_s));
    QCOMPARE(IniReadString(u"SqlServer"_s, u"UserID"_s, {}), u"before"_s);
}

void TestSqlServer::probeFailsWithReason_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    // A host starting with a slash names the folder of the server's socket for libpq; the missing
    // socket file gives the reason.
    QTest::newRow("no server in that folder") << u"/nonexistent-lirvane"_s << QString() << m_password
                                              << u"No such file or directory"_s;
    // Nothing listens on port 1 of the loopback address, so the connection is refused.
    QTest::newRow("nothing listens on the port") << u"127.0.0.1"_s << u"1"_s << m_password << u"refused"_s;
    // Full-width digits are not taken as a port number; the reason names the port box.
    QTest::newRow("port not a number") << m_pg.host() << u"５４３２"_s << m_password << u"端口"_s;
    // The real server and role with the wrong password.
    QTest::newRow("wrong password") << m_pg.host() << QString() << u"wrong"_s << u"password authentication failed"_s;
}

void TestSqlServer::probeFailsWithReason()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    type(w, "edDataSource", host);
    type(w, "edtPort", port);
    type(w, "edDatabase", m_database);
    type(w, "edUserID", m_role);
    type(w, "edPassword", password);
    QVERIFY(!probe(w));
    QVERIFY2(startsWithTime(msg(w), u"连接失败"_s), qPrintable(msg(w)));
    QVERIFY2(msg(w).contains(reason), qPrintable(msg(w)));
}

void TestSqlServer::probeReachesTheTypedServer()
{
    // The stored settings name nothing; the boxes name the real server.
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    type(w, "edDataSource", m_pg.host());
    type(w, "edDatabase", m_database);
    type(w, "edUserID", m_role);
    type(w, "edPassword", m_password);
    QVERIFY2(probe(w), qPrintable(msg(w)));
    QVERIFY2(startsWithTime(msg(w), u"连接成功"_s), qPrintable(msg(w)));
    // A successful probe stores nothing: the settings are still the defaults.
    QCOMPARE(readServerSettings(), ServerSettings());

    // Closing the window while a test runs waits for it; nothing is left behind.
    type(w, "edDataSource", u"/nonexistent-lirvane"_s);
    // The window is deleted straight after this click, while the probe is still running.
    QTest::mouseClick(child<QPushButton>(w, "btnTest"), Qt::LeftButton);
    delete w;
}

void TestSqlServer::savingTheServerTriesItFirst_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<bool>>("answers"); // to the question about an unreachable server
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("saved");
    // No answers are queued because no question is expected.
    QTest::newRow("reachable: saved without a question") << m_pg.host() << QList<bool>() << false << true;
    QTest::newRow("unreachable, not confirmed") << u"/nonexistent-lirvane"_s << QList<bool>{false} << true << false;
    QTest::newRow("unreachable, confirmed") << u"/nonexistent-lirvane"_s << QList<bool>{true} << true << true;
    // Every box emptied, with PGHOST pointed at a missing folder, so even libpq's defaults find no
    // server.
    QTest::newRow("empty boxes, not confirmed") << QString() << QList<bool>{false} << true << false;
}

void TestSqlServer::savingTheServerTriesItFirst()
{
    QFETCH(QString, host);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, asked);
    QFETCH(bool, saved);
    // Marks the file so an unsaved attempt can be told apart by comparing with before.
    QVERIFY(IniWriteString(u"SqlServer"_s, u"UserID"_s, u"before"_s));
    const ServerSettings before = readServerSettings();
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    if (!host.isEmpty()) {
        typeServer(w);
        type(w, "edDataSource", host);
    } else {
        for (const char *box : {"edDataSource", "edtPort", "edDatabase", "edUserID", "edPassword"})
            type(w, box, QString());
        // libpq's defaults must find no server either.
        qputenv("PGHOST", "/nonexistent-lirvane");
    }
    // Space toggles the box from the keyboard; with the box on, saving tries the server before
    // writing.
    QTest::keyClick(child<QCheckBox>(w, "chkEnabled"), Qt::Key_Space);
    QVERIFY(child<QCheckBox>(w, "chkEnabled")->isChecked());
    // The answers the prompter gives, in order, to any question the save asks.
    m_app->prompter.m_answers = answers;
    // Enter in a box presses 保存, the default button; both buttons wait for the test.
    QSignalSpy done(w, &TfrmSqlServer::saveFinished);
    QTest::keyClick(child<QLineEdit>(w, "edDatabase"), Qt::Key_Return);
    // Both buttons stay disabled until the server test's outcome comes back through the event
    // loop.
    QVERIFY(!child<QPushButton>(w, "btnSave")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "btnTest")->isEnabled());
    QVERIFY(done.wait(15000));
    // Removed before any check can return early, so it does not leak into later tests.
    qunsetenv("PGHOST");
    QCOMPARE(done.first().first().toBool(), saved);
    QVERIFY(child<QPushButton>(w, "btnSave")->isEnabled());

    QCOMPARE(m_app->prompter.lastKind() == u"ask"_s, asked);
    if (asked)
        QVERIFY2(m_app->prompter.last().startsWith(u"无法连接数据库服务器：\r"_s), qPrintable(m_app->prompter.last()));
    if (saved) {
        QVERIFY2(startsWithTime(msg(w), u"保存成功"_s), qPrintable(msg(w)));
        QVERIFY(readServerSettings().enabled);
        // The host written is the one typed, even when the server was unreachable and the clerk
        // confirmed.
        QCOMPARE(readServerSettings().dataSource, host);
    } else {
        QVERIFY2(msg(w).contains(u"设置未保存"_s), qPrintable(msg(w)));
        // A refused save leaves every setting as before, including UserID "before".
        QCOMPARE(readServerSettings(), before);
    }
}

void TestSqlServer::menuIsForAdministrators()
{
    TfrmMain main;
    main.show();
    // The menu item is found by object name and must be shown.
    QAction *item = main.findChild<QAction *>(u"mniSqlServer"_s);
    QVERIFY(item && item->isVisible());

    // The current user is set directly; clerk has only powerUser, so triggering gives a hint and
    // opens nothing.
    currentUser() = {u"clerk"_s, u"clerk"_s, powerUser()};
    item->trigger();
    QVERIFY(!TfrmSqlServer::instance());
    QCOMPARE(m_app->prompter.lastKind(), u"hint"_s);
    QCOMPARE(m_app->prompter.last(), u"只有管理员才能设置远程连接！"_s);

    // Switched to an administrator, the same item opens the window without a question.
    currentUser() = {u"chief"_s, u"chief"_s, powerAdmin()};
    item->trigger();
    QVERIFY(TfrmSqlServer::instance() && TfrmSqlServer::instance()->isVisible());
    // The main window becomes its parent, and it is not modal.
    QCOMPARE(TfrmSqlServer::instance()->parentWidget(), &main);
    QVERIFY(!TfrmSqlServer::instance()->isModal());
}

void TestSqlServer::loginAsksForAnAdministrator()
{
    {
        TfrmLogin login;
        login.show();
        // Waits until the window is exposed, so focus and key events reach the label.
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *label = child<QLabel>(&login, "lblSqlServer");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), u"远程连接"_s);
        // Reached with the keyboard as well as the mouse.
        label->setFocus();
        // Space on the focused label works like a click and shows the administrator check first.
        QTest::keyClick(label, Qt::Key_Space);
        auto *check = login.findChild<TfrmAdminCheck *>();
        QVERIFY(check && check->isVisible());
        QVERIFY(!openedFrom(&login));
        QCOMPARE(check->windowTitle(), u"管理员验证"_s);

        // A wrong password, and an ordinary user's right one: refused, the window stays.
        const QList<QPair<QString, QString>> refused = {{u"chief"_s, u"wrong"_s}, {u"clerk"_s, u"pw clerk"_s},
                                                        {u"nobody"_s, QString()}};
        for (const auto &[name, password] : refused) {
            child<QLineEdit>(check, "edtUserName")->setText(name);
            child<QLineEdit>(check, "edtPWD")->setText(password);
            QTest::keyClick(child<QLineEdit>(check, "edtPWD"), Qt::Key_Return);
            QVERIFY(check->isVisible());
            QVERIFY(!openedFrom(&login));
            QVERIFY2(msg(check).contains(u"不是有效的管理员"_s), qPrintable(msg(check)));
            QVERIFY(child<QLineEdit>(check, "edtPWD")->text().isEmpty());
        }
        // Cancelled: nothing opens.
        QTest::keyClick(child<QLineEdit>(check, "edtPWD"), Qt::Key_Escape);
        QTRY_VERIFY(!login.findChild<TfrmAdminCheck *>());
        QVERIFY(!openedFrom(&login));

        // An administrator's name (any letter case) and password open it.
        QTest::mouseClick(label, Qt::LeftButton);
        check = login.findChild<TfrmAdminCheck *>();
        QVERIFY(check);
        // Typed key by key; "Chief" differs in letter case from the stored name "chief".
        QTest::keyClicks(child<QLineEdit>(check, "edtUserName"), u"Chief"_s);
        QTest::keyClicks(child<QLineEdit>(check, "edtPWD"), u"pw chief"_s);
        QTest::keyClick(child<QLineEdit>(check, "edtPWD"), Qt::Key_Return);
        QVERIFY(openedFrom(&login));
        // The check closes, possibly later, once the window has opened.
        QTRY_VERIFY(!login.findChild<TfrmAdminCheck *>());
        QVERIFY(m_app->prompter.m_messages.isEmpty());
    }
    // The settings window was a child of the login and went with it.
    QVERIFY(!TfrmSqlServer::instance()); // went with the login
}

void TestSqlServer::loginOpensItFreelyWithoutDatabase()
{
    // Settings that lead nowhere: the database cannot be opened, so the settings window is
    // what the desk needs, and it opens without a question.
    const ServerSettings working = readServerSettings();
    ServerSettings nowhere;
    nowhere.enabled = true;
    nowhere.dataSource = u"/nonexistent-lirvane"_s;
    // Enabled, pointing at a missing socket folder.
    QVERIFY(writeServerSettings(nowhere));
    // Closed, so the login finds no open database.
    Database::instance().close();
    {
        TfrmLogin login;
        login.show();
        // With no database open, the click opens the window directly, skipping the administrator
        // check.
        QTest::mouseClick(child<QLabel>(&login, "lblSqlServer"), Qt::LeftButton);
        QVERIFY(!login.findChild<TfrmAdminCheck *>());
        QVERIFY(openedFrom(&login));
        // Deleted so the next path can open a window of its own.
        delete TfrmSqlServer::instance();

        // A failed login says why and offers the window.
        login.actLoginExecute();
        QCOMPARE(m_app->prompter.lastKind(), u"error"_s);
        QVERIFY2(m_app->prompter.last().startsWith(u"连接数据库失败"_s), qPrintable(m_app->prompter.last()));
        QVERIFY(openedFrom(&login));
        QVERIFY(login.isVisible());
        delete TfrmSqlServer::instance();

        // Mended, the database opens again, and the window asks for an administrator.
        QVERIFY(writeServerSettings(working));
        QTest::mouseClick(child<QLabel>(&login, "lblSqlServer"), Qt::LeftButton);
        QVERIFY(Database::instance().isOpen());
        QVERIFY(login.findChild<TfrmAdminCheck *>());
        QVERIFY(!openedFrom(&login));
    }
    // Any window left would have gone with the login.
    QVERIFY(!TfrmSqlServer::instance());
}

QTEST_MAIN(TestSqlServer)
#include "tst_sqlserver.moc"
