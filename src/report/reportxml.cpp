/*
 * Reads and writes the report layout XML. Reader walks one QXmlStreamReader through the file and
 * fills a ReportDocument. Each attribute passes through num, integer, flag, color or choice, which
 * record the first error with its line number and return a fallback, and ok() then ends every read
 * loop. Elements and attributes it does not recognise are kept as text or name–value pairs, and
 * Writer puts them back through writeRaw and writeExtra, so saving keeps content this code does
 * not use. Writer leaves out attributes equal to the defaults the Reader falls back on, and the
 * NamedValue tables map names both ways.
 */
#include "reportxml.h"

#include <QBuffer>
#include <QDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Limits that keep a mistyped layout from asking for gigabytes of image or endless rows.
constexpr double kMaxPage = 2000;   // mm
// Upper bound for a band's fixed rows-per-page count.
constexpr int kMaxRows = 1000;
// Upper bound for an object's font size in points.
constexpr double kMaxFontSize = 500; // pt

// An int value lets one table type serve band types, object kinds, alignments, orientations and
// pen styles.
struct NamedValue
{
    QStringView name;
    int value;
};

const NamedValue kBandTypes[] = {
    {u"pageHeader", ReportBand::PageHeader}, {u"columnHeader", ReportBand::ColumnHeader},
    {u"detail", ReportBand::Detail},         {u"summary", ReportBand::Summary},
    {u"pageFooter", ReportBand::PageFooter},
};

const NamedValue kKinds[] = {
    {u"text", ReportObject::Text}, {u"picture", ReportObject::Picture},
    {u"line", ReportObject::Line}, {u"rect", ReportObject::Rect},
    {u"qrcode", ReportObject::QrCode}, {u"subreport", ReportObject::Subreport},
};

const NamedValue kHAlign[] = {
    {u"left", Qt::AlignLeft}, {u"center", Qt::AlignHCenter},
    {u"right", Qt::AlignRight}, {u"justify", Qt::AlignJustify},
};

const NamedValue kVAlign[] = {
    {u"top", Qt::AlignTop}, {u"center", Qt::AlignVCenter}, {u"bottom", Qt::AlignBottom},
};

const NamedValue kOrientations[] = {
    {u"portrait", QPageLayout::Portrait}, {u"landscape", QPageLayout::Landscape},
};

const NamedValue kPenStyles[] = {
    {u"solid", Qt::SolidLine}, {u"dash", Qt::DashLine}, {u"dot", Qt::DotLine},
    {u"dashDot", Qt::DashDotLine}, {u"none", Qt::NoPen},
};

// An exact, case-sensitive match; nullptr for a name not in the table.
template <size_t N>
const NamedValue *byName(const NamedValue (&table)[N], QStringView name)
{
    for (const NamedValue &e : table)
        if (e.name == name)
            return &e;
    return nullptr;
}

// Returns the first entry with that value, or an empty string for a value no entry has.
template <size_t N>
QString nameOf(const NamedValue (&table)[N], int value)
{
    for (const NamedValue &e : table)
        if (e.value == value)
            return e.name.toString();
    return QString();
}

// Ten significant digits in 'g' form drop trailing zeros: 12.5 gives "12.5" and 210 gives "210".
QString number(double v)
{
    return QString::number(v, 'g', 10);
}

// Matches the local name and returns the first match; a missing attribute gives a null view, which
// hasAttr tells apart from an empty value.
QStringView attrValue(const QXmlStreamAttributes &attributes, QStringView name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == name)
            return a.value();
    return QStringView();
}

bool hasAttr(const QXmlStreamAttributes &attributes, QStringView name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == name)
            return true;
    return false;
}

// The attributes of an element that are not in `known`, in file order.
XmlAttributes unknownAttributes(const QXmlStreamAttributes &attributes,
                                std::initializer_list<QStringView> known)
{
    XmlAttributes extra;
    for (const QXmlStreamAttribute &a : attributes)
        if (std::find(known.begin(), known.end(), a.qualifiedName()) == known.end())
            extra.append({a.qualifiedName().toString(), a.value().toString()});
    return extra;
}

