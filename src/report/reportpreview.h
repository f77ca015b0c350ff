#pragma once

#include <QString>

class QWidget;

namespace lirvane {

class Report;

// Shows the prepared pages in a print preview window; its print button prints them with
// the report's copies and printer offset. Returns the dialog's result.
int previewReport(const Report &report, QWidget *parent = nullptr, const QString &title = {});

} // namespace lirvane
