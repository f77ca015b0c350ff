// The history list on a large database, each operation beside the best plan raw SQLite has
// for it, run in the same process on the same file: the ratio is what the program adds.
// Figures are medians of several runs, in wall-clock time and in CPU time (the CPU time
// holds still on a busy machine). Run on a Release build:
//   build/release/bench/bench_history [--keep DIR] [receipts ...]   (default: 100000 1000000)
// With --keep the generated database is made once under DIR and reused. With --server FOLDER
// the list runs on the server the data folder names, beside plans by hand over libpq
// (historyserver.cpp; BENCH_PLANS=1 prints them).
#include "benchdata.h"
#include "benchserver.h"
#include "database.h"
#include "datafolder.h"
#include "historybench.h"
#include "historypage.h"
#include "receiptlistmodel.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTableView>

#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lirvane;
using namespace historybench;

namespace {


using benchdata::Time;
using benchdata::median;

// Process CPU time in milliseconds from CLOCK_PROCESS_CPUTIME_ID, seconds times 1e3 plus
// nanoseconds over 1e6, so the threads of this process all count.
double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// User plus system CPU of children already waited for, in milliseconds: 2 s user and 500000 µs
// system give 2000 + 500 = 2500 ms, so only a child that has finished shows up in the difference.
double childCpuNow()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU is read before the wall timer starts and again after the wall time is taken; children
// switches both reads to reaped child processes, for timing an external program.
Time measure(const std::function<void()> &f, bool children = false)
{
    QElapsedTimer t;
    const double cpu0 = children ? childCpuNow() : cpuNow();
    t.start();
    f();
    Time r;
    r.wall = double(t.nsecsElapsed()) / 1e6;
    r.cpu = (children ? childCpuNow() : cpuNow()) - cpu0;
    return r;
}

// Runs f the given number of times and hands the Times to benchdata::median; with runs of 1 the
// result is that single measurement.
Time medianOf(int runs, const std::function<void()> &f, bool children = false)
{
    std::vector<Time> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(measure(f, children));
    return median(v);
}

// Ratios are ours over raw for wall and CPU alike, printed as 0 when the raw time is 0 rather than
// dividing by zero.
void report(const char *what, int rows, const Time &ours, const Time &raw, const char *rawPlan)
{
    std::printf("  %-34s %8d rows  %9.1f ms  raw %9.1f ms  ratio %5.2f   (cpu %8.1f / %8.1f ms, ratio %5.2f)  raw: %s\n",
                what, rows, ours.wall, raw.wall, raw.wall > 0 ? ours.wall / raw.wall : 0.0, ours.cpu, raw.cpu,
                raw.cpu > 0 ? ours.cpu / raw.cpu : 0.0, rawPlan);
    // Each line appears as soon as its case is measured, even when stdout is piped.
    std::fflush(stdout);
}

// Steps a statement through the library alone, reading every column of every row.
qint64 raw(sqlite3 *db, const QByteArray &sql, const QList<QByteArray> &binds = {})
{
    sqlite3_stmt *stmt = nullptr;
    // A statement that fails to prepare prints the library's message and returns -1 without
    // stepping.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return -1;
    }
    // Binds are all text at 1-based positions; SQLITE_TRANSIENT makes the library copy them, so
    // the caller's list need only live through this call.
    for (int i = 0; i < binds.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, binds.at(i).constData(), int(binds.at(i).size()), SQLITE_TRANSIENT);
    qint64 first = 0;
    qint64 rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (rows++ == 0)
            first = sqlite3_column_int64(stmt, 0);
        for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c)
            (void)sqlite3_column_text(stmt, c);
    }
    sqlite3_finalize(stmt);
    // A one-row result returns its first column, so count(*) yields the count; any other result
    // returns the number of rows, so a one-row listing returns its first value rather than 1.
    return rows == 1 ? first : rows;
}

// ID followed by the model's own column names from ColReceiptNO up to ColumnCount, so the raw
// listings read the same columns the list shows.
QByteArray columns()
{
    QStringList c = {QStringLiteral("ID")};
    for (int i = ReceiptListModel::ColReceiptNO; i < ReceiptListModel::ColumnCount; ++i)
        c.append(ReceiptListModel::columnName(i));
    return c.join(QStringLiteral(", ")).toUtf8();
}

