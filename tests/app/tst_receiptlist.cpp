// The receipt list model of the core: filters, search, order and lazily read rows, on a
// real database.
#include "appfixture.h"
#include "tableexport.h"
#include "backup.h"
#include "ini.h"
#include "receiptcursor.h"
#include "receiptlistmodel.h"
#include "searchindex.h"
#include "schema.h"
#include "settings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <zip.h>

using namespace lirvane;

// Registering ReceiptFilter with the meta-type system lets it serve as a QTest data column in
// filterBounds_data and be read back with QFETCH; without it those calls do not compile.
Q_DECLARE_METATYPE(lirvane::ReceiptFilter)

namespace {

// Forwards to the fixture's static helper; fields left out of the map take the stored defaults,
// which headersAndCells shows as a listed total of "0.00".
void addReceipt(const QString &number, const QString &date, const QVariantMap &fields = {})
{
    AppFixture::addReceipt(number, date, fields);
}

// Reads the display text of column c for each row from 0 to rowCount() in listed order, so the
// returned list is exactly what a view would show top to bottom, and each data() call makes the
// model read that row if it has not yet done so.
QStringList column(const ReceiptListModel &model, int c)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.data(model.index(r, c)).toString());
    return out;
}

} // namespace

// Each test function, and each data row of a data-driven one, runs against a fresh AppFixture, so
// receipts added by one case are never seen by the next.
class TestReceiptList : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and before every data row, so each case starts
    // from a fresh fixture.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    // Destroying the fixture after each case keeps the receipts added there from reaching the next
    // case.
    void cleanup() { m_fx.reset(); }

    void headersAndCells();
    void filterBounds_data();
    void filterBounds();
    void search_data();
    void search();
    void searchFollowsChanges();
    void searchEqualsLiteral();
    void textCommonOnlyInOlderReceipts();
    void previousSchemaUpgrades();
    void sortByColumn();
    void largeListReadsPagesLazily();
    void pagingListsEveryReceiptOnce_data();
    void pagingListsEveryReceiptOnce();
    void interruptedSortKeepsTheList();
    void streamedExportEqualsTheList_data();
    void streamedExportEqualsTheList();

private:
    // Owned here and replaced on each init; m_fx->path() gives the per-case folder used for
    // backups and exported files.
    std::unique_ptr<AppFixture> m_fx;
};

void TestReceiptList::headersAndCells()
{
    // Three receipts are added out of number order, with A0002 carrying no fields at all, so the
    // default listing and the empty-field display are both checked.
    addReceipt(QStringLiteral("A0001"), QStringLiteral("2024-03-10 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("1234.50")},
                {QStringLiteral("StudentName"), QStringLiteral("张三")},
                {QStringLiteral("Remark"), QStringLiteral("分期")},
                {QStringLiteral("Cashier"), QStringLiteral("钱出纳")}});
    addReceipt(QStringLiteral("A0003"), QStringLiteral("2024-03-09 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("9")}});
    addReceipt(QStringLiteral("A0002"), QStringLiteral("2024-03-11 08:00:00"));

    ReceiptListModel model;
    // The tester checks the model's structural rules on every change and reports any breach as an
    // ordinary QtTest failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The list shows 27 columns, with column 0 holding the running number and column 24 the remark
    // header text.
    QCOMPARE(model.columnCount(), 27);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(model.headerData(24, Qt::Horizontal).toString(), QStringLiteral("收据备注"));
    // The spy is created before setHeaderData so that it counts exactly the one headerDataChanged
    // that a renamed header must emit.
    QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(model.setHeaderData(5, Qt::Horizontal, QStringLiteral("Name")));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(headerChanged.count(), 1);

    QString error;
    // A default-constructed filter lists every receipt; when setFilter fails, error holds the
    // reason and QVERIFY2 prints it.
    QVERIFY2(model.setFilter(ReceiptFilter(), &error), qPrintable(error));
    // Newest number first; the running number follows the rows as listed.
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO),
             (QStringList{QStringLiteral("A0003"), QStringLiteral("A0002"), QStringLiteral("A0001")}));
    // The running number comes from the listed position and not from the stored ID: the first row
    // shown is 1 whatever its receipt is.
    QCOMPARE(column(model, ReceiptListModel::ColNumber),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The edit role of the running number returns an int and not text, so the value sorts as a
    // number.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).typeId(), int(QMetaType::Int));
    // Totals show two decimals: "9" shows as 9.00, the receipt with no total shows 0.00, and
    // 1234.50 stays as written.
    QCOMPARE(column(model, ReceiptListModel::ColTotal),
             (QStringList{QStringLiteral("9.00"), QStringLiteral("0.00"), QStringLiteral("1234.50")}));
    // The sort role of the total gives whole cents as an integer, here 1234.50 × 100 = 123450, so
    // totals compare exactly without floating point.
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColTotal), ReceiptListModel::SortRole).toLongLong(),
             123450);
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColReceiptDate)).toString(),
             QStringLiteral("2024-03-10 08:00:00"));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColStudentName)).toString(), QStringLiteral("张三"));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColCashier)).toString(), QStringLiteral("钱出纳"));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColRemark)).toString(), QStringLiteral("分期"));
    // receiptNO takes a listed row, not an ID: row 2 is the oldest number, A0001.
    QCOMPARE(model.receiptNO(2), QStringLiteral("A0001"));
    // Amounts are aligned right and vertically centred, while text columns such as the student
    // name are fully centred.
    QCOMPARE(model.data(model.index(0, ReceiptListModel::ColTotal), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model.data(model.index(0, ReceiptListModel::ColStudentName), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignCenter));
}

