#pragma once

#include <QString>

class QAction;
class QPrintPreviewDialog;
class QWidget;

namespace lirvane {

class Report;

// Shows the prepared pages in a print preview window; its print button prints them with
// the report's copies and printer offset. With a `printRefusal` the pages are only for
// the screen: the print button shows that text instead of printing. Returns the
// dialog's result.
int previewReport(const Report &report, QWidget *parent = nullptr, const QString &title = {},
                  const QString &printRefusal = {});

// The preview window's own print button, or nullptr.
QAction *previewPrintAction(QPrintPreviewDialog *dialog);

} // namespace lirvane
