#pragma once

#include "reportmodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The .fr3 layout file: our own XML, lengths in millimetres.
//
//   <report name="…">
//     <page width="241" height="93.1" orientation="portrait" left="…" top="…" right="…" bottom="…">
//       <band type="pageHeader|columnHeader|detail|summary|pageFooter" height="…"
//             dataSource="d" rows="5"> objects </band>
//       <overlay> objects drawn on every page, in page coordinates </overlay>
//     </page>
//   </report>
//
// Objects: <text>, <picture>, <line>, <rect>, <qrcode>, <subreport> (holding bands).
// An element the reader does not know is kept as written and saved back unchanged.
namespace lirvane {

// The data sources a layout may bind a band to: "d", the receipt with its lines, and "s",
// the print settings.
QStringList layoutDataSources();

// Reads a layout. On a file that is not well-formed or not a layout, *error says where
// and why, *document is left empty and false is returned. Relative picture files are
// looked up in baseDir. A band bound to a data source that layoutDataSources() does not
// name is such a fault.
bool readReport(const QByteArray &xml, ReportDocument *document, QString *error,
                const QString &baseDir = {});

// Writes a layout that readReport reads back to an equal document.
QByteArray writeReport(const ReportDocument &document);

} // namespace lirvane
