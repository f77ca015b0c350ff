#pragma once

#include "reportmodel.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace lirvane {

// The fields a layout may use, by data source name (lower case).
using LayoutFields = QHash<QString, QStringList>;

// The fields receipt printing provides: "d" (the receipt and its lines) and "s" (the
// print settings row).
LayoutFields receiptLayoutFields();

// What is wrong with a layout, one message each: expressions naming a data source or a
// field nobody provides, detail bands bound to an unknown source, picture files that do
// not exist (relative ones looked up in baseDir), objects reaching outside the page.
// Empty when nothing is.
QStringList checkLayout(const ReportDocument &document, const LayoutFields &fields,
                        const QString &baseDir);

// Reads the file as printing does and checks it; a file that cannot be read gives its
// one message (with the line of an XML error).
QStringList checkLayoutFile(const QString &path, const LayoutFields &fields);

} // namespace lirvane
