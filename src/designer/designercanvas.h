#pragma once

#include "layoutgeometry.h"

#include <QGraphicsView>
#include <QList>

class QGraphicsScene;

namespace lirvane {

class DesignDocument;
class ObjectItem;
class PageItem;

// The page of a layout in millimetres (one scene unit is one millimetre): the paper, its
// margins, the bands as labelled strips and every object where it prints. Objects are
// selected with a click or a rubber band, moved with the mouse or Ctrl+arrows (0.1 mm,
// with Shift 1 mm), resized with their handles; a field dropped from the field list
// becomes a text object of the band it lands on.
class DesignerCanvas : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr const char *kFieldMime = "application/x-lirvane-field";

    explicit DesignerCanvas(DesignDocument *document, QWidget *parent = nullptr);
    ~DesignerCanvas() override;

    int page() const { return m_page; }
    void setPage(int page);

    QList<LayoutObjectRef> selection() const { return m_selection; }
    void setSelection(const QList<LayoutObjectRef> &refs);

    // 1.0 shows the paper at its real size on this screen.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomToFit();
    // 0 switches the grid off; otherwise objects snap to it.
    void setGrid(double stepMm);
    double grid() const { return m_grid; }
    double snap(double mm) const;

    // The list a point of the page belongs to: the innermost band under it, else the overlay.
    LayoutContainer containerAt(QPointF pageMm) const;
    LayoutObjectRef dropField(const QString &source, const QString &field, QPointF pageMm);
    void moveSelection(QPointF deltaMm);
    void resizeSelection(QSizeF deltaMm);

    // Re-reads the document now (changes otherwise arrive on the next event loop turn, so
    // that an item is never deleted inside its own mouse handler).
    void rebuild();

    // Called by the items.
    void commitMove(QPointF deltaMm);
    void commitRect(const LayoutObjectRef &ref, const QRectF &pageRect);
    void objectDoubleClicked(const LayoutObjectRef &ref);

signals:
    void selectionChanged();
    void editTextRequested(const LayoutObjectRef &ref);
    void zoomChanged(double zoom);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void scheduleRebuild();
    void sceneSelectionChanged();
    double pixelsPerMm() const;

    DesignDocument *m_document;
    QGraphicsScene *m_scene;
    PageItem *m_pageItem = nullptr;
    QList<ObjectItem *> m_items;
    QList<LayoutObjectRef> m_selection;
    int m_page = 0;
    double m_zoom = 1.0;
    double m_grid = 0;
    bool m_rebuilding = false;
    bool m_rebuildPending = false;
};

} // namespace lirvane
