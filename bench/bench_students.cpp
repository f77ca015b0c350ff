// The student register on a large database: generates students in a temporary data
// folder and measures the time until the student window's list can show its first screen
// and its count, for the whole register and for search keystrokes (median of several).
// Beside each figure: the same statement stepped through by the plain sqlite3 library,
// and the statement of a naive list (every column, LIKE on each field). Run on a Release
// build:
//   build/release/bench/bench_students [students ...]     (default: 100000)
#include "database.h"
#include "datafolder.h"
#include "masterdata.h"
#include "records.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lirvane;

namespace {

// At most this many rows are read after each listing and each sort, so every timing covers the
// cells a first screen would request, or fewer when the result is shorter.
constexpr int kFirstScreen = 25; // rows the student window shows

// Twenty family names; the generator draws from them with bounded(20), so that bound has to stay
// equal to the array's length.
const char16_t *const kFamily[] = {u"张", u"王", u"李", u"赵", u"刘", u"陈", u"杨", u"黄", u"周", u"吴",
                                   u"徐", u"孙", u"胡", u"朱", u"高", u"林", u"何", u"郭", u"马", u"罗"};
// Twenty given names, one of them two characters long, so a generated name (one family character
// plus two given names) is three to five characters.
const char16_t *const kGiven[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊",   u"军", u"洋",
                                  u"勇", u"艳", u"杰", u"娟", u"涛", u"明", u"超", u"秀英", u"霞", u"平"};

// Returns the entry at a uniform random index in [0, size), converted from UTF-16.
QString pick(QRandomGenerator &rng, const char16_t *const *list, int size)
{
    return QString::fromUtf16(list[rng.bounded(size)]);
}

// Draws each digit with bounded(10), so count 9 gives a nine-character string such as "042917385".
QString digits(QRandomGenerator &rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s.append(QLatin1Char(char('0' + rng.bounded(10))));
    return s;
}

// The seed is fixed, so every run fills the same students and a search finds the same row counts
// from one run to the next.
bool generate(int count)
{
    QRandomGenerator rng(20170503);
    QSqlQuery tx(Database::instance().connection());
    // All inserts share one explicit transaction and commit once at the end, instead of each
    // INSERT committing on its own.
    if (!tx.exec(QStringLiteral("BEGIN")))
        return false;
    QSqlQuery insert(Database::instance().connection());
    // The statement is prepared once and rebound for every row.
    if (!insert.prepare(insertStatement(QStringLiteral("tb_Student"), TStudent::columns()))) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(insert.lastError().text()));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Sixteen values bound by position in the order of TStudent::columns(), so they must line
        // up with it. For i = 0 the number is "S000001". The own phone is "1", a digit from 3 to 8
        // (bounded(6) + 3), then nine digits: eleven characters.
        const QStringList values = {
            QStringLiteral("S%1").arg(i + 1, 6, 10, QLatin1Char('0')),
            pick(rng, kFamily, 20) + pick(rng, kGiven, 20) + pick(rng, kGiven, 20),
            QStringLiteral("1") + QString::number(3 + rng.bounded(6)) + digits(rng, 9),
            QStringLiteral("13") + digits(rng, 9),
            QStringLiteral("15") + digits(rng, 9),
            QStringLiteral("wx_") + digits(rng, 6),
            QString::number(rng.bounded(100000, 999999999)),
            digits(rng, 6) + QStringLiteral("@qq.com"),
            QStringLiteral("1101") + digits(rng, 14),
            QStringLiteral("北京市朝阳区建国路%1号").arg(rng.bounded(1, 999)),
            QStringLiteral("第%1中学").arg(rng.bounded(1, 40)),
            QStringLiteral("%1年级").arg(rng.bounded(1, 10)),
            pick(rng, kFamily, 20) + QStringLiteral("琴课"),
            pick(rng, kFamily, 20) + QStringLiteral("老师"),
            QStringLiteral("周%1上午").arg(rng.bounded(1, 8)),
            QStringLiteral("%1教室").arg(rng.bounded(101, 520)),
        };
        // Positions are zero-based, matching the order of values.
        for (qsizetype c = 0; c < values.size(); ++c)
            insert.bindValue(int(c), values.at(c));
        if (!insert.exec()) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(insert.lastError().text()));
            return false;
        }
    }
    // The function's result is whether the COMMIT succeeds.
    return tx.exec(QStringLiteral("COMMIT"));
}

