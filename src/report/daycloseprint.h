#pragma once

#include "dayclose.h"
#include "report.h"

#include <functional>

namespace lirvane {

// The daily close as an A4 report: a heading with the day, the cashier, the takings and
// whether the day is closed, then one line per row of the close (DayClose::rows), page
// numbers at the foot. A confirmed close adds its Z number, the running total and the log
// hash, shortened in the heading and whole in a QR code (object "qrAnchor") at the top
// right: the page in the binder then shows whether the log was cut back or recomputed.
// Fixed texts pass through `translate` when given.
Report dayCloseReport(const DayCloseResult &result,
                      const std::function<QString(const QString &)> &translate = {});

// A month's or year's summary (DayClose::summarize) as an A4 report titled `title`.
Report periodCloseReport(const DayClosePeriod &period, const QString &title,
                         const std::function<QString(const QString &)> &translate = {});

// The log hash as the heading prints it.
QString shortHash(const QString &hash);

} // namespace lirvane
