#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemModel;

namespace lirvane::Export {

enum class Format { Xlsx, Docx, Html, Csv };

struct Options
{
    // Heading above the table in .docx and .html; the document title of an .xlsx; not
    // written to .csv, whose first line must stay the header row.
    QString title;
    // Name of the worksheet in an .xlsx. Characters Excel refuses ([]:*?/\) become '_'
    // and the name is cut to 31 characters; an empty name becomes "Sheet1".
    QString sheetName = QStringLiteral("Sheet1");
    // Model columns that hold money in yuan: written as numbers with two decimals (format
    // "0.00" in .xlsx, "1234.50" as text elsewhere), also when the model holds the amount
    // as a text such as "1234.5". A value that is not a plain decimal number stays text.
    QList<int> amountColumns;
    // Model columns left out, for example those hidden in the view.
    QList<int> skipColumns;
    // Told now and then how many of the rows are written; returning false cancels the
    // export, which then fails and leaves no file.
    std::function<bool(qint64 done, qint64 total)> progress;
};

// The format named by the file's extension (.xlsx, .docx, .html or .htm, .csv), in any
// letter case; nothing for any other extension.
std::optional<Format> formatForPath(const QString &path);

// Writes the model's header row (horizontal header, display role) and its top-level rows
// in the model's order, so a sorted proxy is exported as it is shown. Rows are read in
// order, each row once after the first thousand, so a model that steps through a cursor
// can be exported with constant memory. Rows that a lazily
// loading model has not fetched yet are fetched first.
//
// A cell is a number when its edit-role value is an integer or floating type; other cells
// are text and keep their exact characters (a leading zero, a "+", a "="). In .csv a text
// starting with =, +, -, @, tab or CR that is not a plain number gets a leading apostrophe,
// so a spreadsheet program does not run it as a formula.
//
// The file is written under a temporary name in the target folder and renamed over `path`
// only once complete: on any failure nothing is left under `path`, an existing file there
// is unchanged, false is returned and *error says why in a sentence for the user.
bool exportModel(const QAbstractItemModel &model, const QString &path, const Options &options,
                 QString *error = nullptr);
bool exportModel(const QAbstractItemModel &model, const QString &path, Format format,
                 const Options &options, QString *error = nullptr);

} // namespace lirvane::Export
