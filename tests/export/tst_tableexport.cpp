/*
 * Tests the table export across its four formats (xlsx, docx, html, csv) against one small model
 * viewed through a sorting proxy. The xlsx file is read back by a python3 script using openpyxl,
 * the docx file is opened with libzip, and the html and csv files are read as raw bytes.
 * File-level cases run in their own temporary folders and check that a failed, refused or
 * cancelled export leaves the folder as it was. The helpers in the anonymous namespace build
 * cells, read files and pull cell text out of XML.
 */
#include "tableexport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace lirvane;

namespace {

using Rows = QList<QStringList>;

// Bytes every csv output is expected to start with, ahead of the header row, as compared in csv(),
// csvField() and replacesExisting().
const QByteArray kBom("\xEF\xBB\xBF");

// Stores the value under EditRole; QStandardItem keeps DisplayRole and EditRole in one slot, so
// the exporter sees the same value whichever role it asks for.
QStandardItem *item(const QVariant &value)
{
    auto *cell = new QStandardItem;
    cell->setData(value, Qt::EditRole);
    return cell;
}

// A model that hands out its rows in pieces, as QSqlQueryModel does.
class LazyModel : public QAbstractTableModel
{
public:
    // The model starts with no rows; only the fetchMore() calls add rows, up to m_total, so an
    // export that reads rowCount() once sees none of them.
    explicit LazyModel(int total)
        : m_total(total)
    {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_loaded;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Each cell holds its own row number, so in a one-column export line N+1 must read N.
        // fetchesAllRows() checks this.
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(index.row()) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("序号")) : QVariant();
    }
    bool canFetchMore(const QModelIndex &parent) const override
    {
        return !parent.isValid() && m_loaded < m_total;
    }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid())
            return;
        // Rows arrive 256 at a time. For 600 rows that is 256, then 512, then 600, so the export
        // must call fetchMore() three times.
        const int next = std::min(m_total, m_loaded + 256);
        beginInsertRows({}, m_loaded, next - 1);
        m_loaded = next;
        endInsertRows();
    }

private:
    // The number of rows the model can give in all; m_loaded is how many it has handed out so far.
    int m_total;
    int m_loaded = 0;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An empty array stands for both an empty file and a file that could not be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // The write only counts as done if every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QStringList folderEntries(const QString &dir)
{
    // Hidden and system entries are listed too, so a temporary file an export leaves behind still
    // shows up when the folder lists are compared.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                               | QDir::NoDotAndDotDot);
}

QByteArray zipEntry(zip_t *archive, const char *name)
{
    zip_stat_t stat;
    // Returns an empty array when the entry is missing, cannot be opened or reads short; the docx
    // test treats an empty part as a failure.
    if (zip_stat(archive, name, 0, &stat) != 0)
        return {};
    zip_file_t *file = zip_fopen(archive, name, 0);
    if (!file)
        return {};
    QByteArray data(qsizetype(stat.size), '\0');
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    return read == zip_int64_t(stat.size) ? data : QByteArray();
}

// Text of the elements `cell` grouped by the elements `row`; in .docx a <w:br/> inside a
// cell reads as a line break. Fails the test on malformed XML.
Rows tableCells(const QByteArray &xml, QStringView row, QStringView cell, QString *error)
{
    Rows rows;
    QXmlStreamReader reader(xml);
    bool inCell = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // Cells found before the first row element are dropped by the !rows.isEmpty() guard,
            // so the title paragraph outside the table does not turn into a cell.
            if (reader.qualifiedName() == row)
                rows.append(QStringList());
            else if (reader.qualifiedName() == cell && !rows.isEmpty()) {
                // inCell stays set through nested elements such as w:r, and only the end of the
                // cell element clears it, so text in runs inside a w:tc is joined into one string.
                rows.last().append(QString());
                inCell = true;
            } else if (reader.qualifiedName() == u"w:br" && inCell)
                rows.last().last() += u'\n';
        } else if (reader.isEndElement() && reader.qualifiedName() == cell) {
            inCell = false;
        } else if (reader.isCharacters() && inCell) {
            rows.last().last() += reader.text();
        }
    }
    // The error is only written on failure and is never cleared, so callers pass a string that is
    // empty beforehand.
    if (reader.hasError())
        *error = reader.errorString() + QStringLiteral(" at line ")
                 + QString::number(reader.lineNumber());
    return rows;
}

