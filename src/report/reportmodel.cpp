/*
 * Implements the layout model's helpers: object equality, paper size and orientation, band lookup,
 * searches through every object including those inside subreport bands, and the page layout a
 * printer receives. findObject and forEachObject walk each page's bands before its overlay, depth
 * first, and enter an object's own bands right after the object itself.
 */
#include "reportmodel.h"

#include <QPageSize>

namespace lirvane {

bool ReportObject::operator==(const ReportObject &o) const
{
    // Every field is compared, including unknown elements and attributes and the nested subreport
    // bands.
    return kind == o.kind && name == o.name && rect == o.rect && visible == o.visible
        && text == o.text && format == o.format && font == o.font && align == o.align
        && color == o.color && fill == o.fill && frame == o.frame && padding == o.padding
        && wordWrap == o.wordWrap && shrinkToFit == o.shrinkToFit && vertical == o.vertical
        && file == o.file && data == o.data && image == o.image
        && keepAspect == o.keepAspect && level == o.level && bands == o.bands
        && unknown == o.unknown && unknownAttributes == o.unknownAttributes;
}

QSizeF ReportPage::paperSize() const
{
    // For example, a landscape page of 297 × 210 reports a paper of 210 × 297.
    return orientation == QPageLayout::Portrait ? QSizeF(width, height) : QSizeF(height, width);
}

void ReportPage::setOrientation(QPageLayout::Orientation o)
{
    // Calling this again with the same orientation changes nothing, so the sizes are never swapped
    // twice.
    if (o == orientation)
        return;
    std::swap(width, height);
    orientation = o;
}

const ReportBand *ReportPage::band(ReportBand::Type type) const
{
    // Only the first band of that type is returned.
    for (const ReportBand &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

namespace {

ReportObject *findIn(QList<ReportObject> &objects, const QString &name);

// auto accepts both a page's QList of bands and a subreport's std::vector of bands.
ReportObject *findInBands(auto &bands, const QString &name)
{
    for (ReportBand &b : bands)
        if (ReportObject *o = findIn(b.objects, name))
            return o;
    return nullptr;
}

ReportObject *findIn(QList<ReportObject> &objects, const QString &name)
{
    for (ReportObject &o : objects) {
        if (o.name == name)
            return &o;
        if (ReportObject *inner = findInBands(o.bands, name))
            return inner;
    }
    return nullptr;
}

void visit(QList<ReportObject> &objects, const std::function<void(ReportObject &)> &fn)
{
    for (ReportObject &o : objects) {
        fn(o);
        for (ReportBand &b : o.bands)
            visit(b.objects, fn);
    }
}

} // namespace

ReportObject *ReportDocument::findObject(const QString &name)
{
    // An empty name matches nothing, not even objects that have no name.
    if (name.isEmpty())
        return nullptr;
    for (ReportPage &p : pages) {
        if (ReportObject *o = findInBands(p.bands, name))
            return o;
        if (ReportObject *o = findIn(p.overlay, name))
            return o;
    }
    return nullptr;
}

void ReportDocument::forEachObject(const std::function<void(ReportObject &)> &fn)
{
    for (ReportPage &p : pages) {
        for (ReportBand &b : p.bands)
            visit(b.objects, fn);
        visit(p.overlay, fn);
    }
}

QPageLayout pageLayoutFor(QSizeF size, QPageLayout::Orientation orientation)
{
    // Continuous forms (241 × 93.1 mm) must reach the printer as they are, not as the
    // nearest standard size.
    const QSizeF paper = orientation == QPageLayout::Portrait ? size : size.transposed();
    // ExactMatch keeps a custom size such as 241 × 93.1 mm. Margins are zero, since the layout
    // places everything itself.
    return QPageLayout(QPageSize(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       orientation, QMarginsF(), QPageLayout::Millimeter);
}

} // namespace lirvane
