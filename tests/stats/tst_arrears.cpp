// The arrears list and the receivable statistics over a small register: the ageing bands
// on their edges, instalments covered in order of due date by a partial payment, a
// discount, cancelled and settled charges left out, the filters, the payment reminder read
// back from its PDF, the receivables per item and per course and the exports.
#include "../core/testsupport.h"
#include "../report/pdftools.h"

#include "charges.h"
#include "frmarrears.h"
#include "frmstatcharge.h"
#include "language.h"
#include "lists.h"
#include "receipts.h"
#include "reminderprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lirvane;

namespace {

// The day the list is drawn up for; every due date counts back from it.
const QDate kAsOf(2026, 6, 30);

// Returns kAsOf moved by offset days, in the yyyy-MM-dd form the tests write and compare due dates
// in: day(-91) is 2026-03-31.
QString day(int offset)
{
    return kAsOf.addDays(offset).toString(u"yyyy-MM-dd"_s);
}

struct StudentRow
{
    const char *no, *name, *phone, *course, *className, *teacher;
};

// S5 shares S3's course, class and teacher, and S4 shares S3's course. But S5's charge is
// cancelled and S4's is paid in full, so neither ever shows in a list.
const StudentRow kStudents[] = {
    {"S1", "张一", "13800000001", "钢琴课", "一班", "王老师"},
    {"S2", "李二", "13800000002", "钢琴课", "二班", "赵老师"},
    {"S3", "王三", "13800000003", "书法班", "一班", "王老师"},
    {"S4", "赵四", "13800000004", "书法班", "二班", "赵老师"},
    {"S5", "孙五", "13800000005", "书法班", "一班", "王老师"},
};

// Runs one statement without parameters and ends the whole process on failure, because every later
// check depends on the seeded rows.
void exec(const QString &sql)
{
    QSqlQuery q;
    QString error;
    if (!runQuery(q, sql, {}, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

// Resolves a student number to its id. The student must already be inserted; an unknown number
// stops the run.
qint64 studentId(const char *no)
{
    const auto id = ChargeStore::studentByNumber(QString::fromUtf8(no));
    if (!id)
        qFatal("no student %s", no);
    return *id;
}

// Adds a charge with a single line for the product code and the given instalments, and returns the
// new charge id. A non-empty discount also sets a discount reason; an empty price is passed on
// unchanged. Any refusal by ChargeStore::add() ends the run.
qint64 addCharge(const char *student, const char *code, const QString &price, const QList<InstalmentDraft> &parts,
                 const QString &discount = {})
{
    ChargeDraft d;
    d.studentId = studentId(student);
    ChargeLineDraft l;
    l.code = QString::fromUtf8(code);
    l.price = price;
    if (!discount.isEmpty()) {
        l.discount = discount;
        l.discountReason = u"兄弟姐妹"_s;
    }
    d.lines = {l};
    d.instalments = parts;
    const ChargeStore::Result r = ChargeStore::add(d, currentUser());
    if (!r.ok)
        qFatal("charge refused: %s", qPrintable(r.error));
    return r.id;
}

// Records a cash receipt that pays amount against the charge's first line, linked through
// ChargeLine so the payment counts toward that charge. The student's number and name come from
// kStudents; a number not listed there leaves them empty.
void pay(const char *student, qint64 charge, const QString &amount)
{
    const auto c = ChargeStore::load(charge);
    if (!c)
        qFatal("no charge %lld", charge);
    ReceiptDraft d;
    // Shared by every call, so receipt numbers never repeat in a run: the first call writes R0001
    // and the second R0002, zero-padded to four digits.
    static int number = 0;
    d.ReceiptNO = u"R%1"_s.arg(++number, 4, 10, QLatin1Char('0'));
    d.ReceiptDate = u"2026-06-01 10:00:00"_s;
    for (const StudentRow &s : kStudents)
        if (qstrcmp(s.no, student) == 0) {
            d.Student.StudentNO = QString::fromUtf8(s.no);
            d.Student.StudentName = QString::fromUtf8(s.name);
        }
    d.PayType = u"现金"_s;
    ReceiptLineDraft l;
    l.ProductName = c->lines.first().name;
    l.Num = u"1"_s;
    l.Price = amount;
    l.SubTotal = amount;
    l.ChargeLine = c->lines.first().id;
    l.given = true;
    d.lines = {l};
    const SaveResult r = ReceiptStore::saveNew(d);
    if (!r.ok)
        qFatal("receipt refused: %s", qPrintable(r.error));
}

// Joins the band amounts with spaces, e.g. 10.01 50.05 90.09 130.13 80.08 for S1 as of kAsOf.
QString bandsText(const ArrearsRow &r)
{
    QStringList b;
    for (const Fen f : r.bands)
        b.append(formatAmount(f));
    return b.join(u' ');
}

// Finds a descendant of w by type and object name. A missing one ends the process with qFatal
// instead of failing a single test.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

} // namespace

// QTest runs initTestCase() once, then each slot in declared order, calling a slot once per row
// its _data slot adds. The register built in initTestCase() is shared by all of them and is never
// reset.
class TestArrears : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listed_data();
    void listed();
    void filters_data();
    void filters();
    void window();
    void reminderPdf();
    void schoolName_data();
    void schoolName();
    void receivables_data();
    void receivables();
    void ageingWindow();
    void exports_data();
    void exports();
    void english();

private:
    // Lives for the whole run; it supplies file paths through path() and the prompter whose
    // m_files and last() the PDF and export tests use.
    testing::DataFolderFixture m_fixture;
};

void TestArrears::initTestCase()
{
    // Fixes the default locale to C so nothing formatted through it changes with the machine's
    // settings.
    QLocale::setDefault(QLocale::c());
    m_fixture.start();
    // Discounts and cancelling are an administrator's.
    currentUser() = {u"admin"_s, u"系统管理员"_s, powerAdmin()};
    exec(u"INSERT INTO tb_Product (Code, ProductName, ProductUnit, Price) VALUES ('P1', '学费', '期', 100)"_s);
    exec(u"INSERT INTO tb_Product (Code, ProductName, ProductUnit, Price) VALUES ('P2', '书法课', '期', 500)"_s);
    // The title carries the school name the reminders print; schoolName() changes it and puts this
    // value back.
    exec(u"UPDATE tb_PrintSetting SET ReceiptTitle = '育才培训学校 收款收据' WHERE ID = 1"_s);
    for (const StudentRow &s : kStudents) {
        TStudent t;
        t.StudentNO = QString::fromUtf8(s.no);
        t.StudentName = QString::fromUtf8(s.name);
        t.StudentPhone = QString::fromUtf8(s.phone);
        t.Major = QString::fromUtf8(s.course);
        t.Grade = QString::fromUtf8(s.className);
        t.Teacher = QString::fromUtf8(s.teacher);
        QVERIFY(Lists::InsertStudent(t));
    }
    // One instalment on each side of every band edge.
    addCharge("S1", "P1", u"360.36"_s,
              {{day(0), u"10.01"_s}, {day(-1), u"20.02"_s}, {day(-30), u"30.03"_s}, {day(-31), u"40.04"_s},
               {day(-60), u"50.05"_s}, {day(-61), u"60.06"_s}, {day(-90), u"70.07"_s}, {day(-91), u"80.08"_s}});
    // 150.50 paid: the oldest instalment whole, 50.50 of the next.
    const qint64 s2 = addCharge("S2", "P1", u"300.00"_s,
                                {{day(10), u"100.00"_s}, {day(-45), u"100.00"_s}, {day(-15), u"100.00"_s}});
    // Paid in order of due date, not of entry: day(-45) takes 100.00 and day(-15) the remaining
    // 50.50, leaving 49.50 there and day(10) untouched. Paying in entry order would have gone to
    // day(10) first. S2 owes 149.50.
    pay("S2", s2, u"150.50"_s);
    // No price is given. The receivables show this line charged at P2's 500.00 with 50.00 off, so
    // S3 owes 450.00, all of it over 90 days.
    addCharge("S3", "P2", QString(), {{day(-200), u"450.00"_s}}, u"10%"_s);
    // This is the oldest due date in the register; because cancelled charges are left out, S3's
    // oldest due date stays day(-200).
    const qint64 cancelled = addCharge("S3", "P2", u"999.99"_s, {{day(-300), u"999.99"_s}});
    QString error;
    QVERIFY2(ChargeStore::cancel(cancelled, u"退学"_s, currentUser(), &error), qPrintable(error));
    // Paid in full, so S4 owes nothing and is never listed, though the payment still counts in the
    // receivables.
    const qint64 settled = addCharge("S4", "P1", u"88.88"_s, {{day(-100), u"88.88"_s}});
    pay("S4", settled, u"88.88"_s);
    // Cancelled straight away, so S5 appears nowhere, not even among the 学费 charges counted in the
    // receivables.
    const qint64 s5 = addCharge("S5", "P1", u"77.77"_s, {{day(-5), u"77.77"_s}});
    QVERIFY2(ChargeStore::cancel(s5, u"重复录入"_s, currentUser(), &error), qPrintable(error));
}

// shift moves the as-of day. Each student's owed amount stays the same; only the bands and the
// days overdue move. Rows run from the oldest due date down.
void TestArrears::listed_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<QStringList>("rows"); // number, oldest due, days overdue, bands, owed
    // Due today is not yet due; 30, 60 and 90 days late are the last days of their bands.
    QTest::newRow("as of the day") << 0
                                   << QStringList{u"S3 %1 200 0.00 0.00 0.00 0.00 450.00 450.00"_s.arg(day(-200)),
                                                  u"S1 %1 91 10.01 50.05 90.09 130.13 80.08 360.36"_s.arg(day(-91)),
                                                  u"S2 %1 15 100.00 49.50 0.00 0.00 0.00 149.50"_s.arg(day(-15))};
    // One day on, S1's instalment due today is one day late and each edge instalment moves up a
    // band: 1-30 days is 10.01 + 20.02 = 30.03, and over 90 days is 70.07 + 80.08 = 150.15.
    QTest::newRow("a day later") << 1
                                 << QStringList{u"S3 %1 201 0.00 0.00 0.00 0.00 450.00 450.00"_s.arg(day(-200)),
                                                u"S1 %1 92 0.00 30.03 70.07 110.11 150.15 360.36"_s.arg(day(-91)),
                                                u"S2 %1 16 100.00 49.50 0.00 0.00 0.00 149.50"_s.arg(day(-15))};
    // One day back, the day(-1) instalment falls due on the as-of day and so is not yet due,
    // giving 10.01 + 20.02 = 30.03 there; none of S1's instalments is over 90 days.
    QTest::newRow("a day earlier") << -1
                                   << QStringList{u"S3 %1 199 0.00 0.00 0.00 0.00 450.00 450.00"_s.arg(day(-200)),
                                                  u"S1 %1 90 30.03 70.07 110.11 150.15 0.00 360.36"_s.arg(day(-91)),
                                                  u"S2 %1 14 100.00 49.50 0.00 0.00 0.00 149.50"_s.arg(day(-15))};
}

// Formats each row as number, oldest due, days overdue, bands and owed, matching the data rows. On
// every shift the totals are 3 students owing 450.00 + 360.36 + 149.50 = 959.86.
void TestArrears::listed()
{
    QFETCH(int, shift);
    QFETCH(QStringList, rows);
    QString error;
    ArrearsFilter f;
    f.asOf = kAsOf.addDays(shift);
    const auto list = ChargeStore::arrears(f, &error);
    QVERIFY2(list, qPrintable(error));
    QStringList got;
    for (const ArrearsRow &r : *list)
        got.append(u"%1 %2 %3 %4 %5"_s.arg(r.studentNO, r.oldestDue.toString(u"yyyy-MM-dd"_s))
                       .arg(r.daysOverdue)
                       .arg(bandsText(r), formatAmount(r.owed)));
    QCOMPARE(got, rows);
    const ArrearsTotals t = arrearsTotals(*list);
    QCOMPARE(t.students, 3);
    QCOMPARE(formatAmount(t.owed), u"959.86"_s);
}

void TestArrears::filters_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("all") << QString() << QString() << QString() << QStringList{u"S3"_s, u"S1"_s, u"S2"_s};
    QTest::newRow("course") << u"钢琴课"_s << QString() << QString() << QStringList{u"S1"_s, u"S2"_s};
    QTest::newRow("class") << QString() << u"一班"_s << QString() << QStringList{u"S3"_s, u"S1"_s};
    QTest::newRow("teacher") << QString() << QString() << u"赵老师"_s << QStringList{u"S2"_s};
    QTest::newRow("course and class") << u"书法班"_s << u"一班"_s << QString() << QStringList{u"S3"_s};
    // 赵四 paid all and 孙五's charge is cancelled.
    QTest::newRow("nobody owes") << u"书法班"_s << u"二班"_s << QString() << QStringList();
}

