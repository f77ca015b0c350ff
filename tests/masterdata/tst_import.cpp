/*
 * Tests spreadsheet import of students and charge items. Import::plan reads a file or an in-memory
 * Cells table, matches columns by header caption, and sorts the rows into those to add, skipped
 * duplicates, and refusals with a row number and reason, writing nothing. Import::apply then
 * writes the planned rows all together or not at all. Each test gets a fresh AppFixture holding
 * one registered student, E1 "已有", against which duplicates are counted. The files are built in
 * the test: .xlsx through the export library, through openpyxl run by the system Python, or
 * through libxlsxwriter; CSV as UTF-8 or GB18030 bytes; plus an .ods from the fixtures folder.
 */
#include "app/appfixture.h"
#include "core/testsupport.h"
#include "import.h"
#include "masterdata.h"
#include "tableexport.h"

#include <QProcess>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTest>

#include <xlsxwriter.h>

using namespace lirvane;
using namespace Qt::StringLiterals;

// A student with only a number and a name.
inline lirvane::TStudent named(const QString &no, const QString &name)
{
    // Every other field keeps its default.
    lirvane::TStudent s;
    s.StudentNO = no;
    s.StudentName = name;
    return s;
}

namespace {

using Rows = QList<QVariantList>;

// The students' table of good and bad rows, as a clerk's spreadsheet would hold it.
Rows studentRows(const QStringList &header)
{
    // The first element is the header. Data rows (the header counts as row 1): row 2 is good; row
    // 3 has no name and is refused; row 4 has blanks to trim, a quote, and the wildcard letters
    // "%_"; the empty row is ignored; 0012 repeats row 2's pair; E1 is already registered. The
    // phone is a qint64 so the .xlsx holds a number cell.
    return {QVariantList(header.cbegin(), header.cend()),
            {1, u"0012"_s, u"张三"_s, qint64(13800138000), u"一中"_s, u"x"_s},
            {2, u"S2"_s, QString(), QString(), u"二中"_s, QString()},
            {3, u"S3"_s, u" O'Hara "_s, QString(), u"%_"_s, QString()},
            {},
            {4, u"0012"_s, u"张三"_s, QString(), QString(), QString()},
            {5, u"E1"_s, u"已有"_s, QString(), QString(), QString()}};
}

QStringList chineseHeader()
{
    return {u"序号"_s, u"学生编号"_s, u"学生姓名"_s, u"学生电话"_s, u"学校信息"_s, u"其他"_s};
}

QStringList englishHeader()
{
    // Surrounding blanks and letter case differ from the expected captions, yet the columns still
    // match.
    return {u"No."_s, u" student no. "_s, u"Student name"_s, u"Student phone"_s, u"School"_s, u"Other"_s};
}

// An .xlsx written by the export library: numbers as number cells, texts as texts.
void writeXlsx(const QString &path, const Rows &rows)
{
    // The first row becomes the header data. Each later row is stored as EditRole values that keep
    // their QVariant type, so integers become number cells; value(c) gives an invalid variant for
    // short rows, such as the empty one, which leaves empty cells.
    QStandardItemModel model;
    model.setColumnCount(rows.first().size());
    for (int c = 0; c < rows.first().size(); ++c)
        model.setHeaderData(c, Qt::Horizontal, rows.first().at(c));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QList<QStandardItem *> items;
        for (int c = 0; c < rows.first().size(); ++c) {
            auto *item = new QStandardItem;
            item->setData(rows.at(r).value(c), Qt::EditRole);
            items.append(item);
        }
        model.appendRow(items);
    }
    QString error;
    QVERIFY2(Export::exportModel(model, path, Export::Format::Xlsx, {}, &error), qPrintable(error));
}

QByteArray csvText(const Rows &rows)
{
    QString text;
    for (const QVariantList &row : rows) {
        QStringList cells;
        for (const QVariant &v : row) {
            QString s = v.toString();
            if (s.contains(u',') || s.contains(u'"'))
                s = u'"' + s.replace(u"\""_s, u"\"\""_s) + u'"';
            cells.append(s);
        }
        text += cells.join(u',') + u"\r\n"_s;
    }
    return text.toUtf8();
}

