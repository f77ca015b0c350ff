/*
 * Shows one page of the DesignDocument in a QGraphicsView whose scene units are millimetres, with
 * the paper's top left at the scene origin. A PageItem paints the paper, bands, grid, margins and
 * the printed look of the objects, and one ObjectItem per placed object adds a selectable, movable
 * and resizable box over it. Items never change the document themselves: drags and resizes end in
 * commitMove or commitRect, which call DesignDocument, whose changed() signal schedules a rebuild
 * that recreates every item. The selection is kept as a list of refs in picking order and restored
 * on each rebuild. m_rebuilding keeps the scene's own selection signal from rewriting that list
 * meanwhile.
 */
#include "designercanvas.h"

#include "designdocument.h"
#include "qrcode.h"
#include "reportpainter.h"
#include "reportprepare.h"
#include "uitext.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Picked by band type modulo 5, so band types cycle through these tints.
const QColor kBandColors[] = {QColor(0xe8, 0xf0, 0xfe), QColor(0xfd, 0xf3, 0xe3),
                              QColor(0xe6, 0xf4, 0xea), QColor(0xf3, 0xe8, 0xfd),
                              QColor(0xfe, 0xe8, 0xe8)};
// Handle size in screen pixels; handleSize() turns it into millimetres at the current zoom.
constexpr double kHandlePx = 7;
// The smallest width or height a handle drag can give, and a keyboard resize of anything except a
// line.
constexpr double kMinSize = 0.5; // mm
constexpr double kGutter = 40;    // mm left of the paper for the names of the bands

// The page as the designer draws it: every object where it prints, showing its
// expression rather than a value, pictures without an image as a labelled box.
PreparedPage designPage(const ReportDocument &doc, int page)
{
    PreparedPage out;
    const ReportPage &p = doc.pages[page];
    out.size = p.size();
    out.orientation = p.orientation;
    // The callback's rect is the object's place on the page, with its container's origin already
    // added.
    forEachPlacedObject(doc, page, [&](const LayoutObjectRef &, const ReportObject &o, const QRectF &r) {
        PreparedItem item;
        item.object = o;
        // The copy's bands and unknown lists are emptied and its rect becomes the placed rect. It
        // is forced visible, so objects hidden in print still show in the designer.
        item.object.bands.clear();
        item.object.unknown.clear();
        item.object.rect = r;
        item.object.visible = true;
        if (o.kind == ReportObject::QrCode)
            item.qr = encodeQr(o.text.isEmpty() ? u"QR"_s : o.text, o.level);
        out.items.append(std::move(item));
    });
    return out;
}

} // namespace

class PageItem : public QGraphicsItem
{
public:
    // Keeps pointers to the document and the canvas's grid and reads them on every paint, so a
    // grid change only needs a repaint. The z value puts the page under every object item.
    PageItem(const ReportDocument *doc, int page, const double *grid)
        : m_doc(doc), m_page(page), m_grid(grid)
    {
        setZValue(-1);
    }

