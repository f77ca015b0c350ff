// The daily close over a fixture day: exact takings per payment method and item, void
// receipts listed but not counted, reprints, gaps in the running numbers, the close in the
// audit log and the changes made after it; the window, the A4 print and lirvane-cli.
#include "../clirunner.h"
#include "../report/pdftools.h"

#include "audit.h"
#include "backup.h"
#include "database.h"
#include "datafolder.h"
#include "dayclose.h"
#include "daycloseprint.h"
#include "frmdayclose.h"
#include "ini.h"
#include "messages.h"
#include "numbering.h"
#include "receiptprint.h"
#include "receipts.h"
#include "settings.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lirvane;
using namespace lirvane::testing;

namespace {

// The fixture day, whose receipts are numbered in the series SX260305: the prefix SX followed by
// the day as yyMMdd.
const QDate kDay(2026, 3, 5);

// One fixture receipt with a single line, every field given as UTF-8 text.
struct Fixture
{
    const char *running; // after the series SX260305
    const char *date;
    const char *payType;
    const char *cashier;
    const char *item;
    const char *num;
    const char *price;
};

// Running numbers 4, 5 and 10 are missing; 8 is stored, but on the next day.
const Fixture kReceipts[] = {
    {"0000001", "2026-03-05 00:00:00", "现金", "钱出纳", "学费", "1", "120.50"},
    {"0000002", "2026-03-05 08:10:00", "微信", "钱出纳", "学费", "2", "150.00"},
    {"0000003", "2026-03-05 09:00:00", "现金", "孙出纳", "水费", "1", "0.10"},
    {"0000006", "2026-03-05 10:00:00", "现金", "钱出纳", "教材费", "3", "33.33"},
    {"0000007", "2026-03-05 11:00:00", "微信", "孙出纳", "学费", "4", "250.00"},
    {"0000008", "2026-03-06 00:00:00", "现金", "钱出纳", "学费", "1", "77.00"},
    {"0000009", "2026-03-05 12:00:00", "现金", "钱出纳", "教材费", "1.5", "33.34"},
    {"0000011", "2026-03-05 23:59:59", "现金", "钱出纳", "水费", "1", "1.01"},
    {"0000012", "2026-03-04 23:59:59", "现金", "钱出纳", "学费", "1", "500.00"},
};

// Builds the full receipt number from a running part: "0000007" gives SX2603050000007.
QString number(const char *running)
{
    return u"SX260305"_s + QLatin1String(running);
}

ReceiptDraft draftOf(const Fixture &f)
{
    ReceiptDraft d;
    d.ReceiptNO = number(f.running);
    d.ReceiptDate = QString::fromUtf8(f.date);
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三"_s;
    d.PayType = QString::fromUtf8(f.payType);
    d.Cashier = QString::fromUtf8(f.cashier);
    ReceiptLineDraft l;
    l.ProductName = QString::fromUtf8(f.item);
    l.Num = QString::fromUtf8(f.num);
    l.Price = QString::fromUtf8(f.price);
    l.SubTotal = formatAmount(lineAmount(*parseAmount(l.Price), *parseQuantity(l.Num)));
    l.given = true;
    d.lines = {l};
    return d;
}

bool store(const Fixture &f)
{
    const SaveResult r = ReceiptStore::saveNew(draftOf(f), ReceiptStore::TakenNumber::Refuse);
    if (!r.ok)
        qWarning("%s", qPrintable(r.error));
    return r.ok;
}

// Finds the entry called name, returns its amount formatted and writes its count to count if
// given. An absent name returns "none", which no formatted amount equals, so a failing QCOMPARE
// shows the entry was missing.
QString amountOf(const QList<DayCloseCount> &list, const QString &name, qint64 *count = nullptr)
{
    for (const DayCloseCount &c : list)
        if (c.name == name) {
            if (count)
                *count = c.count;
            return formatAmount(c.amount);
        }
    return u"none"_s;
}

} // namespace