// A students' sheet and an items' sheet as other programs write them: numbers, a date and
// a truth value in number, date and boolean cells, texts as inline or shared strings.
// The students' third row holds values no program can read back (an error, a formula
// saved without its result): that row must be refused, not added without them.
const char kOpenpyxl[] = R"(
import sys, datetime, openpyxl
path, kind, streaming = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
wb = openpyxl.Workbook(write_only=streaming)
ws = wb.create_sheet() if streaming else wb.active
if kind == "students":
    ws.append(["学生编号", "学生姓名", "学生电话", "QQ", "上课时间", "上课地点"])
    ws.append([1001, "张三", 13800000001, 12345678, datetime.date(2024, 3, 5), True])
    ws.append([1002, "李四", 2.5, None, datetime.datetime(2024, 3, 5, 18, 30), False])
    ws.append([1003, "王五", "=1+1", "#N/A", None, None])
else:
    ws.append(["助记码", "收费项目", "单价", "备注"])
    ws.append(["A01", "钢琴课", 150, datetime.date(2024, 9, 1)])
    ws.append([7, "书本", 12.5, None])
wb.save(path)
)";

bool writeWithOpenpyxl(const QString &path, const QString &kind, bool streaming, QString *why)
{
    QProcess p;
    // The system's Python, which holds python3-openpyxl.
    p.start(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(kOpenpyxl), path, kind, streaming ? u"1"_s : u"0"_s});
    // A minute at most; a timeout, a crash or a non-zero exit fails, and why gets stderr followed
    // by QProcess's error string.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *why = QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return false;
    }
    return true;
}

bool writeWithXlsxwriter(const QString &path, const QString &kind, bool streaming)
{
    lxw_workbook_options options{};
    options.constant_memory = streaming ? LXW_TRUE : LXW_FALSE; // streaming: every text inline
    const QByteArray file = path.toUtf8();
    // The path goes to the C library as UTF-8 bytes, held alive by file until the workbook is
    // closed.
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm");
    // Row and column indexes count from zero, so row 0 holds the captions.
    auto text = [ws](int r, int c, const char *s) { worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), s, nullptr); };
    auto number = [ws](int r, int c, double v) { worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v, nullptr); };
    if (kind == u"students"_s) {
        const char *head[] = {"学生编号", "学生姓名", "学生电话", "QQ", "上课时间", "上课地点"};
        for (int c = 0; c < 6; ++c)
            text(0, c, head[c]);
        number(1, 0, 1001);
        text(1, 1, "张三");
        // A whole number beyond int range, expected back as "13800000001" with no exponent or
        // ".0".
        number(1, 2, 13800000001.0);
        number(1, 3, 12345678);
        lxw_datetime day = {2024, 3, 5, 0, 0, 0};
        // The date format makes this a date cell, read back as "2024-03-05".
        worksheet_write_datetime(ws, 1, 4, &day, date);
        worksheet_write_boolean(ws, 1, 5, 1, nullptr);
        number(2, 0, 1002);
        text(2, 1, "李四");
        number(2, 2, 2.5);
        lxw_datetime evening = {2024, 3, 5, 18, 30, 0};
        worksheet_write_datetime(ws, 2, 4, &evening, dateTime);
        worksheet_write_boolean(ws, 2, 5, 0, nullptr);
        number(3, 0, 1003);
        text(3, 1, "王五");
        // A formula whose saved result is "#N/A" in the phone column, the unreadable value the
        // refusal names by its caption 学生电话.
        worksheet_write_formula_str(ws, 3, 2, "=NA()", nullptr, "#N/A");
    } else {
        const char *head[] = {"助记码", "收费项目", "单价", "备注"};
        for (int c = 0; c < 4; ++c)
            text(0, c, head[c]);
        text(1, 0, "A01");
        text(1, 1, "钢琴课");
        number(1, 2, 150);
        lxw_datetime day = {2024, 9, 1, 0, 0, 0};
        worksheet_write_datetime(ws, 1, 3, &day, date);
        number(2, 0, 7);
        text(2, 1, "书本");
        number(2, 2, 12.5);
    }
    // Closing writes the file; nothing is on disk before this call.
    return workbook_close(wb) == LXW_NO_ERROR;
}

int count(const QString &table)
{
    // The table name is pasted into the statement; it is only called with fixed names.
    return AppFixture::scalar(u"SELECT count(*) FROM "_s + table).toInt();
}

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts from a fresh fixture with E1 registered, so duplicates against the
        // database can be counted.
        m_fx = std::make_unique<AppFixture>();
        QVERIFY(Students::add(named(u"E1"_s, u"已有"_s)).ok);
    }
    void cleanup() { m_fx.reset(); }

    void students_data();
    void students();
    void itemsFromOds();
    void allOrNone();
    void otherWriters_data();
    void otherWriters();
    void textRulesAndLetterCase();
    void notASpreadsheet_data();
    void notASpreadsheet();

private:
    std::unique_ptr<AppFixture> m_fx;
};