void TestArrears::filters()
{
    QFETCH(QString, course);
    QFETCH(QString, className);
    QFETCH(QString, teacher);
    QFETCH(QStringList, numbers);
    TfrmArrears w;
    w.show();
    child<QDateEdit>(&w, "deAsOf")->setDate(kAsOf);
    // Fills the combos so findText() can find the chosen values.
    w.refreshFilters();
    const QList<QPair<const char *, QString>> choices = {
        {"cbCourse", course}, {"cbClass", className}, {"cbTeacher", teacher}};
    for (const auto &[name, value] : choices) {
        auto *combo = child<QComboBox>(&w, name);
        QCOMPARE(combo->itemText(0), QString()); // all
        // An empty value finds index 0, the blank entry that means all, so a filter left unset
        // selects no restriction.
        const int index = combo->findText(value);
        QVERIFY2(index >= 0, qPrintable(value));
        combo->setCurrentIndex(index);
    }
    w.btnQueryClick();
    QStringList got;
    for (const ArrearsRow &r : w.rows())
        got.append(r.studentNO);
    QCOMPARE(got, numbers);
    QCOMPARE(w.model()->rowCount(), numbers.size());
}

void TestArrears::window()
{
    TfrmArrears w;
    w.show();
    child<QDateEdit>(&w, "deAsOf")->setDate(kAsOf);
    w.btnQueryClick();
    QStandardItemModel *m = w.model();
    QCOMPARE(m->rowCount(), 3);
    // Row index 1 is the second row, S1. Its first cell is the 1-based row number 2, and its bands
    // match listed() at shift 0.
    const QStringList first = [&] {
        QStringList r;
        for (int c = 0; c < m->columnCount(); ++c)
            r.append(m->index(1, c).data().toString());
        return r;
    }();
    QCOMPARE(first, (QStringList{u"2"_s, u"S1"_s, u"张一"_s, u"13800000001"_s, u"钢琴课"_s, u"一班"_s, u"王老师"_s,
                                 day(-91), u"91"_s, u"10.01"_s, u"50.05"_s, u"90.09"_s, u"130.13"_s, u"80.08"_s,
                                 u"360.36"_s}));
    // ColBand0 + 4 is the last of the five band columns.
    QCOMPARE(m->headerData(TfrmArrears::ColBand0 + 4, Qt::Horizontal).toString(), u"90天以上"_s);
    const QString total = child<QLabel>(&w, "lblTotal")->text();
    QVERIFY2(total.contains(u"欠费人数: 3"_s), qPrintable(total));
    // 1-30 days adds S1's 50.05 and S2's 49.50; over 90 days adds S1's 80.08 and S3's 450.00.
    QVERIFY2(total.contains(u"1-30天: 99.55"_s), qPrintable(total));
    QVERIFY2(total.contains(u"90天以上: 530.08"_s), qPrintable(total));
    QVERIFY2(total.contains(u"欠费合计: 959.86"_s), qPrintable(total));
    // Without a student chosen there is no reminder.
    w.findChild<QTableView *>(u"sgList"_s)->setCurrentIndex(QModelIndex());
    QString error;
    QVERIFY(!w.reminder(&error));
    QCOMPARE(error, u"请先选择欠费的学生。"_s);
}

