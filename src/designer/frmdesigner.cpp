/*
 * Runs the layout designer window. It sets a canvas, a property panel and a field list around one
 * DesignDocument. Tool bar actions and field activation call into the document (insert, paste,
 * delete, align, distribute, reorder, undo) and then point the canvas selection at the affected
 * objects. The canvas's selectionChanged drives the property panel and the status line, and the
 * undo stack's clean state drives the title's modified mark. Storing is allowed only when
 * Templates::mayChange agrees. Preview and the calibration page each build a throwaway Report.
 */
#include "frmdesigner.h"

#include "calibration.h"
#include "designdocument.h"
#include "designercanvas.h"
#include "designerpreview.h"
#include "fieldlist.h"
#include "frmexpression.h"
#include "messages.h"
#include "propertypanel.h"
#include "receiptprint.h"
#include "records.h"
#include "report.h"
#include "reportpreview.h"
#include "templates.h"
#include "translateform.h"
#include "uitext.h"
#include "widgethelpers.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// What Ctrl+C took, shared by every designer window of the run.
QList<ReportObject> &clipboard()
{
    // Created on first use and kept for the whole run. It holds copies of the objects, so a paste
    // still works after the source window has changed or closed.
    static QList<ReportObject> objects;
    return objects;
}

// The action is added to owner so its shortcut works without a tool bar. It is also named so that
// findChild can look it up, as the constructor does for actSave.
QAction *makeAction(QWidget *owner, const QString &text, const char *name,
                    const QKeySequence &shortcut = {})
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    owner->addAction(a);
    return a;
}

} // namespace

TfrmDesigner::TfrmDesigner(QWidget *parent)
    : QMainWindow(parent), m_document(new DesignDocument(this)),
      m_canvas(new DesignerCanvas(m_document, this)), m_properties(new PropertyPanel(m_document, this)),
      m_fields(new FieldList(this))
{
    setObjectName(u"TfrmDesigner"_s);
    setWindowTitle(u"设计打印模板"_s);
    resize(1280, 800);
    setCentralWidget(m_canvas);

    auto *fieldDock = new QDockWidget(u"数据字段"_s, this);
    fieldDock->setObjectName(u"dockFields"_s);
    fieldDock->setWidget(m_fields);
    // Only the Movable feature is set, so neither dock can be closed or floated.
    fieldDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::LeftDockWidgetArea, fieldDock);
    auto *propertyDock = new QDockWidget(u"属性"_s, this);
    propertyDock->setObjectName(u"dockProperties"_s);
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_properties);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(360);
    propertyDock->setWidget(scroll);
    propertyDock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    statusBar()->addWidget(lblStatus, 1);

    // This must come before the code below, which looks up actSave by name and measures
    // edtSampleReceipt, both of which buildActions creates.
    buildActions();
    // An ordinary user may look at a layout and preview changes, but not store them.
    QString readOnly;
    if (!Templates::mayChange(currentUser(), &readOnly)) {
        findChild<QAction *>(u"actSave"_s)->setEnabled(false);
        auto *lblReadOnly = new QLabel(readOnly, this);
        lblReadOnly->setObjectName(u"lblReadOnly"_s);
        lblReadOnly->setStyleSheet(u"color: red;"_s);
        statusBar()->addPermanentWidget(lblReadOnly);
    }

    connect(m_canvas, &DesignerCanvas::selectionChanged, this, &TfrmDesigner::selectionChanged);
    connect(m_canvas, &DesignerCanvas::editTextRequested, this, &TfrmDesigner::editExpression);
    connect(m_properties, &PropertyPanel::editExpressionRequested, this, &TfrmDesigner::editExpression);
    connect(m_document->undoStack(), &QUndoStack::cleanChanged, this, &TfrmDesigner::updateTitle);
    // The field goes into the first selected object's container or the page overlay. The canvas is
    // rebuilt at once so that setSelection finds the new item.
    connect(m_fields, &FieldList::fieldActivated, this, [this](const QString &s, const QString &f) {
        const LayoutContainer c = targetContainer();
        const LayoutObjectRef ref = m_document->insertField(c, s, f, visibleSpot(c));
        if (ref.isValid()) {
            m_canvas->rebuild();
            m_canvas->setSelection({ref});
        }
    });
    // The placeholder is measured only after translation. For a 200 px hint the width becomes 224
    // px for both limits. For 400 px it becomes 424 px at most and 320 px at least.
    TranslateForm(this);
    translateExtras(this);
    // The hint in the sample receipt box is read whole in every language.
    const int hint = edtSampleReceipt->fontMetrics().horizontalAdvance(edtSampleReceipt->placeholderText()) + 24;
    edtSampleReceipt->setMaximumWidth(std::max(140, hint));
    edtSampleReceipt->setMinimumWidth(std::min(hint, 320));
    // Wide enough for the translated labels, so the panel never scrolls sideways.
    if (auto *scroll = qobject_cast<QScrollArea *>(propertyDock->widget()))
        scroll->setMinimumWidth(qMax(360, m_properties->sizeHint().width() + 30));
    updateTitle();
}