    QRectF boundingRect() const override
    {
        const ReportPage &p = m_doc->pages[m_page];
        // Covers the gutter left of the paper plus a 2 mm border for the shadow.
        return QRectF(-kGutter - 2, -2, p.width + kGutter + 4, p.height + 4);
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override
    {
        const ReportPage &p = m_doc->pages[m_page];
        const QRectF paper(0, 0, p.width, p.height);
        // px is one device pixel in millimetres. At zoom 1 on a 96 dpi screen the scale is about
        // 3.78 px/mm, so px is about 0.265.
        const double px = 1.0 / qMax(0.0001, option->levelOfDetailFromTransform(painter->worldTransform()));
        // The shadow sits about 3.6 device pixels down and right at any zoom.
        painter->fillRect(paper.translated(1.2 * px * 3, 1.2 * px * 3), QColor(0, 0, 0, 40));
        painter->fillRect(paper, Qt::white);

        // Bands as tinted strips with their name; the room of fixed rows hatched.
        QFont label = painter->font();
        label.setPixelSize(11);
        for (const BandArea &a : bandAreas(*m_doc, m_page)) {
            const QColor c = kBandColors[a.type % 5];
            painter->fillRect(a.rect, c);
            if (a.extent > a.rect.height())
                painter->fillRect(QRectF(a.rect.left(), a.rect.bottom(), a.rect.width(),
                                         a.extent - a.rect.height()),
                                  QBrush(c.darker(105), Qt::BDiagPattern));
            painter->setPen(QPen(c.darker(130), 0));
            painter->drawRect(a.rect);
            // The name sits in the gutter left of the paper, clear of the objects.
            const ReportBand *b = bandAt(*m_doc, a.container);
            QString text = uiText(bandTypeName(a.type));
            if (b && !b->dataSource.isEmpty())
                text += u": "_s + b->dataSource;
            if (a.rows > 0)
                text += u" ×%1"_s.arg(a.rows);
            painter->save();
            // The painter is moved to the band's top just left of the paper, then scaled by px so
            // that one unit is one device pixel. The 11 px label therefore stays the same size at
            // any zoom, and millimetre lengths are divided by px. For example, the 40 mm gutter at
            // px 0.265 is about 151 units.
            painter->translate(QPointF(-1, a.rect.top()));
            painter->scale(px, px);
            painter->setFont(label);
            painter->setPen(c.darker(250));
            // A bar three device pixels wide runs down the band's full height, directly against
            // the paper.
            painter->fillRect(QRectF(-3 / px, 0, 3 / px, a.rect.height() / px), c.darker(115));
            // At least 14 pixels tall, so the name still shows beside very thin bands.
            painter->drawText(QRectF(-kGutter / px, 0, kGutter / px - 5, qMax(14.0, a.rect.height() / px)),
                              Qt::AlignRight | Qt::AlignTop, text);
            painter->restore();
        }

        // The grid is drawn only when its lines fall at least 4 device pixels apart. A 1 mm grid
        // at px 0.265 is about 3.8 px apart and stays hidden; at zoom 2 it is about 7.6 px apart
        // and shows.
        if (*m_grid > 0 && *m_grid / px >= 4) {
            painter->setPen(QPen(QColor(0, 0, 0, 30), 0));
            for (double x = 0; x <= p.width; x += *m_grid)
                painter->drawLine(QPointF(x, 0), QPointF(x, p.height));
            for (double y = 0; y <= p.height; y += *m_grid)
                painter->drawLine(QPointF(0, y), QPointF(p.width, y));
        }

        const QMarginsF m = p.margins;
        painter->setPen(QPen(QColor(0x90, 0x90, 0x90), 0, Qt::DashLine));
        painter->drawRect(QRectF(QPointF(m.left(), m.top()), QPointF(p.width - m.right(), p.height - m.bottom())));

        // Objects are painted over the bands and grid; the placeholders and the paper border
        // follow on top.
        paintPage(*painter, designPage(*m_doc, m_page), 1.0);

        // Pictures the layout has no image for yet.
        forEachPlacedObject(*m_doc, m_page, [&](const LayoutObjectRef &, const ReportObject &o, const QRectF &r) {
            // Pictures that have an image are already drawn by paintPage.
            if (o.kind != ReportObject::Picture || !o.image.isNull())
                return;
            painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 0, Qt::DotLine));
            painter->setBrush(QColor(0xf4, 0xf4, 0xf4));
            painter->drawRect(r);
            painter->save();
            painter->translate(r.topLeft());
            painter->scale(px, px);
            painter->setFont(label);
            painter->setPen(QColor(0x60, 0x60, 0x60));
            painter->drawText(QRectF(0, 0, r.width() / px, r.height() / px), Qt::AlignCenter,
                              o.name.isEmpty() ? uiText(u"图片"_s) : o.name);
            painter->restore();
        });
        // The paper border goes last, above everything on the page.
        painter->setPen(QPen(Qt::black, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(paper);
    }

private:
    const ReportDocument *m_doc;
    int m_page;
    const double *m_grid;
};

class ObjectItem : public QGraphicsItem
{
public:
    // Positioned at the top left of the normalised page rect and drawn in local coordinates from
    // (0, 0). m_stored keeps the signed rect so a line keeps its direction.
    ObjectItem(DesignerCanvas *canvas, const LayoutObjectRef &ref, const ReportObject &object,
               const QRectF &pageRect)
        : m_canvas(canvas), m_ref(ref), m_kind(object.kind), m_stored(pageRect)
    {
        const QRectF r = pageRect.normalized();
        m_size = r.size();
        setPos(r.topLeft());
        m_origin = r.topLeft();
        // ItemSendsGeometryChanges is needed for itemChange() to receive position changes, which
        // is where snapping happens.
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        // Subreports lie under the objects of their bands.
        setZValue(object.kind == ReportObject::Subreport ? 0 : 1);
        setToolTip(object.name.isEmpty() ? object.text : object.name + u"\n"_s + object.text);
    }

