#pragma once

#include "reportmodel.h"

namespace lirvane {

// A page of the given paper with millimetre rulers along its top and left edges and
// crosses at known places, each labelled with its distance from the paper's left and top
// edges. Printed with the machine's printer offset, the clerk measures where the crosses
// really are; the difference is what to add to the offset.
ReportDocument calibrationDocument(double widthMm, double heightMm,
                                   QPageLayout::Orientation orientation = QPageLayout::Portrait);

// Where the crosses of calibrationDocument() are, on the page as drawn.
QList<QPointF> calibrationCrosses(double widthMm, double heightMm);

} // namespace lirvane
