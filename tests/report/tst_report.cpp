/*
 * Qt Test suite for the report engine. It covers reading and writing XML layouts, evaluating
 * bracketed field expressions, laying detail bands out with fixed or open row counts, subreports,
 * limits on runaway layouts, and output to PDF, PNG, printers and the preview dialog. Helpers in
 * the anonymous namespace build layouts and data sources. Most tests follow the same order: load a
 * layout, add data sources, call prepare, then inspect the prepared pages, rendered images or
 * exported files. Exported PDFs are read back through pdfText, pdfPageSizes and pdfWordPosition.
 * All files go into one temporary directory, and the C locale is set first so number text is
 * predictable.
 */
#include "pdftools.h"

#include "datasource.h"
#include "qrcode.h"
#include "report.h"
#include "reportpreview.h"
#include "reportxml.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <QBuffer>
#include <QLocale>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lirvane;
using namespace lirvane::testing;

namespace {

// A list on a 150 × 100 mm page: 10 mm header, 6 mm column header, 6 mm rows, an 8 mm
// summary and a 6 mm footer.
QByteArray listLayout(int rows)
{
    // The %1 fills the detail band's rows attribute. rows="5" pads each page's table to five rows,
    // while rows="0" gives one row per record. With a 5 mm top margin, 10 mm header and 6 mm
    // column header, rows start at 21 mm. The footer starts at 100 − 5 − 6 = 89 mm.
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<report name="list">
  <page width="150" height="100" orientation="portrait" left="10" top="5" bottom="5">
    <band type="pageHeader" height="10"><text x="0" y="0" width="120" height="8">清单 [s.Title]</text></band>
    <band type="columnHeader" height="6"><text x="0" y="0" width="60" height="6" frame="all">项目</text></band>
    <band type="detail" height="6" dataSource="d" rows="%1">
      <text name="cell" x="0" y="0" width="60" height="6" frame="all">[d.Name]</text>
      <text x="60" y="0" width="30" height="6" frame="all" align="right" format="number:2">[d.Amount]</text>
    </band>
    <band type="summary" height="8"><text x="0" y="0" width="120" height="8">合计 [d.Total]</text></band>
    <band type="pageFooter" height="6"><text x="0" y="0" width="120" height="6">第[PAGE]页/共[PAGES]页</text></band>
  </page>
</report>)"_s.arg(rows)
        .toUtf8();
}

// Builds source "d" whose Name is zero-padded to two digits and whose Amount is i × 10.5. For
// example, i = 1 gives "项目01" and 10.5, and i = 12 gives "项目12" and 126. Total is the same fixed
// string in every row and is not computed from the amounts.
DataSource items(int count)
{
    DataSource d(u"d"_s, {u"Name"_s, u"Amount"_s, u"Total"_s});
    for (int i = 1; i <= count; ++i)
        d.addRow(QVariantList{u"项目%1"_s.arg(i, 2, 10, QLatin1Char('0')), i * 10.5, u"999.00"_s});
    return d;
}

// One-row source "s" that fills [s.Title] in the list header, so the header reads "清单 收款".
DataSource settings()
{
    DataSource s(u"s"_s, {u"Title"_s});
    s.addRow(QVariantList{u"收款"_s});
    return s;
}

// Places one 12-point text object in the overlay at 20, 20 mm. The text and orientation go into
// the XML verbatim, so callers pass text without markup characters. The two-argument arg fills %3
// and %4 in a single pass.
QByteArray singleText(double width, double height, const QString &text, const QString &orientation = u"portrait"_s)
{
    return uR"(<report><page width="%1" height="%2" orientation="%3">
  <overlay><text x="20" y="20" width="150" height="10" size="12">%4</text></overlay>
</page></report>)"_s.arg(width).arg(height).arg(orientation, text).toUtf8();
}

