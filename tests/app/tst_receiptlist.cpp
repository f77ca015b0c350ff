// The receipt list model of the core: filters, search, order and lazily read rows, on a
// real database.
#include "appfixture.h"
#include "receiptlist.h"
#include "schema.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace lirvane;

Q_DECLARE_METATYPE(lirvane::ReceiptFilter)

namespace {

void addReceipt(const QString &number, const QString &date, const QVariantMap &fields = {})
{
    AppFixture::addReceipt(number, date, fields);
}

QStringList column(const ReceiptListModel &model, int c)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.data(model.index(r, c)).toString());
    return out;
}

} // namespace

class TestReceiptList : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void headersAndCells();
    void filterBounds_data();
    void filterBounds();
    void search_data();
    void search();
    void searchFollowsChanges();
    void searchIndexFilledByMigration();
    void sortByColumn();
    void largeListReadsPagesLazily();

private:
    std::unique_ptr<AppFixture> m_fx;
};

void TestReceiptList::headersAndCells()
{
    addReceipt(QStringLiteral("A0001"), QStringLiteral("2024-03-10 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("1234.50")},
                {QStringLiteral("StudentName"), QStringLiteral("张三")},
                {QStringLiteral("Remark"), QStringLiteral("分期")},
                {QStringLiteral("Cashier"), QStringLiteral("钱出纳")}});
    addReceipt(QStringLiteral("A0003"), QStringLiteral("2024-03-09 08:00:00"),
               {{QStringLiteral("Total"), QStringLiteral("9")}});
    addReceipt(QStringLiteral("A0002"), QStringLiteral("2024-03-11 08:00:00"));

    ReceiptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.columnCount(), 25);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(model.headerData(24, Qt::Horizontal).toString(), QStringLiteral("收据备注"));
    QSignalSpy headerChanged(&model, &QAbstractItemModel::headerDataChanged);
    QVERIFY(model.setHeaderData(5, Qt::Horizontal, QStringLiteral("Name")));
    QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(headerChanged.count(), 1);

    QString error;
    QVERIFY2(model.setFilter(ReceiptFilter(), &error), qPrintable(error));
    // Newest number first; the running number follows the rows as listed.
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO),
             (QStringList{QStringLiteral("A0003"), QStringLiteral("A0002"), QStringLiteral("A0001")}));
    QCOMPARE(column(model, ReceiptListModel::ColNumber),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).typeId(), int(QMetaType::Int));
    QCOMPARE(column(model, ReceiptListModel::ColTotal),
             (QStringList{QStringLiteral("9.00"), QStringLiteral("0.00"), QStringLiteral("1234.50")}));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColTotal), ReceiptListModel::SortRole).toLongLong(),
             123450);
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColReceiptDate)).toString(),
             QStringLiteral("2024-03-10 08:00:00"));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColStudentName)).toString(), QStringLiteral("张三"));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColCashier)).toString(), QStringLiteral("钱出纳"));
    QCOMPARE(model.data(model.index(2, ReceiptListModel::ColRemark)).toString(), QStringLiteral("分期"));
    QCOMPARE(model.receiptNO(2), QStringLiteral("A0001"));
    QCOMPARE(model.data(model.index(0, ReceiptListModel::ColTotal), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(model.data(model.index(0, ReceiptListModel::ColStudentName), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignCenter));
}

void TestReceiptList::filterBounds_data()
{
    QTest::addColumn<ReceiptFilter>("filter");
    QTest::addColumn<QStringList>("listed");

    // Every case lists from the same stored dates.
    QTest::newRow("day") << ReceiptFilter::forIndex(1, QDate(2024, 2, 28))
                         << QStringList{QStringLiteral("2024-02-28 23:59:59"),
                                        QStringLiteral("2024-02-28 00:00:00")};
    QTest::newRow("leap February") << ReceiptFilter::forIndex(2, QDate(2024, 2, 10))
                                   << QStringList{QStringLiteral("2024-02-29 23:59:59"),
                                                  QStringLiteral("2024-02-29 00:00:00"),
                                                  QStringLiteral("2024-02-28 23:59:59"),
                                                  QStringLiteral("2024-02-28 00:00:00"),
                                                  QStringLiteral("2024-02-01 00:00:00")};
    QTest::newRow("leap day") << ReceiptFilter::day(QDate(2024, 2, 29))
                              << QStringList{QStringLiteral("2024-02-29 23:59:59"),
                                             QStringLiteral("2024-02-29 00:00:00")};
    QTest::newRow("February of 2023")
        << ReceiptFilter::month(QDate(2023, 2, 28)) << QStringList{QStringLiteral("2023-02-28 23:59:59")};
    QTest::newRow("December") << ReceiptFilter::month(QDate(2024, 12, 31))
                              << QStringList{QStringLiteral("2024-12-31 23:59:59")};
    QTest::newRow("days, both whole")
        << *ReceiptFilter::days(QDate(2024, 2, 29), QDate(2024, 3, 1))
        << QStringList{QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-02-29 23:59:59"),
                       QStringLiteral("2024-02-29 00:00:00")};
    QTest::newRow("all") << ReceiptFilter::forIndex(0, QDate(2024, 2, 10)) << QStringList();
    QTest::newRow("no valid choice") << ReceiptFilter::forIndex(7, QDate(2024, 2, 10)) << QStringList();
}

void TestReceiptList::filterBounds()
{
    QFETCH(ReceiptFilter, filter);
    QFETCH(QStringList, listed);
    const QStringList dates = {QStringLiteral("2023-02-28 23:59:59"), QStringLiteral("2023-03-01 00:00:00"),
                               QStringLiteral("2024-01-31 23:59:59"), QStringLiteral("2024-02-01 00:00:00"),
                               QStringLiteral("2024-02-28 00:00:00"), QStringLiteral("2024-02-28 23:59:59"),
                               QStringLiteral("2024-02-29 00:00:00"), QStringLiteral("2024-02-29 23:59:59"),
                               QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-12-31 23:59:59"),
                               QStringLiteral("2025-01-01 00:00:00")};
    // Numbered in date order, so newest number first is newest date first.
    for (int i = 0; i < dates.size(); ++i)
        addReceipt(QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), dates.at(i));
    if (listed.isEmpty()) {
        listed = dates;
        std::reverse(listed.begin(), listed.end());
    }
    ReceiptListModel model;
    QVERIFY(model.setFilter(filter));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptDate), listed);
    QCOMPARE(model.filter(), filter);
}

