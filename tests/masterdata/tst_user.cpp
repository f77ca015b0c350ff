/*
 * Tests user account management two ways: directly through the Users functions (AddUser,
 * UpdateUser, DeleteUser, CheckLogin, RightsOn) and through the TfrmUser window, driven by clicks,
 * keys and direct slot calls. Before each test, init empties tb_User, restarts the id sequence so
 * ids count from 1, inserts admin, boss, clerk and temp in that order, and logs in as kAdmin.
 * After each test, cleanup clears the login and the fixture's prompter. The anonymous helpers read
 * rows back by user name straight from the database, so the checks do not go through the code
 * under test. initTestCase starts the data folder fixture once, before any query runs.
 */
#include "core/testsupport.h"
#include "frmuser.h"
#include "password.h"
#include "records.h"
#include "userlistmodel.h"
#include "users.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// The acting login for most core calls and the one init restores. Its user name, real name and
// power match the first row init inserts.
const CurrentUser kAdmin{u"admin"_s, u"系统管理员"_s, powerAdmin()};

// Fields go in the order name, real name, password, confirmation, power, status. Left-out
// passwords are empty, so calls that omit them take the keep-the-password path on update. Left-out
// power and status make an ordinary, valid account.
Users::UserInput input(const QString &name, const QString &real, const QString &pwd = {},
                       const QString &conf = {}, const QString &power = powerUser(),
                       const QString &status = statusValid())
{
    return {name, real, pwd, conf, power, status};
}

QString idOf(const QString &name)
{
    // Returns the ID as text, or an empty string when the query fails or no row matches. Tests use
    // isEmpty to tell whether an account still exists.
    auto q = GetQuery(u"SELECT ID FROM tb_User WHERE UserName = :n"_s, {{u"n"_s, name}});
    return q && q->next() ? q->value(0).toString() : QString();
}

QVariant column(const QString &name, const QString &col)
{
    // The column name is pasted into the statement text because a placeholder can only stand for a
    // value; the user name is bound. When no row matches, the result is an invalid QVariant, whose
    // toString is empty.
    auto q = GetQuery(u"SELECT %1 FROM tb_User WHERE UserName = :n"_s.arg(col), {{u"n"_s, name}});
    return q && q->next() ? q->value(0) : QVariant();
}

// Hashing is slow on purpose; the fixture's accounts share one hash per password.
QString cachedHash(const QString &password)
{
    // The static map lives for the whole run, so each distinct password is hashed once, however
    // many times init runs. Admin and temp share the empty-password entry.
    static QHash<QString, QString> hashes;
    auto it = hashes.find(password);
    if (it == hashes.end())
        it = hashes.insert(password, hashPassword(password));
    return *it;
}

void insertUser(const QString &name, const QString &real, const QString &pwd, const QString &power)
{
    // QVERIFY marks the test failed and returns from this helper only; the caller carries on.
    // Every fixture account is stored with the valid status.
    QVERIFY(ExecSql(u"INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) VALUES (:n, :r, :p, :w, :s)"_s,
                    {{u"n"_s, name}, {u"r"_s, real}, {u"p"_s, cachedHash(pwd)}, {u"w"_s, power},
                     {u"s"_s, statusValid()}}));
}

int userCount()
{
    auto q = GetQuery(u"SELECT count(*) FROM tb_User"_s);
    // Returns -1 when the query fails, a value no real count can take.
    return q && q->next() ? q->value(0).toInt() : -1;
}

template<typename T>
T *child(QWidget *w, const char *name)
{
    // findChild searches all descendants by object name. qFatal stops the whole run with the
    // missing name, rather than handing back a null pointer for the test to dereference.
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}

} // namespace

// QTest runs the private slots in declaration order. Each _data slot feeds rows to the test slot
// of the same name, and init and cleanup wrap every row.
class TestUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rightsTable_data();
    void rightsTable();
    void validationOrder_data();
    void validationOrder();
    void addRefusesTakenNames();
    void addWithEmptyPasswordsLogsInWithout();
    void updateWithEmptyPasswordBoxesKeepsPassword();
    void disabledAccountCannotLogIn();
    void coreEnforcesRights_data();
    void coreEnforcesRights();
    void lastValidAdministrator();
    void windowAddUpdateDelete();
    void ordinaryUserWindow();

