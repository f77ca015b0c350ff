#include "app/appfixture.h"
#include "common/pgserver.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmsqlserver.h"
#include "ini.h"
#include "scrambler.h"
#include "serversettings.h"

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
    return child<QLabel>(w, "lblMsg")->text();
}

bool startsWithTime(const QString &text, const QString &prefix)
{
    static const QRegularExpression time(u"^ \\d\\d:\\d\\d:\\d\\d"_s);
    return text.startsWith(prefix) && time.match(text.mid(prefix.size())).hasMatch();
}

void type(QWidget *w, const char *name, const QString &text)
{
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
    void loginAndMainWindowOpenIt();

private:
    // Runs the test button and waits for its outcome.
    bool probe(TfrmSqlServer *w);

    std::unique_ptr<AppFixture> m_app;
    testing::PgServer m_pg;
    QString m_database;
    QString m_role;
    const QString m_password = u"s3cret 密码"_s;
    std::unique_ptr<QWidget> m_owner;
};

void TestSqlServer::initTestCase()
{
    QString error;
    QVERIFY2(m_pg.start(&error), qPrintable(u"no PostgreSQL server for the tests: "_s + error));
    QVERIFY2(m_pg.createDatabase(m_password, &m_database, &m_role, &error), qPrintable(error));
}

void TestSqlServer::cleanupTestCase()
{
    m_pg.stop();
}

void TestSqlServer::init()
{
    m_app = std::make_unique<AppFixture>();
    m_owner = std::make_unique<QWidget>();
}

void TestSqlServer::cleanup()
{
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
    if (!done.wait(15000))
        return false;
    return ran && btnTest->isEnabled() && !w->probing() && done.first().first().toBool();
}

