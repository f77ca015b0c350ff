// The arrears list of a large school: a register of 20,000 students with 100,000 charges of
// one to four instalments, a good part of them paid in part or in full, some cancelled.
// Measures ChargeStore::arrears (the whole list, read into rows as the window shows it)
// against hand-written statements for the same rows stepped through the plain sqlite3
// library, and prints the ratio to the best of them. Run on a Release build:
//   build/release/bench/bench_arrears [--keep DIR] [charges ...]     (default: 100000)
// With --keep the database is made once under DIR/<charges>/ and opened again by later runs.
// With --server the data folder's Config.ini names a PostgreSQL database that holds the
// charges already (`lirvane-cli server import` of a kept folder's Data.mdb): the list is
// timed beside the same hand-written statements over a plain libpq connection, with plans.
//   build/release/bench/bench_arrears --server FOLDER
#include "benchdata.h"
#include "charges.h"
#include "masterdata.h"
#include "rawpg.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

using namespace lirvane;

namespace {

// Size of the register that generate fills; every charge goes to one of these students, picked at
// random, and the runs print it beside the charge count.
constexpr int kStudents = 20000;

// Takes its own copy, so the caller's timings keep their order; with an even count it picks the
// upper of the two middle values (4 runs give index 2), with 5 runs the true middle.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall-clock time of the whole call in milliseconds, from the nanosecond count, so everything f
// does, including preparing statements, is counted.
double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Charges spread over the register, due from 200 days ago to 60 days ahead; about half
// paid in part or whole as the receipt operations keep tb_ChargeLine.Paid, 2 % cancelled.
bool generate(int charges)
{
    // The rows are written through the raw sqlite3 handle under the program's open database;
    // without such a handle nothing is generated.
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    if (!db)
        return false;
    const std::vector<benchdata::Student> register_ = benchdata::students(kStudents);
    // A fixed seed gives the same mix of amounts, instalments and payments on every run, while the
    // dates still follow today's date.
    QRandomGenerator rng(20260613);
    const QDate today = QDate::currentDate();
    // All inserts share one transaction, committed at the end, so the whole fill is written at
    // once rather than row by row.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        benchdata::Statement student(db, "INSERT INTO tb_Student (StudentNO, StudentName, StudentPhone, Grade, "
                                         "Major, Teacher) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const benchdata::Student &s : register_) {
            const QStringList v = {s.no, s.name, s.phone, s.grade, s.major, s.teacher};
            for (int i = 0; i < v.size(); ++i)
                student.text(i + 1, v.at(i));
            if (!student.run())
                return false;
        }
        benchdata::Statement charge(db, "INSERT INTO tb_Charge (ID, StudentID, StudentNO, StudentName, CreatedAt, "
                                        "CreatedBy, Cancelled) VALUES (?1, ?2, ?3, ?4, ?5, 'admin', ?6)");
        benchdata::Statement line(db, "INSERT INTO tb_ChargeLine (ChargeID, \"index\", Code, ProductName, "
                                      "ProductUnit, Num, Price, Gross, Discount, Paid) "
                                      "VALUES (?1, 1, ?2, ?3, '期', 1, ?4, ?4, ?5, ?6)");
        benchdata::Statement instalment(db, "INSERT INTO tb_ChargeInstalment (ChargeID, \"index\", DueDate, Amount) "
                                            "VALUES (?1, ?2, ?3, ?4)");
        for (int c = 1; c <= charges; ++c) {
            // The charge's StudentID is set to who + 1, so charges point at students by their
            // position in the register.
            const int who = rng.bounded(kStudents);
            const benchdata::Student &s = register_[size_t(who)];
            // Gross is 500 to 3,450 yuan in steps of 50, kept in fen: bounded(60) gives 0…59, so
            // 59 gives 100 × 3,450 = 345,000 fen.
            const qint64 gross = 100 * (500 + 50 * rng.bounded(60)); // fen
            // One charge in ten gets a tenth off: a gross of 100,000 fen gives a discount of
            // 10,000 and a total of 90,000.
            const qint64 discount = rng.bounded(10) == 0 ? gross / 10 : 0;
            const qint64 total = gross - discount;
            const int parts = 1 + rng.bounded(4);
            const int paidKind = rng.bounded(4); // none, none, part, all
            // Kinds 0 and 1 pay nothing, kind 2 pays 1 to 99 percent, kind 3 pays all. The
            // multiplication comes before the integer division, so a total of 90,000 at 37 % gives
            // 33,300 fen.
            const qint64 paid = paidKind == 3 ? total : paidKind == 2 ? total * rng.bounded(1, 100) / 100 : 0;
            // The first instalment falls due between 200 days before today and 29 days after it,
            // since bounded(230) yields 0…229.
            const QDate first = today.addDays(-200 + rng.bounded(230));
            charge.number(1, c);
            charge.number(2, who + 1);
            charge.text(3, s.no);
            charge.text(4, s.name);
            // The charge is created ten days before its first instalment falls due.
            charge.text(5, first.addDays(-10).toString(QStringLiteral("yyyy-MM-dd 09:00:00")));
            // One charge in fifty is marked cancelled.
            charge.number(6, rng.bounded(50) == 0 ? 1 : 0);
            line.number(1, c);
            // Codes run from C00 to C39, zero-padded to two digits.
            line.text(2, QStringLiteral("C%1").arg(rng.bounded(40), 2, 10, QLatin1Char('0')));
            line.text(3, benchdata::families().at(rng.bounded(20)) + QStringLiteral("琴课"));
            // Amounts are stored in yuan as doubles; the statements turn them back into fen with
            // ROUND(x * 100).
            line.number(4, double(gross) / 100);
            line.number(5, double(discount) / 100);
            line.number(6, double(paid) / 100);
            if (!charge.run() || !line.run())
                return false;
            qint64 left = total;
            for (int k = 1; k <= parts; ++k) {
                // Every instalment but the last gets an even share, and the last takes what is
                // left, so the parts add up to the total: 90,001 fen in 4 parts gives 22,500 three
                // times and then 22,501.
                const qint64 amount = k == parts ? left : total / parts;
                left -= amount;
                instalment.number(1, c);
                instalment.number(2, k);
                // Instalments fall due 30 days apart, so a fourth instalment comes 90 days after
                // the first.
                instalment.text(3, first.addDays(30 * (k - 1)).toString(QStringLiteral("yyyy-MM-dd")));
                instalment.number(4, double(amount) / 100);
                if (!instalment.run())
                    return false;
            }
        }
    }
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A statement through the sqlite3 library alone, every column of every row read.
double rawRun(sqlite3 *db, const QByteArray &sql, int *rows)
{
    // Prepare, step and finalize all fall inside the timed lambda. Asking every column for its
    // byte count makes SQLite produce each value, and the sum is thrown away. If preparing fails,
    // the error is printed and *rows keeps its old value.
    return timeMs([&] {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return;
        }
        qint64 sum = 0;
        int n = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++n;
            for (int c = 0; c < columns; ++c)
                sum += sqlite3_column_bytes(stmt, c);
        }
        sqlite3_finalize(stmt);
        *rows = n;
        (void)sum;
    });
}

