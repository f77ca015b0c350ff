#include "writers.h"

#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lirvane::Export::detail {

namespace {

constexpr char kXmlDeclaration[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray contentTypes()
{
    return QByteArray(kXmlDeclaration)
           + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/"
             "vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
             "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
             "</Types>";
}

QByteArray packageRelationships()
{
    return QByteArray(kXmlDeclaration)
           + "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
             "</Relationships>";
}

QByteArray documentRelationships()
{
    return QByteArray(kXmlDeclaration)
           + "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
             "2006/relationships/styles\" Target=\"styles.xml\"/>"
             "</Relationships>";
}

// Body text in the chosen size (half points) with a Chinese font for East Asian text, no
// paragraph spacing inside the table.
QByteArray styles(int halfPoints)
{
    const QByteArray size = QByteArray::number(halfPoints);
    return QByteArray(kXmlDeclaration) + "<w:styles xmlns:w=\"" + kWordNamespace
           + "\"><w:docDefaults><w:rPrDefault><w:rPr>"
             "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"SimSun\" w:cs=\"Arial\"/>"
             "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>"
             "<w:lang w:val=\"en-US\" w:eastAsia=\"zh-CN\"/>"
             "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
             "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
             "</w:pPr></w:pPrDefault></w:docDefaults>"
             "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
             "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
             "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\">"
             "<w:name w:val=\"Normal Table\"/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
             "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
             "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
             "</w:tblCellMar></w:tblPr></w:style>"
             "</w:styles>";
}

// The page and type the table is set in, in twips and half points.
struct Page
{
    int width = 11906; // A4 portrait
    int height = 16838;
    int margin = 1134; // 2 cm
    int halfPoints = 21; // 10.5 pt (五号)
    bool landscape() const { return width > height; }
    int textWidth() const { return width - 2 * margin; }
};

constexpr int kCellMargin = 57; // 0.1 cm each side of a cell's text

// Width of text in em of its font size, by the advance widths of Arial and a CJK font:
// close enough to size a column, a little generous so a measured text still fits.
double emWidth(QStringView text)
{
    double widest = 0;
    double line = 0;
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        if (c.isHighSurrogate() || displayWidth(text.mid(i, 1)) == 2) {
            line += 1.0;
            if (c.isHighSurrogate())
                ++i;
        } else if (c == u'M' || c == u'W' || c == u'm' || c == u'w' || c == u'@' || c == u'%') {
            line += 0.92;
        } else if (c.isUpper()) {
            line += 0.72;
        } else if (c.isDigit() || c == u'$' || c == u'_' || c == u'#' || c == u'+' || c == u'=') {
            line += 0.56;
        } else if (c == u' ' || c == u'.' || c == u',' || c == u':' || c == u';' || c == u'!' || c == u'|'
                   || c == u'i' || c == u'l' || c == u'j' || c == u'\'') {
            line += 0.28;
        } else if (c == u'-' || c == u'/' || c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'f'
                   || c == u't' || c == u'r') {
            line += 0.34;
        } else {
            line += 0.56;
        }
    }
    return std::max(widest, line) * 1.06;
}

// The narrowest a text may be set without breaking inside a number, a date, a code or a
// short name: such texts whole; in longer text, its longest word or `cjkEm` em of CJK
// characters (a name of up to four).
double unbreakableEm(QStringView text, bool number, double cjkEm = 4.0)
{
    const double whole = emWidth(text);
    if (number)
        return whole;
    bool wide = false;
    for (const QChar c : text)
        if (c.isHighSurrogate() || displayWidth(QStringView(&c, 1)) == 2)
            wide = true;
    if (!wide && text.size() <= 24 && !text.contains(u'\n'))
        return whole; // numbers, dates, phone numbers, e-mail addresses, codes
    double word = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size() || text[i].isSpace() || displayWidth(text.mid(i, 1)) == 2;
        if (end) {
            word = std::max(word, emWidth(text.mid(start, i - start)));
            start = i + 1;
        }
    }
    return std::max(word, std::min(whole, cjkEm * 1.06));
}

struct ColumnWidths
{
    QList<double> least;     // em: nothing breaks inside a number or a word
    QList<double> preferred; // em: every sampled cell on one line (up to a limit)
};

