#pragma once

#include "tableexport.h"

#include <QString>

class QAbstractItemModel;
class QWidget;

namespace lirvane {

// The export of a list window, in three steps: ask for the file, write it, say how it went.

// Whether a name the clerk typed may end in another extension the export writes.
enum class OtherExtensions { Completed, Kept };

// The file's extension without the dot ("xlsx") and the chooser's filter ("Excel文件|*.xlsx").
QString exportExtension(Export::Format format);
QString exportFilter(Export::Format format);

// The file chooser titled `caption` (built-in or already translated) with `proposed` offered
// and files of `format` listed. A name that does not end in that format's extension gets
// it; with OtherExtensions::Kept a name ending in any extension the export writes stays as
// typed. Empty when the clerk cancelled.
QString askExportPath(const QString &caption, const QString &proposed, Export::Format format,
                      OtherExtensions other = OtherExtensions::Completed);

// "导出成功！", or why not; a cancelled export left no file and says nothing more.
void tellExportOutcome(bool ok, bool cancelled, const QString &error);

// Writes `model` to `path` (staged: a failure leaves nothing there), titled after the file's
// name, and tells the outcome. A non-empty `progressTitle` shows the progress of a long
// export, which the clerk may cancel. True when the file was written.
bool exportList(QWidget *owner, const QAbstractItemModel &model, const QString &path, Export::Options options,
                const QString &progressTitle = QString());

} // namespace lirvane
