#pragma once

#include <QList>

class QTableView;
class QWidget;

namespace lirvane {

// A result grid: rows 30 pixels high, whole-row selection, resizable columns of the given
// widths, both scroll bars as needed.
QTableView *makeStatGrid(QWidget *parent, const char *objectName);
void setColumnWidths(QTableView *view, const QList<int> &widths);

} // namespace lirvane