// Takes the vector by value so the caller's order is untouched. For an even count it returns the
// upper of the two middle values: 7 runs give index 3, 12 keystrokes give index 6.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall-clock time of everything f does, converted from nanoseconds to milliseconds.
double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Lists through the model and reads the first screen, as the student window does.
double modelList(StudentListModel &model, const QString &search, int *rows)
{
    // The timed part covers the search itself and the reads of the first screen. `rows` is written
    // from inside the lambda so the caller gets the count of the last run.
    return timeMs([&] {
        QString error;
        // A failed search is reported, but the timing goes on and rowCount is still read.
        if (!model.setSearch(search, &error))
            std::fprintf(stderr, "list failed: %s\n", qUtf8Printable(error));
        *rows = model.rowCount();
        // The std::min bound keeps the reads inside the result when fewer than kFirstScreen rows
        // match.
        for (int r = 0; r < std::min(kFirstScreen, *rows); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                (void)model.data(model.index(r, c));
    });
}

// A statement through the sqlite3 library alone, every column of every row read.
double rawList(sqlite3 *db, const QByteArray &sql, const QList<QByteArray> &binds)
{
    // Preparation is inside the timing, so the raw side also pays for parsing the statement.
    return timeMs([&] {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return;
        }
        // sqlite3_bind_parameter_count gives the highest parameter index. The search statement
        // reuses ?1 in every column, so the count is 1 and one bind serves all. For the list-all
        // statements it is 0, and the empty binds are never read. SQLITE_TRANSIENT makes SQLite
        // copy the text.
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i)
            sqlite3_bind_text(stmt, i, binds.value(0).constData(), int(binds.value(0).size()), SQLITE_TRANSIENT);
        // Summing sqlite3_column_bytes makes SQLite produce every value of every row; (void)sum
        // marks the total as deliberately unused.
        qint64 sum = 0;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < columns; ++c)
                sum += sqlite3_column_bytes(stmt, c);
        sqlite3_finalize(stmt);
        (void)sum;
    });
}

// One `LIKE ?1` per student column, joined with OR, with backslash as the escape character, and
// only the IDs selected. This is the statement the raw side runs for the list's search.
QByteArray modelSearchSql()
{
    QStringList parts;
    for (const QString &c : TStudent::columns())
        parts.append(c + QStringLiteral(" LIKE ?1 ESCAPE '\\'"));
    return QStringLiteral("SELECT ID FROM tb_Student WHERE %1 ORDER BY ID DESC")
        .arg(parts.join(QStringLiteral(" OR ")))
        .toUtf8();
}

// The pattern the list binds: the text literally, between two '%'.
QByteArray pattern(const QString &text)
{
    // For example, "wx_1234" becomes "%wx\_1234%", so the underscore matches only itself.
    QString escaped = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return (escaped + QLatin1Char('%')).toUtf8();
}

// Unlike modelSearchSql, this pattern has no ESCAPE clause and selects every column. With
// "wx_1234" the '_' matches any character, so the naive row count can differ from the list's.
QByteArray naiveSearchSql()
{
    QStringList parts;
    for (const QString &c : TStudent::columns())
        parts.append(c + QStringLiteral(" LIKE ?1"));
    return QStringLiteral("SELECT * FROM tb_Student WHERE %1 ORDER BY ID DESC")
        .arg(parts.join(QStringLiteral(" OR ")))
        .toUtf8();
}