// Counts padding rows on a page. Only blank items made from the object named "cell" are counted,
// so each padded row counts once even though the list row has a second, unnamed cell.
int blankRows(const PreparedPage &page)
{
    int n = 0;
    for (const PreparedItem &item : page.items)
        if (item.blank && item.object.name == u"cell")
            ++n;
    return n;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write. Names are reused, so a later test or data row overwrites
    // an earlier file of the same name. The directory goes away with the test object.
    QTemporaryDir m_dir;

    // A failed export only logs a warning and still returns the path. The caller's checks on the
    // PDF then fail instead of this helper.
    QString pdfOf(Report &report, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QString error;
        if (!report.exportPdf(path, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }

private slots:
    void initTestCase()
    {
        // The C locale keeps numbers free of group separators and uses '.' as the decimal point,
        // which "10.50" and "21.00" below rely on.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_dir.isValid());
    }

    // The layout sets nearly every attribute the reader knows. It also holds elements the reader
    // does not know, at the root and inside a band, which must be kept as they are.
    void roundTrip()
    {
        const QByteArray xml = uR"(<?xml version="1.0" encoding="UTF-8"?>
<report name="全部">
  <future-thing a="1"><inner>x</inner></future-thing>
  <page name="p1" width="241" height="93.1" orientation="landscape" left="1" top="2" right="3" bottom="4">
    <band type="pageHeader" height="20">
      <text name="t1" x="1" y="2" width="30" height="5" frame="lb" frameWidth="0.4" frameColor="#ff0000"
            frameStyle="dash" format="number:2" font="Noto Serif CJK SC" size="12" bold="1" italic="1"
            underline="1" align="right" valign="bottom" color="#123456" fill="#eeeeee" padding="1"
            wrap="0" shrink="1" vertical="1" visible="0">金额 [d.mTotal]
第二行</text>
      <picture name="pic" x="0" y="0" width="10" height="10" keepAspect="0" file="logo.png"/>
      <line x1="0" y1="5" x2="100" y2="5" lineWidth="0.5" lineStyle="dot" lineColor="#00ff00"/>
      <rect x="1" y="1" width="5" height="5" lineWidth="0.3" fill="#ff00ff"/>
      <qrcode name="qr" x="200" y="0" width="20" height="20" level="H" frame="all">[d.mReceiptNO]</qrcode>
      <sparkle colour="gold"/>
    </band>
    <band type="detail" height="5" dataSource="d" rows="4"><text x="0" y="0" width="10" height="5">[d.dIndex]</text></band>
    <band type="summary" height="5"/>
    <band type="pageFooter" height="5"/>
    <overlay>
      <text name="mmLian1" x="230" y="10" width="6" height="60" vertical="1">① 存根联</text>
      <subreport name="sub" x="0" y="30" width="200" height="40" frame="all">
        <band type="columnHeader" height="5"><text x="0" y="0" width="10" height="5">序号</text></band>
        <band type="detail" height="5" dataSource="d" rows="3"/>
      </subreport>
    </overlay>
  </page>
</report>
)"_s.toUtf8();
        ReportDocument first;
        QString error;
        QVERIFY2(readReport(xml, &first, &error), qPrintable(error));
        // The future-thing element is the one unknown child of the root.
        QCOMPARE(first.unknown.size(), 1);
        QCOMPARE(first.pages.size(), 1);
        const ReportPage &page = first.pages.first();
        QCOMPARE(page.orientation, QPageLayout::Landscape);
        QCOMPARE(page.bands.size(), 4);
        // The sparkle element is held by the first band rather than dropped.
        QCOMPARE(page.bands.first().unknown.size(), 1);
        // The overlay holds the vertical text and the subreport, and the subreport carries its own
        // two bands.
        QCOMPARE(page.overlay.size(), 2);
        QCOMPARE(page.overlay.at(1).bands.size(), size_t(2));
        const ReportObject *t1 = first.findObject(u"t1"_s);
        QVERIFY(t1);
        QCOMPARE(t1->text, u"金额 [d.mTotal]\n第二行"_s);
        // frame="lb" is read as the left and bottom sides.
        QCOMPARE(t1->frame.sides, int(ReportFrame::Left | ReportFrame::Bottom));
        // align and valign combine into one alignment value.
        QCOMPARE(t1->align, Qt::AlignRight | Qt::AlignBottom);
        // visible="0", vertical="1", shrink="1" and wrap="0" land in these four flags.
        QVERIFY(!t1->visible && t1->vertical && t1->shrinkToFit && !t1->wordWrap);
        QCOMPARE(first.findObject(u"qr"_s)->level, QLatin1Char('H'));

        // Embedded pictures survive as bytes.
        QImage image(4, 4, QImage::Format_RGB32);
        // The file attribute names logo.png, which does not exist. The test therefore puts PNG
        // bytes and the decoded image into the picture object itself, so the writer has data to
        // embed.
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        first.findObject(u"pic"_s)->data = png;
        first.findObject(u"pic"_s)->image.loadFromData(png);

        // Writing and reading back must give an equal document, with the picture decoded to the
        // same red pixels.
        const QByteArray written = writeReport(first);
        ReportDocument second;
        QVERIFY2(readReport(written, &second, &error), qPrintable(error));
        QCOMPARE(second.findObject(u"pic"_s)->image.pixelColor(1, 1), QColor(Qt::red));
        QVERIFY(second == first);
        // The unknown element is written back with its attribute unchanged.
        QVERIFY(written.contains("<sparkle colour=\"gold\"/>"));

        // Through a file as well.
        Report report;
        // The same equality must hold through save and load on disk.
        report.setDocument(second);
        const QString path = m_dir.filePath(u"roundtrip.fr3"_s);
        QVERIFY(report.save(path, &error));
        Report again;
        QVERIFY2(again.load(path, &error), qPrintable(error));
        QVERIFY(again.document() == second);
    }

    // Each expected string is only a fragment of the error message. The fragments cover the
    // position of an XML error, the offending value, or the limit that was broken.
    void brokenLayout_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << u"文件为空"_s;
        // The band left open starts on the third line, and the message cites that line.
        QTest::newRow("not closed") << QByteArray("<report>\n<page>\n<band type=\"detail\" height=\"5\">")
                                    << u"第 3 行"_s;
        QTest::newRow("not a layout") << QByteArray("<html><body/></html>") << u"report"_s;
        QTest::newRow("bad number") << QByteArray("<report><page width=\"abc\"/></report>") << u"abc"_s;
        QTest::newRow("bad band") << QByteArray("<report><page><band type=\"middle\" height=\"5\"/></page></report>")
                                  << u"middle"_s;
        QTest::newRow("no band type") << QByteArray("<report><page><band height=\"5\"/></page></report>")
                                      << u"type"_s;
        QTest::newRow("bad picture data")
            << QByteArray("<report><page><overlay><picture x=\"0\" y=\"0\" width=\"1\" height=\"1\"><data>%%%</data>"
                          "</picture></overlay></page></report>")
            << u"base64"_s;
        QTest::newRow("garbage after root") << QByteArray("<report/><oops") << u"第"_s;
        // A width of 1e9 is refused, and the message quotes the bound 2000.
        QTest::newRow("page too large") << QByteArray("<report><page width=\"1e9\" height=\"10\"/></report>")
                                        << u"2000"_s;
        // A row count of 99999999 is refused, and the message quotes the bound 1000.
        QTest::newRow("endless rows")
            << QByteArray("<report><page><band type=\"detail\" height=\"0\" rows=\"99999999\"/></page></report>")
            << u"1000"_s;
        QTest::newRow("huge font")
            << QByteArray("<report><page><overlay><text x=\"0\" y=\"0\" width=\"1\" height=\"1\" size=\"1e12\"/>"
                          "</overlay></page></report>")
            << u"字号"_s;
        // A subreport inside another subreport is refused, and the message names the inner one,
        // "b".
        QTest::newRow("nested subreport")
            << QByteArray("<report><page><overlay><subreport name=\"a\"><band type=\"detail\" height=\"5\">"
                          "<subreport name=\"b\"><band type=\"detail\" height=\"5\"/></subreport>"
                          "</band></subreport></overlay></page></report>")
            << u"子报表 b"_s;
        // Load fails here even though no source has been added yet. listLayout, whose top-level
        // band names "d", loads without sources.
        QTest::newRow("unknown data source")
            << QByteArray("<report><page><overlay><subreport name=\"a\"><band type=\"detail\" height=\"5\" "
                          "dataSource=\"items\" rows=\"3\"/></subreport></overlay></page></report>")
            << u"数据源“items”不存在"_s;
    }

    // Writes the broken bytes to a file so the message can be checked for the file name as well as
    // the fault.
    void brokenLayout()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(u"broken.fr3"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        f.close();

        Report report;
        // A good layout is loaded first. The failed load must then leave an empty document rather
        // than the earlier one.
        QVERIFY(report.loadFromData(listLayout(5))); // something to forget
        QString error;
        QVERIFY(!report.load(path, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QVERIFY(error.contains(u"broken.fr3"_s));
        QVERIFY(report.document().isEmpty());
        // Once a load has failed, prepare gives no pages even with data present, and PDF export
        // fails.
        report.addDataSource(items(3));
        report.prepare();
        QCOMPARE(report.pageCount(), 0);
        QVERIFY(!report.exportPdf(m_dir.filePath(u"none.pdf"_s), &error));
    }

    void missingFile()
    {
        Report report;
        QString error;
        QVERIFY(!report.load(m_dir.filePath(u"nothing.fr3"_s), &error));
        QVERIFY2(error.contains(u"找不到"_s), qPrintable(error));
    }

    // The context points at the second record of "d", so field cases expect "项目02" and 21.0. An
    // unknown field becomes empty text. A source not in the list, bracket text that is not
    // source.field, and an unclosed bracket all stay literal. A date format on text that is not a
    // date leaves the text unchanged.
    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("field") << u"姓名：[d.Name]"_s << QString() << u"姓名：项目02"_s;
        // Source and field names match regardless of case, and blanks inside the brackets are
        // ignored.
        QTest::newRow("case and blanks") << u"[ D.name ]"_s << QString() << u"项目02"_s;
        QTest::newRow("number") << u"[d.Amount]"_s << u"number:2"_s << u"21.00"_s;
        // With no format, 21.0 prints as "21".
        QTest::newRow("raw double") << u"[d.Amount]"_s << QString() << u"21"_s;
        QTest::newRow("two sources") << u"[s.Title][d.Name]"_s << QString() << u"收款项目02"_s;
        QTest::newRow("unknown field") << u"<[d.Nothing]>"_s << QString() << u"<>"_s;
        QTest::newRow("unbound source") << u"[x.Name]"_s << QString() << u"[x.Name]"_s;
        QTest::newRow("not an expression") << u"[备注] [1.5 kg]"_s << QString() << u"[备注] [1.5 kg]"_s;
        QTest::newRow("page") << u"[PAGE]/[PAGES]"_s << QString() << u"3/7"_s;
        QTest::newRow("unclosed") << u"a [d.Name"_s << QString() << u"a [d.Name"_s;
        // "2024-03-05 14:07:09" formatted with yyyy年MM月dd日 gives "2024年03月05日".
        QTest::newRow("date") << u"[d.When]"_s << u"date:yyyy年MM月dd日"_s << u"2024年03月05日"_s;
        QTest::newRow("not a date") << u"[d.Name]"_s << u"date:yyyy"_s << u"项目02"_s;
    }

    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        DataSource d(u"d"_s, {u"Name"_s, u"Amount"_s, u"When"_s});
        d.addRow(QVariantList{u"项目01"_s, 10.5, u"2024-03-04 08:00:00"_s});
        d.addRow(QVariantList{u"项目02"_s, 21.0, u"2024-03-05 14:07:09"_s});
        const QList<DataSource> sources = {d, settings()};
        // sources is a pointer, so the list must outlive the evaluateText call. rows maps a source
        // name to a zero-based record index, so 1 selects "项目02". pages is text, not a number.
        ExpressionContext context;
        context.sources = &sources;
        context.rows.insert(u"d"_s, 1);
        context.page = 3;
        context.pages = u"7"_s;
        QCOMPARE(evaluateText(text, format, context), expected);
    }

    // With five fixed rows per page, records fill pages of five and the last page is padded up to
    // five. Seven records give five on page 1, then two records and three blanks on page 2. Zero
    // records still give one page, with five blanks.
    void fixedRows_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("blankOnLast");
        QTest::newRow("two of five") << 2 << 1 << 3;
        QTest::newRow("none") << 0 << 1 << 5;
        QTest::newRow("exactly five") << 5 << 1 << 0;
        QTest::newRow("seven of five") << 7 << 2 << 3;
    }

    void fixedRows()
    {
        QFETCH(int, records);
        QFETCH(int, pages);
        QFETCH(int, blankOnLast);
        Report report;
        QVERIFY(report.loadFromData(listLayout(5)));
        report.addDataSource(items(records));
        report.addDataSource(settings());
        report.prepare();
        QCOMPARE(report.pageCount(), pages);
        // Only the last page carries padding rows; every earlier page must have none.
        QCOMPARE(blankRows(report.pages().last()), blankOnLast);
        for (int i = 0; i + 1 < pages; ++i)
            QCOMPARE(blankRows(report.pages().at(i)), 0);

        const QString pdf = pdfOf(report, u"fixed.pdf"_s);
        QCOMPARE(pdfPageSizes(pdf).size(), pages);
        for (int p = 1; p <= pages; ++p) {
            const QString text = pdfText(pdf, p, p);
            QVERIFY2(text.contains(u"清单 收款"_s), qPrintable(text));
            QVERIFY2(text.contains(u"第%1页/共%2页"_s.arg(p).arg(pages)), qPrintable(text));
            // the summary only after the last record
            QCOMPARE(text.contains(u"合计"_s), p == pages);
            for (int i = 1; i <= records; ++i)
                QCOMPARE(text.contains(u"项目%1"_s.arg(i, 2, 10, QLatin1Char('0'))), (i - 1) / 5 + 1 == p);
        }
        // The first record's Amount of 10.5 is printed through format="number:2".
        if (records > 0)
            QVERIFY(pdfText(pdf, 1, 1).contains(u"10.50"_s));

        // The padding rows keep their frames: the left edge of the last row is drawn.
        if (blankOnLast > 0) {
            // At 254 dpi a millimetre is 10 px. Row 5 spans 45 to 51 mm from the top (5 margin +
            // 10 header + 6 column header + 4 × 6 rows), so 48 mm, or 480 px, is its middle.
            const QImage image = report.renderPage(report.pageCount() - 1, 254); // 10 px per mm
            const int y = (5 + 10 + 6 + 4 * 6 + 3) * 10;                    // middle of row 5
            // x = 100 px is 10 mm, the left margin where the cell's frame is drawn. x = 300 px is
            // 30 mm, inside the 60 mm cell.
            QVERIFY(qGray(image.pixel(100, y)) < 128);  // x = 10 mm: the frame
            QVERIFY(qGray(image.pixel(300, y)) > 200);  // inside the empty cell
        }
    }

    // rows="0" lays out as many rows as there are records and adds no padding. (89 − 21) / 6 =
    // 11.3, so 11 rows fit on page 1. The remaining 4 rows and the 8 mm summary fit on page 2.
    void oneRowPerRecord()
    {
        Report report;
        QVERIFY(report.loadFromData(listLayout(0)));
        report.addDataSource(items(15));
        report.prepare();
        // Rows start at 21 mm and the footer at 89 mm: eleven rows fit on a page.
        QCOMPARE(report.pageCount(), 2);
        QCOMPARE(blankRows(report.pages().last()), 0);
        const QString pdf = pdfOf(report, u"rows.pdf"_s);
        QVERIFY(pdfText(pdf, 1, 1).contains(u"项目11"_s));
        QVERIFY(!pdfText(pdf, 1, 1).contains(u"项目12"_s));
        QVERIFY(pdfText(pdf, 2, 2).contains(u"项目15"_s));
        QVERIFY(pdfText(pdf, 2, 2).contains(u"合计"_s));
    }

    // Two runs of the same data with different label text. prepare(true) appends a second run to
    // the prepared pages instead of replacing them.
    void runs()
    {
        Report report;
        QVERIFY(report.loadFromData(listLayout(5)));
        report.addDataSource(items(7));
        // The label object is added to the loaded document in code, and setText then addresses it
        // by name.
        report.document().pages.first().overlay.append([] {
            ReportObject label;
            label.name = u"label"_s;
            label.rect = QRectF(100, 5, 40, 8);
            return label;
        }());
        QVERIFY(report.setText(u"label"_s, u"第一联"_s));
        report.prepare();
        // Changing the text after the first prepare does not touch pages already prepared. PDF
        // page 2 still shows the first label.
        QVERIFY(report.setText(u"label"_s, u"第二联"_s));
        report.prepare(true);
        QCOMPARE(report.runCount(), 2);
        QCOMPARE(report.pageCount(), 4);
        // Page index 2 opens the second run. Its page number restarts at 1, and [PAGES] counts
        // only that run's two pages.
        QCOMPARE(report.pages().at(2).run, 1);
        QCOMPARE(report.pages().at(2).number, 1);

        const QString pdf = pdfOf(report, u"runs.pdf"_s);
        QVERIFY(pdfText(pdf, 2, 2).contains(u"第一联"_s));
        QVERIFY(pdfText(pdf, 3, 3).contains(u"第二联"_s));
        QVERIFY(pdfText(pdf, 3, 3).contains(u"第1页/共2页"_s));

        // A plain prepare discards every earlier run.
        report.prepare(); // replacing forgets both runs
        QCOMPARE(report.runCount(), 1);
        QCOMPARE(report.pageCount(), 2);
        // setText reports false when no object has that name.
        QVERIFY(!report.setText(u"nothing"_s, u"x"_s));
    }

    // Both subreports read all records of "d" two at a time, side by side. Sheet 1 shows records 1
    // and 2 in each copy. Sheet 2 shows record 3 plus one blank row in each copy.
    void subreports()
    {
        // Two copies of a table on one sheet, two rows each: three records need two sheets,
        // and each copy's total stands only on the last.
        const QByteArray xml = uR"(<report><page width="210" height="297">
  <overlay>
    <text x="10" y="5" width="100" height="8">抬头 [d.Name]</text>
    <subreport name="a" x="10" y="20" width="150" height="40">
      <band type="columnHeader" height="6"><text x="0" y="0" width="60" height="6">表头甲</text></band>
      <band type="detail" height="6" dataSource="d" rows="2"><text name="cell" x="0" y="0" width="60" height="6" frame="all">甲[d.Name]</text></band>
      <band type="summary" height="6"><text x="0" y="0" width="60" height="6">甲合计</text></band>
    </subreport>
    <subreport name="b" x="10" y="120" width="150" height="40">
      <band type="detail" height="6" dataSource="d" rows="2"><text name="cell" x="0" y="0" width="60" height="6" frame="all">乙[d.Name]</text></band>
      <band type="summary" height="6"><text x="0" y="0" width="60" height="6">乙合计</text></band>
    </subreport>
  </overlay>
</page></report>)"_s.toUtf8();
        Report report;
        QString error;
        QVERIFY2(report.loadFromData(xml, &error), qPrintable(error));
        report.addDataSource(items(3));
        report.prepare();
        QCOMPARE(report.pageCount(), 2);
        // The two padding rows are one per copy, since both copies use the name "cell".
        QCOMPARE(blankRows(report.pages().at(1)), 2); // one padding row per copy
        const QString pdf = pdfOf(report, u"sub.pdf"_s);
        const QString one = pdfText(pdf, 1, 1);
        const QString two = pdfText(pdf, 2, 2);
        QVERIFY2(one.contains(u"甲项目01"_s) && one.contains(u"乙项目02"_s), qPrintable(one));
        QVERIFY(!one.contains(u"合计"_s));
        // A plain overlay field takes the sheet's first record, "项目01".
        QVERIFY(one.contains(u"抬头 项目01"_s));
        QVERIFY2(two.contains(u"甲项目03"_s) && two.contains(u"乙项目03"_s), qPrintable(two));
        QVERIFY(two.contains(u"甲合计"_s) && two.contains(u"乙合计"_s));
        // The column header of copy a repeats on the second sheet.
        QVERIFY(two.contains(u"表头甲"_s));
    }

    // Layouts that can never be laid out stop with a message naming the band, instead of
    // adding pages until memory runs out.
    void runawayLayouts_data()
    {
        // Each row gives a layout, the number of records to feed it, and a fragment the prepare
        // error must contain.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("expected");
        // The 40 mm summary cannot fit inside the 30 mm subreport.
        QTest::newRow("subreport summary taller than the subreport")
            << uR"(<report><page width="210" height="100"><overlay>
  <subreport name="sub1" x="0" y="0" width="200" height="30">
    <band type="detail" height="6" dataSource="d"><text x="0" y="0" width="50" height="6">[d.Name]</text></band>
    <band type="summary" height="40"><text x="0" y="0" width="50" height="6">合计</text></band>
  </subreport></overlay></page></report>)"_s.toUtf8()
            << 3 << u"子报表“sub1”的 summary 区"_s;
        // The 45 mm detail band exceeds the 50 − 5 − 5 − 10 = 30 mm left below the page header.
        QTest::newRow("detail taller than the page")
            << uR"(<report><page width="100" height="50" top="5" bottom="5">
  <band type="pageHeader" height="10"/>
  <band type="detail" height="45" dataSource="d"><text x="0" y="0" width="50" height="6">[d.Name]</text></band>