// Each row pairs a filter with the dates it must list, newest first; an empty list stands for
// every stored date.
void TestReceiptList::filterBounds_data()
{
    QTest::addColumn<ReceiptFilter>("filter");
    QTest::addColumn<QStringList>("listed");

    // Every case lists from the same stored dates.
    QTest::newRow("day") << ReceiptFilter::forIndex(1, QDate(2024, 2, 28))
                         << QStringList{QStringLiteral("2024-02-28 23:59:59"),
                                        QStringLiteral("2024-02-28 00:00:00")};
    // Index 2 picks the whole month of the given day. For February 2024 the month runs from 02-01
    // 00:00:00 through the leap day's last second, leaving out 01-31 23:59:59 and 03-01 00:00:00.
    QTest::newRow("leap February") << ReceiptFilter::forIndex(2, QDate(2024, 2, 10))
                                   << QStringList{QStringLiteral("2024-02-29 23:59:59"),
                                                  QStringLiteral("2024-02-29 00:00:00"),
                                                  QStringLiteral("2024-02-28 23:59:59"),
                                                  QStringLiteral("2024-02-28 00:00:00"),
                                                  QStringLiteral("2024-02-01 00:00:00")};
    // A single day includes both its first and its last second.
    QTest::newRow("leap day") << ReceiptFilter::day(QDate(2024, 2, 29))
                              << QStringList{QStringLiteral("2024-02-29 23:59:59"),
                                             QStringLiteral("2024-02-29 00:00:00")};
    // In 2023 February ends on the 28th, so 2023-03-01 00:00:00 falls outside the month and only
    // one receipt is listed.
    QTest::newRow("February of 2023")
        << ReceiptFilter::month(QDate(2023, 2, 28)) << QStringList{QStringLiteral("2023-02-28 23:59:59")};
    // The December month must end at the year's last second: 2024-12-31 23:59:59 is in, while
    // 2025-01-01 00:00:00 is out.
    QTest::newRow("December") << ReceiptFilter::month(QDate(2024, 12, 31))
                              << QStringList{QStringLiteral("2024-12-31 23:59:59")};
    // days() returns something that is dereferenced here; with 02-29 and 03-01 both days are
    // whole, so 03-01 00:00:00 is in and 02-28 23:59:59 is out.
    QTest::newRow("days, both whole")
        << *ReceiptFilter::days(QDate(2024, 2, 29), QDate(2024, 3, 1))
        << QStringList{QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-02-29 23:59:59"),
                       QStringLiteral("2024-02-29 00:00:00")};
    // Index 0 and the out-of-range index 7 both end up listing every receipt.
    QTest::newRow("all") << ReceiptFilter::forIndex(0, QDate(2024, 2, 10)) << QStringList();
    QTest::newRow("no valid choice") << ReceiptFilter::forIndex(7, QDate(2024, 2, 10)) << QStringList();
}

void TestReceiptList::filterBounds()
{
    QFETCH(ReceiptFilter, filter);
    QFETCH(QStringList, listed);
    // The stored dates sit on both sides of day, month, leap-day and year boundaries, so any
    // off-by-one bound changes what is listed.
    const QStringList dates = {QStringLiteral("2023-02-28 23:59:59"), QStringLiteral("2023-03-01 00:00:00"),
                               QStringLiteral("2024-01-31 23:59:59"), QStringLiteral("2024-02-01 00:00:00"),
                               QStringLiteral("2024-02-28 00:00:00"), QStringLiteral("2024-02-28 23:59:59"),
                               QStringLiteral("2024-02-29 00:00:00"), QStringLiteral("2024-02-29 23:59:59"),
                               QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-12-31 23:59:59"),
                               QStringLiteral("2025-01-01 00:00:00")};
    // Numbered in date order, so newest number first is newest date first.
    for (int i = 0; i < dates.size(); ++i)
        addReceipt(QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), dates.at(i));
    // An empty expected list means every receipt; reversing the input gives newest number first,
    // which the numbering makes the same as newest date first.
    if (listed.isEmpty()) {
        listed = dates;
        std::reverse(listed.begin(), listed.end());
    }
    ReceiptListModel model;
    QVERIFY(model.setFilter(filter));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptDate), listed);
    // The model must return the filter it was given, which relies on ReceiptFilter comparing equal
    // field by field.
    QCOMPARE(model.filter(), filter);
}