// Builds six aggregate expressions over the due column and the open amount. The first five sum by
// age: not yet overdue (due on or after asOf), then 1–30, 31–60 and 61–90 days overdue, then
// older. The sixth is the sum of all. Dates compare as 'yyyy-MM-dd' text, which sorts like the
// dates themselves. For example, an instalment due 45 days before asOf fails the first two bands
// and falls into the third sum.
QString bands(const QDate &asOf, const QString &due, const QString &open)
{
    const auto d = [&](int days) { return QLatin1Char('\'') + asOf.addDays(-days).toString(u"yyyy-MM-dd") + QLatin1Char('\''); };
    return QStringLiteral("SUM(CASE WHEN %1 >= %3 THEN %2 ELSE 0 END), "
                          "SUM(CASE WHEN %1 < %3 AND %1 >= %4 THEN %2 ELSE 0 END), "
                          "SUM(CASE WHEN %1 < %4 AND %1 >= %5 THEN %2 ELSE 0 END), "
                          "SUM(CASE WHEN %1 < %5 AND %1 >= %6 THEN %2 ELSE 0 END), "
                          "SUM(CASE WHEN %1 < %6 THEN %2 ELSE 0 END), SUM(%2)")
        .arg(due, open, d(0), d(30), d(60), d(90));
}

