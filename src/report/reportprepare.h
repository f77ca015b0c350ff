#pragma once

#include "datasource.h"
#include "qrcode.h"
#include "reportmodel.h"

#include <QList>
#include <QPageLayout>
#include <QSizeF>

namespace lirvane {

// One thing to draw on a prepared page: the layout object with its rectangle moved to page
// millimetres and its text evaluated. Preview, printing, PDF and images all replay these
// items, so they cannot differ.
struct PreparedItem
{
    ReportObject object;
    QrMatrix qr;        // the modules of a qrcode object
    bool blank = false; // a padding row: frame, fill and lines only, no content
    double rotation = 0; // degrees, clockwise about the rectangle's centre (a stamp)
};

struct PreparedPage
{
    QSizeF size; // millimetres, as drawn
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int run = 0;    // which prepare() made it, from 0
    int number = 1; // page number within its run, from 1
    int count = 1;  // pages in its run
    QList<PreparedItem> items;

    QPageLayout pageLayout() const { return pageLayoutFor(size, orientation); }
};

// Lays out every page of the layout with the data sources: one run of pages numbered from 1.
//
// On each page the page header and column header come first; the detail band repeats for
// each record of its data source (once when it names none) until the page is full, or, with
// a fixed number of rows, that many times, the last page padded with empty rows; the summary
// follows the last record; the page footer sits at the foot of every page and the overlay on
// top. A subreport lays out its own bands inside its rectangle and, while it has records
// left, the page is repeated with the next ones. Only the first band of each type counts.
//
// A layout that cannot be laid out (a band taller than an empty page or subreport leaves
// room for, a subreport that repeats pages without placing anything, more pages than any
// receipt needs) gives no pages and *error naming the band.
QList<PreparedPage> preparePages(const ReportDocument &document, const QList<DataSource> &sources,
                                 int run, QString *error = nullptr);

// A run of one page that shows only the text, for when there is nothing else to print
// (a layout that cannot be read, for example).
PreparedPage notePage(const QString &text, int run);

} // namespace lirvane