private:
    // Owns the database the tests use and the prompter whose queued answers reply to the delete
    // confirmation.
    testing::DataFolderFixture m_data;
};

void TestUser::initTestCase()
{
    m_data.start();
}

void TestUser::init()
{
    // Every test starts from the same four accounts, admin first.
    QVERIFY(ExecSql(u"DELETE FROM tb_User"_s));
    // On the server, setval with is_called false makes the next insert take id 1. On SQLite,
    // deleting the sqlite_sequence row restarts AUTOINCREMENT. Without this reset, ids would keep
    // growing from test to test, and windowAddUpdateDelete's check that row 0 shows id "1" would
    // fail.
    if (testing::onServer()) {
        QSqlQuery q;
        QVERIFY(runQuery(q, u"SELECT setval(pg_get_serial_sequence('tb_user', 'id'), 1, false)"_s, {}, nullptr));
    } else {
        QVERIFY(ExecSql(u"DELETE FROM sqlite_sequence WHERE name = 'tb_User'"_s));
    }
    // admin goes in first so it gets id 1, and the login is set straight after. boss is a second
    // administrator with a password; temp has none.
    insertUser(u"admin"_s, u"系统管理员"_s, QString(), powerAdmin());
    currentUser() = kAdmin;
    insertUser(u"boss"_s, u"老板"_s, u"b"_s, powerAdmin());
    insertUser(u"clerk"_s, u"文员"_s, u"c"_s, powerUser());
    insertUser(u"temp"_s, u"临时"_s, QString(), powerUser());
}

void TestUser::cleanup()
{
    // Leaves no one logged in between tests; init sets kAdmin again before the next one.
    currentUser() = {};
    m_data.prompter().clear();
}

void TestUser::rightsTable_data()
{
    // Each row gives the login name and power, the account clicked, and the expected rights:
    // combos means the power and status boxes are editable, update and remove mean those buttons
    // are enabled.
    QTest::addColumn<QString>("me");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("combos");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("remove");

    // As expected here, an administrator may change the power and status of other accounts and
    // delete them, but not for the admin account. Only a login matching admin, in any case, may
    // update admin. An ordinary user may update only its own account, matched with exact case. An
    // unknown or empty power grants nothing.
    QTest::newRow("admin on admin") << u"admin"_s << powerAdmin() << u"admin"_s << false << true << false;
    QTest::newRow("admin on other admin") << u"admin"_s << powerAdmin() << u"boss"_s << true << true << true;
    QTest::newRow("admin on user") << u"admin"_s << powerAdmin() << u"clerk"_s << true << true << true;
    QTest::newRow("ADMIN login on admin") << u"ADMIN"_s << powerAdmin() << u"admin"_s << false << true << false;
    QTest::newRow("administrator on admin") << u"boss"_s << powerAdmin() << u"admin"_s << false << false << false;
    QTest::newRow("administrator on self") << u"boss"_s << powerAdmin() << u"boss"_s << true << true << true;
    QTest::newRow("administrator on user") << u"boss"_s << powerAdmin() << u"clerk"_s << true << true << true;
    QTest::newRow("user on self") << u"clerk"_s << powerUser() << u"clerk"_s << false << true << false;
    QTest::newRow("user on self, other case") << u"CLERK"_s << powerUser() << u"clerk"_s << false << false << false;
    QTest::newRow("user on admin") << u"clerk"_s << powerUser() << u"admin"_s << false << false << false;
    QTest::newRow("user on other") << u"clerk"_s << powerUser() << u"temp"_s << false << false << false;
    QTest::newRow("unknown power") << u"admin"_s << u"超级用户"_s << u"clerk"_s << false << false << false;
    QTest::newRow("no power") << u"admin"_s << QString() << u"admin"_s << false << false << false;
}