// Attributes readObject interprets; anything else on an object element is kept as unknown.
const std::initializer_list<QStringView> kObjectAttributes = {
    u"name", u"visible", u"x", u"y", u"width", u"height", u"x1", u"y1", u"x2", u"y2",
    u"lineWidth", u"lineColor", u"lineStyle", u"frame", u"frameWidth", u"frameColor",
    u"frameStyle", u"format", u"font", u"size", u"bold", u"italic", u"underline", u"align",
    u"valign", u"color", u"fill", u"padding", u"wrap", u"shrink", u"vertical", u"file",
    u"keepAspect", u"level",
};

QString colorName(const QColor &c)
{
    // Opaque colours are written as #rrggbb, others as #aarrggbb.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

class Reader
{
public:
    Reader(const QByteArray &xml, const QString &baseDir) : m_xml(xml), m_baseDir(baseDir) {}

    bool read(ReportDocument *doc);
    QString error() const { return m_error; }

private:
    // Keeps the first error with the reader's current line and returns false, so callers can write
    // return fail(...).
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = u"打印模板格式错误（第 %1 行）：%2"_s.arg(m_xml.lineNumber()).arg(message);
        return false;
    }
    bool ok() const { return m_error.isEmpty(); }

    double num(const QXmlStreamAttributes &a, QStringView name, double fallback);
    int integer(const QXmlStreamAttributes &a, QStringView name, int fallback);
    bool flag(const QXmlStreamAttributes &a, QStringView name, bool fallback);
    QColor color(const QXmlStreamAttributes &a, QStringView name, const QColor &fallback);
    template <size_t N>
    int choice(const QXmlStreamAttributes &a, QStringView name, const NamedValue (&table)[N],
               int fallback);

    QString captureUnknown();
    void readPage(ReportPage *page);
    void readBand(ReportBand *band);
    void readObjects(QList<ReportObject> *objects, QStringList *unknown);
    void readObject(ReportObject *o);
    void readFrame(const QXmlStreamAttributes &a, ReportFrame *frame, const QString &prefix);

    QXmlStreamReader m_xml;
    QString m_baseDir;
    QString m_error;
    bool m_inSubreport = false;
};

// Surrounding spaces are allowed. Text that is not a number, or that is not finite, is an error
// and yields the fallback.
double Reader::num(const QXmlStreamAttributes &a, QStringView name, double fallback)
{
    if (!hasAttr(a, name))
        return fallback;
    bool isNumber = false;
    const double v = attrValue(a, name).trimmed().toDouble(&isNumber);
    if (!isNumber || !std::isfinite(v)) {
        fail(u"属性 %1 的值“%2”不是数字"_s.arg(name, attrValue(a, name)));
        return fallback;
    }
    return v;
}

// " 12 " reads as 12; negative values and non-integers are errors.
int Reader::integer(const QXmlStreamAttributes &a, QStringView name, int fallback)
{
    if (!hasAttr(a, name))
        return fallback;
    bool isNumber = false;
    const int v = attrValue(a, name).trimmed().toInt(&isNumber);
    if (!isNumber || v < 0) {
        fail(u"属性 %1 的值“%2”不是非负整数"_s.arg(name, attrValue(a, name)));
        return fallback;
    }
    return v;
}

bool Reader::flag(const QXmlStreamAttributes &a, QStringView name, bool fallback)
{
    if (!hasAttr(a, name))
        return fallback;
    const QStringView v = attrValue(a, name).trimmed();
    // Spellings are case-sensitive, so "True" is an error.
    if (v == u"1" || v == u"true" || v == u"yes")
        return true;
    if (v == u"0" || v == u"false" || v == u"no")
        return false;
    fail(u"属性 %1 的值“%2”应为 1 或 0"_s.arg(name, v));
    return fallback;
}

QColor Reader::color(const QXmlStreamAttributes &a, QStringView name, const QColor &fallback)
{
    if (!hasAttr(a, name))
        return fallback;
    const QStringView v = attrValue(a, name).trimmed();
    // Empty or "none" means no colour, an invalid QColor; Writer writes "none" for it.
    if (v.isEmpty() || v == u"none")
        return QColor();
    QColor c = QColor::fromString(v);
    if (!c.isValid()) {
        fail(u"属性 %1 的值“%2”不是颜色"_s.arg(name, v));
        return fallback;
    }
    return c;
}