void TestImport::students_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes"); // written as they are; empty: an .xlsx of the rows
    QTest::addColumn<QStringList>("header");

    QTest::newRow("xlsx") << u"students.xlsx"_s << QByteArray() << chineseHeader();
    QTest::newRow("xlsx, English captions") << u"students.xlsx"_s << QByteArray() << englishHeader();
    // The UTF-8 text is built once and re-encoded as GB18030, which covers every GBK character.
    const QByteArray utf8 = csvText(studentRows(chineseHeader()));
    QStringEncoder gbk("GB18030");
    QTest::newRow("GBK csv") << u"students.csv"_s << QByteArray(gbk(QString::fromUtf8(utf8))) << chineseHeader();
    // An upper-case extension and a byte-order mark must both be recognized.
    QTest::newRow("UTF-8 csv with BOM") << u"students.CSV"_s << QByteArray("\xEF\xBB\xBF" + utf8) << chineseHeader();
    QTest::newRow("UTF-8 csv, English") << u"students.csv"_s << csvText(studentRows(englishHeader()))
                                        << englishHeader();
}

void TestImport::students()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, header);
    const QString path = m_fx->path(file);
    if (bytes.isEmpty())
        writeXlsx(path, studentRows(header));
    else
        QVERIFY(testing::writeBytes(path, bytes));

    QString error;
    // On failure the plan is empty and error says why.
    const auto plan = Import::plan(Import::Kind::Students, path, &error);
    QVERIFY2(plan, qPrintable(error));
    QCOMPARE(plan->toAdd(), 2);
    QCOMPARE(plan->skipped, 2); // the same pair twice in the file, and one already registered
    QCOMPARE(plan->refused.size(), 1);
    QCOMPARE(plan->refused.first().row, 3);
    // The reason is whatever Students::check gives for an empty student, the same rule as adding
    // one by hand.
    QCOMPARE(plan->refused.first().reason, Students::check({}));
    QCOMPARE(count(u"tb_Student"_s), 1); // planning writes nothing

    QVERIFY2(Import::apply(*plan, &error), qPrintable(error));
    QCOMPARE(count(u"tb_Student"_s), 3);
    StudentListModel model;
    QVERIFY(model.setSearch(QString()));
    const TStudent o = *model.student(0);
    QCOMPARE(o.StudentNO, u"S3"_s);
    // The name is trimmed but the quote is kept, and "%_" is stored as plain text.
    QCOMPARE(o.StudentName, u"O'Hara"_s);
    QCOMPARE(o.School, u"%_"_s);
    const TStudent z = *model.student(1);
    QCOMPARE(z.StudentNO, u"0012"_s);
    QCOMPARE(z.StudentName, u"张三"_s);
    // The number cell comes back as all its digits.
    QCOMPARE(z.StudentPhone, u"13800138000"_s);
    QCOMPARE(z.School, u"一中"_s);

    // The same file again adds nothing.
    const auto again = Import::plan(Import::Kind::Students, path, &error);
    QCOMPARE(again->toAdd(), 0);
    // Four skipped: the two rows now added, the repeat of 0012, and E1; the nameless row is still
    // refused.
    QCOMPARE(again->skipped, 4);
}

void TestImport::itemsFromOds()
{
    QString error;
    // The .ods is found under the folder named by LIRVANE_SOURCE_DIR.
    const auto plan = Import::plan(Import::Kind::Products,
                                   qEnvironmentVariable("LIRVANE_SOURCE_DIR") + u"/tests/fixtures/items.ods"_s, &error);
    QVERIFY2(plan, qPrintable(error));
    QList<int> rows;
    for (const Import::Refusal &r : plan->refused)
        rows.append(r.row);
    QCOMPARE(rows, (QList<int>{3, 5, 6})); // "abc", -5, no name
    // The first refusal quotes the unreadable price "abc".
    QVERIFY(plan->refused.at(0).reason.contains(u"abc"_s));
    QVERIFY(Import::apply(*plan, &error));
    const QList<TProduct> items = Products::list();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(1).ProductName, u"钢琴课"_s);
    // Prices are stored with two decimals.
    QCOMPARE(items.at(1).Price, u"25.50"_s);
    QCOMPARE(items.at(0).Code, u"A05"_s);
    QCOMPARE(items.at(0).Remark, u"2024-09-01"_s); // a date cell
}