void TestUser::rightsTable()
{
    QFETCH(QString, me);
    QFETCH(QString, power);
    QFETCH(QString, clicked);
    QFETCH(bool, combos);
    QFETCH(bool, update);
    QFETCH(bool, remove);

    // The core answer is checked first; the window must then show the same three rights for the
    // same login.
    QCOMPARE(Users::RightsOn(me, power, clicked), (Users::Rights{combos, update, remove}));

    // Set before the window is built, so the window sees this login.
    currentUser() = {me, me, power};
    TfrmUser w;
    w.show();
    // Add is enabled only for administrators while no row is picked.
    QCOMPARE(child<QPushButton>(&w, "btnAdd")->isEnabled(), power == powerAdmin());
    auto *sg = child<QTableView>(&w, "sgList");
    // Finding the row by user name keeps each data row independent of list order.
    int row = -1;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        if (w.model()->user(r).UserName == clicked)
            row = r;
    QVERIFY(row >= 0);
    const QModelIndex index = w.model()->index(row, UserListModel::ColUserName);
    // A real mouse click at the cell centre goes through the view's own selection handling, unlike
    // the direct sgListClick calls in later tests.
    QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualRect(index).center());
    QCOMPARE(child<QLineEdit>(&w, "edtUserName")->text(), clicked);
    QCOMPARE(child<QComboBox>(&w, "cbPower")->isEnabled(), combos);
    QCOMPARE(child<QComboBox>(&w, "cbStatus")->isEnabled(), combos);
    QCOMPARE(child<QPushButton>(&w, "btnUpdate")->isEnabled(), update);
    QCOMPARE(child<QPushButton>(&w, "btnDelete")->isEnabled(), remove);
    // Whatever the rights, once a row is picked Add and the user name box are disabled.
    QVERIFY(!child<QPushButton>(&w, "btnAdd")->isEnabled());
    QVERIFY(!child<QLineEdit>(&w, "edtUserName")->isEnabled());
}

void TestUser::validationOrder_data()
{
    // Each row breaks several rules at once and names the one message that must win. The order is:
    // empty or blank name, then empty real name, then differing passwords. Control characters are
    // caught in either name, and a taken user name wins over a taken real name. An empty focus
    // means focus must stay where it was.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("real");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("conf");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("all empty") << QString() << QString() << u"a"_s << u"b"_s << u"提示: 用户名不能为空！"_s
                               << u"edtUserName"_s;
    QTest::newRow("blank name") << u"  "_s << u"x"_s << QString() << QString() << u"提示: 用户名不能为空！"_s
                                << u"edtUserName"_s;
    QTest::newRow("no full name, passwords differ") << u"new"_s << u" "_s << u"a"_s << u"b"_s
                                                    << u"提示: 真实姓名不能为空！"_s << u"edtRealName"_s;
    QTest::newRow("passwords differ") << u"new"_s << u"新人"_s << u"a"_s << u"b"_s
                                      << u"提示: 两次输入的密码不相同！"_s << QString();
    QTest::newRow("one box empty") << u"new"_s << u"新人"_s << QString() << u"b"_s
                                   << u"提示: 两次输入的密码不相同！"_s << QString();
    QTest::newRow("tab in name") << u"ni\tna"_s << u"Nina"_s << QString() << QString()
                                 << u"提示: 用户名含有换行符或其他控制字符。"_s << u"edtUserName"_s;
    QTest::newRow("line break in full name") << u"nina"_s << u"Ni\nna"_s << QString() << QString()
                                             << u"提示: 真实姓名含有换行符或其他控制字符。"_s << u"edtRealName"_s;
    QTest::newRow("taken name before taken full name") << u"Clerk"_s << u"老板"_s << QString() << QString()
                                                       << u"提示: 用户名已存在！"_s << u"edtUserName"_s;
}

void TestUser::validationOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, real);
    QFETCH(QString, pwd);
    QFETCH(QString, conf);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    TfrmUser w;
    w.show();
    // QApplication::focusWidget reports focus only inside the active window, so the test waits for
    // activation first.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Focus starts on the confirmation box, so a rejection that moves no focus can be told apart
    // from one that does.
    auto *focusStart = child<QLineEdit>(&w, "edtConfPWD");
    focusStart->setFocus();
    child<QLineEdit>(&w, "edtUserName")->setText(name);
    child<QLineEdit>(&w, "edtRealName")->setText(real);
    child<QLineEdit>(&w, "edtPWD")->setText(pwd);
    focusStart->setText(conf);
    const int before = userCount();
    child<QPushButton>(&w, "btnAdd")->click();
    QCOMPARE(child<QLabel>(&w, "lblMsg")->text(), message);
    // For example, "passwords differ" sets no focus, so edtConfPWD must still hold it.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus.isEmpty() ? u"edtConfPWD"_s : focus);
    // No rejected input adds a row.
    QCOMPARE(userCount(), before);
}