void TestReceiptList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");

    // The text 138 is found in P01's phone, P02's cashier, P03's address, P04's classroom and
    // P05's edited address; P00 holds it only in its remark, which is not searched.
    QTest::newRow("phone digits") << QStringLiteral("138")
                                  << QStringList{QStringLiteral("P05"), QStringLiteral("P04"),
                                                 QStringLiteral("P03"), QStringLiteral("P02"),
                                                 QStringLiteral("P01")};
    // A single quote is matched literally, and it does not break the query.
    QTest::newRow("a quote") << QStringLiteral("'") << QStringList{QStringLiteral("P06")};
    QTest::newRow("name with a quote") << QStringLiteral("O'Brien") << QStringList{QStringLiteral("P06")};
    // The LIKE wildcards % and _ and the backslash are matched as plain characters, and only P07's
    // Major column holds them together.
    QTest::newRow("percent is no wildcard") << QStringLiteral("50%") << QStringList{QStringLiteral("P07")};
    QTest::newRow("underscore is no wildcard") << QStringLiteral("a_b") << QStringList{QStringLiteral("P07")};
    QTest::newRow("backslash") << QStringLiteral("\\x") << QStringList{QStringLiteral("P07")};
    // WX_abc finds P06's wx_ABC: ASCII letters compare without case, and the underscore must be
    // the literal character.
    QTest::newRow("letters without case") << QStringLiteral("WX_abc") << QStringList{QStringLiteral("P06")};
    QTest::newRow("Chinese") << QStringLiteral("朝阳") << QStringList{QStringLiteral("P03")};
    // Receipt dates are searched as their text, so 2024-05 finds only P02, dated in May.
    QTest::newRow("date text") << QStringLiteral("2024-05") << QStringList{QStringLiteral("P02")};
    // P00 holds S9 in one column and the name in the next; a text spanning the two must not match.
    QTest::newRow("not across two columns") << QStringLiteral("9张三") << QStringList();
    // The 0x1f character followed by nothing else is found inside P07's Email value, where it lies
    // within one column.
    QTest::newRow("separator searched column by column")
        << QStringLiteral("b") + QChar(0x1f) << QStringList{QStringLiteral("P07")};
    // Text that appears only in a remark lists nothing.
    QTest::newRow("remark not searched") << QStringLiteral("仅备注") << QStringList();
    // The total is searched in its listed form, two decimals included, and a prefix such as 1182
    // also matches.
    QTest::newRow("total as listed") << QStringLiteral("1182.75") << QStringList{QStringLiteral("P00")};
    QTest::newRow("total's yuan") << QStringLiteral("1182") << QStringList{QStringLiteral("P00")};
    // P01 stores 777 as a number; it is found as 777.00 because that is how the list shows it.
    QTest::newRow("whole total with its decimals") << QStringLiteral("777.00") << QStringList{QStringLiteral("P01")};
    // ASCII letters are compared without case, every other letter as it is written, on both
    // backends: P08 holds the capitals, P09 the small letters.
    const QStringList p08 = {QStringLiteral("P08")};
    const QStringList p09 = {QStringLiteral("P09")};
    QTest::newRow("umlaut capitals") << QStringLiteral("MÜLLER") << p08;
    QTest::newRow("umlaut capital, ASCII small") << QStringLiteral("mÜller") << p08;
    QTest::newRow("umlaut small") << QStringLiteral("müller") << p09;
    QTest::newRow("umlaut small, ASCII capitals") << QStringLiteral("MüLLER") << p09;
    QTest::newRow("full-width capitals") << QStringLiteral("ＡＢＣ") << p08;
    QTest::newRow("full-width small") << QStringLiteral("ａｂｃ") << p09;
    QTest::newRow("full-width, two") << QStringLiteral("ＢＣ") << p08;
    QTest::newRow("capital umlaut first") << QStringLiteral("Ärger") << p08;
    QTest::newRow("capital umlaut, ASCII capitals") << QStringLiteral("ÄRGER") << p08;
    QTest::newRow("small umlaut first") << QStringLiteral("ärger") << p09;
    QTest::newRow("capital omega") << QStringLiteral("Ω") << p08;
    QTest::newRow("small omega") << QStringLiteral("ω") << p09;
    QTest::newRow("omega, separator column by column")
        << QStringLiteral("Ω") + QChar(0x1f) << p08;
    QTest::newRow("small omega, separator column by column")
        << QStringLiteral("ω") + QChar(0x1f) << p09;
    // Neither P08 nor P09 has a column with the capital-umlaut word followed by the small omega,
    // so nothing is listed.
    QTest::newRow("capital and small mixed") << QStringLiteral("ÄRGERω") << QStringList();
    // An empty search text filters nothing and lists every receipt, newest number first.
    QTest::newRow("empty lists all") << QString()
                                     << QStringList{QStringLiteral("P09"), QStringLiteral("P08"),
                                                    QStringLiteral("P07"), QStringLiteral("P06"),
                                                    QStringLiteral("P05"), QStringLiteral("P04"),
                                                    QStringLiteral("P03"), QStringLiteral("P02"),
                                                    QStringLiteral("P01"), QStringLiteral("P00")};
}

void TestReceiptList::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    const QString date = QStringLiteral("2024-03-10 08:00:00");
    const QString s = QStringLiteral("StudentPhone");
    // P00 holds 138 only in Remark, which must not be searched; its total and its adjacent number
    // and name columns serve the total and cross-column rows.
    addReceipt(QStringLiteral("P00"), date,
               {{QStringLiteral("Remark"), QStringLiteral("仅备注 138")},
                {QStringLiteral("Total"), QStringLiteral("1182.75")},
                {QStringLiteral("StudentNO"), QStringLiteral("S9")},
                {QStringLiteral("StudentName"), QStringLiteral("张三")}});
    // The total is given as the integer 777, so its listed form gains the .00 that the search must
    // match.
    addReceipt(QStringLiteral("P01"), date, {{s, QStringLiteral("13800001111")}, {QStringLiteral("Total"), 777}});
    addReceipt(QStringLiteral("P02"), QStringLiteral("2024-05-01 13:08:00"),
               {{QStringLiteral("Cashier"), QStringLiteral("A138")}});
    addReceipt(QStringLiteral("P03"), date, {{QStringLiteral("Address"), QStringLiteral("朝阳区138号")}});
    addReceipt(QStringLiteral("P04"), date, {{QStringLiteral("Classroom"), QStringLiteral("1138")}});
    // P05 is stored with 138 in its number and then renamed by plain SQL that bypasses addReceipt,
    // so any index kept for searching must follow changes made in the database itself.
    addReceipt(QStringLiteral("P05138"), date);
    AppFixture::exec(
        QStringLiteral("UPDATE tb_ReceiptMain SET ReceiptNO = 'P05' WHERE ReceiptNO = 'P05138'"));
    addReceipt(QStringLiteral("P06"), date,
               {{QStringLiteral("StudentName"), QStringLiteral("O'Brien")},
                {QStringLiteral("Weixin"), QStringLiteral("wx_ABC")}});
    // P07 gathers the characters that LIKE and escaping handle specially, plus a 0x1f inside its
    // Email value.
    addReceipt(QStringLiteral("P07"), date,
               {{QStringLiteral("Major"), QStringLiteral("50% a_b \\x")},
                {QStringLiteral("Email"), QStringLiteral("ab") + QChar(0x1f) + QStringLiteral("q")}});
    // P08 and P09 hold the same words in capitals and in small letters across several searched
    // columns, so each case row below can tell which of the two a search reached.
    addReceipt(QStringLiteral("P08"), date,
               {{QStringLiteral("StudentName"), QStringLiteral("MÜLLER")},
                {QStringLiteral("Weixin"), QStringLiteral("ＡＢＣ")},
                {QStringLiteral("Address"), QStringLiteral("Ärger")},
                {QStringLiteral("Email"), QStringLiteral("Ω") + QChar(0x1f)},
                {QStringLiteral("Cashier"), QStringLiteral("Ω")}});
    addReceipt(QStringLiteral("P09"), date,
               {{QStringLiteral("StudentName"), QStringLiteral("müller")},
                {QStringLiteral("Weixin"), QStringLiteral("ａｂｃ")},
                {QStringLiteral("Address"), QStringLiteral("ärger")},
                {QStringLiteral("Email"), QStringLiteral("ω") + QChar(0x1f)},
                {QStringLiteral("Cashier"), QStringLiteral("ω")}});
    // P05's number no longer holds 138: an edit in place is followed. Its address does.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET Address = 'x138' WHERE ReceiptNO = 'P05'"));

    ReceiptListModel model;
    QString error;
    // The search text is turned into a filter; a query that fails to build or run is reported
    // through error.
    QVERIFY2(model.setFilter(ReceiptFilter::containing(text), &error), qPrintable(error));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO), listed);
}

