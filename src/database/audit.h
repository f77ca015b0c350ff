#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane {

class StatementBatch;
class Transaction;
}

namespace lirvane::Audit {

// The operation log, table tb_AuditLog. Every change to receipts, accounts, the school's
// lists, charge items, students, print settings, numbering, restores and imports leaves
// one row, written in the same transaction as the change.
// Each row carries a SHA-256 over its own content and the previous row's hash, so a row
// changed or removed afterwards (by anything but the program) breaks the chain and
// verify() names it. The chain has no secret: it shows tampering by hand, not by someone
// who recomputes every later hash.

// The actions, stored as these texts (the log window translates them for display); worded
// apart from the menu entries of the same steps, so each has its own translation.
namespace Action {
inline QString receiptAdd() { return QStringLiteral("收据新增"); }
inline QString receiptEdit() { return QStringLiteral("收据修改"); }
inline QString receiptDelete() { return QStringLiteral("收据删除"); }
inline QString receiptVoid() { return QStringLiteral("收据作废"); }
inline QString receiptUnvoid() { return QStringLiteral("收据取消作废"); }
inline QString userAdd() { return QStringLiteral("用户新增"); }
inline QString userEdit() { return QStringLiteral("用户修改"); }
inline QString userDelete() { return QStringLiteral("用户删除"); }
inline QString restore() { return QStringLiteral("数据还原"); }
inline QString numbering() { return QStringLiteral("收据编号设置"); }
inline QString import() { return QStringLiteral("数据导入"); }
inline QString dayClose() { return QStringLiteral("确认日结"); }
inline QString receiptPrint() { return QStringLiteral("收据打印"); }
inline QString catalogueAdd() { return QStringLiteral("基础资料新增"); }
inline QString catalogueEdit() { return QStringLiteral("基础资料修改"); }
inline QString catalogueDelete() { return QStringLiteral("基础资料删除"); }
inline QString productAdd() { return QStringLiteral("收费项目新增"); }
inline QString productEdit() { return QStringLiteral("收费项目修改"); }
inline QString productDelete() { return QStringLiteral("收费项目删除"); }
inline QString studentAdd() { return QStringLiteral("学生新增"); }
inline QString studentEdit() { return QStringLiteral("学生修改"); }
inline QString studentDelete() { return QStringLiteral("学生删除"); }
inline QString printSettings() { return QStringLiteral("打印设置修改"); }
inline QString receiptRefund() { return QStringLiteral("收据退费"); }
inline QString closeBehind() { return QStringLiteral("数据退回日结之前"); }
inline QString chargeAdd() { return QStringLiteral("应收新增"); }
inline QString chargeEdit() { return QStringLiteral("应收修改"); }
inline QString chargeCancel() { return QStringLiteral("应收取消"); }
inline QString chargeDiscount() { return QStringLiteral("减免"); }
// Every action above, in menu order, for the log window's filter.
QStringList all();
} // namespace Action

// One row of the log. Before and After are JSON texts (an object, or empty when there was
// nothing before or after, e.g. before a new receipt or after a deletion).
struct Entry
{
    qint64 id = 0;
    qint64 seq = 0;       // 1, 2, 3 … in the order written; a gap is a removed row
    QString LogTime;      // "yyyy-MM-dd HH:mm:ss", local time
    QString UserName;     // the logged-in user; from the command line "NAME (lirvane-cli, <system
                          // user>)" with an account, "lirvane-cli (<system user>)" without
    QString Machine;      // QSysInfo::machineHostName()
    QString Action;       // one of Action::…
    QString ReceiptNO;    // the receipt concerned, or empty
    QString ReceiptDay;   // that receipt's day "yyyy-MM-dd" (for a correction: the day
                          // before the change), or empty
    QString Subject;      // what else the row is about: an account's user name, a closed
                          // day "yyyy-MM-dd", an imported file, a restored backup
    QString Reason;       // the reason given (void, un-void, deletion, a change after closing)
    QString Before, After;
    QString PrevHash, Hash;
};

// What one row records, apart from who, where and when (filled in by append()).
struct Change
{
    QString action;
    QString receiptNO;
    QString receiptDay;
    QString subject;
    QString reason;
    QJsonObject before; // empty object: nothing before
    QJsonObject after;  // empty object: nothing after
    QString user;       // who; empty: actorName()
};

// Appends one row. MUST run inside the caller's open write transaction (Transaction::begin),
// so the row and the change commit or roll back together; false with *error otherwise or
// on a database error (the caller then rolls its change back). User and machine are the
// process's: currentUser() when someone is logged in, else the command line's system user.
bool append(const Change &change, QString *error);

// append() in two steps, for a caller that sends them with statements of its own: the read
// of the chain's last row (under the log's lock on the server) added to one batch, and,
// from that batch's rows, the row that follows added to a later one. Both batches run
// inside the caller's write transaction.
int addLastRowRead(StatementBatch &batch);
bool addAppend(StatementBatch &batch, const Change &change, const QList<QVariantList> &lastRow, QString *error);

// Opens a write transaction, appends the row and commits: for changes no database
// transaction covers (a restore, the receipt number settings), written right after them.
bool appendAlone(const Change &change, QString *error);

// Appends the row inside the open `tx` and commits both, so the change is stored with its
// row or not at all. False with *error; `tx` then rolls back.
bool commitWith(Transaction &tx, const Change &change, QString *error);

// The row of a change to one thing that is not a receipt (an account, a catalogue entry, a
// charge item, a student, a setting, a closed day): what it was and what it is, an empty
// object before an addition or after a deletion.
Change recordChange(const QString &action, const QString &subject, const QJsonObject &before,
                    const QJsonObject &after);

// The name the log records as the user (see Entry::UserName).
QString actorName();
// Set by lirvane-cli: an account it was given is then recorded with the program and the
// system user beside it, "NAME (lirvane-cli, <system user>)".
void setCommandLine(bool commandLine);

struct Filter
{
    QDate day;           // invalid: every day
    QString user;        // empty: every user; else exact (letter case ignored)
    QString action;      // empty: every action; else exact
    QString receiptNO;   // empty: any; else exact (letter case ignored)
    int limit = 0;       // 0: no limit; else the newest `limit` rows
    bool withJson = true; // false: Before and After are left empty (the log window's list)
};

// Matching rows, oldest first. Nothing with *error on a database error.
std::optional<QList<Entry>> list(const Filter &filter, QString *error);

// One row by ID, with Before and After.
std::optional<Entry> entry(qint64 id, QString *error = nullptr);

// The user names that appear in the log, sorted, for the log window's filter.
QStringList users();

struct Verification
{
    bool ok = true;
    qint64 checked = 0;   // rows read
    qint64 brokenId = 0;  // the first row at fault (its ID), 0 when ok
    qint64 brokenSeq = 0; // its sequence number
    QString reason;       // why it is at fault, a sentence naming the row
    qint64 anchorId = 0;  // verifyAnchor: the row with the hash
    qint64 anchorSeq = 0;
};

// Walks the log in order and checks every row's hash, its link to the row before it and
// the running sequence. Reports the first row at fault: a row changed afterwards, or the
// row after one that was removed. Removing the newest rows cannot be told from the log
// alone. Nothing with *error when the log cannot be read.
std::optional<Verification> verify(QString *error);

// Checks the log against a hash kept outside it (printed on a day close): ok when a row
// with that hash (or one starting with it, 16 hex digits at least) exists and every row
// from the first up to it verifies, which also shows the newest rows were not cut back
// below it. Not ok, with the reason, when a row before it is at fault or no row has the
// hash. Nothing with *error when the hash is not one or the log cannot be read.
std::optional<Verification> verifyAnchor(const QString &hash, QString *error);

// The SHA-256 (lower-case hex) a row must carry, from its content and PrevHash.
QString hashOf(const Entry &e);

// Day close, for the daily close window: the first "确认日结" row for `day` (Subject is
// the day "yyyy-MM-dd"), or nothing when the day has not been closed.
std::optional<Entry> dayClosed(const QDate &day);
// The rows about receipts of `day` (ReceiptDay) written after the day's first close:
// corrections, deletions, voids and un-voids, oldest first, with Before and After.
// Empty when the day is not closed.
std::optional<QList<Entry>> changesAfterClose(const QDate &day, QString *error);

} // namespace lirvane::Audit
