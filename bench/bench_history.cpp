// The history list on a large database: generates receipts in a temporary data folder and
// measures the time until the list can show its first screen and its count, for all
// receipts, for this month's, and for one search keystroke (median of several). Beside
// each figure: the same statement stepped through by the plain sqlite3 library, the floor
// any list of that query must pay. Run on a Release build:
//   build/release/bench/bench_history [receipts ...]     (default: 100000 1000000)
#include "benchdata.h"
#include "database.h"
#include "datafolder.h"
#include "receiptlist.h"

#include <QCoreApplication>
#include <QDate>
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

constexpr int kFirstScreen = 40; // rows a maximised window shows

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

// Lists through the model and reads the first screen, as the history page does.
double modelList(ReceiptListModel &model, const ReceiptFilter &filter, int *rows)
{
    return timeMs([&] {
        QString error;
        if (!model.setFilter(filter, &error))
            std::fprintf(stderr, "list failed: %s\n", qUtf8Printable(error));
        *rows = model.rowCount();
        for (int r = 0; r < std::min(kFirstScreen, *rows); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                (void)model.data(model.index(r, c));
    });
}

// The same id statement through the sqlite3 library alone.
double rawList(sqlite3 *db, const char *sql, const QList<QByteArray> &binds)
{
    return timeMs([&] {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return;
        }
        for (int i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, binds.at(i).constData(), int(binds.at(i).size()),
                              SQLITE_TRANSIENT);
        qint64 sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            sum += sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        (void)sum;
    });
}

int runFor(int count, const QString &keep)
{
    benchdata::Folder folder;
    if (!folder.open(count, keep))
        return 1;

    sqlite3 *raw = nullptr;
    sqlite3_open_v2(qUtf8Printable(Database::instance().filePath()), &raw, SQLITE_OPEN_READONLY, nullptr);

    ReceiptListModel model;
    const int runs = 7;
    std::vector<double> all, month, rawAll, rawMonth;
    int allRows = 0, monthRows = 0;
    const ReceiptFilter thisMonth = ReceiptFilter::month(QDate::currentDate());
    for (int i = 0; i < runs; ++i) {
        all.push_back(modelList(model, ReceiptFilter(), &allRows));
        month.push_back(modelList(model, thisMonth, &monthRows));
        rawAll.push_back(rawList(raw, "SELECT ID FROM tb_ReceiptMain ORDER BY ReceiptNO DESC, ID DESC", {}));
        rawMonth.push_back(
            rawList(raw,
                    "SELECT ID FROM tb_ReceiptMain WHERE ReceiptDate >= ?1 AND ReceiptDate < ?2 "
                    "ORDER BY ReceiptNO DESC, ID DESC",
                    {thisMonth.from.toUtf8(), thisMonth.to.toUtf8()}));
    }
    std::printf("  list all        %8d rows  %7.1f ms   (sqlite3 alone %6.1f ms)\n", allRows, median(all),
                median(rawAll));
    std::printf("  list this month %8d rows  %7.1f ms   (sqlite3 alone %6.1f ms)\n", monthRows, median(month),
                median(rawMonth));

    // Typing a phone number, a name and an address, one keystroke at a time.
    const QStringList typed = {QStringLiteral("1"),        QStringLiteral("13"), QStringLiteral("138"),
                               QStringLiteral("1380"),     QStringLiteral("张"), QStringLiteral("张伟"),
                               QStringLiteral("张伟芳"),   QStringLiteral("建"), QStringLiteral("建国路"),
                               QStringLiteral("建国路12"), QStringLiteral("zz"), QStringLiteral("wx_1234")};
    std::vector<double> keys;
    for (const QString &text : typed) {
        std::vector<double> one, rawOne;
        int rows = 0;
        for (int i = 0; i < 3; ++i) {
            one.push_back(modelList(model, ReceiptFilter::containing(text), &rows));
            QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
            rawOne.push_back(
                rawList(raw,
                        "SELECT ID FROM tb_ReceiptMain WHERE ID IN (SELECT ID FROM tb_ReceiptSearch "
                        "WHERE Body LIKE ?1 ESCAPE '\\') ORDER BY ReceiptNO DESC, ID DESC",
                        {pattern.toUtf8()}));
        }
        keys.push_back(median(one));
        std::printf("  search %-10s %8d rows  %7.1f ms   (sqlite3 alone %6.1f ms)\n",
                    qUtf8Printable(QLatin1Char('"') + text + QLatin1Char('"')), rows, median(one),
                    median(rawOne));
    }
    std::printf("  search keystroke, median of %d: %.1f ms\n", int(keys.size()), median(keys));
    std::vector<double> sorted;
    int rows = 0;
    model.setFilter(ReceiptFilter());
    for (int i = 0; i < 3; ++i)
        sorted.push_back(timeMs([&] {
            model.sort(ReceiptListModel::ColStudentName, Qt::AscendingOrder);
            rows = model.rowCount();
            for (int r = 0; r < std::min(kFirstScreen, rows); ++r)
                (void)model.data(model.index(r, ReceiptListModel::ColStudentName));
        }));
    std::printf("  sort all by student name      %7.1f ms\n", median(sorted));

    sqlite3_close(raw);
    Database::instance().close();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString keep = benchdata::takeKeep(args);
    QList<int> counts;
    for (const QString &a : args)
        counts.append(a.toInt());
    if (counts.isEmpty())
        counts = {100000, 1000000};
    for (int n : counts)
        if (n <= 0 || runFor(n, keep) != 0)
            return 1;
    return 0;
}