// Column widths from the header and the first rows: enough to size the columns, without
// reading a large table twice.
ColumnWidths sampleWidths(const Table &table)
{
    constexpr int kSampleRows = 1000;
    constexpr double kLongest = 30; // em; longer texts wrap
    ColumnWidths w;
    for (int c = 0; c < table.columnCount(); ++c) {
        const QString &header = table.headers().at(c);
        // A header may take two lines, two CJK characters to a line.
        w.least.append(unbreakableEm(header, false, 2.0) * 1.05); // bold
        w.preferred.append(emWidth(header) * 1.05);
    }
    Cell cell;
    for (int r = 0, rows = std::min(table.rowCount(), kSampleRows); r < rows; ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            table.read(r, c, cell);
            w.least[c] = std::max(w.least[c], unbreakableEm(cell.text, cell.kind != Cell::Text));
            w.preferred[c] = std::max(w.preferred[c], emWidth(cell.text));
        }
    }
    for (int c = 0; c < table.columnCount(); ++c) {
        w.least[c] = std::clamp(w.least[c], 1.5, kLongest);
        w.preferred[c] = std::clamp(w.preferred[c], w.least[c], kLongest);
    }
    return w;
}

int columnTwips(double em, int halfPoints)
{
    return int(std::ceil(em * halfPoints * 10)) + 2 * kCellMargin;
}

// The first page and type in which no column must break inside a number or a word: A4
// portrait at 10.5 pt, then A4 landscape with narrower margins and smaller type, then A3
// landscape. The twips of each column fill the page's text width.
Page choosePage(const ColumnWidths &w, QList<int> *twips)
{
    QList<Page> candidates = {Page{}};
    for (int size : {21, 18, 16, 15, 14, 13})
        candidates.append(Page{16838, 11906, 720, size});
    for (int size : {15, 14, 13, 12})
        candidates.append(Page{23811, 16838, 720, size});
    Page page = candidates.constLast();
    for (const Page &p : candidates) {
        int need = 0;
        for (double em : w.least)
            need += columnTwips(em, p.halfPoints);
        if (need <= p.textWidth()) {
            page = p;
            break;
        }
    }
    const int n = int(w.least.size());
    QList<double> width(n);
    double used = 0;
    for (int c = 0; c < n; ++c) {
        width[c] = columnTwips(w.least[c], page.halfPoints);
        used += width[c];
    }
    // Room left goes first to the columns that would wrap, up to one line each, then to
    // every column by its preferred width.
    double room = page.textWidth() - used;
    if (room > 0) {
        double want = 0;
        for (int c = 0; c < n; ++c)
            want += columnTwips(w.preferred[c], page.halfPoints) - width[c];
        const double share = want > 0 ? std::min(1.0, room / want) : 0;
        for (int c = 0; c < n; ++c) {
            const double more = (columnTwips(w.preferred[c], page.halfPoints) - width[c]) * share;
            width[c] += more;
            room -= more;
        }
        double all = 0;
        for (double v : std::as_const(width))
            all += v;
        for (int c = 0; c < n && room > 1 && all > 0; ++c)
            width[c] += room * width[c] / all;
    }
    twips->clear();
    for (double v : std::as_const(width))
        twips->append(std::max(1, int(v)));
    return page;
}

void appendParagraph(QByteArray &out, QStringView text, bool bold, bool right)
{
    out += "<w:p>";
    if (right)
        out += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
    if (!text.isEmpty()) {
        out += bold ? "<w:r><w:rPr><w:b/><w:bCs/></w:rPr>" : "<w:r>";
        out += "<w:t xml:space=\"preserve\">";
        appendXml(out, text, XmlText::WordRuns);
        out += "</w:t></w:r>";
    }
    out += "</w:p>";
}