bool xmlParses(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    // Only checks that the XML is well-formed.
    return !reader.hasError();
}

} // namespace

// The shared fixtures are built once in initTestCase(). Cases that write over or into existing
// files use their own QTemporaryDir, so one case's leftovers cannot show up in another's folder
// listing.
class TestTableExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void formatForPath_data();
    void formatForPath();

    void xlsx();
    void docx();
    void html();
    void csv();
    void csvField_data();
    void csvField();
    void fetchesAllRows();

    void replacesExisting_data();
    void replacesExisting();
    void refused_data();
    void refused();
    void failedWriteKeepsExisting_data();
    void failedWriteKeepsExisting();
    void cancelledLeavesNoFile_data();
    void cancelledLeavesNoFile();

private:
    Export::Options options() const;
    // The rows the sorted proxy shows, as text formats write them (column 隐藏 skipped).
    static Rows expectedRows();

    // Holds the export files of xlsx(), docx(), html(), csv(), csvField() and fetchesAllRows().
    QTemporaryDir m_dir;
    QStandardItemModel m_source;
    // All the format tests export this proxy and not m_source, so a correct file has to follow the
    // proxy's row order.
    QSortFilterProxyModel m_sorted;
};

void TestTableExport::initTestCase()
{
    // Each row tests a case: leading zeros, a comma, quotes with markup, a formula, a line break,
    // an amount given as text, as a double and as a non-number.
    QVERIFY(m_dir.isValid());
    m_source.setHorizontalHeaderLabels({QStringLiteral("学号"), QStringLiteral("姓名"),
                                        QStringLiteral("备注"), QStringLiteral("金额"),
                                        QStringLiteral("数量"), QStringLiteral("隐藏")});
    m_source.appendRow({item(QStringLiteral("0013800")), item(QStringLiteral("张三")),
                        item(QStringLiteral("He said \"hi\" & <b>ok</b>")),
                        item(QStringLiteral("1234.5")), item(3), item(QStringLiteral("x"))});
    m_source.appendRow({item(QStringLiteral("0021")), item(QStringLiteral("欧阳娜娜, 王五")),
                        item(QStringLiteral("=SUM(A1:A2)")), item(99.9), item(12),
                        item(QStringLiteral("y"))});
    m_source.appendRow({item(QStringLiteral("13800138000")), item(QStringLiteral("Ann")),
                        item(QStringLiteral("第一行\n第二行")), item(QStringLiteral("免费")),
                        item(7), item(QStringLiteral("z"))});
    // Sorting on column 4 (数量) in descending order turns the quantities 3, 12 and 7 into 12, 7 and
    // 3, which is the order expectedRows() lists.
    m_sorted.setSourceModel(&m_source);
    m_sorted.sort(4, Qt::DescendingOrder);
}

Export::Options TestTableExport::options() const
{
    Export::Options o;
    // The title has & and < so html and docx must escape it. The sheet name has brackets, which
    // the xlsx test expects to come back as underscores: 收据_2017_.
    o.title = QStringLiteral("收据记录 & <统计>");
    o.sheetName = QStringLiteral("收据[2017]");
    // Column 3 (金额) is formatted as an amount with two decimals. Column 5 (隐藏) is left out of
    // every format.
    o.amountColumns = {3};
    o.skipColumns = {5};
    return o;
}

Rows TestTableExport::expectedRows()
{
    // The amounts appear as 99.90 and 1234.50 because amountColumns formats them, while 免费 is not
    // a number and is kept as it is.
    return {
        {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("备注"),
         QStringLiteral("金额"), QStringLiteral("数量")},
        {QStringLiteral("0021"), QStringLiteral("欧阳娜娜, 王五"), QStringLiteral("=SUM(A1:A2)"),
         QStringLiteral("99.90"), QStringLiteral("12")},
        {QStringLiteral("13800138000"), QStringLiteral("Ann"), QStringLiteral("第一行\n第二行"),
         QStringLiteral("免费"), QStringLiteral("7")},
        {QStringLiteral("0013800"), QStringLiteral("张三"),
         QStringLiteral("He said \"hi\" & <b>ok</b>"), QStringLiteral("1234.50"),
         QStringLiteral("3")},
    };
}

