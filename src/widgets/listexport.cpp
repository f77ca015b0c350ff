/*
 * Carries a list window's export from the file chooser to the message. askExportPath turns a
 * format into the chooser's filter and the name's extension. exportList writes the model through
 * Export::exportModel, under an OperationProgress when a title is given. tellExportOutcome reports
 * the result. Both format switches break to a single last return, so Csv, and any value not
 * listed, gives csv.
 */
#include "listexport.h"

#include "messages.h"
#include "operationprogress.h"

#include <QFileInfo>

namespace lirvane {

QString exportExtension(Export::Format format)
{
    switch (format) {
    case Export::Format::Xlsx:
        return QStringLiteral("xlsx");
    case Export::Format::Docx:
        return QStringLiteral("docx");
    case Export::Format::Html:
        return QStringLiteral("html");
    case Export::Format::Csv:
        break;
    }
    return QStringLiteral("csv");
}

QString exportFilter(Export::Format format)
{
    switch (format) {
    case Export::Format::Xlsx:
        return QStringLiteral("Excel文件|*.xlsx");
    case Export::Format::Docx:
        return QStringLiteral("Word文件|*.docx");
    case Export::Format::Html:
        return QStringLiteral("Html文件|*.html");
    case Export::Format::Csv:
        break;
    }
    return QStringLiteral("CSV文件|*.csv");
}

QString askExportPath(const QString &caption, const QString &proposed, Export::Format format, OtherExtensions other)
{
    QString path = prompter().saveFile(caption, proposed, exportFilter(format));
    if (path.isEmpty())
        return path;
    const QString extension = exportExtension(format);
    // With Kept, any path Export::formatForPath recognises stays as typed. Otherwise only the
    // chosen format's extension counts, in any letter case: for Xlsx "list.XLSX" stays, while
    // "list.csv" becomes "list.csv.xlsx".
    const bool kept = other == OtherExtensions::Kept
        ? Export::formatForPath(path).has_value()
        : QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0;
    if (!kept)
        path += QLatin1Char('.') + extension;
    return path;
}

void tellExportOutcome(bool ok, bool cancelled, const QString &error)
{
    if (ok)
        ShowDone(QStringLiteral("导出成功！"));
    else if (!cancelled)
        ShowError(error);
}

bool exportList(QWidget *owner, const QAbstractItemModel &model, const QString &path, Export::Options options,
                const QString &progressTitle)
{
    // Any title the caller set is replaced by the file's name without its last extension:
    // "a.b.xlsx" gives "a.b".
    options.title = QFileInfo(path).completeBaseName();
    QString error;
    bool ok = false;
    bool cancelled = false;
    if (progressTitle.isEmpty()) {
        ok = Export::exportModel(model, path, options, &error);
    } else {
        OperationProgress progress(owner, progressTitle, QStringLiteral("正在导出，请稍候……"));
        options.progress = progress.callback();
        ok = Export::exportModel(model, path, options, &error);
        // Read here, before the progress object and its dialog are destroyed at the end of this
        // block.
        cancelled = progress.wasCancelled();
    }
    tellExportOutcome(ok, cancelled, error);
    return ok;
}

} // namespace lirvane
