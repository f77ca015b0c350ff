/*
 * Renders the calibration page for two paper sizes and checks that each of its five crosses lands,
 * shifted by the print offset, where its overlay label says. The document must first pass
 * checkLayout against the receipt fields. It must then prepare to a single page of the requested
 * size before its pixels are sampled.
 */
#include "calibration.h"
#include "layoutcheck.h"
#include "report.h"

#include <QtTest>

#include <cmath>

using namespace lirvane;
using namespace Qt::StringLiterals;

// The calibration page: crosses where their labels say, on the layout's own paper.
class TestCalibration : public QObject
{
    Q_OBJECT

private slots:
    void crossesWhereTheLabelsSay_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("continuous form") << 241.0 << 93.1 << QPointF();
        QTest::newRow("A4 with an offset") << 210.0 << 297.0 << QPointF(1.5, -1.0);
    }
    void crossesWhereTheLabelsSay()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QPointF, offset);
        const ReportDocument doc = calibrationDocument(width, height);
        QCOMPARE(checkLayout(doc, receiptLayoutFields(), QString()), QStringList());
        Report report;
        report.setDocument(doc);
        report.setPrintOffset(offset);
        report.prepare();
        QCOMPARE(report.pageCount(), 1);
        QCOMPARE(report.pages().first().size, QSizeF(width, height));

        // At 254 dpi, positions in millimetres plus the offset, times 10, give pixels. For
        // example, a cross at (20, 30) with offset (1.5, -1.0) is sampled at pixel (215, 290).
        constexpr double dpi = 254; // 10 pixels to the millimetre
        const QImage page = report.renderPage(0, dpi, true);
        auto dark = [&](QPointF mm) {
            const QPointF at = (mm + offset) * 10;
            const QPoint px(int(std::floor(at.x())), int(std::floor(at.y())));
            // A grey level below 160 counts as ink.
            return qGray(page.pixel(px)) < 160;
        };
        const QList<QPointF> crosses = calibrationCrosses(width, height);
        QCOMPARE(crosses.size(), 5);
        for (const QPointF &c : crosses) {
            QVERIFY(dark(c));
            // The cross point and a point 3 mm to the right lie on strokes, while the diagonal
            // point 1.5 mm off must be blank, so a filled blot would fail.
            QVERIFY(dark(c + QPointF(3, 0)));
            QVERIFY(!dark(c + QPointF(1.5, 1.5)));
            bool labelled = false;
            for (const ReportObject &o : doc.pages.first().overlay)
                labelled = labelled || o.text == u"(%1, %2)"_s.arg(c.x()).arg(c.y());
            QVERIFY2(labelled, qPrintable(u"(%1, %2)"_s.arg(c.x()).arg(c.y())));
        }
    }
};

QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