void TestUser::addRefusesTakenNames()
{
    const int before = userCount();
    // "ADMIN" clashes with "admin", so user names are compared without regard to ASCII case.
    QCOMPARE(Users::AddUser(input(u"ADMIN"_s, u"新人"_s), kAdmin).message, u"提示: 用户名已存在！"_s);
    // lower() folds ASCII letters, as the stored names are compared.
    Users::Outcome o = Users::AddUser(input(u"newcomer"_s, u"系统管理员"_s), kAdmin);
    QCOMPARE(o.message, u"提示: 真实姓名已存在！"_s);
    // A real name clash moves focus to the real name box.
    QCOMPARE(o.focus, Users::Field::RealName);
    QVERIFY(Users::AddUser(input(u"anna"_s, u"Anna Li"_s), kAdmin).ok);
    // "ANNA LI" clashes with the stored "Anna Li".
    QCOMPARE(Users::AddUser(input(u"anna2"_s, u"ANNA LI"_s), kAdmin).message, u"提示: 真实姓名已存在！"_s);
    // Only anna was added.
    QCOMPARE(userCount(), before + 1);
}

void TestUser::addWithEmptyPasswordsLogsInWithout()
{
    // Name and real name are trimmed, as the next check shows. A password of spaces with an empty
    // confirmation is accepted as no password. An empty password is still stored as a hash.
    QVERIFY(Users::AddUser(input(u" o'neil "_s, u" 奥尼尔 "_s, u"  "_s, QString()), kAdmin).ok);
    QCOMPARE(column(u"o'neil"_s, u"RealName"_s).toString(), u"奥尼尔"_s);
    const QString stored = column(u"o'neil"_s, u"PWD"_s).toString();
    QVERIFY(isPasswordHash(stored));
    QVERIFY(Users::CheckLogin(u"o'neil"_s, QString()));
    QVERIFY(!Users::CheckLogin(u"o'neil"_s, u"x"_s));

    // " s3cret " and "s3cret" match once trimmed, and the trimmed password is the one that logs
    // in.
    QVERIFY(Users::AddUser(input(u"pat"_s, u"帕特"_s, u" s3cret "_s, u"s3cret"_s), kAdmin).ok);
    QVERIFY(Users::CheckLogin(u"pat"_s, u"s3cret"_s));
    // The plain text appears nowhere in the stored value.
    QVERIFY(!column(u"pat"_s, u"PWD"_s).toString().contains(u"s3cret"_s));
}

void TestUser::updateWithEmptyPasswordBoxesKeepsPassword()
{
    const QString id = idOf(u"clerk"_s);
    const QString before = column(u"clerk"_s, u"PWD"_s).toString();
    Users::Outcome o = Users::UpdateUser(id, input(u"clerk"_s, u"前台文员"_s), kAdmin);
    QVERIFY2(o.ok, qPrintable(o.message));
    QCOMPARE(o.message, u"提示: 修改成功！"_s);
    QCOMPARE(column(u"clerk"_s, u"RealName"_s).toString(), u"前台文员"_s);
    // Empty password boxes on update leave the stored hash exactly as it was.
    QCOMPARE(column(u"clerk"_s, u"PWD"_s).toString(), before);
    QVERIFY(Users::CheckLogin(u"clerk"_s, u"c"_s));
    // Keeping the password means an empty one still fails.
    QVERIFY(!Users::CheckLogin(u"clerk"_s, QString()));

    // A new password replaces it; the old one stops working.
    QVERIFY(Users::UpdateUser(id, input(u"clerk"_s, u"前台文员"_s, u"n"_s, u"n"_s), kAdmin).ok);
    QVERIFY(Users::CheckLogin(u"clerk"_s, u"n"_s));
    QVERIFY(!Users::CheckLogin(u"clerk"_s, u"c"_s));
}

