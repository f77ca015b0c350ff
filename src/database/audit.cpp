/*
 * Keeps the audit log in tb_AuditLog as a hash chain. Each row stores a sequence number, the hash
 * of the row before it, and a SHA-256 over its own fields plus that previous hash. Writers must
 * already be inside a transaction. append first reads the last row, locking the table on
 * PostgreSQL, then inserts the next row in a second batch; commitWith and appendAlone commit that
 * row together with the change it records. Readers filter entries, fetch one by ID, or walk the
 * chain from the first row to find the first altered, removed or broken link, optionally stopping
 * at a given hash prefix.
 */
#include "audit.h"

#include "database.h"
#include "keptquery.h"
#include "records.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSysInfo>

#include <sqlite3.h>

namespace lirvane::Audit {

QStringList Action::all()
{
    // Every action name in one list, 29 in all.
    return {receiptAdd(),    receiptEdit(),     receiptDelete(),   receiptVoid(),   receiptUnvoid(),
            receiptPrint(),  userAdd(),         userEdit(),        userDelete(),    catalogueAdd(),
            catalogueEdit(), catalogueDelete(), productAdd(),      productEdit(),   productDelete(),
            studentAdd(),    studentEdit(),     studentDelete(),   printSettings(), restore(),
            numbering(),     import(),          dayClose(),        receiptRefund(), closeBehind(),
            chargeAdd(),     chargeEdit(),      chargeCancel(),    chargeDiscount()};
}

namespace {

const QString kTable = QStringLiteral("tb_AuditLog");

// Without JSON the two large columns come back as empty strings in the same positions, so
// readEntry's indexes 10 and 11 still line up.
QString columnList(bool withJson)
{
    return withJson ? QStringLiteral("ID, Seq, LogTime, UserName, Machine, Action, ReceiptNO, ReceiptDay, Subject, "
                                     "Reason, BeforeJson, AfterJson, PrevHash, Hash")
                    : QStringLiteral("ID, Seq, LogTime, UserName, Machine, Action, ReceiptNO, ReceiptDay, Subject, "
                                     "Reason, '' AS BeforeJson, '' AS AfterJson, PrevHash, Hash");
}

// Indexes follow columnList's order exactly; a change to one must be matched in the other.
Entry readEntry(const QSqlQuery &q)
{
    Entry e;
    e.id = q.value(0).toLongLong();
    e.seq = q.value(1).toLongLong();
    e.LogTime = q.value(2).toString();
    e.UserName = q.value(3).toString();
    e.Machine = q.value(4).toString();
    e.Action = q.value(5).toString();
    e.ReceiptNO = q.value(6).toString();
    e.ReceiptDay = q.value(7).toString();
    e.Subject = q.value(8).toString();
    e.Reason = q.value(9).toString();
    e.Before = q.value(10).toString();
    e.After = q.value(11).toString();
    e.PrevHash = q.value(12).toString();
    e.Hash = q.value(13).toString();
    return e;
}

QString jsonText(const QJsonObject &o)
{
    // An empty object is stored as an empty string, not "{}", and that same empty string is what
    // gets hashed.
    return o.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Without an open transaction the row could be committed apart from its change.
bool insideTransaction()
{
    // On SQLite a zero autocommit flag from the raw handle means a transaction is open; a null
    // handle counts as no transaction.
    if (Database::instance().dialect().kind() != Dialect::SQLite)
        return Database::instance().inTransaction(); // the driver keeps no such flag
    auto *handle = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    return handle && sqlite3_get_autocommit(handle) == 0;
}

// LogTime text starts with this same yyyy-MM-dd form, so a half-open text range from one day's
// string to the next captures exactly that day.
QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

namespace {
// Switches actorName to tagging names as command-line work; set through setCommandLine.
bool g_commandLine = false;
}

void setCommandLine(bool commandLine)
{
    g_commandLine = commandLine;
}

// A logged-in GUI user is the name alone. On the command line the tool tag and the system account
// are added; for example, user "admin" and account "ops" give "admin (lirvane-cli, ops)".
QString actorName()
{
    const QString name = currentUser().CurrentUserName;
    if (!name.isEmpty() && !g_commandLine)
        return name;
    QString system;
    // The first non-empty variable wins, in the order USER, LOGNAME, USERNAME.
    for (const char *var : {"USER", "LOGNAME", "USERNAME"})
        if (system.isEmpty())
            system = qEnvironmentVariable(var);
    if (system.isEmpty())
        system = QDir::home().dirName(); // a cron job may run without either variable
    if (!name.isEmpty())
        return system.isEmpty() ? QStringLiteral("%1 (lirvane-cli)").arg(name)
                                : QStringLiteral("%1 (lirvane-cli, %2)").arg(name, system);
    return system.isEmpty() ? QStringLiteral("lirvane-cli") : QStringLiteral("lirvane-cli (%1)").arg(system);
}

QString hashOf(const Entry &e)
{
    // A JSON array keeps the fields apart whatever they hold, and encodes them the same
    // way on every machine.
    const QJsonArray fields = {QString::number(e.seq), e.LogTime, e.UserName, e.Machine, e.Action,
                               e.ReceiptNO, e.ReceiptDay, e.Subject, e.Reason, e.Before, e.After,
                               e.PrevHash};
    // toHex gives lowercase digits, which is why verifyAnchor lowercases its input before
    // matching.
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(fields).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

namespace {

// Both an open database and an open transaction are required before anything is read or queued.
bool checkOpen(QString *error)
{
    if (!Database::instance().isOpen()) {
        if (error)
            *error = QStringLiteral("连接数据库失败");
        return false;
    }
    if (!insideTransaction()) {
        if (error)
            *error = QStringLiteral("操作日志只能在修改数据的事务中写入。");
        return false;
    }
    return true;
}

} // namespace

int addLastRowRead(StatementBatch &batch)
{
    // PostgreSQL lets two transactions read the same last row; the lock makes the second
    // wait, so the chain never forks. SQLite's BEGIN IMMEDIATE already serialises writers.
    if (Database::instance().dialect().kind() == Dialect::PostgreSQL)
        batch.add(QStringLiteral("LOCK TABLE tb_AuditLog IN SHARE ROW EXCLUSIVE MODE"));
    // The newest row is chosen by ID, not by Seq.
    return batch.add(QStringLiteral("SELECT Seq, Hash FROM tb_AuditLog ORDER BY ID DESC LIMIT 1"));
}

bool addAppend(StatementBatch &batch, const Change &change, const QList<QVariantList> &lastRow, QString *error)
{
    if (!checkOpen(error))
        return false;
    Entry e;
    // With no prior row the chain starts at seq 1 with an empty PrevHash, which is what walk
    // expects for the first row.
    if (!lastRow.isEmpty() && lastRow.first().size() >= 2) {
        e.seq = lastRow.first().at(0).toLongLong() + 1;
        e.PrevHash = lastRow.first().at(1).toString();
    } else {
        e.seq = 1;
    }
    // Local time, to the second.
    e.LogTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // An explicit user in the change wins; otherwise actorName decides.
    e.UserName = change.user.isEmpty() ? actorName() : change.user;
    e.Machine = QSysInfo::machineHostName();
    e.Action = change.action;
    e.ReceiptNO = change.receiptNO;
    e.ReceiptDay = change.receiptDay;
    e.Subject = change.subject;
    e.Reason = change.reason;
    e.Before = jsonText(change.before);
    e.After = jsonText(change.after);
    // Computed after every hashed field is set and before the insert, so the stored Hash matches
    // what hashOf gives on reread.
    e.Hash = hashOf(e);
    const QStringList cols = {QStringLiteral("Seq"),        QStringLiteral("LogTime"),   QStringLiteral("UserName"),
                              QStringLiteral("Machine"),    QStringLiteral("Action"),    QStringLiteral("ReceiptNO"),
                              QStringLiteral("ReceiptDay"), QStringLiteral("Subject"),   QStringLiteral("Reason"),
                              QStringLiteral("BeforeJson"), QStringLiteral("AfterJson"), QStringLiteral("PrevHash"),
                              QStringLiteral("Hash")};
    const QVariantList values = {e.seq,       e.LogTime, e.UserName, e.Machine, e.Action,   e.ReceiptNO, e.ReceiptDay,
                                 e.Subject,   e.Reason,  e.Before,   e.After,   e.PrevHash, e.Hash};
    batch.add(insertStatement(kTable, cols), bindColumns(cols, values));
    return true;
}

// Two batches, because the inserted row's Seq and PrevHash depend on what the read returns.
bool append(const Change &change, QString *error)
{
    if (!checkOpen(error))
        return false;
    StatementBatch read;
    const int last = addLastRowRead(read);
    if (!read.run(error))
        return false;
    StatementBatch write;
    QString err;
    // If addAppend fails, the error from checkOpen stands; if the insert fails, the driver's
    // message is wrapped.
    if (!addAppend(write, change, read.rows(last), error) || !write.run(&err)) {
        if (error && !err.isEmpty())
            *error = QStringLiteral("操作日志写入失败：%1").arg(err);
        return false;
    }
    return true;
}

bool appendAlone(const Change &change, QString *error)
{
    Transaction tx;
    // The commit happens only when the begin and the append both succeed.
    return tx.begin(error) && commitWith(tx, change, error);
}

bool commitWith(Transaction &tx, const Change &change, QString *error)
{
    // The commit comes after the append, so the log row and the change it records are committed
    // together or not at all.
    return append(change, error) && tx.commit(error);
}

// Other Change fields keep their defaults; an empty user means actorName is used.
Change recordChange(const QString &action, const QString &subject, const QJsonObject &before,
                    const QJsonObject &after)
{
    Change c;
    c.action = action;
    c.subject = subject;
    c.before = before;
    c.after = after;
    return c;
}

std::optional<QList<Entry>> list(const Filter &f, QString *error)
{
    QStringList where;
    Params params;
    // Half-open range, from the day's start up to the next day's start.
    if (f.day.isValid()) {
        where.append(QStringLiteral("LogTime >= :from AND LogTime < :to"));
        params.insert(QStringLiteral("from"), dayText(f.day));
        params.insert(QStringLiteral("to"), dayText(f.day.addDays(1)));
    }
    // Case-insensitive match; the dialect decides how the parameter is folded.
    if (!f.user.isEmpty()) {
        where.append(QStringLiteral("lower(UserName) = ") + Database::instance().dialect().foldedParam(QStringLiteral("user")));
        params.insert(QStringLiteral("user"), f.user);
    }
    if (!f.action.isEmpty()) {
        where.append(QStringLiteral("Action = :action"));
        params.insert(QStringLiteral("action"), f.action);
    }
    if (!f.receiptNO.isEmpty()) {
        where.append(QStringLiteral("lower(ReceiptNO) = ") + Database::instance().dialect().foldedParam(QStringLiteral("no")));
        // The receipt number is trimmed, while the user name is not.
        params.insert(QStringLiteral("no"), f.receiptNO.trimmed());
    }
    QString sql = QStringLiteral("SELECT %1 FROM tb_AuditLog").arg(columnList(f.withJson));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Returns the newest rows by ID, in ascending order. With a limit of 100, the 100 highest IDs
    // come back oldest first.
    if (f.limit > 0)
        sql = QStringLiteral("SELECT * FROM (%1 ORDER BY ID DESC LIMIT %2) newest ORDER BY ID").arg(sql).arg(f.limit);
    else
        sql += QStringLiteral(" ORDER BY ID");
    QSqlQuery q;
    if (!runQuery(q, sql, params, error))
        return std::nullopt;
    QList<Entry> out;
    while (q.next())
        out.append(readEntry(q));
    return out;
}

std::optional<Entry> entry(qint64 id, QString *error)
{
    QSqlQuery q;
    // An unknown ID gives nullopt without this code writing to error, unlike a failed query.
    if (!runQuery(q, QStringLiteral("SELECT %1 FROM tb_AuditLog WHERE ID = :id").arg(columnList(true)),
                  {{QStringLiteral("id"), id}}, error)
        || !q.next())
        return std::nullopt;
    return readEntry(q);
}

QStringList users()
{
    QSqlQuery q;
    QStringList out;
    // A failed query yields an empty list, and the error is discarded.
    if (!runQuery(q, QStringLiteral("SELECT DISTINCT UserName FROM tb_AuditLog ORDER BY UserName"), {}, nullptr))
        return out;
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

namespace {

// Walks the log from its first row; with `anchor`, stops after the row whose hash it is.
std::optional<Verification> walk(const QString &anchor, QString *error)
{
    QSqlQuery q;
    if (!runQuery(q, QStringLiteral("SELECT %1 FROM tb_AuditLog ORDER BY ID").arg(columnList(true)), {}, error))
        return std::nullopt;
    Verification v;
    QString prevHash;
    qint64 expectedSeq = 1;
    while (q.next()) {
        const Entry e = readEntry(q);
        ++v.checked;
        QString fault;
        // The row's own hash is checked first, then its link to the previous row, then the
        // sequence.
        if (hashOf(e) != e.Hash)
            fault = QStringLiteral("内容与其校验值不符，记录在写入后被改动过");
        else if (e.PrevHash != prevHash)
            fault = e.seq > expectedSeq || v.checked == 1
                ? QStringLiteral("之前的记录被删除了")
                : QStringLiteral("与前一条记录接不上，前一条记录在写入后被改动过");
        else if (e.seq != expectedSeq)
            fault = QStringLiteral("序号不连续，之前的记录被删除了");
        if (!fault.isEmpty()) {
            v.ok = false;
            v.brokenId = e.id;
            v.brokenSeq = e.seq;
            // The walk stops at the first fault; later rows are not checked.
            v.reason = QStringLiteral("操作日志第 %1 条（ID %2，%3 %4）%5。")
                           .arg(e.seq)
                           .arg(e.id)
                           .arg(e.LogTime, e.Action, fault);
            return v;
        }
        // The anchor is matched only after the row itself has passed every check; rows after the
        // anchor are not examined.
        if (!anchor.isEmpty() && e.Hash.startsWith(anchor)) {
            v.anchorId = e.id;
            v.anchorSeq = e.seq;
            return v;
        }
        prevHash = e.Hash;
        // The expected seq follows this row's own seq, so a single gap is reported only once.
        expectedSeq = e.seq + 1;
    }
    // An anchor that is never reached fails, but brokenId and brokenSeq keep their defaults.
    if (!anchor.isEmpty()) {
        v.ok = false;
        v.reason = QStringLiteral("操作日志中没有校验值为 %1 的记录：日志在那之后被截短、改写或换成了另一份。").arg(anchor);
    }
    return v;
}

} // namespace

std::optional<Verification> verify(QString *error)
{
    return walk(QString(), error);
}

std::optional<Verification> verifyAnchor(const QString &hash, QString *error)
{
    // Input is trimmed and lowercased first, so uppercase or padded hex from a printout still
    // matches the 16 to 64 digit rule.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16,64}$"));
    const QString anchor = hash.trimmed().toLower();
    if (!hex.match(anchor).hasMatch()) {
        if (error)
            *error = QStringLiteral("“%1”不是操作日志的校验值（16 到 64 位十六进制数字）。").arg(hash);
        return std::nullopt;
    }
    return walk(anchor, error);
}

std::optional<Entry> dayClosed(const QDate &day)
{
    QSqlQuery q;
    // The first dayClose row for that day, by ID.
    if (!runQuery(q, QStringLiteral("SELECT %1 FROM tb_AuditLog WHERE Action = :action AND Subject = :day "
                                    "ORDER BY ID LIMIT 1")
                         .arg(columnList(true)),
                  {{QStringLiteral("action"), Action::dayClose()}, {QStringLiteral("day"), dayText(day)}}, nullptr)
        || !q.next())
        return std::nullopt;
    return readEntry(q);
}

std::optional<QList<Entry>> changesAfterClose(const QDate &day, QString *error)
{
    const auto close = dayClosed(day);
    // A day never closed gives an empty list, not nullopt.
    if (!close)
        return QList<Entry>();
    QSqlQuery q;
    // Only the four receipt-change actions with a higher ID count, so order is by insertion, not
    // by clock time.
    if (!runQuery(q, QStringLiteral("SELECT %1 FROM tb_AuditLog WHERE ReceiptDay = :day AND ID > :close "
                                    "AND Action IN (:edit, :del, :void, :unvoid) ORDER BY ID")
                         .arg(columnList(true)),
                  {{QStringLiteral("day"), dayText(day)},
                   {QStringLiteral("close"), close->id},
                   {QStringLiteral("edit"), Action::receiptEdit()},
                   {QStringLiteral("del"), Action::receiptDelete()},
                   {QStringLiteral("void"), Action::receiptVoid()},
                   {QStringLiteral("unvoid"), Action::receiptUnvoid()}},
                  error))
        return std::nullopt;
    QList<Entry> out;
    while (q.next())
        out.append(readEntry(q));
    return out;
}

} // namespace lirvane::Audit