</page></report>)"_s.toUtf8()
            << 2 << u"第 1 页面的 detail 区"_s;
        QTest::newRow("summary taller than the page")
            << uR"(<report><page width="100" height="50"><band type="pageFooter" height="10"/>
  <band type="summary" height="45"/></page></report>)"_s.toUtf8()
            << 0 << u"第 1 页面的 summary 区"_s;
        // 100 one-millimetre text cells in a 0.1 mm row. 2500 records give 250,000 prepared
        // objects, beyond the 200000 the message quotes.
        QString cells;
        for (int i = 0; i < 100; ++i)
            cells += u"<text x=\"%1\" y=\"0\" width=\"1\" height=\"1\">[d.Name]</text>"_s.arg(i);
        QTest::newRow("millions of objects")
            << (u"<report><page width=\"210\" height=\"297\"><band type=\"detail\" height=\"0.1\" "
                "dataSource=\"d\">"_s + cells + u"</band></page></report>"_s).toUtf8()
            << 2500 << u"200000"_s;
    }

    // prepare must return false with the message and must leave no pages behind.
    void runawayLayouts()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, records);
        QFETCH(QString, expected);
        Report report;
        QString error;
        QVERIFY2(report.loadFromData(xml, &error), qPrintable(error));
        report.addDataSource(items(records));
        QVERIFY(!report.prepare(false, &error));
        QVERIFY2(error.contains(expected), qPrintable(error));
        QCOMPARE(report.pageCount(), 0);
    }

    // A subreport bound to a source without records, padded with empty rows, whose summary
    // fits only without them: the padding stays on the first page, the summary goes on a
    // second, and that is the end of it.
    void paddedSubreportWithoutRecords()
    {
        // The layout comes from the source tree named by the LIRVANE_SOURCE_DIR environment
        // variable. Without that variable the path starts at the root, and the load fails with the
        // error printed.
        Report report;
        QString error;
        QVERIFY2(report.load(qEnvironmentVariable("LIRVANE_SOURCE_DIR") + u"/tests/fuzz/corpus/layout/runaway-subreport.fr3"_s, &error),
                 qPrintable(error));
        // Page 1 holds the seven padding rows, page 2 holds the summary, and no third page
        // follows.
        QVERIFY2(report.prepare(false, &error), qPrintable(error));
        QCOMPARE(report.pageCount(), 2);
        QCOMPARE(blankRows(report.pages().at(0)), 7);
        QCOMPARE(blankRows(report.pages().at(1)), 0);
    }

    // Printed receipts hold students' particulars: a new file is the owner's alone, a file
    // written over keeps the permissions its owner gave it.
    void outputsOwnerOnly()
    {
        // Export needs prepared pages, so prepare must succeed before the permission checks.
        Report report;
        QVERIFY(report.loadFromData(listLayout(5)));
        report.addDataSource(items(3));
        QVERIFY(report.prepare());
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
            | QFileDevice::WriteOther;
        const QString pdf = m_dir.filePath(u"private.pdf"_s);
        QString error;
        QVERIFY2(report.exportPdf(pdf, &error), qPrintable(error));
        // A newly created PDF has no group or other permission bits.
        QCOMPARE(QFile::permissions(pdf) & others, QFileDevice::Permissions());
        QStringList files;
        // Every PNG file reported back in files must also be private to its owner.
        QVERIFY2(report.exportPng(m_dir.filePath(u"png"_s), u"r"_s, 20, &files, &error), qPrintable(error));
        for (const QString &f : files)
            QCOMPARE(QFile::permissions(f) & others, QFileDevice::Permissions());

        // The permissions are loosened by hand. Exporting over the file must then keep the group
        // and other read bits.
        QVERIFY(QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(report.exportPdf(pdf, &error));
        const auto readable = QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QCOMPARE(QFile::permissions(pdf) & readable, readable);
    }

    // The first two rows are custom paper sizes; the rest use A4. Landscape must swap width and
    // height in the PDF page size.
    void paperSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<double>("pdfWidth");
        QTest::addColumn<double>("pdfHeight");
        QTest::newRow("三等分") << 241.0 << 93.1 << false << 241.0 << 93.1;
        QTest::newRow("二等分") << 241.0 << 139.7 << false << 241.0 << 139.7;
        QTest::newRow("A4") << 210.0 << 297.0 << false << 210.0 << 297.0;
        QTest::newRow("A4 turned") << 210.0 << 297.0 << true << 297.0 << 210.0;
        QTest::newRow("三等分 turned") << 241.0 << 93.1 << true << 93.1 << 241.0;
    }

    void paperSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(bool, landscape);
        QFETCH(double, pdfWidth);
        QFETCH(double, pdfHeight);
        Report report;
        QVERIFY(report.loadFromData(singleText(width, height, u"纸张"_s)));
        // The orientation set here overrides the portrait written in the layout, and the prepared
        // page records it.
        report.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        report.prepare();
        QCOMPARE(report.pages().first().orientation, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QString pdf = pdfOf(report, u"paper.pdf"_s);
        const QList<QSizeF> sizes = pdfPageSizes(pdf);
        QCOMPARE(sizes.size(), 1);
        // PDF sizes are in points and are converted to millimetres, allowing 0.5 mm of rounding.
        QVERIFY2(qAbs(pointsToMm(sizes.first().width()) - pdfWidth) < 0.5, qPrintable(QString::number(sizes.first().width())));
        QVERIFY2(qAbs(pointsToMm(sizes.first().height()) - pdfHeight) < 0.5, qPrintable(QString::number(sizes.first().height())));

        // The printer gets the exact custom size as well.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(u"paper-printer.pdf"_s));
        QVERIFY(report.print(&printer));
        const QSizeF full = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        QVERIFY(qAbs(full.width() - pdfWidth) < 0.5 && qAbs(full.height() - pdfHeight) < 0.5);
    }

    void chineseReadsBack()
    {
        // Noto CJK draws 角, 人, 民 and 大 with the glyphs of radicals; the PDF must still
        // name the ideographs.
        Report report;
        QVERIFY(report.loadFromData(singleText(210, 297, u"合计人民币（大写）壹仟肆佰零玖元伍角 ① 存根联 ② 客户联 ③ 财务联"_s)));
        report.prepare();
        // The whole document's text, with whitespace collapsed, must equal the input character for
        // character.
        const QString text = pdfText(pdfOf(report, u"cjk.pdf"_s)).simplified();
        QCOMPARE(text, u"合计人民币（大写）壹仟肆佰零玖元伍角 ① 存根联 ② 客户联 ③ 财务联"_s);
    }

    // Seven records with five rows per page give two pages. Two copies give four pages.
    void copies()
    {
        Report report;
        QVERIFY(report.loadFromData(listLayout(5)));
        report.addDataSource(items(7));
        report.prepare();
        report.setCopies(2);

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = m_dir.filePath(u"copies.pdf"_s);
        printer.setOutputFileName(path);
        // The PDF printer cannot make copies itself, so the report must send the pages twice and
        // leave copyCount at 1.
        QVERIFY(!printer.supportsMultipleCopies());
        QVERIFY(report.print(&printer));
        QCOMPARE(printer.copyCount(), 1); // sent twice, so the printer must not copy again
        QCOMPARE(pdfPageSizes(path).size(), 4);
        // Copies come out collated, so page 3 repeats page 1 and page 4 repeats page 2 with the
        // summary.
        QVERIFY(pdfText(path, 3, 3).contains(u"项目01"_s)); // collated: 1 2 1 2
        QVERIFY(pdfText(path, 4, 4).contains(u"合计"_s));

        // A PDF export is the document once, whatever the copies.
        QCOMPARE(pdfPageSizes(pdfOf(report, u"copies-export.pdf"_s)).size(), 2);
    }

    void printOffset()
    {
        Report report;
        QVERIFY(report.loadFromData(singleText(241, 93.1, u"MARK"_s)));
        report.prepare();
        // The reference position is the word's place with no offset applied.
        const QPointF plain = pdfWordPosition(pdfOf(report, u"offset0.pdf"_s), u"MARK"_s);
        QVERIFY(plain.x() > 0);
        report.setPrintOffset(QPointF(10, -5));
        const QPointF moved = pdfWordPosition(pdfOf(report, u"offset1.pdf"_s), u"MARK"_s);
        // The offset is given in millimetres. +10 mm moves the word 10 / 25.4 × 72 ≈ 28.35 pt
        // right. −5 mm shifts its reported y by 14.17 pt in the direction this check expects.
        QVERIFY2(qAbs(moved.x() - plain.x() - 10 / 25.4 * 72) < 0.5, qPrintable(QString::number(moved.x())));
        QVERIFY2(qAbs(moved.y() - plain.y() + 5 / 25.4 * 72) < 0.5, qPrintable(QString::number(moved.y())));

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir.filePath(u"offset2.pdf"_s));
        // Printing applies the same offset as PDF export, to within half a point.
        QVERIFY(report.print(&printer));
        const QPointF printed = pdfWordPosition(printer.outputFileName(), u"MARK"_s);
        QVERIFY(qAbs(printed.x() - moved.x()) < 0.5 && qAbs(printed.y() - moved.y()) < 0.5);

        // Images show the layout as designed unless asked.
        QCOMPARE(report.renderPage(0, 100), [&] {
            Report r;
            r.loadFromData(singleText(241, 93.1, u"MARK"_s));
            r.prepare();
            return r.renderPage(0, 100);
        }());
    }

    // previewReport runs a modal dialog. The zero-delay timer fires inside that dialog's event
    // loop, records the preview's page count and rejects the dialog. The -1 start value makes the
    // final check fail if the timer never ran.
    void preview()
    {
        Report report;
        QVERIFY(report.loadFromData(listLayout(5)));
        report.addDataSource(items(7));
        report.prepare();
        int shown = -1;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            const auto widgets = dialog->findChildren<QPrintPreviewWidget *>();
            QCOMPARE(widgets.size(), 1);
            shown = widgets.first()->pageCount();
            dialog->reject();
        });
        QCOMPARE(previewReport(report), int(QDialog::Rejected));
        QCOMPARE(shown, 2);
    }

    // At 254 dpi every millimetre is 10 px. The QR code covers 100–400 px, the picture 500–800 px,
    // the vertical label x 900–980 px and y 100–700 px, the line y = 800 px, and the filled rect x
    // 100–300 px, y 850–950 px.
    void objects()
    {
        const QByteArray xml = uR"(<report><page width="100" height="100">
  <overlay>
    <qrcode name="qr" x="10" y="10" width="30" height="30">[d.Name]</qrcode>
    <picture name="pic" x="50" y="10" width="30" height="30"/>
    <text name="v" x="90" y="10" width="8" height="60" vertical="1" shrink="1" size="20">① 存根联</text>
    <line x1="10" y1="80" x2="90" y2="80" lineWidth="1"/>
    <rect x="10" y="85" width="20" height="10" lineWidth="0" fill="#000000"/>
  </overlay>
</page></report>)"_s.toUtf8();
        Report report;
        QVERIFY(report.loadFromData(xml));
        report.addDataSource(items(1));
        QImage blue(20, 20, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const QString bluePath = m_dir.filePath(u"blue.png"_s);
        QVERIFY(blue.save(bluePath));
        // A picture can be loaded from a file into a picture object by name.
        QVERIFY(report.loadPicture(u"pic"_s, bluePath));
        // loadPicture fails on a missing file.
        QVERIFY(!report.loadPicture(u"pic"_s, m_dir.filePath(u"missing.png"_s)));
        // loadPicture fails on an object that is not a picture.
        QVERIFY(!report.loadPicture(u"qr"_s, bluePath)); // not a picture object
        report.prepare();
        const PreparedPage &page = report.pages().first();
        // The QR code is the first prepared item. It has no level attribute, so it must match an
        // encoding of the single record's name at level M. 21 modules is the smallest QR symbol
        // size.
        QCOMPARE(page.items.first().qr.size, encodeQr(u"项目01"_s, QLatin1Char('M')).size);
        QVERIFY(page.items.first().qr.size >= 21);

        const QImage image = report.renderPage(0, 254);
        auto darkIn = [&](QRect r) {
            int dark = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    dark += qGray(image.pixel(x, y)) < 100;
            return dark;
        };
        QVERIFY(darkIn(QRect(100, 100, 300, 300)) > 10000); // the QR modules
        // 65, 25 mm lies inside the picture area, so it must show the blue file's colour.
        QCOMPARE(image.pixelColor(650, 250), QColor(Qt::blue));
        QVERIFY(darkIn(QRect(880, 100, 100, 600)) > 500); // the stacked label
        QVERIFY(qGray(image.pixel(500, 800)) < 100);        // the line
        QVERIFY(qGray(image.pixel(200, 900)) < 100);        // the filled rect

        const QString text = pdfText(pdfOf(report, u"objects.pdf"_s));
        // The vertical label's characters must still be found in the PDF text.
        QVERIFY(text.contains(u"存"_s) && text.contains(u"联"_s));
    }
};

// QTEST_MAIN supplies main() and the application object that the preview dialog test needs.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