template <size_t N>
int Reader::choice(const QXmlStreamAttributes &a, QStringView name, const NamedValue (&table)[N],
                   int fallback)
{
    if (!hasAttr(a, name))
        return fallback;
    // The value is trimmed for lookup, while the message shows it as written.
    if (const NamedValue *e = byName(table, attrValue(a, name).trimmed()))
        return e->value;
    fail(u"属性 %1 的值“%2”无法识别"_s.arg(name, attrValue(a, name)));
    return fallback;
}

// Copies the element the reader stands on, with everything inside it, as XML text.
QString Reader::captureUnknown()
{
    QString raw;
    QXmlStreamWriter w(&raw);
    // depth counts nested start elements, so the copy stops at this element's own end tag and
    // leaves the reader there, ready for the next readNextStartElement. It also stops at end of
    // input or on a parse error.
    int depth = 0;
    while (!m_xml.hasError()) {
        w.writeCurrentToken(m_xml);
        if (m_xml.isStartElement())
            ++depth;
        else if (m_xml.isEndElement() && --depth == 0)
            break;
        if (m_xml.atEnd())
            break;
        m_xml.readNext();
    }
    return raw;
}

bool Reader::read(ReportDocument *doc)
{
    if (!m_xml.readNextStartElement()) {
        if (m_xml.hasError())
            return fail(m_xml.errorString());
        return fail(u"没有 report 元素"_s);
    }
    // The first element must be report; anything else is refused before any content is read.
    if (m_xml.name() != u"report")
        return fail(u"根元素应为 report，而不是 %1"_s.arg(m_xml.name()));
    doc->name = attrValue(m_xml.attributes(), u"name").toString();
    // version is recognised so it is not kept as unknown, but it is not stored; Writer always
    // writes 1.
    doc->unknownAttributes = unknownAttributes(m_xml.attributes(), {u"name", u"version"});
    // readNextStartElement returns false at report's end tag, ending the loop.
    while (ok() && m_xml.readNextStartElement()) {
        if (m_xml.name() == u"page") {
            ReportPage page;
            readPage(&page);
            doc->pages.append(std::move(page));
        } else {
            doc->unknown.append(captureUnknown());
        }
    }
    if (ok() && m_xml.hasError())
        fail(m_xml.errorString());
    if (ok()) {
        // Anything after the root element must still be well-formed.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }
    return ok();
}

void Reader::readPage(ReportPage *page)
{
    const QXmlStreamAttributes a = m_xml.attributes();
    page->name = attrValue(a, u"name").toString();
    page->unknownAttributes = unknownAttributes(
        a, {u"name", u"width", u"height", u"orientation", u"left", u"top", u"right", u"bottom"});
    // Width and height fall back to ReportPage's own defaults when absent.
    page->width = num(a, u"width", page->width);
    page->height = num(a, u"height", page->height);
    if (page->width <= 0 || page->height <= 0 || page->width > kMaxPage || page->height > kMaxPage)
        fail(u"页面宽度和高度必须大于 0 且不超过 %1 毫米"_s.arg(kMaxPage));
    page->orientation = QPageLayout::Orientation(
        choice(a, u"orientation", kOrientations, QPageLayout::Portrait));
    // Missing margins are 0.
    page->margins = QMarginsF(num(a, u"left", 0), num(a, u"top", 0), num(a, u"right", 0),
                              num(a, u"bottom", 0));
    while (ok() && m_xml.readNextStartElement()) {
        if (m_xml.name() == u"band") {
            ReportBand band;
            readBand(&band);
            page->bands.append(std::move(band));
        } else if (m_xml.name() == u"overlay") {
            // overlay has no recognised attributes, so all of its attributes are kept as unknown.
            page->overlayAttributes = unknownAttributes(m_xml.attributes(), {});
            readObjects(&page->overlay, &page->unknown);
        } else {
            page->unknown.append(captureUnknown());
        }
    }
}

void Reader::readBand(ReportBand *band)
{
    const QXmlStreamAttributes a = m_xml.attributes();
    // type is required; an unrecognised name fails in choice below.
    if (!hasAttr(a, u"type")) {
        fail(u"band 缺少属性 type"_s);
        return;
    }
    band->type = ReportBand::Type(choice(a, u"type", kBandTypes, ReportBand::Detail));
    band->height = num(a, u"height", band->height);
    if (band->height < 0)
        fail(u"band 的高度不能为负"_s);
    band->dataSource = attrValue(a, u"dataSource").toString();
    // A band bound to a source that is never filled would repeat nothing for ever.
    if (!band->dataSource.isEmpty()
        && !layoutDataSources().contains(band->dataSource, Qt::CaseInsensitive))
        fail(u"%1 区的数据源“%2”不存在（可用的数据源：%3）"_s.arg(
            nameOf(kBandTypes, band->type), band->dataSource, layoutDataSources().join(u"、"_s)));
    band->unknownAttributes = unknownAttributes(a, {u"type", u"height", u"dataSource", u"rows"});
    // 0 means no fixed row count.
    band->rows = integer(a, u"rows", 0);
    if (band->rows > kMaxRows)
        fail(u"每页行数不能超过 %1"_s.arg(kMaxRows));
    readObjects(&band->objects, &band->unknown);
}

void Reader::readObjects(QList<ReportObject> *objects, QStringList *unknown)
{
    while (ok() && m_xml.readNextStartElement()) {
        if (const NamedValue *k = byName(kKinds, m_xml.name())) {
            ReportObject o;
            o.kind = ReportObject::Kind(k->value);
            readObject(&o);
            objects->append(std::move(o));
        } else {
            unknown->append(captureUnknown());
        }
    }
}

void Reader::readFrame(const QXmlStreamAttributes &a, ReportFrame *frame, const QString &prefix)
{
    // Attribute names are the prefix plus Width, Color or Style, for example frameWidth or
    // lineWidth. Each falls back to the frame's current value.
    frame->width = num(a, prefix + u"Width"_s, frame->width);
    frame->color = color(a, prefix + u"Color"_s, frame->color);
    frame->style = Qt::PenStyle(choice(a, prefix + u"Style"_s, kPenStyles, frame->style));
}

void Reader::readObject(ReportObject *o)
{
    const QXmlStreamAttributes a = m_xml.attributes();
    o->name = attrValue(a, u"name").toString();
    o->unknownAttributes = unknownAttributes(a, kObjectAttributes);
    o->visible = flag(a, u"visible", true);
    if (o->kind == ReportObject::Line) {
        const double x1 = num(a, u"x1", 0), y1 = num(a, u"y1", 0);
        // A line's rectangle runs from its first point to its second and may have negative size.
        // For example, x1=10 and x2=4 give width -6; Writer turns it back into endpoints.
        o->rect = QRectF(x1, y1, num(a, u"x2", x1) - x1, num(a, u"y2", y1) - y1);
        readFrame(a, &o->frame, u"line"_s);
    } else {
        o->rect = QRectF(num(a, u"x", 0), num(a, u"y", 0), num(a, u"width", 0), num(a, u"height", 0));
        if (o->rect.width() < 0 || o->rect.height() < 0)
            fail(u"对象 %1 的宽度和高度不能为负"_s.arg(o->name));
    }
    if (o->kind == ReportObject::Rect) {
        readFrame(a, &o->frame, u"line"_s);
    } else if (o->kind != ReportObject::Line) {
        const QStringView sides = attrValue(a, u"frame");
        // Letters add sides in any order, so "lt" gives Left|Top; other characters add nothing.
        if (sides == u"all")
            o->frame.sides = ReportFrame::All;
        else
            for (QChar c : sides)
                o->frame.sides |= c == u'l' ? ReportFrame::Left
                    : c == u't'             ? ReportFrame::Top
                    : c == u'r'             ? ReportFrame::Right
                    : c == u'b'             ? ReportFrame::Bottom
                                            : 0;
        readFrame(a, &o->frame, u"frame"_s);
    }
    o->format = attrValue(a, u"format").toString();
    o->font.family = attrValue(a, u"font").toString();
    o->font.size = num(a, u"size", o->font.size);
    if (o->font.size <= 0 || o->font.size > kMaxFontSize)
        fail(u"对象 %1 的字号必须大于 0 且不超过 %2"_s.arg(o->name).arg(kMaxFontSize));
    o->font.bold = flag(a, u"bold", false);
    o->font.italic = flag(a, u"italic", false);
    o->font.underline = flag(a, u"underline", false);
    // Horizontal and vertical parts are read separately and combined, defaulting to left and
    // vertically centred.
    o->align = Qt::Alignment(choice(a, u"align", kHAlign, Qt::AlignLeft)
                             | choice(a, u"valign", kVAlign, Qt::AlignVCenter));
    o->color = color(a, u"color", o->color);
    // Fill defaults to none, not to the object's default fill.
    o->fill = color(a, u"fill", QColor());
    o->padding = num(a, u"padding", o->padding);
    o->wordWrap = flag(a, u"wrap", true);
    o->shrinkToFit = flag(a, u"shrink", false);
    o->vertical = flag(a, u"vertical", false);
    o->file = attrValue(a, u"file").toString();
    o->keepAspect = flag(a, u"keepAspect", true);
    if (hasAttr(a, u"level")) {
        const QStringView level = attrValue(a, u"level").trimmed();
        // Only a single letter L, M, Q or H is accepted.
        if (level.size() != 1 || !QStringView(u"LMQH").contains(level.at(0)))
            fail(u"属性 level 的值“%1”应为 L、M、Q 或 H"_s.arg(level));
        else
            o->level = level.at(0);
    }

    // Content: the text of text and qrcode objects, embedded picture data, the bands of a
    // subreport; anything else is kept.
    while (ok() && !m_xml.atEnd()) {
        // readNext rather than readNextStartElement is used so character data is collected; the
        // loop ends at this object's own end tag.
        m_xml.readNext();
        if (m_xml.isEndElement())
            break;
        if (m_xml.isCharacters()) {
            // All character runs of text and qrcode objects are concatenated; other kinds drop
            // them.
            if (o->kind == ReportObject::Text || o->kind == ReportObject::QrCode)
                o->text += m_xml.text();
        } else if (m_xml.isStartElement()) {
            if (m_xml.name() == u"data" && o->kind == ReportObject::Picture) {
                const QString encoded = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
                // Strict decoding: any character outside base64 fails the read.
                auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    fail(u"图片 %1 的内嵌数据不是 base64"_s.arg(o->name));
                o->data = *decoded;
            } else if (m_xml.name() == u"band" && o->kind == ReportObject::Subreport) {
                // Subreports nest one level only; the flag is set while the subreport's own bands
                // are read.
                if (m_inSubreport) {
                    fail(u"子报表 %1 不能放在另一个子报表里"_s.arg(o->name));
                    break;
                }
                m_inSubreport = true;
                ReportBand band;
                readBand(&band);
                o->bands.push_back(std::move(band));
                m_inSubreport = false;
            } else {
                o->unknown.append(captureUnknown());
            }
        }
    }
    // Embedded data takes precedence over file, and file is resolved against baseDir.
    if (o->kind == ReportObject::Picture) {
        if (!o->data.isEmpty())
            o->image.loadFromData(o->data);
        else if (!o->file.isEmpty())
            o->image.load(QDir(m_baseDir).absoluteFilePath(o->file));
    }
}

class Writer
{
public:
    // Indented output; writeRaw turns it off for unknown fragments.
    explicit Writer(QIODevice *out) : m_xml(out) { m_xml.setAutoFormatting(true); }

    void write(const ReportDocument &doc);

private:
    void writeRaw(const QString &raw);
    void writeBand(const ReportBand &band);
    void writeObject(const ReportObject &o);
    void writeFrame(const ReportFrame &frame, const QString &prefix);
    void writeExtra(const XmlAttributes &attributes)
    {
        for (const auto &[name, value] : attributes)
            m_xml.writeAttribute(name, value);
    }
    void attr(QStringView name, double v, double fallback)
    {
        // Exact comparison, so a value equal to the Reader's fallback is left out and reads back
        // the same.
        if (v != fallback)
            m_xml.writeAttribute(name.toString(), number(v));
    }
    void attr(QStringView name, bool v, bool fallback)
    {
        if (v != fallback)
            m_xml.writeAttribute(name.toString(), v ? u"1"_s : u"0"_s);
    }
    void attr(QStringView name, const QString &v)
    {
        if (!v.isEmpty())
            m_xml.writeAttribute(name.toString(), v);
    }

    QXmlStreamWriter m_xml;
};

void Writer::write(const ReportDocument &doc)
{
    m_xml.writeStartDocument();
    m_xml.writeStartElement(u"report"_s);
    // Always version 1, whatever the read file said.
    m_xml.writeAttribute(u"version"_s, u"1"_s);
    attr(u"name", doc.name);
    writeExtra(doc.unknownAttributes);
    for (const ReportPage &p : doc.pages) {
        m_xml.writeStartElement(u"page"_s);
        attr(u"name", p.name);
        // Width and height are always written, since a missing attribute would fall back to
        // ReportPage's defaults.
        m_xml.writeAttribute(u"width"_s, number(p.width));
        m_xml.writeAttribute(u"height"_s, number(p.height));
        m_xml.writeAttribute(u"orientation"_s,
                             p.orientation == QPageLayout::Portrait ? u"portrait"_s : u"landscape"_s);
        attr(u"left", p.margins.left(), 0.0);
        attr(u"top", p.margins.top(), 0.0);
        attr(u"right", p.margins.right(), 0.0);
        attr(u"bottom", p.margins.bottom(), 0.0);
        writeExtra(p.unknownAttributes);
        for (const ReportBand &b : p.bands)
            writeBand(b);
        // An overlay element is written when it has objects or kept attributes, so an empty
        // overlay with attributes survives.
        if (!p.overlay.isEmpty() || !p.overlayAttributes.isEmpty()) {
            m_xml.writeStartElement(u"overlay"_s);
            writeExtra(p.overlayAttributes);
            for (const ReportObject &o : p.overlay)
                writeObject(o);
            m_xml.writeEndElement();
        }
        for (const QString &raw : p.unknown)
            writeRaw(raw);
        m_xml.writeEndElement();
    }
    for (const QString &raw : doc.unknown)
        writeRaw(raw);
    m_xml.writeEndElement();
    m_xml.writeEndDocument();
}

// Unknown elements go back token by token, without indentation, so that reading the file
// again captures the same text.
void Writer::writeRaw(const QString &raw)
{
    // Indentation would add whitespace tokens to the fragment, so it is off while copying and
    // restored afterwards.
    m_xml.setAutoFormatting(false);
    QXmlStreamReader in(raw);
    while (!in.atEnd()) {
        in.readNext();
        if (in.hasError())
            break;
        // A fragment parsed on its own yields document tokens, which would put an XML declaration
        // in the middle of the file.
        if (in.isStartDocument() || in.isEndDocument())
            continue;
        m_xml.writeCurrentToken(in);
    }
    m_xml.setAutoFormatting(true);
}

void Writer::writeBand(const ReportBand &b)
{
    m_xml.writeStartElement(u"band"_s);
    m_xml.writeAttribute(u"type"_s, nameOf(kBandTypes, b.type));
    m_xml.writeAttribute(u"height"_s, number(b.height));
    attr(u"dataSource", b.dataSource);
    // rows is written only when positive, since 0 is the Reader's default.
    if (b.rows > 0)
        m_xml.writeAttribute(u"rows"_s, QString::number(b.rows));
    writeExtra(b.unknownAttributes);
    for (const ReportObject &o : b.objects)
        writeObject(o);
    for (const QString &raw : b.unknown)
        writeRaw(raw);
    m_xml.writeEndElement();
}

void Writer::writeFrame(const ReportFrame &f, const QString &prefix)
{
    // Defaults of a fresh ReportFrame, the same values readFrame falls back on; an invalid colour
    // is written as "none".
    const ReportFrame d;
    attr(QString(prefix + u"Width"_s), f.width, d.width);
    if (f.color != d.color)
        m_xml.writeAttribute(prefix + u"Color"_s, f.color.isValid() ? colorName(f.color) : u"none"_s);
    if (f.style != d.style)
        m_xml.writeAttribute(prefix + u"Style"_s, nameOf(kPenStyles, f.style));
}

void Writer::writeObject(const ReportObject &o)
{
    // Defaults of a fresh object, so only attributes that differ from what the Reader falls back
    // on are written.
    const ReportObject d;
    m_xml.writeStartElement(nameOf(kKinds, o.kind));
    attr(u"name", o.name);
    if (o.kind == ReportObject::Line) {
        m_xml.writeAttribute(u"x1"_s, number(o.rect.left()));
        m_xml.writeAttribute(u"y1"_s, number(o.rect.top()));
        // The second point is rebuilt from the rectangle's left edge plus its signed width, and
        // likewise for y.
        m_xml.writeAttribute(u"x2"_s, number(o.rect.left() + o.rect.width()));
        m_xml.writeAttribute(u"y2"_s, number(o.rect.top() + o.rect.height()));
    } else {
        m_xml.writeAttribute(u"x"_s, number(o.rect.x()));
        m_xml.writeAttribute(u"y"_s, number(o.rect.y()));
        m_xml.writeAttribute(u"width"_s, number(o.rect.width()));
        m_xml.writeAttribute(u"height"_s, number(o.rect.height()));
    }
    attr(u"visible", o.visible, true);
    if (o.kind == ReportObject::Line || o.kind == ReportObject::Rect) {
        writeFrame(o.frame, u"line"_s);
    } else {
        // All sides are written as "all"; any other set is written in l, t, r, b order, and no
        // sides writes nothing.
        if (o.frame.sides == ReportFrame::All) {
            m_xml.writeAttribute(u"frame"_s, u"all"_s);
        } else if (o.frame.sides != 0) {
            QString sides;
            if (o.frame.sides & ReportFrame::Left)
                sides += u'l';
            if (o.frame.sides & ReportFrame::Top)
                sides += u't';
            if (o.frame.sides & ReportFrame::Right)
                sides += u'r';
            if (o.frame.sides & ReportFrame::Bottom)
                sides += u'b';
            m_xml.writeAttribute(u"frame"_s, sides);
        }
        writeFrame(o.frame, u"frame"_s);
    }
    attr(u"format", o.format);
    attr(u"font", o.font.family);
    attr(u"size", o.font.size, d.font.size);
    attr(u"bold", o.font.bold, false);
    attr(u"italic", o.font.italic, false);
    attr(u"underline", o.font.underline, false);
    // Alignment is split into the two attributes readObject combines, each written only when it
    // differs from left and vertically centred.
    const int h = int(o.align & Qt::AlignHorizontal_Mask);
    const int v = int(o.align & Qt::AlignVertical_Mask);
    if (h != Qt::AlignLeft)
        m_xml.writeAttribute(u"align"_s, nameOf(kHAlign, h));
    if (v != Qt::AlignVCenter)
        m_xml.writeAttribute(u"valign"_s, nameOf(kVAlign, v));
    if (o.color != d.color)
        m_xml.writeAttribute(u"color"_s, o.color.isValid() ? colorName(o.color) : u"none"_s);
    // Written only when valid, since the Reader's fill default is none.
    if (o.fill.isValid())
        m_xml.writeAttribute(u"fill"_s, colorName(o.fill));
    attr(u"padding", o.padding, d.padding);
    attr(u"wrap", o.wordWrap, true);
    attr(u"shrink", o.shrinkToFit, false);
    attr(u"vertical", o.vertical, false);
    attr(u"file", o.file);
    attr(u"keepAspect", o.keepAspect, true);
    if (o.level != d.level)
        m_xml.writeAttribute(u"level"_s, QString(o.level));
    writeExtra(o.unknownAttributes);

    // Embedded image bytes go in a data child as base64.
    if (!o.data.isEmpty()) {
        m_xml.writeStartElement(u"data"_s);
        m_xml.writeCharacters(QString::fromLatin1(o.data.toBase64()));
        m_xml.writeEndElement();
    }
    for (const ReportBand &b : o.bands)
        writeBand(b);
    for (const QString &raw : o.unknown)
        writeRaw(raw);
    // Text goes after any child elements; readObject collects character data wherever it appears.
    if (!o.text.isEmpty())
        m_xml.writeCharacters(o.text);
    m_xml.writeEndElement();
}

} // namespace

QStringList layoutDataSources()
{
    // The only data source names a band may use, checked case-insensitively by readBand.
    return {u"d"_s, u"s"_s};
}

bool readReport(const QByteArray &xml, ReportDocument *document, QString *error,
                const QString &baseDir)
{
    Reader reader(xml, baseDir);
    ReportDocument doc;
    // Input that is empty or only whitespace fails before parsing.
    if (xml.trimmed().isEmpty()) {
        *document = ReportDocument();
        if (error)
            *error = u"打印模板文件为空"_s;
        return false;
    }
    // Parsing goes into a local document, so on failure *document is reset to empty rather than
    // left half-filled; document must not be null.
    if (!reader.read(&doc)) {
        *document = ReportDocument();
        if (error)
            *error = reader.error();
        return false;
    }
    *document = std::move(doc);
    return true;
}

QByteArray writeReport(const ReportDocument &document)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // The writer goes to an in-memory buffer, so the caller gets the whole file as bytes.
    Writer(&buffer).write(document);
    return out;
}

} // namespace lirvane