void TestTableExport::formatForPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format"); // -1: none

    // The suffix is matched regardless of case, as the B.XLSX, c.Docx and d.HTM rows show.
    QTest::newRow("xlsx") << QStringLiteral("/a/b.xlsx") << int(Export::Format::Xlsx);
    QTest::newRow("upper case") << QStringLiteral("B.XLSX") << int(Export::Format::Xlsx);
    QTest::newRow("docx") << QStringLiteral("c.Docx") << int(Export::Format::Docx);
    QTest::newRow("html") << QStringLiteral("d.html") << int(Export::Format::Html);
    QTest::newRow("htm") << QStringLiteral("d.HTM") << int(Export::Format::Html);
    QTest::newRow("csv") << QStringLiteral("收据.csv") << int(Export::Format::Csv);
    QTest::newRow("other") << QStringLiteral("e.pdf") << -1;
    // A bare name equal to an extension has no dot, so it yields no format.
    QTest::newRow("none") << QStringLiteral("xlsx") << -1;
    // The dot sits in a folder name and the file itself has no suffix, so no format is found.
    QTest::newRow("folder with dot") << QStringLiteral("/tmp/x.xlsx/file") << -1;
}

void TestTableExport::formatForPath()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    const auto found = Export::formatForPath(path);
    // A missing result is mapped to -1 so that it compares against the -1 rows of the data table.
    QCOMPARE(found ? int(*found) : -1, format);
}

void TestTableExport::xlsx()
{
    const QString path = m_dir.filePath(QStringLiteral("receipts.xlsx"));
    QString error;
    QVERIFY2(Export::exportModel(m_sorted, path, options(), &error), qPrintable(error));

    // For each cell the script dumps the value (v), openpyxl's data type (t: s for string, n for
    // number), the number format (f) and whether the font is bold (b), plus the sheet title, the
    // document title and the column widths, as JSON on stdout.
    static const char script[] = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(json.dumps({
    "sheet": ws.title,
    "title": wb.properties.title,
    "rows": [[{"v": c.value, "t": c.data_type, "f": c.number_format, "b": bool(c.font.b)}
              for c in row] for row in ws.iter_rows()],
    "widths": {k: d.width for k, d in ws.column_dimensions.items()},
}, ensure_ascii=False))
)";
    QProcess python;
    // The path comes in as sys.argv[1]; python3 -c puts the script in argv[0], which is why the
    // file is not argv[2].
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    QVERIFY2(python.waitForFinished(60000), "python3 did not finish");
    QVERIFY2(python.exitCode() == 0,
             qPrintable(QStringLiteral("python3 with openpyxl (python3-openpyxl) failed: ")
                        + QString::fromUtf8(python.readAllStandardError())));
    const QJsonObject book = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    // The brackets of 收据[2017] come back as underscores in the sheet name.
    QCOMPARE(book[u"sheet"].toString(), QStringLiteral("收据_2017_"));
    QCOMPARE(book[u"title"].toString(), options().title);

    const QJsonArray rows = book[u"rows"].toArray();
    const Rows expected = expectedRows();
    QCOMPARE(rows.size(), expected.size());
    const QJsonArray header = rows[0].toArray();
    QCOMPARE(header.size(), expected[0].size());
    for (int c = 0; c < header.size(); ++c) {
        QCOMPARE(header[c][u"v"].toString(), expected[0][c]);
        QVERIFY(header[c][u"b"].toBool());
    }

    // Row 0 is the header, so the data rows 1 to 3 hold quantities 12, 7 and 3.
    const auto cell = [&](int row, int column) { return rows[row].toArray()[column].toObject(); };
    // Text stays text, with its leading zeros, quotes and formula characters.
    for (int r = 1; r < rows.size(); ++r) {
        for (int c : {0, 1, 2}) {
            QCOMPARE(cell(r, c)[u"t"].toString(), QStringLiteral("s"));
            QCOMPARE(cell(r, c)[u"v"].toString(), expected[r][c]);
            QVERIFY(!cell(r, c)[u"b"].toBool());
        }
    }
    // Amounts, from a double and from a text, are numbers shown with two decimals; a
    // text that is no number stays text.
    QCOMPARE(cell(1, 3)[u"t"].toString(), QStringLiteral("n"));
    // This value was stored as the double 99.9; row 3's 1234.5 was stored as text, and both must
    // come back as numbers with the 0.00 format.
    QCOMPARE(cell(1, 3)[u"v"].toDouble(), 99.9);
    QCOMPARE(cell(1, 3)[u"f"].toString(), QStringLiteral("0.00"));
    QCOMPARE(cell(3, 3)[u"t"].toString(), QStringLiteral("n"));
    QCOMPARE(cell(3, 3)[u"v"].toDouble(), 1234.5);
    QCOMPARE(cell(3, 3)[u"f"].toString(), QStringLiteral("0.00"));
    // Row 2's amount, 免费, is not a number and must stay a string.
    QCOMPARE(cell(2, 3)[u"t"].toString(), QStringLiteral("s"));
    QCOMPARE(cell(2, 3)[u"v"].toString(), QStringLiteral("免费"));
    // Whole numbers are numbers, in the proxy's order.
    for (int r = 1; r < rows.size(); ++r) {
        QCOMPARE(cell(r, 4)[u"t"].toString(), QStringLiteral("n"));
        // QString::number(12.0) gives 12 with no decimals, so it compares equal to the expected
        // text.
        QCOMPARE(QString::number(cell(r, 4)[u"v"].toDouble()), expected[r][4]);
    }

    // Chinese counts double: "欧阳娜娜, 王五" is 14 columns wide, not 8.
    const QJsonObject widths = book[u"widths"].toObject();
    // Counting each Chinese character as two: 6 characters make 12, plus 2 for the comma and
    // space, gives 14.
    QVERIFY2(widths[u"B"].toDouble() >= 14, qPrintable(QString::number(widths[u"B"].toDouble())));
    QVERIFY(widths[u"E"].toDouble() < widths[u"B"].toDouble());
}

