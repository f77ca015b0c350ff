/*
 * Seeds the open default database with fixed receipts, their detail lines, and the lists of
 * payment methods and staff names, so statistics tests have known rows to count against. exec()
 * runs each statement through runQuery() and stops the whole process on any failure, so fill()
 * either writes every row or the tests never start. dropMixedScript() removes the batch that
 * addMixedScript() adds and leaves fill()'s rows in place.
 */
#pragma once

#include "database.h"
#include "datafolder.h"
#include "messages.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Receipts across three months and the turn of a year, four payment methods and three of
// each kind of staff, with their lines. Times sit on the edges of days on purpose.
namespace statfixture {

struct Receipt
{
    // Every field is UTF-8 text bound as a QString, the total included, so the database receives
    // the amounts as strings.
    const char *no, *date, *payType, *accountant, *recheck, *cashier, *total;
};

inline const Receipt kReceipts[] = {
    {"A001", "2024-01-31 23:59:59", "现金", "李会计", "赵复核", "孙出纳", "100.00"},
    {"A002", "2024-02-01 00:00:00", "微信", "李会计", "钱复核", "孙出纳", "200.50"},
    {"A003", "2024-02-15 12:00:00", "现金", "王会计", "赵复核", "周出纳", "0.01"},
    {"a004", "2024-02-29 23:59:59", "支付宝", "王会计", "钱复核", "周出纳", "35.55"},
    {"B005", "2024-03-01 00:00:00", "现金", "李会计", "赵复核", "孙出纳", "1000.00"},
    {"B006", "2023-12-31 10:00:00", "微信", "张会计", "赵复核", "吴出纳", "12.34"},
};

struct Line
{
    const char *no, *name, *unit, *num, *price, *subTotal;
};

// Lines of one receipt sit next to each other, and their subtotals add up to its total: A002 has
// 50.00 + 150.50 = 200.50. fill() relies on that adjacency to number the lines.
inline const Line kLines[] = {
    {"A001", "钢琴课", "节", "4", "25.00", "100.00"},    {"A002", "钢琴课", "节", "2", "25.00", "50.00"},
    {"A002", "书法班", "期", "1.5", "100.33", "150.50"}, {"A003", "水费", "吨", "1", "0.01", "0.01"},
    {"a004", "钢琴课", "节", "1", "35.55", "35.55"},     {"B005", "书法班", "期", "10", "100.00", "1000.00"},
    {"B006", "教材费", "本", "2", "6.17", "12.34"},
};

// Binds params by name and runs on the default connection; a failure ends the process with the SQL
// and the database's error, since a half-filled fixture would make every count wrong.
inline void exec(const QString &sql, const lirvane::Params &params = {})
{
    QSqlQuery q;
    QString error;
    if (!lirvane::runQuery(q, sql, params, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

inline void fill()
{
    for (const Receipt &r : kReceipts)
        exec(QStringLiteral(
                 "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, PayType, Accountant, Recheck, "
                 "Cashier, Total, Remark) VALUES (:no, :date, :pay, :acc, :re, :cash, :total, :remark)"),
             {{QStringLiteral("no"), QString::fromUtf8(r.no)},
              {QStringLiteral("date"), QString::fromUtf8(r.date)},
              {QStringLiteral("pay"), QString::fromUtf8(r.payType)},
              {QStringLiteral("acc"), QString::fromUtf8(r.accountant)},
              {QStringLiteral("re"), QString::fromUtf8(r.recheck)},
              {QStringLiteral("cash"), QString::fromUtf8(r.cashier)},
              {QStringLiteral("total"), QString::fromUtf8(r.total)},
              {QStringLiteral("remark"), QStringLiteral("备注") + QString::fromUtf8(r.no)}});
    // index counts lines within a receipt from 1 and restarts when the number changes: A001 gets
    // 1, A002's two lines get 1 and 2, and A003 gets 1. Lines of one receipt that were not
    // adjacent would repeat an index.
    int index = 0;
    QString last;
    for (const Line &l : kLines) {
        const QString no = QString::fromUtf8(l.no);
        index = no == last ? index + 1 : 1;
        last = no;
        // The column named index is quoted because INDEX is an SQL keyword.
        exec(QStringLiteral(
                 "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName, ProductUnit, Num, "
                 "Price, SubTotal, Remark) VALUES (:i, :no, :name, :unit, :num, :price, :sub, '')"),
             {{QStringLiteral("i"), index},
              {QStringLiteral("no"), no},
              {QStringLiteral("name"), QString::fromUtf8(l.name)},
              {QStringLiteral("unit"), QString::fromUtf8(l.unit)},
              {QStringLiteral("num"), QString::fromUtf8(l.num)},
              {QStringLiteral("price"), QString::fromUtf8(l.price)},
              {QStringLiteral("sub"), QString::fromUtf8(l.subTotal)}});
    }
    // 银行卡 is on no receipt, so it is a method with nothing to count.
    for (const char *name : {"银行卡", "支付宝", "微信", "现金"})
        exec(QStringLiteral("INSERT INTO tb_PayType (Name) VALUES (:n)"),
             {{QStringLiteral("n"), QString::fromUtf8(name)}});
    for (const char *name : {"张会计", "王会计", "李会计"})
        exec(QStringLiteral("INSERT INTO tb_Accountant (Name) VALUES (:n)"),
             {{QStringLiteral("n"), QString::fromUtf8(name)}});
    for (const char *name : {"钱复核", "赵复核"})
        exec(QStringLiteral("INSERT INTO tb_ReCheck (Name) VALUES (:n)"),
             {{QStringLiteral("n"), QString::fromUtf8(name)}});
    for (const char *name : {"吴出纳", "周出纳", "孙出纳"})
        exec(QStringLiteral("INSERT INTO tb_Cashier (Name) VALUES (:n)"),
             {{QStringLiteral("n"), QString::fromUtf8(name)}});
}

// Receipts of 2021, outside every other test's days, whose numbers mix scripts and cases;
// removed again by dropMixedScript().
inline const char *const kMixedScriptNumbers[] = {"MÜLLER-1", "müller-2", "ＡＢＣ3", "ａｂｃ4",
                                                  "Ärger5",   "ärger6",   "Ω7",    "ω8"};

inline void addMixedScript()
{
    for (const char *no : kMixedScriptNumbers)
        exec(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, Total) "
                            "VALUES (:no, '2021-06-01 09:00:00', 1)"),
             {{QStringLiteral("no"), QString::fromUtf8(no)}});
}

inline void dropMixedScript()
{
    // Removes by date, not by number: '2021-06-01 09:00:00' sorts before '2022', while fill()'s
    // earliest date, '2023-12-31 10:00:00', does not. Only the mixed-script batch goes, together
    // with any other receipt dated before 2022.
    exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptDate < '2022'"));
}

} // namespace statfixture
