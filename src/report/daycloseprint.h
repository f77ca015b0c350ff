#pragma once

#include "dayclose.h"
#include "report.h"

#include <functional>

namespace lirvane {

// The daily close as an A4 report: a heading with the day, the cashier, the takings and
// whether the day is closed, then one line per row of the close (DayClose::rows), page
// numbers at the foot. Fixed texts pass through `translate` when given.
Report dayCloseReport(const DayCloseResult &result,
                      const std::function<QString(const QString &)> &translate = {});

} // namespace lirvane
