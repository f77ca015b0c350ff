/*
 * Checks password hashing and logins against tb_User. Hashes are argon2id and salted, and a match
 * on one does not ask for a rehash. Stored plain texts are compared exactly and ask for a rehash
 * when they match. initTestCase starts a data folder and inserts three accounts straight into
 * tb_User; the login rows rely on these and on the new database's admin, who has no password. Each
 * login case also expects the fixture's prompter to have shown no message, and the last test turns
 * a plain password into a hash on its first successful login.
 */
#include "database.h"
#include "password.h"
#include "records.h"
#include "testsupport.h"
#include "users.h"

#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Inserts the row directly, so pwd is stored exactly as given, whether a hash or plain text;
// RealName becomes the name plus " 本人", which the login rows compare against.
bool addUser(const QString &name, const QString &pwd, const QString &power, const QString &status)
{
    return ExecSql(u"INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) "
                   "VALUES (:n, :r, :p, :w, :s)"_s,
                   {{u"n"_s, name}, {u"r"_s, name + u" 本人"_s}, {u"p"_s, pwd}, {u"w"_s, power},
                    {u"s"_s, status}});
}

// Returns an empty string when the query fails or no user has this name.
QString storedPwd(const QString &name)
{
    auto q = GetQuery(u"SELECT PWD FROM tb_User WHERE UserName = :n"_s, {{u"n"_s, name}});
    return q && q->next() ? q->value(0).toString() : QString();
}

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void hashAndVerify_data();
    void hashAndVerify();
    void plainPasswords_data();
    void plainPasswords();
    void login_data();
    void login();
    void plainPasswordRehashedOnce();

private:
    testing::DataFolderFixture m_data;
};

void TestUsers::initTestCase()
{
    m_data.start();
    // O'Brien puts a quote into the name; ghost has the same password but an invalid status, so
    // only its status can refuse it.
    QVERIFY(addUser(u"O'Brien"_s, hashPassword(u"pw"_s), powerUser(), statusValid()));
    QVERIFY(addUser(u"ghost"_s, hashPassword(u"pw"_s), powerUser(), statusInvalid()));
    QVERIFY(addUser(u"张老师"_s, hashPassword(u"密码 1"_s), powerAdmin(), statusValid()));
}

void TestUsers::hashAndVerify_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << u"secret"_s;
    QTest::newRow("chinese and quote") << u"密'码"_s;
}

void TestUsers::hashAndVerify()
{
    QFETCH(QString, password);
    const QString hash = hashPassword(password);
    QVERIFY(hash.startsWith(u"$argon2id$"_s));
    QVERIFY(isPasswordHash(hash));
    // Two hashes of one password differ because each gets its own salt.
    QVERIFY(hash != hashPassword(password)); // salted
    bool rehash = true;
    QVERIFY(verifyPassword(hash, password, &rehash));
    QVERIFY(!rehash);
    QVERIFY(!verifyPassword(hash, password + u"x"_s, &rehash));
    // The hash typed as if it were the password must not verify against itself.
    QVERIFY(!verifyPassword(hash, hash));
}

void TestUsers::plainPasswords_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");

    QTest::newRow("equal") << u"1234"_s << u"1234"_s << true;
    QTest::newRow("empty") << QString() << QString() << true;
    QTest::newRow("other") << u"1234"_s << u"12345"_s << false;
    QTest::newRow("letter case") << u"Abc"_s << u"abc"_s << false;
}

void TestUsers::plainPasswords()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QVERIFY(!isPasswordHash(stored));
    // Starts rehash at the opposite of the expected result, so the comparison proves
    // verifyPassword set it: true after a plain match, false after a refusal.
    bool rehash = !ok;
    QCOMPARE(verifyPassword(stored, typed, &rehash), ok);
    QCOMPARE(rehash, ok);
}

void TestUsers::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("realName"); // empty: refused

    // Names match without regard to letter case and the typed password is trimmed, so "   " counts
    // as empty; blanks around the name are kept and refuse the login.
    QTest::newRow("new database admin") << u"admin"_s << QString() << u"系统管理员"_s;
    QTest::newRow("name in capitals") << u"ADMIN"_s << QString() << u"系统管理员"_s;
    QTest::newRow("blanks around password") << u"admin"_s << u"   "_s << u"系统管理员"_s;
    QTest::newRow("blanks around name") << u" admin"_s << QString() << QString();
    QTest::newRow("wrong password") << u"admin"_s << u"x"_s << QString();
    QTest::newRow("quote in name") << u"o'brien"_s << u"pw"_s << u"O'Brien 本人"_s;
    QTest::newRow("quote, wrong password") << u"O'Brien"_s << u"PW"_s << QString();
    QTest::newRow("disabled account") << u"ghost"_s << u"pw"_s << QString();
    QTest::newRow("chinese") << u"张老师"_s << u" 密码 1 "_s << u"张老师 本人"_s;
    QTest::newRow("unknown") << u"nobody"_s << QString() << QString();
    // The name is matched as a whole value: "x' OR '1'='1" finds no user and logs nobody in.
    QTest::newRow("statement in name") << u"x' OR '1'='1"_s << QString() << QString();
}

void TestUsers::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, realName);

    const auto u = Users::CheckLogin(user, password);
    QCOMPARE(u.has_value(), !realName.isEmpty());
    if (u)
        QCOMPARE(u->RealName, realName);
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

void TestUsers::plainPasswordRehashedOnce()
{
    QVERIFY(addUser(u"imported"_s, u" 1234"_s, powerUser(), statusValid()));
    // The stored plain text is compared as it stands; the typed one loses its blanks.
    QVERIFY(!Users::CheckLogin(u"imported"_s, u" 1234"_s));
    QCOMPARE(storedPwd(u"imported"_s), u" 1234"_s);

    // With PWD at '1234', "12345" is refused and the plain text stays; "1234 " is trimmed to
    // "1234", matches, and the stored value becomes a hash.
    QVERIFY(ExecSql(u"UPDATE tb_User SET PWD = '1234' WHERE UserName = 'imported'"_s));
    QVERIFY(!Users::CheckLogin(u"imported"_s, u"12345"_s));
    QCOMPARE(storedPwd(u"imported"_s), u"1234"_s);

    const auto first = Users::CheckLogin(u"imported"_s, u"1234 "_s);
    QVERIFY(first);
    QCOMPARE(first->Power, powerUser());
    const QString hash = storedPwd(u"imported"_s);
    QVERIFY(isPasswordHash(hash));
    QVERIFY(verifyPassword(hash, u"1234"_s));

    // From now on the hash is checked and stays as it is.
    QVERIFY(Users::CheckLogin(u"imported"_s, u"1234"_s));
    QCOMPARE(storedPwd(u"imported"_s), hash);
    // Typing the stored hash itself is refused, since the hash is now verified rather than
    // compared as text.
    QVERIFY(!Users::CheckLogin(u"imported"_s, hash));
    QVERIFY(m_data.prompter().m_messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