// Hand-written statements for the list: each instalment's open part is what its running
// sum within the charge exceeds the charge's payments, at most its amount.
QList<QPair<const char *, QByteArray>> handWritten(const QDate &asOf)
{
    // The shared tail of the first two statements: CTE o is grouped per student, giving the oldest
    // open due date and the bands, and the rows are ordered by that oldest date and then by
    // student ID.
    const QString students =
        QStringLiteral("SELECT s.ID, s.StudentNO, s.StudentName, s.StudentPhone, s.Major, s.Grade, s.Teacher, "
                       "MIN(o.DueDate), %1 FROM o JOIN tb_Student s ON s.ID = o.StudentID "
                       "GROUP BY s.ID ORDER BY MIN(o.DueDate), s.ID")
            .arg(bands(asOf, QStringLiteral("o.DueDate"), QStringLiteral("o.Open")));
    // Payments summed per charge first, instalments in whole fen.
    const QString perCharge = QStringLiteral(
        "WITH c AS (SELECT c.ID, c.StudentID, SUM(CAST(ROUND(l.Paid * 100) AS INTEGER)) AS Paid "
        "FROM tb_Charge c JOIN tb_ChargeLine l ON l.ChargeID = c.ID WHERE c.Cancelled = 0 GROUP BY c.ID), "
        "i AS (SELECT c.StudentID, i.DueDate, CAST(ROUND(i.Amount * 100) AS INTEGER) AS A, "
        "SUM(CAST(ROUND(i.Amount * 100) AS INTEGER)) OVER (PARTITION BY i.ChargeID ORDER BY i.DueDate, i.\"index\" "
        "ROWS UNBOUNDED PRECEDING) - c.Paid AS L FROM tb_ChargeInstalment i JOIN c ON c.ID = i.ChargeID), "
        "o AS (SELECT StudentID, DueDate, MIN(L, A) AS Open FROM i WHERE L > 0) ");
    // The charges that are not wholly paid, found from their lines before any instalment is read.
    const QString openCharges = QStringLiteral(
        "WITH c AS (SELECT l.ChargeID AS ID, SUM(CAST(ROUND(l.Paid * 100) AS INTEGER)) AS Paid, "
        "SUM(CAST(ROUND((l.Gross - l.Discount) * 100) AS INTEGER)) AS Amount FROM tb_ChargeLine l "
        "GROUP BY l.ChargeID HAVING Amount > Paid), "
        "i AS (SELECT ch.StudentID, i.DueDate, CAST(ROUND(i.Amount * 100) AS INTEGER) AS A, "
        "SUM(CAST(ROUND(i.Amount * 100) AS INTEGER)) OVER (PARTITION BY i.ChargeID ORDER BY i.DueDate, i.\"index\" "
        "ROWS UNBOUNDED PRECEDING) - c.Paid AS L FROM c JOIN tb_Charge ch ON ch.ID = c.ID AND ch.Cancelled = 0 "
        "JOIN tb_ChargeInstalment i ON i.ChargeID = c.ID), "
        "o AS (SELECT StudentID, DueDate, MIN(L, A) AS Open FROM i WHERE L > 0) ");
    // As the last, with the charges that nothing was paid on kept out of the running sums.
    const QString unpaidApart = QStringLiteral(
        "WITH c AS (SELECT l.ChargeID AS ID, SUM(CAST(ROUND(l.Paid * 100) AS INTEGER)) AS Paid, "
        "SUM(CAST(ROUND((l.Gross - l.Discount) * 100) AS INTEGER)) AS Amount FROM tb_ChargeLine l "
        "GROUP BY l.ChargeID HAVING Amount > Paid), "
        "oc AS (SELECT c.ID, ch.StudentID, c.Paid FROM c JOIN tb_Charge ch ON ch.ID = c.ID AND ch.Cancelled = 0), "
        "o AS (SELECT oc.StudentID, i.DueDate, CAST(ROUND(i.Amount * 100) AS INTEGER) AS Open "
        "FROM oc JOIN tb_ChargeInstalment i ON i.ChargeID = oc.ID WHERE oc.Paid = 0 UNION ALL "
        "SELECT StudentID, DueDate, MIN(L, A) FROM (SELECT oc.StudentID, i.DueDate, "
        "CAST(ROUND(i.Amount * 100) AS INTEGER) AS A, SUM(CAST(ROUND(i.Amount * 100) AS INTEGER)) OVER "
        "(PARTITION BY i.ChargeID ORDER BY i.DueDate, i.\"index\" ROWS UNBOUNDED PRECEDING) - oc.Paid AS L "
        "FROM oc JOIN tb_ChargeInstalment i ON i.ChargeID = oc.ID WHERE oc.Paid <> 0) WHERE L > 0), "
        "a AS (SELECT StudentID, MIN(DueDate) AS Oldest, %1 FROM o GROUP BY StudentID) "
        "SELECT s.ID, s.StudentNO, s.StudentName, s.StudentPhone, s.Major, s.Grade, s.Teacher, a.* "
        "FROM a JOIN tb_Student s ON s.ID = a.StudentID ORDER BY a.Oldest, s.ID")
                                    .arg(bands(asOf, QStringLiteral("DueDate"), QStringLiteral("Open")));
    // Within each charge, L is the running sum of its instalments in due order minus what was
    // paid. With three instalments of 30,000 fen and 45,000 paid, L runs −15,000, 15,000, 45,000,
    // so the first instalment drops out and the others stay open for 15,000 and min(45,000,
    // 30,000) = 30,000. The variants differ in where cancelled and fully paid charges are filtered
    // out, and the last one takes unpaid charges' instalments whole without the window.
    return {{"payments per charge", (perCharge + students).toUtf8()},
            {"open charges first", (openCharges + students).toUtf8()},
            {"unpaid apart", unpaidApart.toUtf8()}};
}

