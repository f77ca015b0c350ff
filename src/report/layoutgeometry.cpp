/*
 * Works out where the bands and objects of a layout sit on a page, and turns container addresses
 * into objects or bands of the document. bandAreas stacks a page's bands inside its margins. It
 * then stacks the bands of each subreport found in those bands and in the overlay, inside that
 * subreport's rectangle. objectList, objectAt and bandAt turn a LayoutContainer or a
 * LayoutObjectRef into a pointer, giving nullptr for any index out of range. forEachPlacedObject
 * combines the two and hands each object, with its rectangle on the page, to a callback. The const
 * overloads forward to the non-const ones, so both share one set of bounds checks.
 */
#include "layoutgeometry.h"

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// The order in which bands are stacked from the top; the page footer is left out because it is
// pinned to the bottom.
const ReportBand::Type kTopDown[] = {ReportBand::PageHeader, ReportBand::ColumnHeader,
                                     ReportBand::Detail, ReportBand::Summary};

// Stacks the bands inside `area` as preparation does: headers, detail, summary from the
// top, the page footer at the bottom. Only the first band of each type prints.
void stackBands(const auto &bands, const QRectF &area, const LayoutContainer &base, bool inSubreport,
                QList<BandArea> *out)
{
    // Index of the first band of the given type, or -1; later bands of the same type never get an
    // area.
    auto first = [&bands](ReportBand::Type type) -> int {
        for (int i = 0; i < int(bands.size()); ++i)
            if (bands[i].type == type)
                return i;
        return -1;
    };
    double y = area.top();
    auto add = [&](int i, double top) {
        const ReportBand &b = bands[i];
        BandArea a;
        a.container = base;
        // A page band records its index in band, and a subreport band records its index in
        // subBand, keeping the band and subreport from base that say where the subreport object
        // lives.
        if (inSubreport)
            a.container.subBand = i;
        else
            a.container.band = i;
        a.type = b.type;
        // Only detail bands carry a row count, and a count of 0 takes the room of one row. For
        // example, a height of 6 with 5 rows gives an extent of 30 mm, so the next band starts 30
        // mm lower while rect stays 6 mm tall.
        a.rows = b.type == ReportBand::Detail ? b.rows : 0;
        a.rect = QRectF(area.left(), top, area.width(), b.height);
        a.extent = b.height * qMax(1, a.rows);
        out->append(a);
        return a.extent;
    };
    // Each type that is present is placed at the running y, which then grows by its extent, so a
    // missing type leaves no gap.
    for (ReportBand::Type type : kTopDown)
        if (int i = first(type); i >= 0)
            y += add(i, y);
    // The footer is placed without regard to y, with its bottom on the bottom of the area.
    if (int i = first(ReportBand::PageFooter); i >= 0)
        add(i, area.bottom() - bands[i].height);
}

} // namespace

QList<BandArea> bandAreas(const ReportDocument &document, int page)
{
    QList<BandArea> out;
    // A page index out of range gives an empty list.
    if (page < 0 || page >= document.pages.size())
        return out;
    const ReportPage &p = document.pages[page];
    LayoutContainer base;
    base.page = page;
    // The printable area is the paper less its margins; with a width of 210 and side margins of
    // 15, x runs from 15 to 195.
    const QRectF printable(QPointF(p.margins.left(), p.margins.top()),
                           QPointF(p.width - p.margins.right(), p.height - p.margins.bottom()));
    stackBands(p.bands, printable, base, false, &out);

    // Subreports of the overlay and of the page's bands.
    auto subreportsOf = [&](const QList<ReportObject> &objects, int band, QPointF origin) {
        for (int i = 0; i < objects.size(); ++i) {
            const ReportObject &o = objects[i];
            if (o.kind != ReportObject::Subreport)
                continue;
            LayoutContainer c = base;
            c.band = band;
            c.subreport = i;
            // A subreport's rect is relative to its container, so it is shifted by the container's
            // origin before its bands are stacked inside it.
            stackBands(o.bands, o.rect.translated(origin), c, true, &out);
        }
    };
    // The count is taken before the loop because subreportsOf appends to out; only the page's own
    // bands are scanned for subreports.
    const int pageBands = int(out.size());
    for (int k = 0; k < pageBands; ++k)
        subreportsOf(p.bands[out[k].container.band].objects, out[k].container.band,
                     out[k].rect.topLeft());
    // Overlay coordinates are already page coordinates, so the origin is (0, 0) and band is -1.
    subreportsOf(p.overlay, -1, QPointF());
    return out;
}

QPointF containerOrigin(const ReportDocument &document, const LayoutContainer &container)
{
    if (container.isOverlay())
        return QPointF();
    // Recomputes every band area of the page on each call and returns the first one whose
    // container matches; an unknown container falls back to (0, 0).
    for (const BandArea &a : bandAreas(document, container.page))
        if (a.container == container)
            return a.rect.topLeft();
    return QPointF();
}

