#pragma once

#include <QString>

#include <functional>

class QAction;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace lirvane {

class Report;

// Shows the prepared pages in a print preview window; its print button prints them with
// the report's copies and printer offset. With a `printRefusal` the pages are only for
// the screen: the print button shows that text instead of printing. Returns the
// dialog's result. With `printPages`, the print button asks for the printer and hands it
// to `printPages` instead (which may count the print); the window closes once it printed.
int previewReport(const Report &report, QWidget *parent = nullptr, const QString &title = {},
                  const QString &printRefusal = {},
                  const std::function<bool(QPrinter *, QString *)> &printPages = {});

// The preview window's own print button, or nullptr.
QAction *previewPrintAction(QPrintPreviewDialog *dialog);

} // namespace lirvane
