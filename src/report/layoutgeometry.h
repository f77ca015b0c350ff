#pragma once

#include "reportmodel.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

// Where the parts of a layout sit on its page while it is being designed or checked: the
// bands stacked as they print for a receipt of one line, a fixed-row detail band taking
// the room of all its rows. Objects are addressed by where they live, so that an edit can
// name them without holding pointers into the document.
namespace lirvane {

// A list of objects: the overlay of a page (band -1), a band of a page, or a band of a
// subreport object that lives in the overlay or in a band.
struct LayoutContainer
{
    int page = 0;
    int band = -1;      // index in page.bands; -1: the overlay
    int subreport = -1; // index of a subreport object in the list above; -1: none
    int subBand = -1;   // index in that subreport's bands

    bool isOverlay() const { return band < 0 && subreport < 0; }
    bool operator==(const LayoutContainer &) const = default;
};

struct LayoutObjectRef
{
    LayoutContainer container;
    int index = -1;

    bool isValid() const { return index >= 0; }
    bool operator==(const LayoutObjectRef &) const = default;
};

// A band as drawn: rect is one row in page millimetres, extent the room it takes
// (all of its fixed rows).
struct BandArea
{
    LayoutContainer container;
    ReportBand::Type type = ReportBand::Detail;
    QRectF rect;
    double extent = 0;
    int rows = 0;
};

// The band areas of a page, subreport bands after the page's own.
QList<BandArea> bandAreas(const ReportDocument &document, int page);

// Where a container's (0, 0) lies on the page, in millimetres.
QPointF containerOrigin(const ReportDocument &document, const LayoutContainer &container);

QList<ReportObject> *objectList(ReportDocument &document, const LayoutContainer &container);
const QList<ReportObject> *objectList(const ReportDocument &document, const LayoutContainer &container);
const ReportObject *objectAt(const ReportDocument &document, const LayoutObjectRef &ref);
// The band a container is; nullptr for the overlay.
ReportBand *bandAt(ReportDocument &document, const LayoutContainer &container);
const ReportBand *bandAt(const ReportDocument &document, const LayoutContainer &container);
ReportObject *objectAt(ReportDocument &document, const LayoutObjectRef &ref);

// Every object of a page with its rectangle on the page (a line's as stored), in drawing order:
// bands first, the overlay on top; a subreport before the objects of its bands.
void forEachPlacedObject(const ReportDocument &document, int page,
                         const std::function<void(const LayoutObjectRef &, const ReportObject &,
                                                  const QRectF &)> &fn);

// "页眉", "明细" …: the name of a band type as the designer shows it.
QString bandTypeName(ReportBand::Type type);

} // namespace lirvane
