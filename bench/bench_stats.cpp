// The two statistics windows on a large database: a month and a whole year of receipt and
// sales statistics, each beside the same aggregate stepped through by the plain sqlite3
// library on the same file, with the query plans. The database is generated once into
// FOLDER (receipts over five years, three lines each) and reused by later runs. Run on a
// Release build:
//   build/release/bench/bench_stats FOLDER [receipts]     (default: 1000000)
// With --server the data folder's Config.ini names a PostgreSQL database that holds the
// receipts already: the statistics of a month and a year and the close of a day are timed
// beside the best plan found for the same rows over a plain libpq connection, with both
// plans. The day defaults to the 15th of June; make gaps in a copy of the database.
//   build/release/bench/bench_stats --server FOLDER [--year YYYY] [--day YYYY-MM-DD]
#include "database.h"
#include "dayclose.h"
#include "rawpg.h"
#include "searchindex.h"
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

// The number of leading rows whose every cell is read after each window run, in both benches;
// taking the min with rowCount lets a range with fewer receipts read only what it has.
constexpr int kFirstScreen = 40;
// generate spreads receipts from the start of kFirstDay to the end of kLastDay inclusive, so both
// benched ranges of the SQLite run fall inside the generated data.
const QDate kFirstDay(2020, 1, 1);
const QDate kLastDay(2024, 12, 31);

// One product a generated line can pick; priceFen is the unit price in hundredths, written out as
// decimal text by amountText.
struct Item
{
    const char *name;
    const char *unit;
    int priceFen;
};

// Each line picks one of these uniformly, and its index k also becomes the line's Code ("P" + k),
// so every name and unit pair has exactly one code.
const Item kItems[] = {
    {"钢琴课", "节", 15000},    {"小提琴课", "节", 12000},  {"声乐课", "节", 10000},
    {"书法班", "期", 88000},    {"美术班", "期", 96000},    {"舞蹈班", "期", 120000},
    {"英语口语", "节", 8000},   {"奥数", "节", 9000},       {"作文辅导", "节", 7500},
    {"围棋", "期", 60000},      {"教材费", "本", 3550},     {"报名费", "次", 5000},
    {"琴房租用", "小时", 2000}, {"考级费", "次", 45000},    {"校服", "套", 16800},
    {"水费", "月", 1},          {"编程入门", "期", 180000}, {"物理实验", "节", 11000},
    {"化学实验", "节", 11000},  {"暑期营", "期", 350000},
};
// Picked uniformly per receipt; the bounds passed to rng.bounded in generate (4, 3, 2, 3) must
// stay equal to these array sizes or the pick reads past the end.
const char *const kPayTypes[] = {"现金", "微信支付", "支付宝", "银行卡"};
const char *const kAccountants[] = {"李会计", "王会计", "张会计"};
const char *const kRechecks[] = {"赵复核", "钱复核"};
const char *const kCashiers[] = {"孙出纳", "周出纳", "吴出纳"};

// Runs a statement whose rows are not wanted; on failure prints the SQL with SQLite's message,
// frees the message and returns false.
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