void TestReceiptList::searchFollowsChanges()
{
    addReceipt(QStringLiteral("A1"), QStringLiteral("2024-03-10 08:00:00"),
               {{QStringLiteral("StudentName"), QStringLiteral("旧名")}});
    addReceipt(QStringLiteral("A2"), QStringLiteral("2024-03-10 08:00:00"),
               {{QStringLiteral("StudentName"), QStringLiteral("旧名")}});
    ReceiptListModel model;
    // Both receipts hold the old name when the list is made.
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("旧名"))));
    QCOMPARE(model.rowCount(), 2);
    // The edit and the deletion happen behind the model's back, through plain SQL after the
    // listing.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET StudentName = '新名' WHERE ReceiptNO = 'A1'"));
    AppFixture::exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO = 'A2'"));
    // A row deleted after the listing stays as an empty line until the next listing.
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.receiptNO(0).isEmpty());
    // refresh runs the current filter again; no receipt holds the old name any more, so the list
    // is empty.
    QVERIFY(model.refresh());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("新名"))));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO), QStringList{QStringLiteral("A1")});
    // On SQLite the text table keeps one row per remaining receipt; A2's was removed with it,
    // leaving only A1's.
    if (!lirvane::testing::onServer())
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptText")).toInt(), 1);
}

namespace {

// What a search must list: every receipt with the text in one of the searched columns,
// letters compared without case, read column by column.
QStringList literalSearch(const QString &text)
{
    // Builds one containsText condition per searched column, all bound to the same :t parameter,
    // and joins them with OR, so a match must lie within a single column.
    QStringList any;
    for (const QString &c : ReceiptSearch::columns())
        any.append(Database::instance().dialect().containsText(c, QStringLiteral("t")));
    // The total as the list shows it.
    const QString total = Database::instance().dialect().kind() == Dialect::SQLite
                              ? QStringLiteral("printf('%.2f', Total)")
                              : QStringLiteral("to_char(Total, 'FM9999999990.00')");
    any.append(Database::instance().dialect().containsText(total, QStringLiteral("t")));
    QSqlQuery q;
    QString error;
    // The order by number and then ID, both descending, is the model's default order, so the two
    // lists can be compared place by place; an SQL error stops the whole run through qFatal.
    if (!runQuery(q,
                  QStringLiteral("SELECT ReceiptNO FROM tb_ReceiptMain WHERE %1 ORDER BY ReceiptNO DESC, ID DESC")
                      .arg(any.join(QStringLiteral(" OR "))),
                  {{QStringLiteral("t"), text}}, &error))
        qFatal("%s", qPrintable(error));
    QStringList out;
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// Receipts with names, digits, mixed-case letters and the characters SQL treats
// specially, some at the very start or end of the indexed text.
void addSearchReceipts()
{
    // The twelve names cycle over 40 receipts, so R000, R012, R024 and R036 share the first one;
    // some names contain others, such as 伟 inside 张伟芳.
    const QStringList names = {QStringLiteral("张伟"),   QStringLiteral("张伟芳"), QStringLiteral("王芳"),
                               QStringLiteral("李娜"),   QStringLiteral("O'Brien"), QStringLiteral("Zhang Wei"),
                               QStringLiteral("伟"),     QStringLiteral("欧阳娜娜"), QStringLiteral("100%"),
                               QStringLiteral("a_b"),    QStringLiteral("MÜLLER ＡＢＣ"), QStringLiteral("ärger ω")};
    // A single transaction around the 40 inserts keeps them fast and commits them together.
    AppFixture::exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 40; ++i) {
        const QString name = names.at(i % names.size());
        // The phone is 138 followed by eight digits of i*7919 % 100000: i = 1 gives 13800007919.
        // Weixin is empty when i is a multiple of 3, Address when i is a multiple of 4, and the
        // total is i*37.25, so i = 35 gives 1303.75.
        addReceipt(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("2024-03-10 08:00:00"),
                   {{QStringLiteral("StudentName"), name},
                    {QStringLiteral("StudentPhone"), QStringLiteral("138%1").arg(i * 7919 % 100000, 8, 10,
                                                                                 QLatin1Char('0'))},
                    {QStringLiteral("Weixin"), i % 3 ? QStringLiteral("wx_AbC%1").arg(i) : QString()},
                    {QStringLiteral("Address"), i % 4 ? QStringLiteral("朝阳区\"建国路\"%1号").arg(i) : QString()},
                    {QStringLiteral("Remark"), QStringLiteral("仅备注伟")},
                    {QStringLiteral("Total"), QString::number(i * 37.25, 'f', 2)},
                    // The last searched column: a text at the very end of the index.
                    {QStringLiteral("Cashier"), i % 5 ? QStringLiteral("钱出纳%1").arg(i % 7) : QStringLiteral("Q")}});
    }
    AppFixture::exec(QStringLiteral("COMMIT"));
}

// The queries cover single characters, prefixes, mixed case, LIKE specials, quotes, a total, a
// date and texts found nowhere; the list is built once and shared by each comparison.
const QStringList &searchQueries()
{
    static const QStringList q = {
        QStringLiteral("张"),   QStringLiteral("伟"),     QStringLiteral("张伟"),   QStringLiteral("张伟芳"),
        QStringLiteral("欧阳娜娜"), QStringLiteral("娜娜"), QStringLiteral("1"),    QStringLiteral("13"),
        QStringLiteral("138"),  QStringLiteral("1380"),   QStringLiteral("ZHANG"), QStringLiteral("zhang w"),
        QStringLiteral("wX_aBc1"), QStringLiteral("%"),   QStringLiteral("_"),     QStringLiteral("a_"),
        QStringLiteral("0%"),   QStringLiteral("'"),      QStringLiteral("O'b"),   QStringLiteral("\""),
        QStringLiteral("\"建"), QStringLiteral("Q"),     QStringLiteral("纳6"),   QStringLiteral("出纳6"),
        QStringLiteral("R0"),   QStringLiteral("2024-03"), QStringLiteral("伟仅"), QStringLiteral("不存在"),
        QStringLiteral("x"),    QStringLiteral("号"),     QStringLiteral(".25"),   QStringLiteral("1303.75"),
        QStringLiteral("0.00"), QStringLiteral("MÜLLER"), QStringLiteral("müller"), QStringLiteral("Müller"),
        QStringLiteral("ＡＢＣ"), QStringLiteral("ａｂｃ"), QStringLiteral("Ärger"), QStringLiteral("ÄRGER"),
        QStringLiteral("ärger"), QStringLiteral("Ω"), QStringLiteral("ω"), QStringLiteral("ÜL")};
    return q;
}

// For each query a new model is filtered, and its count and then its full listing must equal
// literalSearch; when reporting a mismatch, when names the stage.
void compareWithLiteral(const char *when)
{
    for (const QString &text : searchQueries()) {
        ReceiptListModel model;
        QString error;
        QVERIFY2(model.setFilter(ReceiptFilter::containing(text), &error), qPrintable(error));
        // finishCount makes rowCount the full count even when counting a common text would
        // otherwise finish later.
        model.finishCount();
        QCOMPARE(model.rowCount(), int(literalSearch(text).size()));
        const QStringList listed = column(model, ReceiptListModel::ColReceiptNO);
        if (listed != literalSearch(text))
            QFAIL(qPrintable(QStringLiteral("%1: \"%2\" lists %3, not %4")
                                 .arg(QString::fromLatin1(when), text, listed.join(QLatin1Char(',')),
                                      literalSearch(text).join(QLatin1Char(',')))));
    }
}

} // namespace