    LayoutObjectRef ref() const { return m_ref; }

    QRectF boundingRect() const override
    {
        // Padded by one handle size on each side, so handles on the edges are painted and hit
        // inside the item.
        const double h = handleSize();
        return QRectF(QPointF(), m_size).adjusted(-h, -h, h, h);
    }

    QPainterPath shape() const override
    {
        QPainterPath path;
        // Thin lines get a hit area of their own.
        const double min = 1.0;
        QRectF r(QPointF(), m_size);
        // For example, a horizontal line of height 0 gets a hit box 1 mm tall, 0.5 mm above and
        // below.
        if (r.width() < min)
            r.adjust(-(min - r.width()) / 2, 0, (min - r.width()) / 2, 0);
        if (r.height() < min)
            r.adjust(0, -(min - r.height()) / 2, 0, (min - r.height()) / 2);
        // When selected, the handle ring belongs to the shape, so presses on handles reach this
        // item.
        if (isSelected())
            r = r.adjusted(-handleSize(), -handleSize(), handleSize(), handleSize());
        path.addRect(r);
        return path;
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r(QPointF(), m_size);
        // An unselected item draws only a hover outline; its look comes from the PageItem
        // underneath.
        if (!isSelected()) {
            if (m_hover) {
                painter->setPen(QPen(QColor(0x33, 0x99, 0xff, 160), 0, Qt::DashLine));
                painter->drawRect(r);
            }
            return;
        }
        painter->setPen(QPen(QColor(0x1a, 0x73, 0xe8), 0));
        painter->setBrush(QColor(0x1a, 0x73, 0xe8, 24));
        painter->drawRect(r);
        painter->setBrush(Qt::white);
        for (int i = 0; i < 8; ++i)
            painter->drawRect(handleRect(i));
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // Every proposed position is snapped while dragging. With a 5 mm grid, 12.4 becomes 10.
        // This snaps the page position, not a container-relative one.
        if (change == ItemPositionChange && m_canvas->grid() > 0) {
            const QPointF p = value.toPointF();
            return QPointF(m_canvas->snap(p.x()), m_canvas->snap(p.y()));
        }
        return QGraphicsItem::itemChange(change, value);
    }

