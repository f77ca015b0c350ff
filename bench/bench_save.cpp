// Stores 10,000 receipts of 10 lines into a database already holding 100,000, through
// the same save the entry page uses, with full durability on, and prints the median and
// 99th-percentile time of one save. Run on a Release build:
//   build/release/bench/bench_save [existing] [saves]
#include "database.h"
#include "datafolder.h"
#include "ini.h"
#include "receipts.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace lirvane;

namespace {

ReceiptDraft makeDraft(int n)
{
    ReceiptDraft d;
    d.ReceiptNO = QStringLiteral("B%1").arg(n, 7, 10, QLatin1Char('0'));
    d.ReceiptDate = QStringLiteral("2026-03-05 14:07:09");
    d.Student.StudentNO = QStringLiteral("S%1").arg(n % 5000);
    d.Student.StudentName = QStringLiteral("学生%1").arg(n % 5000);
    d.Student.StudentPhone = QStringLiteral("138%1").arg(n, 8, 10, QLatin1Char('0'));
    d.PayType = QStringLiteral("现金");
    d.Accountant = QStringLiteral("李会计");
    for (int i = 0; i < 10; ++i)
        d.lines.append({QStringLiteral("C%1").arg(i), QStringLiteral("课程%1").arg(i), QStringLiteral("节"),
                        QStringLiteral("2"), QStringLiteral("125.50"), QStringLiteral("251.00"), QString()});
    return d;
}

void fillExisting(int count)
{
    QSqlQuery q(Database::instance().connection());
    q.exec(QStringLiteral("BEGIN"));
    QSqlQuery main(Database::instance().connection());
    main.prepare(QStringLiteral("INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentName, Total) VALUES (?, ?, ?, ?)"));
    QSqlQuery line(Database::instance().connection());
    line.prepare(QStringLiteral("INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName, Num, Price, SubTotal) VALUES (?, ?, ?, 1, 10, 10)"));
    for (int i = 0; i < count; ++i) {
        const QString no = QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'));
        main.addBindValue(no);
        main.addBindValue(QStringLiteral("2025-%1-%2 10:00:00").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        main.addBindValue(QStringLiteral("学生%1").arg(i % 5000));
        main.addBindValue(100);
        main.exec();
        for (int k = 1; k <= 10; ++k) {
            line.addBindValue(k);
            line.addBindValue(no);
            line.addBindValue(QStringLiteral("课程"));
            line.exec();
        }
    }
    q.exec(QStringLiteral("COMMIT"));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int existing = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int saves = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    QTemporaryDir dir;
    DataFolder::setDataDir(dir.path());
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    QSqlQuery sync(Database::instance().connection());
    sync.exec(QStringLiteral("PRAGMA synchronous"));
    sync.next();
    std::printf("synchronous=%d (2 = FULL)\n", sync.value(0).toInt());

    QElapsedTimer fill;
    fill.start();
    fillExisting(existing);
    std::printf("filled %d receipts in %.1f s\n", existing, double(fill.elapsed()) / 1000.0);

    IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), QStringLiteral("0000001"));
    std::vector<double> ms;
    ms.reserve(size_t(saves));
    for (int i = 0; i < saves; ++i) {
        const ReceiptDraft d = makeDraft(i);
        QElapsedTimer t;
        t.start();
        const SaveResult r = ReceiptStore::saveNew(d);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r.ok) {
            std::fprintf(stderr, "save %d failed: %s\n", i, qUtf8Printable(r.error));
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%d saves of 10 lines: median %.2f ms, p99 %.2f ms, max %.2f ms\n", saves,
                ms[ms.size() / 2], ms[size_t(double(ms.size()) * 0.99)], ms.back());
    Database::instance().close();
    return 0;
}
