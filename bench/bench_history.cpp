// The history list on a large database: generates receipts in a temporary data folder and
// measures the time until the list can show its first screen and its count, for all
// receipts, for this month's, and for one search keystroke (median of several). Beside
// each figure: the same statement stepped through by the plain sqlite3 library, the floor
// any list of that query must pay. Run on a Release build:
//   build/release/bench/bench_history [receipts ...]     (default: 100000 1000000)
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

const char16_t *const kFamily[] = {u"张", u"王", u"李", u"赵", u"刘", u"陈", u"杨", u"黄", u"周", u"吴",
                                   u"徐", u"孙", u"胡", u"朱", u"高", u"林", u"何", u"郭", u"马", u"罗"};
const char16_t *const kGiven[] = {u"伟", u"芳", u"娜", u"敏", u"静", u"丽", u"强", u"磊",   u"军", u"洋",
                                  u"勇", u"艳", u"杰", u"娟", u"涛", u"明", u"超", u"秀英", u"霞", u"平"};

QString pick(QRandomGenerator &rng, const char16_t *const *list, int size)
{
    return QString::fromUtf16(list[rng.bounded(size)]);
}

QString digits(QRandomGenerator &rng, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s.append(QLatin1Char(char('0' + rng.bounded(10))));
    return s;
}

// Receipts over the three years up to today, numbered in date order like a real desk.
bool generate(int count)
{
    QRandomGenerator rng(20170503);
    QSqlQuery tx(Database::instance().connection());
    if (!tx.exec(QStringLiteral("BEGIN")))
        return false;
    QStringList columns = {QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptDate"),
                           QStringLiteral("Total"), QStringLiteral("TotalBig"), QStringLiteral("Remark")};
    for (int c = ReceiptListModel::ColStudentNO; c <= ReceiptListModel::ColCashier; ++c)
        columns.append(ReceiptListModel::columnName(c));
    QStringList holders;
    for (qsizetype i = 0; i < columns.size(); ++i)
        holders.append(QStringLiteral("?"));
    QSqlQuery insert(Database::instance().connection());
    if (!insert.prepare(QStringLiteral("INSERT INTO tb_ReceiptMain (%1) VALUES (%2)")
                            .arg(columns.join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))))) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(insert.lastError().text()));
        return false;
    }
    const QDateTime end = QDate::currentDate().addDays(1).startOfDay();
    const qint64 span = qint64(3) * 365 * 24 * 3600;
    const QDateTime begin = end.addSecs(-span);
    for (int i = 0; i < count; ++i) {
        const QDateTime when = begin.addSecs(span * i / count);
        const QString family = pick(rng, kFamily, 20);
        const QVariantList values = {
            QStringLiteral("A%1").arg(i + 1, 8, 10, QLatin1Char('0')),
            when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            double(rng.bounded(1, 500000)) / 100.0,
            QString(),
            QStringLiteral("备注%1").arg(rng.bounded(50)),
            QStringLiteral("S%1").arg(rng.bounded(20000), 5, 10, QLatin1Char('0')),
            family + pick(rng, kGiven, 20) + pick(rng, kGiven, 20),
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
            rng.bounded(2) ? QStringLiteral("现金") : QStringLiteral("微信支付"),
            QStringLiteral("李会计"),
            QStringLiteral("赵复核"),
            QStringLiteral("钱出纳"),
        };
        for (const QVariant &v : values)
            insert.addBindValue(v);
        if (!insert.exec()) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(insert.lastError().text()));
            return false;
        }
    }
    return tx.exec(QStringLiteral("COMMIT"));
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

int runFor(int count)
{
    QTemporaryDir dir;
    DataFolder::setDataDir(dir.path());
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    const double fill = timeMs([&] {
        if (!generate(count))
            std::fprintf(stderr, "generating receipts failed\n");
    });
    std::printf("\n%d receipts generated in %.1f s\n", count, fill / 1000.0);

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
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {100000, 1000000};
    for (int n : counts)
        if (n <= 0 || runFor(n) != 0)
            return 1;
    return 0;
}