void TestTableExport::docx()
{
    const QString path = m_dir.filePath(QStringLiteral("receipts.docx"));
    QString error;
    QVERIFY2(Export::exportModel(m_sorted, path, options(), &error), qPrintable(error));

    int code = 0;
    // ZIP_CHECKCONS makes zip_open check the archive's consistency, so a damaged archive fails
    // here.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    QVERIFY2(archive, "not a valid zip archive");
    const QByteArray types = zipEntry(archive, "[Content_Types].xml");
    const QByteArray rels = zipEntry(archive, "_rels/.rels");
    const QByteArray documentRels = zipEntry(archive, "word/_rels/document.xml.rels");
    const QByteArray styles = zipEntry(archive, "word/styles.xml");
    const QByteArray document = zipEntry(archive, "word/document.xml");
    zip_close(archive);

    // Each of the five parts must be present and well-formed XML.
    for (const QByteArray *part : {&types, &rels, &documentRels, &styles, &document}) {
        QVERIFY(!part->isEmpty());
        QVERIFY(xmlParses(*part));
    }
    QVERIFY(types.contains("/word/document.xml"));
    QVERIFY(types.contains("wordprocessingml.document.main+xml"));
    QVERIFY(rels.contains("Target=\"word/document.xml\""));

    // With w:body as the row and w:t as the cell, every text run in the body lands in one list, so
    // its first entry is the first text in the document, which must be the title.
    const Rows paragraphs = tableCells(document, u"w:body", u"w:t", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(paragraphs.value(0).value(0), options().title);

    const Rows rows = tableCells(document, u"w:tr", u"w:tc", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows, expectedRows());

    // The header row repeats on each page and is bold.
    const qsizetype firstRow = document.indexOf("<w:tr>");
    // The text between the first and second <w:tr> is the header row; it must carry <w:tblHeader/>
    // and one <w:b/> for each of the five columns.
    const qsizetype secondRow = document.indexOf("<w:tr>", firstRow + 1);
    QVERIFY(firstRow > 0);
    const QByteArray headerRow = document.mid(firstRow, secondRow - firstRow);
    QVERIFY(headerRow.contains("<w:tblHeader/>"));
    QCOMPARE(headerRow.count("<w:b/>"), expectedRows()[0].size());
    // No row after the header may be marked as a header row.
    QVERIFY(!document.mid(secondRow).contains("<w:tblHeader/>"));
}

void TestTableExport::html()
{
    const QString path = m_dir.filePath(QStringLiteral("receipts.html"));
    QString error;
    QVERIFY2(Export::exportModel(m_sorted, path, options(), &error), qPrintable(error));

    const QByteArray html = readAll(path);
    QVERIFY(html.contains("<meta charset=\"utf-8\"/>"));
    QVERIFY(html.contains("He said &quot;hi&quot; &amp; &lt;b&gt;ok&lt;/b&gt;"));
    // Markup in a cell and in the title must come out escaped, so no literal <b> tag may appear.
    QVERIFY(!html.contains("<b>"));

    const Rows heads = tableCells(html, u"head", u"title", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(heads.value(0).value(0), options().title);
    const Rows headings = tableCells(html, u"body", u"h1", &error);
    QCOMPARE(headings.value(0).value(0), options().title);

    Rows rows = tableCells(html, u"tr", u"td", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The header row holds th cells and no td, so the td pass gives it an empty list; it is
    // replaced with the th texts before comparing.
    rows[0] = tableCells(html, u"tr", u"th", &error).value(0);
    QCOMPARE(rows, expectedRows());
}

void TestTableExport::csv()
{
    const QString path = m_dir.filePath(QStringLiteral("receipts.csv"));
    QString error;
    QVERIFY2(Export::exportModel(m_sorted, path, options(), &error), qPrintable(error));
    // Fields with a comma, a quote or a line break are quoted, with inner quotes doubled. A field
    // starting with = gets a leading apostrophe, and the bare \n inside the quoted 第一行 field is
    // kept while rows end in \r\n.
    const QByteArray expected =
        kBom
        + QStringLiteral("学号,姓名,备注,金额,数量\r\n"
                         "0021,\"欧阳娜娜, 王五\",'=SUM(A1:A2),99.90,12\r\n"
                         "13800138000,Ann,\"第一行\n第二行\",免费,7\r\n"
                         "0013800,张三,\"He said \"\"hi\"\" & <b>ok</b>\",1234.50,3\r\n")
              .toUtf8();
    QCOMPARE(readAll(path), expected);
}

void TestTableExport::csvField_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("amount");
    QTest::addColumn<QByteArray>("field");

    // Text cells are built as QString, so the number-like rows test text, while the QVariant(-5)
    // and QVariant(-0.5) rows test numeric values.
    const auto text = [](const char *s) { return QVariant(QString::fromUtf8(s)); };
    QTest::newRow("plain") << text("abc") << false << QByteArray("abc");
    QTest::newRow("chinese") << text("收据") << false << QByteArray("收据");
    QTest::newRow("comma") << text("a,b") << false << QByteArray("\"a,b\"");
    QTest::newRow("quote") << text("say \"x\"") << false << QByteArray("\"say \"\"x\"\"\"");
    QTest::newRow("crlf") << text("a\r\nb") << false << QByteArray("\"a\r\nb\"");
    QTest::newRow("leading zeros") << text("0013800") << false << QByteArray("0013800");
    // Values starting with =, +, -, @ or a tab get an apostrophe in front, unless the whole text
    // is a number, as the negative text and signed text rows show.
    QTest::newRow("formula =") << text("=1+2") << false << QByteArray("'=1+2");
    QTest::newRow("formula +") << text("+86 138") << false << QByteArray("'+86 138");
    QTest::newRow("formula -") << text("-2+3") << false << QByteArray("'-2+3");
    QTest::newRow("formula @") << text("@SUM(A1)") << false << QByteArray("'@SUM(A1)");
    QTest::newRow("formula tab") << text("\t=1") << false << QByteArray("'\t=1");
    QTest::newRow("formula quoted") << text("=HYPERLINK(\"h\",\"x\")") << false
                                    << QByteArray("\"'=HYPERLINK(\"\"h\"\",\"\"x\"\")\"");
    QTest::newRow("negative text") << text("-12.5") << false << QByteArray("-12.5");
    QTest::newRow("signed text") << text("+3") << false << QByteArray("+3");
    QTest::newRow("negative int") << QVariant(-5) << false << QByteArray("-5");
    QTest::newRow("negative double") << QVariant(-0.5) << false << QByteArray("-0.5");
    QTest::newRow("amount text") << text("1234.5") << true << QByteArray("1234.50");
    QTest::newRow("amount whole") << text("1234") << true << QByteArray("1234.00");
    QTest::newRow("amount spaces") << text(" 7.1 ") << true << QByteArray("7.10");
    // -0.125 becomes -0.13, and the trailing zeros are padded to two decimals for -3 and 5.
    QTest::newRow("amount rounded") << text("-0.125") << true << QByteArray("-0.13");
    QTest::newRow("amount negative") << text("-3") << true << QByteArray("-3.00");
    QTest::newRow("amount double") << QVariant(99.9) << true << QByteArray("99.90");
    QTest::newRow("amount int") << QVariant(5) << true << QByteArray("5.00");
    // An amount that does not parse as a number is written as plain text, and one that starts with
    // = still gets an apostrophe.
    QTest::newRow("amount not a number") << text("12元") << true << QByteArray("12元");
    QTest::newRow("amount formula") << text("=1") << true << QByteArray("'=1");
}

void TestTableExport::csvField()
{
    QFETCH(QVariant, value);
    QFETCH(bool, amount);
    QFETCH(QByteArray, field);

    // A one-column model with one row, so the whole expected file is the bytes above, then h, then
    // the field, with CRLF after each line.
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("h")});
    model.appendRow(item(value));
    Export::Options options;
    if (amount)
        options.amountColumns = {0};
    const QString path = m_dir.filePath(QStringLiteral("field.csv"));
    QString error;
    QVERIFY2(Export::exportModel(model, path, options, &error), qPrintable(error));
    QCOMPARE(readAll(path), kBom + "h\r\n" + field + "\r\n");
}