void TestArrears::reminderPdf()
{
    TfrmArrears w;
    w.show();
    child<QDateEdit>(&w, "deAsOf")->setDate(kAsOf);
    w.btnQueryClick();
    // The selected student alone: 李二, with the instalment 50.50 was paid on.
    auto *grid = w.findChild<QTableView *>(u"sgList"_s);
    // Row 2 is S2, the third row in oldest-due order.
    grid->selectRow(2);
    const QString one = m_fixture.path(u"one.pdf"_s);
    // The prompter answers the file prompt with this path, and last() reads back the message shown
    // after the export.
    m_fixture.prompter().m_files = {one};
    child<QPushButton>(&w, "btnPdf")->click();
    QCOMPARE(m_fixture.prompter().last(), u"导出成功！"_s);
    QCOMPARE(testing::pdfPageSizes(one).size(), 1);
    const QString text = testing::pdfText(one);
    for (const QString &expected : {u"育才培训学校"_s, u"缴费通知单"_s, u"S2"_s, u"李二"_s, u"钢琴课"_s, day(-15),
                                    u"49.50"_s, day(10), u"100.00"_s, u"149.50"_s, u"缴费日期"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n"_s + text));
    // The instalment paid in full is not on it.
    QVERIFY2(!text.contains(day(-45)), qPrintable(text));

    // Every listed student, a page each, in the list's order.
    child<QCheckBox>(&w, "chkAllStudents")->setChecked(true);
    const QString all = m_fixture.path(u"all.pdf"_s);
    m_fixture.prompter().m_files = {all};
    child<QPushButton>(&w, "btnPdf")->click();
    QCOMPARE(testing::pdfPageSizes(all).size(), 3);
    const QString first = testing::pdfText(all, 1, 1);
    QVERIFY2(first.contains(u"王三"_s) && first.contains(u"450.00"_s) && first.contains(day(-200)), qPrintable(first));
    QVERIFY2(!first.contains(day(-300)), qPrintable(first)); // the cancelled charge
    const QString second = testing::pdfText(all, 2, 2);
    // S1's page lists every unpaid instalment, from day(0), not yet due, to day(-91), and the full
    // 360.36.
    for (const QString &expected : {u"张一"_s, u"80.08"_s, u"10.01"_s, u"360.36"_s, day(0), day(-91)})
        QVERIFY2(second.contains(expected), qPrintable(expected + u"\n"_s + second));
    QVERIFY(testing::pdfText(all, 3, 3).contains(u"李二"_s));
}

// As these rows expect, the default title gives no school name. Otherwise a trailing receipt word
// is cut off, either 收款收据 after a space or 收据 directly, and a title without one is taken whole.
void TestArrears::schoolName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("school");
    QTest::newRow("the default title") << u"收 款 收 据"_s << QString();
    QTest::newRow("school and receipt") << u"育才培训学校 收款收据"_s << u"育才培训学校"_s;
    QTest::newRow("school and 收据") << u"育才学校收据"_s << u"育才学校"_s;
    QTest::newRow("a school alone") << u"育才培训学校"_s << u"育才培训学校"_s;
}

void TestArrears::schoolName()
{
    QFETCH(QString, title);
    QFETCH(QString, school);
    QSqlQuery q;
    QString error;
    QVERIFY2(runQuery(q, u"UPDATE tb_PrintSetting SET ReceiptTitle = :t WHERE ID = 1"_s, {{u"t"_s, title}}, &error),
             qPrintable(error));
    QCOMPARE(reminderSchoolName(), school);
    // Restores the title initTestCase() set, so later reminders print 育才培训学校 again.
    QVERIFY(runQuery(q, u"UPDATE tb_PrintSetting SET ReceiptTitle = '育才培训学校 收款收据' WHERE ID = 1"_s, {}, &error));
}

void TestArrears::receivables_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("rows"); // key, charges, charged, discount, paid, owed
    QTest::addColumn<QString>("total");
    // 学费 covers S1, S2 and S4: charged 360.36 + 300.00 + 88.88 = 749.24 and paid 150.50 + 88.88 =
    // 239.38, leaving 509.86 owed. 书法课 is S3's one live charge, 500.00 less 50.00.
    QTest::newRow("by item") << int(TfrmStatCharge::ByItem)
                             << QStringList{u"书法课 1 500.00 50.00 0.00 450.00"_s,
                                            u"学费 3 749.24 0.00 239.38 509.86"_s}
                             << u"应收合计: 1249.24    减免合计: 50.00    已收合计: 239.38    欠费合计: 959.86"_s;
    // The same charges regroup by the student's course. 书法班 is S3 and S4, 500.00 + 88.88 = 588.88
    // with 88.88 paid; 钢琴课 is S1 and S2, 660.36 with 150.50 paid. The totals equal those by item.
    QTest::newRow("by course") << int(TfrmStatCharge::ByCourse)
                               << QStringList{u"书法班 2 588.88 50.00 88.88 450.00"_s,
                                              u"钢琴课 2 660.36 0.00 150.50 509.86"_s}
                               << u"应收合计: 1249.24    减免合计: 50.00    已收合计: 239.38    欠费合计: 959.86"_s;
}

