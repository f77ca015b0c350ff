// The two statistics windows on a large database: a month and a whole year of receipt and
// sales statistics, each beside the same aggregate stepped through by the plain sqlite3
// library on the same file, with the query plans. The database is generated once into
// FOLDER (receipts over five years, three lines each) and reused by later runs. Run on a
// Release build:
//   build/release/bench/bench_stats FOLDER [receipts]     (default: 1000000)
#include "database.h"
#include "statistics.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lirvane;

namespace {

constexpr int kFirstScreen = 40;
const QDate kFirstDay(2020, 1, 1);
const QDate kLastDay(2024, 12, 31);

struct Item
{
    const char *name;
    const char *unit;
    int priceFen;
};

const Item kItems[] = {
    {"钢琴课", "节", 15000},    {"小提琴课", "节", 12000},  {"声乐课", "节", 10000},
    {"书法班", "期", 88000},    {"美术班", "期", 96000},    {"舞蹈班", "期", 120000},
    {"英语口语", "节", 8000},   {"奥数", "节", 9000},       {"作文辅导", "节", 7500},
    {"围棋", "期", 60000},      {"教材费", "本", 3550},     {"报名费", "次", 5000},
    {"琴房租用", "小时", 2000}, {"考级费", "次", 45000},    {"校服", "套", 16800},
    {"水费", "月", 1},          {"编程入门", "期", 180000}, {"物理实验", "节", 11000},
    {"化学实验", "节", 11000},  {"暑期营", "期", 350000},
};
const char *const kPayTypes[] = {"现金", "微信支付", "支付宝", "银行卡"};
const char *const kAccountants[] = {"李会计", "王会计", "张会计"};
const char *const kRechecks[] = {"赵复核", "钱复核"};
const char *const kCashiers[] = {"孙出纳", "周出纳", "吴出纳"};

bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, message);
        sqlite3_free(message);
        return false;
    }
    return true;
}

