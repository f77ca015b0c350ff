/*
 * Checks that long operations (student import, backup, restore, the database check and statistics)
 * report progress through a ProgressFn and stop when it answers false. A stopped operation must
 * leave no trace and return Progress::cancelledText() as its error. The count and exec helpers run
 * SQL on the program's shared connection. Recorder logs every (done, total) call and refuses at
 * one chosen call. initTestCase fills 30000 receipts with one detail line each so that copying and
 * grouping take many steps, and most tests then repeat the operation without a stop to show it
 * still works.
 */
#include "backup.h"
#include "database.h"
#include "import.h"
#include "progress.h"
#include "statistics.h"
#include "testsupport.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Returns -1 when the query fails or yields no row, so a failure can never pass for an empty
// table.
qint64 count(const QString &table)
{
    QSqlQuery q(Database::instance().connection());
    return q.exec(u"SELECT COUNT(*) FROM "_s + table) && q.next() ? q.value(0).toLongLong() : -1;
}

bool exec(const QString &sql)
{
    QSqlQuery q(Database::instance().connection());
    return q.exec(sql);
}

// What a progress was told, and an answer that stops it at the `stopAt`th question.
struct Recorder
{
    // The default of -1 matches no call index, so a Recorder without a stop lets the operation run
    // to its end.
    int stopAt = -1;
    QList<std::pair<qint64, qint64>> told;

    ProgressFn fn()
    {
        return [this](qint64 done, qint64 total) {
            told.append({done, total});
            // The call just appended has index told.size() - 1, so stopAt 0 refuses the first
            // report; the refused call is itself recorded, which is why a stopped run ends with
            // stopAt + 1 entries.
            return told.size() - 1 != stopAt;
        };
    }
    // Every known position lies within its total and none goes back.
    bool sound() const
    {
        qint64 last = 0;
        for (const auto &[done, total] : told) {
            // A total of 0 marks a report whose position is unknown; it is neither checked nor
            // allowed to reset the last known position.
            if (total == 0)
                continue;
            if (done < last || done > total)
                return false;
            last = done;
        }
        return true;
    }
    bool reachedEnd() const
    {
        // The run must end on a report with a known total and with done equal to that total.
        return !told.isEmpty() && told.last().second > 0 && told.last().first == told.last().second;
    }
};

Import::Cells students(int n)
{
    // The first row is the header. Every generated student number starts with "P", so tests can
    // delete them again with LIKE 'P%'.
    Import::Cells cells{{u"学生编号"_s, u"学生姓名"_s}};
    for (int i = 0; i < n; ++i)
        cells.append({u"P%1"_s.arg(i), u"学生%1"_s.arg(i)});
    return cells;
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void importStopChangesNothing_data();
    void importStopChangesNothing();
    void importReachesEnd();
    void backupStopLeavesNoFile();
    void backupAndRestoreReachEnd();
    void checkStops();
    void statisticsStopKeepsResult();

private:
    testing::DataFolderFixture m_folder;
};

void TestProgress::initTestCase()
{
    m_folder.start();
    // Enough receipts and lines that copying and grouping them takes many steps.
    QVERIFY(
        exec(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 30000) "
             "INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, PayType, Total) "
             "SELECT printf('R%06d', x), printf('2024-%02d-%02d 10:00:00', x % 12 + 1, x % 28 + 1), "
             "CASE x % 3 WHEN 0 THEN '现金' WHEN 1 THEN '微信' ELSE '支付宝' END, (x % 500) + 0.5 FROM n"_s));
    // Together with the statement above, this gives every receipt exactly one detail line whose
    // price and subtotal equal the receipt's Total. Dates spread over all twelve months, and pay
    // types fall into three values by x % 3.
    QVERIFY(
        exec(u"INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, ProductName, ProductUnit, Num, Price, "
             u"SubTotal) "
             "SELECT 1, ReceiptNO, printf('项目%d', ID % 40), '节', 1, Total, Total FROM tb_ReceiptMain"_s));
}