    void hoverEnterEvent(QGraphicsSceneHoverEvent *) override
    {
        m_hover = true;
        update();
    }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *) override
    {
        m_hover = false;
        update();
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override
    {
        // Resize cursors appear only over the handles of a selected item; elsewhere the cursor
        // shows a move.
        const int h = isSelected() ? handleAt(event->pos()) : -1;
        // Indexed by handle number: corners 0 and 4 share one diagonal, 2 and 6 the other.
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                 Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        setCursor(h >= 0 ? shapes[h] : Qt::SizeAllCursor);
    }

    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        // A press on a handle starts a resize. The event is accepted so the base class starts
        // neither a move nor a selection change.
        m_handle = isSelected() && event->button() == Qt::LeftButton ? handleAt(event->pos()) : -1;
        if (m_handle >= 0) {
            // The resize works on the page rect, since the item's position is in page millimetres.
            m_resizeRect = QRectF(pos(), m_size);
            event->accept();
            return;
        }
        // Remembered so that release can tell whether, and how far, the item moved.
        m_origin = pos();
        QGraphicsItem::mousePressEvent(event);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (m_handle < 0) {
            // Without a handle the base class moves the item; a movable item drags the other
            // selected items along with it.
            QGraphicsItem::mouseMoveEvent(event);
            return;
        }
        // Scene coordinates are page millimetres, so the pointer is snapped like a dragged
        // position.
        const QPointF p(m_canvas->snap(event->scenePos().x()), m_canvas->snap(event->scenePos().y()));
        QRectF r = m_resizeRect;
        // Handles 0, 6 and 7 move the left edge, 2 to 4 the right, 0 to 2 the top, and 4 to 6 the
        // bottom. Each edge stops kMinSize short of the opposite one: with right at 50, dragging
        // the left to 52 gives 49.5.
        if (m_handle == 0 || m_handle == 6 || m_handle == 7)
            r.setLeft(qMin(p.x(), r.right() - kMinSize));
        if (m_handle >= 2 && m_handle <= 4)
            r.setRight(qMax(p.x(), r.left() + kMinSize));
        if (m_handle <= 2)
            r.setTop(qMin(p.y(), r.bottom() - kMinSize));
        if (m_handle >= 4 && m_handle <= 6)
            r.setBottom(qMax(p.y(), r.top() + kMinSize));
        // boundingRect() depends on m_size, so the scene must be told before it changes.
        prepareGeometryChange();
        m_resizeRect = r;
        setPos(r.topLeft());
        m_size = r.size();
        update();
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (m_handle >= 0) {
            m_handle = -1;
            // A line keeps its direction; only its box changes.
            QRectF r = m_resizeRect;
            // Example: a stored line at x 50 with width -30 shows as 20 to 50. Widened to 20 to
            // 60, it goes back as x 60 with width -40.
            if (m_stored.width() < 0)
                r = QRectF(r.right(), r.top(), -r.width(), r.height());
            if (m_stored.height() < 0)
                r = QRectF(r.left(), r.bottom(), r.width(), -r.height());
            m_canvas->commitRect(m_ref, r);
            return;
        }
        QGraphicsItem::mouseReleaseEvent(event);
        // The delta of the item under the mouse is committed for the whole selection.
        if (pos() != m_origin)
            m_canvas->commitMove(pos() - m_origin);
    }

    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *) override
    {
        m_canvas->objectDoubleClicked(m_ref);
    }

private:
    double handleSize() const
    {
        // Uses the first view's horizontal scale, or 4 without a view. At 3.78 px/mm a handle is
        // about 1.85 mm.
        const double scale = scene() && !scene()->views().isEmpty()
            ? scene()->views().first()->transform().m11()
            : 4.0;
        return kHandlePx / qMax(0.01, scale);
    }
    // 0 top left, clockwise to 7 left middle.
    QRectF handleRect(int i) const
    {
        const double h = handleSize();
        const double xs[] = {0, m_size.width() / 2, m_size.width(), m_size.width(),
                             m_size.width(), m_size.width() / 2, 0, 0};
        const double ys[] = {0, 0, 0, m_size.height() / 2, m_size.height(), m_size.height(),
                             m_size.height(), m_size.height() / 2};
        // Each handle is centred on its corner or edge midpoint.
        return QRectF(xs[i] - h / 2, ys[i] - h / 2, h, h);
    }
    int handleAt(QPointF p) const
    {
        for (int i = 0; i < 8; ++i)
            if (handleRect(i).adjusted(-0.2, -0.2, 0.2, 0.2).contains(p))
                return i;
        return -1;
    }

    DesignerCanvas *m_canvas;
    LayoutObjectRef m_ref;
    ReportObject::Kind m_kind;
    QRectF m_stored; // as the layout holds it (a line may run right to left)
    QSizeF m_size;
    QPointF m_origin;
    // The page rect during a resize. It is valid only while m_handle is 0 or above.
    QRectF m_resizeRect;
    // -1 when no resize is in progress.
    int m_handle = -1;
    bool m_hover = false;
};