void TestUser::disabledAccountCannotLogIn()
{
    QVERIFY(Users::CheckLogin(u"clerk"_s, u"c"_s));
    TfrmUser w;
    w.show();
    // The list is in id order (admin, boss, clerk, temp), so rowCount minus 2 is clerk.
    const int row = int(w.model()->rowCount()) - 2; // clerk, the second newest
    QCOMPARE(w.model()->user(row).UserName, u"clerk"_s);
    w.sgListClick(w.model()->index(row, UserListModel::ColUserName));
    // Index 1 is the invalid status, as the next line checks.
    child<QComboBox>(&w, "cbStatus")->setCurrentIndex(1);
    QCOMPARE(child<QComboBox>(&w, "cbStatus")->currentText(), statusInvalid());
    child<QPushButton>(&w, "btnUpdate")->click();
    QCOMPARE(child<QLabel>(&w, "lblMsg")->text(), u"提示: 修改成功！"_s);
    QCOMPARE(column(u"clerk"_s, u"Status"_s).toString(), statusInvalid());
    QVERIFY(!Users::CheckLogin(u"clerk"_s, u"c"_s));
    // A disabled account fails login under any spelling of its name.
    QVERIFY(!Users::CheckLogin(u"CLERK"_s, u"c"_s));
}

void TestUser::coreEnforcesRights_data()
{
    // Each row is an update the window would not offer, sent straight to the core, together with
    // the message the core must give.
    QTest::addColumn<QString>("me");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("newPower");
    QTest::addColumn<QString>("newStatus");
    QTest::addColumn<QString>("message");

    QTest::newRow("user promotes self") << u"clerk"_s << powerUser() << u"clerk"_s << u"clerk"_s << powerAdmin()
                                        << statusValid() << u"提示: 没有修改用户权限和状态的权限！"_s;
    QTest::newRow("user changes other") << u"clerk"_s << powerUser() << u"temp"_s << u"temp"_s << powerUser()
                                        << statusValid() << u"提示: 没有修改此帐号的权限！"_s;
    QTest::newRow("admin disables self") << u"admin"_s << powerAdmin() << u"admin"_s << u"admin"_s << powerAdmin()
                                         << statusInvalid() << u"提示: 没有修改用户权限和状态的权限！"_s;
    QTest::newRow("administrator on admin") << u"boss"_s << powerAdmin() << u"admin"_s << u"admin"_s << powerAdmin()
                                            << statusValid() << u"提示: 没有修改此帐号的权限！"_s;
    QTest::newRow("user renames self") << u"clerk"_s << powerUser() << u"clerk"_s << u"clerk2"_s << powerUser()
                                       << statusValid() << u"提示: 用户名不能修改！"_s;
}

void TestUser::coreEnforcesRights()
{
    QFETCH(QString, me);
    QFETCH(QString, power);
    QFETCH(QString, target);
    QFETCH(QString, typedName);
    QFETCH(QString, newPower);
    QFETCH(QString, newStatus);
    QFETCH(QString, message);

    const CurrentUser by{me, me, power};
    const Users::UserInput in = input(typedName, u"改名"_s, QString(), QString(), newPower, newStatus);
    QCOMPARE(Users::UpdateUser(idOf(target), in, by).message, message);
    // The real name is unchanged, so the whole update was refused, not just the part about rights.
    QVERIFY(column(target, u"RealName"_s).toString() != u"改名"_s);
    // Every login here is also refused deletion of the target, and the row stays.
    QVERIFY(!Users::DeleteUser(idOf(target), by).ok);
    QVERIFY(!idOf(target).isEmpty());
    // Ordinary users are additionally refused adding.
    if (power == powerUser())
        QCOMPARE(Users::AddUser(input(u"new"_s, u"新人"_s), by).message, u"提示: 只有管理员才能增加用户！"_s);
}

