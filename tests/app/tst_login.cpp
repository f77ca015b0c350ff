/*
 * Runs a Qt Test suite that drives the login dialog TfrmLogin through its widgets and checks the
 * outcome against the database, the settings and the messages recorded by the fixture's prompter.
 * Before each test, init builds a fresh AppFixture and adds three accounts: one with a hashed
 * password and quotes in its name and password, one disabled, and one whose password is stored as
 * plain text. Besides these, the tests rely on an "admin" account with an empty password. Each
 * test finds the name combo and password edit by object name, fills them, then calls
 * actLoginExecute or sends a key before inspecting the result.
 */
#include "appfixture.h"
#include "frmlogin.h"
#include "lists.h"
#include "password.h"
#include "serversettings.h"
#include "settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace lirvane;

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test gets a new fixture, so accounts and settings written by one test never reach
        // the next.
        m_fx = std::make_unique<AppFixture>();
        // Clears the logged-in user so that the empty-name checks on rejection can't pass or fail
        // on a login left by an earlier test.
        currentUser() = {};
        // The values are bound as parameters and contain apostrophes, so the login lookup must
        // cope with quotes in both the name and the password.
        AppFixture::exec(QStringLiteral("INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) VALUES "
                                        "(:n, '王会计', :p, :power, :s)"),
                         {{QStringLiteral("n"), QStringLiteral("o'neil")}, {QStringLiteral("p"), hashPassword(QStringLiteral("it's"))},
                          {QStringLiteral("power"), powerUser()}, {QStringLiteral("s"), statusValid()}});
        // A disabled account with an empty password: the login must reject it, and the name combo
        // must leave it out.
        AppFixture::exec(QStringLiteral("INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) VALUES "
                                        "('gone', '离职', '', :power, :s)"),
                         {{QStringLiteral("power"), powerUser()}, {QStringLiteral("s"), statusInvalid()}});
        // An imported account whose password is still plain text.
        AppFixture::exec(QStringLiteral("INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) VALUES "
                                        "('old', '老用户', 'secret', :power, :s)"),
                         {{QStringLiteral("power"), powerUser()}, {QStringLiteral("s"), statusValid()}});
    }
    // Destroying the fixture after each test matches the fresh one built in init.
    void cleanup() { m_fx.reset(); }

    // Name matching ignores case but not surrounding blanks, while blanks around the password are
    // trimmed; storedName is the name the account is stored under, e.g. "ADMIN" logs in as
    // "admin".
    void login_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("storedName");
        QTest::newRow("admin, empty password") << "admin" << "" << true << "admin";
        QTest::newRow("name in capitals") << "ADMIN" << "" << true << "admin";
        QTest::newRow("blanks around the password are dropped") << "o'neil" << "  it's " << true << "o'neil";
        QTest::newRow("quote in the name, wrong password") << "o'neil" << "its" << false << "";
        QTest::newRow("blanks around the name fail") << " admin" << "" << false << "";
        QTest::newRow("wrong password") << "admin" << "x" << false << "";
        QTest::newRow("disabled account") << "gone" << "" << false << "";
        QTest::newRow("plain stored password") << "old" << "secret" << true << "old";
    }

    void login()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(QString, storedName);

        TfrmLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *combo = login.findChild<QComboBox *>(QStringLiteral("cbUserName"));
        auto *pwd = login.findChild<QLineEdit *>(QStringLiteral("edtPWD"));
        QVERIFY(combo && pwd);
        combo->setEditText(user);
        pwd->setText(password);
        // Calls the login action directly instead of clicking a button.
        login.actLoginExecute();

        QCOMPARE(login.result() == QDialog::Accepted, accepted);
        if (accepted) {
            QCOMPARE(currentUser().CurrentUserName, storedName);
            // LastLogin keeps the name as typed, so the "ADMIN" row saves "ADMIN" while the
            // current user is "admin".
            QCOMPARE(IniReadString(Settings::main(), QStringLiteral("LastLogin"), QString()), user);
            QVERIFY(m_fx->prompter.m_messages.isEmpty());
        } else {
            // On any rejection the same hint is shown, the password box is cleared and nobody is
            // logged in.
            QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("hint"));
            QCOMPARE(m_fx->prompter.last(),
                     QStringLiteral("登录失败，可能存在以下原因：\r\r1、用户名或密码错误；\r2、帐号失效。"));
            QVERIFY(pwd->text().isEmpty());
            QVERIFY(currentUser().CurrentUserName.isEmpty());
        }
    }

    // A successful login with a plain-text stored password replaces it with a hash that still
    // verifies against the same password.
    void plainPasswordIsRehashed()
    {
        TfrmLogin login;
        login.show();
        login.findChild<QComboBox *>(QStringLiteral("cbUserName"))->setEditText(QStringLiteral("old"));
        login.findChild<QLineEdit *>(QStringLiteral("edtPWD"))->setText(QStringLiteral("secret"));
        login.actLoginExecute();
        const QString stored = AppFixture::scalar(QStringLiteral("SELECT PWD FROM tb_User WHERE UserName = 'old'")).toString();
        QVERIFY(isPasswordHash(stored));
        QVERIFY(verifyPassword(stored, QStringLiteral("secret")));
    }

    // Only valid accounts are offered, so "gone" is missing; with no LastLogin the combo shows
    // "admin".
    void comboOffersValidUsersAndLastLogin()
    {
        TfrmLogin first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        auto *combo = first.findChild<QComboBox *>(QStringLiteral("cbUserName"));
        QCOMPARE(combo->currentText(), QStringLiteral("admin")); // first start: no LastLogin
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, QStringList({QStringLiteral("admin"), QStringLiteral("o'neil"), QStringLiteral("old")}));

        // LastLogin is shown even when it names no account, as long as it is written before the
        // dialog is built.
        IniWriteString(Settings::main(), QStringLiteral("LastLogin"), QStringLiteral("nobody"));
        TfrmLogin second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QCOMPARE(second.findChild<QComboBox *>(QStringLiteral("cbUserName"))->currentText(), QStringLiteral("nobody"));
    }

    // Return in the combo's line edit logs in, the same as the login action.
    void enterLogsInFromAnyField()
    {
        TfrmLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *combo = login.findChild<QComboBox *>(QStringLiteral("cbUserName"));
        combo->setEditText(QStringLiteral("admin"));
        combo->setFocus();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(login.result(), int(QDialog::Accepted));
    }

    // A database that could not be opened at the start is tried again at every login:
    // once it can be opened (its settings mended, the server back) the login goes on.
    void everyLoginTriesTheDatabaseAgain()
    {
        // Keeps the working settings so they can be written back once the failure has been
        // checked.
        const ServerSettings working = readServerSettings();
        ServerSettings unreachable;
        unreachable.enabled = true;
        unreachable.dataSource = QStringLiteral("/nonexistent-lirvane");
        unreachable.database = QStringLiteral("lirvane");
        QVERIFY(writeServerSettings(unreachable));
        // Closing the database makes the dialog depend on the unreachable settings just written.
        Database::instance().close();

        TfrmLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *combo = login.findChild<QComboBox *>(QStringLiteral("cbUserName"));
        QCOMPARE(combo->count(), 0); // no names without the database
        // Two attempts show that every login tries to connect again, and each failure reports an
        // error naming the data source.
        for (int attempt = 0; attempt < 2; ++attempt) {
            login.actLoginExecute();
            QCOMPARE(m_fx->prompter.lastKind(), QStringLiteral("error"));
            QVERIFY2(m_fx->prompter.last().startsWith(QStringLiteral("连接数据库失败\r\r")), qPrintable(m_fx->prompter.last()));
            QVERIFY2(m_fx->prompter.last().contains(QStringLiteral("/nonexistent-lirvane")), qPrintable(m_fx->prompter.last()));
            QVERIFY(login.result() != QDialog::Accepted);
            QVERIFY(!Database::instance().isOpen());
        }

        // Mending the settings lets the next attempt open the database without restarting the
        // dialog.
        QVERIFY(writeServerSettings(working));
        m_fx->prompter.clear();
        // Opened at last: the names are offered, the empty name box shows the last one,
        // and nobody is logged in under a name not typed.
        login.actLoginExecute();
        // This first successful open only fills the combo with the three valid names and shows
        // "admin"; nothing was typed, so nobody is logged in.
        QVERIFY(login.result() != QDialog::Accepted);
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
        QCOMPARE(combo->count(), 3); // the valid accounts
        QCOMPARE(combo->currentText(), QStringLiteral("admin"));
        // The second call uses the "admin" now shown, with its empty password, and is accepted.
        login.actLoginExecute();
        QCOMPARE(login.result(), int(QDialog::Accepted));
        QVERIFY(m_fx->prompter.m_messages.isEmpty());
        QVERIFY(Database::instance().isOpen());
        QCOMPARE(currentUser().CurrentUserName, QStringLiteral("admin"));
    }

    // Escape in the password box rejects the dialog and hides it.
    void escapeQuits()
    {
        TfrmLogin login;
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        auto *pwd = login.findChild<QLineEdit *>(QStringLiteral("edtPWD"));
        QTest::keyClick(pwd, Qt::Key_Escape);
        QCOMPARE(login.result(), int(QDialog::Rejected));
        QVERIFY(!login.isVisible());
    }

private:
    // Owns the fixture; its prompter records each message kind and text the dialog shows.
    std::unique_ptr<AppFixture> m_fx;
};

// Builds the application and runs each private slot as a test; the moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