DesignerCanvas::DesignerCanvas(DesignDocument *document, QWidget *parent)
    : QGraphicsView(parent), m_document(document), m_scene(new QGraphicsScene(this))
{
    setObjectName(u"canvas"_s);
    setScene(m_scene);
    // The rubber band selects any item whose shape it touches, so thin lines are included.
    setDragMode(RubberBandDrag);
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setBackgroundBrush(QColor(0x9e, 0xa3, 0xa8));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Wheel zooming keeps the point under the mouse in place.
    setTransformationAnchor(AnchorUnderMouse);
    // changed() only schedules a rebuild, so several changes in one event-loop turn cost one
    // rebuild.
    connect(m_document, &DesignDocument::changed, this, &DesignerCanvas::scheduleRebuild);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &DesignerCanvas::sceneSelectionChanged);
    // The items exist before the first zoom is set.
    rebuild();
    setZoom(1.0);
}

// The scene is cleared after this class is gone; its signals must not reach it then.
DesignerCanvas::~DesignerCanvas()
{
    disconnect(m_scene, nullptr, this, nullptr);
    disconnect(m_document, nullptr, this, nullptr);
}

double DesignerCanvas::pixelsPerMm() const
{
    // Assumes 96 dpi without a screen, giving about 3.78 pixels per millimetre.
    const double dpi = screen() ? screen()->logicalDotsPerInchX() : 96.0;
    return dpi / 25.4;
}

void DesignerCanvas::setPage(int page)
{
    m_page = page;
    // Refs from the previous page are dropped before items for the new page are built.
    m_selection.clear();
    rebuild();
}

void DesignerCanvas::setZoom(double zoom)
{
    // The transform maps millimetres to screen pixels, with zoom 1 meaning real size on this
    // screen. zoomChanged fires even when the clamped value is unchanged.
    m_zoom = qBound(0.1, zoom, 16.0);
    const double s = m_zoom * pixelsPerMm();
    setTransform(QTransform::fromScale(s, s));
    emit zoomChanged(m_zoom);
}

void DesignerCanvas::zoomToFit()
{
    const ReportDocument &doc = m_document->document();
    if (m_page >= doc.pages.size())
        return;
    const QRectF area = m_scene->sceneRect();
    const QSize view = viewport()->size();
    // s is in pixels per millimetre for the scene rect, which is the paper plus the gutter and
    // border. For example, an 800 px wide viewport and a 265 mm rect give about 3.02, which
    // divided by 3.78 is a zoom of about 0.8.
    const double s = qMin(view.width() / area.width(), view.height() / area.height());
    setZoom(s / pixelsPerMm());
    centerOn(area.center());
}

void DesignerCanvas::setGrid(double stepMm)
{
    // Any step of zero or less turns snapping and the grid off. The repaint lets the PageItem read
    // the new value through its pointer.
    m_grid = qMax(0.0, stepMm);
    m_scene->update();
}

double DesignerCanvas::snap(double mm) const
{
    if (m_grid <= 0)
        return mm;
    // With a 2.5 mm grid, 7.4 becomes 2.96 steps, which rounds to 3 steps, giving 7.5. roundMm
    // clears float noise such as 3 × 0.1.
    return roundMm(std::round(mm / m_grid) * m_grid);
}

void DesignerCanvas::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime clears the flag, which turns this queued call into a
        // no-op.
        if (m_rebuildPending)
            rebuild();
    });
}