// The same comparison runs on freshly stored receipts, after edits and deletions made by plain
// SQL, and with the threshold lowered so that texts count as common.
void TestReceiptList::searchEqualsLiteral()
{
    addSearchReceipts();
    compareWithLiteral("stored");
    // The triggers keep the index in step with edits and deletions.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET StudentName = 'ZHANG wei', Cashier = '伟' "
                                    "WHERE ReceiptNO IN ('R002', 'R013')"));
    // R021 becomes X138, which now sorts before every R number and also matches the 138 queries
    // through its number.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET ReceiptNO = 'X138' WHERE ReceiptNO = 'R021'"));
    AppFixture::exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO IN ('R000', 'R011', 'R030')"));
    compareWithLiteral("edited");
    // A text found in most receipts shows its first screen in order and counts after.
    ReceiptListModel::setCommonSearchThreshold(3);
    compareWithLiteral("common");
    // 150 receipts whose QQ is 0, 1 or 2 in turn make 1 a very frequent text.
    AppFixture::exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 150; ++i)
        addReceipt(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("2024-03-10 08:00:00"),
                   {{QStringLiteral("QQ"), QString::number(i % 3)}});
    AppFixture::exec(QStringLiteral("COMMIT"));
    // The threshold is lowered again right before filtering, so this model takes the deferred
    // count.
    ReceiptListModel::setCommonSearchThreshold(3);
    ReceiptListModel model;
    QSignalSpy counted(&model, &ReceiptListModel::counted);
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("1"))));
    // The threshold is restored at once; the model has already chosen its path, and the later
    // tests expect 20000, which textCommonOnlyInOlderReceipts restores as well.
    ReceiptListModel::setCommonSearchThreshold(20000);
    // The count is still pending, so fewer rows are known than literalSearch finds.
    QVERIFY(model.countPending());
    QVERIFY(model.rowCount() < int(literalSearch(QStringLiteral("1")).size()));
    // counted is emitted later through the event loop; wait runs the loop until it arrives or
    // until the default five-second timeout fails the check.
    QVERIFY(counted.wait());
    // The first argument of the first emission is the full number of matches.
    QCOMPARE(counted.first().first().toInt(), int(literalSearch(QStringLiteral("1")).size()));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO), literalSearch(QStringLiteral("1")));
}

// How common a text is gets judged from the newest receipts; one that only older ones hold
// many times is still listed whole, in order.
void TestReceiptList::textCommonOnlyInOlderReceipts()
{
    // Receipts K000, K005 … K045, ten in all, hold the rare name and are the oldest numbers; the
    // other 250, including all the newest, hold the common one.
    AppFixture::exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 260; ++i)
        addReceipt(QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("2024-03-10 08:00:00"),
                   {{QStringLiteral("StudentName"), i < 50 && i % 5 == 0 ? QStringLiteral("稀有名") : QStringLiteral("常见")}});
    AppFixture::exec(QStringLiteral("COMMIT"));
    ReceiptListModel::setCommonSearchThreshold(3);
    // The scope guard restores the threshold even when a failed QCOMPARE leaves the function
    // early.
    const auto restore = qScopeGuard([] { ReceiptListModel::setCommonSearchThreshold(20000); });
    // Each prefix of the rare name matches exactly the ten old receipts, which must all be listed
    // in number order.
    for (const QString &text : {QStringLiteral("稀"), QStringLiteral("稀有"), QStringLiteral("稀有名")}) {
        ReceiptListModel model;
        QVERIFY(model.setFilter(ReceiptFilter::containing(text)));
        model.finishCount();
        QCOMPARE(column(model, ReceiptListModel::ColReceiptNO), literalSearch(text));
        QCOMPARE(model.rowCount(), 10);
    }
}

