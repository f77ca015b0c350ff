#include "schema.h"

#include "database.h"
#include "password.h"
#include "records.h"
#include "searchindex.h"

#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace lirvane::Schema {

namespace {

// Gives every name the dialect's text type and an empty-string default, joined by commas: {"Code",
// "Name"} becomes "Code T DEFAULT '', Name T DEFAULT ''", with T from textType().
QString textColumns(const QStringList &names)
{
    QStringList parts;
    for (const QString &n : names)
        parts.append(n + QLatin1Char(' ') + Database::instance().dialect().textType() + QStringLiteral(" DEFAULT ''"));
    return parts.join(QStringLiteral(", "));
}

// Counts down, so "TotalBig" yields TotalBig9, TotalBig8 … TotalBig1, and the columns are created
// in that order.
QStringList digitColumns(const QString &prefix)
{
    QStringList out;
    for (int i = 9; i >= 1; --i)
        out.append(prefix + QString::number(i));
    return out;
}

// The message is the driver's text followed by the failing statement in brackets; `error` may be
// null.
bool exec(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']');
    return false;
}

// Version 1: the eighteen tables, their indexes and the required first rows.
bool createV1(QString *error)
{
    const Dialect &d = Database::instance().dialect();
    QSqlQuery q(Database::instance().connection());
    QStringList statements;

    statements.append(QStringLiteral("CREATE TABLE tb_User (%1, %2)")
                          .arg(d.idColumn(),
                               textColumns({QStringLiteral("UserName"), QStringLiteral("RealName"),
                                            QStringLiteral("PWD"), QStringLiteral("Power"),
                                            QStringLiteral("Status")})));
    // Each catalogue table gets only an id and a Name text.
    for (const QString &t : catalogTables())
        statements.append(QStringLiteral("CREATE TABLE %1 (%2, Name %3 DEFAULT '')").arg(t, d.idColumn(), d.textType()));
    statements.append(QStringLiteral("CREATE TABLE tb_Product (%1, %2, Price %3 DEFAULT 0, Remark %4 DEFAULT '')")
                          .arg(d.idColumn(),
                               textColumns({QStringLiteral("Code"), QStringLiteral("ProductName"),
                                            QStringLiteral("ProductUnit")}),
                               d.moneyType(), d.textType()));
    statements.append(QStringLiteral("CREATE TABLE tb_Student (%1, %2)")
                          .arg(d.idColumn(), textColumns(TStudent::columns())));

    // The receipt's columns run: number, date, the student columns, the four role texts, then
    // Total as money, then TotalBig, TotalBig9 to TotalBig1, Remark and Tuition. Total sits
    // between two text groups, which is why there are two lists.
    QStringList mainText = {QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate")};
    mainText += TStudent::columns();
    mainText += {QStringLiteral("PayType"), QStringLiteral("Accountant"), QStringLiteral("Recheck"),
                 QStringLiteral("Cashier")};
    QStringList mainText2 = {QStringLiteral("TotalBig")};
    mainText2 += digitColumns(QStringLiteral("TotalBig"));
    mainText2 += {QStringLiteral("Remark"), QStringLiteral("Tuition")};
    statements.append(QStringLiteral("CREATE TABLE tb_ReceiptMain (%1, %2, Total %3 DEFAULT 0, %4)")
                          .arg(d.idColumn(), textColumns(mainText), d.moneyType(),
                               textColumns(mainText2)));

    QStringList detailText = {QStringLiteral("ReceiptNO"), QStringLiteral("Code"),
                              QStringLiteral("ProductName"), QStringLiteral("ProductUnit")};
    QStringList detailText2 = digitColumns(QStringLiteral("SubTotal"));
    detailText2.append(QStringLiteral("Remark"));
    // "index" is quoted because it is an SQL keyword. The detail row has one money SubTotal
    // followed later by the text columns SubTotal9 to SubTotal1.
    statements.append(QStringLiteral("CREATE TABLE tb_ReceiptDetail (%1, \"index\" INTEGER DEFAULT 0, %2, "
                                     "Num %3 DEFAULT 0, Price %4 DEFAULT 0, SubTotal %4 DEFAULT 0, %5)")
                          .arg(d.idColumn(), textColumns(detailText), d.numberType(), d.moneyType(),
                               textColumns(detailText2)));
    // Uses a plain INTEGER key rather than idColumn(): the single settings row is inserted below
    // with ID 1.
    statements.append(QStringLiteral("CREATE TABLE tb_PrintSetting (ID INTEGER PRIMARY KEY, %1)")
                          .arg(textColumns({QStringLiteral("Logo"), QStringLiteral("QRCode"),
                                            QStringLiteral("ReceiptTitle"),
                                            QStringLiteral("BottomRemark"),
                                            QStringLiteral("RightRemark")})));

    // Receipt numbers are unique without regard to letter case; the history list and the
    // day/month filters read by number and date; a saved receipt looks its student up.
    statements.append(QStringLiteral("CREATE UNIQUE INDEX ux_ReceiptMain_ReceiptNO ON tb_ReceiptMain (lower(ReceiptNO))"));
    statements.append(QStringLiteral("CREATE INDEX ix_ReceiptMain_ReceiptNO ON tb_ReceiptMain (ReceiptNO)"));
    statements.append(QStringLiteral("CREATE INDEX ix_ReceiptMain_ReceiptDate ON tb_ReceiptMain (ReceiptDate)"));
    statements.append(QStringLiteral("CREATE INDEX ix_ReceiptDetail_ReceiptNO ON tb_ReceiptDetail (ReceiptNO)"));
    statements.append(QStringLiteral("CREATE INDEX ix_Student_StudentName ON tb_Student (StudentName)"));
    statements.append(QStringLiteral("CREATE INDEX ix_Student_NOName ON tb_Student (StudentNO, StudentName)"));
    // Case-folded like the receipt number, but not unique.
    statements.append(QStringLiteral("CREATE INDEX ix_User_UserName ON tb_User (lower(UserName))"));

    // Stops at the first failing statement; migrate then returns without committing, so the step's
    // partial work is not kept.
    for (const QString &s : statements)
        if (!exec(q, s, error))
            return false;

    // The second insert runs only when the first succeeded. *error is written only on failure.
    QString err;
    // The built-in admin row stores the hash of an empty password.
    if (!runQuery(q, QStringLiteral("INSERT INTO tb_PrintSetting (ID, Logo, QRCode, ReceiptTitle, BottomRemark, RightRemark) "
                                    "VALUES (1, '', '', :title, '', '')"),
                  {{QStringLiteral("title"), QStringLiteral("收 款 收 据")}}, &err)
        || !runQuery(q, QStringLiteral("INSERT INTO tb_User (UserName, RealName, PWD, Power, Status) "
                                       "VALUES ('admin', :real, :pwd, :power, :status)"),
                     {{QStringLiteral("real"), builtInAdminRealName()},
                      {QStringLiteral("pwd"), hashPassword(QString())},
                      {QStringLiteral("power"), powerAdmin()},
                      {QStringLiteral("status"), statusValid()}},
                     &err)) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}

// A function-local static, so a callback set before migrate is the one createV3 and createV5 pass
// on; empty until set.
std::function<void(double)> &upgradeProgress()
{
    static std::function<void(double)> p;
    return p;
}

// Version 3: search through a full-text index; indexes for the usual sorts.
bool createV3(QString *error)
{
    // The fill of the SQLite index reports 0 to 0.8 by chunks of rows and 1.0 once the index is
    // optimised.
    return ReceiptSearch::createFullTextIndex(error, upgradeProgress());
}

// Version 4: voiding with a reason, the print count, and the operation log.
bool createV4(QString *error)
{
    const Dialect &d = Database::instance().dialect();
    QSqlQuery q(Database::instance().connection());
    // Added columns take their defaults on existing receipts: not voided, printed zero times,
    // empty texts.
    const QStringList statements = {
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN Voided INTEGER DEFAULT 0"),
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN VoidReason TEXT DEFAULT ''"),
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN VoidTime TEXT DEFAULT ''"),
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN VoidUser TEXT DEFAULT ''"),
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN PrintCount INTEGER DEFAULT 0"),
        QStringLiteral("CREATE TABLE tb_AuditLog (%1, Seq INTEGER DEFAULT 0, %2, BeforeJson TEXT DEFAULT '', "
                       "AfterJson TEXT DEFAULT '', PrevHash TEXT DEFAULT '', Hash TEXT DEFAULT '')")
            .arg(d.idColumn(),
                 textColumns({QStringLiteral("LogTime"), QStringLiteral("UserName"), QStringLiteral("Machine"),
                              QStringLiteral("Action"), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDay"),
                              QStringLiteral("Subject"), QStringLiteral("Reason")})),
        QStringLiteral("CREATE INDEX ix_AuditLog_LogTime ON tb_AuditLog (LogTime)"),
        QStringLiteral("CREATE INDEX ix_AuditLog_ReceiptDay ON tb_AuditLog (ReceiptDay)"),
        QStringLiteral("CREATE INDEX ix_AuditLog_Action ON tb_AuditLog (Action, Subject)"),
    };
    for (const QString &s : statements)
        if (!exec(q, s, error))
            return false;
    return true;
}

// Version 5: the history search finds a receipt by its total too.
bool createV5(QString *error)
{
    // Returns at once, reporting 1.0, when the current index or trigger already mentions Total or
    // the server has no trigram index. Otherwise it drops the old indexes and builds them again.
    return ReceiptSearch::rebuildFullTextIndex(error, upgradeProgress());
}

// Version 6: refunds as receipts of their own, linked to what they pay back, and numbered
// day closes (Z numbers) with their running total and the log hash they anchor.
bool createV6(QString *error)
{
    const Dialect &d = Database::instance().dialect();
    QSqlQuery q(Database::instance().connection());
    // The type with its default, used for every %2 (text) and %3 (money) below.
    const QString text = d.textType() + QStringLiteral(" DEFAULT ''");
    const QString money = d.moneyType() + QStringLiteral(" DEFAULT 0");
    const QStringList statements = {
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN RefundOf %1").arg(text),
        QStringLiteral("ALTER TABLE tb_ReceiptMain ADD COLUMN RefundReason %1").arg(text),
        QStringLiteral("ALTER TABLE tb_ReceiptDetail ADD COLUMN RefundLine INTEGER DEFAULT 0"),
        QStringLiteral("CREATE INDEX ix_ReceiptMain_RefundOf ON tb_ReceiptMain (RefundOf)"),
        QStringLiteral("CREATE TABLE tb_DayClose (%1, Z INTEGER NOT NULL, CloseDay %2, Cashier %2, "
                       "ClosedAt %2, ClosedBy %2, FirstNO %2, LastNO %2, ReceiptCount INTEGER DEFAULT 0, "
                       "Total %3, RefundCount INTEGER DEFAULT 0, RefundTotal %3, VoidCount INTEGER DEFAULT 0, "
                       "ReprintCount INTEGER DEFAULT 0, GapCount INTEGER DEFAULT 0, GrandTotal %3, "
                       "LogSeq INTEGER DEFAULT 0, LogHash %2, Record TEXT DEFAULT '')")
            .arg(d.idColumn(), text, money),
        QStringLiteral("CREATE UNIQUE INDEX ux_DayClose_Z ON tb_DayClose (Z)"),
        QStringLiteral("CREATE INDEX ix_DayClose_CloseDay ON tb_DayClose (CloseDay, Cashier)"),
    };
    for (const QString &s : statements)
        if (!exec(q, s, error))
            return false;
    return true;
}

// Version 7: what students owe: charges with their lines (each with its discount and what
// receipts paid on it), instalments, and the charge line a receipt line pays.
bool createV7(QString *error)
{
    const Dialect &d = Database::instance().dialect();
    QSqlQuery q(Database::instance().connection());
    const QString text = d.textType() + QStringLiteral(" DEFAULT ''");
    const QString money = d.moneyType() + QStringLiteral(" DEFAULT 0");
    // StudentID and ChargeID are NOT NULL with no default, so every insert must name them.
    const QStringList statements = {
        QStringLiteral("CREATE TABLE tb_Charge (%1, StudentID BIGINT NOT NULL, StudentNO %2, StudentName %2, "
                       "CreatedAt %2, CreatedBy %2, Remark %2, Cancelled INTEGER DEFAULT 0, CancelReason %2, "
                       "CancelledAt %2, CancelledBy %2)")
            .arg(d.idColumn(), text),
        QStringLiteral("CREATE INDEX ix_Charge_StudentID ON tb_Charge (StudentID)"),
        QStringLiteral("CREATE TABLE tb_ChargeLine (%1, ChargeID BIGINT NOT NULL, \"index\" INTEGER DEFAULT 0, "
                       "Code %2, ProductName %2, ProductUnit %2, Num %4 DEFAULT 0, Price %3, Gross %3, "
                       "Discount %3, DiscountText %2, DiscountReason %2, Paid %3)")
            .arg(d.idColumn(), text, money, d.numberType()),
        QStringLiteral("CREATE INDEX ix_ChargeLine_ChargeID ON tb_ChargeLine (ChargeID)"),
        QStringLiteral("CREATE TABLE tb_ChargeInstalment (%1, ChargeID BIGINT NOT NULL, \"index\" INTEGER DEFAULT 0, "
                       "DueDate %2, Amount %3)")
            .arg(d.idColumn(), text, money),
        QStringLiteral("CREATE INDEX ix_ChargeInstalment_ChargeID ON tb_ChargeInstalment (ChargeID, DueDate)"),
        QStringLiteral("ALTER TABLE tb_ReceiptDetail ADD COLUMN ChargeLine BIGINT DEFAULT 0"),
        QStringLiteral("CREATE INDEX ix_ReceiptDetail_ChargeLine ON tb_ReceiptDetail (ChargeLine)"),
    };
    for (const QString &s : statements)
        if (!exec(q, s, error))
            return false;
    return true;
}

// Version 8: the server's gram index and sort indexes (nothing on SQLite, whose full-text
// index serves every length of text and whose indexes hold missing values first).
bool createV8(QString *error)
{
    // True without doing anything when the database is not PostgreSQL.
    return ReceiptSearch::createServerIndexes(error);
}

using Step = std::function<bool(QString *)>;

const QList<Step> &steps()
{
    // A step's index is the version it starts from: index 0 creates version 1, and index 1
    // (ReceiptSearch::createIndex) brings 1 to 2. Appending a step raises currentVersion().
    // Reordering or removing steps would make stored databases skip or repeat work.
    static const QList<Step> s = {createV1, ReceiptSearch::createIndex, createV3, createV4, createV5,
                                     createV6, createV7, createV8};
    return s;
}

// Runs inside the step's transaction, so the number is stored together with the step's changes or
// not at all.
bool setStoredVersion(int v, QString *error)
{
    QSqlQuery q(Database::instance().connection());
    if (Database::instance().dialect().kind() == Dialect::SQLite)
        return exec(q, QStringLiteral("PRAGMA user_version = %1").arg(v), error);
    // Made once: IF NOT EXISTS would have the server send a notice at every later step.
    if (!exec(q, QStringLiteral("SELECT to_regclass('lirvane_schema') IS NOT NULL"), error) || !q.next())
        return false;
    const bool made = q.value(0).toBool();
    // Releases the check's result before the same query object runs the next statements.
    q.finish();
    // The table is created only when missing, then emptied and given the single row `v`, so
    // storedVersion's max(version) reads exactly `v`.
    return (made || exec(q, QStringLiteral("CREATE TABLE lirvane_schema (version INTEGER)"), error))
        && exec(q, QStringLiteral("DELETE FROM lirvane_schema"), error)
        && exec(q, QStringLiteral("INSERT INTO lirvane_schema (version) VALUES (%1)").arg(v), error);
}

} // namespace

