#pragma once

#include "progress.h"
#include "records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane::Import {

// The cells of a spreadsheet's first sheet as texts, row by row: numbers in their
// shortest form (13800138000, 25.5), dates as yyyy-MM-dd, formulas as their stored result.
// Trailing empty cells and rows may be missing.
using Cells = QList<QStringList>;

// Reads .xlsx and .ods (by content, whatever the extension says) and .csv (UTF-8 with or
// without a byte-order mark, UTF-16 with one, else GB18030 as Chinese spreadsheet
// programs write it). Nothing, with *error, for a file that cannot be read or is not a
// spreadsheet.
std::optional<Cells> readSpreadsheet(const QString &path, QString *error);

enum class Kind { Students, Products };

// The column captions a header may use for each field: the built-in caption, the column
// name and the English caption, compared without regard to case and surrounding blanks.
// Order: the sixteen fields of tb_Student, or Code, ProductName, ProductUnit, Price, Remark.
QList<QStringList> fieldCaptions(Kind kind);

struct Refusal
{
    int row = 0; // as the spreadsheet numbers it, from 1
    QString reason;
};

// What an import would do, worked out before anything is written.
struct Plan
{
    Kind kind = Kind::Students;
    QList<TStudent> students; // to be added, in file order
    QList<TProduct> products;
    int skipped = 0;          // already present (also twice in the file)
    QList<Refusal> refused;
    QString source; // the file's name, for the operation log

    qsizetype toAdd() const { return kind == Kind::Students ? students.size() : products.size(); }
    // "将增加 n 行，跳过已存在的 m 行，拒绝 k 行。" and the first `shown` refused rows, one a line.
    QString summary(int shown = 10) const;
};

// The header is the first row with any text; the rows below it are checked by the same
// rules as a student or item typed into its window. Empty rows are passed over. A student
// is present when its number and name are; an item when its code and name are.
std::optional<Plan> plan(Kind kind, const Cells &cells, QString *error);
std::optional<Plan> plan(Kind kind, const QString &path, QString *error);

// Adds the plan's rows in one transaction: all of them or, on any failure, none. The
// progress is asked before each row and once more before the commit; a stop adds none and
// fails with Progress::cancelledText().
bool apply(const Plan &plan, QString *error, const ProgressFn &progress = {});

} // namespace lirvane::Import