void TestUser::lastValidAdministrator()
{
    // An imported database whose admin account is disabled: boss is the only valid
    // administrator left.
    QVERIFY(ExecSql(u"UPDATE tb_User SET Status = :s WHERE UserName = 'admin'"_s, {{u"s"_s, statusInvalid()}}));
    const CurrentUser boss{u"boss"_s, u"老板"_s, powerAdmin()};
    const QString id = idOf(u"boss"_s);
    const QString last = u"提示: 至少要保留一个有效的管理员帐号！"_s;

    // Demoting or disabling the only valid administrator is refused with the same message.
    QCOMPARE(Users::UpdateUser(id, input(u"boss"_s, u"老板"_s, {}, {}, powerUser()), boss).message, last);
    QCOMPARE(Users::UpdateUser(id, input(u"boss"_s, u"老板"_s, {}, {}, powerAdmin(), statusInvalid()), boss).message,
             last);
    // Deleting that administrator is refused too.
    QCOMPARE(Users::DeleteUser(id, boss).message, last);
    // The refused demotion left the power as it was.
    QCOMPARE(column(u"boss"_s, u"Power"_s).toString(), powerAdmin());
    // Other changes to the last administrator stay allowed.
    QVERIFY(Users::UpdateUser(id, input(u"boss"_s, u"王老板"_s, {}, {}, powerAdmin()), boss).ok);

    // With a second valid administrator boss may step down.
    QVERIFY(Users::UpdateUser(idOf(u"clerk"_s), input(u"clerk"_s, u"文员"_s, {}, {}, powerAdmin()), boss).ok);
    // clerk is now a valid administrator, so boss may step down.
    QVERIFY(Users::UpdateUser(id, input(u"boss"_s, u"王老板"_s, {}, {}, powerUser()), boss).ok);
    QCOMPARE(column(u"boss"_s, u"Power"_s).toString(), powerUser());
    // A disabled administrator does not count.
    const CurrentUser clerk{u"clerk"_s, u"文员"_s, powerAdmin()};
    // boss is now an ordinary user and admin is disabled, which leaves clerk as the only valid
    // administrator. Deleting itself is therefore refused, even though an administrator may
    // normally delete its own account.
    QCOMPARE(Users::DeleteUser(idOf(u"clerk"_s), clerk).message, last);
}

