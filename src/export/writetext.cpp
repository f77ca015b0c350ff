/*
 * Writes a Table to a device as an HTML page or as CSV text, building the output in a
 * ChunkWriter's buffer. Both writers emit the header row and then the data rows. Before each row
 * they ask the table's keepGoing, and a refusal returns false with cancelledReason. After each row
 * they call maybeFlush, and finish() flushes the rest and turns a failed flush into the writer's
 * error text. CSV fields are quoted only when needed, and text cells that a spreadsheet would run
 * as a formula get a leading apostrophe.
 */
#include "writers.h"

#include <QIODevice>

namespace lirvane::Export::detail {

namespace {

// The last flush decides success for both writers; on failure the writer's error text goes to
// reason when a pointer is given.
bool finish(ChunkWriter &writer, QString *reason)
{
    if (writer.flush())
        return true;
    if (reason)
        *reason = writer.errorString();
    return false;
}

// A spreadsheet program opening a .csv runs a field starting with one of these as a
// formula (or, for tab and CR, strips them first); a leading apostrophe keeps it text.
bool looksLikeFormula(QStringView text)
{
    // Empty text is never guarded.
    if (text.isEmpty() || !QStringView(u"=+-@\t\r").contains(text.front()))
        return false;
    // Text that isPlainNumber accepts stays unguarded even with a leading sign or other listed
    // character.
    return !isPlainNumber(text);
}

void appendCsvField(QByteArray &out, const Cell &cell)
{
    const QString &text = cell.text;
    // Only Text cells are guarded; the other kinds are written as they are.
    const bool guard = cell.kind == Cell::Text && looksLikeFormula(text);
    bool quote = false;
    for (const QChar c : text) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    if (!quote && !guard) {
        out += utf8;
        return;
    }
    // The apostrophe goes inside the opening quote, so `=A1,B` becomes `"'=A1,B"` and stays one
    // field.
    if (quote)
        out += '"';
    if (guard)
        out += '\'';
    if (quote) {
        // Each quote is doubled byte by byte, so a"b becomes "a""b". This works on UTF-8 because
        // the quote byte never occurs inside a multibyte sequence.
        for (const char c : utf8) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    } else {
        out += utf8;
    }
}

} // namespace

bool writeHtml(const Table &table, QIODevice &device, const Options &options,
               const QString &fallbackTitle, QString *reason)
{
    ChunkWriter writer(device);
    QByteArray &out = writer.buffer();
    // XHTML-compatible markup: browsers read it as HTML, XML tools can parse it.
    out += "<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"zh-CN\">\n"
           "<head>\n<meta charset=\"utf-8\"/>\n<title>";
    // The fallback title names the page only when options.title is empty, and in that case no h1
    // is written.
    appendXml(out, options.title.isEmpty() ? fallbackTitle : options.title);
    out += "</title>\n<style>\n"
           "table { border-collapse: collapse; }\n"
           "th, td { border: 1px solid #999; padding: 2px 6px; white-space: pre-wrap; "
           "vertical-align: top; }\n"
           "th { background: #eee; }\n"
           "td.n { text-align: right; }\n"
           "</style>\n</head>\n<body>\n";
    if (!options.title.isEmpty()) {
        out += "<h1>";
        appendXml(out, options.title);
        out += "</h1>\n";
    }
    out += "<table>\n<thead>\n<tr>";
    for (const QString &header : table.headers()) {
        out += "<th>";
        appendXml(out, header);
        out += "</th>";
    }
    out += "</tr>\n</thead>\n<tbody>\n";
    Cell cell;
    for (int r = 0, rows = table.rowCount(); r < rows; ++r) {
        // A cancel returns at once without flushing, leaving a partial page on the device for the
        // caller to remove.
        if (!table.keepGoing(r)) {
            if (reason)
                *reason = cancelledReason();
            return false;
        }
        out += "<tr>";
        for (int c = 0; c < table.columnCount(); ++c) {
            table.read(r, c, cell);
            // Non-text cells get class n, which the style above right-aligns.
            out += cell.kind == Cell::Text ? "<td>" : "<td class=\"n\">";
            appendXml(out, cell.text);
            out += "</td>";
        }
        out += "</tr>\n";
        // If maybeFlush fails, the loop stops but the closing tags are still appended, and
        // finish() decides the result.
        if (!writer.maybeFlush())
            break;
    }
    out += "</tbody>\n</table>\n</body>\n</html>\n";
    return finish(writer, reason);
}

bool writeCsv(const Table &table, QIODevice &device, QString *reason)
{
    ChunkWriter writer(device);
    QByteArray &out = writer.buffer();
    // The byte-order mark tells spreadsheet programs the file is UTF-8, not the local
    // code page; without it Chinese text comes out garbled.
    out += "\xEF\xBB\xBF";
    Cell header;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c > 0)
            out += ',';
        // headers() must hold at least columnCount() entries, because at() is used for each
        // column.
        header.text = table.headers().at(c);
        appendCsvField(out, header);
    }
    // Every record ends in CRLF, as CSV expects.
    out += "\r\n";
    Cell cell;
    for (int r = 0, rows = table.rowCount(); r < rows; ++r) {
        if (!table.keepGoing(r)) {
            if (reason)
                *reason = cancelledReason();
            return false;
        }
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c > 0)
                out += ',';
            table.read(r, c, cell);
            appendCsvField(out, cell);
        }
        out += "\r\n";
        if (!writer.maybeFlush())
            break;
    }
    return finish(writer, reason);
}

} // namespace lirvane::Export::detail