// SQLITE_TRANSIENT makes SQLite copy the bytes while binding, which is required because callers
// pass temporaries (such as "P" + number) that are gone before sqlite3_step runs; the explicit
// size means no terminating NUL is relied on.
void bindText(sqlite3_stmt *stmt, int i, const QByteArray &text)
{
    sqlite3_bind_text(stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Formats hundredths as text with two decimals: 3550 gives "35" + "." + "50" = "35.50", and 1
// gives "0" + "." + "01" = "0.01".
QByteArray amountText(qint64 fen)
{
    return QByteArray::number(fen / 100) + '.' + QByteArray::number(fen % 100).rightJustified(2, '0');
}

// Receipts spread evenly over five years, numbered in date order, each with three lines.
bool generate(sqlite3 *db, int count)
{
    // A fixed seed makes every generation of the same count produce the same rows, so a
    // regenerated file benches identically.
    QRandomGenerator rng(20170503);
    sqlite3_stmt *main = nullptr;
    sqlite3_stmt *line = nullptr;
    // Both inserts are prepared once and reused for every receipt, rebinding and resetting between
    // rows.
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
    // Every insert runs inside one transaction, committed at the end, instead of one commit per
    // statement.
    if (!exec(db, "BEGIN"))
        return false;
    const QDateTime begin = kFirstDay.startOfDay();
    // Seconds from the first midnight to the midnight after the last day: 1827 days (2020 and 2024
    // are leap years) times 86400 = 157,852,800.
    const qint64 span = begin.secsTo(kLastDay.addDays(1).startOfDay());
    for (int i = 0; i < count; ++i) {
        // Numbers are "A" plus the 1-based index padded to eight digits, so i = 0 gives
        // "A00000001"; since the time below grows with i, number order matches date order.
        const QByteArray no = "A" + QByteArray::number(i + 1).rightJustified(8, '0');
        // The product is taken in qint64 before dividing, so span * i does not overflow: with
        // 1,000,000 receipts, i = 500,000 lands 78,926,400 s, or 913.5 days, after the start.
        const QDateTime when = begin.addSecs(span * i / count);
        qint64 total = 0;
        // Three lines per receipt, numbered 1 to 3 in the quoted "index" column; they are inserted
        // before their receipt, and total sums their amounts so Total equals the sum of SubTotals.
        for (int l = 1; l <= 3; ++l) {
            const int k = rng.bounded(int(std::size(kItems)));
            // Quantity 1 to 4; with the first item (15000) and num 3 the line amount is 45000,
            // stored as "450.00".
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
            // Resetting lets the same statement be rebound and stepped for the next line; every
            // parameter is bound again each time.
            sqlite3_reset(line);
        }
        bindText(main, 1, no);
        bindText(main, 2, when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
        // Student number and name are drawn independently from 0 to 19999, so they do not pair up.
        bindText(main, 3, "S" + QByteArray::number(rng.bounded(20000)));
        bindText(main, 4, "学生" + QByteArray::number(rng.bounded(20000)));
        bindText(main, 5, kPayTypes[rng.bounded(4)]);
        bindText(main, 6, kAccountants[rng.bounded(3)]);
        bindText(main, 7, kRechecks[rng.bounded(2)]);
        bindText(main, 8, kCashiers[rng.bounded(3)]);
        bindText(main, 9, amountText(total));
        // About one receipt in ten gets the remark; the others bind an empty byte array.
        bindText(main, 10, rng.bounded(10) == 0 ? QByteArray("补交") : QByteArray());
        if (sqlite3_step(main) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return false;
        }
        sqlite3_reset(main);
    }
    sqlite3_finalize(main);
    sqlite3_finalize(line);
    // The COMMIT's success is generate's result.
    return exec(db, "COMMIT");
}

// Returns the first column of the first row, or -1 when preparing fails or there is no row; main
// treats -1 like an empty database and generates.
qint64 scalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        v = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return v;
}

// Takes the vector by value so sorting leaves the caller's samples alone; it picks index size / 2,
// which for the seven runs of main is the fourth fastest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall-clock milliseconds with nanosecond resolution.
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
    // Preparing and finalizing are inside the timer too; column 1 of each row is summed into
    // *check, which is written only when preparing succeeded.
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

// Prints column 3 of each EXPLAIN QUERY PLAN row, the step's text, indented; a statement that
// fails to prepare prints nothing.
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

// Midnight of d in the same fixed-width form as ReceiptDate, so string comparison orders them by
// time; callers pass the day after the last as the exclusive upper bound, e.g. June is "2024-06-01
// 00:00:00" to "2024-07-01 00:00:00".
QByteArray dayText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
}

// ---------------------------------------------------------------------------------------
// The same on a server.

struct Timed
{
    // Milliseconds for the program's work and for the plain statements doing the same.
    double ours = 0, raw = 0;
};

// The ratio is ours over raw, printed as 0 when raw is not positive; note is appended after the
// ratio.
void printTimed(const char *range, const char *work, qint64 rows, const Timed &t, const char *note = "")
{
    std::printf("%-14s %-24s %9lld %12.1f %12.1f %6.2fx%s\n", range, work, rows, t.ours, t.raw,
                t.raw > 0 ? t.ours / t.raw : 0.0, note);
}

// The program's work and the raw statements taken in turns, the best of each.
Timed side(int runs, const std::function<void()> &ours, const std::function<void()> &raw)
{
    // Both start at the largest double so the first measurement always becomes the minimum; each
    // side keeps its best over runs.
    Timed t{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int i = 0; i < runs; ++i) {
        t.ours = std::min(t.ours, rawpg::timeMs(ours));
        t.raw = std::min(t.raw, rawpg::timeMs(raw));
    }
    return t;
}

// Every unvoided receipt of the range, newest first, with Total turned into integer hundredths on
// the server.
const QByteArray kPgReceiptRows =
    "SELECT ReceiptNO, ReceiptDate, PayType, Accountant, Recheck, Cashier, Remark, "
    "CAST(ROUND(Total * 100) AS BIGINT) FROM tb_ReceiptMain "
    "WHERE ReceiptDate >= $1 AND ReceiptDate < $2 AND Voided = 0 ORDER BY ReceiptDate DESC, ID DESC";
// Only ID and total in ascending date order: the statement labelled as the window's run in the
// plans.
const QByteArray kPgReceiptIds =
    "SELECT ID, CAST(ROUND(Total * 100) AS BIGINT) FROM tb_ReceiptMain "
    "WHERE ReceiptDate >= $1 AND ReceiptDate < $2 AND Voided = 0 ORDER BY ReceiptDate, ID";
// Groups lines by name, unit and price in hundredths; Num is scaled by 10000 and rounded so
// quantities with up to four decimals sum as integers, and the trailing sort keys fix the order of
// equal amounts.
const QByteArray kPgSales =
    "SELECT d.ProductName, d.ProductUnit, CAST(ROUND(d.Price * 100) AS BIGINT) AS price, COUNT(*), "
    "SUM(CAST(ROUND(d.Num * 10000) AS BIGINT)), SUM(CAST(ROUND(d.SubTotal * 100) AS BIGINT)) AS amount "
    "FROM tb_ReceiptMain m JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
    "WHERE m.ReceiptDate >= $1 AND m.ReceiptDate < $2 AND m.Voided = 0 "
    "GROUP BY d.ProductName, d.ProductUnit, price ORDER BY amount DESC, d.ProductName, d.ProductUnit, price";
// The first ten characters of ReceiptDate are its yyyy-MM-dd part, so this totals per day.
const QByteArray kPgByDay =
    "SELECT substr(ReceiptDate, 1, 10) AS d, SUM(CAST(ROUND(Total * 100) AS BIGINT)) FROM tb_ReceiptMain "
    "WHERE ReceiptDate >= $1 AND ReceiptDate < $2 AND Voided = 0 GROUP BY substr(ReceiptDate, 1, 10) ORDER BY d";
const QByteArray kPgByPayType =
    "SELECT PayType, SUM(CAST(ROUND(Total * 100) AS BIGINT)) AS amount FROM tb_ReceiptMain "
    "WHERE ReceiptDate >= $1 AND ReceiptDate < $2 AND Voided = 0 GROUP BY PayType ORDER BY amount DESC, PayType";
// All of the day's receipts, voided ones included, with NULLs in the optional columns read as 0 or
// an empty text.
const QByteArray kPgDayReceipts =
    "SELECT m.ReceiptNO, m.ReceiptDate, m.Cashier, m.PayType, CAST(ROUND(m.Total * 100) AS BIGINT), "
    "COALESCE(m.Voided, 0), m.VoidReason, COALESCE(m.PrintCount, 0), COALESCE(m.RefundOf, '') "
    "FROM tb_ReceiptMain m WHERE m.ReceiptDate >= $1 AND m.ReceiptDate < $2 ORDER BY m.ReceiptNO, m.ID";
// Items of the day's receipts, counting a NULL Voided as not voided.
const QByteArray kPgDayItems =
    "SELECT d.ProductName, SUM(CAST(ROUND(d.Num * 10000) AS BIGINT)), SUM(CAST(ROUND(d.SubTotal * 100) AS BIGINT)) "
    "FROM tb_ReceiptMain m JOIN tb_ReceiptDetail d ON d.ReceiptNO = m.ReceiptNO "
    "WHERE m.ReceiptDate >= $1 AND m.ReceiptDate < $2 AND COALESCE(m.Voided, 0) = 0 GROUP BY d.ProductName";
// What else the close looks up: the restores' log rows (numbers they took away), whether
// and when the day was closed, and its newest close number.
const QByteArray kPgRestores =
    "SELECT ID, Seq, LogTime, UserName, Machine, Action, ReceiptNO, ReceiptDay, Subject, Reason, BeforeJson, "
    "AfterJson, PrevHash, Hash FROM tb_AuditLog WHERE Action = '数据还原' ORDER BY ID";
// Only the first matching log row is needed to know whether and when the day was closed; $1 is the
// ISO day.
const QByteArray kPgDayClosed =
    "SELECT ID, Seq, LogTime, UserName, Machine, Action, ReceiptNO, ReceiptDay, Subject, Reason, BeforeJson, "
    "AfterJson, PrevHash, Hash FROM tb_AuditLog WHERE Action = '确认日结' AND Subject = $1 ORDER BY ID LIMIT 1";
const QByteArray kPgCloseNumber = "SELECT Z, CAST(ROUND(GrandTotal * 100) AS BIGINT), LogSeq, LogHash FROM tb_DayClose "
                                  "WHERE CloseDay = $1 AND Cashier = '' ORDER BY Z DESC LIMIT 1";
// The numbers stored between the day's first and last, of their own width only.
const QByteArray kPgBetween = "SELECT ReceiptNO FROM tb_ReceiptMain WHERE lower(ReceiptNO) > $1 AND lower(ReceiptNO) < $2";

// The statement the close asks for the numbers of a gap's series (one range per width).
QByteArray closeNumbersAsRun(const QString &series, qint64 low, qint64 high, QList<QByteArray> *params)
{
    // For each digit width from 1 to 18 (19 nines would exceed qint64), the running numbers low +
    // 1 to min(high - 1, widest) become one range, both ends padded to that width; with series
    // "A", low 5 and high 12, width 1 gives "A6" to "A9" and width 2 gives "A06" to "A11".
    QStringList ranges;
    qint64 widest = 0;
    for (int width = 1; width <= 18; ++width) {
        widest = widest * 10 + 9;
        const qint64 last = std::min(high - 1, widest);
        if (low + 1 > last)
            continue;
        params->append((series + QString::number(low + 1).rightJustified(width, u'0')).toUtf8());
        // U+FFFD after the upper number sorts above any ASCII that could follow it under the "C"
        // collation, so the exclusive bound still takes in the last number itself.
        params->append((series + QString::number(last).rightJustified(width, u'0') + QChar(0xFFFD)).toUtf8());
        // $%1 and $%2 are the 1-based positions of the two values just appended, so the first
        // range uses $1 and $2.
        ranges.append(QStringLiteral("(lower(ReceiptNO) >= lower(CAST($%1 AS TEXT) COLLATE \"C\") AND "
                                     "lower(ReceiptNO) < lower(CAST($%2 AS TEXT) COLLATE \"C\"))")
                          .arg(params->size() - 1)
                          .arg(params->size()));
    }
    return "SELECT ReceiptNO FROM tb_ReceiptMain WHERE " + ranges.join(QStringLiteral(" OR ")).toUtf8();
}

// Opens the program's own connection through benchserver::open and a separate plain connection pg;
// a failure of either ends the bench with 1.
int runServer(const QString &folder, int year, QDate day, int runs)
{
    if (!benchserver::open(folder))
        return 1;
    const benchserver::Raw pg(folder);
    if (!pg.ok())
        return 1;
    const QByteArray last = pg.value("SELECT max(ReceiptDate) FROM tb_ReceiptMain");
    if (year == 0)
        year = QDate::fromString(QString::fromLatin1(last.left(10)), QStringLiteral("yyyy-MM-dd")).year() - 1;
    if (!day.isValid())
        day = QDate(year, 6, 15);
    std::printf("%s: %s receipts, %s lines, the newest %s; best of %d\n", qUtf8Printable(folder),
                pg.value("SELECT COUNT(*) FROM tb_ReceiptMain").constData(),
                pg.value("SELECT COUNT(*) FROM tb_ReceiptDetail").constData(), last.constData(), runs);

    struct Range
    {
        QByteArray name;
        QDate from, to;
    };
    // Dates are inclusive here; the bounds below add a day to make them half-open.
    const QList<Range> ranges = {{QByteArray::number(year) + "-06", QDate(year, 6, 1), QDate(year, 6, 30)},
                                 {"year " + QByteArray::number(year), QDate(year, 1, 1), QDate(year, 12, 31)}};
    std::printf("\n%-14s %-24s %9s %12s %12s %7s\n", "range", "work", "rows", "lirvane ms", "psql ms", "ratio");
    QString error;
    // The two models are built once and reused for both ranges and every run.
    ReceiptStatModel receipts;
    SaleStatModel sales;
    for (const Range &range : ranges) {
        StatConditions c;
        c.useDates = true;
        c.from = range.from;
        c.to = range.to;
        const QList<QByteArray> bounds = {dayText(range.from), dayText(range.to.addDays(1))};
        qint64 rows = 0;
        Fen total = 0;
        Timed t;
        // lirvane-cli stats receipts: every row with its texts.
        t = side(
            runs,
            [&] {
                // Reset on each run so the counts printed and compared afterwards are those of the
                // last run.
                rows = 0;
                total = 0;
                // Each row's receipt number is copied into sink, so the timing includes reading
                // one text cell per row.
                QString sink;
                if (!Statistics::eachReceipt(
                        c,
                        [&](const ReceiptStatRow &r) {
                            ++rows;
                            total += r.total;
                            sink = r.cells.at(ReceiptStatModel::ColReceiptNO);
                        },
                        &error))
                    std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            },
            [&] { pg.run(kPgReceiptRows, bounds); });
        printTimed(range.name.constData(), "receipts, every row", rows, t);
        // Kept because the pages line below reuses this best raw fetch of every row as its
        // comparison.
        const double rowsRaw = t.raw;
        // The window: the run, then the first screen.
        t = side(
            runs,
            [&] {
                if (!receipts.run(c, &error))
                    std::fprintf(stderr, "%s\n", qUtf8Printable(error));
                for (int r = 0; r < std::min(kFirstScreen, receipts.rowCount()); ++r)
                    for (int col = 0; col < receipts.columnCount(); ++col)
                        (void)receipts.data(receipts.index(r, col));
            },
            [&] { pg.run(kPgReceiptIds, bounds); });
        printTimed(range.name.constData(), "receipts, first screen", receipts.receiptCount(), t);
        // The streamed total of the last eachReceipt run must match the window's total for the
        // same conditions.
        if (receipts.total() != total)
            std::fprintf(stderr, "totals differ: %lld streamed, %lld in the window\n", total, receipts.total());
        // Every row read through the window's pages: what the command line did before.
        t.ours = rawpg::timeMs([&] {
            receipts.run(c, &error);
            for (int r = 0; r < receipts.rowCount(); ++r)
                (void)receipts.data(receipts.index(r, ReceiptStatModel::ColRemark));
        });
        t.raw = rowsRaw;
        printTimed(range.name.constData(), "receipts, by pages", receipts.receiptCount(), t, "  (one run)");

        // The raw side tries the planner's own choice, a random read costed as a cached one,
        // and the lines looked up by receipt number whatever it costs.
        const char *const settings[] = {"RESET ALL", "SET random_page_cost = 1.1", "SET enable_hashjoin = off"};
        // With runs * 3 rounds, turn % 3 cycles through the three settings, so each gets runs
        // turns (5 of 15 here) and the best over all of them is kept.
        int turn = 0;
        t = side(
            runs * 3,
            [&] {
                if (!sales.run(c, &error))
                    std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            },
            [&] {
                pg.run(settings[turn++ % 3]);
                pg.run(kPgSales, bounds);
            });
        // Restores the defaults so later statements are not run under the last setting.
        pg.run("RESET ALL");
        printTimed(range.name.constData(), "sales", sales.lineCount(), t);

        t = side(
            runs,
            [&] {
                // byMonth is filled by totalsByPeriod and not used here.
                bool byMonth = false;
                (void)Statistics::totalsByPeriod(c, &byMonth);
                (void)Statistics::totalsByPayType(c);
            },
            [&] {
                pg.run(kPgByDay, bounds);
                pg.run(kPgByPayType, bounds);
            });
        // The charts report no row count, so 0 is printed.
        printTimed(range.name.constData(), "charts", 0, t);
    }

    // `stats receipts --no` over the whole history: a number's piece in the middle.
    QByteArray noIndexed;
    QList<QByteArray> noValues;
    {
        StatConditions c;
        // The receipt number of the first receipt on or after the day, characters 2 to 7:
        // "A00012345" would give "001234".
        c.receiptNO = QString::fromUtf8(pg.value("SELECT ReceiptNO FROM tb_ReceiptMain WHERE ReceiptDate >= $1 "
                                                         "ORDER BY ReceiptDate LIMIT 1",
                                                     {dayText(day)}))
                          .mid(2, 6);
        // Lowercased to match strpos over lower(ReceiptNO).
        const QByteArray piece = c.receiptNO.toLower().toUtf8();
        const QByteArray scan = "SELECT ReceiptNO, ReceiptDate, PayType, Accountant, Recheck, Cashier, Remark, "
                                "CAST(ROUND(Total * 100) AS BIGINT) FROM tb_ReceiptMain WHERE "
                                "strpos(lower(ReceiptNO COLLATE \"C\"), $1) > 0 AND Voided = 0 "
                                "ORDER BY ReceiptDate DESC, ID DESC";
        // The replaced text occurs once in scan, so indexed keeps the strpos test and adds the
        // trigram expression LIKE "%piece%" as $2.
        const QByteArray indexed = QByteArray(scan).replace(
            "AND Voided = 0", "AND Voided = 0 AND " + ReceiptSearch::trigramBody().toUtf8() + " LIKE $2");
        const QList<QByteArray> values = {piece, "%" + piece + "%"};
        qint64 rows = 0;
        const Timed t = side(
            runs,
            [&] {
                rows = 0;
                Statistics::eachReceipt(c, [&rows](const ReceiptStatRow &) { ++rows; }, &error);
            },
            [&] { pg.run(indexed, values); });
        printTimed(qPrintable(QStringLiteral("--no ") + c.receiptNO), "receipts, every row", rows, t);
        // The plain scan is timed once, binding only $1.
        const double before = rawpg::timeMs([&] { pg.run(scan, {piece}); });
        // Here ours holds the scan and raw the indexed best, so the ratio shows how much slower
        // the scan is.
        printTimed(qPrintable(QStringLiteral("--no ") + c.receiptNO), "the number alone (before)", rows,
                   {before, t.raw}, "  (a scan of every receipt, against the trigram index)");
        noIndexed = indexed;
        noValues = values;
    }

    // The close of a day: its receipts, its items, and the numbers stored within its gaps.
    const QList<QByteArray> dayBounds = {dayText(day), dayText(day.addDays(1))};
    DayCloseResult close;
    // Computed once before timing so firstNO, lastNO and gaps are known for the bounds and the raw
    // statements below.
    if (!DayClose::compute(day, QString(), &close, &error))
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    QString series, firstRunning, lastRunning;
    DayClose::splitNumber(close.firstNO, QString(), day, &series, &firstRunning);
    // The second call overwrites series with the one taken from the last number.
    DayClose::splitNumber(close.lastNO, QString(), day, &series, &lastRunning);
    // Lowercased like the lower(ReceiptNO) they are compared with.
    const QList<QByteArray> between = {close.firstNO.toLower().toUtf8(), close.lastNO.toLower().toUtf8()};
    Timed t = side(
        runs * 2, [&] { DayClose::compute(day, QString(), &close, &error); },
        [&] {
            pg.run(kPgDayReceipts, dayBounds);
            pg.run(kPgDayItems, dayBounds);
            // The raw side asks for stored numbers and restores only when the computed close has
            // gaps.
            if (!close.gaps.isEmpty()) {
                pg.run(kPgBetween, between);
                pg.run(kPgRestores);
            }
            // The ISO form yyyy-MM-dd is the value compared with Subject and CloseDay.
            pg.run(kPgDayClosed, {day.toString(Qt::ISODate).toUtf8()});
            pg.run(kPgCloseNumber, {day.toString(Qt::ISODate).toUtf8()});
        });
    const QByteArray dayName = day.toString(Qt::ISODate).toUtf8();
    printTimed(dayName.constData(), "close-day", close.receiptCount, t,
               qPrintable(QStringLiteral("  (%1 gaps, %2 to %3)").arg(close.gaps.size()).arg(close.firstNO, close.lastNO)));
    // Every number whose leading characters, as many as the series has, equal the series, all sent
    // to the client; timed once and set against the best of the between statement.
    const QByteArray wholeSeries = "SELECT ReceiptNO FROM tb_ReceiptMain WHERE lower(substr(ReceiptNO, 1, " +
                                   QByteArray::number(series.size()) + ")) = $1";
    t.ours = rawpg::timeMs([&] { pg.run(wholeSeries, {series.toLower().toUtf8()}); });
    t.raw = benchserver::bestMs(runs, [&] { pg.run(kPgBetween, between); });
    printTimed(dayName.constData(), "the series (before)", 0, t, "  (the whole series to the client, against the gap's numbers)");

    std::printf("\nplans (year %d, day %s):\n", year, dayName.constData());
    // The whole chosen year as half-open bounds.
    const QList<QByteArray> yearBounds = {dayText(QDate(year, 1, 1)), dayText(QDate(year + 1, 1, 1))};
    rawpg::explain(pg, "receipts, every row (as run and raw)", kPgReceiptRows, yearBounds);
    rawpg::explain(pg, "receipts, the window's run", kPgReceiptIds, yearBounds);
    // The cached cost applies only to the two sales plans and is reset right after them.
    pg.run("SET random_page_cost = 1.1");
    rawpg::explain(pg, "sales of the month, as run (random reads costed as cached)", kPgSales,
                   {dayText(QDate(year, 6, 1)), dayText(QDate(year, 7, 1))}, 20);
    rawpg::explain(pg, "sales of the year, as run", kPgSales, yearBounds, 20);
    pg.run("RESET ALL");
    rawpg::explain(pg, "charts, by day", kPgByDay, yearBounds);
    rawpg::explain(pg, "--no, as run and raw: the trigram index picks the candidates", noIndexed, noValues, 10);
    rawpg::explain(pg, "close-day, receipts", kPgDayReceipts, dayBounds);
    rawpg::explain(pg, "close-day, items", kPgDayItems, dayBounds);
    QList<QByteArray> asRun;
    // The running parts as integers give the range ends for closeNumbersAsRun, which also fills
    // asRun with its bound values.
    const QByteArray numbers = closeNumbersAsRun(series, firstRunning.toLongLong(), lastRunning.toLongLong(), &asRun);
    rawpg::explain(pg, "close-day, stored numbers as run", numbers, asRun, 8);
    rawpg::explain(pg, "close-day, stored numbers raw", kPgBetween, between);
    rawpg::explain(pg, "close-day before: the whole series", wholeSeries, {series.toLower().toUtf8()});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --server needs the folder as the next argument; options after it are read in name and value
    // pairs.
    if (argc >= 3 && qstrcmp(argv[1], "--server") == 0) {
        int year = 0;
        QDate day;
        // Unknown names are skipped with their value, and a trailing name with no value is ignored
        // because i + 1 must stay below argc.
        for (int i = 3; i + 1 < argc; i += 2) {
            if (qstrcmp(argv[i], "--year") == 0)
                year = std::atoi(argv[i + 1]);
            else if (qstrcmp(argv[i], "--day") == 0)
                day = QDate::fromString(QString::fromLatin1(argv[i + 1]), Qt::ISODate);
        }
        return runServer(QString::fromLocal8Bit(argv[2]), year, day, 5);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_stats FOLDER [receipts]\n"
                             "       bench_stats --server FOLDER [--year YYYY] [--day YYYY-MM-DD]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The count is part of the file name, e.g. "stats-1000000.db", so each size keeps its own
    // file.
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("stats-%1.db").arg(count));

    QString error;
    if (!Database::instance().openSQLite(path, &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    // The program's own connection is used to generate, through its raw handle.
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    const qint64 stored = scalar(db, "SELECT COUNT(*) FROM tb_ReceiptMain");
    // An existing file with the asked count is reused; a different positive count refuses to run;
    // 0 or -1 leads to generation.
    if (stored != count) {
        if (stored > 0) {
            std::fprintf(stderr, "%s holds %lld receipts, not %d; remove it first\n", qUtf8Printable(path),
                         stored, count);
            return 1;
        }
        const double fill = timeMs([&] { generate(db, count); });
        std::printf("%d receipts generated in %.1f s\n", count, fill / 1000.0);
        // Copies the generated pages from the write-ahead log into the database file and empties
        // the log.
        exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::printf("%s: %lld receipts, %lld lines\n", qUtf8Printable(path),
                scalar(db, "SELECT COUNT(*) FROM tb_ReceiptMain"),
                scalar(db, "SELECT COUNT(*) FROM tb_ReceiptDetail"));

    sqlite3 *raw = nullptr;
    // A second, read-only connection serves the plain sqlite3 side and the plans.
    sqlite3_open_v2(qUtf8Printable(path), &raw, SQLITE_OPEN_READONLY, nullptr);

    // One aggregate row: count and total in hundredths; rawRun sums column 1, the total.
    const QByteArray rawReceipts =
        "SELECT COUNT(*), SUM(CAST(ROUND(Total * 100) AS INTEGER)) FROM tb_ReceiptMain "
        "WHERE ReceiptDate >= ?1 AND ReceiptDate < ?2";
    // amount is placed in column 1 so rawRun's sum over the groups gives the total of all sales.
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
    // Both ranges lie in 2024, the last generated year.
    const Range ranges[] = {{"month 2024-06", QDate(2024, 6, 1), QDate(2024, 6, 30)},
                            {"year 2024", QDate(2024, 1, 1), QDate(2024, 12, 31)}};
    // Seven runs per range; median then takes the fourth fastest.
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
            // The run alone is timed first, then the run again with the first screen read.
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
        // Compares totals left by the last run of each side.
        if (receipts.total() != rawTotal || sales.total() != rawSaleTotal)
            std::fprintf(stderr, "totals differ: %lld/%lld %lld/%lld\n", receipts.total(), rawTotal,
                         sales.total(), rawSaleTotal);
        // Ratios are taken between medians, not per run.
        std::printf("%-14s %-9s %9d %12.1f %12.1f %6.2fx\n", range.name, "receipts", receipts.receiptCount(),
                    median(ours), median(theirs), median(ours) / median(theirs));
        // The run alone is compared with the same plain aggregate.
        std::printf("%-14s %-9s %9s %12.1f %12s %6.2fx  (the run alone, before the first screen)\n",
                    range.name, "receipts", "", median(runOnly), "", median(runOnly) / median(theirs));
        std::printf("%-14s %-9s %9lld %12.1f %12.1f %6.2fx\n", range.name, "sales", sales.lineCount(),
                    median(oursSale), median(theirsSale), median(oursSale) / median(theirsSale));
        // The charts have no plain counterpart here, so only their time is printed.
        std::printf("%-14s %-9s %9s %12.1f\n", range.name, "charts", "", median(chart));
    }

    std::printf("\nquery plans (month and year alike):\n  receipt statistics, as run:\n");
    Params params;
    StatConditions c;
    c.useDates = true;
    c.from = QDate(2024, 6, 1);
    c.to = QDate(2024, 6, 30);
    // The named bounds are swapped for ?1 and ?2 so the plain connection can prepare the clause;
    // EXPLAIN QUERY PLAN needs no bound values.
    QString where = Statistics::whereClause(c, QString(), &params);
    where.replace(QStringLiteral(":statFrom"), QStringLiteral("?1"))
        .replace(QStringLiteral(":statTo"), QStringLiteral("?2"));
    // Only June's conditions are explained, as the heading says the month and the year share
    // plans.
    printPlan(raw,
              QStringLiteral("SELECT ID, CAST(ROUND(Total * 100) AS BIGINT) FROM tb_ReceiptMain WHERE %1 "
                             "ORDER BY ReceiptDate, ID")
                  .arg(where)
                  .toUtf8());
    std::printf("  receipt statistics, raw aggregate:\n");
    printPlan(raw, rawReceipts);
    std::printf("  sales statistics (as run and raw):\n");
    printPlan(raw, rawSales);
    // Closes the read-only connection before main returns.
    sqlite3_close(raw);
    return 0;
}
