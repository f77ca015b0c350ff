#pragma once

#include <QList>

class QTableView;
class QWidget;

namespace lirvane {

// A result grid: rows 30 pixels high, whole-row selection, resizable columns of the given
// widths, both scroll bars as needed.
QTableView *makeStatGrid(QWidget *parent, const char *objectName);
void setColumnWidths(QTableView *view, const QList<int> &widths);
// Widens every column but the stretched last one to its header and the cells it shows now,
// so a translated caption or a long amount is never cut off; never narrows one.
void widenColumnsToContents(QTableView *view);

} // namespace lirvane