// One full round for `count` students: a fresh database, generation, then the list, search and
// sort timings. Returns 1 only when the database cannot be opened.
int runFor(int count)
{
    QTemporaryDir dir;
    // The data directory is set before openDefault so the database is made inside the temporary
    // folder. The folder is removed when runFor returns, after the database is closed.
    DataFolder::setDataDir(dir.path());
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    // Generation is timed on its own and stays out of the table below.
    const double fill = timeMs([&] {
        if (!generate(count))
            std::fprintf(stderr, "generating students failed\n");
    });
    std::printf("\n%d students generated in %.1f s\n", count, fill / 1000.0);
    // Column headings: result rows, time through the model, the same statement through sqlite3,
    // their ratio (model / sqlite3), and the naive statement.
    std::printf("  %-24s %8s %10s %16s %7s %16s\n", "", "rows", "Lirvane", "sqlite3 same", "ratio",
                "sqlite3 naive");

    sqlite3 *raw = nullptr;
    // A second, read-only connection to the same file, opened by the sqlite3 library directly.
    sqlite3_open_v2(qUtf8Printable(Database::instance().filePath()), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The program's own cache settings, so both sides read from memory alike.
    sqlite3_exec(raw, "PRAGMA cache_size=-32768; PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);

    // A single model serves all runs and all keystrokes, and the first run counts toward each
    // median.
    StudentListModel model;
    const int runs = 7;
    std::vector<double> all, rawAll, naiveAll;
    int allRows = 0;
    for (int i = 0; i < runs; ++i) {
        // An empty search lists the whole register.
        all.push_back(modelList(model, QString(), &allRows));
        // The raw counterpart of listing everything reads only IDs in descending ID order; the
        // naive one reads every column of every row.
        rawAll.push_back(rawList(raw, "SELECT ID FROM tb_Student ORDER BY ID DESC", {}));
        naiveAll.push_back(rawList(raw, "SELECT * FROM tb_Student ORDER BY ID DESC", {}));
    }
    std::printf("  %-24s %8d %8.1f ms %13.1f ms %6.2fx %13.1f ms\n", "list all", allRows, median(all),
                median(rawAll), median(all) / median(rawAll), median(naiveAll));

    // Typing a phone number, a name, an address and a number, one keystroke at a time.
    const QStringList typed = {QStringLiteral("1"),      QStringLiteral("13"),      QStringLiteral("138"),
                               QStringLiteral("1380"),   QStringLiteral("张"),      QStringLiteral("张伟"),
                               QStringLiteral("张伟芳"), QStringLiteral("建国路"), QStringLiteral("建国路12"),
                               QStringLiteral("s0012"),  QStringLiteral("zz"),      QStringLiteral("wx_1234")};
    // The per-keystroke medians are collected here for the summary line.
    std::vector<double> keys, rawKeys;
    const QByteArray same = modelSearchSql();
    const QByteArray naive = naiveSearchSql();
    for (const QString &text : typed) {
        std::vector<double> one, rawOne, naiveOne;
        int rows = 0;
        // Five runs per keystroke; the median is the third-fastest.
        for (int i = 0; i < 5; ++i) {
            one.push_back(modelList(model, text, &rows));
            rawOne.push_back(rawList(raw, same, {pattern(text)}));
            // The naive side binds the text between '%' signs without escaping it.
            naiveOne.push_back(rawList(raw, naive, {(QLatin1Char('%') + text + QLatin1Char('%')).toUtf8()}));
        }
        keys.push_back(median(one));
        rawKeys.push_back(median(rawOne));
        std::printf("  search %-17s %8d %8.1f ms %13.1f ms %6.2fx %13.1f ms\n",
                    qUtf8Printable(QLatin1Char('"') + text + QLatin1Char('"')), rows, median(one), median(rawOne),
                    median(one) / median(rawOne), median(naiveOne));
    }
    // The median over the twelve keystrokes takes the seventh-fastest of their medians.
    std::printf("  search keystroke, median of %d: %.1f ms (sqlite3 same statement %.1f ms, ratio %.2fx)\n",
                int(keys.size()), median(keys), median(rawKeys), median(keys) / median(rawKeys));

    std::vector<double> sorted;
    int rows = 0;
    // The search is cleared first, so the sort covers the whole register.
    model.setSearch(QString());
    for (int i = 0; i < 3; ++i)
        sorted.push_back(timeMs([&] {
            // Sorts the column after ColFirstField, which the report calls the student name,
            // ascending. It is timed three times and the median is the second.
            model.sort(StudentListModel::ColFirstField + 1, Qt::AscendingOrder);
            rows = model.rowCount();
            for (int r = 0; r < std::min(kFirstScreen, rows); ++r)
                (void)model.data(model.index(r, StudentListModel::ColFirstField + 1));
        }));
    std::printf("  sort all by student name           %8.1f ms\n", median(sorted));

    // The raw connection is closed before the program's own database.
    sqlite3_close(raw);
    Database::instance().close();
    return 0;
}

} // namespace

// Each argument is a student count. A non-numeric argument converts to 0 and ends the program with
// status 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {100000};
    // Counts run in order; the first count that is not positive, or the first failed round, stops
    // with status 1.
    for (int n : counts)
        if (n <= 0 || runFor(n) != 0)
            return 1;
    return 0;
}