void TestArrears::receivables()
{
    QFETCH(int, kind);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    TfrmStatCharge w;
    w.show();
    auto *combo = child<QComboBox>(&w, "cbKind");
    combo->setCurrentIndex(kind);
    w.btnStatClick();
    QStringList got;
    QStandardItemModel *m = w.model();
    // Column 0 is left out; the remaining cells are joined with spaces into the row format of the
    // data.
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < m->columnCount(); ++c)
            cells.append(m->index(r, c).data().toString());
        got.append(cells.join(u' '));
    }
    // Sorted as the database sorts the names; compare as a set.
    std::sort(got.begin(), got.end());
    std::sort(rows.begin(), rows.end());
    QCOMPARE(got, rows);
    QCOMPARE(child<QLabel>(&w, "lblTotal")->text(), total);
    QCOMPARE(w.points().size(), rows.size());
    QVERIFY(w.chart());
}

void TestArrears::ageingWindow()
{
    TfrmStatCharge w;
    w.show();
    child<QComboBox>(&w, "cbKind")->setCurrentIndex(TfrmStatCharge::Ageing);
    child<QDateEdit>(&w, "deAsOf")->setDate(kAsOf);
    w.btnStatClick();
    QStringList got;
    for (const StatPoint &p : w.points())
        got.append(p.label + u' ' + formatAmount(p.amount));
    // The five points add up to 959.86; not yet due is S1's 10.01 plus S2's day(10) instalment of
    // 100.00.
    QCOMPARE(got, (QStringList{u"未到期 110.01"_s, u"1-30天 99.55"_s, u"31-60天 90.09"_s, u"61-90天 130.13"_s,
                               u"90天以上 530.08"_s}));
    // Students with something in the band: 张一 and 李二 in the first two, 张一 and 王三 in the last.
    QCOMPARE(w.model()->index(0, 2).data().toString(), u"2"_s);
    QCOMPARE(w.model()->index(4, 2).data().toString(), u"2"_s);
    QCOMPARE(child<QLabel>(&w, "lblTotal")->text(), u"欠费人数: 3    欠费合计: 959.86"_s);
}

