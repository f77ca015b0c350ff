/*
 * Declares the designer panel that shows and edits one target: a layout object, or the page and a
 * band. Its editors are split into three group boxes (object, band, page), and each group has its
 * own apply method. The target is held as an object ref, a band and a page number, next to the
 * document pointer.
 */
#pragma once

#include "layoutgeometry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace lirvane {

class DesignDocument;

// The properties of the selected object (or, with nothing selected, of the page and the
// band under the last click). Every change is one undo step.
class PropertyPanel : public QWidget
{
    Q_OBJECT

public:
    PropertyPanel(DesignDocument *document, QWidget *parent = nullptr);

    // The object shown; an invalid ref shows the page.
    void setTarget(const LayoutObjectRef &ref, int page);
    void setBand(const LayoutContainer &band);
    void reload();

signals:
    // A request that carries the ref of the object whose expression is to be edited. Emitting the
    // signal does no editing by itself.
    void editExpressionRequested(const LayoutObjectRef &ref);

private:
    // Each apply method belongs to one group box: object, band or page, in that order.
    void applyObject();
    void applyBand();
    void applyPage();
    // Builds a double spin box from an object name and a min/max range.
    QDoubleSpinBox *mmSpin(const char *name, double min, double max);

    DesignDocument *m_document;
    // The target state, matching the arguments of setTarget (ref and page) and setBand (band).
    LayoutObjectRef m_ref;
    LayoutContainer m_band;
    int m_page = 0;
    // Starts false for every new panel.
    bool m_loading = false;

    // Object group editors: name, geometry, text and expression button, field and format, font and
    // style, alignment, frame sides, line width, the wrap/shrink/vertical/visible flags and file.
    QGroupBox *grpObject = nullptr;
    QLineEdit *edtName = nullptr;
    QDoubleSpinBox *spnX = nullptr, *spnY = nullptr, *spnWidth = nullptr, *spnHeight = nullptr;
    QLineEdit *edtText = nullptr;
    QToolButton *btnExpression = nullptr;
    QComboBox *cbbField = nullptr;
    QComboBox *cbbFormat = nullptr;
    QComboBox *cbbFont = nullptr;
    QDoubleSpinBox *spnFontSize = nullptr;
    QCheckBox *chkBold = nullptr, *chkItalic = nullptr, *chkUnderline = nullptr;
    QComboBox *cbbAlign = nullptr, *cbbVAlign = nullptr;
    QCheckBox *chkFrameLeft = nullptr, *chkFrameTop = nullptr, *chkFrameRight = nullptr,
              *chkFrameBottom = nullptr;
    QDoubleSpinBox *spnLineWidth = nullptr;
    QCheckBox *chkWrap = nullptr, *chkShrink = nullptr, *chkVertical = nullptr, *chkVisible = nullptr;
    QLineEdit *edtFile = nullptr;

    // Band group editors: height, data source and a whole-number row count.
    QGroupBox *grpBand = nullptr;
    QDoubleSpinBox *spnBandHeight = nullptr;
    QLineEdit *edtDataSource = nullptr;
    QSpinBox *spnRows = nullptr;

    // Page group editors: size, orientation and the four margins.
    QGroupBox *grpPage = nullptr;
    QDoubleSpinBox *spnPageWidth = nullptr, *spnPageHeight = nullptr;
    QComboBox *cbbOrientation = nullptr;
    QDoubleSpinBox *spnMarginLeft = nullptr, *spnMarginTop = nullptr, *spnMarginRight = nullptr,
                   *spnMarginBottom = nullptr;
};

} // namespace lirvane