// The register's first screen with its balances as the student window shows it: newest
// first, and sorted by 欠费 (the most owed first), with the number of students the window
// shows. Beside it the count and one statement giving the same page, stepped through the
// plain sqlite3 library.
void registerScreens(sqlite3 *raw, int runs)
{
    // Rows on the window's first screen; both sides read exactly this many.
    constexpr int kScreen = 25;
    // The table's own columns with an s. prefix, led by the ID, so the statement returns the same
    // fields the model reads.
    const QString fields = QStringLiteral("s.ID, s.") + TStudent::columns().join(QStringLiteral(", s."));
    // Per student, the gross, paid and discount totals in fen over charges that are not cancelled.
    // %1 lets a statement narrow the sums to its own page of students.
    const QString sums = QStringLiteral(
        "SELECT c.StudentID, SUM(CAST(ROUND(l.Gross * 100) AS INTEGER)) AS G, SUM(CAST(ROUND(l.Paid * 100) AS "
        "INTEGER)) AS P, SUM(CAST(ROUND(l.Discount * 100) AS INTEGER)) AS D FROM tb_ChargeLine l "
        "JOIN tb_Charge c ON c.ID = l.ChargeID WHERE c.Cancelled = 0 %1 GROUP BY c.StudentID");
    // "newest first" takes the 25 highest IDs first and sums only their charges. "by 欠费" sums the
    // whole register, orders by gross minus discount minus paid, counts a student without charges
    // as 0 owed, and breaks ties by ID, highest first.
    const QList<QPair<const char *, QByteArray>> screens = {
        {"newest first",
         QStringLiteral("WITH page AS (SELECT ID FROM tb_Student ORDER BY ID DESC LIMIT %1) SELECT %2, b.G, b.P, b.D "
                        "FROM page JOIN tb_Student s ON s.ID = page.ID LEFT JOIN (%3) b ON b.StudentID = s.ID "
                        "ORDER BY s.ID DESC")
             .arg(kScreen)
             .arg(fields, sums.arg(QStringLiteral("AND c.StudentID IN (SELECT ID FROM page)")))
             .toUtf8()},
        {"by 欠费",
         QStringLiteral("SELECT %1, b.G, b.P, b.D FROM tb_Student s LEFT JOIN (%2) b ON b.StudentID = s.ID "
                        "ORDER BY COALESCE(b.G - b.D - b.P, 0) DESC, s.ID DESC LIMIT %3")
             .arg(fields, sums.arg(QString()))
             .arg(kScreen)
             .toUtf8()},
    };
    std::printf("\n  register, first %d rows with balances\n", kScreen);
    for (const auto &[name, sql] : screens) {
        std::vector<double> program, plain;
        int shown = 0;
        // Each run builds a new model, so every timing starts from an empty model.
        for (int i = 0; i < runs; ++i) {
            StudentListModel model;
            program.push_back(timeMs([&] {
                // The screen's name picks the model call: a plain refresh for the newest first, or
                // a descending sort on the owed column.
                if (qstrcmp(name, "newest first") == 0)
                    model.refresh();
                else
                    model.sort(StudentListModel::ColOwed, Qt::DescendingOrder);
                // Asks for every column of every row shown, up to 25, as painting the screen
                // would.
                shown = std::min(kScreen, model.rowCount());
                for (int r = 0; r < shown; ++r)
                    for (int c = 0; c < model.columnCount(); ++c)
                        (void)model.data(model.index(r, c));
            }));
            // n is overwritten by the page statement; only the two times are added.
            int n = 0;
            // The window shows how many students there are, so the count belongs to the page.
            plain.push_back(rawRun(raw, "SELECT COUNT(*) FROM tb_Student", &n) + rawRun(raw, sql, &n));
        }
        // A ratio above 1 means the model took longer than the count plus the page statement.
        const double p = median(program), q = median(plain);
        std::printf("  %-14s StudentListModel %7.1f ms   sqlite3 %7.1f ms   ratio %.2fx\n", name, p, q, p / q);
    }
}