void TestTableExport::fetchesAllRows()
{
    // 600 rows take three fetchMore() calls (256, 512, 600); an exporter that reads rowCount()
    // only once would write none of them.
    LazyModel model(600);
    const QString path = m_dir.filePath(QStringLiteral("lazy.csv"));
    QString error;
    QVERIFY2(Export::exportModel(model, path, {}, &error), qPrintable(error));
    const QList<QByteArray> lines = readAll(path).split('\n');
    // Splitting on \n leaves the \r on each line and one empty piece after the last \r\n, giving 1
    // + 600 + 1 pieces.
    QCOMPARE(lines.size(), 1 + 600 + 1); // header, rows, nothing after the last CRLF
    // Piece 600 is the 600th data row, whose row index and value is 599.
    QCOMPARE(lines.at(600), QByteArray("599\r"));
}

void TestTableExport::replacesExisting_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("start");

    // The xlsx and docx files are zip archives, so they start with PK.
    QTest::newRow("xlsx") << QStringLiteral("old.xlsx") << QByteArray("PK");
    QTest::newRow("docx") << QStringLiteral("old.docx") << QByteArray("PK");
    QTest::newRow("html") << QStringLiteral("old.html") << QByteArray("<!DOCTYPE html>");
    QTest::newRow("csv") << QStringLiteral("old.csv") << kBom + "学号";
}

