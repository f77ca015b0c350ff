// A .docx export as LibreOffice sets it: converted to PDF with soffice and read back, a
// wide receipt list must keep every number, date and code on one line, turn the page and
// repeat its header row on every page; a narrow table stays upright.
#include "tableexport.h"

#include "../report/pdftools.h"

#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lirvane;
using namespace lirvane::testing;

namespace {

// Returns the 25 column titles by splitting on single spaces, so no title may contain a space; the
// count matches the 25 cells that receiptRow builds, in the same order.
QStringList receiptHeaders()
{
    return QString::fromUtf8(
               "序号 收据编号 开单日期 合计金额 学生编号 学生姓名 学生电话 父亲电话 母亲电话 微信 QQ Email "
               "身份证号 现在住址 学校信息 班級信息 上课内容 上课老师 上课时间 上课地点 付款方式 会计 复核 "
               "出纳 收据备注")
        .split(QLatin1Char(' '));
}

// Builds row i's cells, padding codes so that each is one long unbroken token. For i = 7 this
// gives "A0000007", "2024-02-08 09:15:30", "10007.60", "S00007", "13800000007" and
// "110101199000000007". The day is 1 + i % 28, so it stays between 01 and 28.
QStringList receiptRow(int i)
{
    return {QString::number(i),
            QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0')),
            QStringLiteral("2024-02-%1 09:15:30").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QStringLiteral("%1.60").arg(10000 + i),
            QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("张伟芳"),
            QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
            QStringLiteral("13912345678"),
            QStringLiteral("15012345678"),
            QStringLiteral("wx_%1").arg(i),
            QStringLiteral("%1").arg(100000000 + i),
            QStringLiteral("%1@qq.com").arg(500000 + i),
            QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0')),
            QStringLiteral("北京市朝阳区建国路88号院3号楼"),
            QStringLiteral("第12中学"),
            QStringLiteral("3年级"),
            QStringLiteral("钢琴课"),
            QStringLiteral("王老师"),
            QStringLiteral("周六上午"),
            QStringLiteral("101教室"),
            QStringLiteral("微信支付"),
            QStringLiteral("李会计"),
            QStringLiteral("赵复核"),
            QStringLiteral("钱出纳"),
            QStringLiteral("补交上月学费")};
}

// Rows are numbered from 1, so row(r) is called with 1 through rows. Each new QStandardItem passes
// to the model when appendRow takes it.
void fillModel(QStandardItemModel &model, const QStringList &headers, int rows,
               const std::function<QStringList(int)> &row)
{
    // The column count is set before the labels so every header has a column to sit on.
    model.setColumnCount(int(headers.size()));
    model.setHorizontalHeaderLabels(headers);
    for (int r = 1; r <= rows; ++r) {
        QList<QStandardItem *> items;
        for (const QString &text : row(r))
            items.append(new QStandardItem(text));
        model.appendRow(items);
    }
}

} // namespace

class TestDocxLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wideListReadsWell();
    void narrowTableStaysUpright();

private:
    // Exports the model and converts it with LibreOffice; the PDF's path.
    QString convert(const QAbstractItemModel &model, const QString &name, const QList<int> &amounts);

    // Holds each .docx, each PDF and the soffice profile, so every conversion writes into the same
    // place.
    QTemporaryDir m_dir;
    QString m_soffice;
};

void TestDocxLayout::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // A missing tool fails the run rather than skipping it, so a layout check can never pass
    // unnoticed.
    if (m_soffice.isEmpty())
        QFAIL("LibreOffice's soffice is needed to check how .docx exports are set: install the Debian "
              "package libreoffice-writer-nogui (scripts/install-deps does).");
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QFAIL("pdftotext is needed to read the converted pages: install poppler-utils (scripts/install-deps "
              "does).");
}