void TestProgress::importStopChangesNothing_data()
{
    QTest::addColumn<int>("stopAt");
    // With 50 rows to add, index 0 stops before any row and index 50, the 51st report, stops after
    // all of them.
    QTest::newRow("before the first row") << 0;
    QTest::newRow("half way") << 25;
    QTest::newRow("before the commit") << 50;
}

void TestProgress::importStopChangesNothing()
{
    QFETCH(int, stopAt);
    QString error;
    const auto plan = Import::plan(Import::Kind::Students, students(50), &error);
    QVERIFY2(plan, qPrintable(error));
    QCOMPARE(plan->toAdd(), 50);
    const qint64 before = count(u"tb_Student"_s);
    Recorder r;
    r.stopAt = stopAt;
    QVERIFY(!Import::apply(*plan, &error, r.fn()));
    QCOMPARE(error, Progress::cancelledText());
    // No report may follow the refused one, and the student count must be unchanged, so rows added
    // before the stop were rolled back.
    QCOMPARE(r.told.size(), stopAt + 1);
    QCOMPARE(count(u"tb_Student"_s), before);
    // The transaction is over: the next write goes through.
    QVERIFY2(Import::apply(*plan, &error), qPrintable(error));
    QCOMPARE(count(u"tb_Student"_s), before + 50);
    // Removes the generated students so that later functions count from the same base.
    QVERIFY(exec(u"DELETE FROM tb_Student WHERE StudentNO LIKE 'P%'"_s));
}

void TestProgress::importReachesEnd()
{
    QString error;
    const auto plan = Import::plan(Import::Kind::Students, students(20), &error);
    QVERIFY2(plan, qPrintable(error));
    Recorder r;
    QVERIFY2(Import::apply(*plan, &error, r.fn()), qPrintable(error));
    QVERIFY(r.sound());
    QVERIFY(r.reachedEnd());
    // The final total reported equals the 20 rows planned.
    QCOMPARE(r.told.last().second, 20);
    QVERIFY(exec(u"DELETE FROM tb_Student WHERE StudentNO LIKE 'P%'"_s));
}

void TestProgress::backupStopLeavesNoFile()
{
    const QString folder = m_folder.path(u"stopped"_s);
    const qint64 receipts = count(u"tb_ReceiptMain"_s);
    // Stopped during the copy, at its last report and during the check of the copy.
    int stopped = 0;
    for (int stopAt : {0, 1, 2, 3}) {
        Recorder r;
        r.stopAt = stopAt;
        QString error;
        const QString file = Backup::BackupDatabase(folder, QDateTime::currentDateTime(), &error, r.fn());
        if (!file.isEmpty()) {
            // A backup that finished never reached the stop index, so the refused call must not
            // have been made; the file it wrote is removed before the next index.
            QVERIFY2(r.told.size() <= stopAt, "the backup ended before the stop");
            QFile::remove(file);
            continue;
        }
        QCOMPARE(error, Progress::cancelledText());
        // Hidden and system entries are listed as well, so no partial copy or temporary file may
        // remain in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        ++stopped;
    }
    // At least two of the four indexes must really stop the backup, so the loop cannot pass by
    // finishing every time.
    QVERIFY(stopped >= 2);
    QCOMPARE(count(u"tb_ReceiptMain"_s), receipts);
    QString error;
    // An unstopped backup into the same folder still succeeds after the stopped ones.
    QVERIFY2(!Backup::BackupDatabase(folder, QDateTime::currentDateTime(), &error).isEmpty(),
             qPrintable(error));
}

void TestProgress::backupAndRestoreReachEnd()
{
    Recorder backup;
    QString error;
    const QString file =
        Backup::BackupDatabase(m_folder.path(u"done"_s), QDateTime::currentDateTime(), &error, backup.fn());
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    QVERIFY(backup.sound());
    // For the backup it is enough that some report reached its known total; restore below must end
    // on one.
    QVERIFY(std::any_of(backup.told.cbegin(), backup.told.cend(),
                        [](const auto &t) { return t.second > 0 && t.first == t.second; }));
    QVERIFY2(Backup::checkDatabaseFile(file, &error), qPrintable(error));

    // Deletes half of the detail lines so that the restore's effect shows as a count larger than
    // this one.
    QVERIFY(exec(u"DELETE FROM tb_ReceiptDetail WHERE ID % 2 = 0"_s));
    const qint64 lines = count(u"tb_ReceiptDetail"_s);
    Recorder restore;
    QVERIFY2(Backup::RestoreDatabase(file, &error, restore.fn()), qPrintable(error));
    QVERIFY(restore.reachedEnd());
    QVERIFY(count(u"tb_ReceiptDetail"_s) > lines);
}