void bindText(sqlite3_stmt *stmt, int i, const QByteArray &text)
{
    sqlite3_bind_text(stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

QByteArray amountText(qint64 fen)
{
    return QByteArray::number(fen / 100) + '.' + QByteArray::number(fen % 100).rightJustified(2, '0');
}

// Receipts spread evenly over five years, numbered in date order, each with three lines.
bool generate(sqlite3 *db, int count)
{
    QRandomGenerator rng(20170503);
    sqlite3_stmt *main = nullptr;
    sqlite3_stmt *line = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentNO, StudentName, PayType, "
            "Accountant, Recheck, Cashier, Total, Remark) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            -1, &main, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(
            db,
            "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, Code, ProductName, ProductUnit, "
            "Num, Price, SubTotal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            -1, &line, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return false;
    }
    if (!exec(db, "BEGIN"))
        return false;
    const QDateTime begin = kFirstDay.startOfDay();
    const qint64 span = begin.secsTo(kLastDay.addDays(1).startOfDay());
    for (int i = 0; i < count; ++i) {
        const QByteArray no = "A" + QByteArray::number(i + 1).rightJustified(8, '0');
        const QDateTime when = begin.addSecs(span * i / count);
        qint64 total = 0;
        for (int l = 1; l <= 3; ++l) {
            const int k = rng.bounded(int(std::size(kItems)));
            const int num = 1 + rng.bounded(4);
            const qint64 amount = qint64(kItems[k].priceFen) * num;
            total += amount;
            sqlite3_bind_int(line, 1, l);
            bindText(line, 2, no);
            bindText(line, 3, "P" + QByteArray::number(k));
            bindText(line, 4, kItems[k].name);
            bindText(line, 5, kItems[k].unit);
            bindText(line, 6, QByteArray::number(num));
            bindText(line, 7, amountText(kItems[k].priceFen));
            bindText(line, 8, amountText(amount));
            if (sqlite3_step(line) != SQLITE_DONE) {
                std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
                return false;
            }
            sqlite3_reset(line);
        }
        bindText(main, 1, no);
        bindText(main, 2, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
        bindText(main, 3, "S" + QByteArray::number(rng.bounded(20000)));
        bindText(main, 4, "学生" + QByteArray::number(rng.bounded(20000)));
        bindText(main, 5, kPayTypes[rng.bounded(4)]);
        bindText(main, 6, kAccountants[rng.bounded(3)]);
        bindText(main, 7, kRechecks[rng.bounded(2)]);
        bindText(main, 8, kCashiers[rng.bounded(3)]);
        bindText(main, 9, amountText(total));
        bindText(main, 10, rng.bounded(10) == 0 ? QByteArray("补交") : QByteArray());
        if (sqlite3_step(main) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(main);
    }
    sqlite3_finalize(main);
    sqlite3_finalize(line);
    return exec(db, "COMMIT");
}

qint64 scalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        v = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return v;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs a statement with the two date bounds through the sqlite3 library alone and steps
// through every row.
double rawRun(sqlite3 *db, const QByteArray &sql, const QByteArray &from, const QByteArray &to, qint64 *check)
{
    return timeMs([&] {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return;
        }
        bindText(stmt, 1, from);
        bindText(stmt, 2, to);
        qint64 sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            sum += sqlite3_column_int64(stmt, 1);
        sqlite3_finalize(stmt);
        *check = sum;
    });
}

void printPlan(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(db, explain.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        std::printf("      %s\n", reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
}

QByteArray dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stats FOLDER [receipts]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("stats-%1.db").arg(count));

    QString error;
    if (!Database::instance().openSQLite(path, &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    const qint64 stored = scalar(db, "SELECT COUNT(*) FROM tb_ReceiptMain");
    if (stored != count) {
        if (stored > 0) {
            std::fprintf(stderr, "%s holds %lld receipts, not %d; remove it first\n", qUtf8Printable(path),
                         stored, count);
            return 1;
        }
        const double fill = timeMs([&] { generate(db, count); });
        std::printf("%d receipts generated in %.1f s\n", count, fill / 1000.0);
        exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::printf("%s: %lld receipts, %lld lines\n", qUtf8Printable(path),
                scalar(db, "SELECT COUNT(*) FROM tb_ReceiptMain"),
                scalar(db, "SELECT COUNT(*) FROM tb_ReceiptDetail"));

    sqlite3 *raw = nullptr;
    sqlite3_open_v2(qUtf8Printable(path), &raw, SQLITE_OPEN_READONLY, nullptr);

    const QByteArray rawReceipts =
        "SELECT COUNT(*), SUM(CAST(ROUND(Total * 100) AS INTEGER)) FROM tb_ReceiptMain "
        "WHERE ReceiptDate >= ?1 AND ReceiptDate < ?2";
    const QByteArray rawSales =
        "SELECT d.ProductName, SUM(CAST(ROUND(d.SubTotal * 100) AS INTEGER)) AS amount, d.ProductUnit, "
        "CAST(ROUND(d.Price * 100) AS INTEGER) AS price, SUM(d.Num) FROM tb_ReceiptMain m "
        "JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
        "WHERE m.ReceiptDate >= ?1 AND m.ReceiptDate < ?2 "
        "GROUP BY d.ProductName, d.ProductUnit, price ORDER BY amount DESC";

    struct Range
    {
        const char *name;
        QDate from, to;
    };
    const Range ranges[] = {{"month 2024-06", QDate(2024, 6, 1), QDate(2024, 6, 30)},
                            {"year 2024", QDate(2024, 1, 1), QDate(2024, 12, 31)}};
    const int runs = 7;
    ReceiptStatModel receipts;
    SaleStatModel sales;
    std::printf("\n%-14s %-9s %9s %12s %12s %7s\n", "range", "window", "rows", "lirvane ms", "sqlite3 ms",
                "ratio");
    for (const Range &range : ranges) {
        StatConditions c;
        c.useDates = true;
        c.from = range.from;
        c.to = range.to;
        const QByteArray from = dayText(range.from);
        const QByteArray to = dayText(range.to.addDays(1));
        std::vector<double> runOnly, ours, theirs, oursSale, theirsSale, chart;
        qint64 rawTotal = 0, rawSaleTotal = 0;
        for (int i = 0; i < runs; ++i) {
            runOnly.push_back(timeMs([&] { receipts.run(c, &error); }));
            ours.push_back(timeMs([&] {
                if (!receipts.run(c, &error))
                    std::fprintf(stderr, "%s\n", qUtf8Printable(error));
                for (int r = 0; r < std::min(kFirstScreen, receipts.rowCount()); ++r)
                    for (int col = 0; col < receipts.columnCount(); ++col)
                        (void)receipts.data(receipts.index(r, col));
            }));
            theirs.push_back(rawRun(raw, rawReceipts, from, to, &rawTotal));
            oursSale.push_back(timeMs([&] {
                if (!sales.run(c, &error))
                    std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            }));
            theirsSale.push_back(rawRun(raw, rawSales, from, to, &rawSaleTotal));
            chart.push_back(timeMs([&] {
                bool byMonth = false;
                (void)Statistics::totalsByPeriod(c, &byMonth);
                (void)Statistics::totalsByPayType(c);
            }));
        }
        if (receipts.total() != rawTotal || sales.total() != rawSaleTotal)
            std::fprintf(stderr, "totals differ: %lld/%lld %lld/%lld\n", receipts.total(), rawTotal,
                         sales.total(), rawSaleTotal);
        std::printf("%-14s %-9s %9d %12.1f %12.1f %6.2fx\n", range.name, "receipts", receipts.receiptCount(),
                    median(ours), median(theirs), median(ours) / median(theirs));
        std::printf("%-14s %-9s %9s %12.1f %12s %6.2fx  (the run alone, before the first screen)\n",
                    range.name, "receipts", "", median(runOnly), "", median(runOnly) / median(theirs));
        std::printf("%-14s %-9s %9lld %12.1f %12.1f %6.2fx\n", range.name, "sales", sales.lineCount(),
                    median(oursSale), median(theirsSale), median(oursSale) / median(theirsSale));
        std::printf("%-14s %-9s %9s %12.1f\n", range.name, "charts", "", median(chart));
    }

    std::printf("\nquery plans (month and year alike):\n  receipt statistics, as run:\n");
    Params params;
    StatConditions c;
    c.useDates = true;
    c.from = QDate(2024, 6, 1);
    c.to = QDate(2024, 6, 30);
    QString where = Statistics::whereClause(c, QString(), &params);
    where.replace(QStringLiteral(":statFrom"), QStringLiteral("?1"))
        .replace(QStringLiteral(":statTo"), QStringLiteral("?2"));
    printPlan(raw,
              QStringLiteral("SELECT ID, CAST(ROUND(Total * 100) AS BIGINT) FROM tb_ReceiptMain WHERE %1 "
                             "ORDER BY ReceiptDate, ID")
                  .arg(where)
                  .toUtf8());
    std::printf("  receipt statistics, raw aggregate:\n");
    printPlan(raw, rawReceipts);
    std::printf("  sales statistics (as run and raw):\n");
    printPlan(raw, rawSales);
    sqlite3_close(raw);
    return 0;
}