QString TestDocxLayout::convert(const QAbstractItemModel &model, const QString &name,
                                const QList<int> &amounts)
{
    // soffice names its output after the input's base name, which is why the PDF path is later
    // rebuilt from name alone.
    const QString docx = m_dir.filePath(name + QStringLiteral(".docx"));
    Export::Options options;
    options.title = name;
    // These are zero-based column indices; the receipt list passes 3, its 合计金额 column.
    options.amountColumns = amounts;
    QString error;
    if (!Export::exportModel(model, docx, options, &error)) {
        qWarning("export failed: %s", qPrintable(error));
        // An empty path is the failure signal; both tests stop on it with QVERIFY.
        return {};
    }
    QProcess p;
    // A profile of its own, so the test neither needs nor touches the user's.
    p.start(m_soffice,
            {QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profile")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
             QStringLiteral("--outdir"), m_dir.path(), docx});
    // Waits up to 240000 ms (four minutes), since the first run also builds a fresh profile. A
    // timeout or a failed start makes waitForFinished return false, so the exit code is read only
    // after a real finish.
    if (!p.waitForFinished(240000) || p.exitCode() != 0) {
        qWarning("soffice failed: %s", p.readAllStandardError().constData());
        return {};
    }
    const QString pdf = m_dir.filePath(name + QStringLiteral(".pdf"));
    // An exit code of 0 does not prove that the PDF was written, so its presence is checked as
    // well.
    return QFile::exists(pdf) ? pdf : QString();
}

void TestDocxLayout::wideListReadsWell()
{
    QStandardItemModel model;
    const int rows = 60;
    fillModel(model, receiptHeaders(), rows, receiptRow);
    const QString pdf = convert(model, QStringLiteral("receipts"), {3});
    QVERIFY(!pdf.isEmpty());

    const QList<QSizeF> pages = pdfPageSizes(pdf);
    // Sixty rows of 25 columns are expected to spill past one page; a single page would mean rows
    // were lost or shrunk.
    QVERIFY2(pages.size() >= 2, "the list should take several pages");
    for (const QSizeF &size : pages)
        QVERIFY2(size.width() > size.height(), "a wide list is set on landscape pages");

    // The header row heads every page.
    for (int p = 1; p <= pages.size(); ++p) {
        // Reads only page p, with pages counted from 1, so each page must carry its own header
        // row.
        const QString text = pdfText(pdf, p, p);
        QVERIFY2(text.contains(QStringLiteral("收据编号")) && text.contains(QStringLiteral("身份证号")),
                 qPrintable(QStringLiteral("no header row on page %1").arg(p)));
    }

    // Every number, date and code stays whole on its line.
    const QString text = pdfText(pdf);
    for (int r = 1; r <= rows; ++r) {
        const QStringList cells = receiptRow(r);
        // These columns hold the amount and the codes, phone numbers, QQ, email and ID. A token
        // wrapped mid-way comes out of pdftotext split by a line break, so contains fails.
        for (int c : {1, 3, 4, 6, 10, 11, 12}) {
            QVERIFY2(text.contains(cells.at(c)),
                     qPrintable(QStringLiteral("“%1” is broken or missing").arg(cells.at(c))));
        }
        // The date and the time are matched apart with " +" between them, because extraction may
        // widen the single space. For row 7 the pattern is 2024-02-08 then one or more spaces then
        // 09:15:30.
        const QRegularExpression date(QRegularExpression::escape(cells.at(2).left(10)) +
                                      QStringLiteral(" +") + QRegularExpression::escape(cells.at(2).mid(11)));
        QVERIFY2(text.contains(date), qPrintable(QStringLiteral("date “%1” is broken").arg(cells.at(2))));
    }
}

void TestDocxLayout::narrowTableStaysUpright()
{
    QStandardItemModel model;
    // Three short columns are meant to fit across a portrait page.
    fillModel(model, {QStringLiteral("序号"), QStringLiteral("上课内容"), QStringLiteral("金额")}, 5,
              [](int r) {
                  return QStringList{QString::number(r), QStringLiteral("钢琴课"),
                                     QStringLiteral("%1.00").arg(r * 100)};
              });
    const QString pdf = convert(model, QStringLiteral("sales"), {2});
    QVERIFY(!pdf.isEmpty());
    const QList<QSizeF> pages = pdfPageSizes(pdf);
    QCOMPARE(pages.size(), 1);
    // Width under height means portrait.
    QVERIFY(pages.first().width() < pages.first().height());
    const QString text = pdfText(pdf);
    // "500.00" comes from the last row, r = 5, so this confirms the table reached its end.
    QVERIFY(text.contains(QStringLiteral("500.00")));
}

QTEST_GUILESS_MAIN(TestDocxLayout)
#include "tst_docxlayout.moc"
