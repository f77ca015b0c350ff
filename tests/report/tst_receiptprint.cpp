/*
 * Tests receipt printing end to end against a temporary data folder: receipts are written straight
 * into the receipt tables, then ReceiptPrint loads them and lays them out on built-in or test
 * layouts. The resulting PDFs or PNGs are read back for their text, page count and page sizes.
 * initTestCase must run first: it starts the fixture, makes the logo and QR pictures, and stores
 * receipts R001, R002, A'003 and R012 along with two small layouts. Tests that change shared rows
 * such as PrintCount, Voided or the print settings set them back afterwards. refundPrints adds a
 * refund receipt once, on its first data row.
 */
#include "pdftools.h"

#include "core/testsupport.h"
#include "database.h"
#include "datafolder.h"
#include "ini.h"
#include "money.h"
#include "qrcode.h"
#include "receiptprint.h"

#include <QDir>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lirvane;
using namespace lirvane::testing;

namespace {

// One receipt line as the desk stores it; amount is given as is, not computed from num and price.
struct Line
{
    int index;
    QString name;
    QString unit;
    QString num;
    Fen price;
    Fen amount;
};

// Runs one statement on the shared connection; a failure is logged and returned as false, so tests
// can wrap the call in QVERIFY.
bool exec(const QString &sql, const Params &params)
{
    QSqlQuery q(Database::instance().connection());
    QString error;
    if (!runQuery(q, sql, params, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// Stores a receipt the way the desk does: heading with the capitals and their digits,
// one row per line with the line's digits.
bool insertReceipt(const QString &number, const QString &student, const QList<Line> &lines)
{
    // The total is the sum of the given amounts, so a receipt with no lines stores 0.
    Fen total = 0;
    for (const Line &l : lines)
        total += l.amount;
    Params p = {{u"no"_s, number},
                {u"date"_s, u"2024-03-05 14:07:09"_s},
                {u"sno"_s, u"S2024001"_s},
                {u"name"_s, student},
                {u"school"_s, u"实验小学"_s},
                {u"grade"_s, u"三年级二班"_s},
                {u"major"_s, u"少儿编程"_s},
                {u"teacher"_s, u"王老师"_s},
                {u"classtime"_s, u"周六 09:00-11:00"_s},
                {u"classroom"_s, u"301教室"_s},
                {u"paytype"_s, u"微信支付"_s},
                {u"accountant"_s, u"李会计"_s},
                {u"recheck"_s, u"赵复核"_s},
                {u"cashier"_s, u"钱出纳"_s},
                {u"total"_s, formatAmount(total)},
                {u"big"_s, AmountToCapitals(total).value_or(QString())},
                {u"remark"_s, u"春季学期"_s}};
    QStringList digitColumns;
    QStringList digitParams;
    // Entry i goes into column 9 - i, so the list's first entry fills TotalBig9 and its ninth
    // fills TotalBig1; digits.value gives an empty string past the list's end.
    const QStringList digits = totalBigDigits(total);
    for (int i = 0; i < 9; ++i) {
        digitColumns.append(u"TotalBig%1"_s.arg(9 - i));
        digitParams.append(u":tb%1"_s.arg(9 - i));
        p.insert(u"tb%1"_s.arg(9 - i), digits.value(i));
    }
    // Column names and parameter names are built in the same order, so each :tbN binds to
    // TotalBigN.
    if (!exec(u"INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentNO, StudentName, School, Grade, "
              "Major, Teacher, Classtime, Classroom, PayType, Accountant, Recheck, Cashier, Total, TotalBig, "
              "%1, Remark) VALUES (:no, :date, :sno, :name, :school, :grade, :major, :teacher, :classtime, "
              ":classroom, :paytype, :accountant, :recheck, :cashier, :total, :big, %2, :remark)"_s
                  .arg(digitColumns.join(u", "_s), digitParams.join(u", "_s)),
              p))
        return false;
    for (const Line &l : lines) {
        // Each line's code is C followed by its index, e.g. C3 for index 3.
        Params lp = {{u"index"_s, l.index}, {u"no"_s, number},   {u"code"_s, u"C%1"_s.arg(l.index)},
                     {u"name"_s, l.name},   {u"unit"_s, l.unit}, {u"num"_s, l.num},
                     {u"price"_s, formatAmount(l.price)},        {u"amount"_s, formatAmount(l.amount)},
                     {u"remark"_s, QString()}};
        // Filled the same way as the heading, from SubTotal9 down to SubTotal1; for 120000 the
        // data test expects the yuan sign in SubTotal7 and 1 in SubTotal6.
        const QStringList sub = subTotalDigits(l.amount);
        QStringList cols, params;
        for (int i = 0; i < 9; ++i) {
            cols.append(u"SubTotal%1"_s.arg(9 - i));
            params.append(u":st%1"_s.arg(9 - i));
            lp.insert(u"st%1"_s.arg(9 - i), sub.value(i));
        }
        // index is quoted because it is an SQL keyword.
        if (!exec(u"INSERT INTO tb_ReceiptDetail (\"index\", ReceiptNO, Code, ProductName, ProductUnit, Num, "
                  "Price, SubTotal, %1, Remark) VALUES (:index, :no, :code, :name, :unit, :num, :price, "
                  ":amount, %2, :remark)"_s
                      .arg(cols.join(u", "_s), params.join(u", "_s)),
                  lp))
            return false;
    }
    return true;
}

// Amounts are quantity times price: 24 × 5000 = 120000 and 1.5 × 7300 = 10950, plus 10000, for a
// total of 140950 that prints as 1409.50.
QList<Line> threeLines()
{
    // Stored out of order: printing follows the line numbers.
    return {{3, u"报名费"_s, u"次"_s, u"1"_s, 10000, 10000},
            {1, u"学费"_s, u"课时"_s, u"24"_s, 5000, 120000},
            {2, u"教材费"_s, u"套"_s, u"1.5"_s, 7300, 10950}};
}

QList<Line> manyLines(int count)
{
    QList<Line> lines;
    for (int i = 1; i <= count; ++i)
        lines.append({i, u"项目%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"次"_s, u"1"_s, 1000 * i, 1000 * i});
    return lines;
}

// Labels in plain lines, so that the text reader sees them whole.
const char kLabelLayout[] = R"(<report><page width="150" height="60">
  <overlay>
    <text x="5" y="5" width="100" height="8">NO [d.mReceiptNO]</text>
    <text name="mmLian1" x="5" y="20" width="60" height="8">L1</text>
    <text name="mmLian2" x="5" y="30" width="60" height="8">L2</text>
    <text name="mmLian3" x="5" y="40" width="60" height="8">L3</text>
  </overlay>
</page></report>)";

// A form with one part: its one label names the part each sheet is.
const char kOnePartLayout[] = R"(<report><page width="150" height="60">
  <overlay>
    <text x="5" y="5" width="100" height="8">NO [d.mReceiptNO]</text>
    <text name="mmLian1" x="5" y="20" width="60" height="8">L1</text>
  </overlay>
</page></report>)";

} // namespace

class TestReceiptPrint : public QObject
{
    Q_OBJECT

private:
    // Temporary data folder with its database, started in initTestCase and stopped in
    // cleanupTestCase.
    DataFolderFixture m_fixture;
    // Paths of the pictures that makePictures writes; builtInLayouts points the print settings at
    // them.
    QString m_logo;
    QString m_qrCode;

    // A school's logo and payment QR code, as the print settings name them.
    void makePictures()
    {
        QImage logo(400, 120, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 112, 112));
        QFont font(u"Noto Sans CJK SC"_s);
        font.setPixelSize(64);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0x1f, 0x5f, 0xa8));
        p.drawText(QRectF(130, 0, 270, 120), Qt::AlignVCenter | Qt::AlignLeft, u"育才"_s);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 4, 112, 112), Qt::AlignCenter, u"育"_s);
        p.end();
        m_logo = m_fixture.path(u"logo.png"_s);
        QVERIFY(logo.save(m_logo));

        const QrMatrix m = encodeQr(u"https://pay.example.com/school/42"_s, QLatin1Char('M'));
        QVERIFY(!m.isEmpty());
        // Leaves a two-module white margin on every side; each dark module becomes one pixel at an
        // offset of 2.
        QImage qr(m.size + 4, m.size + 4, QImage::Format_RGB32);
        qr.fill(Qt::white);
        for (int y = 0; y < m.size; ++y)
            for (int x = 0; x < m.size; ++x)
                if (m.dark(x, y))
                    qr.setPixel(x + 2, y + 2, qRgb(0, 0, 0));
        m_qrCode = m_fixture.path(u"qrcode.png"_s);
        // Scaling by 8 makes each module 8 × 8 pixels.
        QVERIFY(qr.scaled(qr.size() * 8).save(m_qrCode));
    }

    // A failed write is only logged and the path is still returned, so the failure shows up later,
    // when the PDF is read.
    QString pdfOf(const ReceiptPrint &print, const QString &name)
    {
        const QString path = m_fixture.path(name);
        QString error;
        if (!print.writePdf(path, &error))
            qWarning("%s", qPrintable(error));
        return path;
    }

    // Default-constructed options, not the ones read from the settings file.
    static ReceiptPrintOptions defaults() { return ReceiptPrintOptions(); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        m_fixture.start();
        makePictures();
        QVERIFY(insertReceipt(u"R001"_s, u"张小明"_s, threeLines()));
        // R002 has no lines and A'003 has a quote in its number, to cover the empty case and the
        // quoting case.
        QVERIFY(insertReceipt(u"R002"_s, u"李无项"_s, {}));
        QVERIFY(insertReceipt(u"A'003"_s, u"欧阳引号"_s, {{1, u"学费"_s, u"期"_s, u"1"_s, 30000, 30000}}));
        QVERIFY(insertReceipt(u"R012"_s, u"多项目"_s, manyLines(12)));
        QVERIFY(writeBytes(QDir(DataFolder::templateDir()).filePath(u"标签测试.fr3"_s), kLabelLayout));
        QVERIFY(writeBytes(QDir(DataFolder::templateDir()).filePath(u"单联测试.fr3"_s), kOnePartLayout));
        // The bottom remark is what builtInLayouts looks for on the last page.
        QVERIFY(exec(u"UPDATE tb_PrintSetting SET BottomRemark = :r WHERE ID = 1"_s,
                     {{u"r"_s, u"地址：幸福路 1 号  电话：0571-88888888"_s}}));
    }

    void cleanupTestCase() { m_fixture.stop(); }

    void receiptData()
    {
        DataSource d;
        QString error;
        QVERIFY2(ReceiptPrint::receiptData(u"R001"_s, &d, &error), qPrintable(error));
        // 58 fields: 35 heading fields from mReceiptNO to mRemark, 17 line fields from dIndex to
        // dRemark, and 6 after those.
        QCOMPARE(d.fields().size(), 35 + 17 + 6);
        QCOMPARE(d.fields().first(), u"mReceiptNO"_s);
        QCOMPARE(d.fields().at(34), u"mRemark"_s);
        QCOMPARE(d.fields().at(35), u"dIndex"_s);
        QCOMPARE(d.fields().at(51), u"dRemark"_s);
        QCOMPARE(d.rowCount(), 3);
        QCOMPARE(d.value(0, u"dIndex"_s).toString(), u"1"_s);
        QCOMPARE(d.value(0, u"dProductName"_s).toString(), u"学费"_s);
        QCOMPARE(d.value(1, u"dNum"_s).toString(), u"1.5"_s);
        QCOMPARE(d.value(1, u"dPrice"_s).toString(), u"73.00"_s);
        QCOMPARE(d.value(0, u"dSubTotal7"_s).toString(), u"￥"_s);
        QCOMPARE(d.value(0, u"dSubTotal6"_s).toString(), u"1"_s);
        // Heading fields repeat on every row, so row 2 carries the total too.
        QCOMPARE(d.value(2, u"mTotal"_s).toString(), u"1409.50"_s);
        // mTotalBig names every place, the empty tens and fen included, while mTotalBigStd leaves
        // out the empty places and the zero fen.
        QCOMPARE(d.value(2, u"mTotalBig"_s).toString(), u"壹仟肆佰零拾玖元伍角零分"_s);
        QCOMPARE(d.value(2, u"mTotalBigStd"_s).toString(), u"壹仟肆佰零玖元伍角"_s);
        QCOMPARE(d.value(2, u"mStudentName"_s).toString(), u"张小明"_s);

        QVERIFY(ReceiptPrint::receiptData(u"R002"_s, &d, &error));
        QCOMPARE(d.rowCount(), 1); // the heading, with empty line fields
        QCOMPARE(d.value(0, u"mStudentName"_s).toString(), u"李无项"_s);
        QCOMPARE(d.value(0, u"dProductName"_s).toString(), QString());
        QCOMPARE(d.value(0, u"dIndex"_s).toString(), QString());
        QCOMPARE(d.value(0, u"mTotal"_s).toString(), u"0.00"_s);

        QVERIFY(ReceiptPrint::receiptData(u"A'003"_s, &d, &error));
        QCOMPARE(d.rowCount(), 1);
        QCOMPARE(d.value(0, u"mTotalBigStd"_s).toString(), u"叁佰元整"_s);
        // An unknown number is not an error: the call returns true with no rows.
        QVERIFY(ReceiptPrint::receiptData(u"nothing"_s, &d, &error));
        QCOMPARE(d.rowCount(), 0);
    }

    // Each counted print of a stored receipt adds one; from the second on the title area
    // says "补打" and the number, unless marking is off. Preparing and previewing count
    // nothing; an output that fails leaves the count as it was.
    void reprintMarking_data()
    {
        QTest::addColumn<QString>("layout");
        for (const QString &l : {u"三等分（固定行数）"_s, u"三等分（自适应行数）"_s, u"二等分（固定行数）"_s,
                                 u"二等分（自适应行数）"_s, u"A4纸张（固定行数）"_s, u"A4纸张（自适应行数）"_s,
                                 u"三等分无明细"_s})
            QTest::newRow(qPrintable(l)) << l;
    }

    // Traces the count: 0 after a preview, 1 and then 2 after counted prints, set to 4 behind an
    // already prepared object so its print reads 5, still 5 after a failed output, and 6 after an
    // unmarked print.
    void reprintMarking()
    {
        QFETCH(QString, layout);
        // Reset so that each layout row starts from a count of zero.
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET PrintCount = 0 WHERE ReceiptNO = 'R001'"_s, {}));
        // Returns -1 when the query fails or finds no row, a value no comparison below accepts.
        auto storedCount = [] {
            QSqlQuery q(Database::instance().connection());
            QString error;
            if (!runQuery(q, u"SELECT PrintCount FROM tb_ReceiptMain WHERE ReceiptNO = 'R001'"_s, {}, &error)
                || !q.next())
                return -1;
            return q.value(0).toInt();
        };
        // Returns the error text on failure, otherwise the PDF's text with spaces removed, so the
        // marks compare without the reader's spacing.
        auto countedPdf = [&](const ReceiptPrintOptions &options, const QString &name) {
            ReceiptPrint print;
            QString error;
            if (!print.prepare(u"R001"_s, layout, options, &error))
                return error;
            const QString path = m_fixture.path(name);
            // The checks below expect printCounted to run the given output and to add to the
            // stored count only when that output succeeds.
            if (!print.printCounted([&](QString *why) { return print.writePdf(path, why); }, &error))
                return error;
            return QString(pdfText(path)).remove(u' ');
        };

        ReceiptPrint preview;
        QVERIFY(preview.prepare(u"R001"_s, layout, defaults()));
        // The print number is the next print: the stored count plus one.
        QCOMPARE(preview.printNumber(), 1);
        QCOMPARE(storedCount(), 0);

        const QString first = countedPdf(defaults(), u"first.pdf"_s);
        QVERIFY2(first.contains(u"收款收据"_s), qPrintable(first));
        QVERIFY(!first.contains(u"补打"_s));
        QCOMPARE(storedCount(), 1);

        const QString second = countedPdf(defaults(), u"second.pdf"_s);
        QVERIFY2(second.contains(u"补打（第2次打印）"_s), qPrintable(second));
        QCOMPARE(storedCount(), 2);

        // Printed elsewhere after these pages were prepared: the pages follow the count.
        ReceiptPrint stale;
        QVERIFY(stale.prepare(u"R001"_s, layout, defaults()));
        // prepare saw a count of 2 and so expects print 3; the update below raises the stored
        // count to 4 before output.
        QCOMPARE(stale.printNumber(), 3);
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET PrintCount = 4 WHERE ReceiptNO = 'R001'"_s, {}));
        const QString stalePdf = m_fixture.path(u"stale.pdf"_s);
        QVERIFY(stale.printCounted([&](QString *why) { return stale.writePdf(stalePdf, why); }));
        // The printed mark follows the count at output time, 4 + 1 = 5, not the 3 worked out when
        // preparing.
        QVERIFY(QString(pdfText(stalePdf)).remove(u' ').contains(u"补打（第5次打印）"_s));
        QCOMPARE(storedCount(), 5);

        ReceiptPrint failing;
        QVERIFY(failing.prepare(u"R001"_s, layout, defaults()));
        QString error;
        // The output's own failure message is passed through unchanged, and the count stays at 5.
        QVERIFY(!failing.printCounted([](QString *why) { *why = u"纸张用完"_s; return false; }, &error));
        QCOMPARE(error, u"纸张用完"_s);
        QCOMPARE(storedCount(), 5);

        ReceiptPrintOptions unmarked;
        // With marking off, this sixth print shows no mark but is still counted.
        unmarked.MarkReprints = false;
        const QString third = countedPdf(unmarked, u"unmarked.pdf"_s);
        QVERIFY2(third.contains(u"收款收据"_s), qPrintable(third));
        QVERIFY(!third.contains(u"补打"_s));
        QCOMPARE(storedCount(), 6);
        // Left at zero for the tests that print R001 afterwards.
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET PrintCount = 0 WHERE ReceiptNO = 'R001'"_s, {}));
    }

    void markReprintsSetting()
    {
        // The default is on; the two writes below toggle the Main/MarkReprints entry and leave it
        // on again.
        QVERIFY(ReceiptPrintOptions::fromSettings().MarkReprints);
        QVERIFY(IniWriteBool(u"Main"_s, u"MarkReprints"_s, false));
        QVERIFY(!ReceiptPrintOptions::fromSettings().MarkReprints);
        QVERIFY(IniWriteBool(u"Main"_s, u"MarkReprints"_s, true));
        QVERIFY(ReceiptPrintOptions::fromSettings().MarkReprints);
    }

    void linesInOrder()
    {
        ReceiptPrint print;
        QString error;
        QVERIFY2(print.prepare(u"R001"_s, u"三等分（固定行数）"_s, defaults(), &error), qPrintable(error));
        QVERIFY(print.layoutProblem().isEmpty());
        // Three lines fit on one page of this layout.
        QCOMPARE(print.report().pageCount(), 1);
        const QString text = pdfText(pdfOf(print, u"r001.pdf"_s));
        const qsizetype a = text.indexOf(u"学费"_s);
        const qsizetype b = text.indexOf(u"教材费"_s);
        const qsizetype c = text.indexOf(u"报名费"_s);
        QVERIFY2(a >= 0 && a < b && b < c, qPrintable(text));
        QVERIFY(text.contains(u"张小明"_s));
        QVERIFY(text.contains(u"壹仟肆佰零玖元伍角"_s));
        QVERIFY(text.contains(u"1409.50"_s));
    }

    void receiptWithoutLines()
    {
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R002"_s, u"三等分（固定行数）"_s, defaults()));
        QCOMPARE(print.report().pageCount(), 1);
        const QString text = pdfText(pdfOf(print, u"r002.pdf"_s));
        QVERIFY(text.contains(u"李无项"_s));
        // With no lines the total is zero, printed in capitals as 零元整.
        QVERIFY(text.contains(u"零元整"_s));
    }

    void voidReceiptCarriesMark()
    {
        // Every page of every part of a void receipt carries the mark; a valid one none.
        ReceiptPrint print;
        // Prepared first while the receipt is valid, as a baseline with no mark.
        QVERIFY(print.prepare(u"R012"_s, u"三等分（固定行数）"_s, defaults()));
        // Read in the order drawn: the layout mode of pdftotext parts the slanted characters.
        auto rawText = [](const QString &pdf, int page) {
            // Writes one page's text, in drawing order, to standard output and returns it.
            return testing::runTool(u"pdftotext"_s, {u"-raw"_s, u"-enc"_s, u"UTF-8"_s, u"-f"_s, QString::number(page),
                                                     u"-l"_s, QString::number(page), pdf, u"-"_s});
        };
        QVERIFY(!rawText(pdfOf(print, u"valid.pdf"_s), 1).contains(u"作废"_s));
        // Voided is set only around prepare and reset right after it, so the mark depends on the
        // row as it was at preparing time, not at PDF writing.
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET Voided = 1 WHERE ReceiptNO = 'R012'"_s, {}));
        ReceiptPrintOptions twoParts;
        twoParts.isLian2 = true;
        QVERIFY(print.prepare(u"R012"_s, u"三等分（固定行数）"_s, twoParts));
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET Voided = 0 WHERE ReceiptNO = 'R012'"_s, {}));
        // Twelve lines at five rows per page give three pages, and with the second part added that
        // makes 3 × 2 = 6.
        QCOMPARE(print.report().pageCount(), 6);
        const QString pdf = pdfOf(print, u"void.pdf"_s);
        for (int p = 1; p <= 6; ++p)
            QVERIFY2(rawText(pdf, p).contains(u"作废"_s), qPrintable(QString::number(p)));
        // The mark lies over the receipt, which stays readable.
        QVERIFY(pdfText(pdf, 1, 1).contains(u"多项目"_s));
    }

    void voidMarkOnEveryPart()
    {
        // The A4 form holds three parts on one sheet; they are torn apart, so each third
        // carries a mark of its own.
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET Voided = 1 WHERE ReceiptNO = 'R001'"_s, {}));
        ReceiptPrint print;
        const bool prepared = print.prepare(u"R001"_s, u"A4纸张（固定行数）"_s, defaults());
        QVERIFY(exec(u"UPDATE tb_ReceiptMain SET Voided = 0 WHERE ReceiptNO = 'R001'"_s, {}));
        QVERIFY(prepared);
        QCOMPARE(print.report().pageCount(), 1);
        const PreparedPage &page = print.report().pages().first();
        QList<int> thirds;
        // Each stamp's centre divided by a third of the page height gives 0, 1 or 2 for the third
        // it lies in; the list must hold each of these once, in that order.
        for (const PreparedItem &item : page.items)
            if (item.object.name == u"VoidStamp"_s)
                thirds.append(int(item.object.rect.center().y() / (page.size.height() / 3)));
        QCOMPARE(thirds, (QList<int>{0, 1, 2}));
        const QString raw = testing::runTool(u"pdftotext"_s, {u"-raw"_s, u"-enc"_s, u"UTF-8"_s,
                                                               pdfOf(print, u"void-a4.pdf"_s), u"-"_s});
        // The text reader must find the mark exactly three times, once per part.
        QCOMPARE(raw.count(u"作废"_s), 3);
    }

    void quotedNumber()
    {
        ReceiptPrint print;
        // The number is passed with spaces around it and a quote inside, and NO A'003 must still
        // be printed.
        QVERIFY(print.prepare(u" A'003 "_s, u"标签测试"_s, defaults()));
        QVERIFY(pdfText(pdfOf(print, u"quote.pdf"_s)).contains(u"NO A'003"_s));
    }

    void fixedRowsOverflow()
    {
        // Twelve lines on a form of five rows: three pages, the total on the last only.
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R012"_s, u"三等分（固定行数）"_s, defaults()));
        // Twelve lines at five per page give ceil(12 / 5) = 3 pages.
        QCOMPARE(print.report().pageCount(), 3);
        const QString pdf = pdfOf(print, u"r012.pdf"_s);
        for (int p = 1; p <= 3; ++p) {
            const QString text = pdfText(pdf, p, p);
            QCOMPARE(text.contains(u"合计人民币"_s), p == 3);
            QVERIFY(text.contains(u"多项目"_s));
            // Page p starts at line (p - 1) × 5 + 1, so the pages start at 01, 06 and 11.
            QVERIFY(text.contains(u"项目%1"_s.arg((p - 1) * 5 + 1, 2, 10, QLatin1Char('0'))));
        }
    }

    void parts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("onePerSheet");
        QTest::addColumn<bool>("lian2");
        QTest::addColumn<bool>("lian3");
        QTest::addColumn<QStringList>("pages"); // the labels each page shows
        const QString l1 = u"① 存根联"_s, l2 = u"② 客户联"_s, l3 = u"③ 财务联"_s;
        const QString one = u"单联测试"_s, three = u"标签测试"_s;
        // With one part per sheet the first part always prints, and the two switches add the
        // second and third.
        QTest::newRow("first only") << one << true << false << false << QStringList{l1};
        QTest::newRow("first and second") << one << true << true << false << QStringList{l1, l2};
        QTest::newRow("all three") << one << true << true << true << QStringList{l1, l2, l3};
        QTest::newRow("first and third") << one << true << false << true << QStringList{l1, l3};
        // The one-part layout printed as one sheet shows only the first label, whatever the
        // switches.
        QTest::newRow("one part, one sheet") << one << false << true << true << QStringList{l1};
        QTest::newRow("one sheet") << three << false << false << false << QStringList{l1 + l2 + l3};
        QTest::newRow("one sheet ignores the switches") << three << false << true << true << QStringList{l1 + l2 + l3};
        // A layout holding three parts is printed once, each part labelled, whatever the
        // mode: one sheet per part would label all three parts alike.
        QTest::newRow("three parts, mode one per sheet") << three << true << false << false << QStringList{l1 + l2 + l3};
        QTest::newRow("three parts, mode one per sheet, switches on") << three << true << true << true << QStringList{l1 + l2 + l3};
    }

    void parts()
    {
        QFETCH(QString, layout);
        QFETCH(bool, onePerSheet);
        QFETCH(bool, lian2);
        QFETCH(bool, lian3);
        QFETCH(QStringList, pages);
        ReceiptPrintOptions options;
        options.isOnePaperOneLian = onePerSheet;
        options.isLian2 = lian2;
        options.isLian3 = lian3;
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R001"_s, layout, options));
        // Each part is a run of its own, and R001 fits on one page per run, so runs, pages and
        // expected labels must match in number.
        QCOMPARE(print.report().runCount(), int(pages.size()));
        QCOMPARE(print.report().pageCount(), int(pages.size()));
        const QString pdf = pdfOf(print, u"parts.pdf"_s);
        for (int p = 0; p < pages.size(); ++p) {
            QString text = pdfText(pdf, p + 1, p + 1);
            // Line and page breaks are removed, so a label split across lines still matches.
            text.remove(u'\n').remove(u'\f');
            QStringList shown;
            for (const QString &label : {u"① 存根联"_s, u"② 客户联"_s, u"③ 财务联"_s})
                if (text.contains(label))
                    shown.append(label);
            // The labels found on a page are joined in the fixed order ①②③ and compared with the
            // expected string.
            QCOMPARE(shown.join(QString()), pages.at(p));
        }
    }

    void orientation_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("portrait");
        QTest::addColumn<bool>("wide");
        QTest::newRow("A4 portrait") << u"A4纸张（自适应行数）"_s << true << false;
        QTest::newRow("A4 landscape") << u"A4纸张（自适应行数）"_s << false << true;
        // This layout is wider than it is tall and stays that way even when portrait is asked for.
        QTest::newRow("三等分 as designed") << u"三等分（固定行数）"_s << true << true;
    }

    void orientation()
    {
        QFETCH(QString, layout);
        QFETCH(bool, portrait);
        QFETCH(bool, wide);
        ReceiptPrintOptions options;
        options.isPortrait = portrait;
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R001"_s, layout, options));
        const QList<QSizeF> sizes = pdfPageSizes(pdfOf(print, u"orientation.pdf"_s));
        QVERIFY(!sizes.isEmpty());
        for (const QSizeF &s : sizes)
            QCOMPARE(s.width() > s.height(), wide);
    }

    void formSize()
    {
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R001"_s, u"三等分（自适应行数）"_s, defaults()));
        const QList<QSizeF> sizes = pdfPageSizes(pdfOf(print, u"form.pdf"_s));
        QCOMPARE(sizes.size(), 1);
        // 241 × 93.1 mm, within 0.5 mm.
        QVERIFY(qAbs(pointsToMm(sizes.first().width()) - 241) < 0.5);
        QVERIFY(qAbs(pointsToMm(sizes.first().height()) - 93.1) < 0.5);
    }

    void copies()
    {
        ReceiptPrintOptions options;
        options.PrintCopies = 2;
        options.isLian2 = true;
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R001"_s, u"单联测试"_s, options));
        // Two parts and two copies: the report holds two pages, printing writes four, and page 3
        // starts the second copy with the first part's label.
        QCOMPARE(print.report().pageCount(), 2);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_fixture.path(u"copies.pdf"_s));
        QVERIFY(print.print(&printer));
        QCOMPARE(pdfPageSizes(printer.outputFileName()).size(), 4);
        QVERIFY(pdfText(printer.outputFileName(), 3, 3).contains(u"① 存根联"_s));
    }

    void layoutProblems_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("note");
        QTest::newRow("missing") << u"没有这个模板"_s << QByteArray() << u"未找到打印模板：没有这个模板"_s;
        QTest::newRow("broken") << u"坏模板"_s << QByteArray("<report><page width=\"1\"") << u"打印模板无法读取：坏模板"_s;
        // A name that leads out of the template folder is treated as not found.
        QTest::newRow("path outside") << u"../Data"_s << QByteArray() << u"未找到打印模板：../Data"_s;
    }

    void layoutProblems()
    {
        QFETCH(QString, layout);
        QFETCH(QByteArray, content);
        QFETCH(QString, note);
        // Empty content means no file is written.
        if (!content.isEmpty())
            QVERIFY(writeBytes(ReceiptPrint::layoutPath(layout), content));
        ReceiptPrint print;
        QString error;
        // A bad layout does not make prepare fail: it returns true and records the problem, which
        // must start with the note.
        QVERIFY(print.prepare(u"R001"_s, layout, defaults(), &error));
        QVERIFY2(print.layoutProblem().startsWith(note), qPrintable(print.layoutProblem()));
        QCOMPARE(print.report().pageCount(), 1); // only the note
        // The report's document is empty, so the note page is the only page and is what the PDF
        // shows.
        QVERIFY(print.report().document().isEmpty());
        const QString text = pdfText(pdfOf(print, u"problem.pdf"_s));
        QVERIFY2(text.contains(note), qPrintable(text));

        // Paper gets nothing: the note would spoil a pre-printed form.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_fixture.path(u"problem-printed.pdf"_s));
        // Printing to paper is refused with the layout problem as the error, and no output file is
        // created.
        QVERIFY(!print.print(&printer, &error));
        QCOMPARE(error, print.layoutProblem());
        QVERIFY(!QFile::exists(printer.outputFileName()));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        // A blank number is refused before any lookup.
        QTest::newRow("none chosen") << u"  "_s << u"请先选择要打印的收据！"_s;
        QTest::newRow("unknown") << u"R999"_s << u"未找到收据：R999"_s;
    }

    void refused()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        ReceiptPrint print;
        // A successful prepare comes first, so the test can show that a refused one keeps the
        // earlier pages.
        QVERIFY(print.prepare(u"R001"_s, u"标签测试"_s, defaults()));
        QString error;
        QVERIFY(!print.prepare(number, u"标签测试"_s, defaults(), &error));
        QCOMPARE(error, message);
        QCOMPARE(print.report().pageCount(), 1); // the earlier receipt is still there
        QVERIFY(pdfText(pdfOf(print, u"refused.pdf"_s)).contains(u"NO R001"_s));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("entries"); // key=value lines of section Main
        QTest::addColumn<int>("copies");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QString>("lian1");
        QTest::newRow("absent") << QStringList() << 1 << QPointF() << u"① 存根联"_s;
        // Offsets may be fractional or negative, and the Lian1 text replaces the default label.
        QTest::newRow("set") << QStringList{u"PrintCopies=3"_s, u"PrintOffsetX=1.5"_s, u"PrintOffsetY=-2"_s,
                                            u"Lian1=①存根联"_s}
                             << 3 << QPointF(1.5, -2) << u"①存根联"_s;
        // Values that do not parse fall back to one copy and no offset.
        QTest::newRow("not numbers") << QStringList{u"PrintCopies=abc"_s, u"PrintOffsetX=x"_s} << 1 << QPointF()
                                     << u"① 存根联"_s;
        QTest::newRow("empty and zero") << QStringList{u"PrintCopies="_s} << 1 << QPointF() << u"① 存根联"_s;
        // Zero copies becomes one.
        QTest::newRow("zero") << QStringList{u"PrintCopies=0"_s} << 1 << QPointF() << u"① 存根联"_s;
    }

    void options()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, copies);
        QFETCH(QPointF, offset);
        QFETCH(QString, lian1);
        const QString path = m_fixture.path(u"options.ini"_s);
        QVERIFY(writeBytes(path, (u"[Main]\n"_s + entries.join(u'\n') + u'\n').toUtf8()));
        const ReceiptPrintOptions o = ReceiptPrintOptions::fromSettings(path);
        QCOMPARE(o.PrintCopies, copies);
        QCOMPARE(o.printOffset, offset);
        QCOMPARE(o.Lian1, lian1);
        QCOMPARE(o.Lian2, u"② 客户联"_s);
        // Entries that are not set keep their defaults: one part per sheet and portrait on, second
        // and third parts off.
        QVERIFY(o.isOnePaperOneLian && o.isPortrait && !o.isLian2 && !o.isLian3);

        ReceiptPrint print;
        QVERIFY(print.prepare(u"R001"_s, u"标签测试"_s, o));
        // Copies and offset reach the prepared report unchanged.
        QCOMPARE(print.report().copies(), copies);
        QCOMPARE(print.report().printOffset(), offset);
    }

    void pictures()
    {
        QImage logo(60, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        // The file name contains a quote, so the path must be stored and loaded in spite of it.
        const QString logoPath = m_fixture.path(u"logo's.png"_s);
        QVERIFY(logo.save(logoPath));
        QVERIFY(exec(u"UPDATE tb_PrintSetting SET Logo = :logo, QRCode = :qr WHERE ID = 1"_s,
                     {{u"logo"_s, logoPath}, {u"qr"_s, m_fixture.path(u"missing.png"_s)}}));
        ReceiptPrint print;
        QVERIFY(print.prepare(u"R001"_s, u"A4纸张（固定行数）"_s, defaults()));
        QCOMPARE(print.logoFile(), logoPath);
        // The one logo path fills the three logo objects of the A4 layout; a red pixel at (0, 0)
        // shows the file's image was loaded.
        for (const QString &name : {u"PicLogo1"_s, u"PicLogo2"_s, u"PicLogo3"_s}) {
            QVERIFY(print.report().findObject(name));
            QCOMPARE(print.report().findObject(name)->image.pixelColor(0, 0), QColor(Qt::red));
        }
        // A QR path to a missing file leaves the image null instead of making prepare fail.
        QVERIFY(print.report().findObject(u"picQRCode1"_s)->image.isNull()); // the file is missing
        // Cleared so that later tests print without pictures.
        QVERIFY(exec(u"UPDATE tb_PrintSetting SET Logo = '', QRCode = '' WHERE ID = 1"_s, {}));
    }

    // Every built-in layout with a real receipt; LIRVANE_RENDER_DIR keeps the images and PDFs.
    void builtInLayouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<bool>("onePerSheet");
        QTest::addColumn<int>("pages");
        QTest::newRow("三等分（固定行数）") << u"三等分（固定行数）"_s << u"R001"_s << true << 1;
        QTest::newRow("三等分（自适应行数）") << u"三等分（自适应行数）"_s << u"R001"_s << true << 1;
        QTest::newRow("二等分（固定行数）") << u"二等分（固定行数）"_s << u"R001"_s << true << 1;
        QTest::newRow("二等分（自适应行数）") << u"二等分（自适应行数）"_s << u"R001"_s << true << 1;
        // The A4 fixed-row form prints all three parts on one sheet.
        QTest::newRow("A4纸张（固定行数）") << u"A4纸张（固定行数）"_s << u"R001"_s << false << 1;
        QTest::newRow("A4纸张（自适应行数）") << u"A4纸张（自适应行数）"_s << u"R001"_s << true << 1;
        QTest::newRow("三等分无明细") << u"三等分无明细"_s << u"R001"_s << true << 1;
        // Twelve lines overflow to two pages on the adaptive forms and to three on the fixed A4
        // form.
        QTest::newRow("三等分（自适应行数） 12") << u"三等分（自适应行数）"_s << u"R012"_s << true << 2;
        QTest::newRow("二等分（自适应行数） 12") << u"二等分（自适应行数）"_s << u"R012"_s << true << 2;
        QTest::newRow("A4纸张（固定行数） 12") << u"A4纸张（固定行数）"_s << u"R012"_s << false << 3;
    }

    void builtInLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, receipt);
        QFETCH(bool, onePerSheet);
        QFETCH(int, pages);
        ReceiptPrintOptions options;
        options.isOnePaperOneLian = onePerSheet;
        // The pictures are set only around prepare and cleared right after it, which relies on the
        // images being loaded while preparing.
        QVERIFY(exec(u"UPDATE tb_PrintSetting SET Logo = :logo, QRCode = :qr WHERE ID = 1"_s,
                     {{u"logo"_s, m_logo}, {u"qr"_s, m_qrCode}}));
        ReceiptPrint print;
        QString error;
        QVERIFY2(print.prepare(receipt, layout, options, &error), qPrintable(error));
        QVERIFY(exec(u"UPDATE tb_PrintSetting SET Logo = '', QRCode = '' WHERE ID = 1"_s, {}));
        QVERIFY2(print.layoutProblem().isEmpty(), qPrintable(print.layoutProblem()));
        QCOMPARE(print.report().pageCount(), pages);
        const QString keep = qEnvironmentVariable("LIRVANE_RENDER_DIR");
        QStringList files;
        // Without LIRVANE_RENDER_DIR the PNGs go into the fixture folder and are thrown away with
        // it.
        QVERIFY(print.writePng(keep.isEmpty() ? m_fixture.path(u"png"_s) : keep, &files, &error, 150));
        QCOMPARE(files.size(), pages);
        if (!keep.isEmpty())
            for (int i = 0; i < files.size(); ++i)
                QFile::rename(files.at(i), QDir(keep).filePath(u"%1-%2-%3.png"_s.arg(layout, receipt).arg(i + 1)));

        const QString pdf = pdfOf(print, u"builtin.pdf"_s);
        if (!keep.isEmpty())
            QFile::copy(pdf, QDir(keep).filePath(u"%1-%2.pdf"_s.arg(layout, receipt)));
        // Heading text is checked on the first page, and totals, signatures and the bottom remark
        // on the last; on one-page rows these are the same page.
        const QString last = pdfText(pdf, pages, pages);
        const QString first = pdfText(pdf, 1, 1);
        QVERIFY2(QString(first).remove(u' ').contains(u"收款收据"_s), qPrintable(first));
        QVERIFY(first.contains(u"NO. "_s + receipt));
        QVERIFY(first.contains(u"2024年03月05日"_s));
        QVERIFY(last.contains(u"合计人民币（大写）"_s));
        // R001's 1409.50 and R012's 780.00, in standard capitals.
        QVERIFY(last.contains(receipt == u"R001" ? u"壹仟肆佰零玖元伍角"_s : u"柒佰捌拾元整"_s));
        QVERIFY(last.contains(u"钱出纳"_s));
        QVERIFY(last.contains(u"幸福路"_s));
        // Layouts without lines show no line names.
        if (!layout.contains(u"无明细"_s))
            QVERIFY(first.contains(receipt == u"R001" ? u"教材费"_s : u"项目01"_s));

    }

    // A refund prints on any layout as what it is: "退费" and the original's number in the
    // title area (before a reprint's mark), the total in capitals starting with "负", and
    // "负" in the digit box above the highest digit.
    void refundPrints_data()
    {
        QTest::addColumn<QString>("layout");
        for (const QString &l : {u"三等分（固定行数）"_s, u"二等分（自适应行数）"_s, u"A4纸张（固定行数）"_s,
                                 u"A4纸张（自适应行数）"_s, u"三等分无明细"_s})
            QTest::newRow(qPrintable(l)) << l;
    }

    void refundPrints()
    {
        QFETCH(QString, layout);
        // Stored as a refund is: negative quantities and amounts, the original named.
        static const bool stored
            = insertReceipt(u"T001"_s, u"张小明"_s,
                            {{1, u"学费"_s, u"课时"_s, u"-2"_s, 5000, -10000},
                             {2, u"教材费"_s, u"套"_s, u"-1.5"_s, 7300, -10950}})
            && exec(u"UPDATE tb_ReceiptMain SET RefundOf = 'R001', PrintCount = 1 WHERE ReceiptNO = 'T001'"_s, {});
        // stored is computed once, on the first data row, so T001 is inserted only once and later
        // rows reuse the result.
        QVERIFY(stored);
        DataSource d;
        QVERIFY(ReceiptPrint::receiptData(u"T001"_s, &d));
        // -10000 - 10950 = -20950, shown as -209.50.
        QCOMPARE(d.value(0, u"mTotal"_s).toString(), u"-209.50"_s);
        QCOMPARE(d.value(0, u"mTotalBigStd"_s).toString(), u"负贰佰零玖元伍角"_s);
        // The sign takes the box above the highest digit: the hundreds digit 2 of 209 sits in box
        // 5, so box 6 holds the sign.
        QCOMPARE(d.value(0, u"mTotalBig6"_s).toString(), u"负"_s);
        QCOMPARE(d.value(0, u"mTotalBig5"_s).toString(), u"贰"_s);
        // The stored PrintCount of 1 makes the next print the second, so the refund text is
        // followed by the reprint mark.
        QCOMPARE(d.value(0, u"ReprintMark"_s).toString(), u"退费（原收据 R001） 补打（第2次打印）"_s);
        QVERIFY(ReceiptPrint::receiptData(u"R001"_s, &d));
        // R001 is not a refund, so its mark has no refund text.
        QVERIFY(!d.value(0, u"ReprintMark"_s).toString().contains(u"退费"_s));

        ReceiptPrint print;
        QString error;
        QVERIFY2(print.prepare(u"T001"_s, layout, defaults(), &error), qPrintable(error));
        QVERIFY2(print.layoutProblem().isEmpty(), qPrintable(print.layoutProblem()));
        const QString text = QString(pdfText(pdfOf(print, u"refund.pdf"_s))).remove(u' ');
        // Spaces are stripped from the PDF text, so the expected refund text has none either.
        QVERIFY2(text.contains(u"退费（原收据R001）"_s), qPrintable(text));
        QVERIFY2(text.contains(u"负贰佰零玖元伍角"_s), qPrintable(text));
        QVERIFY(text.contains(u"NO.T001"_s));
    }
};

QTEST_MAIN(TestReceiptPrint)
#include "tst_receiptprint.moc"