void TestReceiptList::previousSchemaUpgrades()
{
    // Only the SQLite file carries an earlier schema to upgrade from.
    if (lirvane::testing::onServer())
        QSKIP("the SQLite file's own earlier schema");
    // A database of the previous version: the search table of version 2, with receipts.
    addSearchReceipts();
    // Dropping these triggers, tables, indexes and columns from a current database turns it back
    // into the layout the upgrade starts from.
    for (const char *sql : {"DROP TRIGGER tr_ReceiptMain_TextInsert", "DROP TRIGGER tr_ReceiptMain_TextUpdate",
                            "DROP TRIGGER tr_ReceiptMain_TextDelete", "DROP TABLE tb_ReceiptTextVocab",
                            "DROP TABLE tb_ReceiptText", "DROP INDEX ix_ReceiptMain_StudentName",
                            "DROP INDEX ix_ReceiptMain_Total", "DROP TABLE tb_AuditLog",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN Voided",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN VoidReason",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN VoidTime",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN VoidUser",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN PrintCount",
                            "DROP INDEX ix_ReceiptMain_RefundOf",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN RefundOf",
                            "ALTER TABLE tb_ReceiptMain DROP COLUMN RefundReason",
                            "ALTER TABLE tb_ReceiptDetail DROP COLUMN RefundLine", "DROP TABLE tb_DayClose",
                            "DROP INDEX ix_ReceiptDetail_ChargeLine", "ALTER TABLE tb_ReceiptDetail DROP COLUMN ChargeLine",
                            "DROP TABLE tb_Charge", "DROP TABLE tb_ChargeLine", "DROP TABLE tb_ChargeInstalment"})
        AppFixture::exec(QString::fromLatin1(sql));
    QString error;
    // The search index is built on the stripped schema; after the upgrade, no tb_ReceiptSearch
    // table may remain.
    QVERIFY2(ReceiptSearch::createIndex(&error), qPrintable(error));
    // Setting user_version to 2 makes the file claim version 2, so reopening it runs the upgrade
    // from there.
    AppFixture::exec(QStringLiteral("PRAGMA user_version = 2"));
    const QString backups = m_fx->path(QStringLiteral("backups"));
    // The backup path is set so the copy taken before the upgrade lands in a folder the test can
    // list.
    IniWriteString(Settings::main(), QStringLiteral("DatabaseBackupPath"), backups);

    QList<double> progress;
    // The callback records each reported fraction; it is cleared right after opening, because it
    // captures a local list that goes out of scope.
    Schema::setUpgradeProgress([&progress](double done) { progress.append(done); });
    const QString path = Database::instance().filePath();
    // Reopening the same file is what triggers the upgrade.
    const bool opened = Database::instance().openSQLite(path, &error);
    Schema::setUpgradeProgress({});
    QVERIFY2(opened, qPrintable(error));
    QCOMPARE(Schema::storedVersion(), Schema::currentVersion());
    // Progress must be reported at least once, never go backwards and end at exactly 1.0.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 1.0);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    // The file as it was before the upgrade, in the backup folder.
    const QStringList copies = QDir(backups).entryList({QStringLiteral("Data_*.bak")}, QDir::Files);
    // Exactly one Data_*.bak file is written, and it must pass the backup file check.
    QCOMPARE(copies.size(), 1);
    QVERIFY(Backup::checkDatabaseFile(QDir(backups).filePath(copies.first())));
    QVERIFY(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tb_ReceiptSearch'"))
                .toInt() == 0);
    // Searching the upgraded file must still give the literal results.
    compareWithLiteral("upgraded");
}