void DesignerCanvas::rebuild()
{
    m_rebuildPending = false;
    // While set, selection changes caused by clearing and reselecting items do not reach
    // sceneSelectionChanged().
    m_rebuilding = true;
    m_scene->clear();
    m_items.clear();
    m_pageItem = nullptr;
    const ReportDocument &doc = m_document->document();
    // A page that no longer exists falls back to the first.
    if (m_page >= doc.pages.size())
        m_page = 0;
    if (doc.pages.isEmpty()) {
        m_selection.clear();
        m_rebuilding = false;
        emit selectionChanged();
        return;
    }
    // The page item points at the document held by DesignDocument. restore() assigns into that
    // same object, so the pointer stays valid.
    m_pageItem = new PageItem(&doc, m_page, &m_grid);
    m_scene->addItem(m_pageItem);
    QList<LayoutObjectRef> kept;
    forEachPlacedObject(doc, m_page, [&](const LayoutObjectRef &ref, const ReportObject &o, const QRectF &r) {
        auto *item = new ObjectItem(this, ref, o, r);
        m_scene->addItem(item);
        m_items.append(item);
        // Only refs that still have an item are kept, in item order.
        if (m_selection.contains(ref)) {
            item->setSelected(true);
            kept.append(ref);
        }
    });
    const ReportPage &p = doc.pages[m_page];
    // Leaves 5 mm beyond the gutter on the left, and 10 mm around the other sides of the paper.
    m_scene->setSceneRect(QRectF(-kGutter - 5, -10, p.width + kGutter + 15, p.height + 20));
    const bool changed = kept != m_selection;
    m_selection = kept;
    m_rebuilding = false;
    // The panel follows the document even when the selection stays.
    Q_UNUSED(changed);
    emit selectionChanged();
}

void DesignerCanvas::setSelection(const QList<LayoutObjectRef> &refs)
{
    // Refs without an item are dropped, and the rest are taken in item order rather than in the
    // order given.
    m_rebuilding = true;
    m_scene->clearSelection();
    m_selection.clear();
    for (ObjectItem *item : m_items)
        if (refs.contains(item->ref())) {
            item->setSelected(true);
            m_selection.append(item->ref());
        }
    m_rebuilding = false;
    emit selectionChanged();
}

void DesignerCanvas::sceneSelectionChanged()
{
    if (m_rebuilding)
        return;
    // Keep the order in which objects were picked: the first is the anchor of aligning.
    QList<LayoutObjectRef> now;
    // Example: with B then A already picked, selecting C as well gives B, A, C regardless of item
    // order.
    for (ObjectItem *item : m_items)
        if (item->isSelected())
            now.append(item->ref());
    QList<LayoutObjectRef> ordered;
    for (const LayoutObjectRef &r : m_selection)
        if (now.contains(r))
            ordered.append(r);
    for (const LayoutObjectRef &r : now)
        if (!ordered.contains(r))
            ordered.append(r);
    m_selection = ordered;
    emit selectionChanged();
}

LayoutContainer DesignerCanvas::containerAt(QPointF pageMm) const
{
    // Falls back to the page itself when no band contains the point.
    LayoutContainer found;
    found.page = m_page;
    // Subreport bands come after the page's own, so the innermost wins.
    for (const BandArea &a : bandAreas(m_document->document(), m_page))
        if (QRectF(a.rect.topLeft(), QSizeF(a.rect.width(), a.rect.height())).contains(pageMm))
            found = a.container;
    return found;
}

LayoutObjectRef DesignerCanvas::dropField(const QString &source, const QString &field, QPointF pageMm)
{
    const LayoutContainer c = containerAt(pageMm);
    const QPointF origin = containerOrigin(m_document->document(), c);
    // Snapping happens in the container's coordinates, so the grid is counted from the band's
    // origin.
    const QPointF at(snap(pageMm.x() - origin.x()), snap(pageMm.y() - origin.y()));
    const LayoutObjectRef ref = m_document->insertField(c, source, field, at);
    if (ref.isValid()) {
        m_selection = {ref};
        // Rebuilt at once so the new field is selected. The rebuild already queued by changed()
        // then does nothing.
        rebuild();
    }
    return ref;
}