class TestDayClose : public QObject
{
    Q_OBJECT

private:
    // Temporary data folder for the whole run; receipts and closes made by one slot stay there for
    // the next.
    QTemporaryDir m_dir;
    // Answers the questions and file dialogs raised by the code under test from queues that the
    // slots fill.
    RecordingPrompter m_prompter;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The data folder is set before the database is opened, so the default connection opens
        // inside it.
        DataFolder::setDataDir(m_dir.path());
        QString error;
        QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
        setPrompter(&m_prompter);
        // Voiding and confirming a close are an administrator's.
        currentUser() = {u"admin"_s, u"系统管理员"_s, powerAdmin()};
        // Sets SX as the custom receipt-number prefix, matching the SX260305 series of the
        // fixture.
        QVERIFY(IniWriteString(Settings::main(), u"ReceiptNOPreCustom"_s, u"SX"_s));
        // Stores all nine fixture receipts, including the one of 4 March and the one of 6 March.
        for (const Fixture &f : kReceipts)
            QVERIFY(store(f));
        // Receipt 6 (99.99 of 教材费 by 钱出纳) is voided with a reason, so it appears among the voids
        // but not in the takings.
        QVERIFY2(ReceiptStore::voidReceipt(number("0000006"), u"写错学生"_s, currentUser(), &error),
                 qPrintable(error));
        // Receipt 7 printed twice.
        for (int i = 0; i < 2; ++i) {
            ReceiptPrint print;
            QVERIFY2(print.prepare(number("0000007"), u"三等分（固定行数）"_s, ReceiptPrintOptions(), &error),
                     qPrintable(error));
            const QString pdf = m_dir.filePath(u"r7.pdf"_s);
            // printCounted counts the print around the PDF write, so after two passes receipt 7's
            // print count is 2, which the close reports as a reprint.
            QVERIFY2(print.printCounted([&](QString *why) { return print.writePdf(pdf, why); }, &error),
                     qPrintable(error));
        }
    }

    void cleanupTestCase()
    {
        Database::instance().close();
        setPrompter(nullptr);
    }

    // Splits a receipt number into its series and running part, given the prefix and kDay (5 March
    // 2026).
    void splitNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("running");
        QTest::newRow("prefix and date") << u"SX2603050000012"_s << u"SX"_s << u"SX260305"_s << u"0000012"_s;
        QTest::newRow("prefix, letter case") << u"sx2603050000012"_s << u"SX"_s << u"sx260305"_s << u"0000012"_s;
        // A prefix ending in a digit is taken whole, so that digit does not join the running part.
        QTest::newRow("prefix ending in a digit") << u"NO10000007"_s << u"NO1"_s << u"NO1"_s << u"0000007"_s;
        QTest::newRow("other prefix") << u"AB0000007"_s << u"SX"_s << u"AB"_s << u"0000007"_s;
        // A date other than kDay's is not part of the series. Only the prefix is, and the rest,
        // date included, becomes the running part.
        QTest::newRow("date of another day") << u"SX2603040000001"_s << u"SX"_s << u"SX"_s << u"2603040000001"_s;
        // Without a prefix, a number made only of digits has an empty series.
        QTest::newRow("only digits") << u"0000001"_s << QString() << QString() << u"0000001"_s;
    }

    void splitNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, prefix);
        QFETCH(QString, series);
        QFETCH(QString, running);
        QString s, r;
        QVERIFY(DayClose::splitNumber(number, prefix, kDay, &s, &r));
        QCOMPARE(s, series);
        QCOMPARE(r, running);
        // A number without any digits cannot be split.
        QVERIFY(!DayClose::splitNumber(u"ABC"_s, prefix, kDay, &s, &r));
    }

    void wholeDay()
    {
        DayCloseResult r;
        QString error;
        QVERIFY2(DayClose::compute(kDay, QString(), &r, &error), qPrintable(error));
        // 120.50 + 0.10 + 50.01 + 1.01 cash, 300.00 + 1000.00 WeChat; the void 99.99 nowhere.
        qint64 count = 0;
        // Cash comes from receipts 1, 3, 9 and 11. Receipt 6 is void, and receipts 8 and 12 fall
        // outside the day even though the day's own receipts sit at 00:00:00 and 23:59:59.
        QCOMPARE(amountOf(r.byPayType, u"现金"_s, &count), u"171.62"_s);
        QCOMPARE(count, 4);
        // 微信 comes from 2 × 150.00 on receipt 2 and 4 × 250.00 on receipt 7.
        QCOMPARE(amountOf(r.byPayType, u"微信"_s, &count), u"1300.00"_s);
        QCOMPARE(count, 2);
        QCOMPARE(r.byPayType.size(), 2);
        QCOMPARE(r.receiptCount, 6);
        QCOMPARE(formatAmount(r.total), u"1471.62"_s);
        QCOMPARE(r.byPayType.first().name, u"微信"_s); // largest first

        // By item, count is the quantity sold: 学费 gives 1 + 2 + 4 = 7 units for 120.50 + 300.00 +
        // 1000.00.
        QCOMPARE(amountOf(r.byItem, u"学费"_s, &count), u"1420.50"_s);
        QCOMPARE(formatQuantity(count), u"7"_s);
        // With the three voided units gone, 教材费 keeps only receipt 9's 1.5 units.
        QCOMPARE(amountOf(r.byItem, u"教材费"_s, &count), u"50.01"_s);
        QCOMPARE(formatQuantity(count), u"1.5"_s);
        // 水费 is 0.10 + 1.01.
        QCOMPARE(amountOf(r.byItem, u"水费"_s), u"1.11"_s);

        QCOMPARE(r.voids.size(), 1);
        QCOMPARE(r.voids.first().receiptNO, number("0000006"));
        QCOMPARE(r.voids.first().reason, u"写错学生"_s);
        QCOMPARE(formatAmount(r.voids.first().total), u"99.99"_s);

        // Receipt 7, printed twice in initTestCase, is the only reprint.
        QCOMPARE(r.reprints.size(), 1);
        QCOMPARE(r.reprints.first().receiptNO, number("0000007"));
        QCOMPARE(r.reprints.first().printCount, 2);

        // The day's numbers run from 1 to 11. Number 12 belongs to the series but was stored on 4
        // March, so it lies outside the span.
        QCOMPARE(r.firstNO, number("0000001"));
        QCOMPARE(r.lastNO, number("0000011"));
        // The missing numbers 4–5 and 10 are gaps. Number 8 is not, being stored on another day,
        // and neither is the void 6.
        QCOMPARE(r.gaps.size(), 2);
        QCOMPARE(r.gaps.at(0).first, number("0000004"));
        QCOMPARE(r.gaps.at(0).last, number("0000005"));
        QCOMPARE(r.gaps.at(0).count, 2);
        QCOMPARE(r.gaps.at(1).first, number("0000010"));
        QCOMPARE(r.gaps.at(1).count, 1);

        // The rows shown, printed and exported say the same.
        const QList<QStringList> rows = DayClose::rows(r);
        // Each row has five columns: section, name, count, amount and note.
        QVERIFY(rows.contains(QStringList{u"付款方式"_s, u"合计"_s, u"6"_s, u"1471.62"_s, QString()}));
        QVERIFY(rows.contains(QStringList{u"作废收据"_s, number("0000006"), QString(), u"99.99"_s, u"写错学生"_s}));
        QVERIFY(rows.contains(
            QStringList{u"断号"_s, number("0000004") + u" – "_s + number("0000005"), u"2"_s, QString(), QString()}));
    }

    // Another cashier's numbers are no gaps of this one.
    void oneCashier()
    {
        DayCloseResult r;
        QVERIFY(DayClose::compute(kDay, u"钱出纳"_s, &r));
        qint64 count = 0;
        // 钱出纳's cash is 120.50 + 50.01 + 1.01 = 171.52, over receipts 1, 9 and 11.
        QCOMPARE(amountOf(r.byPayType, u"现金"_s, &count), u"171.52"_s);
        QCOMPARE(count, 3);
        QCOMPARE(amountOf(r.byPayType, u"微信"_s), u"300.00"_s);
        QCOMPARE(r.voids.size(), 1);
        QVERIFY(r.reprints.isEmpty());
        // Receipts 3 and 7 are 孙出纳's, so they count as stored numbers and not gaps; only 4–5 and
        // 10 remain.
        QCOMPARE(r.gaps.size(), 2);
        QCOMPARE(r.gaps.at(0).count, 2);

        // An unknown cashier gives an empty close: no receipts, zero total and no first number.
        QVERIFY(DayClose::compute(kDay, u"无此人"_s, &r));
        QCOMPARE(r.receiptCount, 0);
        QCOMPARE(r.total, 0);
        QVERIFY(r.firstNO.isEmpty());
    }

    void printAndCli()
    {
        DayCloseResult r;
        QVERIFY(DayClose::compute(kDay, QString(), &r));
        const Report report = dayCloseReport(r);
        // The report is A4, and its PDF text carries the title, the total, the void's reason and
        // the missing number 10.
        QVERIFY(report.pageCount() >= 1);
        QCOMPARE(report.pages().first().pageLayout().pageSize().id(), QPageSize::A4);
        const QString pdf = m_dir.filePath(u"close.pdf"_s);
        QString error;
        QVERIFY2(report.exportPdf(pdf, &error), qPrintable(error));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(u"日结对账"_s), qPrintable(text));
        QVERIFY(text.contains(u"1471.62"_s));
        QVERIFY(text.contains(u"写错学生"_s));
        QVERIFY(text.contains(number("0000010")));

        // lirvane-cli runs as its own process on the same folder, so the test's connection is
        // closed during the run.
        Database::instance().close();
        const CliRun run = runCli({u"--data-dir"_s, m_dir.path(), u"close-day"_s, u"--date"_s, u"2026-03-05"_s,
                                   u"--format"_s, u"json"_s, u"--pdf"_s, m_dir.filePath(u"cli.pdf"_s)});
        QVERIFY(Database::instance().openDefault(&error));
        QCOMPARE(run.exitCode, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(o.value(u"total"_s).toString(), u"1471.62"_s);
        QCOMPARE(o.value(u"receipts"_s).toInt(), 6);
        QCOMPARE(o.value(u"gaps"_s).toArray().size(), 2);
        QCOMPARE(o.value(u"voids"_s).toArray().first().toObject().value(u"reason"_s).toString(), u"写错学生"_s);
        QVERIFY(pdfText(m_dir.filePath(u"cli.pdf"_s)).contains(u"1300.00"_s));

        // A date not written as yyyy-MM-dd is refused with exit code 1, and the error names the
        // expected format.
        const CliRun bad = runCli({u"--data-dir"_s, m_dir.path(), u"close-day"_s, u"--date"_s, u"5.3.2026"_s});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(bad.err.contains(u"yyyy-MM-dd"_s));
    }

    // After the close a change to one of the day's receipts needs a reason and is listed.
    void confirmAndChangesAfter()
    {
        DayCloseResult r;
        QString error;
        QVERIFY(DayClose::compute(kDay, QString(), &r));
        // The day is not closed before confirm; afterwards only kDay is closed, not the day after.
        QVERIFY(!r.isClosed());
        QVERIFY(!DayClose::isDayClosed(kDay));
        QVERIFY2(DayClose::confirm(r, &error), qPrintable(error));
        QVERIFY(DayClose::isDayClosed(kDay));
        QVERIFY(!DayClose::isDayClosed(kDay.addDays(1)));

        // Voiding a receipt of a closed day needs a reason: without one it is refused, with 重复收费
        // it goes through.
        QVERIFY(!ReceiptStore::voidReceipt(number("0000009"), QString(), currentUser(), &error));
        QVERIFY(ReceiptStore::voidReceipt(number("0000009"), u"重复收费"_s, currentUser(), &error));
        // A correction needs a reason now; the receipt of the next day does not.
        ReceiptDraft corrected = draftOf(kReceipts[0]);
        corrected.Remark = u"补记备注"_s;
        // Editing receipt 1 of the closed day is refused without a reason. Receipt 8 belongs to 6
        // March, which is not closed, so it needs none.
        QVERIFY(!ReceiptStore::saveEdit(number("0000001"), corrected).ok);
        QVERIFY(ReceiptStore::saveEdit(number("0000001"), corrected, u"补记备注"_s).ok);
        QVERIFY(ReceiptStore::saveEdit(number("0000008"), draftOf(kReceipts[5])).ok);

        QVERIFY(DayClose::compute(kDay, QString(), &r));
        QVERIFY(r.isClosed());
        // Both changes are listed in the order made: the void of 9 first, then the edit of 1. The
        // void takes 50.01 off the total: 1471.62 - 50.01 = 1421.61.
        QCOMPARE(r.changesAfterClose.size(), 2);
        QCOMPARE(r.changesAfterClose.first().receiptNO, number("0000009"));
        QCOMPARE(r.changesAfterClose.first().reason, u"重复收费"_s);
        QCOMPARE(r.changesAfterClose.last().receiptNO, number("0000001"));
        QCOMPARE(formatAmount(r.total), u"1421.61"_s);
        // One cashier's close lists the changes to that cashier's receipts.
        QVERIFY(DayClose::compute(kDay, u"孙出纳"_s, &r));
        QVERIFY(r.changesAfterClose.isEmpty());
        QVERIFY(DayClose::compute(kDay, QString(), &r));
        QCOMPARE(r.voids.size(), 2);
        QCOMPARE(formatAmount(r.total), u"1421.61"_s);
        // Receipt 9 is unvoided so that later slots see the day's 1471.62 again.
        QVERIFY(ReceiptStore::unvoidReceipt(number("0000009"), u"误操作"_s, currentUser(), &error));
    }

    void window()
    {
        TfrmDayClose w;
        w.show();
        auto *day = w.findChild<QDateEdit *>(u"deDay"_s);
        QVERIFY(day);
        day->setDate(kDay);
        QTest::keyClick(day, Qt::Key_Return); // the default button: 统计
        // After Return, the window holds the day's result and total, and its summary says the day
        // is already closed.
        QCOMPARE(w.result().day, kDay);
        QCOMPARE(formatAmount(w.result().total), u"1471.62"_s);
        QVERIFY(w.model()->rowCount() > 8);
        QVERIFY(w.findChild<QLabel *>(u"lblSummary"_s)->text().contains(u"已日结"_s));
        for (const char *name : {"btnPreview", "btnPrint", "btnExportExcel", "btnExportDoc", "btnExportHtml",
                                 "btnConfirm", "btnStat"})
            QVERIFY2(w.findChild<QPushButton *>(QString::fromLatin1(name)), name);

        // The prompter supplies the save path for the export dialog.
        const QString xlsx = m_dir.filePath(u"close.xlsx"_s);
        m_prompter.m_files.append(xlsx);
        w.btnExportExcelClick();
        QVERIFY(QFileInfo::exists(xlsx));
        // Declining the confirmation writes no close: the log still holds only the one day-close
        // row from confirmAndChangesAfter.
        m_prompter.m_answers.append(false);
        w.btnConfirmClick(); // declined: nothing written
        Audit::Filter filter;
        filter.action = Audit::Action::dayClose();
        const std::optional<QList<Audit::Entry>> closes = Audit::list(filter, nullptr);
        QVERIFY(closes);
        QCOMPARE(closes->size(), 1);
    }

    // Only the numbers between the day's first and last of a series are looked up; a number
    // still counts as stored when it is written with other digits or letter case or kept
    // on another day, and numbers of other series or outside the day's span change nothing.
    void gapsAgainstStoredNumbers_data()
    {
        // Each case gives a day, the numbers stored on it, the numbers stored on the next day and
        // the gaps expected.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("ofDay");
        QTest::addColumn<QStringList>("elsewhere"); // stored the day after
        QTest::addColumn<QStringList>("gaps");
        // Splits a space-separated list into numbers.
        const auto l = [](const char *text) { return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts); };
        // AB7 and AB00000008 count as 7 and 8 despite their widths, while AB06X is no number of
        // the series, so 6 stays a gap.
        QTest::newRow("other widths") << QDate(2026, 4, 1) << l("AB0005 AB0009") << l("AB7 AB00000008 AB06X")
                                      << l("AB0006");
        // cd0002 counts as CD0002 whatever its letter case, leaving 3 as the gap.
        QTest::newRow("letter case") << QDate(2026, 4, 3) << l("CD0001 cd0004") << l("cd0002") << l("CD0003");
        // 99 and 104 lie outside the span 100 to 103, and EF01020 reads as 1020, so only 101 is
        // filled.
        QTest::newRow("ends of the span") << QDate(2026, 4, 5) << l("EF0100 EF0103")
                                          << l("EF0099 EF0101 EF0104 EF01020") << l("EF0102");
        // SX2604070000003, stored on 8 April, fills 3, while SX2604080000002 belongs to the 8
        // April series and fills nothing.
        QTest::newRow("the day's series on another day")
            << QDate(2026, 4, 7) << l("SX2604070000001 SX2604070000005") << l("SX2604070000003 SX2604080000002")
            << l("SX2604070000002 SX2604070000004");
        // 100 written with three digits and 101 with four both fill the span from 98 to 102,
        // leaving 99.
        QTest::newRow("widths growing") << QDate(2026, 4, 9) << l("IJ98 IJ102") << l("IJ100 IJ0101") << l("IJ99");
        // Each series has its own span, KL 10 to 14 and MN 20 to 22. MN11 lies outside MN's span
        // and KLM13 belongs to another series.
        QTest::newRow("other series") << QDate(2026, 4, 11) << l("KL10 KL14 MN20 MN22") << l("KL12 MN11 KLM13")
                                      << l("KL11 KL13 MN21");
        // Eighteen-digit running numbers are compared as numbers too; 998 stored elsewhere leaves
        // 997 as the only gap.
        QTest::newRow("long numbers") << QDate(2026, 4, 13) << l("OP999999999999999996 OP999999999999999999")
                                      << l("OP999999999999999998") << l("OP999999999999999997");
    }

    void gapsAgainstStoredNumbers()
    {
        QFETCH(QDate, day);
        QFETCH(QStringList, ofDay);
        QFETCH(QStringList, elsewhere);
        QFETCH(QStringList, gaps);
        // Stores a 10.00 receipt under no at 09:00 on when; the fixture's empty running part and
        // date are replaced.
        auto stored = [](const QString &no, const QDate &when) {
            Fixture f{"", "", "现金", "钱出纳", "学费", "1", "10.00"};
            ReceiptDraft d = draftOf(f);
            d.ReceiptNO = no;
            d.ReceiptDate = when.toString(u"yyyy-MM-dd"_s) + u" 09:00:00"_s;
            const SaveResult r = ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
            if (!r.ok)
                qWarning("%s", qPrintable(r.error));
            return r.ok;
        };
        for (const QString &no : ofDay)
            QVERIFY(stored(no, day));
        for (const QString &no : elsewhere)
            QVERIFY(stored(no, day.addDays(1)));
        DayCloseResult r;
        QString error;
        QVERIFY2(DayClose::compute(day, QString(), &r, &error), qPrintable(error));
        QStringList found;
        // Writes each gap as text: one number alone, or first–last joined by an en dash without
        // spaces.
        for (const DayCloseGap &g : r.gaps)
            found.append(g.first == g.last ? g.first : g.first + u"–"_s + g.last);
        QCOMPARE(found, gaps);
    }

    // Receipts stored after a backup are gone after its restore. Their numbers are not
    // given again, the restore's log row names them, and the close shows them as taken
    // away by that restore rather than as plain gaps.
    void restoredAwayNumbers()
    {
        // 10 March, a day with its own series SX260310.
        const QDate day(2026, 3, 10);
        auto stored = [](const char *running) {
            Fixture f{running, "2026-03-10 09:00:00", "现金", "钱出纳", "学费", "1", "10.00"};
            ReceiptDraft d = draftOf(f);
            d.ReceiptNO = u"SX260310"_s + QLatin1String(running);
            return ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse).ok;
        };
        for (const char *n : {"0000001", "0000002"})
            QVERIFY(stored(n));
        QString error;
        const QString folder = m_dir.filePath(u"backups"_s);
        QVERIFY(IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, folder));
        // Receipts 1 and 2 are in the backup; 3 and 4, stored after it, are not.
        const QString backup = Backup::BackupDatabase(folder, QDateTime::currentDateTime().addSecs(-60), &error);
        QVERIFY2(!backup.isEmpty(), qPrintable(error));
        for (const char *n : {"0000003", "0000004"})
            QVERIFY(stored(n));
        const QStringList gone{u"SX2603100000003"_s, u"SX2603100000004"_s};
        // receiptsRemovedBy must name exactly the receipts stored after the backup.
        QCOMPARE(Backup::receiptsRemovedBy(backup, &error), std::optional<QStringList>(gone));
        // Reads the next number before the restore; the same number must come back after it, so 3
        // and 4 are not given again.
        const QString next = GetNextReceiptNO(day);

        // The command line says what goes before it restores.
        Database::instance().close();
        // The restore command runs as admin with the empty password.
        qputenv("LIRVANE_PASSWORD", "");
        const CliRun run = runCli({u"--data-dir"_s, m_dir.path(), u"--user"_s, u"admin"_s, u"restore"_s, backup});
        QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
        QCOMPARE(run.exitCode, 0);
        // Before restoring, the command line states how many receipts go and their first and last
        // numbers.
        QVERIFY2(run.out.contains(u"removes the 2 receipts stored after the backup: SX2603100000003 to "
                                  "SX2603100000004"_s),
                 qPrintable(run.out + run.err));
        QCOMPARE(GetNextReceiptNO(day), next);

        Audit::Filter filter;
        filter.action = Audit::Action::restore();
        const auto restores = Audit::list(filter, nullptr);
        QVERIFY(restores && !restores->isEmpty());
        // The newest restore row, whose Before JSON keeps the count and the first and last removed
        // numbers.
        const Audit::Entry row = restores->constLast();
        const QJsonObject removed =
            QJsonDocument::fromJson(row.Before.toUtf8()).object().value(u"removedReceipts"_s).toObject();
        QCOMPARE(removed.value(u"count"_s).toInt(), 2);
        QCOMPARE(removed.value(u"first"_s).toString(), gone.first());
        QCOMPARE(removed.value(u"last"_s).toString(), gone.last());

        // Numbering goes on after them; 6 is a plain gap.
        for (const char *n : {"0000005", "0000007"})
            QVERIFY(stored(n));
        DayCloseResult r;
        QVERIFY2(DayClose::compute(day, QString(), &r, &error), qPrintable(error));
        // The removed numbers 3–4 form one gap naming the backup's file and the log time of the
        // restore. 6 is a plain gap, the only one plainGapCount counts.
        QCOMPARE(r.gaps.size(), 2);
        QCOMPARE(r.gaps.at(0).first, gone.first());
        QCOMPARE(r.gaps.at(0).last, gone.last());
        QCOMPARE(r.gaps.at(0).count, 2);
        QCOMPARE(r.gaps.at(0).removedBy, QFileInfo(backup).fileName());
        QCOMPARE(r.gaps.at(0).removedAt, row.LogTime);
        QCOMPARE(r.gaps.at(1).first, u"SX2603100000006"_s);
        QVERIFY(!r.gaps.at(1).removedByRestore());
        QCOMPARE(r.plainGapCount(), 1);
        const QList<QStringList> rows = DayClose::rows(r);
        // The restore gap gets its own row section, with a note naming the restore's log time and
        // the backup's file.
        QVERIFY(rows.contains(QStringList{u"还原删除"_s, gone.first() + u" – "_s + gone.last(), u"2"_s, QString(),
                                          u"在%1还原备份“%2”时删除"_s.arg(row.LogTime, QFileInfo(backup).fileName())}));
        QVERIFY(rows.contains(QStringList{u"断号"_s, u"SX2603100000006"_s, u"1"_s, QString(), QString()}));

        // lirvane-cli gives the same gap in its JSON, with the backup's file name and the restore
        // time.
        Database::instance().close();
        const CliRun close = runCli({u"--data-dir"_s, m_dir.path(), u"close-day"_s, u"--date"_s, u"2026-03-10"_s,
                                     u"--format"_s, u"json"_s});
        QVERIFY2(Database::instance().openDefault(&error), qPrintable(error));
        const QJsonObject gap =
            QJsonDocument::fromJson(close.out.toUtf8()).object().value(u"gaps"_s).toArray().first().toObject();
        QCOMPARE(gap.value(u"removedByRestoreOf"_s).toString(), QFileInfo(backup).fileName());
        QCOMPARE(gap.value(u"restoredAt"_s).toString(), row.LogTime);
    }
};

QTEST_MAIN(TestDayClose)
#include "tst_dayclose.moc"