void TestReceiptList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("phone digits") << QStringLiteral("138")
                                  << QStringList{QStringLiteral("P05"), QStringLiteral("P04"),
                                                 QStringLiteral("P03"), QStringLiteral("P02"),
                                                 QStringLiteral("P01")};
    QTest::newRow("a quote") << QStringLiteral("'") << QStringList{QStringLiteral("P06")};
    QTest::newRow("name with a quote") << QStringLiteral("O'Brien") << QStringList{QStringLiteral("P06")};
    QTest::newRow("percent is no wildcard") << QStringLiteral("50%") << QStringList{QStringLiteral("P07")};
    QTest::newRow("underscore is no wildcard") << QStringLiteral("a_b") << QStringList{QStringLiteral("P07")};
    QTest::newRow("backslash") << QStringLiteral("\\x") << QStringList{QStringLiteral("P07")};
    QTest::newRow("letters without case") << QStringLiteral("WX_abc") << QStringList{QStringLiteral("P06")};
    QTest::newRow("Chinese") << QStringLiteral("朝阳") << QStringList{QStringLiteral("P03")};
    QTest::newRow("date text") << QStringLiteral("2024-05") << QStringList{QStringLiteral("P02")};
    QTest::newRow("not across two columns") << QStringLiteral("9张三") << QStringList();
    QTest::newRow("separator searched column by column")
        << QStringLiteral("b") + QChar(0x1f) << QStringList{QStringLiteral("P07")};
    QTest::newRow("remark not searched") << QStringLiteral("仅备注") << QStringList();
    QTest::newRow("total not searched") << QStringLiteral("777.00") << QStringList();
    QTest::newRow("empty lists all") << QString()
                                     << QStringList{QStringLiteral("P07"), QStringLiteral("P06"),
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
    addReceipt(QStringLiteral("P00"), date,
               {{QStringLiteral("Remark"), QStringLiteral("仅备注 138")},
                {QStringLiteral("Total"), QStringLiteral("777.00")},
                {QStringLiteral("StudentNO"), QStringLiteral("S9")},
                {QStringLiteral("StudentName"), QStringLiteral("张三")}});
    addReceipt(QStringLiteral("P01"), date, {{s, QStringLiteral("13800001111")}});
    addReceipt(QStringLiteral("P02"), QStringLiteral("2024-05-01 13:08:00"),
               {{QStringLiteral("Cashier"), QStringLiteral("A138")}});
    addReceipt(QStringLiteral("P03"), date, {{QStringLiteral("Address"), QStringLiteral("朝阳区138号")}});
    addReceipt(QStringLiteral("P04"), date, {{QStringLiteral("Classroom"), QStringLiteral("1138")}});
    addReceipt(QStringLiteral("P05138"), date);
    AppFixture::exec(
        QStringLiteral("UPDATE tb_ReceiptMain SET ReceiptNO = 'P05' WHERE ReceiptNO = 'P05138'"));
    addReceipt(QStringLiteral("P06"), date,
               {{QStringLiteral("StudentName"), QStringLiteral("O'Brien")},
                {QStringLiteral("Weixin"), QStringLiteral("wx_ABC")}});
    addReceipt(QStringLiteral("P07"), date,
               {{QStringLiteral("Major"), QStringLiteral("50% a_b \\x")},
                {QStringLiteral("Email"), QStringLiteral("ab") + QChar(0x1f) + QStringLiteral("q")}});
    // P05's number no longer holds 138: an edit in place is followed. Its address does.
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET Address = 'x138' WHERE ReceiptNO = 'P05'"));

    ReceiptListModel model;
    QString error;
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
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("旧名"))));
    QCOMPARE(model.rowCount(), 2);
    AppFixture::exec(QStringLiteral("UPDATE tb_ReceiptMain SET StudentName = '新名' WHERE ReceiptNO = 'A1'"));
    AppFixture::exec(QStringLiteral("DELETE FROM tb_ReceiptMain WHERE ReceiptNO = 'A2'"));
    // A row deleted after the listing stays as an empty line until the next listing.
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.receiptNO(0).isEmpty());
    QVERIFY(model.refresh());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("新名"))));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO), QStringList{QStringLiteral("A1")});
    QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptSearch")).toInt(), 1);
}