void DesignerCanvas::moveSelection(QPointF delta)
{
    m_document->moveObjects(m_selection, delta);
}

void DesignerCanvas::resizeSelection(QSizeF delta)
{
    if (m_selection.size() != 1)
        return;
    // Works on the stored rect, in container coordinates.
    const ReportObject *o = objectAt(m_document->document(), m_selection.first());
    if (!o)
        return;
    QRectF r = o->rect;
    // A line may reach zero or negative size, which reverses its direction. Other objects stop at
    // kMinSize, so a 0.5 mm width shrunk by 0.1 stays 0.5.
    r.setWidth(o->kind == ReportObject::Line ? r.width() + delta.width()
                                             : qMax(kMinSize, r.width() + delta.width()));
    r.setHeight(o->kind == ReportObject::Line ? r.height() + delta.height()
                                              : qMax(kMinSize, r.height() + delta.height()));
    m_document->setObjectRect(m_selection.first(), r);
}

void DesignerCanvas::commitMove(QPointF delta)
{
    m_document->moveObjects(m_selection, delta);
}

void DesignerCanvas::commitRect(const LayoutObjectRef &ref, const QRectF &pageRect)
{
    const QPointF origin = containerOrigin(m_document->document(), ref.container);
    // The item reports page coordinates; the document stores them relative to the container.
    m_document->setObjectRect(ref, pageRect.translated(-origin));
}

void DesignerCanvas::objectDoubleClicked(const LayoutObjectRef &ref)
{
    // Not inside the item's own mouse handler: the editor is modal and its change
    // rebuilds the items.
    QTimer::singleShot(0, this, [this, ref] { emit editTextRequested(ref); });
}

void DesignerCanvas::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up
        || key == Qt::Key_Down;
    // With Ctrl or Alt held, an arrow key moves or, with Alt, resizes; Shift turns the 0.1 mm step
    // into 1 mm.
    if (arrow && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && !m_selection.isEmpty()) {
        const double step = (event->modifiers() & Qt::ShiftModifier) ? 1.0 : 0.1;
        const double dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const double dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        if (event->modifiers() & Qt::AltModifier)
            resizeSelection(QSizeF(dx, dy));
        else
            moveSelection(QPointF(dx, dy));
        event->accept();
        return;
    }
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !m_selection.isEmpty()) {
        // The selection is cleared first. Otherwise the rebuild after deleting would reselect any
        // index that now names a different object.
        const QList<LayoutObjectRef> refs = m_selection;
        m_selection.clear();
        m_document->deleteObjects(refs);
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && !m_selection.isEmpty()) {
        setSelection({});
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void DesignerCanvas::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A wheel notch is 120 units, and each notch scales the zoom by 1.15; two notches give
        // about 1.32.
        const double steps = event->angleDelta().y() / 120.0;
        setZoom(m_zoom * std::pow(1.15, steps));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void DesignerCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying a field payload are taken.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kFieldMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kFieldMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerCanvas::dropEvent(QDropEvent *event)
{
    const QString text = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kFieldMime)));
    // The payload is split at its first dot, so a.b.c gives source a and field b.c. A missing dot,
    // or one at the start, refuses the drop.
    const qsizetype dot = text.indexOf(u'.');
    if (dot <= 0) {
        event->ignore();
        return;
    }
    // The drop position becomes scene coordinates, which are page millimetres.
    const QPointF pos = mapToScene(event->position().toPoint());
    dropField(text.left(dot), text.mid(dot + 1), pos);
    event->acceptProposedAction();
    // Focus moves to the canvas so that arrow and Delete keys act on the new field.
    setFocus();
}

} // namespace lirvane