void TestArrears::exports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("extension");
    QTest::newRow("xlsx") << u"btnExportExcel"_s << u"xlsx"_s;
    QTest::newRow("docx") << u"btnExportDoc"_s << u"docx"_s;
    QTest::newRow("html") << u"btnExportHtml"_s << u"html"_s;
}

void TestArrears::exports()
{
    QFETCH(QString, button);
    QFETCH(QString, extension);
    TfrmArrears w;
    w.show();
    child<QDateEdit>(&w, "deAsOf")->setDate(kAsOf);
    w.btnQueryClick();
    // The prompter gets a path without extension, and the export appends a dot and the extension,
    // so the file written is arrears-xlsx.xlsx and so on.
    const QString path = m_fixture.path(u"arrears-"_s + extension);
    m_fixture.prompter().m_files = {path};
    w.findChild<QPushButton *>(button)->click();
    QCOMPARE(m_fixture.prompter().last(), u"导出成功！"_s);
    const QString written = path + u'.' + extension;
    QVERIFY(QFile::exists(written));
    if (extension == u"html"_s) {
        const QString html = QString::fromUtf8(testing::readBytes(written));
        for (const QString &expected : {u"欠费金额"_s, u"90天以上"_s, u"张一"_s, u"130.13"_s, u"149.50"_s})
            QVERIFY2(html.contains(expected), qPrintable(expected));
    }

    TfrmStatCharge s;
    s.show();
    s.btnStatClick();
    const QString statPath = m_fixture.path(u"receivables-"_s + extension);
    m_fixture.prompter().m_files = {statPath};
    s.findChild<QPushButton *>(button)->click();
    QCOMPARE(m_fixture.prompter().last(), u"导出成功！"_s);
    QVERIFY(QFile::exists(statPath + u'.' + extension));
}

