// bench_history --server FOLDER: the history list on the school server, each operation
// beside the best plan found for the same page by hand over libpq, with the plans.
#include "benchserver.h"
#include "historybench.h"
#include "historypage.h"
#include "receiptlistmodel.h"
#include "searchindex.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>

#include <limits>

using namespace lirvane;
using namespace historybench;

namespace {

constexpr int kRuns = 7;

QByteArray rowColumns()
{
    return ReceiptQuery::rowColumns(QStringLiteral("ReceiptNO")).toUtf8();
}

// The LIKE pattern of a searched text, folded as the list folds it.
QByteArray pattern(const QString &text)
{
    return Dialect::likeContaining(ReceiptSearch::foldedAscii(text)).toUtf8();
}

} // namespace

int runServer(const QString &folder)
{
    if (!benchserver::open(folder))
        return 1;
    benchserver::Raw raw(folder);
    if (!raw.ok())
        return 1;
    const QByteArray cols = rowColumns();
    const QByteArray receipts = raw.value("SELECT count(*) FROM tb_ReceiptMain");
    std::printf("server %s: %s receipts\n", qUtf8Printable(Database::instance().description()), receipts.constData());

    // The history page as a clerk opens it, and the memory it holds.
    const qint64 rssBefore = residentKiB("VmRSS:");
    if (!qEnvironmentVariableIsSet("BENCH_SEARCH_ONLY")) {
        ReceiptHistoryPage page;
        page.resize(1600, 1000);
        page.show();
        QElapsedTimer shown;
        shown.start();
        page.RefreshReceiptList();
        QCoreApplication::processEvents();
        const double ms = double(shown.nsecsElapsed()) / 1e6;
        auto *model = qobject_cast<ReceiptListModel *>(page.list()->model());
        if (model && model->countPending()) {
            QSignalSpy counted(model, &ReceiptListModel::counted);
            counted.wait(600000);
        }
        const double counted = double(shown.nsecsElapsed()) / 1e6;
        page.list()->scrollToBottom();
        QCoreApplication::processEvents();
        page.list()->scrollToTop();
        QCoreApplication::processEvents();
        std::printf("  history page: first screen in %.1f ms, counted %d receipts after %.1f ms; resident memory "
                    "%.1f MB (%.1f MB before the page), peak %.1f MB\n",
                    ms, page.receiptCount(), counted, double(residentKiB("VmRSS:")) / 1024,
                    double(rssBefore) / 1024, double(residentKiB("VmHWM:")) / 1024);
    }

    ReceiptListModel model;
    int rows = 0;
    const auto page = [&](const QByteArray &where, const QByteArray &order) {
        return "SELECT " + cols + " FROM tb_ReceiptMain" + where + " ORDER BY " + order + " LIMIT 40";
    };
    // The list's pages, beside the same page by hand.
    struct Listing
    {
        const char *what;
        ReceiptFilter filter;
        int column;
        Qt::SortOrder order;
        QByteArray rawOrder;
    };
    const ReceiptFilter month = ReceiptFilter::month(QDate::currentDate());
    const QList<Listing> listings = {
        {"first screen, all receipts", {}, -1, Qt::AscendingOrder, "ReceiptNO DESC NULLS LAST, ID DESC"},
        {"sort by number, smallest first", {}, ReceiptListModel::ColReceiptNO, Qt::AscendingOrder,
         "ReceiptNO ASC NULLS FIRST, ID ASC"},
        {"sort by date, newest first", {}, ReceiptListModel::ColReceiptDate, Qt::DescendingOrder,
         "ReceiptDate DESC NULLS LAST, ID DESC"},
        {"sort by student name", {}, ReceiptListModel::ColStudentName, Qt::AscendingOrder,
         "StudentName ASC NULLS FIRST, ID ASC"},
        {"sort by total, largest first", {}, ReceiptListModel::ColTotal, Qt::DescendingOrder,
         "Total DESC NULLS LAST, ID DESC"},
        {"this month", month, -1, Qt::AscendingOrder, "ReceiptNO DESC NULLS LAST, ID DESC"},
    };
    const bool searchOnly = qEnvironmentVariableIsSet("BENCH_SEARCH_ONLY");
    for (const Listing &l : listings) {
        if (searchOnly)
            break;
        QByteArray where;
        QList<QByteArray> params;
        if (!l.filter.from.isEmpty()) {
            where = " WHERE ReceiptDate >= $1 AND ReceiptDate < $2";
            params = {l.filter.from.toUtf8(), l.filter.to.toUtf8()};
        }
        model.sort(l.column, l.order);
        const double ours = benchserver::medianMs(kRuns, [&] { rows = firstScreen(model, [&] { model.setFilter(l.filter); }); });
        const QByteArray sql = page(where, l.rawOrder);
        const double best = benchserver::medianMs(kRuns, [&] { raw.run(sql, params); });
        benchserver::report(l.what, rows, ours, best, "the page by its index, LIMIT 40");
        // The count comes after the first screen, on a connection of its own.
        const double count = benchserver::medianMs(1, [&] { model.finishCount(); });
        const double rawCount = benchserver::medianMs(1, [&] { raw.run("SELECT count(*) FROM tb_ReceiptMain" + where, params); });
        benchserver::report("  its count, after the first screen", model.rowCount(), count, rawCount, "count(*)");
        if (l.column == -1 && l.filter.from.isEmpty()) {
            // The last screen: a jump to the end once counted.
            std::vector<double> times;
            for (int run = 0; run < kRuns; ++run) {
                model.setFilter(l.filter);
                model.finishCount();
                QElapsedTimer t;
                t.start();
                for (int r = model.rowCount() - kFirstScreen; r < model.rowCount(); ++r)
                    for (int c = 0; c < model.columnCount(); ++c)
                        (void)model.data(model.index(r, c));
                times.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::sort(times.begin(), times.end());
            const double rawLast = benchserver::medianMs(kRuns, [&] { raw.run(page(where, "ReceiptNO ASC NULLS FIRST, ID ASC")); });
            benchserver::report("last screen (once counted)", model.rowCount(), times[times.size() / 2], rawLast,
                                "the reverse order, LIMIT 40");
        }
        if (qEnvironmentVariableIsSet("BENCH_PLANS"))
            std::printf("%s", raw.explain(sql, params).constData());
    }
    model.sort(-1, Qt::AscendingOrder);

    // Search keystrokes: the first screen; the count follows. The best plan by hand is the
    // better of the page through the index (with its count in the same scan) and the
    // ordered scan that stops at 40.
    const QString name3 = studentName3();
    QStringList typed = {QStringLiteral("1"),      QStringLiteral("13"),       QStringLiteral("138"),
                         QStringLiteral("1380"),   QStringLiteral("张"),       QStringLiteral("张伟"),
                         QStringLiteral("张伟芳"), QStringLiteral("欧阳"),     QStringLiteral("建国路12"),
                         QStringLiteral("zz"),     QStringLiteral("wx_1234"),  QStringLiteral("Ω"),
                         QStringLiteral("MÜLLER")};
    if (!name3.isEmpty())
        typed += {name3.left(1), name3.left(2), name3};
    // BENCH_TEXTS=1,张伟 measures only these.
    if (const QString only = qEnvironmentVariable("BENCH_TEXTS"); !only.isEmpty())
        typed = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QByteArray body = ReceiptSearch::trigramBody().toUtf8();
    const bool trigram = ReceiptSearch::hasTrigramIndex();
    for (const QString &text : typed) {
        const double ours = benchserver::medianMs(3, [&] {
            rows = firstScreen(model, [&] { model.setFilter(ReceiptFilter::containing(text)); });
        });
        const bool pending = model.countPending();
        const double count = benchserver::medianMs(1, [&] { model.finishCount(); });
        const int total = model.rowCount();
        const QByteArray like = body + " LIKE lower($1::text COLLATE \"C\") ESCAPE '\\'";
        const QByteArray grams = "lirvane_grams(" + body + ") @> lirvane_search_grams(lower($2::text COLLATE \"C\"))";
        const bool longText = text.toUcs4().size() >= 3;
        const QByteArray indexed = longText && trigram ? like : longText ? grams + " AND " + like : grams;
        const QList<QByteArray> params = {pattern(text), text.toUtf8()};
        const QList<QByteArray> used = longText && trigram ? QList<QByteArray>{params.first()}
                                       : longText ? params : QList<QByteArray>{QByteArray(), params.last()};
        // OFFSET 0 keeps the planner from an ordered scan that computes every receipt's
        // grams: it cannot estimate how many receipts an array condition finds.
        QByteArray throughIndex = "SELECT " + cols + ", count(*) OVER () FROM (SELECT * FROM tb_ReceiptMain WHERE " +
                                  indexed + " OFFSET 0) AS tb_ReceiptMain ORDER BY ReceiptNO DESC NULLS LAST, ID DESC LIMIT 40";
        QList<QByteArray> indexParams = used;
        if (!longText) {
            // $1 unused: the grams alone are exact.
            throughIndex.replace("$2", "$1");
            indexParams = {params.last()};
        } else if (trigram) {
            indexParams = {params.first()};
        }
        const QByteArray ordered = "SELECT " + cols + " FROM tb_ReceiptMain WHERE (" + body + " || '') LIKE lower($1::text "
                                   "COLLATE \"C\") ESCAPE '\\' ORDER BY ReceiptNO DESC NULLS LAST, ID DESC LIMIT 40";
        // Reading and sorting every one of very many hits is never the better plan; at ten
        // million receipts it would take minutes.
        const bool tooMany = total > 100000;
        // Without workers and compiling: the server cannot estimate an array condition and
        // would start them for a few hits.
        raw.run("SET max_parallel_workers_per_gather = 0");
        raw.run("SET jit = off");
        const double viaIndex = tooMany ? std::numeric_limits<double>::infinity()
                                        : benchserver::medianMs(3, [&] { raw.run(throughIndex, indexParams); });
        raw.run("RESET max_parallel_workers_per_gather");
        raw.run("RESET jit");
        const double viaOrder = benchserver::medianMs(3, [&] { raw.run(ordered, {params.first()}); });
        const QByteArray what = QStringLiteral("search \"%1\"%2").arg(text, pending ? QStringLiteral(" (common)") : QString()).toUtf8();
        benchserver::report(what.constData(), total, ours, std::min(viaIndex, viaOrder),
                            viaIndex <= viaOrder ? "the page through the index, count(*) OVER ()"
                                                 : "ordered scan with the text compared, LIMIT 40");
        if (pending)
            std::printf("  %-40s %9d rows  %9.2f ms, after the first screen, on its own connection\n", "  its count",
                        total, count);
        if (qEnvironmentVariableIsSet("BENCH_PLANS"))
            std::printf("%s", raw.explain(viaIndex <= viaOrder ? throughIndex : ordered,
                                          viaIndex <= viaOrder ? indexParams : QList<QByteArray>{params.first()})
                                  .constData());
    }

    // Typing a name a character at a time: each keystroke lists again, the count of the
    // one before is dropped.
    if (!name3.isEmpty()) {
        QElapsedTimer typing;
        typing.start();
        QStringList steps;
        for (int n = 1; n <= int(name3.size()); ++n) {
            QElapsedTimer key;
            key.start();
            firstScreen(model, [&] { model.setFilter(ReceiptFilter::containing(name3.left(n))); });
            steps.append(QStringLiteral("\"%1\" %2 ms").arg(name3.left(n)).arg(double(key.nsecsElapsed()) / 1e6, 0, 'f', 1));
        }
        std::printf("  typing %s: %s\n", qUtf8Printable(name3), qUtf8Printable(steps.join(QStringLiteral(", "))));
    }
    Database::instance().close();
    return 0;
}
