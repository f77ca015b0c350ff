#pragma once

#include "reportprepare.h"

#include <QFont>
#include <QPointF>

class QPainter;

namespace lirvane {

// Draws a prepared page. The painter's coordinates are device pixels with dotsPerMm of
// them to a millimetre, the origin at the paper's top left corner; offsetMm moves the
// whole page (the per-machine printer alignment).
void paintPage(QPainter &painter, const PreparedPage &page, double dotsPerMm,
               QPointF offsetMm = {});

// The font an object's text is drawn in, sized for the painter coordinates paintPage sets
// up (hundredths of a millimetre). A family the machine lacks falls back to a CJK font.
QFont reportFont(const ReportFont &font, double scale = 1.0);

} // namespace lirvane