void TestReceiptList::sortByColumn()
{
    // Number, date, total and name each give a different order over these three receipts, so every
    // sort below has a distinct expected result.
    addReceipt(QStringLiteral("A1"), QStringLiteral("2024-03-10 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("10.00")},
                {QStringLiteral("StudentName"), QStringLiteral("b")}});
    addReceipt(QStringLiteral("A2"), QStringLiteral("2024-03-11 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("9.50")},
                {QStringLiteral("StudentName"), QStringLiteral("c")}});
    addReceipt(QStringLiteral("A3"), QStringLiteral("2024-03-09 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("100.00")},
                {QStringLiteral("StudentName"), QStringLiteral("a")}});
    ReceiptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.setFilter(ReceiptFilter()));
    const auto numbers = [&model] {
        return column(model, ReceiptListModel::ColReceiptNO).join(QLatin1Char(','));
    };
    // With no sort chosen, the newest number comes first.
    QCOMPARE(numbers(), QStringLiteral("A3,A2,A1"));

    // The total compares as a number: 9.50 < 10.00 < 100.00.
    model.sort(ReceiptListModel::ColTotal, Qt::AscendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A2,A1,A3"));
    model.sort(ReceiptListModel::ColTotal, Qt::DescendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A3,A1,A2"));
    // Names a, b and c belong to A3, A1 and A2.
    model.sort(ReceiptListModel::ColStudentName, Qt::AscendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A3,A1,A2"));
    // By date descending: A2 on the 11th, A1 on the 10th, A3 on the 9th.
    model.sort(ReceiptListModel::ColReceiptDate, Qt::DescendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A2,A1,A3"));
    // The order stays when the filter changes.
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("A"))));
    QCOMPARE(numbers(), QStringLiteral("A2,A1,A3"));
    // The running number column keeps the number order.
    model.sort(ReceiptListModel::ColNumber, Qt::DescendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A1,A2,A3"));
    QCOMPARE(column(model, ReceiptListModel::ColNumber).join(QLatin1Char(',')), QStringLiteral("1,2,3"));
    // A sort column of -1 brings back the default order, newest number first.
    model.sort(-1);
    QCOMPARE(numbers(), QStringLiteral("A3,A2,A1"));
}

void TestReceiptList::largeListReadsPagesLazily()
{
    AppFixture::exec(QStringLiteral("BEGIN"));
    // Receipt Ln holds total n, so row r of the default listing is L(1000 − r): row 0 is L01000
    // with 1000.00, and row 999 is L00001 with 1.00.
    for (int i = 1; i <= 1000; ++i)
        addReceipt(QStringLiteral("L%1").arg(i, 5, 10, QLatin1Char('0')),
                   QStringLiteral("2024-03-10 08:00:00"), {{QStringLiteral("Total"), QString::number(i)}});
    AppFixture::exec(QStringLiteral("COMMIT"));
    ReceiptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(model.setFilter(ReceiptFilter()));
    // Filtering emits a single reset, and the full count of 1000 is known right away; canFetchMore
    // stays false because rows are read on demand inside data() rather than appended through
    // fetchMore.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 1000);
    QVERIFY(!model.canFetchMore({}));
    // Rows far apart, read in no particular order.
    for (int r : {999, 0, 500, 127, 128, 998}) {
        QCOMPARE(model.receiptNO(r), QStringLiteral("L%1").arg(1000 - r, 5, 10, QLatin1Char('0')));
        QCOMPARE(model.data(model.index(r, ReceiptListModel::ColTotal)).toString(),
                 QStringLiteral("%1.00").arg(1000 - r));
        QCOMPARE(model.data(model.index(r, ReceiptListModel::ColNumber)).toInt(), r + 1);
    }
    // The last row has a real ID, while a row one past the end yields an empty number instead of
    // failing.
    QVERIFY(model.receiptId(999) > 0);
    QVERIFY(model.receiptNO(1000).isEmpty());
}

void TestReceiptList::pagingListsEveryReceiptOnce_data()
{
    // A sort column of -1 stands for the default order; month limits the list to February 2024 and
    // is used together with the date sort.
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("month");
    QTest::newRow("newest number") << -1 << int(Qt::AscendingOrder) << false;
    QTest::newRow("number ascending") << int(ReceiptListModel::ColReceiptNO) << int(Qt::AscendingOrder) << false;
    QTest::newRow("total descending") << int(ReceiptListModel::ColTotal) << int(Qt::DescendingOrder) << false;
    QTest::newRow("total ascending") << int(ReceiptListModel::ColTotal) << int(Qt::AscendingOrder) << false;
    QTest::newRow("name ascending") << int(ReceiptListModel::ColStudentName) << int(Qt::AscendingOrder) << false;
    QTest::newRow("name descending") << int(ReceiptListModel::ColStudentName) << int(Qt::DescendingOrder) << false;
    QTest::newRow("date, one month") << int(ReceiptListModel::ColReceiptDate) << int(Qt::DescendingOrder) << true;
    // The phone is stored as text, so here 10 sorts before 2.
    QTest::newRow("phone, no index") << int(ReceiptListModel::ColStudentPhone) << int(Qt::AscendingOrder) << false;
}

void TestReceiptList::pagingListsEveryReceiptOnce()
{
    QFETCH(int, sortColumn);
    QFETCH(int, order);
    QFETCH(bool, month);
    // Many equal names and totals, and a few missing names: ties go by ID.
    AppFixture::exec(QStringLiteral("BEGIN"));
    // Because 37 and 700 share no factor, i*37 % 700 gives each of K0000 to K0699 once but out of
    // insert order: i = 1 gives K0037, i = 19 gives K0003. Months cycle over 01 to 03, and totals,
    // names and phones repeat every 9, 11 and 13 receipts.
    for (int i = 0; i < 700; ++i)
        addReceipt(QStringLiteral("K%1").arg(i * 37 % 700, 4, 10, QLatin1Char('0')),
                   QStringLiteral("2024-%1-10 08:00:00").arg(1 + i % 3, 2, 10, QLatin1Char('0')),
                   {{QStringLiteral("Total"), QString::number(i % 9 * 2.5)},
                    {QStringLiteral("StudentName"), QStringLiteral("学生%1").arg(i % 11)},
                    {QStringLiteral("StudentPhone"), QString::number(i % 13)}});
    // Names are set to NULL on the IDs that are multiples of 50, so the name sorts must also place
    // missing values.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET StudentName = NULL WHERE ID % 50 = 0"));
    AppFixture::exec(QStringLiteral("COMMIT"));

    // For the month case, receipts with i % 3 == 1 fall in February: i = 1, 4 … 697, which is 233
    // rows.
    const ReceiptFilter filter = month ? ReceiptFilter::month(QDate(2024, 2, 1)) : ReceiptFilter();
    // The default order and the running number column both list by number descending, whatever
    // order was asked for.
    const bool numberOrder = sortColumn <= ReceiptListModel::ColNumber;
    const QString key = numberOrder ? QStringLiteral("ReceiptNO") : ReceiptListModel::columnName(sortColumn);
    const QString dir = numberOrder || order == Qt::DescendingOrder ? QStringLiteral("DESC") : QStringLiteral("ASC");
    QSqlQuery q;
    QString error;
    // The expected IDs come from one query with ID as the tie-breaker. SQLite puts NULL first when
    // ascending and last when descending, and the server is told the same through NULLS FIRST or
    // NULLS LAST.
    QVERIFY(runQuery(q,
                     QStringLiteral("SELECT ID FROM tb_ReceiptMain %1 ORDER BY %2 %3%4, ID %3")
                         .arg(month ? QStringLiteral("WHERE ReceiptDate >= :from AND ReceiptDate < :to")
                                    : QString(),
                              key, dir,
                              !lirvane::testing::onServer() ? QString()
                              : dir == QLatin1String("DESC") ? QStringLiteral(" NULLS LAST")
                                                              : QStringLiteral(" NULLS FIRST")),
                     month ? Params{{QStringLiteral("from"), filter.from}, {QStringLiteral("to"), filter.to}}
                           : Params(),
                     &error));
    QList<qint64> expected;
    while (q.next())
        expected.append(q.value(0).toLongLong());

    // Read forwards, backwards from the end, and by jumps: the same receipts in the same
    // places each time.
    for (const char *pattern : {"forwards", "backwards", "jumps"}) {
        ReceiptListModel model;
        // The sort is set before the filter, so the very first listing already uses it.
        model.sort(sortColumn, Qt::SortOrder(order));
        QVERIFY(model.setFilter(filter));
        QCOMPARE(model.rowCount(), int(expected.size()));
        QList<int> rows;
        for (int r = 0; r < model.rowCount(); ++r)
            rows.append(r);
        if (qstrcmp(pattern, "backwards") == 0)
            std::reverse(rows.begin(), rows.end());
        // For the month case 699 % 233 is 0, and jumps such as 450 and 300 lie past the last row
        // and are skipped below.
        if (qstrcmp(pattern, "jumps") == 0)
            rows = {450, 10, 699 % model.rowCount(), 200, 130, 129, 64, 63, 300, 0};
        for (int r : rows) {
            if (r >= model.rowCount())
                continue;
            // Each visited row must hold the receipt ID found at the same place by the reference
            // query.
            if (model.receiptId(r) != expected.at(r))
                QFAIL(qPrintable(QStringLiteral("%1: row %2 holds %3, not %4")
                                     .arg(QString::fromLatin1(pattern))
                                     .arg(r)
                                     .arg(model.receiptId(r))
                                     .arg(expected.at(r))));
        }
    }
}

void TestReceiptList::interruptedSortKeepsTheList()
{
    if (lirvane::testing::onServer())
        QSKIP("a sort is interrupted through SQLite's progress handler");
    AppFixture::exec(QStringLiteral("BEGIN"));
    // Because 7 and 3000 share no factor, i*7 % 3000 gives each QQ value from 0 to 2999 once, so
    // the QQ order differs from the number order and 0 belongs to I00000.
    for (int i = 0; i < 3000; ++i)
        addReceipt(QStringLiteral("I%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("2024-03-10 08:00:00"),
                   {{QStringLiteral("QQ"), QString::number(i * 7 % 3000)}});
    AppFixture::exec(QStringLiteral("COMMIT"));
    ReceiptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.setFilter(ReceiptFilter()));
    int asked = 0;
    // The handler answers true on its first call, so the sort is interrupted at the first check;
    // asked counts the calls.
    model.setInterruptHandler([&asked] { return ++asked >= 1; });
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.sort(ReceiptListModel::ColQQ, Qt::AscendingOrder);
    QVERIFY(asked > 0);
    // After the interruption there is no reset, the sort column stays -1, and row 0 is still the
    // newest number, I02999.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.sortColumn(), -1);
    QCOMPARE(model.receiptNO(0), QStringLiteral("I02999"));
    // Not interrupted, the sort happens.
    model.setInterruptHandler([] { return false; });
    model.sort(ReceiptListModel::ColQQ, Qt::AscendingOrder);
    QCOMPARE(model.sortColumn(), int(ReceiptListModel::ColQQ));
    // Ascending by QQ, the first row holds 0.
    QCOMPARE(model.data(model.index(0, ReceiptListModel::ColQQ)).toString(), QStringLiteral("0"));
}

void TestReceiptList::streamedExportEqualsTheList_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("csv") << QStringLiteral("csv");
    QTest::newRow("html") << QStringLiteral("html");
    // A writer that reads the first thousand rows twice.
    QTest::newRow("docx") << QStringLiteral("docx");
}

