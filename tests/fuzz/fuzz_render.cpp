// Layout renderer: any bytes as a .fr3 file, laid out with a receipt's data sources and
// painted into images. Preparing must end (the engine's own page and object limits stop a
// runaway layout with a message), and painting must not fault.
#include "datasource.h"
#include "reportpainter.h"
#include "reportprepare.h"
#include "reportxml.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPaintedPages = 3;
constexpr double kDotsPerMm = 4; // about 100 dpi: every object drawn, quickly
constexpr double kMaxPixels = 1200; // per side; pages may be two metres long

QList<DataSource> receiptSources(int lines)
{
    DataSource d(u"d"_s, {u"mReceiptNO"_s, u"mReceiptDate"_s, u"mStudentName"_s, u"mTotal"_s,
                          u"mTotalBigStd"_s, u"dIndex"_s, u"dProductName"_s, u"dNum"_s, u"dPrice"_s,
                          u"dSubTotal"_s, u"dRemark"_s});
    for (int i = 0; i < lines; ++i)
        d.addRow({u"A0001"_s, u"2017-03-05 14:30:59"_s, u"张三"_s, u"1409.50"_s, u"壹仟肆佰零玖元伍角"_s,
                  i + 1, u"钢琴课 %1"_s.arg(i), 3, u"25.00"_s, u"75.00"_s, QVariant()});
    DataSource s(u"s"_s, {u"id"_s, u"Logo"_s, u"QRCode"_s, u"ReceiptTitle"_s, u"BottomRemark"_s,
                          u"RightRemark"_s});
    s.addRow({1, QString(), QString(), u"收据"_s, u"备注"_s, QString()});
    return {d, s};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_render";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses how many item lines the receipt has; the rest is the layout.
    const int lines = data[0] % 40;
    const QByteArray xml(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    ReportDocument document;
    QString error;
    if (!readReport(xml, &document, &error))
        return 0;
    const QList<PreparedPage> pages = preparePages(document, receiptSources(lines), 0, &error);
    if (pages.isEmpty() != !error.isEmpty() && !document.pages.isEmpty())
        abort(); // either pages or the reason why not
    for (int i = 0; i < pages.size() && i < kPaintedPages; ++i) {
        const PreparedPage &page = pages.at(i);
        const double scale = qMin(kDotsPerMm, kMaxPixels / qMax(page.size.width(), page.size.height()));
        QImage image(qMax(1, qRound(page.size.width() * scale)), qMax(1, qRound(page.size.height() * scale)),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintPage(painter, page, scale, QPointF());
    }
    return 0;
}
