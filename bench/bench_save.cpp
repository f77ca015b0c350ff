// Stores receipts of 10 lines into a database already holding many, through the same save
// the entry page uses, with full durability on; and, in the same run on the same file, the
// same rows written by the best raw-SQLite plan (one BEGIN IMMEDIATE transaction of
// prepared inserts). Prints the median and 99th percentile of both and their ratio. The
// save also writes the running number to Config.ini (a second durable write), which the
// raw plan does not. Run on a Release build:
//   build/release/bench/bench_save [--keep DIR] [existing] [saves]   (default 100000 2000)
// With --keep the database of `existing` receipts is made once under DIR and reused; the
// saved receipts are removed again at the end.
#include "benchdata.h"
#include "database.h"
#include "ini.h"
#include "receipts.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lirvane;

namespace {

ReceiptDraft makeDraft(const QString &number, int n)
{
    ReceiptDraft d;
    d.ReceiptNO = number;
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

struct Stats
{
    double median = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[size_t(double(ms.size()) * 0.99)], ms.back()};
}

// The raw plan: the heading and its lines in one write transaction of prepared inserts
// on the same connection, with the same durability.
class RawSave
{
public:
    explicit RawSave(sqlite3 *db) : m_db(db)
    {
        sqlite3_prepare_v2(db,
                           "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentNO, StudentName, "
                           "StudentPhone, PayType, Accountant, Total, TotalBig) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                           "?8, ?9)",
                           -1, &m_main, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, Code, ProductName, ProductUnit, Num, "
                           "Price, SubTotal) VALUES (?1, ?2, ?3, ?4, ?5, 2, 125.5, 251)",
                           -1, &m_line, nullptr);
    }
    ~RawSave()
    {
        sqlite3_finalize(m_main);
        sqlite3_finalize(m_line);
    }
    bool save(const ReceiptDraft &d)
    {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
        const QList<QByteArray> main = {d.ReceiptNO.toUtf8(),
                                        d.ReceiptDate.toUtf8(),
                                        d.Student.StudentNO.toUtf8(),
                                        d.Student.StudentName.toUtf8(),
                                        d.Student.StudentPhone.toUtf8(),
                                        d.PayType.toUtf8(),
                                        d.Accountant.toUtf8(),
                                        QByteArray("2510"),
                                        QStringLiteral("贰仟伍佰壹拾元整").toUtf8()};
        for (int i = 0; i < main.size(); ++i)
            sqlite3_bind_text(m_main, i + 1, main.at(i).constData(), int(main.at(i).size()), SQLITE_TRANSIENT);
        bool ok = sqlite3_step(m_main) == SQLITE_DONE;
        sqlite3_reset(m_main);
        for (int k = 0; ok && k < d.lines.size(); ++k) {
            const QByteArray code = d.lines.at(k).Code.toUtf8();
            const QByteArray name = d.lines.at(k).ProductName.toUtf8();
            const QByteArray unit = d.lines.at(k).ProductUnit.toUtf8();
            sqlite3_bind_int(m_line, 1, k + 1);
            sqlite3_bind_text(m_line, 2, main.at(0).constData(), int(main.at(0).size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(m_line, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(m_line, 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(m_line, 5, unit.constData(), int(unit.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(m_line) == SQLITE_DONE;
            sqlite3_reset(m_line);
        }
        return sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_main = nullptr;
    sqlite3_stmt *m_line = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString keep = benchdata::takeKeep(args);
    const int existing = args.size() > 0 ? args.at(0).toInt() : 100000;
    const int saves = args.size() > 1 ? args.at(1).toInt() : 2000;
    benchdata::Folder folder;
    if (!folder.open(existing, keep))
        return 1;
    QSqlQuery sync(Database::instance().connection());
    sync.exec(QStringLiteral("PRAGMA synchronous"));
    sync.next();
    std::printf("synchronous=%d (2 = FULL)\n", sync.value(0).toInt());
    sync.finish();
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());

    IniWriteString(Settings::main(), QStringLiteral("ReceiptNOBeginNum"), QStringLiteral("0000001"));
    std::vector<double> ours, raw;
    ours.reserve(size_t(saves));
    raw.reserve(size_t(saves));
    RawSave rawSave(db);
    // Alternating, so both meet the same machine and the same file.
    for (int i = 0; i < saves; ++i) {
        const ReceiptDraft d = makeDraft(QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0')), i);
        QElapsedTimer t;
        t.start();
        const SaveResult r = ReceiptStore::saveNew(d);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r.ok) {
            std::fprintf(stderr, "save %d failed: %s\n", i, qUtf8Printable(r.error));
            return 1;
        }
        const ReceiptDraft rd = makeDraft(QStringLiteral("R%1").arg(i, 7, 10, QLatin1Char('0')), i);
        t.restart();
        if (!rawSave.save(rd)) {
            std::fprintf(stderr, "raw save %d failed: %s\n", i, sqlite3_errmsg(db));
            return 1;
        }
        raw.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Stats o = stats(ours);
    const Stats w = stats(raw);
    std::printf("%d saves of 10 lines into %d receipts:\n", saves, existing);
    std::printf("  Lirvane save     median %6.2f ms, p99 %6.2f ms, max %7.2f ms\n", o.median, o.p99, o.max);
    std::printf("  raw transaction  median %6.2f ms, p99 %6.2f ms, max %7.2f ms\n", w.median, w.p99, w.max);
    std::printf("  ratio (median)   %.2f\n", o.median / w.median);

    // The kept database goes back to what it held.
    QSqlQuery cleanup(Database::instance().connection());
    cleanup.exec(QStringLiteral("DELETE FROM tb_ReceiptDetail WHERE ReceiptNO LIKE 'B%' OR ReceiptNO LIKE 'R%'"));
    cleanup.exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO LIKE 'B%' OR ReceiptNO LIKE 'R%'"));
    cleanup.exec(QStringLiteral("DELETE FROM tb_Student WHERE StudentName LIKE '学生%'"));
    cleanup.finish();
    Database::instance().close();
    return 0;
}