void TestReceiptList::streamedExportEqualsTheList()
{
    QFETCH(QString, suffix);
    AppFixture::exec(QStringLiteral("BEGIN"));
    // Names cycle over 学生0 to 学生22, so the search for 学生1 matches 学生1 and 学生10 to 学生19, which are
    // spread over the 1300 receipts.
    for (int i = 0; i < 1300; ++i)
        addReceipt(QStringLiteral("E%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("2024-03-10 08:00:00"),
                   {{QStringLiteral("Total"), QString::number(i % 17 * 1.5)},
                    {QStringLiteral("StudentName"), QStringLiteral("学生%1").arg(i % 23)}});
    AppFixture::exec(QStringLiteral("COMMIT"));
    ReceiptListModel model;
    // Descending total with many ties orders the exported rows, and both exports must follow it
    // exactly.
    model.sort(ReceiptListModel::ColTotal, Qt::DescendingOrder);
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("学生1"))));
    Export::Options options;
    options.title = QStringLiteral("收据记录");
    // The Total column is named as the amount column, so both exports format it the same way.
    options.amountColumns = {ReceiptListModel::ColTotal};
    const QString listed = m_fx->path(QStringLiteral("listed.") + suffix);
    const QString streamed = m_fx->path(QStringLiteral("streamed.") + suffix);
    QString error;
    // The first export reads every row through the list model itself.
    QVERIFY2(Export::exportModel(model, listed, options, &error), qPrintable(error));

    // The stream model is built from the list's filter, sort column, order and row count, with the
    // default headers; start must succeed before rows are read.
    ReceiptStreamModel rows(model.filter(), model.sortColumn(), model.sortOrder(), model.rowCount(),
                            ReceiptListModel::defaultHeaders());
    QVERIFY(rows.start(&error));
    QVERIFY2(Export::exportModel(rows, streamed, options, &error), qPrintable(error));
    // Checking error() after the export catches a read failure inside the stream that the export's
    // own result does not report.
    QVERIFY(rows.error().isEmpty());
    const auto content = [&](const QString &path) -> QByteArray {
        // CSV and HTML are compared byte for byte.
        if (suffix != QLatin1String("docx")) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        // The document part, without the archive's time stamps.
        int code = 0;
        // A DOCX file is a zip archive; only word/document.xml is compared, which leaves out the
        // entry time stamps.
        zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &code);
        if (!archive)
            return QByteArray();
        zip_stat_t stat;
        QByteArray data;
        if (zip_stat(archive, "word/document.xml", 0, &stat) == 0) {
            zip_file_t *file = zip_fopen(archive, "word/document.xml", 0);
            data.resize(qsizetype(stat.size));
            // A missing entry or a short read leaves the data empty, and the size check on the
            // expected content makes an empty result fail.
            if (!file || zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size))
                data.clear();
            if (file)
                zip_fclose(file);
        }
        // The archive is only read, so zip_discard closes it without writing anything back.
        zip_discard(archive);
        return data;
    };
    const QByteArray expected = content(listed);
    // Requiring more than 10000 bytes keeps two empty or failed reads from comparing equal.
    QVERIFY(expected.size() > 10000);
    QCOMPARE(content(streamed), expected);
}

// The test runs with a QCoreApplication and no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestReceiptList)
#include "tst_receiptlist.moc"
