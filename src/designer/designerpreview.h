#pragma once

#include "datasource.h"
#include "reportmodel.h"

#include <QString>

namespace lirvane {

class Report;

// A receipt of two lines (585.50 in all) for previewing a layout without a database.
DataSource sampleReceiptData();
// The print settings row of a school that has filled in its title and remark.
DataSource sampleSettingData();

// Fills *report with the layout and a receipt: the stored one named by receiptNO (which
// needs the open database), or the sample when receiptNO is empty. The copy-part labels
// and the printer offset come from the settings, as when a receipt prints. False with
// *error when the stored receipt cannot be read.
bool prepareLayoutPreview(const ReportDocument &document, const QString &receiptNO, Report *report,
                          QString *error = nullptr);

} // namespace lirvane
