#pragma once

#include "statistics.h"

class QChart;

namespace lirvane {

struct ChartTexts
{
    QString title;
    QString seriesName;   // the legend entry of the amounts
    QString categoryAxis; // "日期", "月份", "收费项目"
    QString valueAxis;    // "金额（元）"
};

// A chart of the points in one of the five chart styles (bar, pie, line, area, scatter,
// numbered as in the style combo 1 … 5). Values show on hover; labels of many categories
// are turned upright so none is cut off. The caller owns the chart.
QChart *makeStatChart(int style, const QList<StatPoint> &points, const ChartTexts &texts);

} // namespace lirvane
