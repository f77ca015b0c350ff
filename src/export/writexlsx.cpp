#include "writers.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>

namespace lirvane::Export::detail {

namespace {

// Excel's limit for the text of one cell, in UTF-16 units.
constexpr qsizetype kCellTextLimit = 32767;

// Excel refuses []:*?/\ in a sheet name, an apostrophe at either end, more than 31
// characters, and the reserved name "History".
QString validSheetName(const QString &requested)
{
    QString name = requested.trimmed();
    for (QChar &c : name) {
        if (QStringView(u"[]:*?/\\").contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    if (name.size() > 31)
        name.truncate(name.at(30).isHighSurrogate() ? 30 : 31);
    if (name.isEmpty())
        return QStringLiteral("Sheet1");
    if (name.compare(u"History", Qt::CaseInsensitive) == 0)
        name += u'_';
    return name;
}

// Column width in Excel's units (about one digit of the default font): room for the
// widest text plus a margin, within bounds that keep the sheet usable.
double columnWidth(int textWidth)
{
    return std::clamp(textWidth + 2, 6, 60);
}

QString tooLong(int row, const QString &header)
{
    return QStringLiteral("第%1行“%2”列的文字超过Excel单元格的上限（32767个字符）")
        .arg(row)
        .arg(header);
}

QString libraryError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// libxlsxwriter 1.1 ignores failed writes to its temporary files (a full disk, a size
// limit) and zips what they hold, so a part cut short shows only in the result: each XML
// part must end with the closing tag of its root element.
bool packageComplete(const QString &path, QString *reason)
{
    int errorCode = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &errorCode);
    if (!archive) {
        if (reason)
            *reason = QStringLiteral("写出的文件无法打开");
        return false;
    }
    bool complete = true;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (zip_int64_t i = 0, n = zip_get_num_entries(archive, 0); i < n && complete; ++i) {
        const QByteArray name = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            complete = false;
            break;
        }
        QByteArray head;
        QByteArray tail;
        zip_int64_t read = 0;
        while ((read = zip_fread(file, chunk.data(), zip_uint64_t(chunk.size()))) > 0) {
            if (head.size() < 4096)
                head +=
                    QByteArrayView(chunk.constData(), read).first(std::min<qsizetype>(read, 4096));
            tail += QByteArrayView(chunk.constData(), read);
            if (tail.size() > 256)
                tail.remove(0, tail.size() - 256);
        }
        zip_fclose(file);
        // The root is the first element after the declaration.
        qsizetype start = 0;
        while ((start = head.indexOf('<', start)) >= 0 && start + 1 < head.size()
               && (head[start + 1] == '?' || head[start + 1] == '!'))
            ++start;
        qsizetype end = start + 1;
        while (start >= 0 && end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[end]))
            ++end;
        complete = read == 0 && start >= 0 && end < head.size()
                   && tail.trimmed().endsWith("</" + head.mid(start + 1, end - start - 1) + '>');
    }
    zip_discard(archive);
    if (!complete && reason)
        *reason = QStringLiteral("临时文件写入失败，磁盘可能已满");
    return complete;
}

} // namespace

bool writeXlsx(const Table &table, const QString &path, const Options &options, QString *reason)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (table.rowCount() >= LXW_ROW_MAX)
        return fail(QStringLiteral("行数超过Excel工作表的上限（%1行）").arg(LXW_ROW_MAX));
    if (table.columnCount() > LXW_COL_MAX)
        return fail(QStringLiteral("列数超过Excel工作表的上限（%1列）").arg(LXW_COL_MAX));

    const QByteArray fileName = path.toUtf8();
    // Constant memory: rows go to a temporary file as they are written, so 100,000 rows
    // cost no more memory than one.
    lxw_workbook_options workbookOptions{};
    workbookOptions.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(fileName.constData(), &workbookOptions);
    if (!workbook)
        return fail(QStringLiteral("无法创建Excel工作簿"));

    // workbook_close() frees the workbook whatever happens; an abandoned workbook still
    // writes its file, which the caller removes.
    const auto abandon = [&](const QString &text) {
        workbook_close(workbook);
        return fail(text);
    };

    const QByteArray title = options.title.toUtf8();
    lxw_doc_properties properties{};
    properties.title = const_cast<char *>(title.constData());
    if (!options.title.isEmpty())
        workbook_set_properties(workbook, &properties);

    const QByteArray sheetName = validSheetName(options.sheetName).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, sheetName.constData());
    if (!sheet)
        return abandon(QStringLiteral("无法创建工作表"));

    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format *amount = workbook_add_format(workbook);
    format_set_num_format(amount, "0.00");
    // "0" rather than General, which shows a long whole number as 1.38E+10.
    lxw_format *integer = workbook_add_format(workbook);
    format_set_num_format(integer, "0");

    const int columns = table.columnCount();
    QList<int> widths(columns, 0);
    for (int c = 0; c < columns; ++c) {
        const QString &header = table.headers().at(c);
        if (header.size() > kCellTextLimit)
            return abandon(
                QStringLiteral("第%1列的表头超过Excel单元格的上限（32767个字符）").arg(c + 1));
        widths[c] = displayWidth(header);
        if (header.isEmpty())
            continue;
        if (const lxw_error error =
                worksheet_write_string(sheet, 0, lxw_col_t(c), header.toUtf8().constData(), bold))
            return abandon(libraryError(error));
    }

    Cell cell;
    for (int r = 0, rows = table.rowCount(); r < rows; ++r) {
        if (!table.keepGoing(r))
            return abandon(cancelledReason());
        const auto row = lxw_row_t(r + 1);
        for (int c = 0; c < columns; ++c) {
            table.read(r, c, cell);
            const auto column = lxw_col_t(c);
            lxw_error error = LXW_NO_ERROR;
            switch (cell.kind) {
            case Cell::Text:
                if (cell.text.isEmpty())
                    continue;
                if (cell.text.size() > kCellTextLimit)
                    return abandon(tooLong(r + 1, table.headers().at(c)));
                error = worksheet_write_string(sheet, row, column, cell.text.toUtf8().constData(),
                                               nullptr);
                break;
            case Cell::Integer:
                error = worksheet_write_number(sheet, row, column, cell.number, integer);
                break;
            case Cell::Number:
                error = worksheet_write_number(sheet, row, column, cell.number, nullptr);
                break;
            case Cell::Amount:
                error = worksheet_write_number(sheet, row, column, cell.number, amount);
                break;
            }
            if (error)
                return abandon(libraryError(error));
            widths[c] = std::max(widths[c], displayWidth(cell.text));
        }
    }

    // The column widths go to the file when it is assembled, so they may follow the rows.
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(widths[c]), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);

    if (const lxw_error error = workbook_close(workbook))
        return fail(libraryError(error));
    return packageComplete(path, reason);
}

} // namespace lirvane::Export::detail