void TestReceiptList::searchIndexFilledByMigration()
{
    // A database of the first schema version, without the search table, with receipts.
    addReceipt(QStringLiteral("OLD1"), QStringLiteral("2024-03-10 08:00:00"),
               {{QStringLiteral("QQ"), QStringLiteral("55501")}});
    for (const char *sql :
         {"DROP TRIGGER tr_ReceiptMain_SearchInsert", "DROP TRIGGER tr_ReceiptMain_SearchUpdate",
          "DROP TRIGGER tr_ReceiptMain_SearchDelete", "DROP TABLE tb_ReceiptSearch",
          "PRAGMA user_version = 1"})
        AppFixture::exec(QString::fromLatin1(sql));
    const QString path = Database::instance().filePath();
    QString error;
    QVERIFY2(Database::instance().openSQLite(path, &error), qPrintable(error));
    QCOMPARE(Schema::storedVersion(), Schema::currentVersion());
    ReceiptListModel model;
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("555"))));
    QCOMPARE(column(model, ReceiptListModel::ColReceiptNO), QStringList{QStringLiteral("OLD1")});
}

void TestReceiptList::sortByColumn()
{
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
    QCOMPARE(numbers(), QStringLiteral("A3,A2,A1"));

    // The total compares as a number: 9.50 < 10.00 < 100.00.
    model.sort(ReceiptListModel::ColTotal, Qt::AscendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A2,A1,A3"));
    model.sort(ReceiptListModel::ColTotal, Qt::DescendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A3,A1,A2"));
    model.sort(ReceiptListModel::ColStudentName, Qt::AscendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A3,A1,A2"));
    model.sort(ReceiptListModel::ColReceiptDate, Qt::DescendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A2,A1,A3"));
    // The order stays when the filter changes.
    QVERIFY(model.setFilter(ReceiptFilter::containing(QStringLiteral("A"))));
    QCOMPARE(numbers(), QStringLiteral("A2,A1,A3"));
    // The running number column keeps the number order.
    model.sort(ReceiptListModel::ColNumber, Qt::DescendingOrder);
    QCOMPARE(numbers(), QStringLiteral("A1,A2,A3"));
    QCOMPARE(column(model, ReceiptListModel::ColNumber).join(QLatin1Char(',')), QStringLiteral("1,2,3"));
    model.sort(-1);
    QCOMPARE(numbers(), QStringLiteral("A3,A2,A1"));
}

void TestReceiptList::largeListReadsPagesLazily()
{
    AppFixture::exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 1000; ++i)
        addReceipt(QStringLiteral("L%1").arg(i, 5, 10, QLatin1Char('0')),
                   QStringLiteral("2024-03-10 08:00:00"), {{QStringLiteral("Total"), QString::number(i)}});
    AppFixture::exec(QStringLiteral("COMMIT"));
    ReceiptListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(model.setFilter(ReceiptFilter()));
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
    QVERIFY(model.receiptId(999) > 0);
    QVERIFY(model.receiptNO(1000).isEmpty());
}

QTEST_GUILESS_MAIN(TestReceiptList)
#include "tst_receiptlist.moc"