const QStringList &catalogTables()
{
    static const QStringList t = {
        QStringLiteral("tb_School"),     QStringLiteral("tb_Grade"),      QStringLiteral("tb_Major"),
        QStringLiteral("tb_Teacher"),    QStringLiteral("tb_Classtime"),  QStringLiteral("tb_Classroom"),
        QStringLiteral("tb_PayType"),    QStringLiteral("tb_Accountant"), QStringLiteral("tb_ReCheck"),
        QStringLiteral("tb_Cashier"),    QStringLiteral("tb_Remark"),     QStringLiteral("tb_ProductUnit")};
    return t;
}

// Built once by a lambda that runs immediately: six fixed tables followed by the twelve catalogue
// ones, eighteen in all, the same set createV1 creates.
const QStringList &requiredTables()
{
    static const QStringList t = [] {
        QStringList r = {QStringLiteral("tb_User"), QStringLiteral("tb_Product"),
                         QStringLiteral("tb_Student"), QStringLiteral("tb_ReceiptMain"),
                         QStringLiteral("tb_ReceiptDetail"), QStringLiteral("tb_PrintSetting")};
        r += catalogTables();
        return r;
    }();
    return t;
}

// Eight steps, so a fully migrated database stores 8.
int currentVersion() { return int(steps().size()); }

