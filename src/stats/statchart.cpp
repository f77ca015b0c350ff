/*
 * Turns a list of statistic points into a Qt chart in the style the caller picks. Amounts arrive
 * in fen and are plotted in yuan. Style 2 goes to pieChart, which has no axes. Every other style
 * puts its points on one category axis, one per point, and a value axis that always includes zero.
 * Each bar, slice or point shows its label and formatted amount in a tooltip through showTip while
 * the pointer rests on it, and the tooltip hides again when the pointer leaves.
 */
#include "statchart.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace lirvane {

namespace {

constexpr int kUprightLabels = 12; // more categories than this get upright labels

// Amounts are held in fen and the chart works in yuan, so 12345 becomes 123.45.
double yuan(Fen amount)
{
    return double(amount) / 100.0;
}

// The tip belongs to the chart's view, so it stays while the pointer rests there and goes
// with the view.
void showTip(QChart *chart, const QString &label, Fen amount)
{
    // With no scene or no view the tip has no parent widget; otherwise it belongs to the viewport
    // of the scene's first view and appears 12 pixels right of and below the pointer.
    QWidget *view = nullptr;
    if (chart->scene() && !chart->scene()->views().isEmpty())
        view = chart->scene()->views().constFirst()->viewport();
    QToolTip::showText(QCursor::pos() + QPoint(12, 12), label + QStringLiteral(": ") + formatAmount(amount),
                       view);
}

QChart *pieChart(const QList<StatPoint> &points, const ChartTexts &texts)
{
    auto *chart = new QChart;
    auto *series = new QPieSeries(chart);
    series->setName(texts.seriesName);
    // The total counts positive amounts only, like the slices below: amounts 300, 100 and -50 give
    // a sum of 400, slices of 75.0% and 25.0%, and no slice for -50.
    Fen sum = 0;
    for (const StatPoint &p : points)
        sum += std::max<Fen>(p.amount, 0);
    for (const StatPoint &p : points) {
        if (p.amount <= 0)
            continue; // a share of a whole cannot be negative or empty
        const QString name = p.label.isEmpty() ? QStringLiteral("—") : p.label;
        auto *slice = series->append(name, yuan(p.amount));
        const double share = sum > 0 ? 100.0 * double(p.amount) / double(sum) : 0;
        slice->setLabel(QStringLiteral("%1 %2%").arg(name).arg(share, 0, 'f', 1));
        // Small slices keep their name in the legend; on the pie it would overlap.
        slice->setLabelVisible(share >= 3.0);
        // Each slice's handler keeps its own name and amount; hovering pulls the slice out and
        // shows its tip, and leaving puts it back and hides the tip.
        const Fen amount = p.amount;
        QObject::connect(slice, &QPieSlice::hovered, slice, [chart, slice, name, amount](bool state) {
            slice->setExploded(state);
            if (state)
                showTip(chart, name, amount);
            else
                QToolTip::hideText();
        });
    }
    series->setPieSize(0.7);
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignRight);
    return chart;
}

} // namespace

QChart *makeStatChart(int style, const QList<StatPoint> &points, const ChartTexts &texts)
{
    // The pie gets its title here, because the shared code below handles only the styles with
    // axes.
    if (style == 2)
        return [&] {
            QChart *c = pieChart(points, texts);
            c->setTitle(texts.title);
            return c;
        }();

    auto *chart = new QChart;
    chart->setTitle(texts.title);
    QStringList categories;
    // Both bounds start at 0, so the value axis always reaches zero; only negative amounts move
    // the bottom below it.
    Fen top = 0, bottom = 0;
    for (const StatPoint &p : points) {
        // An empty label still takes a category, so the category index and the point index stay
        // the same.
        categories.append(p.label.isEmpty() ? QStringLiteral("—") : p.label);
        top = std::max(top, p.amount);
        bottom = std::min(bottom, p.amount);
    }

    auto *axisX = new QBarCategoryAxis(chart);
    axisX->append(categories);
    axisX->setTitleText(texts.categoryAxis);
    // From 13 categories on, the labels turn upright and the bars get wider, 0.9 of their slot
    // instead of 0.6.
    if (categories.size() > kUprightLabels)
        axisX->setLabelsAngle(-90);
    auto *axisY = new QValueAxis(chart);
    axisY->setTitleText(texts.valueAxis);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    // A top of 12345 fen gives an upper end of 123.45 × 1.05 ≈ 129.62 before applyNiceNumbers
    // rounds the range; when no amount is positive, the axis ends at 1.0.
    axisY->setRange(yuan(bottom), top > 0 ? yuan(top) * 1.05 : 1.0);
    axisY->applyNiceNumbers();
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    // The handler holds its own copy of the points, maps a hovered index to its label and amount,
    // and ignores an index outside the list.
    const QList<StatPoint> values = points;
    const auto tip = [chart, values](int index) {
        if (index >= 0 && index < values.size())
            showTip(chart, values.at(index).label, values.at(index).amount);
    };

    if (style == 1) {
        auto *set = new QBarSet(texts.seriesName);
        for (const StatPoint &p : points)
            set->append(yuan(p.amount));
        auto *series = new QBarSeries(chart);
        series->append(set);
        series->setBarWidth(categories.size() > kUprightLabels ? 0.9 : 0.6);
        QObject::connect(set, &QBarSet::hovered, set, [tip](bool state, int index) {
            if (state)
                tip(index);
            else
                QToolTip::hideText();
        });
        chart->addSeries(series);
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    } else {
        // Style 5 draws markers only and every other style a line; x is the point's position,
        // which puts each value on its own category.
        QXYSeries *line =
            style == 5 ? static_cast<QXYSeries *>(new QScatterSeries(chart)) : new QLineSeries(chart);
        for (qsizetype i = 0; i < points.size(); ++i)
            line->append(double(i), yuan(points.at(i).amount));
        line->setName(texts.seriesName);
        // A hovered x is rounded to the nearest index: 2.6 gives int(3.1) = 3.
        const auto hover = [tip](const QPointF &point, bool state) {
            if (state)
                tip(int(point.x() + 0.5));
            else
                QToolTip::hideText();
        };
        // Above 60 points, the scatter markers shrink from 11 to 7 and the line's point markers
        // are hidden.
        if (auto *scatter = qobject_cast<QScatterSeries *>(line))
            scatter->setMarkerSize(points.size() > 60 ? 7 : 11);
        else
            line->setPointsVisible(points.size() <= 60);
        if (style == 4) {
            // For style 4 the line serves as the upper edge of the area; the area is what goes on
            // the chart and answers hover, and the line is not added itself.
            auto *area = new QAreaSeries(static_cast<QLineSeries *>(line));
            area->setName(texts.seriesName);
            // The area is drawn in a fixed colour, with an outline two pixels wide and a shade
            // darker and a fill made translucent at alpha 140 of 255.
            QColor fill(0x20, 0x7a, 0xc8);
            area->setPen(QPen(fill.darker(120), 2));
            fill.setAlpha(140);
            area->setBrush(fill);
            QObject::connect(area, &QAreaSeries::hovered, area, hover);
            chart->addSeries(area);
            area->attachAxis(axisX);
            area->attachAxis(axisY);
        } else {
            QObject::connect(line, &QXYSeries::hovered, line, hover);
            chart->addSeries(line);
            line->attachAxis(axisX);
            line->attachAxis(axisY);
        }
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

} // namespace lirvane