// The trigrams of the index that begin with a text of one or two characters, as one
// FTS5 query: what any trigram index must do for such a text.
QByteArray expanded(sqlite3 *db, const QString &text)
{
    const QList<uint> u = text.toUcs4();
    QList<uint> next = u;
    // The upper bound is the text with its last code point raised by one, so term >= lo AND term <
    // hi takes every term beginning with the text: "13" selects the range from "13" up to but not
    // including "14".
    next.last() += 1;
    const QByteArray lo = text.toUtf8();
    const QByteArray hi = QString::fromUcs4(reinterpret_cast<const char32_t *>(next.constData()), next.size()).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT term FROM tb_ReceiptTextVocab WHERE term >= ?1 AND term < ?2", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, lo.constData(), int(lo.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, hi.constData(), int(hi.size()), SQLITE_TRANSIENT);
    QByteArrayList terms;
    // Each term is quoted, with inner quotes doubled, and the terms are joined by OR; no matching
    // term leaves an empty query, which the caller checks.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        terms.append('"' + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).replace('"', "\"\"") +
                     '"');
    sqlite3_finalize(stmt);
    return terms.join(" OR ");
}

// Opens the generated folder of count receipts, then a second, read-only raw connection on the
// same file, so each case below times the program and the library on equal data; it returns 1 when
// the folder cannot be opened.
int runFor(int count, const QString &keep)
{
    QElapsedTimer opening;
    opening.start();
    benchdata::Folder folder;
    if (!folder.open(count, keep))
        return 1;
    const QString file = Database::instance().filePath();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // A negative cache_size is in KiB, so 32768 means 32 MiB of cache; mmap_size is 268435456
    // bytes, 256 MiB.
    sqlite3_exec(db, "PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    const QByteArray cols = columns();
    const int runs = 7;

    // The history page itself, as a clerk opens it: resident memory with the list shown.
    qint64 rssBefore = residentKiB("VmRSS:");
    if (!qEnvironmentVariableIsSet("BENCH_SEARCH_ONLY")) {
        ReceiptHistoryPage page;
        page.resize(1600, 1000);
        page.show();
        QElapsedTimer shown;
        shown.start();
        page.RefreshReceiptList();
        QCoreApplication::processEvents();
        // The time covers the refresh and one round of events, so the first paint of the page is
        // included.
        const double ms = double(shown.nsecsElapsed()) / 1e6;
        // Scrolled to the end and back, as a clerk might.
        page.list()->scrollToBottom();
        QCoreApplication::processEvents();
        page.list()->scrollToTop();
        QCoreApplication::processEvents();
        std::printf("  history page shown with %d receipts in %.1f ms; resident memory %.1f MB (%.1f MB before "
                    "the page), peak %.1f MB\n",
                    page.receiptCount(), ms, double(residentKiB("VmRSS:")) / 1024, double(rssBefore) / 1024,
                    double(residentKiB("VmHWM:")) / 1024);
    }

    // One model serves every case below, each case setting its own filter or sort first.
    ReceiptListModel model;
    int rows = 0;
    // BENCH_SEARCH_ONLY=1 measures the search keystrokes alone.
    const bool searchOnly = qEnvironmentVariableIsSet("BENCH_SEARCH_ONLY");
    // First screen of all receipts.
    if (!searchOnly) {
        const Time ours = medianOf(runs, [&] { rows = firstScreen(model, [&] { model.setFilter(ReceiptFilter()); }); });
        const Time rawT = medianOf(runs, [&] {
            // The raw plan for a first screen is a count plus the first 40 rows in the list's
            // descending order.
            raw(db, "SELECT count(*) FROM tb_ReceiptMain");
            raw(db, "SELECT " + cols + " FROM tb_ReceiptMain ORDER BY ReceiptNO DESC, ID DESC LIMIT 40");
        });
        report("first screen, all receipts", rows, ours, rawT, "count(*) + ORDER BY ReceiptNO DESC, ID DESC LIMIT 40");
    }
    // The last screen: a jump to the end of the list.
    if (!searchOnly) {
        const Time ours = medianOf(runs, [&] {
            model.setFilter(ReceiptFilter());
            // Reading the last kFirstScreen rows makes the model fetch the end of the list; the
            // raw plan reaches the same end by the ascending order with LIMIT 40.
            for (int r = model.rowCount() - kFirstScreen; r < model.rowCount(); ++r)
                (void)model.data(model.index(r, ReceiptListModel::ColStudentName));
        });
        const Time rawT = medianOf(runs, [&] {
            raw(db, "SELECT count(*) FROM tb_ReceiptMain");
            raw(db, "SELECT " + cols + " FROM tb_ReceiptMain ORDER BY ReceiptNO ASC, ID ASC LIMIT 40");
        });
        // rows is not set in this case, so the count printed is the one left by the first-screen
        // case.
        report("last screen, all receipts", rows, ours, rawT, "count(*) + ORDER BY ReceiptNO ASC, ID ASC LIMIT 40");
    }
    // This month.
    if (!searchOnly) {
        const ReceiptFilter month = ReceiptFilter::month(QDate::currentDate());
        // The month's bounds are bound as text, a half-open range on ReceiptDate.
        const QList<QByteArray> binds = {month.from.toUtf8(), month.to.toUtf8()};
        const Time ours = medianOf(runs, [&] { rows = firstScreen(model, [&] { model.setFilter(month); }); });
        const Time rawT = medianOf(runs, [&] {
            raw(db, "SELECT count(*) FROM tb_ReceiptMain WHERE ReceiptDate >= ?1 AND ReceiptDate < ?2", binds);
            raw(db,
                "SELECT " + cols +
                    " FROM tb_ReceiptMain WHERE ReceiptDate >= ?1 AND ReceiptDate < ?2 ORDER BY ReceiptNO DESC, ID "
                    "DESC LIMIT 40",
                binds);
        });
        report("first screen, this month", rows, ours, rawT, "count(*) + the same ORDER BY … LIMIT 40");
    }
    // Header sorts: by student name (indexed) and by phone (no index).
    if (!searchOnly) {
        // The filter is reset once, outside the timing.
        model.setFilter(ReceiptFilter());
        const Time ours = medianOf(runs, [&] {
            rows = firstScreen(model, [&] {
                // Clearing the sort first makes every run go from unsorted to sorted; hence the
                // raw plan has two counts and two listings.
                model.sort(-1);
                model.sort(ReceiptListModel::ColStudentName, Qt::AscendingOrder);
            });
        });
        const Time rawT = medianOf(runs, [&] {
            raw(db, "SELECT count(*) FROM tb_ReceiptMain");
            raw(db, "SELECT count(*) FROM tb_ReceiptMain");
            raw(db, "SELECT " + cols + " FROM tb_ReceiptMain ORDER BY ReceiptNO DESC, ID DESC LIMIT 40");
            raw(db, "SELECT " + cols + " FROM tb_ReceiptMain ORDER BY StudentName ASC, ID ASC LIMIT 40");
        });
        report("header sort by student name", rows, ours, rawT, "the same two listings by their indexes");
        // Sorting by phone has no index, so it is measured once; the sort is cleared again inside
        // the timed run.
        const Time phone = medianOf(1, [&] {
            rows = firstScreen(model, [&] { model.sort(ReceiptListModel::ColStudentPhone, Qt::AscendingOrder); });
            model.sort(-1);
        });
        const Time rawPhone = medianOf(1, [&] {
            raw(db, "SELECT ID FROM tb_ReceiptMain ORDER BY StudentPhone ASC, ID ASC");
            raw(db, "SELECT count(*) FROM tb_ReceiptMain");
        });
        report("header sort by phone (no index)", rows, phone, rawPhone, "every id sorted once");
    }

    // Search keystrokes. The raw plan: the index query itself (for a text of one or two
    // characters with its vocabulary expansion), count and first screen.
    // A student's name of three characters, and its first two: the common case of a clerk
    // looking a student up.
    const QString name3 = studentName3();
    QStringList typed = {QStringLiteral("1"),       QStringLiteral("13"),   QStringLiteral("138"),
                               QStringLiteral("1380"),    QStringLiteral("张"),   QStringLiteral("张伟"),
                               QStringLiteral("张伟芳"),  QStringLiteral("欧阳"), QStringLiteral("建国路12"),
                               QStringLiteral("zz"),      QStringLiteral("wx_1234")};
    if (!name3.isEmpty())
        typed += {name3.left(2), name3};
    for (const QString &text : typed) {
        const Time ours = medianOf(3, [&] {
            rows = firstScreen(model, [&] { model.setFilter(ReceiptFilter::containing(text)); });
        });
        // Whether the count is still pending must be read before finishCount, since it chooses the
        // raw plan below.
        const bool pending = model.countPending();
        // The deferred count is timed once, apart from the first screen.
        const Time count = medianOf(1, [&] { model.finishCount(); });
        const int total = model.rowCount();
        const int chars = int(text.toUcs4().size());
        // Three or more code points go as one quoted phrase; shorter texts need the vocabulary
        // expansion: "13" is expanded, "138" becomes "138" in quotes, both lowercased.
        const QByteArray match =
            chars >= 3 ? '"' + text.toLower().toUtf8() + '"' : expanded(db, text.toLower());
        Time rawT;
        if (!pending) {
            rawT = medianOf(3, [&] {
                // The expansion is timed as part of the raw plan, since the program must also do
                // it.
                if (chars < 3)
                    (void)expanded(db, text.toLower());
                // An empty expansion leaves nothing to match, so only the expansion is timed.
                if (match.isEmpty())
                    return;
                raw(db, "SELECT count(*) FROM tb_ReceiptText WHERE tb_ReceiptText MATCH ?1", {match});
                raw(db,
                    "SELECT " + cols +
                        " FROM tb_ReceiptMain WHERE ID IN (SELECT rowid FROM tb_ReceiptText WHERE tb_ReceiptText "
                        "MATCH ?1) ORDER BY ReceiptNO DESC, ID DESC LIMIT 40",
                    {match});
            });
        } else {
            // For a pending count the raw plan is an instr scan over each receipt's body in list
            // order, limited to 40 rows, with no count.
            rawT = medianOf(3, [&] {
                raw(db,
                    "SELECT " + cols +
                        " FROM tb_ReceiptMain WHERE instr((SELECT Body FROM tb_ReceiptText WHERE rowid = "
                        "tb_ReceiptMain.ID), ?1) > 0 ORDER BY ReceiptNO DESC, ID DESC LIMIT 40",
                    {text.toLower().toUtf8()});
            });
        }
        // Texts whose count was pending are marked as common in the label.
        const QByteArray what = QStringLiteral("search \"%1\"%2").arg(text, pending ? QStringLiteral(" (common)") : QString()).toUtf8();
        report(what.constData(), total, ours, rawT,
               pending ? "ordered scan LIMIT 40 (count follows)" : "FTS5 count + first 40 by ReceiptNO");
        if (pending)
            std::printf("  %-34s %8d rows  %9.1f ms  (cpu %.1f ms), after the first screen\n", "  its count", total,
                        count.wall, count.cpu);
    }

#ifdef LIRVANE_CLI_PATH
    // receipt list --format tsv against the sqlite3 shell writing the same SELECT.
    if (!searchOnly) {
        // This SELECT starts at ColReceiptNO, without the ID column that cols carries.
        QByteArray select = "SELECT ";
        QStringList names;
        for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
            names.append(ReceiptListModel::columnName(c));
        select += names.join(QStringLiteral(", ")).toUtf8() + " FROM tb_ReceiptMain ORDER BY ReceiptNO DESC, ID DESC";
        // Output goes to the null device and the process is awaited with no timeout; a non-zero
        // exit prints its standard error.
        const auto runProcess = [](const QString &program, const QStringList &args) {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(program, args);
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                std::fprintf(stderr, "%s failed: %s\n", qUtf8Printable(program), p.readAllStandardError().constData());
        };
        const Time ours = medianOf(3, [&] {
            runProcess(QStringLiteral(LIRVANE_CLI_PATH),
                       {QStringLiteral("--data-dir"), DataFolder::dir(), QStringLiteral("receipt"), QStringLiteral("list"),
                        QStringLiteral("--format"), QStringLiteral("tsv")});
        }, true);
        const Time shell = medianOf(3, [&] {
            runProcess(QStringLiteral("sqlite3"),
                       {QStringLiteral("-readonly"), QStringLiteral("-tabs"), file, QString::fromUtf8(select)});
        }, true);
        // count here is runFor's parameter, the number of receipts in the database.
        report("receipt list --format tsv", count, ours, shell, "the same SELECT in the sqlite3 shell (-tabs)");
    }
#endif

    // The raw connection is closed before the program's own database.
    sqlite3_close(db);
    Database::instance().close();
    return 0;
}

} // namespace

int runServer(const QString &folder);

int main(int argc, char *argv[])
{
    // The offscreen platform must be set before QApplication exists, so the page can be shown with
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString server = benchserver::takeServer(args);
    // With a server folder only the server run happens, and its result is the exit code.
    if (!server.isEmpty())
        return runServer(server);
    const QString keep = benchdata::takeKeep(args);
    QList<int> counts;
    // Each remaining argument is a receipt count; toInt gives 0 for a non-number, which the loop
    // below rejects.
    for (const QString &a : args)
        counts.append(a.toInt());
    if (counts.isEmpty())
        counts = {100000, 1000000};
    // The first count that is not positive or whose run fails ends the program with 1.
    for (int n : counts)
        if (n <= 0 || runFor(n, keep) != 0)
            return 1;
    return 0;
}