void TestTableExport::replacesExisting()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, start);

    // A header and no rows.
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("学号"), QStringLiteral("姓名")});
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(writeFile(path, "old content"));
    // The file gets distinctive permissions so the test can check that the replacement keeps them.
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));

    QString error;
    QVERIFY2(Export::exportModel(model, path, {}, &error), qPrintable(error));
    QVERIFY(readAll(path).startsWith(start));
    // Qt's User flags (0x0700) follow the current user's own access rather than the file's mode
    // bits, so they are masked out and only the owner, group and other bits are compared.
    const auto ownerGroupOther = QFile::Permissions(0x7777) & ~QFile::Permissions(0x0700);
    QCOMPARE(QFile::permissions(path) & ownerGroupOther, permissions);
    // Only the target file may be left; any temporary file used while writing must be gone.
    QCOMPARE(folderEntries(dir.path()), QStringList{fileName});
}

void TestTableExport::refused_data()
{
    QTest::addColumn<QString>("target"); // inside the test folder
    QTest::addColumn<QString>("message");

    // Each format is refused in three ways: a missing parent folder, a parent that is a regular
    // file, and a target that is itself a folder.
    for (const char *ext : {"xlsx", "docx", "html", "csv"}) {
        const QString suffix = QString::fromLatin1(ext);
        QTest::addRow("%s in a missing folder", ext)
            << QStringLiteral("missing/out.") + suffix << QStringLiteral("无法写入文件");
        // Root may write into read-only folders, but nobody can write below a file.
        QTest::addRow("%s below a file", ext)
            << QStringLiteral("file/out.") + suffix << QStringLiteral("无法写入文件");
        QTest::addRow("%s that is a folder", ext)
            << QStringLiteral("folder.") + suffix << QStringLiteral("无法写入文件");
    }
    QTest::newRow("unknown extension")
        << QStringLiteral("out.pdf") << QStringLiteral("不支持的导出格式");
}