QList<ReportObject> *objectList(ReportDocument &document, const LayoutContainer &c)
{
    if (c.page < 0 || c.page >= document.pages.size())
        return nullptr;
    ReportPage &p = document.pages[c.page];
    QList<ReportObject> *list = nullptr;
    // A negative band means the overlay, and a band past the end leaves the list null.
    if (c.band < 0)
        list = &p.overlay;
    else if (c.band < p.bands.size())
        list = &p.bands[c.band].objects;
    if (!list || c.subreport < 0)
        return list;
    // The subreport index must point at a Subreport object; any other kind, or a subBand out of
    // range, gives nullptr.
    if (c.subreport >= list->size() || (*list)[c.subreport].kind != ReportObject::Subreport)
        return nullptr;
    std::vector<ReportBand> &bands = (*list)[c.subreport].bands;
    if (c.subBand < 0 || c.subBand >= int(bands.size()))
        return nullptr;
    return &bands[size_t(c.subBand)].objects;
}

const QList<ReportObject> *objectList(const ReportDocument &document, const LayoutContainer &c)
{
    // The non-const overload only looks the list up, and the pointer it finds is handed back as
    // const.
    return objectList(const_cast<ReportDocument &>(document), c);
}

ReportObject *objectAt(ReportDocument &document, const LayoutObjectRef &ref)
{
    QList<ReportObject> *list = objectList(document, ref.container);
    // Gives nullptr for a missing container or an index outside its list, which includes the -1 of
    // an invalid ref.
    if (!list || ref.index < 0 || ref.index >= list->size())
        return nullptr;
    return &(*list)[ref.index];
}

const ReportObject *objectAt(const ReportDocument &document, const LayoutObjectRef &ref)
{
    return objectAt(const_cast<ReportDocument &>(document), ref);
}

ReportBand *bandAt(ReportDocument &document, const LayoutContainer &c)
{
    // The overlay is not a band, so it gives nullptr.
    if (c.page < 0 || c.page >= document.pages.size() || c.isOverlay())
        return nullptr;
    ReportPage &p = document.pages[c.page];
    if (c.subreport < 0)
        return c.band < p.bands.size() ? &p.bands[c.band] : nullptr;
    // For a subreport band, the subreport object is found in its parent's list by clearing the
    // subreport part of the address.
    LayoutContainer parent = c;
    parent.subreport = -1;
    parent.subBand = -1;
    QList<ReportObject> *list = objectList(document, parent);
    if (!list || c.subreport >= list->size())
        return nullptr;
    std::vector<ReportBand> &bands = (*list)[c.subreport].bands;
    if (c.subBand < 0 || c.subBand >= int(bands.size()))
        return nullptr;
    return &bands[size_t(c.subBand)];
}

const ReportBand *bandAt(const ReportDocument &document, const LayoutContainer &c)
{
    return bandAt(const_cast<ReportDocument &>(document), c);
}

void forEachPlacedObject(const ReportDocument &document, int page,
                         const std::function<void(const LayoutObjectRef &, const ReportObject &,
                                                  const QRectF &)> &fn)
{
    if (page < 0 || page >= document.pages.size())
        return;
    const QList<BandArea> areas = bandAreas(document, page);
    auto visit = [&](const LayoutContainer &c, QPointF origin) {
        const QList<ReportObject> *list = objectList(document, c);
        if (!list)
            return;
        for (int i = 0; i < list->size(); ++i) {
            const ReportObject &o = (*list)[i];
            // Each object's rectangle is shifted by its container's origin; a line keeps its
            // stored orientation, so its size may be negative.
            fn({c, i}, o, o.rect.translated(origin));
        }
    };
    // Visits the objects of page bands first, then the objects in subreports of those bands, then
    // the overlay, and last the subreports that live in the overlay.
    for (const BandArea &a : areas)
        if (a.container.subreport < 0)
            visit(a.container, a.rect.topLeft());
    for (const BandArea &a : areas)
        if (a.container.subreport >= 0 && a.container.band >= 0)
            visit(a.container, a.rect.topLeft());
    LayoutContainer overlay;
    overlay.page = page;
    visit(overlay, QPointF());
    for (const BandArea &a : areas)
        if (a.container.subreport >= 0 && a.container.band < 0)
            visit(a.container, a.rect.topLeft());
}

QString bandTypeName(ReportBand::Type type)
{
    switch (type) {
    case ReportBand::PageHeader:
        return u"页眉"_s;
    case ReportBand::ColumnHeader:
        return u"栏头"_s;
    case ReportBand::Detail:
        return u"明细"_s;
    case ReportBand::Summary:
        return u"汇总"_s;
    case ReportBand::PageFooter:
        return u"页脚"_s;
    }
    // Reached only for a value outside the listed types.
    return QString();
}

} // namespace lirvane
