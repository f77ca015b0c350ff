/*
 * Paints a prepared page onto any QPainter device. paintPage scales the painter so that one unit
 * is a hundredth of a millimetre, shifts it by the offset and paints the items in list order,
 * rotating an item about its centre where asked. paintItem picks the drawing by kind: a line or a
 * rectangle, or else its fill, then clipped text, vertical text, a picture or a QR code, then its
 * frame. reportFont turns a layout font in points into a pixel size in those same units, so text
 * measures the same on screen, on paper and in PDF.
 */
#include "reportpainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Items are drawn in hundredths of a millimetre, fine enough for integer font pixel sizes.
constexpr double kUnits = 100.0;
// Shrinking multiplies by 0.92 while the scale is above this bound. It therefore stops at 0.92^15,
// about 0.286, at the smallest.
constexpr double kMinShrink = 0.3;

QRectF toUnits(const QRectF &mm)
{
    return QRectF(mm.x() * kUnits, mm.y() * kUnits, mm.width() * kUnits, mm.height() * kUnits);
}

QPen penFor(const ReportFrame &frame)
{
    // The pen width is converted to units: a 0.2 mm frame becomes 20.
    if (frame.width <= 0 || frame.style == Qt::NoPen || !frame.color.isValid())
        return QPen(Qt::NoPen);
    QPen pen(frame.color, frame.width * kUnits, frame.style, Qt::SquareCap, Qt::MiterJoin);
    return pen;
}