// The whole arrears list as the window reads it: its rows and what they owe.
void readArrears(const QDate &asOf, int *rows, Fen *owed)
{
    // Only the as-of date is set; the filter's other fields keep their defaults.
    ArrearsFilter f;
    f.asOf = asOf;
    QString error;
    // A failed read prints the error and leaves *rows and *owed as they were.
    const auto list = ChargeStore::arrears(f, &error);
    if (!list) {
        std::fprintf(stderr, "arrears failed: %s\n", qUtf8Printable(error));
        return;
    }
    *rows = int(list->size());
    *owed = 0;
    for (const ArrearsRow &r : *list)
        *owed += r.owed;
}

int runFor(int charges, const QString &keep)
{
    // Without --keep the database lives in a temporary folder that is removed when this function
    // returns; with it, the folder is keep/<charges> and survives for later runs.
    QTemporaryDir temporary;
    const QString dir = keep.isEmpty() ? temporary.path() : keep + QLatin1Char('/') + QString::number(charges);
    QDir().mkpath(dir);
    // The data folder must be set before openDefault, which opens the database inside it.
    DataFolder::setDataDir(dir);
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    QSqlQuery count(Database::instance().connection());
    // A database that already holds charges is reused as it is, and the count printed is the
    // stored one rather than the one asked for.
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM tb_Charge")) && count.next() && count.value(0).toInt() > 0) {
        std::printf("\n%d students, %d charges in %s\n", kStudents, count.value(0).toInt(), qUtf8Printable(dir));
    } else {
        const double fill = timeMs([&] {
            if (!generate(charges))
                std::fprintf(stderr, "generating charges failed\n");
        });
        std::printf("\n%d students, %d charges generated in %.1f s\n", kStudents, charges, fill / 1000.0);
    }
    // Drops the finished count query before the timed runs begin.
    count = QSqlQuery();

    sqlite3 *raw = nullptr;
    // A second, read-only connection to the same file, used by every plain sqlite3 statement here
    // and in registerScreens.
    sqlite3_open_v2(qUtf8Printable(Database::instance().filePath()), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The program's own cache settings, so both sides read from memory alike.
    sqlite3_exec(raw, "PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);

    // One as-of date for both sides, so their age bands cut at the same days.
    const QDate asOf = QDate::currentDate();
    const int runs = 5;
    std::vector<double> program;
    int rows = 0;
    Fen owed = 0;
    // Five runs of the program's list; its median is the figure reported.
    for (int i = 0; i < runs; ++i)
        program.push_back(timeMs([&] { readArrears(asOf, &rows, &owed); }));
    std::printf("  %-24s %8s %10s\n", "", "rows", "time");
    std::printf("  %-24s %8d %7.1f ms   (owed %s)\n", "ChargeStore::arrears", rows, median(program),
                qUtf8Printable(formatAmount(owed)));
    double best = 0;
    // Each hand-written statement is also run five times and its median kept. The row count is
    // checked against the program's, which flags a statement that does not give the same list.
    for (const auto &[name, sql] : handWritten(asOf)) {
        std::vector<double> times;
        int n = 0;
        for (int i = 0; i < runs; ++i)
            times.push_back(rawRun(raw, sql, &n));
        const double t = median(times);
        // A best of 0 marks the first statement, so its median is taken as it is.
        best = best == 0 ? t : std::min(best, t);
        std::printf("  sqlite3 %-16s %8d %7.1f ms%s\n", name, n, t, n == rows ? "" : "   (rows differ!)");
    }
    // The program's median divided by the fastest hand-written median, with a verdict on whether
    // the list opens within 1,000 ms.
    std::printf("  ratio to the best hand-written statement: %.2fx; the list %s in under a second\n",
                median(program) / best, median(program) < 1000 ? "opens" : "does NOT open");

    registerScreens(raw, runs);
    sqlite3_close(raw);
    Database::instance().close();
    return 0;
}

// The hand-written statements as PostgreSQL takes them, and the program's own statement
// with its dates bound as $1 … $4 (as of, 30, 60 and 90 days before).
QList<QPair<const char *, QByteArray>> handWrittenPg(const QDate &asOf)
{
    // Rewrites the SQLite text for PostgreSQL: LEAST in place of the two-argument MIN, the HAVING
    // condition spelled out in full rather than through its aliases, and an alias x for the
    // subquery in FROM. The loop works on copies, so handWritten's list is not changed.
    QList<QPair<const char *, QByteArray>> out;
    for (auto [name, sql] : handWritten(asOf)) {
        sql.replace("MIN(L, A)", "LEAST(L, A)")
            .replace("HAVING Amount > Paid",
                     "HAVING SUM(CAST(ROUND((l.Gross - l.Discount) * 100) AS INTEGER)) > "
                     "SUM(CAST(ROUND(l.Paid * 100) AS INTEGER))")
            .replace("WHERE oc.Paid <> 0) WHERE L > 0", "WHERE oc.Paid <> 0) x WHERE L > 0");
        out.append({name, sql});
    }
    // Here the lines are rounded to fen after summing, unlike the SQLite statements, which round
    // each line, and COALESCE turns an empty sum into 0.
    const QByteArray fenSum = "COALESCE(CAST(ROUND(SUM(%1) * 100) AS BIGINT), 0)";
    const QByteArray amount = "CAST(ROUND((i.Amount) * 100) AS BIGINT)";
    QByteArray program =
        "WITH c AS (SELECT l.ChargeID AS ID, " + QByteArray(fenSum).replace("%1", "l.Gross - l.Discount") +
        " AS Amount, " + QByteArray(fenSum).replace("%1", "l.Paid") +
        " AS Paid FROM tb_ChargeLine l GROUP BY l.ChargeID), "
        "oc AS (SELECT c.ID, ch.StudentID, c.Paid FROM c JOIN tb_Charge ch ON ch.ID = c.ID "
        "WHERE ch.Cancelled = 0 AND c.Amount > c.Paid), "
        "o AS (SELECT oc.StudentID, i.DueDate, AMOUNT AS Open FROM oc JOIN tb_ChargeInstalment i ON i.ChargeID = oc.ID "
        "WHERE oc.Paid = 0 "
        "UNION ALL SELECT w.StudentID, w.DueDate, CASE WHEN w.Remaining < w.Amount THEN w.Remaining ELSE w.Amount END "
        "FROM (SELECT oc.StudentID, i.DueDate, AMOUNT AS Amount, SUM(AMOUNT) OVER (PARTITION BY i.ChargeID "
        "ORDER BY i.DueDate, i.\"index\" ROWS UNBOUNDED PRECEDING) - oc.Paid AS Remaining "
        "FROM oc JOIN tb_ChargeInstalment i ON i.ChargeID = oc.ID WHERE oc.Paid <> 0) w WHERE w.Remaining > 0), "
        "a AS (SELECT o.StudentID, MIN(o.DueDate) AS Oldest, "
        "SUM(CASE WHEN o.DueDate >= $1 THEN o.Open ELSE 0 END) AS B0, "
        "SUM(CASE WHEN o.DueDate < $1 AND o.DueDate >= $2 THEN o.Open ELSE 0 END) AS B1, "
        "SUM(CASE WHEN o.DueDate < $2 AND o.DueDate >= $3 THEN o.Open ELSE 0 END) AS B2, "
        "SUM(CASE WHEN o.DueDate < $3 AND o.DueDate >= $4 THEN o.Open ELSE 0 END) AS B3, "
        "SUM(CASE WHEN o.DueDate < $4 THEN o.Open ELSE 0 END) AS B4, SUM(o.Open) AS Owed "
        "FROM o WHERE o.Open > 0 GROUP BY o.StudentID) "
        "SELECT s.ID, s.StudentNO, s.StudentName, s.StudentPhone, s.Major, s.Grade, s.Teacher, a.Oldest, "
        "a.B0, a.B1, a.B2, a.B3, a.B4, a.Owed FROM a JOIN tb_Student s ON s.ID = a.StudentID "
        "ORDER BY a.Oldest, s.ID";
    // The placeholder is swapped in only once the text is whole. The replace is case-sensitive, so
    // the Amount aliases and c.Amount stay as they are.
    program.replace("AMOUNT", amount);
    // Literal dates, so the planner sees them as the program's bound values.
    for (int k = 4; k >= 1; --k)
        program.replace("$" + QByteArray::number(k),
                        "'" + asOf.addDays(-30 * (k - 1)).toString(u"yyyy-MM-dd").toUtf8() + "'");
    // The program's statement goes first, where runServer expects it at index 0. Its dates are
    // filled in just before: $k becomes asOf minus 30 × (k − 1) days, so $3 is 60 days before.
    out.prepend({"as the program runs it", program});
    return out;
}

// Two connections are used: the program's own database, opened through the folder's settings for
// ChargeStore, and a separate plain libpq connection for the hand-written statements.
int runServer(const QString &folder)
{
    if (!benchserver::open(folder))
        return 1;
    const benchserver::Raw pg(folder);
    if (!pg.ok())
        return 1;
    std::printf("%s: %s students, %s charges, %s instalments\n", qUtf8Printable(folder),
                pg.value("SELECT COUNT(*) FROM tb_Student").constData(),
                pg.value("SELECT COUNT(*) FROM tb_Charge").constData(),
                pg.value("SELECT COUNT(*) FROM tb_ChargeInstalment").constData());
    const QDate asOf = QDate::currentDate();
    const int runs = 5;
    const auto statements = handWrittenPg(asOf);
    // Starting at the largest double lets the first timing replace it through std::min.
    double program = std::numeric_limits<double>::max();
    QList<double> raw(statements.size(), std::numeric_limits<double>::max());
    QList<qint64> rawRows(statements.size(), 0);
    int rows = 0;
    Fen owed = 0;
    // In turns, the best of each.
    for (int i = 0; i < runs; ++i) {
        // Within each round the program and every statement run in turn, and each keeps its
        // fastest time rather than a median.
        program = std::min(program, timeMs([&] { readArrears(asOf, &rows, &owed); }));
        for (qsizetype k = 0; k < statements.size(); ++k)
            raw[k] = std::min(raw[k], timeMs([&] { rawRows[k] = pg.run(statements.at(k).second); }));
    }
    std::printf("  %-30s %8d %9.1f ms   (owed %s)\n", "ChargeStore::arrears", rows, program,
                qUtf8Printable(formatAmount(owed)));
    // The index of the fastest statement, starting with the program's own statement at index 0.
    qsizetype best = 0;
    for (qsizetype k = 0; k < statements.size(); ++k) {
        std::printf("  psql %-25s %8lld %9.1f ms%s\n", statements.at(k).first, rawRows.at(k), raw.at(k),
                    rawRows.at(k) == rows ? "" : "   (rows differ!)");
        if (raw.at(k) < raw.at(best))
            best = k;
    }
    std::printf("  ratio to the best (%s): %.2fx\n\nplans:\n", statements.at(best).first, program / raw.at(best));
    // The program statement's plan is always printed, and the fastest statement's plan as well
    // when that is a different one.
    rawpg::explain(pg, "as the program runs it", statements.constFirst().second, {}, 40);
    if (best != 0)
        rawpg::explain(pg, statements.at(best).first, statements.at(best).second, {}, 40);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // --server needs its folder argument; with fewer than three arguments the flag falls through
    // and is read as a charge count.
    if (argc >= 3 && qstrcmp(argv[1], "--server") == 0)
        return runServer(QString::fromLocal8Bit(argv[2]));
    // Any argument other than --keep DIR is read with toInt, so text that is not a number gives 0
    // and stops the run.
    QList<int> counts;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--keep") && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else
            counts.append(arg.toInt());
    }
    // Without counts, a single run of 100,000 charges.
    if (counts.isEmpty())
        counts = {100000};
    // The counts run in order, and the first count that is zero or less, or the first failed run,
    // ends main with 1.
    for (int n : counts)
        if (n <= 0 || runFor(n, keep) != 0)
            return 1;
    return 0;
}
