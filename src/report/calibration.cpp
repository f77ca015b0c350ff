/*
 * Builds a one-page calibration report measured in millimetres. Everything on it goes into the
 * page overlay: rulers along the top and left edges, five crosses at the points
 * calibrationCrosses() gives, each labelled with its coordinates, and a centred title and
 * instructions. The line() and label() helpers make thin lines and unwrapped, unpadded text
 * objects.
 */
#include "calibration.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

constexpr double kEdge = 10;     // mm from the paper's edges to the outer crosses
constexpr double kCross = 4;     // mm, half the length of a cross's arms
constexpr double kThin = 0.1;    // mm

ReportObject line(double x1, double y1, double x2, double y2, double width = kThin)
{
    ReportObject o;
    o.kind = ReportObject::Line;
    // A line is stored as a rectangle starting at its first point, with the deltas as its size; a
    // horizontal line has a height of 0.
    o.rect = QRectF(x1, y1, x2 - x1, y2 - y1);
    o.frame.width = width;
    return o;
}

ReportObject label(const QString &text, const QRectF &rect, double size,
                   Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    ReportObject o;
    o.kind = ReportObject::Text;
    o.rect = rect;
    o.text = text;
    o.font.size = size;
    o.align = align;
    o.wordWrap = false;
    o.padding = 0;
    return o;
}

QString mm(double v)
{
    // Six significant digits without trailing zeros: 297 gives "297" and 148.5 gives "148.5".
    return QString::number(v, 'g', 6);
}

} // namespace

QList<QPointF> calibrationCrosses(double w, double h)
{
    // The inset is the smaller of 10 mm and a quarter of the shorter side: A4 (210 × 297) gives
    // 10, and a 30 mm slip gives 7.5. The crosses are the four corners at that inset, plus the
    // centre.
    const double e = qMin(kEdge, qMin(w, h) / 4);
    return {QPointF(e, e), QPointF(w - e, e), QPointF(w / 2, h / 2), QPointF(e, h - e),
            QPointF(w - e, h - e)};
}

ReportDocument calibrationDocument(double w, double h, QPageLayout::Orientation orientation)
{
    ReportDocument doc;
    doc.name = u"打印校准页"_s;
    ReportPage page;
    page.width = w;
    page.height = h;
    page.orientation = orientation;

    // Rulers: a tick every millimetre, longer every 5 and 10, numbered every 10.
    for (int x = 0; x <= int(std::floor(w)); ++x) {
        // With x = 10 the tick is 4 mm long, with x = 15 it is 2.5 mm, and with x = 7 it is 1.5
        // mm.
        const double len = x % 10 == 0 ? 4 : x % 5 == 0 ? 2.5 : 1.5;
        page.overlay.append(line(x, 0, x, len));
        // The 8 mm box is centred on the tick. For w = 210, x = 210 fails x + 4 < w, so 200 is the
        // last number shown.
        if (x % 10 == 0 && x > 0 && x + 4 < w)
            page.overlay.append(label(QString::number(x), QRectF(x - 4, 4.2, 8, 3), 6, Qt::AlignCenter));
    }
    for (int y = 0; y <= int(std::floor(h)); ++y) {
        const double len = y % 10 == 0 ? 4 : y % 5 == 0 ? 2.5 : 1.5;
        page.overlay.append(line(0, y, len, y));
        if (y % 10 == 0 && y > 0 && y + 2 < h)
            page.overlay.append(label(QString::number(y), QRectF(4.5, y - 1.5, 8, 3), 6));
    }

    for (const QPointF &c : calibrationCrosses(w, h)) {
        page.overlay.append(line(c.x() - kCross, c.y(), c.x() + kCross, c.y(), 0.15));
        page.overlay.append(line(c.x(), c.y() - kCross, c.x(), c.y() + kCross, 0.15));
        // Each label sits toward the page centre, to the left of a right-hand cross and above a
        // lower one. The 1 mm margin makes the centre cross count as left and top: on A4 it is at
        // (105, 148.5), so its box lies to the right and below.
        const bool right = c.x() > w / 2 + 1;
        const bool bottom = c.y() > h / 2 + 1;
        const QRectF box(right ? c.x() - kCross - 24 : c.x() + 1, bottom ? c.y() - 4 : c.y() + 1, 23, 3);
        page.overlay.append(label(u"(%1, %2)"_s.arg(mm(c.x()), mm(c.y())), box, 6,
                                  (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }

    // On A4 this is min(150, 170) = 150; on 80 mm paper it is 40.
    const double textWidth = qMin(150.0, w - 2 * kEdge - 20);
    page.overlay.append(label(u"打印校准页：纸张 %1 × %2 毫米"_s.arg(mm(w), mm(h)),
                              QRectF((w - textWidth) / 2, h / 2 - 14, textWidth, 5), 10,
                              Qt::AlignCenter));
    ReportObject help = label(
        u"用尺子量出每个十字中心到纸张左边和上边的距离，与括号中的数值比较。"
        "实际位置偏右（偏下）多少毫米，就在打印设置的打印偏移 X（Y）中减去多少；偏左（偏上）则加上。"_s,
        QRectF((w - textWidth) / 2, h / 2 + 5, textWidth, 10), 7, Qt::AlignCenter);
    // Only the instructions wrap; every other label stays on one line.
    help.wordWrap = true;
    page.overlay.append(help);
    doc.pages.append(page);
    return doc;
}

} // namespace lirvane