void setUpgradeProgress(std::function<void(double)> progress)
{
    upgradeProgress() = std::move(progress);
}

int storedVersion()
{
    QSqlQuery q(Database::instance().connection());
    if (Database::instance().dialect().kind() == Dialect::SQLite) {
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            return q.value(0).toInt();
        return 0;
    }
    // A failed statement would spoil the transaction it runs in: look before reading.
    if (!q.exec(QStringLiteral("SELECT to_regclass('lirvane_schema') IS NOT NULL")) || !q.next()
        || !q.value(0).toBool())
        return 0;
    // max(version) over an empty table is NULL, which toInt() turns into 0.
    if (q.exec(QStringLiteral("SELECT max(version) FROM lirvane_schema")) && q.next())
        return q.value(0).toInt();
    return 0;
}

bool migrate(QString *error)
{
    // This first read only decides whether there is work; each pass reads again under the lock.
    int version = storedVersion();
    // Nothing is written on refusal: a stored 9 against a current 8 fails with a message naming
    // both numbers.
    if (version > currentVersion()) {
        if (error)
            *error = QStringLiteral("数据库版本 %1 比本程序支持的版本 %2 新，请升级程序。")
                         .arg(version)
                         .arg(currentVersion());
        return false;
    }
    while (version < currentVersion()) {
        // A new transaction on each pass, so a failure undoes only the step in progress; earlier
        // steps stay committed.
        Transaction tx;
        if (!tx.begin(error))
            return false;
        // An empty statement means the dialect needs no lock. It runs after begin, inside the
        // step's transaction.
        const QString lock = Database::instance().dialect().migrationLock();
        if (!lock.isEmpty()) {
            QSqlQuery q(Database::instance().connection());
            if (!exec(q, lock, error))
                return false;
        }
        // Another program (the desk, or lirvane-cli beside it) may have brought the file
        // up to date while this one waited for the write lock.
        version = storedVersion();
        if (version >= currentVersion())
            break;
        // At a stored version 3 this runs createV4 and stores 4, both before the commit, so the
        // stored number never gets ahead of the tables.
        if (!steps().at(version)(error) || !setStoredVersion(version + 1, error))
            return false; // tx rolls back
        if (!tx.commit(error))
            return false;
        // Counted locally after the commit; the next pass reads the stored version again under the
        // lock anyway.
        ++version;
    }
    return true;
}

} // namespace lirvane::Schema