void TestSqlServer::layout()
{
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(w->windowTitle(), u"远程连接"_s);
    QVERIFY(!w->isModal());
    const QList<QPair<const char *, QString>> labels = {{"Label1", u"服务器名"_s}, {"lbl1", u"服务端口"_s},
                                                        {"Label4", u"数据库名"_s}, {"Label2", u"用户名"_s},
                                                        {"Label3", u"密码"_s}};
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
    for (QWidget *f = child<QLineEdit>(w, "edDataSource"); order.size() < 9; f = f->nextInFocusChain())
        if (f->focusPolicy() & Qt::TabFocus)
            order.append(f->objectName());
    QCOMPARE(order, (QStringList{u"edDataSource"_s, u"edtPort"_s, u"edDatabase"_s, u"edUserID"_s, u"edPassword"_s,
                                 u"chkEnabled"_s, u"btnTest"_s, u"btnSave"_s, u"btnCencel"_s}));

    // Esc closes; a pasted line break becomes a blank.
    type(w, "edDatabase", u"a\nb"_s);
    QCOMPARE(child<QLineEdit>(w, "edDatabase")->text(), u"a b"_s);
    QTest::keyClick(child<QLineEdit>(w, "edDatabase"), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
}

void TestSqlServer::oneWindowGoesWithItsOwner()
{
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(w->parentWidget(), m_owner.get());
    QWidget other;
    QCOMPARE(TfrmSqlServer::open(&other), w);
    QPointer<TfrmSqlServer> gone = w;
    m_owner = std::make_unique<QWidget>();
    QVERIFY(!gone);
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
        QVERIFY(w->btnSaveClick());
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
    QTest::newRow("beyond code 255") << u"密码\U0001F600é"_s;
    QTest::newRow("quotes and blanks") << u" it's \"x\" "_s;
}

void TestSqlServer::saveAndReopen()
{
    QFETCH(QString, password);
    // A settings file that others could read (made by hand, or by an older version).
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QVERIFY(QFile::setPermissions(DataFolder::configPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    type(w, "edDataSource", u"db.school.example"_s);
    type(w, "edtPort", u"5433"_s);
    type(w, "edDatabase", u"lirvane"_s);
    type(w, "edUserID", u"desk1"_s);
    type(w, "edPassword", password);
    QTest::keyClick(child<QLineEdit>(w, "edPassword"), Qt::Key_Return); // the default button
    QVERIFY2(startsWithTime(msg(w), u"保存成功"_s), qPrintable(msg(w)));

    // Stored scrambled, with no key beside it, in a file only its owner reads.
    QCOMPARE(QFileInfo(DataFolder::configPath()).permissions() & others, QFileDevice::Permissions());
    const QString stored = IniReadString(u"SqlServer"_s, u"Password"_s, {});
    QVERIFY(!stored.contains(password.trimmed()));
    QCOMPARE(*DecryptString(stored), password);
    QCOMPARE(IniReadString(u"SqlServer"_s, u"ScramblerKey"_s, u"absent"_s), u"absent"_s);
    QCOMPARE(IniReadString(u"SqlServer"_s, u"UserID"_s, {}), u"desk1"_s);

    delete w;
    w = TfrmSqlServer::open(m_owner.get());
    QCOMPARE(child<QLineEdit>(w, "edDataSource")->text(), u"db.school.example"_s);
    QCOMPARE(child<QLineEdit>(w, "edtPort")->text(), u"5433"_s);
    QCOMPARE(child<QLineEdit>(w, "edDatabase")->text(), u"lirvane"_s);
    QCOMPARE(child<QLineEdit>(w, "edUserID")->text(), u"desk1"_s);
    QCOMPARE(child<QLineEdit>(w, "edPassword")->text(), password);
    QVERIFY(!child<QCheckBox>(w, "chkEnabled")->isChecked());
    QVERIFY(m_app->prompter.m_messages.isEmpty());
}

void TestSqlServer::enabledTakesEffectAtNextStart()
{
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    child<QCheckBox>(w, "chkEnabled")->setChecked(true);
    QVERIFY(w->btnSaveClick());
    QVERIFY(readServerSettings().enabled);
    QVERIFY2(msg(w).contains(u"下次启动"_s), qPrintable(msg(w)));
    // Back to what this run uses: nothing to wait for.
    child<QCheckBox>(w, "chkEnabled")->setChecked(false);
    QVERIFY(w->btnSaveClick());
    QVERIFY(!readServerSettings().enabled);
    QVERIFY2(!msg(w).contains(u"下次启动"_s), qPrintable(msg(w)));
}

void TestSqlServer::failedWriteIsReported()
{
    QVERIFY(IniWriteString(u"SqlServer"_s, u"UserID"_s, u"before"_s));
    const QString config = DataFolder::configPath();
    const QString folder = DataFolder::dir();
    TfrmSqlServer *w = TfrmSqlServer::open(m_owner.get());
    type(w, "edUserID", u"after"_s);

    // Root writes anywhere: the save then runs as an unprivileged user owning the folder.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, u"65534:65534"_s, m_app->dir.path()}), 0);
    QVERIFY(QFile::setPermissions(config, QFileDevice::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (root)
        QCOMPARE(::seteuid(65534), 0);
    const bool saved = w->btnSaveClick();
    if (root)
        QCOMPARE(::seteuid(0), 0);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (root)
        QCOMPARE(QProcess::execute(u"chown"_s, {u"-R"_s, u"0:0"_s, m_app->dir.path()}), 0);

    QVERIFY(!saved);
    QVERIFY2(startsWithTime(msg(w), u"保存失败"_s), qPrintable(msg(w)));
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
    QTest::newRow("no server in that folder") << u"/nonexistent-lirvane"_s << QString() << m_password
                                              << u"No such file or directory"_s;
    QTest::newRow("nothing listens on the port") << u"127.0.0.1"_s << u"1"_s << m_password << u"refused"_s;
    QTest::newRow("port not a number") << m_pg.host() << u"５４３２"_s << m_password << u"端口"_s;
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
    QCOMPARE(readServerSettings(), ServerSettings());

    // Closing the window while a test runs waits for it; nothing is left behind.
    type(w, "edDataSource", u"/nonexistent-lirvane"_s);
    QTest::mouseClick(child<QPushButton>(w, "btnTest"), Qt::LeftButton);
    delete w;
}

void TestSqlServer::loginAndMainWindowOpenIt()
{
    {
        TfrmLogin login;
        login.show();
        auto *label = child<QLabel>(&login, "lblSqlServer");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), u"远程连接"_s);
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(TfrmSqlServer::instance() && TfrmSqlServer::instance()->isVisible());
        QCOMPARE(TfrmSqlServer::instance()->parentWidget(), &login);
        delete TfrmSqlServer::instance();

        // No database: the error, then the settings window.
        Database::instance().close();
        login.actLoginExecute();
        QCOMPARE(m_app->prompter.lastKind(), u"error"_s);
        QCOMPARE(m_app->prompter.last(), u"连接数据库失败"_s);
        QVERIFY(TfrmSqlServer::instance() && TfrmSqlServer::instance()->isVisible());
        QVERIFY(login.isVisible());
        QString error;
        QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
    }
    QVERIFY(!TfrmSqlServer::instance()); // went with the login

    TfrmMain main;
    main.show();
    QAction *item = main.findChild<QAction *>(u"mniSqlServer"_s);
    QVERIFY(item && item->isVisible());
    item->trigger();
    QVERIFY(TfrmSqlServer::instance() && TfrmSqlServer::instance()->isVisible());
    QCOMPARE(TfrmSqlServer::instance()->parentWidget(), &main);
    QVERIFY(!TfrmSqlServer::instance()->isModal());
}

QTEST_MAIN(TestSqlServer)
#include "tst_sqlserver.moc"
