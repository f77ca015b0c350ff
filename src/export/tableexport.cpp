/*
 * Entry point of table export. It takes the format from the extension or as given, checks the
 * path, builds a Table from the model and hands it to the writer for that format. The xlsx and
 * docx writers take a path, so they write a StagedFile that is renamed over the target on commit.
 * The html and csv writers take a device, so they write through a QSaveFile. Every failure returns
 * false, with a sentence for the user in *error.
 */
#include "tableexport.h"

#include "exporttable.h"
#include "stagedfile.h"
#include "writers.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace lirvane::Export {

namespace {

// Sets *error when one is given and returns false, so each failure is a single return statement.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入文件：%1（%2）").arg(QDir::toNativeSeparators(path), reason);
}

// For libraries that write to a path: they write a staged file beside the target.
template<typename Writer>
bool writeStaged(const QString &path, QString *error, Writer write)
{
    detail::StagedFile staged;
    QString reason;
    // Runs in order: create, write, commit. The first step that fails leaves its reason, and the
    // StagedFile destructor removes a file that was never committed.
    if (!staged.create(path, &reason) || !write(staged.path(), &reason) || !staged.commit(&reason))
        return fail(error, cannotWrite(path, reason));
    return true;
}

template<typename Writer>
bool writeSaved(const QString &path, QString *error, Writer write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, cannotWrite(path, file.errorString()));
    // Like a staged file: a new export is the owner's alone, a replaced one keeps its mode.
    if (!QFileInfo::exists(path))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString reason;
    if (!write(file, &reason)) {
        // After cancelWriting, the temporary file is discarded and the target stays untouched.
        file.cancelWriting();
        return fail(error, cannotWrite(path, reason));
    }
    if (!file.commit())
        return fail(error, cannotWrite(path, file.errorString()));
    return true;
}

} // namespace

std::optional<Format> formatForPath(const QString &path)
{
    // Looks only at the last suffix, in lower case: "report.XLSX" is Xlsx, "a.tar.csv" is Csv, and
    // a name without a suffix gives nothing.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return Format::Xlsx;
    if (suffix == u"docx")
        return Format::Docx;
    if (suffix == u"html" || suffix == u"htm")
        return Format::Html;
    if (suffix == u"csv")
        return Format::Csv;
    return std::nullopt;
}

bool exportModel(const QAbstractItemModel &model, const QString &path, const Options &options,
                 QString *error)
{
    const std::optional<Format> format = formatForPath(path);
    if (!format)
        return fail(error,
                    QStringLiteral("不支持的导出格式：%1（可导出为 .xlsx、.docx、.html 或 .csv）")
                        .arg(QDir::toNativeSeparators(path)));
    return exportModel(model, path, *format, options, error);
}

bool exportModel(const QAbstractItemModel &model, const QString &path, Format format,
                 const Options &options, QString *error)
{
    // A path of only whitespace counts as no path.
    if (path.trimmed().isEmpty())
        return fail(error, QStringLiteral("没有指定导出文件。"));
    const QFileInfo info(path);
    // The path checks run before the Table is built, so a bad path fails without fetching any
    // rows.
    if (info.isDir())
        return fail(error, cannotWrite(path, QStringLiteral("同名的文件夹已存在")));
    // absolutePath resolves a relative path against the current directory. A parent that exists
    // but is a file gets its own message.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return fail(error,
                    cannotWrite(path, folder.exists()
                                          ? QStringLiteral("%1 不是文件夹")
                                                .arg(QDir::toNativeSeparators(folder.filePath()))
                                          : QStringLiteral("文件夹不存在")));

    // Building the Table fetches every lazily loaded row. If every column is skipped, there is
    // nothing to write.
    const detail::Table table(model, options);
    if (table.columnCount() == 0)
        return fail(error, QStringLiteral("没有可导出的列。"));

    switch (format) {
    case Format::Xlsx:
        return writeStaged(path, error, [&](const QString &staged, QString *reason) {
            return detail::writeXlsx(table, staged, options, reason);
        });
    case Format::Docx:
        return writeStaged(path, error, [&](const QString &staged, QString *reason) {
            return detail::writeDocx(table, staged, options, reason);
        });
    case Format::Html:
        return writeSaved(path, error, [&](QIODevice &device, QString *reason) {
            // writeHtml also receives the file name without its last extension: "class.a.html"
            // gives "class.a".
            return detail::writeHtml(table, device, options, info.completeBaseName(), reason);
        });
    case Format::Csv:
        return writeSaved(path, error, [&](QIODevice &device, QString *reason) {
            return detail::writeCsv(table, device, reason);
        });
    }
    // Reached only with a value outside the Format enum.
    return false;
}

} // namespace lirvane::Export
