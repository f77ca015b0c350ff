/*
 * Builds and adjusts the read-only result tables of the statistics windows: makeStatGrid sets up
 * the view, setColumnWidths gives the first columns fixed starting widths, and
 * widenColumnsToContents grows columns after new rows have been loaded.
 */
#include "statgrid.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace lirvane {

QTableView *makeStatGrid(QWidget *parent, const char *objectName)
{
    auto *view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(objectName));
    // One whole row at a time is selected, and cells never open for editing.
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Nothing to edit cell by cell: Tab goes on to the next control, not the next cell.
    view->setTabKeyNavigation(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    // The row header is hidden, but its fixed section size still sets the 30-pixel row height.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(30);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setWordWrap(false);
    return view;
}

void setColumnWidths(QTableView *view, const QList<int> &widths)
{
    // Only as many columns as there are widths are set; the rest keep their own width.
    for (int c = 0; c < widths.size(); ++c)
        view->setColumnWidth(c, widths.at(c));
}

void widenColumnsToContents(QTableView *view)
{
    QHeaderView *header = view->horizontalHeader();
    const QAbstractItemView *cells = view; // where sizeHintForColumn() is public
    // With a stretched last section and 5 columns, columns 0 to 3 are widened; with no columns at
    // all, last is -1 or 0 and nothing happens.
    const int last = header->stretchLastSection() ? header->count() - 1 : header->count();
    for (int c = 0; c < last; ++c)
        if (!header->isSectionHidden(c))
            view->setColumnWidth(c, std::max({view->columnWidth(c), cells->sizeHintForColumn(c), header->sectionSizeHint(c)}));
}

} // namespace lirvane
