// Numbered day closes on both backends: consecutive Z numbers when desks confirm at once,
// the running total a bookkeeper can recompute, the log anchor printed on the close (its
// text and QR code read back from the PDF) and checked by lirvane-cli, a restore behind a
// close noticed once, and month and year summaries.
#include "../clirunner.h"
#include "../core/testsupport.h"
#include "../report/pdftools.h"

#include "audit.h"
#include "backup.h"
#include "database.h"
#include "dayclose.h"
#include "daycloseprint.h"
#include "frmdayclose.h"
#include "ini.h"
#include "maintenance.h"
#include "qrcode.h"
#include "receipts.h"
#include "settings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace lirvane;
using namespace lirvane::testing;

namespace {

// Counter behind the receipt numbers that store() hands out. It is only ever incremented, so
// within one run each call asks for a new number: CB00001 first, then CB00002, and so on. That
// matters because saveNew is told to refuse a number already taken.
int g_stored = 0;

// One receipt of `day` with a single line of `amount` yuan.
bool store(const QDate &day, const QString &cashier, const QString &payType, const QString &amount)
{
    ReceiptDraft d;
    // Pre-increment, then pad to five digits with zeros: on the third call g_stored becomes 3 and
    // the number is CB00003.
    d.ReceiptNO = u"CB%1"_s.arg(++g_stored, 5, 10, QLatin1Char('0'));
    d.ReceiptDate = day.toString(u"yyyy-MM-dd"_s) + u" 10:00:00"_s;
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    d.PayType = payType;
    d.Cashier = cashier;
    ReceiptLineDraft l;
    l.ProductName = u"学费"_s;
    l.Num = u"1"_s;
    l.Price = amount;
    l.SubTotal = amount;
    l.given = true;
    d.lines = {l};
    // With TakenNumber::Refuse a clash fails the save instead of taking another number. The error
    // is printed so that the QVERIFY around store() shows why it failed.
    const SaveResult r = ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
    if (!r.ok)
        qWarning("%s", qPrintable(r.error));
    return r.ok;
}

// Runs one statement, with optional bound parameters, on the default connection. On failure it
// prints the SQL together with the database's error and returns false, so callers wrap it in
// QVERIFY.
bool exec(const QString &sql, const Params &params = {})
{
    QSqlQuery q;
    QString error;
    if (!runQuery(q, sql, params, &error)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
        return false;
    }
    return true;
}

// Returns the first column of the first result row as an integer. It returns -1 when the query
// fails or yields no row, so a broken query never passes as a real count of zero.
qint64 count(const QString &sql, const Params &params = {})
{
    QSqlQuery q;
    return runQuery(q, sql, params, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

} // namespace

class TestCloseBook : public QObject
{
    Q_OBJECT

private:
    // Supplies the data folder that every slot here shares, the paths of files inside it and the
    // prompter that answers confirmation questions. Closes made in one slot stay for the next, so
    // later slots count numbers on from DayClose::newestClose() instead of fixed values.
    DataFolderFixture m_fixture;

    // lirvane-cli on the same data, with the test's connection closed meanwhile.
    CliRun cli(const QStringList &args)
    {
        // The command line runs as a separate process on the same data, so the test's own
        // connection is closed first and reopened afterwards. A failed reopen is only printed, and
        // the next query then fails.
        Database::instance().close();
        const CliRun run = runCli(QStringList{u"--data-dir"_s, m_fixture.path(), u"--user"_s, u"admin"_s} + args);
        QString error;
        if (!Database::instance().openDefault(&error))
            qWarning("%s", qPrintable(error));
        return run;
    }

    // compute() fills the day's figures and confirm() stores them as a numbered close; if compute
    // fails, confirm is not called. Either failure is printed and the default record comes back,
    // which callers notice through z or the compared amounts.
    DayCloseRecord confirmDay(const QDate &day, const QString &cashier = {})
    {
        DayCloseResult r;
        DayCloseRecord closed;
        QString error;
        if (!DayClose::compute(day, cashier, &r, &error) || !DayClose::confirm(r, &error, &closed))
            qWarning("%s", qPrintable(error));
        return closed;
    }

private slots:
    void initTestCase()
    {
        m_fixture.start();
        // Confirming a close is an administrator's; the new data folder's admin has no password.
        currentUser() = {u"admin"_s, u"系统管理员"_s, powerAdmin()};
        // The empty password goes into the environment, where the lirvane-cli processes started
        // later pick it up for the admin user.
        qputenv("LIRVANE_PASSWORD", "");
        // Six receipts, one per day from 1 to 6 April, of d × 10 + 0.50 yuan: 10.50 on the 1st,
        // 20.50 on the 2nd, up to 60.50 on the 6th. Odd days are paid 现金 and even days 微信.
        for (int d = 1; d <= 6; ++d)
            QVERIFY(store(QDate(2026, 4, d), u"钱出纳"_s, d % 2 ? u"现金"_s : u"微信"_s, u"%1.50"_s.arg(d * 10)));
    }

    void cleanupTestCase() { m_fixture.stop(); }

    // Each close gets the next number; a day confirmed again replaces its figure in the
    // running total, and the record keeps the log row it wrote.
    void numbersAndRunningTotal()
    {
        const DayCloseRecord a = confirmDay(QDate(2026, 4, 1));
        const DayCloseRecord b = confirmDay(QDate(2026, 4, 2));
        QCOMPARE(a.z, 1);
        QCOMPARE(b.z, 2);
        // Running total after two closes: 10.50 from 1 April plus 20.50 from 2 April gives 31.00.
        QCOMPARE(formatAmount(a.grandTotal), u"10.50"_s);
        QCOMPARE(formatAmount(b.grandTotal), u"31.00"_s);
        // A second cashier's 5.00 on 1 April makes that day's total 15.50 once the day is
        // confirmed again.
        QVERIFY(store(QDate(2026, 4, 1), u"孙出纳"_s, u"现金"_s, u"5.00"_s));
        const DayCloseRecord again = confirmDay(QDate(2026, 4, 1));
        QCOMPARE(again.z, 3);
        QCOMPARE(formatAmount(again.total), u"15.50"_s);
        QCOMPARE(formatAmount(again.grandTotal), u"36.00"_s); // 31.00 - 10.50 + 15.50
        // One cashier's close is its own line in the running total.
        const DayCloseRecord one = confirmDay(QDate(2026, 4, 1), u"孙出纳"_s);
        QCOMPARE(one.z, 4);
        QCOMPARE(formatAmount(one.grandTotal), u"41.00"_s);

        // The filter selects day-close rows and, with its 1 and true, yields a single row. The
        // checks below require it to be close 4's row, the newest, whose After JSON carries z as a
        // number and grand_total as text.
        const auto row = Audit::list(Audit::Filter{{}, {}, Audit::Action::dayClose(), {}, 1, true}, nullptr);
        QVERIFY(row && row->size() == 1);
        QCOMPARE(row->first().Hash, one.logHash);
        QCOMPARE(row->first().seq, one.logSeq);
        const QJsonObject after = QJsonDocument::fromJson(row->first().After.toUtf8()).object();
        QCOMPARE(after.value(u"z"_s).toInteger(), 4);
        QCOMPARE(after.value(u"grand_total"_s).toString(), u"41.00"_s);

        // Computing 1 April again for the whole desk reports close 3, the day's newest whole-desk
        // close, and not cashier close 4. It also carries that close's log hash, and the row list
        // shows the number in its last column.
        DayCloseResult r;
        QVERIFY(DayClose::compute(QDate(2026, 4, 1), QString(), &r));
        QCOMPARE(r.z, 3);
        QCOMPARE(r.logHash, again.logHash);
        QVERIFY(DayClose::rows(r).contains(QStringList{u"日结编号"_s, u"日结号"_s, QString(), QString(), u"3"_s}));
        // The data folder remembers the newest close of any kind by number and log hash, here
        // cashier close 4. The file must be readable by neither group nor others.
        IniFile remembered;
        QVERIFY(remembered.load(DayClose::lastClosePath()));
        QCOMPARE(remembered.value(u"LastClose"_s, u"Z"_s), u"4"_s);
        QCOMPARE(remembered.value(u"LastClose"_s, u"Hash"_s), one.logHash);
        QCOMPARE(QFile(DayClose::lastClosePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFileDevice::Permissions());
    }

    // Desks confirming at the same moment, as separate processes on the same data: the
    // numbers run on without a gap or a double, the log chain does not fork, and the
    // running total can be recomputed from the list of closes.
    void concurrentDesks()
    {
        // Earlier slots have left closes behind, so the expected numbers are counted on from the
        // newest one.
        const qint64 before = DayClose::newestClose()->z;
        constexpr int kDesks = 4;
        // Two rounds of four processes each; the test's own connection stays closed during a
        // round, so only the processes touch the data.
        for (int round = 0; round < 2; ++round) {
            Database::instance().close();
            QList<QProcess *> desks;
            for (int i = 0; i < kDesks; ++i) {
                auto *p = new QProcess(this);
                // Desks i = 0 to 3 confirm 3, 4, 5 and again 3 April, so in each round two desks
                // confirm the same day at the same moment.
                p->start(QString::fromUtf8(LIRVANE_CLI_PATH),
                         {u"--data-dir"_s, m_fixture.path(), u"--user"_s, u"admin"_s, u"close-day"_s, u"--date"_s,
                          QDate(2026, 4, 3 + i % 3).toString(u"yyyy-MM-dd"_s), u"--confirm"_s, u"--format"_s,
                          u"json"_s});
                desks.append(p);
            }
            QList<qint64> zs;
            for (QProcess *p : desks) {
                // Each desk gets up to two minutes, and a non-zero exit shows its standard error.
                // Its JSON must give a number, a running total and a 64-character log hash.
                QVERIFY(p->waitForFinished(120000));
                QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
                const QJsonObject o = QJsonDocument::fromJson(p->readAllStandardOutput()).object();
                zs.append(o.value(u"z"_s).toInteger());
                QVERIFY(!o.value(u"grand_total"_s).toString().isEmpty());
                QCOMPARE(o.value(u"log_hash"_s).toString().size(), 64);
                delete p;
            }
            QString error;
            QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
            // Once sorted, the numbers of round r must be exactly before + 4r + 1 through before +
            // 4r + 4, so a repeated or skipped number breaks the comparison.
            std::sort(zs.begin(), zs.end());
            for (int i = 0; i < kDesks; ++i)
                QCOMPARE(zs.at(i), before + round * kDesks + i + 1);
        }
        const auto all = DayClose::closes();
        QVERIFY(all);
        // The list holds every close ever made, numbered from 1 without gaps, so its size equals
        // the newest number.
        QCOMPARE(all->size(), before + 2 * kDesks);
        QMap<QString, Fen> newest; // day and cashier → its newest total
        Fen grand = 0;
        // Recomputes the running total in number order: each close adds its total and takes off
        // the previous total of the same day and cashier. QMap::value gives 0 the first time a key
        // appears. For 1 April this gives 10.50 at close 1 and 10.50 - 10.50 + 15.50 at close 3.
        for (qsizetype i = 0; i < all->size(); ++i) {
            const DayCloseRecord &c = all->at(i);
            QCOMPARE(c.z, i + 1);
            const QString key = c.day.toString(u"yyyy-MM-dd"_s) + u"|"_s + c.cashier;
            grand += c.total - newest.value(key);
            newest.insert(key, c.total);
            QCOMPARE(c.grandTotal, grand);
        }
        // With all eight desks done, the whole log chain must still verify.
        const auto v = Audit::verify(nullptr);
        QVERIFY(v && v->ok);
    }

    // The log against the hash printed on a close: whole, or what broke it.
    void anchor_data()
    {
        // The damage SQL runs against the log after the close, with %1 replaced by the close's log
        // Seq when present. Rows changed or deleted up to and including the anchor must make the
        // check exit with 1. Changes after the anchor must not, since the anchor only vouches for
        // the chain up to its own row.
        QTest::addColumn<QString>("damage"); // %1: the anchor row's Seq
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("intact") << QString() << 0 << u"intact up to row"_s;
        QTest::newRow("row after it changed") << u"UPDATE tb_AuditLog SET Reason = 'x' WHERE Seq = %1 + 1"_s << 0
                                              << u"intact up to row"_s;
        QTest::newRow("row before it changed") << u"UPDATE tb_AuditLog SET Reason = 'x' WHERE Seq = 2"_s << 1
                                               << u"被改动过"_s;
        QTest::newRow("its own row changed") << u"UPDATE tb_AuditLog SET Reason = 'x' WHERE Seq = %1"_s << 1
                                             << u"被改动过"_s;
        QTest::newRow("row before it deleted") << u"DELETE FROM tb_AuditLog WHERE Seq = 3"_s << 1 << u"被删除"_s;
        // Deleting the anchor row and every row after it leaves the anchor's hash with nothing in
        // the log to match.
        QTest::newRow("newest rows cut") << u"DELETE FROM tb_AuditLog WHERE Seq >= %1"_s << 1 << u"没有校验值"_s;
    }

    void anchor()
    {
        QFETCH(QString, damage);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        // Each data row confirms 6 April again, so every run has its own fresh anchor row.
        const DayCloseRecord close = confirmDay(QDate(2026, 4, 6));
        QVERIFY(close.z > 0);
        // A receipt stored after the close gives the log a row past the anchor, which the
        // row-after case then changes.
        QVERIFY(store(QDate(2026, 4, 7), u"钱出纳"_s, u"现金"_s, u"1.00"_s)); // a row after the close
        // The log is copied before the damage and put back right after the two command-line
        // checks, before any QCOMPARE can return early. The damage therefore never reaches the
        // next data row or slot.
        QVERIFY(exec(u"CREATE TABLE tb_AuditLogCopy AS SELECT * FROM tb_AuditLog"_s));
        if (!damage.isEmpty())
            QVERIFY(exec(damage.contains(u"%1"_s) ? damage.arg(close.logSeq) : damage));
        const CliRun run = cli({u"audit"_s, u"verify"_s, u"--anchor"_s, close.logHash});
        // The shortened hash, as printed, must be accepted and judged the same way as the whole
        // one.
        const CliRun shortRun = cli({u"audit"_s, u"verify"_s, u"--anchor"_s, shortHash(close.logHash)});
        QVERIFY(exec(u"DELETE FROM tb_AuditLog"_s));
        QVERIFY(exec(u"INSERT INTO tb_AuditLog SELECT * FROM tb_AuditLogCopy"_s));
        QVERIFY(exec(u"DROP TABLE tb_AuditLogCopy"_s));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2((run.out + run.err).contains(says), qPrintable(run.out + run.err));
        QCOMPARE(shortRun.exitCode, exitCode);
        // On success the output names the Seq that the anchor matched.
        if (exitCode == 0)
            QVERIFY2(run.out.contains(u"(seq %1)"_s.arg(close.logSeq)), qPrintable(run.out));
    }

    void anchorNotAHash()
    {
        // An anchor that is not hexadecimal is refused with exit code 1, and the error names the
        // expected form.
        const CliRun run = cli({u"audit"_s, u"verify"_s, u"--anchor"_s, u"xyz"_s});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"十六进制"_s), qPrintable(run.err));
    }

    // A backup older than the newest close brought back: the command line's check and the
    // desk's start say so, and the log records it once.
    void restoreBehindClose()
    {
        QString error;
        const QString folder = m_fixture.path(u"backups"_s);
        // Backups go to a folder inside the fixture's data folder, set through the main settings
        // file.
        QVERIFY(IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, folder));
        const DayCloseRecord old = confirmDay(QDate(2026, 4, 2));
        // The backup is taken between close old and close newer, so restoring it puts the database
        // one close behind what the data folder remembers.
        const QString backup = Backup::BackupDatabase(folder, QDateTime::currentDateTime().addSecs(-60), &error);
        QVERIFY2(!backup.isEmpty(), qPrintable(error));
        const DayCloseRecord newer = confirmDay(QDate(2026, 4, 3));
        QCOMPARE(newer.z, old.z + 1);
        DayClose::CloseBehind found;
        // Before any restore, the remembered close and the database's newest one agree.
        QVERIFY(DayClose::checkBehind(&found, &error));
        QVERIFY(!found.behind);

        QVERIFY2(Maintenance::restoreWithSafetyCopy(backup, folder, nullptr, &error), qPrintable(error));
        QCOMPARE(DayClose::newestClose()->z, old.z);
        // Counts the close-behind log rows before the check, to show below that exactly one is
        // added.
        const qint64 rows = count(u"SELECT count(*) FROM tb_AuditLog WHERE Action = :a"_s,
                                  {{u"a"_s, Audit::Action::closeBehind()}});
        // lirvane-cli check reports the step back without failing and names both the remembered
        // close and the database's newest. It also writes one close-behind row.
        const CliRun check = cli({u"check"_s});
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QVERIFY2(check.out.contains(u"the data went back behind day close %1 (the database's newest close is %2)"_s
                                        .arg(newer.z)
                                        .arg(old.z)),
                 qPrintable(check.out + check.err));
        QCOMPARE(count(u"SELECT count(*) FROM tb_AuditLog WHERE Action = :a"_s, {{u"a"_s, Audit::Action::closeBehind()}}),
                 rows + 1);
        // Said once: the data folder now remembers the database's newest close.
        QVERIFY(DayClose::checkBehind(&found, &error));
        QVERIFY(!found.behind);

        // Gone back again, and the same number given anew before anyone checked: the
        // confirmation itself notices that the remembered close is not the database's.
        QVERIFY2(Maintenance::restoreWithSafetyCopy(backup, folder, nullptr, &error), qPrintable(error));
        // The remembered close is set back to newer's number and hash, as if nothing had checked
        // since the restore.
        QVERIFY(IniWriteString(u"LastClose"_s, u"Z"_s, QString::number(newer.z), DayClose::lastClosePath()));
        QVERIFY(IniWriteString(u"LastClose"_s, u"Hash"_s, newer.logHash, DayClose::lastClosePath()));
        const DayCloseRecord anew = confirmDay(QDate(2026, 4, 4));
        // A data folder never gives a close number twice; desks on the server have the
        // server's numbers alone.
        QCOMPARE(anew.z, testing::onServer() ? newer.z : newer.z + 1);
        // Confirming over a stale remembered close writes no further close-behind row: the count
        // stays at one more than before the first check.
        QCOMPARE(count(u"SELECT count(*) FROM tb_AuditLog WHERE Action = :a"_s, {{u"a"_s, Audit::Action::closeBehind()}}),
                 rows + 1);
        // The fields in order are: behind, the remembered close's number, and the database's
        // newest number. The message puts the two numbers in that order.
        found = {true, newer.z, old.z};
        QCOMPARE(DayClose::behindMessage(found),
                 u"数据已退回到第%1号日结之前：数据库中最新的日结是第%2号。请核对是否还原了较早的备份。"_s.arg(newer.z)
                     .arg(old.z));
    }

