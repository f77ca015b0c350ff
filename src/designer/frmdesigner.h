#pragma once

#include "layoutgeometry.h"
#include "reportmodel.h"

#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;

namespace lirvane {

class DesignDocument;
class DesignerCanvas;
class FieldList;
class PropertyPanel;

// The layout designer: the page canvas in the middle, the field list on the left, the
// properties on the right, and a tool bar for inserting, arranging, zooming, the grid,
// preview, saving and the calibration page. Closing with unsaved changes asks first.
class TfrmDesigner : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmDesigner(QWidget *parent = nullptr);
    ~TfrmDesigner() override;

    // Opens a layout file; false (and a message) when it cannot be read.
    bool openFile(const QString &path);
    bool save();

    DesignDocument *document() const { return m_document; }
    DesignerCanvas *canvas() const { return m_canvas; }
    PropertyPanel *properties() const { return m_properties; }
    FieldList *fields() const { return m_fields; }

    // The stored receipt the preview shows; empty for the built-in sample.
    void setSampleReceipt(const QString &receiptNO);

    // Tool bar actions, also for the tests.
    LayoutObjectRef insertObject(ReportObject::Kind kind);
    void deleteSelection();
    void copySelection();
    QList<LayoutObjectRef> pasteObjects();
    void alignSelection(int how);
    void distributeSelection(Qt::Orientation orientation);
    void editExpression(const LayoutObjectRef &ref);
    void preview();
    void printCalibrationPage();
    // Keeps the window inside `available` (a screen's free area) and lays the tool bars out
    // in as many rows as its width needs; done on the first showing.
    void fitInto(const QRect &available);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void fitToolBars();
    void updateTitle();
    void selectionChanged();
    LayoutContainer targetContainer() const;
    QPointF visibleSpot(const LayoutContainer &container) const;

    DesignDocument *m_document;
    DesignerCanvas *m_canvas;
    PropertyPanel *m_properties;
    FieldList *m_fields;
    QComboBox *cbbGrid = nullptr;
    QComboBox *cbbZoom = nullptr;
    QLineEdit *edtSampleReceipt = nullptr;
    QLabel *lblStatus = nullptr;
    int m_pastes = 0;
    bool m_placed = false;
};

} // namespace lirvane