void TestUser::windowAddUpdateDelete()
{
    TfrmUser w;
    // Checks the model's signals and invariants through every insert, update and removal below,
    // reporting failures through QtTest.
    QAbstractItemModelTester tester(w.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *sg = child<QTableView>(&w, "sgList");
    QCOMPARE(w.model()->rowCount(), 4);
    // Column 0 holds the ID, hidden in the view; column 2 is the user name.
    QVERIFY(sg->isColumnHidden(UserListModel::ColID));
    QCOMPARE(w.model()->headerData(2, Qt::Horizontal).toString(), u"用户名"_s);
    // Reads "1" only because init restarted the id sequence.
    QCOMPARE(w.model()->index(0, 0).data().toString(), u"1"_s);

    // Keyboard only: type, Enter adds (the default button).
    auto *name = child<QLineEdit>(&w, "edtUserName");
    name->setFocus();
    QTest::keyClicks(name, u"nina"_s);
    // Tab order runs name, real name, password, confirmation.
    QTest::keyClick(name, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), u"Nina"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), u"pw"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), u"pw"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(child<QLabel>(&w, "lblMsg")->text(), u"提示: 增加成功！"_s);
    // The new account is appended at the end as row 4, and the form is cleared afterwards.
    QCOMPARE(w.model()->rowCount(), 5);
    QCOMPARE(w.model()->user(4).RealName, u"Nina"_s);
    QCOMPARE(w.model()->user(4).Power, powerUser()); // a new account is an ordinary user unless chosen
    QVERIFY(name->text().isEmpty());
    QCOMPARE(child<QComboBox>(&w, "cbPower")->currentData().toString(), powerUser());
    QVERIFY(Users::CheckLogin(u"nina"_s, u"pw"_s));

    // Arrow keys pick a row as a click does.
    sg->setFocus();
    // Setting the current index on temp's row fills the form just as a click does. Key_Down then
    // moves to nina on row 4.
    sg->setCurrentIndex(w.model()->index(3, 2));
    QCOMPARE(name->text(), u"temp"_s);
    QTest::keyClick(sg, Qt::Key_Down);
    QCOMPARE(name->text(), u"nina"_s);
    auto *power = child<QComboBox>(&w, "cbPower");
    // The power is chosen by item data, not by the shown text.
    power->setCurrentIndex(power->findData(powerAdmin()));
    child<QPushButton>(&w, "btnUpdate")->click();
    QCOMPARE(child<QLabel>(&w, "lblMsg")->text(), u"提示: 修改成功！"_s);
    QCOMPARE(column(u"nina"_s, u"Power"_s).toString(), powerAdmin());
    // An update with empty password boxes keeps nina's password.
    QVERIFY(Users::CheckLogin(u"nina"_s, u"pw"_s));
    // After a successful update the form resets: Update is disabled and the name box is editable
    // again.
    QVERIFY(!child<QPushButton>(&w, "btnUpdate")->isEnabled());
    QVERIFY(name->isEnabled());

    // Deleting asks first; No keeps the account.
    w.sgListClick(w.model()->index(4, 2));
    // The single queued answer refuses the first confirmation.
    m_data.prompter().m_answers = {false};
    child<QPushButton>(&w, "btnDelete")->click();
    QCOMPARE(m_data.prompter().last(), u"确定要删除“nina”吗？"_s);
    QCOMPARE(w.model()->rowCount(), 5);
    QVERIFY(!idOf(u"nina"_s).isEmpty());
    // With the queued answer used up, this confirmation goes ahead and the row is removed.
    child<QPushButton>(&w, "btnDelete")->click();
    QCOMPARE(child<QLabel>(&w, "lblMsg")->text(), u"提示: 删除成功！"_s);
    QCOMPARE(w.model()->rowCount(), 4);
    QVERIFY(!child<QPushButton>(&w, "btnDelete")->isEnabled());

    // 重置 unlocks the edit area.
    w.sgListClick(w.model()->index(0, 2));
    QVERIFY(!name->isEnabled());
    child<QPushButton>(&w, "btnClean")->click();
    QVERIFY(name->isEnabled() && name->text().isEmpty());
    QVERIFY(child<QPushButton>(&w, "btnAdd")->isEnabled());
    QCOMPARE(child<QComboBox>(&w, "cbStatus")->currentText(), statusValid());
    QCOMPARE(power->currentData().toString(), powerUser());

    // Esc hides the window; it is kept and shows the list again.
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

void TestUser::ordinaryUserWindow()
{
    // Set before the window is built, so the window opens for this ordinary user.
    currentUser() = {u"clerk"_s, u"文员"_s, powerUser()};
    TfrmUser w;
    w.show();
    QVERIFY(!child<QPushButton>(&w, "btnAdd")->isEnabled());
    QCOMPARE(w.model()->rowCount(), 4); // every account is listed
    // Row 2 is clerk, the user's own account.
    w.sgListClick(w.model()->index(2, 2));
    QCOMPARE(child<QLineEdit>(&w, "edtUserName")->text(), u"clerk"_s);
    child<QLineEdit>(&w, "edtRealName")->setText(u"新名字"_s);
    child<QLineEdit>(&w, "edtPWD")->setText(u"mine"_s);
    child<QLineEdit>(&w, "edtConfPWD")->setText(u"mine"_s);
    child<QPushButton>(&w, "btnUpdate")->click();
    QCOMPARE(child<QLabel>(&w, "lblMsg")->text(), u"提示: 修改成功！"_s);
    QCOMPARE(column(u"clerk"_s, u"RealName"_s).toString(), u"新名字"_s);
    // The power stays the same because the power box is disabled on an ordinary user's own row.
    QCOMPARE(column(u"clerk"_s, u"Power"_s).toString(), powerUser());
    QVERIFY(Users::CheckLogin(u"clerk"_s, u"mine"_s));
    // After the reset an ordinary user still cannot add.
    QVERIFY(!child<QPushButton>(&w, "btnAdd")->isEnabled());
}

// Creates the QApplication the widgets need and runs the slots above.
QTEST_MAIN(TestUser)
#include "tst_user.moc"