    // The printed close carries its number, the running total and the log hash, shortened
    // in the text and whole in the QR code.
    void printedAnchor()
    {
        DayCloseResult r;
        // The newest whole-desk close of 2 April must exist for its printed number and hash to be
        // checked.
        QVERIFY(DayClose::compute(QDate(2026, 4, 2), QString(), &r));
        QVERIFY(r.z > 0);
        const QString pdf = m_fixture.path(u"close.pdf"_s);
        QString error;
        QVERIFY2(dayCloseReport(r).exportPdf(pdf, &error), qPrintable(error));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(u"日结号：%1"_s.arg(r.z)), qPrintable(text));
        QVERIFY(text.contains(u"累计总额：%1元"_s.arg(formatAmount(r.grandTotal))));
        QVERIFY(text.contains(shortHash(r.logHash)));

        // No QR decoder is at hand: the page is rendered and its modules read off and
        // compared with the encoder's matrix for the whole hash.
        constexpr int kDpi = 300;
        const QString prefix = m_fixture.path(u"page"_s);
        // Only page 1 is rendered, in gray at 300 dpi, to a single PNG named after prefix.
        runTool(u"pdftoppm"_s, {u"-r"_s, QString::number(kDpi), u"-gray"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s,
                                 u"1"_s, u"-l"_s, u"1"_s, pdf, prefix});
        const QImage page(prefix + u".png"_s);
        QVERIFY(!page.isNull());
        // Converts millimetres to pixels at 300 dpi: 168 mm becomes int(168 / 25.4 × 300) = 1984
        // pixels.
        const auto px = [](double mm) { return int(mm / 25.4 * kDpi); };
        // The code's square at the top right: 169 to 195 mm across, 12 to 38 mm down.
        const QRect area(px(168), px(11), px(28), px(28));
        // Builds the union of every pixel darker than mid-gray. QR finder patterns fill the
        // top-left, top-right and bottom-left corners, so this box spans the whole matrix.
        QRect dark;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    dark |= QRect(x, y, 1, 1);
        // Encoding the same hash at error correction level M gives the matrix the page should
        // show.
        const QrMatrix m = encodeQr(r.logHash, QLatin1Char('M'));
        QVERIFY(!m.isEmpty());
        QVERIFY(dark.isValid());
        // Computes pixels per module. A 26 mm wide code is about 307 pixels, so a matrix of n
        // modules gives 307 / n each; more than 3 leaves room to sample every centre.
        const double module = double(dark.width()) / m.size;
        QVERIFY(module > 3);
        QVERIFY(qAbs(dark.height() - dark.width()) <= 2);
        int wrong = 0;
        for (int y = 0; y < m.size; ++y)
            for (int x = 0; x < m.size; ++x) {
                // Each module is read at its centre, (x + 0.5) × module from the box's corner, so
                // blur at module edges in the render cannot flip it.
                const QPoint centre(dark.left() + int((x + 0.5) * module), dark.top() + int((y + 0.5) * module));
                if ((qGray(page.pixel(centre)) < 128) != m.dark(x, y))
                    ++wrong;
            }
        QCOMPARE(wrong, 0);
    }

    // A month and a year from the confirmed closes: the newest close of each day.
    void periods()
    {
        DayClosePeriod month;
        QString error;
        // The month's summary counts only the newest whole-desk close of each day.
        QVERIFY2(DayClose::summarize(QDate(2026, 4, 1), QDate(2026, 4, 30), QString(), &month, &error),
                 qPrintable(error));
        const auto all = DayClose::closes(QDate(2026, 4, 1), QDate(2026, 4, 30));
        QVERIFY(all);
        // Whole-desk closes (empty cashier) keyed by day. Closes come in number order, so each
        // insert overwrites the day's entry and the newest close stays.
        QMap<QDate, DayCloseRecord> newest;
        for (const DayCloseRecord &c : *all)
            if (c.cashier.isEmpty())
                newest.insert(c.day, c);
        QCOMPARE(month.closes.size(), newest.size());
        Fen total = 0;
        qint64 lowest = LLONG_MAX, highest = 0;
        // Sums those days' totals and takes the lowest and highest of their numbers, which the
        // summary must match.
        for (const DayCloseRecord &c : std::as_const(newest)) {
            total += c.total;
            lowest = qMin(lowest, c.z);
            highest = qMax(highest, c.z);
        }
        QCOMPARE(month.total, total);
        QCOMPARE(month.firstZ, lowest);
        QCOMPARE(month.lastZ, highest);

        // The command line must give the same month summary as JSON, and its PDF must show the
        // range of close numbers.
        const CliRun run = cli({u"close-month"_s, u"--month"_s, u"2026-04"_s, u"--format"_s, u"json"_s, u"--pdf"_s,
                                m_fixture.path(u"month.pdf"_s)});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(o.value(u"total"_s).toString(), formatAmount(total));
        QCOMPARE(o.value(u"first_z"_s).toInteger(), lowest);
        QCOMPARE(o.value(u"last_z"_s).toInteger(), highest);
        QCOMPARE(o.value(u"dayCloses"_s).toArray().size(), newest.size());
        QVERIFY(pdfText(m_fixture.path(u"month.pdf"_s)).contains(u"%1 – %2"_s.arg(lowest).arg(highest)));

        // All closes made so far lie in April 2026, so the year's total equals the month's.
        const CliRun year = cli({u"close-year"_s, u"--year"_s, u"2026"_s, u"--format"_s, u"json"_s});
        QCOMPARE(QJsonDocument::fromJson(year.out.toUtf8()).object().value(u"total"_s).toString(), formatAmount(total));
        // A year without closes is no error: exit code 0 and a total line showing 0 closes and
        // 0.00.
        const CliRun none = cli({u"close-year"_s, u"--year"_s, u"2025"_s});
        QCOMPARE(none.exitCode, 0);
        QVERIFY(none.out.contains(u"合计\t0\t0.00"_s));
        // A month written without zero padding is refused with exit code 1 and a message naming
        // the format.
        const CliRun bad = cli({u"close-month"_s, u"--month"_s, u"2026-4"_s});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(bad.err.contains(u"yyyy-MM"_s));
    }

    // The window confirms and shows the number, and sums a month up in the same place.
    void window()
    {
        TfrmDayClose w;
        w.show();
        auto *day = w.findChild<QDateEdit *>(u"deDay"_s);
        QVERIFY(day);
        day->setDate(QDate(2026, 4, 5));
        // The window's confirmation must take the next number after the newest stored close.
        const qint64 next = DayClose::newestClose()->z + 1;
        // The queued true answers the confirmation question, whose text must name the number about
        // to be given.
        m_fixture.prompter().m_answers.append(true);
        w.btnConfirmClick();
        QCOMPARE(w.result().z, next);
        const QString summary = w.findChild<QLabel *>(u"lblSummary"_s)->text();
        QVERIFY2(summary.contains(u"日结号：%1"_s.arg(next)), qPrintable(summary));
        QVERIFY(summary.contains(shortHash(w.result().logHash)));
        QVERIFY(m_fixture.prompter().last().contains(u"第%1号"_s.arg(next)));

        auto *period = w.findChild<QComboBox *>(u"cbPeriod"_s);
        QVERIFY(period);
        // With a month chosen the confirm button is disabled. Statistics then sum the month from
        // its first day up to the close just made.
        w.setPeriod(TfrmDayClose::Period::Month);
        QVERIFY(!w.findChild<QPushButton *>(u"btnConfirm"_s)->isEnabled());
        w.btnStatClick();
        QCOMPARE(w.periodResult().lastZ, next);
        QCOMPARE(w.periodResult().from, QDate(2026, 4, 1));
        QVERIFY(w.findChild<QLabel *>(u"lblSummary"_s)->text().contains(u"累计总额"_s));
    }

    // Refunds take their amounts off the totals and are listed by how the money went back.
    void refundsNet()
    {
        const QDate today = QDate::currentDate();
        ReceiptDraft d;
        d.ReceiptNO = u"CBR1"_s;
        d.ReceiptDate = today.toString(u"yyyy-MM-dd"_s) + u" 08:00:00"_s;
        d.Student.StudentNO = u"S1"_s;
        d.Student.StudentName = u"张三"_s;
        d.PayType = u"现金"_s;
        d.Cashier = u"钱出纳"_s;
        ReceiptLineDraft l;
        l.ProductName = u"学费"_s;
        // Four units at 25.00 make one cash receipt of 100.00.
        l.Num = u"4"_s;
        l.Price = u"25.00"_s;
        l.SubTotal = u"100.00"_s;
        l.given = true;
        d.lines = {l};
        QVERIFY(ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse).ok);
        CurrentUser admin;
        admin.CurrentUserName = u"admin"_s;
        admin.CurrentUserPower = powerAdmin();
        // Two refunds of the original's line: one unit (25.00) back by 微信 and two units (50.00)
        // back in 现金.
        for (const auto &[quantity, payType] : {std::pair{u"1"_s, u"微信"_s}, std::pair{u"2"_s, u"现金"_s}}) {
            ReceiptStore::RefundRequest r;
            r.originalNO = u"CBR1"_s;
            r.lines = {{1, quantity}};
            r.payType = payType;
            r.reason = u"退学"_s;
            const SaveResult saved = ReceiptStore::refund(r, admin);
            QVERIFY2(saved.ok, qPrintable(saved.error));
        }

        DayCloseResult r;
        QVERIFY(DayClose::compute(today, QString(), &r));
        // The day's total nets out the refunds: 100.00 - 25.00 - 50.00 = 25.00, over three
        // receipts (the original and the two refunds).
        QCOMPARE(formatAmount(r.total), u"25.00"_s);
        QCOMPARE(r.receiptCount, 3);
        QCOMPARE(r.refundCount, 2);
        QCOMPARE(formatAmount(r.refundTotal), u"-75.00"_s);
        QCOMPARE(r.refundsByPayType.size(), 2);
        // Refunds by payment method come largest amount first: 现金 at -50.00 before 微信 at -25.00.
        QCOMPARE(r.refundsByPayType.at(0).name, u"现金"_s);
        QCOMPARE(formatAmount(r.refundsByPayType.at(0).amount), u"-50.00"_s);
        QCOMPARE(r.refundsByPayType.at(1).name, u"微信"_s);
        QCOMPARE(r.refundsByPayType.at(1).count, 1);
        const QList<QStringList> rows = DayClose::rows(r);
        // The 现金 payment row nets too: the original's 100.00 and the refund's -50.00 give 50.00
        // over 2 receipts.
        QVERIFY(rows.contains(QStringList{u"付款方式"_s, u"现金"_s, u"2"_s, u"50.00"_s, QString()}));
        QVERIFY(rows.contains(QStringList{u"退费"_s, u"微信"_s, u"1"_s, u"-25.00"_s, QString()}));
        QVERIFY(rows.contains(QStringList{u"退费"_s, u"合计"_s, u"2"_s, u"-75.00"_s, QString()}));

        // The new close's number and running total are predicted from the newest stored close.
        const qint64 next = DayClose::newestClose()->z + 1;
        const Fen grandBefore = DayClose::newestClose()->grandTotal;
        const QString pdf = m_fixture.path(u"refunds.pdf"_s);
        const CliRun run = cli({u"close-day"_s, u"--date"_s, today.toString(u"yyyy-MM-dd"_s), u"--confirm"_s,
                                u"--format"_s, u"json"_s, u"--pdf"_s, pdf});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(o.value(u"z"_s).toInteger(), next);
        // Fen counts hundredths, so 2500 adds 25.00, the day's net total.
        QCOMPARE(o.value(u"grand_total"_s).toString(), formatAmount(grandBefore + 2500));
        QCOMPARE(o.value(u"total"_s).toString(), u"25.00"_s);
        QCOMPARE(o.value(u"refundTotal"_s).toString(), u"-75.00"_s);
        const QJsonArray back = o.value(u"refundsByPayType"_s).toArray();
        QCOMPARE(back.size(), 2);
        QCOMPARE(back.at(1).toObject().value(u"payType"_s).toString(), u"微信"_s);
        QCOMPARE(back.at(1).toObject().value(u"total"_s).toString(), u"-25.00"_s);
        const QString text = pdfText(pdf);
        // The PDF states the refunded sum as a positive 75.00 and lists the 微信 refund as -25.00.
        QVERIFY2(text.contains(u"退还：75.00元"_s), qPrintable(text));
        QVERIFY(text.contains(u"-25.00"_s));
        // The stored close keeps the same and the year sums it up.
        const DayCloseRecord stored = *DayClose::newestClose();
        QCOMPARE(stored.refundCount, 2);
        QCOMPARE(formatAmount(stored.refundTotal), u"-75.00"_s);
        QCOMPARE(stored.refundsByPayType.size(), 2);
        DayClosePeriod year;
        QVERIFY(DayClose::summarize(QDate(today.year(), 1, 1), QDate(today.year(), 12, 31), QString(), &year));
        QVERIFY(DayClose::periodRows(year).contains(QStringList{u"退费"_s, u"微信"_s, u"1"_s, u"-25.00"_s, QString()}));
    }
};

QTEST_MAIN(TestCloseBook)
#include "tst_closebook.moc"