void drawFrame(QPainter &p, const QRectF &r, const ReportFrame &frame)
{
    // A frame with no sides draws nothing, whatever its pen.
    if (frame.sides == 0)
        return;
    const QPen pen = penFor(frame);
    if (pen.style() == Qt::NoPen)
        return;
    p.setPen(pen);
    if (frame.sides & ReportFrame::Left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (frame.sides & ReportFrame::Top)
        p.drawLine(r.topLeft(), r.topRight());
    if (frame.sides & ReportFrame::Right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (frame.sides & ReportFrame::Bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Lays the text out from y = 0 in lines of `width`; returns the widest line and the height.
QSizeF layoutText(QTextLayout &layout, const QFont &font, const QString &text, double width,
                  bool wrap, Qt::Alignment align)
{
    layout.clearLayout();
    layout.setFont(font);
    layout.setText(text);
    // Only the horizontal part of the alignment goes to Qt; drawText places the lines vertically
    // itself.
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    // Lines break at word boundaries, or anywhere inside a word too long for the line.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // Lines are stacked one under another by their own heights, so y ends as the total height.
        y += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(widest, y);
}

void drawText(QPainter &p, const ReportObject &o, const QRectF &rect)
{
    if (o.text.isEmpty())
        return;
    // The padding is capped at a quarter of the width. For example, 0.5 mm is 50 units, but a box
    // 120 units wide gets only 30.
    const double pad = qMin(o.padding * kUnits, rect.width() / 4);
    const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
    QString text = o.text;
    // CR LF, a lone CR and a lone LF all become Unicode line separators, which QTextLayout breaks
    // on within one paragraph.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u'\n', QChar::LineSeparator);

    QTextLayout layout;
    double scale = 1.0;
    QFont font = reportFont(o.font, scale);
    QSizeF size = layoutText(layout, font, text, inner.width(), o.wordWrap, o.align);
    auto fits = [&] {
        // The tolerance is half a unit (0.005 mm). Wrapped text only has to fit in height, since
        // its lines already keep to the width.
        return size.height() <= inner.height() + 0.5
            && (o.wordWrap || size.width() <= inner.width() + 0.5);
    };
    while (o.shrinkToFit && !fits() && scale > kMinShrink) {
        scale *= 0.92;
        font = reportFont(o.font, scale);
        size = layoutText(layout, font, text, inner.width(), o.wordWrap, o.align);
    }

    // Text taller than the box starts at the top and is clipped by paintItem.
    double y = inner.top();
    const double spare = inner.height() - size.height();
    if (spare > 0) {
        if (o.align & Qt::AlignVCenter)
            y += spare / 2;
        else if (o.align & Qt::AlignBottom)
            y += spare;
    }
    // A line too long for a one-line box is aligned by hand: Qt only aligns lines that fit.
    double x = inner.left();
    // For example, a centred one-line text 300 units wide in a 200-unit box starts 50 units left
    // of the box.
    if (!o.wordWrap && size.width() > inner.width()) {
        if (o.align & Qt::AlignHCenter)
            x -= (size.width() - inner.width()) / 2;
        else if (o.align & Qt::AlignRight)
            x -= size.width() - inner.width();
    }
    p.setPen(o.color);
    layout.draw(&p, QPointF(x, y));
}

// Characters stacked from top to bottom, each centred: the copy-part label down a
// receipt's right edge.
void drawVerticalText(QPainter &p, const ReportObject &o, const QRectF &rect)
{
    QList<QString> chars;
    // Line breaks are dropped. Each code point becomes its own string, so characters outside the
    // basic plane stay whole.
    for (char32_t c : o.text.toUcs4())
        if (c != u'\n' && c != u'\r')
            chars.append(QString::fromUcs4(&c, 1));
    if (chars.isEmpty())
        return;
    // A space advances half an em and any other character 1.1 em, where the em is the font's pixel
    // size.
    auto stepOf = [](const QString &c, double em) { return c == u" "_s ? em * 0.5 : em * 1.1; };
    double scale = 1.0;
    QFont font = reportFont(o.font, scale);
    auto total = [&] {
        double h = 0;
        for (const QString &c : chars)
            h += stepOf(c, font.pixelSize());
        return h;
    };
    while (o.shrinkToFit && total() > rect.height() && scale > kMinShrink) {
        scale *= 0.92;
        font = reportFont(o.font, scale);
    }
    double y = rect.top();
    const double spare = rect.height() - total();
    if (spare > 0) {
        if (o.align & Qt::AlignVCenter)
            y += spare / 2;
        else if (o.align & Qt::AlignBottom)
            y += spare;
    }
    p.setFont(font);
    p.setPen(o.color);
    for (const QString &c : chars) {
        const double step = stepOf(c, font.pixelSize());
        p.drawText(QRectF(rect.left(), y, rect.width(), step), Qt::AlignCenter, c);
        y += step;
    }
}

void drawPicture(QPainter &p, const ReportObject &o, const QRectF &rect)
{
    if (o.image.isNull() || rect.isEmpty())
        return;
    QRectF target = rect;
    if (o.keepAspect) {
        // For example, a 400 × 200 image in a 30 × 30 box is drawn 30 × 15, centred.
        QSizeF s = QSizeF(o.image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(), s);
        target.moveCenter(rect.center());
    }
    p.drawImage(target, o.image);
}

void drawQr(QPainter &p, const PreparedItem &item, const QRectF &rect)
{
    const QrMatrix &m = item.qr;
    if (m.isEmpty())
        return;
    const int quiet = 1;
    // The shorter side is split into the matrix size plus one quiet module on each side. For
    // example, 21 modules in a 25 mm square give 2500 / 23, about 108.7 units per module.
    const double module = qMin(rect.width(), rect.height()) / (m.size + 2 * quiet);
    const QPointF origin(rect.center().x() - module * m.size / 2, rect.center().y() - module * m.size / 2);
    p.save();
    // With antialiasing off, module edges are not blended.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor dark = item.object.color.isValid() ? item.object.color : QColor(Qt::black);
    for (int y = 0; y < m.size; ++y) {
        // Each run of dark modules in a row is filled as a single rectangle.
        for (int x = 0; x < m.size;) {
            if (!m.dark(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m.size && m.dark(end, y))
                ++end;
            p.fillRect(QRectF(origin.x() + x * module, origin.y() + y * module, (end - x) * module, module),
                       dark);
            x = end;
        }
    }
    p.restore();
}

void paintItem(QPainter &p, const PreparedItem &item)
{
    const ReportObject &o = item.object;
    const QRectF rect = toUnits(o.rect);
    switch (o.kind) {
    case ReportObject::Line: {
        const QPen pen = penFor(o.frame);
        if (pen.style() == Qt::NoPen)
            return;
        p.setPen(pen);
        // The line runs from the top left by the rect's width and height, so a negative width or
        // height draws the other diagonal.
        p.drawLine(rect.topLeft(), rect.topLeft() + QPointF(rect.width(), rect.height()));
        return;
    }
    case ReportObject::Rect:
        p.setPen(penFor(o.frame));
        p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
        p.drawRect(rect);
        // The brush is reset so that later items are not filled.
        p.setBrush(Qt::NoBrush);
        return;
    default:
        break;
    }
    // The fill and the frame are drawn even for a blank item; only its content is skipped.
    if (o.fill.isValid())
        p.fillRect(rect, o.fill);
    if (!item.blank) {
        p.save();
        // Content is clipped to the object's rectangle so it cannot spill onto neighbouring
        // objects.
        p.setClipRect(rect, Qt::IntersectClip);
        if (o.kind == ReportObject::Text && o.vertical)
            drawVerticalText(p, o, rect);
        else if (o.kind == ReportObject::Text)
            drawText(p, o, rect);
        else if (o.kind == ReportObject::Picture)
            drawPicture(p, o, rect);
        else if (o.kind == ReportObject::QrCode)
            drawQr(p, item, rect);
        p.restore();
    }
    drawFrame(p, rect, o.frame);
}

} // namespace

QFont reportFont(const ReportFont &f, double scale)
{
    QFont font;
    QStringList families;
    // The layout's own family comes first, followed by the CJK fallbacks.
    if (!f.family.isEmpty())
        families.append(f.family);
    families.append(u"Noto Sans CJK SC"_s);
    families.append(u"Microsoft YaHei"_s);
    families.append(u"PingFang SC"_s);
    font.setFamilies(families);
    // Points become hundredths of a millimetre. For example, 9 pt is 3.175 mm, so qRound(317.5)
    // gives 318; the result is at least 1.
    font.setPixelSize(qMax(1, qRound(f.size * scale * 25.4 / 72.0 * kUnits)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    // The same advances on screen, paper and PDF: no hinting at any size.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Qt names the glyphs of an embedded PDF font by the characters the font maps to
    // them; the alternates OpenType shaping picks (digits after a Latin letter in Noto
    // CJK) have none and a PDF reader would lose them. Chinese and Latin need no shaping.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

void paintPage(QPainter &painter, const PreparedPage &page, double dotsPerMm, QPointF offsetMm)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    // The scale is applied before the translate, so the offset is given in units: millimetres
    // times 100.
    painter.scale(dotsPerMm / kUnits, dotsPerMm / kUnits);
    painter.translate(offsetMm * kUnits);
    for (const PreparedItem &item : page.items) {
        if (!item.object.visible)
            continue;
        if (item.rotation == 0) {
            paintItem(painter, item);
            continue;
        }
        // Rotation turns about the item's centre in units, leaving its position on the page
        // unchanged.
        const QPointF centre = toUnits(item.object.rect).center();
        painter.save();
        painter.translate(centre);
        painter.rotate(item.rotation);
        painter.translate(-centre);
        paintItem(painter, item);
        painter.restore();
    }
    painter.restore();
}

} // namespace lirvane