void TestTableExport::refused()
{
    QFETCH(QString, target);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "a file"));
    // The folder.<ext> folder is only made for the rows that need it; the plain file named file
    // exists in every row.
    if (target.startsWith(u"folder"))
        QVERIFY(QDir(dir.path()).mkdir(target));
    const QStringList before = folderEntries(dir.path());

    const QString path = dir.filePath(target);
    QString error;
    QVERIFY(!Export::exportModel(m_sorted, path, options(), &error));
    // The message must start with the expected text and name the path in the platform's native
    // separators.
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // A refused export must create nothing and must not change the existing file.
    QCOMPARE(folderEntries(dir.path()), before);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("file"))), QByteArray("a file"));
}

void TestTableExport::failedWriteKeepsExisting_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("xlsx") << QStringLiteral("kept.xlsx");
    QTest::newRow("docx") << QStringLiteral("kept.docx");
    QTest::newRow("html") << QStringLiteral("kept.html");
    QTest::newRow("csv") << QStringLiteral("kept.csv");
}

// A file size limit makes every write past 256 KiB fail, as a full disk does, and holds
// for root too.
void TestTableExport::failedWriteKeepsExisting()
{
#ifndef Q_OS_UNIX
    QSKIP("needs setrlimit(RLIMIT_FSIZE)");
#else
    QFETCH(QString, fileName);

    // Random hexadecimal text compresses to about half: well past the limit in any format.
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("a"), QStringLiteral("b")});
    // A fixed seed keeps the data the same on each run.
    QRandomGenerator random(42);
    // Each cell is up to four 16-digit hexadecimal numbers, so up to 64 characters; 6000 rows
    // times 2 cells give up to 768,000 characters, still far above 256 KiB at half size.
    for (int r = 0; r < 6000; ++r) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 2; ++c) {
            QString text;
            for (int i = 0; i < 4; ++i)
                text += QString::number(random.generate64(), 16);
            row.append(item(text));
        }
        model.appendRow(row);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QVERIFY(writeFile(path, "the previous export"));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 256 * 1024;
    // Going past RLIMIT_FSIZE sends SIGXFSZ, which would end the process by default; when it is
    // ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool written = Export::exportModel(model, path, {}, &error);
    // The limit and handler are restored before any check, since a failed QVERIFY returns at once
    // and would leave the limit in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QVERIFY2(error.startsWith(QStringLiteral("无法写入文件：")), qPrintable(error));
    // A failed export must leave the earlier file byte for byte and no temporary file beside it.
    QCOMPARE(readAll(path), QByteArray("the previous export"));
    QCOMPARE(folderEntries(dir.path()), QStringList{fileName});
#endif
}

void TestTableExport::cancelledLeavesNoFile_data()
{
    // Uses the same four file names as failedWriteKeepsExisting().
    failedWriteKeepsExisting_data();
}

void TestTableExport::cancelledLeavesNoFile()
{
    QFETCH(QString, fileName);
    QStandardItemModel model;
    model.setHorizontalHeaderLabels({QStringLiteral("a")});
    for (int r = 0; r < 2000; ++r)
        model.appendRow(item(QString::number(r)));
    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    Export::Options o;
    QList<qint64> told;
    o.progress = [&told](qint64 done, qint64 total) {
        told.append(done);
        // Returning false stops the export. This callback asks to go on while fewer than 1000 of
        // the 2000 rows are done, so the export stops partway through.
        return total == 2000 && done < 1000;
    };
    QString error;
    QVERIFY(!Export::exportModel(model, path, o, &error));
    QVERIFY(told.size() > 1);
    // Progress must be reported more than once and must never go backwards.
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
    QVERIFY2(error.contains(QStringLiteral("导出已取消")), qPrintable(error));
    // A cancelled export with no earlier file must leave the folder empty.
    QCOMPARE(folderEntries(dir.path()), QStringList());

    // Over an existing file: it stays as it was.
    QVERIFY(writeFile(path, "the previous export"));
    told.clear();
    // The second run over an existing file is cancelled at the same point and must leave that file
    // unchanged.
    QVERIFY(!Export::exportModel(model, path, o, &error));
    QCOMPARE(readAll(path), QByteArray("the previous export"));
    QCOMPARE(folderEntries(dir.path()), QStringList{fileName});
}

QTEST_GUILESS_MAIN(TestTableExport)
#include "tst_tableexport.moc"