void TestProgress::checkStops()
{
    QString error;
    const QString file =
        Backup::BackupDatabase(m_folder.path(u"check"_s), QDateTime::currentDateTime(), &error);
    QVERIFY2(!file.isEmpty(), qPrintable(error));
    Recorder r;
    r.stopAt = 0;
    // Stopping at the first report makes the check fail with the cancel text; the unstopped check
    // that follows shows the file itself is sound.
    QVERIFY(!Backup::checkDatabaseFile(file, &error, r.fn()));
    QCOMPARE(error, Progress::cancelledText());
    QVERIFY2(Backup::checkDatabaseFile(file, &error), qPrintable(error));
}

void TestProgress::statisticsStopKeepsResult()
{
    StatConditions march;
    march.useDates = true;
    march.from = QDate(2024, 3, 1);
    march.to = QDate(2024, 3, 31);
    const StatConditions all;

    ReceiptStatModel receipts;
    SaleStatModel sales;
    QString error;
    QVERIFY2(receipts.run(march, &error), qPrintable(error));
    QVERIFY2(sales.run(march, &error), qPrintable(error));
    const int marchReceipts = receipts.receiptCount();
    const Fen marchTotal = receipts.total();
    const Fen marchSales = sales.total();
    const QString firstNO = receipts.receiptNO(0);
    // March must hold some receipts but not all of them, so a result kept from March can be told
    // apart from one over every receipt.
    QVERIFY(marchReceipts > 0 && marchReceipts < 30000);

    Recorder r;
    r.stopAt = 0;
    QVERIFY(!receipts.run(all, &error, r.fn()));
    QCOMPARE(error, Progress::cancelledText());
    // The stopped run over all receipts keeps the earlier March result: its count, its total and
    // its first row.
    QCOMPARE(receipts.receiptCount(), marchReceipts);
    QCOMPARE(receipts.total(), marchTotal);
    QCOMPARE(receipts.receiptNO(0), firstNO);
    r.told.clear();
    QVERIFY(!sales.run(all, &error, r.fn()));
    QCOMPARE(error, Progress::cancelledText());
    QCOMPARE(sales.total(), marchSales);
    r.told.clear();
    bool byMonth = false;
    // Period totals stop the same way; the byMonth output is not checked here.
    QVERIFY(!Statistics::totalsByPeriod(all, &byMonth, &error, r.fn()));
    QCOMPARE(error, Progress::cancelledText());

    // Not stopped, the private connection gives what the program's own gives.
    Recorder go;
    QVERIFY2(receipts.run(all, &error, go.fn()), qPrintable(error));
    QVERIFY(!go.told.isEmpty());
    // Unfiltered conditions cover all 30000 generated receipts.
    QCOMPARE(receipts.receiptCount(), 30000);
    const Fen allTotal = receipts.total();
    QVERIFY2(receipts.run(all, &error), qPrintable(error));
    QCOMPARE(receipts.total(), allTotal);
    QVERIFY2(sales.run(all, &error, go.fn()), qPrintable(error));
    // The sales total over everything equals the receipts total because each receipt has a single
    // line whose subtotal is the receipt's Total.
    QCOMPARE(sales.total(), allTotal);
    const auto withProgress = Statistics::totalsByPayType(all, &error, go.fn());
    const auto without = Statistics::totalsByPayType(all, &error);
    QVERIFY(withProgress && without);
    // Three groups, one for each pay type generated by x % 3.
    QCOMPARE(withProgress->size(), 3);
    // Both lists are compared in order, by label and by amount.
    for (qsizetype i = 0; i < without->size(); ++i) {
        QCOMPARE(withProgress->at(i).label, without->at(i).label);
        QCOMPARE(withProgress->at(i).amount, without->at(i).amount);
    }
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
