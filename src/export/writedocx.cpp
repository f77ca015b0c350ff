#include "writers.h"

#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <array>
#include <numeric>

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

// Body text 10.5 pt (五号) with a Chinese font for East Asian text, no paragraph spacing
// inside the table.
QByteArray styles()
{
    return QByteArray(kXmlDeclaration) + "<w:styles xmlns:w=\"" + kWordNamespace
           + "\"><w:docDefaults><w:rPrDefault><w:rPr>"
             "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"SimSun\" w:cs=\"Arial\"/>"
             "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>"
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

// A4 with 2 cm margins, in twips; landscape once the columns need more room than a
// portrait line gives.
struct Page
{
    bool landscape;
    int width() const { return landscape ? 16838 : 11906; }
    int height() const { return landscape ? 11906 : 16838; }
    static constexpr int kMargin = 1134;
    int textWidth() const { return width() - 2 * kMargin; }
};

// Column widths in characters from the header and the first rows: enough to size the
// columns, without reading a large table twice.
QList<int> sampleWidths(const Table &table)
{
    constexpr int kSampleRows = 1000;
    QList<int> widths(table.columnCount(), 0);
    for (int c = 0; c < table.columnCount(); ++c)
        widths[c] = displayWidth(table.headers().at(c));
    Cell cell;
    for (int r = 0, rows = std::min(table.rowCount(), kSampleRows); r < rows; ++r) {
        for (int c = 0; c < table.columnCount(); ++c) {
            table.read(r, c, cell);
            widths[c] = std::max(widths[c], displayWidth(cell.text));
        }
    }
    for (int &w : widths)
        w = std::clamp(w, 4, 40);
    return widths;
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
bool writeDocument(const Table &table, QIODevice &device, const Options &options, QString *reason)
{
    const QList<int> widths = sampleWidths(table);
    const int totalWidth = std::max(1, std::accumulate(widths.begin(), widths.end(), 0));
    const Page page{totalWidth > 90};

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
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"" + QByteArray::number(page.textWidth())
           + "\" w:type=\"dxa\"/><w:tblBorders>";
    for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += "<w:";
        out += side;
        out += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"808080\"/>";
    }
    out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
    int used = 0;
    for (int c = 0; c < widths.size(); ++c) {
        const int twips = c + 1 < widths.size()
                              ? int(qint64(page.textWidth()) * widths[c] / totalWidth)
                              : page.textWidth() - used;
        used += twips;
        out += "<w:gridCol w:w=\"" + QByteArray::number(twips) + "\"/>";
    }
    out += "</w:tblGrid>";

    // The header row repeats at the top of every page.
    out += "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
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
        out += "<w:tr>";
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
    out += "</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"" + QByteArray::number(page.width()) + "\" w:h=\""
           + QByteArray::number(page.height()) + "\"";
    if (page.landscape)
        out += " w:orient=\"landscape\"";
    const QByteArray margin = QByteArray::number(Page::kMargin);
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
    QTemporaryFile document;
    if (!document.open())
        return fail(document.errorString());
    if (!writeDocument(table, document, options, reason))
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
        {"word/styles.xml", styles()},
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