// word/document.xml, streamed to `device` row by row.
bool writeDocument(const Table &table, QIODevice &device, const Options &options, const Page &page,
                   const QList<int> &columns, QString *reason)
{
    ChunkWriter writer(device);
    QByteArray &out = writer.buffer();
    out += kXmlDeclaration;
    out += "<w:document xmlns:w=\"";
    out += kWordNamespace;
    out += "\"><w:body>";
    if (!options.title.isEmpty()) {
        out += "<w:p><w:pPr><w:spacing w:after=\"200\"/><w:jc w:val=\"center\"/></w:pPr>"
               "<w:r><w:rPr><w:b/><w:bCs/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/></w:rPr>"
               "<w:t xml:space=\"preserve\">";
        appendXml(out, options.title, XmlText::WordRuns);
        out += "</w:t></w:r></w:p>";
    }

    // A fixed layout takes the grid as given: Word need not measure every cell of a long
    // table before showing it.
    int tableWidth = 0;
    for (int w : columns)
        tableWidth += w;
    const QByteArray cellMargin = QByteArray::number(kCellMargin);
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"" + QByteArray::number(tableWidth) + "\" w:type=\"dxa\"/><w:tblBorders>";
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += "<w:";
        out += side;
        out += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"808080\"/>";
    }
    out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"" + cellMargin
           + "\" w:type=\"dxa\"/><w:right w:w=\"" + cellMargin + "\" w:type=\"dxa\"/></w:tblCellMar>"
           + "</w:tblPr><w:tblGrid>";
    for (int w : columns)
        out += "<w:gridCol w:w=\"" + QByteArray::number(w) + "\"/>";
    out += "</w:tblGrid>";

    // The header row repeats at the top of every page.
    out += "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>";
    for (const QString &header : table.headers()) {
        out += "<w:tc><w:tcPr><w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"E7E6E6\"/></w:tcPr>";
        appendParagraph(out, header, true, false);
        out += "</w:tc>";
    }
    out += "</w:tr>";

    Cell cell;
    for (int r = 0, rows = table.rowCount(); r < rows; ++r) {
        if (!table.keepGoing(r)) {
            if (reason)
                *reason = cancelledReason();
            return false;
        }
        // A row stays on one page.
        out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
        for (int c = 0; c < table.columnCount(); ++c) {
            table.read(r, c, cell);
            out += "<w:tc>";
            appendParagraph(out, cell.text, false, cell.kind != Cell::Text);
            out += "</w:tc>";
        }
        out += "</w:tr>";
        if (!writer.maybeFlush())
            break;
    }

    // The body must end with a paragraph, not with the table.
    out += "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"" + QByteArray::number(page.width) + "\" w:h=\""
           + QByteArray::number(page.height) + "\"";
    if (page.landscape())
        out += " w:orient=\"landscape\"";
    const QByteArray margin = QByteArray::number(page.margin);
    out += "/><w:pgMar w:top=\"" + margin + "\" w:right=\"" + margin + "\" w:bottom=\"" + margin
           + "\" w:left=\"" + margin + "\" w:header=\"567\" w:footer=\"567\" w:gutter=\"0\"/>"
           + "</w:sectPr></w:body></w:document>";
    if (!writer.flush()) {
        if (reason)
            *reason = writer.errorString();
        return false;
    }
    return true;
}

QString zipError(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

} // namespace

bool writeDocx(const Table &table, const QString &path, const Options &options, QString *reason)
{
    const auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };

    // The document part of a large table is hundreds of megabytes: it goes to a temporary
    // file, which libzip compresses from there.
    QList<int> columns;
    const Page page = choosePage(sampleWidths(table), &columns);
    const QByteArray styleXml = styles(page.halfPoints);

    QTemporaryFile document;
    if (!document.open())
        return fail(document.errorString());
    if (!writeDocument(table, document, options, page, columns, reason))
        return false;
    if (!document.flush())
        return fail(document.errorString());

    int errorCode = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(text);
    }
    const auto abandon = [&](const QString &text) {
        zip_discard(archive);
        return fail(text);
    };

    // libzip reads these buffers only when the archive is closed.
    const std::array<std::pair<const char *, QByteArray>, 4> parts{{
        {"[Content_Types].xml", contentTypes()},
        {"_rels/.rels", packageRelationships()},
        {"word/_rels/document.xml.rels", documentRelationships()},
        {"word/styles.xml", styleXml},
    }};
    for (const auto &[name, data] : parts) {
        zip_source_t *source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source)
            return abandon(zipError(archive));
        if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return abandon(zipError(archive));
        }
    }
    zip_source_t *source =
        zip_source_file(archive, document.fileName().toUtf8().constData(), 0, -1);
    if (!source)
        return abandon(zipError(archive));
    if (zip_file_add(archive, "word/document.xml", source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return abandon(zipError(archive));
    }
    if (zip_close(archive) != 0)
        return abandon(zipError(archive));
    return true;
}

} // namespace lirvane::Export::detail
