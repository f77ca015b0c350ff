// Voiding with a reason, and the operation log that every change writes in its own
// transaction and whose hash chain shows a row changed or removed afterwards.
#include "audit.h"
#include "backup.h"
#include "clirunner.h"
#include "database.h"
#include "import.h"
#include "ini.h"
#include "maintenance.h"
#include "masterdata.h"
#include "numbering.h"
#include "printsettings.h"
#include "receipts.h"
#include "records.h"
#include "schema.h"
#include "serversettings.h"
#include "settings.h"
#include "statistics.h"
#include "testsupport.h"
#include "users.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Builds a one-line receipt dated 2026-03-05 for student S1 with quantity 1. Price and subtotal
// are both amount, so the receipt's total is amount, 25.00 unless given.
ReceiptDraft draft(const QString &number, const QString &amount = u"25.00"_s, const QString &payType = u"现金"_s)
{
    ReceiptDraft d;
    d.ReceiptNO = number;
    d.ReceiptDate = u"2026-03-05 14:07:09"_s;
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    d.PayType = payType;
    ReceiptLineDraft l;
    l.Code = u"A01"_s;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"1"_s;
    l.Price = amount;
    l.SubTotal = amount;
    d.lines = {l};
    return d;
}

// Reads the first column of the first row. Returns -1 when the query fails or gives no row, so a
// broken query never passes as a count of 0.
qint64 scalar(const QString &sql)
{
    QSqlQuery q;
    return runQuery(q, sql, {}, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

qint64 logRows() { return scalar(u"SELECT count(*) FROM tb_AuditLog"_s); }

// Only the name and the power are set; the other fields keep their defaults.
CurrentUser user(const QString &name, const QString &power)
{
    CurrentUser u;
    u.CurrentUserName = name;
    u.CurrentUserPower = power;
    return u;
}

// Runs the sqlite3 command-line tool on the data folder's database, as someone tampering
// with the file would.
// Changes the log behind the program's back: the sqlite3 tool on the file, psql on the server.
bool sqliteTool(const QString &sql)
{
    QProcess p;
    if (Database::instance().dialect().kind() == Dialect::PostgreSQL) {
        const ServerSettings s = readServerSettings();
        // -X skips the user's psql startup file, and ON_ERROR_STOP=1 turns a failed statement into
        // a nonzero exit. Port and user are passed only when the settings name them.
        QStringList args{u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s, s.dataSource,
                         u"-d"_s, s.database, u"-c"_s, sql};
        if (!s.port.isEmpty())
            args << u"-p"_s << s.port;
        if (!s.userId.isEmpty())
            args << u"-U"_s << s.userId;
        p.start(u"psql"_s, args);
    } else {
        p.start(u"sqlite3"_s, {Database::instance().filePath(), sql});
    }
    // True only when the tool exits normally with code 0 within 30 seconds.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestAudit : public QObject
{
    Q_OBJECT

private slots:
    // The data folder and its database are opened once and shared by every test; init resets the
    // tables between them.
    void initTestCase() { m_data.start(); }
    void init();

    void voidNeedsReason_data();
    void voidNeedsReason();
    void voidAndUnvoid();
    void voidIsForAdministrators();
    void voidReceiptKeepsOutOfStatistics();
    void everyActionLeavesOneRow();
    void listChangesLogged();
    void appendOutsideTransactionRefused();
    void failedRestoreUndone_data();
    void failedRestoreUndone();
    void verifyFindsTampering_data();
    void verifyFindsTampering();
    void commandLine();
    void commandLineRefusesWithoutAdministrator_data();
    void commandLineRefusesWithoutAdministrator();
    void clerkCommandsNeedNoAccount();

private:
    testing::DataFolderFixture m_data;
};

// Runs before every test row. It empties receipts, their lines, students and the log, so counts
// such as logRows() start at zero. It puts the running number's start back at 0001 and logs admin
// in. Accounts are not cleared here; the tests that add accounts clear tb_User themselves.
void TestAudit::init()
{
    QSqlQuery q;
    // The tampering cases name rows by Seq 1 and 3 and expect them to be the first and third rows
    // written after this clearing.
    for (const QString &sql : {u"DELETE FROM tb_ReceiptMain"_s, u"DELETE FROM tb_ReceiptDetail"_s,
                               u"DELETE FROM tb_Student"_s, u"DELETE FROM tb_AuditLog"_s})
        QVERIFY(runQuery(q, sql, {}, nullptr));
    QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOBeginNum"_s, u"0001"_s));
    currentUser() = user(u"admin"_s, powerAdmin());
}

void TestAudit::voidNeedsReason_data()
{
    // Each row is a reason that must be refused, together with a piece of the expected message.
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message"); // a part of the refusal

    QTest::newRow("none") << QString() << u"请填写作废收据的原因"_s;
    // Tabs and spaces alone count as no reason at all.
    QTest::newRow("blanks") << u" \t "_s << u"请填写作废收据的原因"_s;
    QTest::newRow("line break") << u"写错\n了"_s << u"换行符"_s;
    // 201 characters, one past the limit the message names.
    QTest::newRow("too long") << QString(201, u'错') << u"不能超过 200 个字"_s;
}

void TestAudit::voidNeedsReason()
{
    QFETCH(QString, reason);
    QFETCH(QString, message);
    // init cleared the receipts, so V1 is free in every row.
    QVERIFY(ReceiptStore::saveNew(draft(u"V1"_s)).ok);
    // Counted after the save, so only the refused void is measured. It must add no row and leave
    // Voided at 0.
    const qint64 rows = logRows();
    QString error;
    QVERIFY(!ReceiptStore::voidReceipt(u"V1"_s, reason, currentUser(), &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(ReceiptStore::load(u"V1"_s)->value(u"Voided"_s), u"0"_s);
    QCOMPARE(logRows(), rows);
}

void TestAudit::voidAndUnvoid()
{
    QVERIFY(ReceiptStore::saveNew(draft(u"V2"_s)).ok);
    QString error;
    // The number and the reason are both trimmed: " V2 " finds V2, and the stored reason has no
    // blanks.
    QVERIFY2(ReceiptStore::voidReceipt(u" V2 "_s, u"  学生退课  "_s, currentUser(), &error), qPrintable(error));
    auto r = ReceiptStore::load(u"V2"_s);
    QCOMPARE(r->value(u"Voided"_s), u"1"_s);
    QCOMPARE(r->value(u"VoidReason"_s), u"学生退课"_s);
    QCOMPARE(r->value(u"VoidUser"_s), u"admin"_s);
    QCOMPARE(r->value(u"Total"_s), u"25.00"_s); // number and content stay
    QCOMPARE(r->lines.size(), 1);

    // A second void is refused while the first stays in force.
    QVERIFY(!ReceiptStore::voidReceipt(u"V2"_s, u"再次"_s, currentUser(), &error));
    QVERIFY(error.contains(u"已经作废"_s));
    // A void receipt is not corrected: it would silently count again.
    const SaveResult edit = ReceiptStore::saveEdit(u"V2"_s, draft(u"V2"_s, u"30.00"_s));
    QVERIFY(!edit.ok);
    QVERIFY(edit.error.contains(u"已作废"_s));
    QVERIFY(!ReceiptStore::voidReceipt(u"NOPE"_s, u"原因"_s, currentUser(), &error));
    QVERIFY(error.contains(u"不存在"_s));

    // Undoing a void needs a reason as well. An empty one is refused and the receipt stays void.
    QVERIFY(!ReceiptStore::unvoidReceipt(u"V2"_s, u""_s, currentUser(), &error));
    QCOMPARE(ReceiptStore::load(u"V2"_s)->value(u"Voided"_s), u"1"_s);
    QVERIFY2(ReceiptStore::unvoidReceipt(u"V2"_s, u"误操作"_s, currentUser(), &error), qPrintable(error));
    r = ReceiptStore::load(u"V2"_s);
    QCOMPARE(r->value(u"Voided"_s), u"0"_s);
    QCOMPARE(r->value(u"VoidReason"_s), QString());
    QVERIFY(!ReceiptStore::unvoidReceipt(u"V2"_s, u"误操作"_s, currentUser(), &error));
    QVERIFY(error.contains(u"没有作废"_s));

    // The log keeps both reasons, and the receipt before and after each step.
    Audit::Filter f;
    // Lowercase v2 still finds V2's rows. The three rows are the add, the void and the unvoid,
    // oldest first; the refused attempts left none.
    f.receiptNO = u"v2"_s;
    const auto rows = Audit::list(f, &error);
    QVERIFY(rows);
    QCOMPARE(rows->size(), 3);
    QCOMPARE(rows->at(1).Action, Audit::Action::receiptVoid());
    QCOMPARE(rows->at(1).Reason, u"学生退课"_s);
    // ReceiptDay comes from the receipt's own date, not from the day the void was made.
    QCOMPARE(rows->at(1).ReceiptDay, u"2026-03-05"_s);
    // Before and After are JSON text of the whole receipt, lines included.
    const QJsonObject before = QJsonDocument::fromJson(rows->at(1).Before.toUtf8()).object();
    const QJsonObject after = QJsonDocument::fromJson(rows->at(1).After.toUtf8()).object();
    QCOMPARE(before.value(u"Voided"_s).toString(), u"0"_s);
    QCOMPARE(after.value(u"Voided"_s).toString(), u"1"_s);
    QCOMPARE(after.value(u"lines"_s).toArray().size(), 1);
    QCOMPARE(rows->at(2).Action, Audit::Action::receiptUnvoid());
    QCOMPARE(rows->at(2).Reason, u"误操作"_s);
}

void TestAudit::voidIsForAdministrators()
{
    QVERIFY(ReceiptStore::saveNew(draft(u"V3"_s)).ok);
    const qint64 rows = logRows();
    QString error;
    // A clerk holds powerUser. Void, delete and delete-all are all refused for it, whatever the
    // reason.
    const CurrentUser clerk = user(u"clerk"_s, powerUser());
    QVERIFY(!ReceiptStore::voidReceipt(u"V3"_s, u"原因"_s, clerk, &error));
    QVERIFY(error.contains(u"只有管理员"_s));
    QVERIFY(!ReceiptStore::deleteReceipt(u"V3"_s, u"原因"_s, clerk, &error));
    QVERIFY(!ReceiptStore::deleteAll(u"原因"_s, clerk, &error));
    // Nobody logged in is no administrator either, whoever calls.
    QVERIFY(!ReceiptStore::voidReceipt(u"V3"_s, u"原因"_s, CurrentUser(), &error));
    QCOMPARE(error, u"只有管理员才能作废收据。"_s);
    QVERIFY(!ReceiptStore::deleteReceipt(u"V3"_s, u"原因"_s, CurrentUser(), &error));
    // Numbering and restore take no user argument, so the clerk is made the logged-in user for
    // them.
    currentUser() = clerk;
    // Read before the refused save, to show that the start number does not move.
    const QString running = GetReceiptBeginNum();
    QVERIFY(!SaveReceiptNumbering(u"NO"_s, false, u"0100"_s, &error));
    QCOMPARE(error, u"只有管理员才能修改收据编号设置。"_s);
    QCOMPARE(GetReceiptBeginNum(), running);
    // The error is the administrator message rather than a missing-file one, so the role is
    // checked before the path is looked at.
    QVERIFY(!Maintenance::restoreWithSafetyCopy(u"/nowhere.bak"_s, m_data.path(), nullptr, &error));
    QCOMPARE(error, u"只有管理员才能还原数据。"_s);
    // V3 is still the only receipt, and no refusal wrote a log row.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain"_s), 1);
    QCOMPARE(logRows(), rows);
    // Deleting asks for a reason too.
    QVERIFY(!ReceiptStore::deleteReceipt(u"V3"_s, u" "_s, CurrentUser(), &error));
    // The empty user with a blank reason gets the reason message, so deleteReceipt checks the
    // reason before the role.
    QVERIFY(error.contains(u"请填写删除收据的原因"_s));
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain"_s), 1);
}

void TestAudit::voidReceiptKeepsOutOfStatistics()
{
    // S1 (100.00 cash) is voided below. What still counts is S2 at 40.00 by 微信 and S3 at 7.50
    // cash.
    QVERIFY(ReceiptStore::saveNew(draft(u"S1"_s, u"100.00"_s, u"现金"_s)).ok);
    QVERIFY(ReceiptStore::saveNew(draft(u"S2"_s, u"40.00"_s, u"微信"_s)).ok);
    QVERIFY(ReceiptStore::saveNew(draft(u"S3"_s, u"7.50"_s, u"现金"_s)).ok);
    QString error;
    QVERIFY(ReceiptStore::voidReceipt(u"S1"_s, u"重开"_s, currentUser(), &error));

    StatConditions all;
    ReceiptStatModel receipts;
    QVERIFY2(receipts.run(all, &error), qPrintable(error));
    // Two receipts, 40.00 + 7.50 = 47.50, which is Fen(4750) in hundredths.
    QCOMPARE(receipts.receiptCount(), 2);
    QCOMPARE(receipts.total(), Fen(4750));
    SaleStatModel sales;
    QVERIFY2(sales.run(all, &error), qPrintable(error));
    QCOMPARE(sales.total(), Fen(4750));
    const auto byPay = Statistics::totalsByPayType(all, &error);
    QVERIFY(byPay);
    // By pay type, cash is only 7.50 because the voided 100.00 is left out, and 微信 is 40.00.
    for (const StatPoint &p : *byPay)
        QCOMPARE(p.amount, p.label == u"现金"_s ? Fen(750) : Fen(4000));
    bool byMonth = false;
    const auto byDay = Statistics::totalsByPeriod(all, &byMonth, &error);
    // All three receipts share 2026-03-05, so there is exactly one period.
    QVERIFY(byDay && byDay->size() == 1);
    QCOMPARE(byDay->first().amount, Fen(4750));
}

void TestAudit::everyActionLeavesOneRow()
{
    QString error;
    // True when the log grew by exactly one row and the newest row, as a one-row list gives it,
    // carries the given action.
    auto expectOne = [](qint64 before, const QString &action) {
        if (logRows() != before + 1)
            return false;
        Audit::Filter f;
        f.limit = 1;
        const auto last = Audit::list(f, nullptr);
        return last && last->size() == 1 && last->first().Action == action;
    };
    qint64 n = logRows();
    QVERIFY(ReceiptStore::saveNew(draft(u"A1"_s)).ok);
    QVERIFY(expectOne(n, Audit::Action::receiptAdd()));
    n = logRows();
    QVERIFY(ReceiptStore::saveEdit(u"A1"_s, draft(u"A1"_s, u"30.00"_s)).ok);
    QVERIFY(expectOne(n, Audit::Action::receiptEdit()));
    n = logRows();
    QVERIFY(ReceiptStore::voidReceipt(u"A1"_s, u"原因"_s, currentUser(), &error));
    QVERIFY(expectOne(n, Audit::Action::receiptVoid()));
    n = logRows();
    QVERIFY(ReceiptStore::unvoidReceipt(u"A1"_s, u"原因"_s, currentUser(), &error));
    QVERIFY(expectOne(n, Audit::Action::receiptUnvoid()));
    n = logRows();
    QVERIFY(ReceiptStore::deleteReceipt(u"A1"_s, u"原因"_s, currentUser(), &error));
    QVERIFY(expectOne(n, Audit::Action::receiptDelete()));
    QVERIFY(ReceiptStore::saveNew(draft(u"A2"_s)).ok);
    n = logRows();
    QVERIFY(ReceiptStore::deleteAll(u"清理"_s, currentUser(), &error));
    // Deleting all receipts is logged under the same receiptDelete action as deleting one.
    QVERIFY(expectOne(n, Audit::Action::receiptDelete()));

    n = logRows();
    // The fields are name, real name, password and its repeat, power and status.
    Users::UserInput in{u"clerk9"_s, u"店员九"_s, u"pw"_s, u"pw"_s, powerUser(), statusValid()};
    QVERIFY(Users::AddUser(in, currentUser()).ok);
    QVERIFY(expectOne(n, Audit::Action::userAdd()));
    // The new account's ID, read back to address the update and the delete.
    const QString id = QString::number(scalar(u"SELECT ID FROM tb_User WHERE UserName = 'clerk9'"_s));
    n = logRows();
    in.RealName = u"店员九号"_s;
    QVERIFY(Users::UpdateUser(id, in, currentUser()).ok);
    QVERIFY(expectOne(n, Audit::Action::userEdit()));
    // Never the password or its hash.
    QVERIFY(!Audit::list({}, nullptr)->last().After.contains(u"PWD"_s));
    n = logRows();
    QVERIFY(Users::DeleteUser(id, currentUser()).ok);
    QVERIFY(expectOne(n, Audit::Action::userDelete()));
    // A refused account change leaves no row.
    n = logRows();
    // An empty user name is refused, and the refusal writes nothing.
    QVERIFY(!Users::AddUser({u""_s, u"x"_s, u""_s, u""_s, powerUser(), statusValid()}, currentUser()).ok);
    QCOMPARE(logRows(), n);

    n = logRows();
    // init set the start to 0001, so 0100 is a change. Saving 0100 again is not.
    QVERIFY(SaveReceiptNumbering(u"NO"_s, false, u"0100"_s, &error));
    QVERIFY(expectOne(n, Audit::Action::numbering()));
    n = logRows();
    QVERIFY(SaveReceiptNumbering(u"NO"_s, false, u"0100"_s, &error)); // nothing changed
    QCOMPARE(logRows(), n);

    // A header row followed by two students.
    Import::Cells cells = {{u"学生编号"_s, u"学生姓名"_s}, {u"X1"_s, u"李四"_s}, {u"X2"_s, u"王五"_s}};
    const auto plan = Import::plan(Import::Kind::Students, cells, &error);
    QVERIFY(plan);
    n = logRows();
    // Both students come in under a single import row.
    QVERIFY(Import::apply(*plan, &error));
    QVERIFY(expectOne(n, Audit::Action::import()));

    // A restore brings the backup's own log; the restore is the newest row of it.
    const QString backup = Backup::BackupDatabase(m_data.path(u"bak"_s), QDateTime::currentDateTime(), &error);
    QVERIFY2(!backup.isEmpty(), qPrintable(error));
    // The log as the backup holds it. After the restore there must be exactly one row more, the
    // restore's own.
    const qint64 inBackup = logRows();
    QVERIFY(ReceiptStore::saveNew(draft(u"A3"_s)).ok);
    // A3 was stored after the backup, so restoring the backup would take A3 away.
    QCOMPARE(Backup::receiptsRemovedBy(backup, &error), std::optional<QStringList>(QStringList{u"A3"_s}));
    QVERIFY2(Backup::RestoreDatabase(backup, &error), qPrintable(error));
    QVERIFY(expectOne(inBackup, Audit::Action::restore()));
    // The row names the receipts the restore took away.
    Audit::Filter restores;
    restores.action = Audit::Action::restore();
    // Takes the newest restore row; its Before holds the removed receipts' count and numbers.
    const QJsonObject removed = QJsonDocument::fromJson(Audit::list(restores, &error)->constLast().Before.toUtf8())
                                    .object()
                                    .value(u"removedReceipts"_s)
                                    .toObject();
    QCOMPARE(removed.value(u"count"_s).toInt(), 1);
    QCOMPARE(removed.value(u"numbers"_s).toArray(), QJsonArray{u"A3"_s});
    // The chain still verifies after the log was swapped for the backup's and extended.
    QVERIFY(Audit::verify(&error)->ok);
}

void TestAudit::listChangesLogged()
{
    // The newest log row, or a default Entry when listing fails, which no comparison below
    // accepts.
    auto last = [] {
        Audit::Filter f;
        f.limit = 1;
        return Audit::list(f, nullptr).value_or(QList<Audit::Entry>{}).value(0);
    };
    auto json = [](const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); };
    auto field = [&json](const QString &text, const QString &name) { return json(text).value(name).toString(); };
    QString error;

    // A catalogue name added, renamed and deleted: the table, the row and the name before and after.
    const qint64 n = logRows();
    // The name is stored trimmed.
    const WriteResult pay = Catalogue::add(u"tb_PayType"_s, u" 现金 "_s);
    QVERIFY(pay.ok);
    Audit::Entry e = last();
    QCOMPARE(e.Action, Audit::Action::catalogueAdd());
    QCOMPARE(e.UserName, u"admin"_s);
    QCOMPARE(e.Subject, u"tb_PayType"_s);
    QVERIFY(e.Before.isEmpty());
    QCOMPARE(field(e.After, u"Name"_s), u"现金"_s);
    // The ID in the row matches the one the add returned.
    QCOMPARE(json(e.After).value(u"ID"_s).toInteger(), pay.id);
    QVERIFY(Catalogue::rename(u"tb_PayType"_s, pay.id, u"微信"_s).ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::catalogueEdit());
    QCOMPARE(field(e.Before, u"Name"_s), u"现金"_s);
    QCOMPARE(field(e.After, u"Name"_s), u"微信"_s);
    QVERIFY(Catalogue::remove(u"tb_PayType"_s, pay.id).ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::catalogueDelete());
    QCOMPARE(field(e.Before, u"Name"_s), u"微信"_s);
    QVERIFY(e.After.isEmpty());

    // A charge item: the price change is in the row.
    const WriteResult item = Products::add({QString(), u"A01"_s, u"钢琴课"_s, u"节"_s, u"25"_s, QString()});
    QVERIFY(item.ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::productAdd());
    QCOMPARE(e.Subject, u"钢琴课"_s);
    QCOMPARE(field(e.After, u"Price"_s), u"25.00"_s);
    QVERIFY(Products::update(item.id, {QString(), u"A01"_s, u"钢琴课"_s, u"节"_s, u"30"_s, QString()}).ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::productEdit());
    QCOMPARE(field(e.Before, u"Price"_s), u"25.00"_s);
    QCOMPARE(field(e.After, u"Price"_s), u"30.00"_s);
    QVERIFY(Products::remove(item.id).ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::productDelete());
    QCOMPARE(field(e.Before, u"Price"_s), u"30.00"_s);

    // A student.
    TStudent s;
    s.StudentNO = u"S0050"_s;
    s.StudentName = u"周思远"_s;
    const WriteResult student = Students::add(s);
    QVERIFY(student.ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::studentAdd());
    // A student's Subject joins the number and the name.
    QCOMPARE(e.Subject, u"S0050 周思远"_s);
    QCOMPARE(field(e.After, u"StudentNO"_s), u"S0050"_s);
    s.Address = u"人民路 1 号"_s;
    QVERIFY(Students::update(student.id, s).ok);
    e = last();
    QCOMPARE(e.Action, Audit::Action::studentEdit());
    QCOMPARE(field(e.Before, u"Address"_s), QString());
    QCOMPARE(field(e.After, u"Address"_s), u"人民路 1 号"_s);
    QVERIFY(Students::remove(student.id).ok);
    QCOMPARE(last().Action, Audit::Action::studentDelete());

    // The print settings row; saving it unchanged writes nothing.
    TPrintSetting print = *PrintSettings::load(&error);
    const QString oldTitle = print.ReceiptTitle;
    print.ReceiptTitle = u"新星培训学校收据"_s;
    QVERIFY2(PrintSettings::save(print, &error), qPrintable(error));
    e = last();
    QCOMPARE(e.Action, Audit::Action::printSettings());
    QCOMPARE(field(e.Before, u"ReceiptTitle"_s), oldTitle);
    QCOMPARE(field(e.After, u"ReceiptTitle"_s), u"新星培训学校收据"_s);
    QCOMPARE(PrintSettings::load()->ReceiptTitle, u"新星培训学校收据"_s);
    // Ten rows so far: three each for the catalogue name, the item and the student, and one for
    // the print settings.
    QCOMPARE(logRows(), n + 10);
    // An unchanged save adds no row.
    QVERIFY(PrintSettings::save(print, &error));
    QCOMPARE(logRows(), n + 10);

    // Refused changes leave no row.
    QVERIFY(!Catalogue::add(u"tb_PayType"_s, u"现\t金"_s).ok);
    // Besides the tab in a name above, an item without a name and a student already removed are
    // refused too.
    QVERIFY(!Products::add({QString(), u"A02"_s, QString(), u"节"_s, u"5"_s, QString()}).ok);
    QVERIFY(!Students::remove(student.id).ok);
    QCOMPARE(logRows(), n + 10);
    QVERIFY(Audit::verify(&error)->ok);

    // The command line's changes are logged as the windows' are.
    const QStringList dir = {u"--data-dir"_s, m_data.path()};
    // Each command runs as a process of its own, with no --user.
    QCOMPARE(runCli(dir + QStringList{u"catalogue"_s, u"add"_s, u"PayType"_s, u"支付宝"_s}).exitCode, 0);
    QCOMPARE(runCli(dir + QStringList{u"item"_s, u"add"_s, u"--name"_s, u"画画课"_s, u"--price"_s, u"80"_s}).exitCode,
             0);
    QCOMPARE(runCli(dir + QStringList{u"student"_s, u"add"_s, u"--StudentName"_s, u"李四"_s}).exitCode, 0);
    const auto rows = Audit::list({}, &error);
    // Thirteen: the ten above and one per command.
    QVERIFY(rows && rows->size() == n + 13);
    const QStringList actions = {Audit::Action::catalogueAdd(), Audit::Action::productAdd(),
                                 Audit::Action::studentAdd()};
    for (int i = 0; i < 3; ++i) {
        // The unfiltered list is oldest first, so the command rows sit at n + 10 onwards. Without
        // an account they are logged under the program's name.
        QCOMPARE(rows->at(int(n) + 10 + i).Action, actions.at(i));
        QVERIFY(rows->at(int(n) + 10 + i).UserName.startsWith(u"lirvane-cli"_s));
    }
}

void TestAudit::appendOutsideTransactionRefused()
{
    QString error;
    Audit::Change c;
    c.action = Audit::Action::receiptAdd();
    // No transaction is open here, so append refuses and nothing is written.
    QVERIFY(!Audit::append(c, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(logRows(), 0);
    // A change that fails after its row was written takes the row with it.
    QVERIFY(ReceiptStore::saveNew(draft(u"T1"_s)).ok);
    // Refuse makes the taken number fail the save, and its log row is rolled back with it. Only
    // T1's add row remains.
    const SaveResult clash = ReceiptStore::saveNew(draft(u"T1"_s), ReceiptStore::TakenNumber::Refuse);
    QVERIFY(!clash.ok);
    QCOMPARE(logRows(), 1);
}

void TestAudit::failedRestoreUndone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("the upgrade fails") << u"upgrade"_s;
    QTest::newRow("the log row fails") << u"log"_s;
}

void TestAudit::failedRestoreUndone()
{
    // A backup that restores, but whose upgrade or log row then fails: the data the restore
    // replaced comes back before the failure is reported.
    QFETCH(QString, fault);
    // On the server the faults are planted with psql, and on SQLite with the sqlite3 tool.
    const bool server = Database::instance().dialect().kind() == Dialect::PostgreSQL;
    QVERIFY(ReceiptStore::saveNew(draft(u"F1"_s)).ok);
    // The fault goes into the backup: a log that refuses every row, or a schema version
    // behind its tables (3: the step to 4 adds columns that are there, so it fails).
    const QString refuseLog = server
        ? u"CREATE FUNCTION refuse_log() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no log'; "
          "END $$; CREATE TRIGGER refuse_log BEFORE INSERT ON tb_AuditLog FOR EACH ROW EXECUTE FUNCTION refuse_log()"_s
        : u"CREATE TRIGGER refuse_log BEFORE INSERT ON tb_AuditLog BEGIN SELECT RAISE(ABORT, 'no log'); END"_s;
    // The log fault goes into the live database before the backup, so the backup carries it. On
    // the server the schema version is set to 3 the same way.
    if (fault == u"log"_s)
        QVERIFY(sqliteTool(refuseLog));
    else if (server)
        QVERIFY(sqliteTool(u"UPDATE lirvane_schema SET version = 3"_s));
    // Each fault backs up into its own folder.
    const QString folder = m_data.path(u"failed-"_s + fault);
    QString error;
    const QString backup = Backup::BackupDatabase(folder, QDateTime::currentDateTime().addSecs(-60), &error);
    QVERIFY2(!backup.isEmpty(), qPrintable(error));
    // The live database is put right after the backup: the trigger dropped, or the server's
    // version set back to current. On SQLite, the backup file itself is given user_version 3
    // instead.
    if (fault == u"log"_s) {
        QVERIFY(sqliteTool(server ? u"DROP TRIGGER refuse_log ON tb_AuditLog; DROP FUNCTION refuse_log()"_s
                                  : u"DROP TRIGGER refuse_log"_s));
    } else if (server) {
        QVERIFY(sqliteTool(u"UPDATE lirvane_schema SET version = %1"_s.arg(Schema::currentVersion())));
    } else {
        QProcess p;
        p.start(u"sqlite3"_s, {backup, u"PRAGMA user_version = 3"_s});
        QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
    }
    // Stored after the backup, so the restore would remove it. It must survive the failed restore.
    QVERIFY(ReceiptStore::saveNew(draft(u"F2"_s)).ok);
    const qint64 rows = logRows();

    QString safety;
    // The restore fails, yet still reports the safety copy it made first.
    QVERIFY(!Maintenance::restoreWithSafetyCopy(backup, folder, &safety, &error));
    QVERIFY2(error.contains(u"数据已恢复为还原前的状态"_s), qPrintable(error));
    QVERIFY(!safety.isEmpty());
    // The receipt stored after the backup is there, the log as it was, the schema current.
    QCOMPARE(scalar(u"SELECT count(*) FROM tb_ReceiptMain WHERE ReceiptNO = 'F2'"_s), 1);
    QCOMPARE(logRows(), rows);
    QVERIFY(Audit::verify(&error)->ok);
    QCOMPARE(Schema::storedVersion(), Schema::currentVersion());
    // A new receipt still saves, so the refusing trigger is not left behind.
    QVERIFY(ReceiptStore::saveNew(draft(u"F3"_s)).ok);
}

void TestAudit::verifyFindsTampering_data()
{
    QTest::addColumn<QString>("sql"); // run with the sqlite3 tool on the third row
    QTest::addColumn<qint64>("brokenSeq");
    QTest::addColumn<QString>("message");

    // With nothing changed, verification passes with brokenSeq 0. The empty message is contained
    // in any reason.
    QTest::newRow("untouched") << QString() << qint64(0) << QString();
    // The test writes five rows. H1, H2 and H3 are added as Seq 1 to 3, then come the void of H2
    // and the delete of H3. So Seq 3 is H3's add row.
    QTest::newRow("reason changed") << u"UPDATE tb_AuditLog SET Reason = '无' WHERE Seq = 3"_s << qint64(3)
                                    << u"被改动"_s;
    // Writing a new hash does not hide the change: the row is reported at Seq 3 all the same.
    QTest::newRow("row and hash changed")
        << u"UPDATE tb_AuditLog SET UserName = 'x', Hash = 'ab' WHERE Seq = 3"_s << qint64(3) << u"被改动"_s;
    // A removed row is found at the row after it, whose link back no longer fits. Removing Seq 1
    // therefore shows at Seq 2.
    QTest::newRow("row removed") << u"DELETE FROM tb_AuditLog WHERE Seq = 3"_s << qint64(4) << u"被删除"_s;
    QTest::newRow("first row removed") << u"DELETE FROM tb_AuditLog WHERE Seq = 1"_s << qint64(2) << u"被删除"_s;
}

void TestAudit::verifyFindsTampering()
{
    QFETCH(QString, sql);
    QFETCH(qint64, brokenSeq);
    QFETCH(QString, message);
    QString error;
    for (const QString &no : {u"H1"_s, u"H2"_s, u"H3"_s})
        QVERIFY(ReceiptStore::saveNew(draft(no)).ok);
    QVERIFY(ReceiptStore::voidReceipt(u"H2"_s, u"原因"_s, currentUser(), &error));
    QVERIFY(ReceiptStore::deleteReceipt(u"H3"_s, u"原因"_s, currentUser(), &error));
    // Untouched, the chain verifies before any change is made.
    QVERIFY(Audit::verify(&error)->ok);
    if (!sql.isEmpty())
        QVERIFY(sqliteTool(sql));

    const auto v = Audit::verify(&error);
    // v is present when the check could run at all; ok then tells whether the chain held.
    QVERIFY2(v, qPrintable(error));
    QCOMPARE(v->ok, sql.isEmpty());
    QCOMPARE(v->brokenSeq, brokenSeq);
    QVERIFY2(v->reason.contains(message), qPrintable(v->reason));

    // The command line's verify exits 1 and names the same row as 第 N 条.
    const CliRun cli = runCli({u"--data-dir"_s, m_data.path(), u"audit"_s, u"verify"_s});
    QCOMPARE(cli.exitCode, sql.isEmpty() ? 0 : 1);
    if (!sql.isEmpty())
        QVERIFY2(cli.err.contains(u"第 %1 条"_s.arg(brokenSeq)), qPrintable(cli.err));
}

void TestAudit::commandLine()
{
    QVERIFY(ReceiptStore::saveNew(draft(u"C1"_s)).ok);
    // An empty LIRVANE_PASSWORD; the successful void below shows that admin logs in with it.
    qputenv("LIRVANE_PASSWORD", "");
    const QStringList dir = {u"--data-dir"_s, m_data.path(), u"--user"_s, u"admin"_s};
    CliRun r = runCli(dir + QStringList{u"receipt"_s, u"void"_s, u"C1"_s});
    // Without --reason the void is refused with the same message as ReceiptStore gives.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"请填写作废收据的原因"_s), qPrintable(r.err));
    r = runCli(dir + QStringList{u"receipt"_s, u"void"_s, u"C1"_s, u"--reason"_s, u"重复收费"_s});
    QCOMPARE(r.exitCode, 0);

    r = runCli(dir + QStringList{u"receipt"_s, u"list"_s, u"--format"_s, u"json"_s});
    QCOMPARE(r.exitCode, 0);
    // JSON output gives Voided as a boolean. The first listed receipt is C1, the only one.
    const QJsonObject listed = QJsonDocument::fromJson(r.out.toUtf8()).array().first().toObject();
    QCOMPARE(listed.value(u"Voided"_s).toBool(), true);
    QCOMPARE(listed.value(u"VoidReason"_s).toString(), u"重复收费"_s);
    r = runCli(dir + QStringList{u"receipt"_s, u"list"_s});
    const QStringList tsv = r.out.split(u'\n');
    // The default output is tab-separated with a header row, and the void columns come last.
    QVERIFY(tsv.first().endsWith(u"\tRemark\tVoided\tVoidReason"_s));
    QVERIFY(tsv.at(1).endsWith(u"\t1\t重复收费"_s));

    r = runCli(dir + QStringList{u"audit"_s, u"list"_s, u"--action"_s, Audit::Action::receiptVoid(), u"--format"_s,
                                 u"json"_s});
    QCOMPARE(r.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()[u"ReceiptNO"_s].toString(), u"C1"_s);
    // The log names the account and the program together.
    QVERIFY2(rows.first()[u"UserName"_s].toString().startsWith(u"admin (lirvane-cli, "_s),
             qPrintable(rows.first()[u"UserName"_s].toString()));
    // In JSON output, After is an object rather than text.
    QCOMPARE(rows.first()[u"After"_s][u"Voided"_s].toString(), u"1"_s);
    // Month 13 is refused with exit code 1.
    r = runCli(dir + QStringList{u"audit"_s, u"list"_s, u"--date"_s, u"2026-13-01"_s});
    QCOMPARE(r.exitCode, 1);

    r = runCli(dir + QStringList{u"receipt"_s, u"unvoid"_s, u"C1"_s, u"--reason"_s, u"弄错了"_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(ReceiptStore::load(u"C1"_s)->value(u"Voided"_s), u"0"_s);
}

namespace {

// Adds an account for the command-line tests; false when it could not be.
bool addAccount(const QString &name, const QString &password, const QString &power, const QString &status)
{
    // The account is added on behalf of an admin built here, not currentUser(). Its real name is
    // the name followed by 名.
    return Users::AddUser({name, name + u" 名"_s, password, password, power, status}, user(u"admin"_s, powerAdmin())).ok;
}

} // namespace

// What only an administrator may do is refused to anyone else on the command line, with
// one line saying why, and nothing changes.
void TestAudit::commandLineRefusesWithoutAdministrator_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("account"); // global options
    QTest::addColumn<QByteArray>("password");  // LIRVANE_PASSWORD; null: unset
    QTest::addColumn<QString>("message");      // a part of the refusal

    // Five commands, each tried under the six account cases below, make thirty rows.
    const QList<std::pair<const char *, QStringList>> commands = {
        {"void", {u"receipt"_s, u"void"_s, u"R1"_s, u"--reason"_s, u"重复"_s}},
        {"unvoid", {u"receipt"_s, u"unvoid"_s, u"R1"_s, u"--reason"_s, u"重复"_s}},
        {"restore", {u"restore"_s, u"/nowhere.bak"_s}},
        {"numbering", {u"config"_s, u"set"_s, u"main"_s, u"ReceiptNOBeginNum"_s, u"0500"_s}},
        {"close", {u"close-day"_s, u"--date"_s, u"2026-03-05"_s, u"--confirm"_s}},
    };
    const QStringList clerk = {u"--user"_s, u"clerk"_s};
    for (const auto &[name, command] : commands) {
        const QByteArray n = name;
        // No --user at all is refused before any password is looked at.
        QTest::newRow(n + " no account") << command << QStringList() << QByteArray("pw") << u"--user NAME"_s;
        // A null QByteArray means the variable is unset, which is not the same as empty.
        QTest::newRow(n + " no password") << command << QStringList{u"--user"_s, u"boss"_s} << QByteArray()
                                          << u"no password"_s;
        QTest::newRow(n + " wrong password") << command << QStringList{u"--user"_s, u"boss"_s}
                                             << QByteArray("guess") << u"wrong user name or password"_s;
        // --user=NAME is read as well as --user NAME. An unknown account gets the same message as
        // a wrong password.
        QTest::newRow(n + " unknown account") << command << QStringList{u"--user=nobody"_s} << QByteArray("pw")
                                              << u"wrong user name or password"_s;
        QTest::newRow(n + " clerk") << command << clerk << QByteArray("pw") << u"clerk is not an administrator"_s;
        // gone is an administrator, but its status is invalid.
        QTest::newRow(n + " disabled") << command << QStringList{u"--user"_s, u"gone"_s} << QByteArray("pw")
                                       << u"disabled"_s;
    }
}

void TestAudit::commandLineRefusesWithoutAdministrator()
{
    QFETCH(QStringList, command);
    QFETCH(QStringList, account);
    QFETCH(QByteArray, password);
    QFETCH(QString, message);
    QSqlQuery q;
    // Each row rebuilds the accounts: everyone but admin is removed, then boss, clerk and gone are
    // added.
    QVERIFY(runQuery(q, u"DELETE FROM tb_User WHERE UserName <> 'admin'"_s, {}, nullptr));
    QVERIFY(addAccount(u"boss"_s, u"pw"_s, powerAdmin(), statusValid()));
    QVERIFY(addAccount(u"clerk"_s, u"pw"_s, powerUser(), statusValid()));
    QVERIFY(addAccount(u"gone"_s, u"pw"_s, powerAdmin(), statusInvalid()));
    QVERIFY(ReceiptStore::saveNew(draft(u"R1"_s)).ok);
    const qint64 rows = logRows();
    // Config.ini's bytes before the run, to show that the numbering command left it alone.
    const QByteArray config = testing::readBytes(m_data.path() + u"/Config.ini"_s);
    if (password.isNull())
        qunsetenv("LIRVANE_PASSWORD");
    else
        qputenv("LIRVANE_PASSWORD", password);
    const CliRun r = runCli(QStringList{u"--data-dir"_s, m_data.path()} + account + command);
    // Unset at once so later rows and tests do not inherit it.
    qunsetenv("LIRVANE_PASSWORD");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.err.count(u"lirvane-cli: "_s), 1); // one line of its own, whatever Qt says offscreen
    // Nothing changed: no new log row, R1 is not void, and Config.ini is byte for byte the same.
    QCOMPARE(logRows(), rows);
    QCOMPARE(ReceiptStore::load(u"R1"_s)->value(u"Voided"_s), u"0"_s);
    QCOMPARE(testing::readBytes(m_data.path() + u"/Config.ini"_s), config);
}

// A clerk's work goes on without an account; given one, the log names it beside the program.
void TestAudit::clerkCommandsNeedNoAccount()
{
    // No account is given and there is no password in the environment.
    qunsetenv("LIRVANE_PASSWORD");
    const QStringList dir = {u"--data-dir"_s, m_data.path()};
    // The receipt reaches the command on standard input as JSON, and Num may be a number.
    const QByteArray receipt = R"({"ReceiptNO": "K1", "lines": [{"ProductName": "钢琴课", "Num": 1, "Price": "5.00"}]})";
    CliRun r = runCli(dir + QStringList{u"receipt"_s, u"add"_s}, receipt);
    QCOMPARE(r.exitCode, 0);
    QSqlQuery q;
    QVERIFY(runQuery(q, u"DELETE FROM tb_User WHERE UserName <> 'admin'"_s, {}, nullptr));
    QVERIFY(addAccount(u"clerk"_s, u"pw"_s, powerUser(), statusValid()));
    qputenv("LIRVANE_PASSWORD", "pw");
    // The same receipt as K2, this time under the clerk's account.
    r = runCli(dir + QStringList{u"--user"_s, u"clerk"_s, u"receipt"_s, u"add"_s},
               QByteArray(receipt).replace("K1", "K2"));
    qunsetenv("LIRVANE_PASSWORD");
    QCOMPARE(r.exitCode, 0);
    const auto entries = Audit::list({}, nullptr);
    QVERIFY(entries);
    QStringList users;
    for (const Audit::Entry &e : *entries)
        if (e.Action == Audit::Action::receiptAdd())
            users.append(e.UserName);
    // The two receipt rows, oldest first. The first is under the program alone, the second under
    // the clerk and the program.
    QCOMPARE(users.size(), 2);
    QVERIFY2(users.at(0).startsWith(u"lirvane-cli"_s), qPrintable(users.at(0)));
    QVERIFY2(users.at(1).startsWith(u"clerk (lirvane-cli"_s), qPrintable(users.at(1)));
}

QTEST_GUILESS_MAIN(TestAudit)
#include "tst_audit.moc"