// The English desk shows no Chinese of its own in either window nor on the reminder; the
// students' names and courses stay as they are stored.
void TestArrears::english()
{
    Language::CurrentLanguageName() = u"English"_s;
    // Collects every text with a character at or above U+3000, where the CJK symbols and
    // punctuation block starts. That range also covers the Chinese ideographs and full-width
    // forms.
    const auto chinese = [](QWidget *window) {
        QStringList out;
        const auto check = [&out](const QString &text) {
            for (const QChar c : text)
                if (c.unicode() >= 0x3000) {
                    out.append(text);
                    return;
                }
        };
        check(window->windowTitle());
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Hidden widgets and lblTotal are skipped; lblTotal has its own assertion below.
            if (!w->isVisibleTo(window) || w->objectName() == u"lblTotal"_s)
                continue;
            // Labels and buttons are checked by their text. Of the combos, only cbKind is checked,
            // because the others list stored courses, classes and teachers, which stay in Chinese.
            if (auto *l = qobject_cast<QLabel *>(w))
                check(l->text());
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                check(b->text());
            else if (auto *c = qobject_cast<QComboBox *>(w); c && c->objectName() == u"cbKind"_s)
                for (int i = 0; i < c->count(); ++i)
                    check(c->itemText(i));
            // Every horizontal header of a table view, such as the band titles, must be free of
            // Chinese too.
            if (auto *v = qobject_cast<QTableView *>(w))
                for (int c = 0; c < v->model()->columnCount(); ++c)
                    check(v->model()->headerData(c, Qt::Horizontal).toString());
            check(w->toolTip());
        }
        return out;
    };
    TfrmArrears w;
    w.show();
    child<QDateEdit>(&w, "deAsOf")->setDate(kAsOf);
    w.btnQueryClick();
    QCOMPARE(chinese(&w), QStringList());
    QCOMPARE(w.windowTitle(), u"Arrears"_s);
    QVERIFY(child<QLabel>(&w, "lblTotal")->text().contains(u"Over 90 days: 530.08"_s));
    const QString pdf = m_fixture.path(u"english.pdf"_s);
    m_fixture.prompter().m_files = {pdf};
    // No row is selected here; the reminder comes out for 王三, the first row, so its total is
    // 450.00.
    child<QPushButton>(&w, "btnPdf")->click();
    const QString text = testing::pdfText(pdf);
    for (const QString &expected : {u"Payment reminder"_s, u"Total owed: 450.00 yuan"_s, u"Due date"_s, u"Name: 王三"_s,
                                    u"Course: 书法班"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n"_s + text));

    for (int kind : {TfrmStatCharge::ByItem, TfrmStatCharge::Ageing}) {
        TfrmStatCharge s;
        s.show();
        child<QComboBox>(&s, "cbKind")->setCurrentIndex(kind);
        s.btnStatClick();
        QCOMPARE(chinese(&s), QStringList());
    }
    Language::CurrentLanguageName() = QString();
}

QTEST_MAIN(TestArrears)
#include "tst_arrears.moc"