void TestImport::allOrNone()
{
    // A row the database refuses while writing takes every other row back with it.
    if (testing::onServer()) {
        AppFixture::exec(u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "IF new.StudentName = '坏' THEN RAISE EXCEPTION 'refused'; END IF; RETURN new; END $$"_s);
        AppFixture::exec(u"CREATE TRIGGER refuse BEFORE INSERT ON tb_Student FOR EACH ROW EXECUTE FUNCTION refuse()"_s);
    } else {
        AppFixture::exec(u"CREATE TRIGGER refuse BEFORE INSERT ON tb_Student WHEN new.StudentName = '坏' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    }
    // The first row is the header; only the name column is given.
    Import::Cells cells = {{u"学生姓名"_s}, {u"甲"_s}, {u"乙"_s}, {u"坏"_s}, {u"丙"_s}};
    QString error;
    const auto plan = Import::plan(Import::Kind::Students, cells, &error);
    QVERIFY(plan);
    // The plan has nothing against 坏; only the database refuses it while writing.
    QCOMPARE(plan->toAdd(), 4);
    QVERIFY(!Import::apply(*plan, &error));
    // The error names the refused row's value.
    QVERIFY(error.contains(u"坏"_s));
    // Only E1 remains: 甲 and 乙, written before 坏, were taken back.
    QCOMPARE(count(u"tb_Student"_s), 1);
    // The database is usable afterwards.
    QVERIFY(Students::add(named(QString(), u"丁"_s)).ok);
}

void TestImport::otherWriters_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<bool>("streaming");
    QTest::newRow("openpyxl, inline strings") << u"openpyxl"_s << false;
    QTest::newRow("openpyxl write-only") << u"openpyxl"_s << true;
    QTest::newRow("libxlsxwriter, shared strings") << u"xlsxwriter"_s << false;
    QTest::newRow("libxlsxwriter streaming, inline strings") << u"xlsxwriter"_s << true;
}

void TestImport::otherWriters()
{
    QFETCH(QString, writer);
    QFETCH(bool, streaming);
    const QString students = m_fx->path(u"students.xlsx"_s);
    const QString items = m_fx->path(u"items.xlsx"_s);
    QString why;
    // Both files are written by the chosen writer.
    for (const auto &[path, kind] : {std::pair{students, u"students"_s}, std::pair{items, u"items"_s}}) {
        if (writer == u"openpyxl"_s)
            QVERIFY2(writeWithOpenpyxl(path, kind, streaming, &why), qPrintable(why));
        else
            QVERIFY(writeWithXlsxwriter(path, kind, streaming));
    }

    QString error;
    const auto plan = Import::plan(Import::Kind::Students, students, &error);
    QVERIFY2(plan, qPrintable(error));
    // 张三 and 李四 are added; 王五 is refused.
    QCOMPARE(plan->toAdd(), 2);
    // The row with values nobody can read is refused, naming the cell's column.
    QCOMPARE(plan->refused.size(), 1);
    // The third data row, counting the header as row 1.
    QCOMPARE(plan->refused.first().row, 4);
    QVERIFY2(plan->refused.first().reason.contains(u"学生电话"_s), qPrintable(plan->refused.first().reason));
    QVERIFY(Import::apply(*plan, &error));
    StudentListModel model;
    QVERIFY(model.setSearch(u"张三"_s));
    const TStudent z = *model.student(0);
    // A whole number cell comes back as "1001", not "1001.0".
    QCOMPARE(z.StudentNO, u"1001"_s);
    QCOMPARE(z.StudentPhone, u"13800000001"_s);
    QCOMPARE(z.QQ, u"12345678"_s);
    QCOMPARE(z.Classtime, u"2024-03-05"_s);
    // Boolean cells come back as TRUE or FALSE.
    QCOMPARE(z.Classroom, u"TRUE"_s);
    QVERIFY(model.setSearch(u"李四"_s));
    const TStudent l = *model.student(0);
    QCOMPARE(l.StudentNO, u"1002"_s);
    QCOMPARE(l.StudentPhone, u"2.5"_s);
    // A date with a time comes back as yyyy-MM-dd hh:mm:ss, a plain date as yyyy-MM-dd.
    QCOMPARE(l.Classtime, u"2024-03-05 18:30:00"_s);
    QCOMPARE(l.Classroom, u"FALSE"_s);

    const auto itemPlan = Import::plan(Import::Kind::Products, items, &error);
    QVERIFY2(itemPlan, qPrintable(error));
    QVERIFY2(itemPlan->refused.isEmpty(), qPrintable(itemPlan->summary()));
    QVERIFY(Import::apply(*itemPlan, &error));
    const QList<TProduct> stored = Products::list();
    QCOMPARE(stored.size(), 2);
    // The list order is not relied on here; the two items are picked by name.
    const TProduct piano = stored.at(0).ProductName == u"钢琴课"_s ? stored.at(0) : stored.at(1);
    const TProduct book = stored.at(0).ProductName == u"钢琴课"_s ? stored.at(1) : stored.at(0);
    QCOMPARE(piano.Code, u"A01"_s);
    QCOMPARE(piano.Price, u"150.00"_s);
    QCOMPARE(piano.Remark, u"2024-09-01"_s);
    // A number in the code column is stored as the text "7".
    QCOMPARE(book.Code, u"7"_s);
    QCOMPARE(book.Price, u"12.50"_s);
}

void TestImport::textRulesAndLetterCase()
{
    // Rows shorter than the header leave the address empty.
    const Import::Cells cells = {{u"学生编号"_s, u"学生姓名"_s, u"现在住址"_s},
                                 {u"e1"_s, u"已有"_s}, // registered as E1
                                 {u"S5"_s, u"王\t五"_s},
                                 {u"S6"_s, u"赵六"_s, u"人民路\n1 号"_s},
                                 {u"s7"_s, u"孙七"_s},
                                 {u"S7"_s, u"孙七"_s}};
    QString error;
    const auto plan = Import::plan(Import::Kind::Students, cells, &error);
    QVERIFY2(plan, qPrintable(error));
    // s7 is added. e1 is skipped as E1, and S7 as a repeat of s7 in the same file, since numbers
    // match in any letter case. S5 (a tab in the name, row 3) and S6 (a line break in the address,
    // row 4) are refused.
    QCOMPARE(plan->toAdd(), 1);
    QCOMPARE(plan->skipped, 2);
    QCOMPARE(plan->refused.size(), 2);
    QCOMPARE(plan->refused.at(0).row, 3);
    // The reason names the column's caption.
    QCOMPARE(plan->refused.at(0).reason, u"学生姓名含有换行符或其他控制字符。"_s);
    QCOMPARE(plan->refused.at(1).row, 4);
    QCOMPARE(plan->refused.at(1).reason, u"现在住址含有换行符或其他控制字符。"_s);
    QVERIFY(Import::apply(*plan, &error));
    // E1 plus s7.
    QCOMPARE(count(u"tb_Student"_s), 2);

    // A carriage return in a name and a control character in a remark are refused as well; only A3
    // is added.
    const Import::Cells items = {{u"助记码"_s, u"收费项目"_s, u"单价"_s, u"备注"_s},
                                 {u"A1"_s, u"钢\r琴课"_s, u"10"_s},
                                 {u"A2"_s, u"画画课"_s, u"10"_s, u"寒假\x07"_s},
                                 {u"A3"_s, u"舞蹈课"_s, u"10"_s}};
    const auto itemPlan = Import::plan(Import::Kind::Products, items, &error);
    QVERIFY2(itemPlan, qPrintable(error));
    QCOMPARE(itemPlan->toAdd(), 1);
    QCOMPARE(itemPlan->refused.size(), 2);
    QCOMPARE(itemPlan->refused.at(0).reason, u"收费项目含有换行符或其他控制字符。"_s);
    QCOMPARE(itemPlan->refused.at(1).reason, u"备注含有换行符或其他控制字符。"_s);
}

void TestImport::notASpreadsheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    // The content decides, not the extension.
    QTest::newRow("text named xlsx") << u"a.xlsx"_s << QByteArray("学生姓名\n张三\n");
    // The zip signature followed by garbage, so no workbook can be found inside.
    QTest::newRow("zip without a workbook") << u"a.ods"_s << QByteArray("PK\x03\x04garbage", 11);
    // The length is passed because the bytes begin with NULs, which would otherwise end the array
    // at once: 4 bytes plus 12 for the four letters in UTF-8 make 16.
    QTest::newRow("binary named csv") << u"a.csv"_s << QByteArray("\x00\x01\x02\x03学生姓名", 16);
    QTest::newRow("empty csv") << u"a.csv"_s << QByteArray();
    // Readable CSV, but without the name column.
    QTest::newRow("no name column") << u"a.csv"_s << QByteArray("学生编号,学校信息\nS1,一中\n");
    // Nothing is written, so the file does not exist.
    QTest::newRow("missing file") << u"missing.xlsx"_s << QByteArray();
}

void TestImport::notASpreadsheet()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    const QString path = m_fx->path(file);
    if (!file.startsWith(u"missing"_s))
        QVERIFY(testing::writeBytes(path, bytes));
    QString error;
    QVERIFY(!Import::plan(Import::Kind::Students, path, &error));
    QVERIFY(!error.isEmpty());
    // A failed plan writes nothing: only E1 remains.
    QCOMPARE(count(u"tb_Student"_s), 1);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
