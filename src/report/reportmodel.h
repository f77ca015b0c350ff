#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// The layout of a report as read from a .fr3 file. Every length is in millimetres,
// every font size in points. The model is plain data: the reader fills it, the designer
// edits it, preparation reads it.
namespace lirvane {

struct ReportBand;

// Attributes of an element that this program does not know, in file order, kept so that
// a layout written by a newer program survives being saved by this one.
using XmlAttributes = QList<std::pair<QString, QString>>;

struct ReportFont
{
    QString family; // empty: the default font
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const ReportFont &) const = default;
};

// The lines drawn along an object's rectangle, side by side.
struct ReportFrame
{
    enum Side { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
    int sides = 0;
    double width = 0.2;
    QColor color = QColor(Qt::black);
    Qt::PenStyle style = Qt::SolidLine;

    bool operator==(const ReportFrame &) const = default;
};

struct ReportObject
{
    enum Kind { Text, Picture, Line, Rect, QrCode, Subreport };

    Kind kind = Text;
    QString name;
    // Relative to the band, or to the page for the overlay layer. A line runs from the
    // top left corner to the bottom right one; its width or height may be negative.
    QRectF rect;
    bool visible = true;

    // text and qrcode: literal text with [source.field], [PAGE] and [PAGES] in it
    QString text;
    QString format; // "number:2", "date:yyyy-MM-dd"; applies to every expression
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    QColor color = QColor(Qt::black); // text and QR modules
    QColor fill;                      // background; invalid means none
    ReportFrame frame;                // for a line or a rect: its pen (sides unused)
    double padding = 0.5;             // left and right inside the rectangle
    bool wordWrap = true;
    bool shrinkToFit = false;
    bool vertical = false; // characters stacked top to bottom

    // picture: from a file (relative to the layout's folder) or embedded bytes
    QString file;
    QByteArray data;
    QImage image; // what is drawn; loaded from data or file, or set by the program
    bool keepAspect = true;

    // qrcode: error correction level L, M, Q or H
    QChar level = QLatin1Char('M');

    // subreport: column header, detail and summary bands laid out inside rect
    std::vector<ReportBand> bands;

    QStringList unknown; // child elements this program does not know, kept as written
    XmlAttributes unknownAttributes;

    bool operator==(const ReportObject &other) const;
};

struct ReportBand
{
    enum Type { PageHeader, ColumnHeader, Detail, Summary, PageFooter };

    Type type = Detail;
    double height = 10;
    QString dataSource; // detail: the data source it repeats for
    int rows = 0;       // detail: fixed rows per page, padded with empty rows; 0 = one row per record
    QList<ReportObject> objects;
    QStringList unknown;
    XmlAttributes unknownAttributes;

    bool operator==(const ReportBand &) const = default;
};

struct ReportPage
{
    QString name;
    // The page as drawn. The paper as a printer knows it is this size turned by
    // the orientation: a landscape page of 297 × 210 is A4 fed landscape.
    double width = 210;
    double height = 297;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins; // where the bands start and end; objects may still use the whole page
    QList<ReportBand> bands;
    QList<ReportObject> overlay; // drawn on every page, on top of the bands
    QStringList unknown;
    XmlAttributes unknownAttributes;
    XmlAttributes overlayAttributes;

    QSizeF size() const { return {width, height}; }
    QSizeF paperSize() const;
    // Turning a page to the other orientation swaps its width and height.
    void setOrientation(QPageLayout::Orientation o);
    const ReportBand *band(ReportBand::Type type) const;

    bool operator==(const ReportPage &) const = default;
};

struct ReportDocument
{
    QString name;
    QList<ReportPage> pages;
    QStringList unknown;
    XmlAttributes unknownAttributes;

    bool isEmpty() const { return pages.isEmpty(); }
    // The first object with that name anywhere in the layout, or nullptr.
    ReportObject *findObject(const QString &name);
    void forEachObject(const std::function<void(ReportObject &)> &fn);

    bool operator==(const ReportDocument &) const = default;
};

QPageLayout pageLayoutFor(QSizeF size, QPageLayout::Orientation orientation);

} // namespace lirvane