// The undo stack announces its clearing while it is destroyed; nobody listens by then.
TfrmDesigner::~TfrmDesigner()
{
    // The canvas is deleted here while the document still exists. Otherwise QObject would delete
    // the children in creation order, and the document would go first.
    m_document->undoStack()->disconnect(this);
    m_document->disconnect();
    delete m_canvas;
    m_canvas = nullptr;
}

void TfrmDesigner::buildActions()
{
    QToolBar *file = addToolBar(u"文件"_s);
    file->setObjectName(u"tbFile"_s);
    QAction *save = makeAction(this, u"保存"_s, "actSave", QKeySequence::Save);
    connect(save, &QAction::triggered, this, &TfrmDesigner::save);
    QAction *previewAction = makeAction(this, u"预览"_s, "actPreview", QKeySequence(Qt::Key_F5));
    connect(previewAction, &QAction::triggered, this, &TfrmDesigner::preview);
    // The undo stack keeps these actions' enabled state and text up to date. Adding them to the
    // window makes the shortcuts work anywhere in it.
    QAction *undo = m_document->undoStack()->createUndoAction(this, uiText(u"撤销"_s));
    undo->setObjectName(u"actUndo"_s);
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = m_document->undoStack()->createRedoAction(this, uiText(u"重做"_s));
    redo->setObjectName(u"actRedo"_s);
    // Redo answers to Ctrl+Y as well as the platform's own redo key.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    addAction(undo);
    addAction(redo);
    file->addAction(save);
    file->addAction(previewAction);
    file->addAction(undo);
    file->addAction(redo);
    QAction *calibrate = makeAction(this, u"打印校准页"_s, "actCalibrate");
    connect(calibrate, &QAction::triggered, this, &TfrmDesigner::printCalibrationPage);
    file->addAction(calibrate);
    file->addWidget(new QLabel(u" 样例收据号："_s));
    // preview reads this box, and an empty box means the built-in sample.
    edtSampleReceipt = new QLineEdit;
    edtSampleReceipt->setObjectName(u"edtSampleReceipt"_s);
    edtSampleReceipt->setPlaceholderText(u"空：内置样例"_s);
    edtSampleReceipt->setMaximumWidth(140);
    file->addWidget(edtSampleReceipt);

    QToolBar *insert = addToolBar(u"插入"_s);
    insert->setObjectName(u"tbInsert"_s);
    const std::tuple<const char16_t *, const char *, ReportObject::Kind> kinds[] = {
        {u"文本", "actInsertText", ReportObject::Text},
        {u"图片", "actInsertPicture", ReportObject::Picture},
        {u"线条", "actInsertLine", ReportObject::Line},
        {u"矩形", "actInsertRect", ReportObject::Rect},
        {u"二维码", "actInsertQrCode", ReportObject::QrCode},
    };
    // Each action captures its own kind by value, so every button inserts its own kind of object.
    for (const auto &[text, name, kind] : kinds) {
        QAction *a = makeAction(this, QString::fromUtf16(text), name);
        const ReportObject::Kind k = kind;
        connect(a, &QAction::triggered, this, [this, k] { insertObject(k); });
        insert->addAction(a);
    }

    QToolBar *arrange = addToolBar(u"排列"_s);
    arrange->setObjectName(u"tbArrange"_s);
    // Editing keys work on the canvas only, so that typing in a property keeps them.
    QAction *copy = makeAction(m_canvas, u"复制"_s, "actCopy", QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TfrmDesigner::copySelection);
    QAction *paste = makeAction(m_canvas, u"粘贴"_s, "actPaste", QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetShortcut);
    connect(paste, &QAction::triggered, this, &TfrmDesigner::pasteObjects);
    // Delete has no shortcut and belongs to the canvas, like copy and paste.
    QAction *del = makeAction(m_canvas, u"删除"_s, "actDelete");
    connect(del, &QAction::triggered, this, &TfrmDesigner::deleteSelection);
    arrange->addAction(copy);
    arrange->addAction(paste);
    arrange->addAction(del);
    arrange->addSeparator();
    const std::tuple<const char16_t *, const char *, int> aligns[] = {
        {u"左对齐", "actAlignLeft", DesignDocument::AlignLefts},
        {u"右对齐", "actAlignRight", DesignDocument::AlignRights},
        {u"顶端对齐", "actAlignTop", DesignDocument::AlignTops},
        {u"底端对齐", "actAlignBottom", DesignDocument::AlignBottoms},
        {u"水平居中", "actAlignHCenter", DesignDocument::AlignHCenters},
        {u"垂直居中", "actAlignVCenter", DesignDocument::AlignVCenters},
    };
    for (const auto &[text, name, how] : aligns) {
        QAction *a = makeAction(this, QString::fromUtf16(text), name);
        const int h = how;
        connect(a, &QAction::triggered, this, [this, h] { alignSelection(h); });
        arrange->addAction(a);
    }
    QAction *distH = makeAction(this, u"横向均布"_s, "actDistributeH");
    connect(distH, &QAction::triggered, this, [this] { distributeSelection(Qt::Horizontal); });
    QAction *distV = makeAction(this, u"纵向均布"_s, "actDistributeV");
    connect(distV, &QAction::triggered, this, [this] { distributeSelection(Qt::Vertical); });
    QAction *front = makeAction(this, u"置于顶层"_s, "actFront");
    // The selection is replaced by the refs that bringToFront returns.
    connect(front, &QAction::triggered, this, [this] {
        m_canvas->setSelection(m_document->bringToFront(m_canvas->selection(), true));
    });
    QAction *back = makeAction(this, u"置于底层"_s, "actBack");
    connect(back, &QAction::triggered, this, [this] {
        m_canvas->setSelection(m_document->bringToFront(m_canvas->selection(), false));
    });
    arrange->addActions({distH, distV, front, back});

    QToolBar *view = addToolBar(u"视图"_s);
    view->setObjectName(u"tbView"_s);
    cbbZoom = new QComboBox;
    cbbZoom->setObjectName(u"cbbZoom"_s);
    // The value 0.0 marks "fit page". Index 3 is 100%, counting "fit" as 0, then 50%, then 75%.
    cbbZoom->addItem(u"适合页面"_s, 0.0);
    for (int percent : {50, 75, 100, 150, 200, 400})
        cbbZoom->addItem(u"%1%"_s.arg(percent), percent / 100.0);
    cbbZoom->setCurrentIndex(3);
    // activated fires only on a user's choice, not when zoomChanged sets the index below, so
    // syncing the box never calls setZoom again.
    connect(cbbZoom, &QComboBox::activated, this, [this](int index) {
        const double z = cbbZoom->itemData(index).toDouble();
        if (z <= 0)
            m_canvas->zoomToFit();
        else
            m_canvas->setZoom(z);
    });
    view->addWidget(cbbZoom);
    QAction *fit = makeAction(this, u"适合页面"_s, "actZoomFit", QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(fit, &QAction::triggered, m_canvas, &DesignerCanvas::zoomToFit);
    QAction *real = makeAction(this, u"实际大小"_s, "actZoom100", QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(real, &QAction::triggered, this, [this] { m_canvas->setZoom(1.0); });
    view->addAction(fit);
    view->addAction(real);
    cbbGrid = new QComboBox;
    cbbGrid->setObjectName(u"cbbGrid"_s);
    cbbGrid->addItem(u"无网格"_s, 0.0);
    cbbGrid->addItem(u"网格 1 mm"_s, 1.0);
    cbbGrid->addItem(u"网格 0.5 mm"_s, 0.5);
    // The initial index 0 means no grid, which matches the canvas's starting grid of 0.
    connect(cbbGrid, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_canvas->setGrid(cbbGrid->itemData(index).toDouble()); });
    view->addWidget(cbbGrid);
    auto *lblZoom = new QLabel(this);
    lblZoom->setObjectName(u"lblZoom"_s);
    statusBar()->addPermanentWidget(lblZoom);
    // An exact match picks the entry, so 1.5 selects "150%". A zoom from fitting, such as 0.83,
    // has no entry and shows "fit page".
    connect(m_canvas, &DesignerCanvas::zoomChanged, this, [this, lblZoom](double z) {
        lblZoom->setText(u"%1%"_s.arg(qRound(z * 100)));
        const int index = cbbZoom->findData(z);
        cbbZoom->setCurrentIndex(index >= 0 ? index : 0);
    });
}

bool TfrmDesigner::openFile(const QString &path)
{
    QString error;
    if (!m_document->load(path, &error)) {
        prompter().error(error);
        return false;
    }
    // Refs from the previous file mean nothing now, so the page goes back to 0 and the panel is
    // emptied.
    m_canvas->setPage(0);
    m_properties->setTarget({}, 0);
    updateTitle();
    // Fit once the window has its size.
    QTimer::singleShot(0, m_canvas, &DesignerCanvas::zoomToFit);
    return true;
}

bool TfrmDesigner::save()
{
    QString error;
    // Permission is checked again at save time. When it is refused, the document is not written,
    // and error holds the reason from whichever step failed.
    if (!Templates::mayChange(currentUser(), &error) || !m_document->save({}, &error)) {
        prompter().error(error);
        return false;
    }
    // The message disappears after 5000 ms.
    statusBar()->showMessage(uiText(u"已保存：%1"_s).arg(QFileInfo(m_document->path()).fileName()), 5000);
    updateTitle();
    return true;
}

void TfrmDesigner::setSampleReceipt(const QString &receiptNO)
{
    edtSampleReceipt->setText(receiptNO);
}

void TfrmDesigner::updateTitle()
{
    const QString name = m_document->path().isEmpty() ? uiText(u"新模板"_s)
                                                       : QFileInfo(m_document->path()).completeBaseName();
    // Qt replaces "[*]" with the modified mark when setWindowModified is true.
    setWindowTitle(u"%1 - %2[*]"_s.arg(uiText(u"设计打印模板"_s), name));
    setWindowModified(m_document->isModified());
}

void TfrmDesigner::selectionChanged()
{
    const QList<LayoutObjectRef> sel = m_canvas->selection();
    // The panel and the status line describe the first selected object, and the status line also
    // gives the count.
    m_properties->setTarget(sel.isEmpty() ? LayoutObjectRef() : sel.first(), m_canvas->page());
    if (sel.isEmpty()) {
        lblStatus->clear();
        return;
    }
    const ReportObject *o = objectAt(m_document->document(), sel.first());
    if (!o)
        return;
    // The rect is relative to its container, so it is shifted into page millimetres. An object at
    // (5, 2) in a band whose origin is (0, 40) shows as 5.0, 42.0.
    const QPointF origin = containerOrigin(m_document->document(), sel.first().container);
    const QRectF r = o->rect.translated(origin);
    lblStatus->setText(uiText(u"%1 个对象　位置 %2, %3 毫米　大小 %4 × %5 毫米"_s).arg(sel.size())
                           .arg(r.x(), 0, 'f', 1)
                           .arg(r.y(), 0, 'f', 1)
                           .arg(r.width(), 0, 'f', 1)
                           .arg(r.height(), 0, 'f', 1));
}

LayoutContainer TfrmDesigner::targetContainer() const
{
    const QList<LayoutObjectRef> sel = m_canvas->selection();
    if (!sel.isEmpty())
        return sel.first().container;
    // With nothing selected, the target is the overlay of the page being shown.
    LayoutContainer overlay;
    overlay.page = m_canvas->page();
    return overlay;
}

// A place for a new object that the user can see: near the top left of the visible part
// of the page, at the top of a band; in the container's coordinates.
QPointF TfrmDesigner::visibleSpot(const LayoutContainer &container) const
{
    const ReportDocument &doc = m_document->document();
    // A page index past the end yields (0, 0).
    if (container.page >= doc.pages.size())
        return {};
    const ReportPage &page = doc.pages[container.page];
    // The spot is 40 pixels inside the viewport's top left, in page millimetres. It is clamped so
    // that a 30 × 10 mm area stays on the paper: on a page 210 mm wide, x stays within 0 to 180.
    QPointF p = m_canvas->mapToScene(m_canvas->viewport()->rect().topLeft() + QPoint(40, 40));
    p.setX(qBound(0.0, p.x(), qMax(0.0, page.width - 30)));
    p.setY(qBound(0.0, p.y(), qMax(0.0, page.height - 10)));
    const QPointF origin = containerOrigin(doc, container);
    QPointF local = p - origin;
    // In a band the object goes to the band's top. A spot left of the container's origin is moved
    // to 0.
    if (!container.isOverlay())
        local.setY(0);
    local.setX(qMax(0.0, local.x()));
    // The value is rounded and then snapped, so a grid of 1 mm turns 12.34 into 12.
    return QPointF(m_canvas->snap(roundMm(local.x())), m_canvas->snap(roundMm(local.y())));
}

LayoutObjectRef TfrmDesigner::insertObject(ReportObject::Kind kind)
{
    const LayoutContainer c = targetContainer();
    ReportObject o;
    o.kind = kind;
    QString what;
    // Default sizes are in millimetres. A line gets a height of 0, and a QR code starts by showing
    // the receipt number.
    switch (kind) {
    case ReportObject::Text:
        o.text = uiText(u"文本"_s);
        o.rect.setSize(QSizeF(30, 6));
        what = u"插入文本"_s;
        break;
    case ReportObject::Picture:
        o.rect.setSize(QSizeF(30, 15));
        what = u"插入图片"_s;
        break;
    case ReportObject::Line:
        o.rect.setSize(QSizeF(40, 0));
        what = u"插入线条"_s;
        break;
    case ReportObject::Rect:
        o.rect.setSize(QSizeF(30, 15));
        what = u"插入矩形"_s;
        break;
    case ReportObject::QrCode:
        o.text = u"[d.mReceiptNO]"_s;
        o.rect.setSize(QSizeF(20, 20));
        what = u"插入二维码"_s;
        break;
    // Subreports cannot be inserted from here, so an invalid ref comes back and nothing changes.
    case ReportObject::Subreport:
        return {};
    }
    o.rect.moveTopLeft(visibleSpot(c));
    const LayoutObjectRef ref = m_document->insertObject(c, o, what);
    if (ref.isValid()) {
        m_canvas->rebuild();
        m_canvas->setSelection({ref});
        // Focus moves to the canvas so that copy, paste and the arrow keys work on the new object
        // at once, since their shortcuts are bound to the canvas.
        m_canvas->setFocus();
    }
    return ref;
}

void TfrmDesigner::deleteSelection()
{
    const QList<LayoutObjectRef> refs = m_canvas->selection();
    // The selection is emptied before deleting, so the canvas holds no refs to the removed
    // objects.
    m_canvas->setSelection({});
    m_document->deleteObjects(refs);
}

void TfrmDesigner::copySelection()
{
    QList<ReportObject> objects;
    // The objects are copied by value, and refs that no longer resolve are skipped. An empty
    // result leaves the clipboard and the paste count unchanged.
    for (const LayoutObjectRef &r : m_canvas->selection())
        if (const ReportObject *o = objectAt(m_document->document(), r))
            objects.append(*o);
    if (!objects.isEmpty()) {
        clipboard() = objects;
        // Resetting the count makes the first paste of a fresh copy land 2 mm away.
        m_pastes = 0;
    }
}

QList<LayoutObjectRef> TfrmDesigner::pasteObjects()
{
    if (clipboard().isEmpty())
        return {};
    // Each paste lands a little further down and right, so copies do not hide each other.
    ++m_pastes;
    // The nth paste since the last copy is offset by 2n mm on both axes, so the third lands 6 mm
    // down and 6 mm right.
    const QList<LayoutObjectRef> refs =
        m_document->paste(targetContainer(), clipboard(), QPointF(2.0 * m_pastes, 2.0 * m_pastes));
    // The canvas is rebuilt now so that the new refs can be selected at once.
    m_canvas->rebuild();
    m_canvas->setSelection(refs);
    return refs;
}

void TfrmDesigner::alignSelection(int how)
{
    const QList<LayoutObjectRef> sel = m_canvas->selection();
    // how holds one of the DesignDocument Align values from the aligns table and is turned back
    // into that enum here.
    m_document->align(sel, DesignDocument::Align(how));
}

void TfrmDesigner::distributeSelection(Qt::Orientation orientation)
{
    m_document->distribute(m_canvas->selection(), orientation);
}

void TfrmDesigner::editExpression(const LayoutObjectRef &ref)
{
    const ReportObject *o = objectAt(m_document->document(), ref);
    // Only text and QR objects carry an expression, so other kinds are ignored.
    if (!o || (o->kind != ReportObject::Text && o->kind != ReportObject::QrCode))
        return;
    TfrmExpression dialog(o->text, o->format, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The object is read again after the modal dialog closes. The edit is then stored as one
    // undoable change.
    ReportObject changed = *objectAt(m_document->document(), ref);
    changed.text = dialog.text();
    changed.format = dialog.format();
    m_document->setObject(ref, changed, u"修改表达式"_s);
}

void TfrmDesigner::preview()
{
    Report report;
    QString error;
    // The preview uses the typed receipt number, or the sample when the box is empty.
    if (!prepareLayoutPreview(m_document->document(), edtSampleReceipt->text(), &report, &error)) {
        prompter().error(error);
        return;
    }
    // The title without "[*]" names the preview window.
    previewReport(report, this, windowTitle().remove(u"[*]"_s));
}

void TfrmDesigner::printCalibrationPage()
{
    const ReportDocument &doc = m_document->document();
    if (doc.pages.isEmpty())
        return;
    // The calibration page takes the size and orientation of the layout's first page and the
    // printer offset from the settings. An empty layout prints nothing.
    const ReportPage &p = doc.pages.first();
    Report report;
    report.setDocument(calibrationDocument(p.width, p.height, p.orientation));
    report.setPrintOffset(ReceiptPrintOptions::fromSettings().printOffset);
    report.prepare();
    previewReport(report, this, uiText(u"打印校准页"_s));
}

void TfrmDesigner::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window is placed only once, on the first show that the program itself triggers.
    if (event->spontaneous() || m_placed)
        return;
    m_placed = true;
    if (screen())
        fitInto(screen()->availableGeometry());
}

void TfrmDesigner::fitInto(const QRect &available)
{
    // After keepInside, the tool bars are re-wrapped to the width the window ends up with.
    keepInside(this, available);
    fitToolBars();
}

void TfrmDesigner::fitToolBars()
{
    // The tool bars fill as many rows as the window's width needs, so that none hides
    // its buttons behind its overflow arrow (translated captions are longer).
    int used = 0;
    // Every existing break is removed first, so each call starts from a single row. For example,
    // with a window 1000 px wide and bars of 600 and 500 px, the second bar starts a new row.
    for (QToolBar *bar : findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (toolBarArea(bar) != Qt::TopToolBarArea)
            continue;
        if (toolBarBreak(bar))
            removeToolBarBreak(bar);
        const int needed = bar->sizeHint().width();
        // The test on used > 0 means a bar wider than the window on its own gets no break in front
        // of it.
        if (used > 0 && used + needed > width()) {
            insertToolBarBreak(bar);
            used = 0;
        }
        used += needed;
    }
}

void TfrmDesigner::closeEvent(QCloseEvent *event)
{
    // Changes that may not be saved are only a trial: nothing to ask.
    if (m_document->isModified() && Templates::mayChange(currentUser())) {
        const QString name = QFileInfo(m_document->path()).completeBaseName();
        // Answering yes saves. If the save fails, the window stays open. Answering no closes the
        // window without saving.
        if (prompter().askYesNo(u"打印模板“%1”已修改，是否保存？"_s.arg(name)) && !save()) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace lirvane
