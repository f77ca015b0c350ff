/*
 * Property sheet for a DesignDocument, with three groups: the selected object, the current band
 * and the current page. setTarget and setBand choose what is shown, and reload copies the
 * document's values into the widgets. Every widget signal leads to applyObject, applyBand or
 * applyPage. Each of these copies the stored record, overwrites it from the widgets and hands it
 * back through setObject, setBand or setPage. m_loading is raised during reload, so the signals
 * fired by filling the widgets are not written back. The "…" button edits nothing itself; it emits
 * editExpressionRequested with the current reference.
 */
#include "propertypanel.h"

#include "designdocument.h"
#include "layoutcheck.h"
#include "uitext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Sets the object name from a Latin-1 C string and returns the same pointer, so a widget can be
// created, named and stored in one expression.
template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The box is created without a parent; it gets one when its row layout is added to the form on the
// group box.
QCheckBox *check(const QString &text, const char *name)
{
    return named(new QCheckBox(text), name);
}

} // namespace

// The spin box for every millimetre value. Keyboard tracking is off, so typing "12.5" sends one
// valueChanged when Enter is pressed or focus leaves, not one each for 1, 12 and 12.5.
// Acceleration speeds up the 0.1 mm steps while an arrow is held.
QDoubleSpinBox *PropertyPanel::mmSpin(const char *name, double min, double max)
{
    auto *s = named(new QDoubleSpinBox(this), name);
    s->setRange(min, max);
    s->setDecimals(2);
    s->setSingleStep(0.1);
    s->setSuffix(u" mm"_s);
    s->setKeyboardTracking(false);
    s->setAccelerated(true);
    return s;
}

PropertyPanel::PropertyPanel(DesignDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    setObjectName(u"propertyPanel"_s);
    auto *root = new QVBoxLayout(this);

    grpObject = named(new QGroupBox(u"对象"_s, this), "grpObject");
    auto *of = new QFormLayout(grpObject);
    edtName = named(new QLineEdit, "edtName");
    of->addRow(u"名称"_s, edtName);
    spnX = mmSpin("spnX", -2000, 2000);
    spnY = mmSpin("spnY", -2000, 2000);
    // The width and height ranges start negative here; reload narrows the minimum to 0 for every
    // kind except Line.
    spnWidth = mmSpin("spnWidth", -2000, 2000);
    spnHeight = mmSpin("spnHeight", -2000, 2000);
    of->addRow(u"左"_s, spnX);
    of->addRow(u"上"_s, spnY);
    of->addRow(u"宽"_s, spnWidth);
    of->addRow(u"高"_s, spnHeight);
    edtText = named(new QLineEdit, "edtText");
    btnExpression = named(new QToolButton, "btnExpression");
    btnExpression->setText(u"…"_s);
    btnExpression->setToolTip(u"编辑表达式"_s);
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(edtText);
    textRow->addWidget(btnExpression);
    of->addRow(u"内容"_s, textRow);
    cbbField = named(new QComboBox, "cbbField");
    // The empty first item stands for "no field"; the activated handler ignores index 0.
    cbbField->addItem(QString());
    const LayoutFields fields = receiptLayoutFields();
    // Lists the "d" fields first and then the "s" fields, each as "source.field", for example
    // "d.total".
    for (const QString &source : {u"d"_s, u"s"_s})
        for (const QString &f : fields.value(source))
            cbbField->addItem(source + u'.' + f);
    of->addRow(u"数据字段"_s, cbbField);
    cbbFormat = named(new QComboBox, "cbbFormat");
    cbbFormat->setEditable(true);
    cbbFormat->addItems({QString(), u"number:2"_s, u"number:0"_s, u"date:yyyy年MM月dd日"_s,
                         u"date:yyyy-MM-dd"_s, u"date:yyyy-MM-dd HH:mm"_s});
    // With NoInsert, a format typed into the edit line is applied but never added to the list.
    cbbFormat->setInsertPolicy(QComboBox::NoInsert);
    of->addRow(u"格式"_s, cbbFormat);
    cbbFont = named(new QComboBox, "cbbFont");
    cbbFont->setEditable(true);
    cbbFont->addItem(QString());
    // Offers only families that support Simplified Chinese. The empty first item leaves the family
    // unset, and because the combo is editable, any other name can be typed.
    cbbFont->addItems(QFontDatabase::families(QFontDatabase::SimplifiedChinese));
    cbbFont->setInsertPolicy(QComboBox::NoInsert);
    of->addRow(u"字体"_s, cbbFont);
    spnFontSize = named(new QDoubleSpinBox, "spnFontSize");
    spnFontSize->setRange(1, 500);
    spnFontSize->setDecimals(1);
    spnFontSize->setSuffix(u" pt"_s);
    spnFontSize->setKeyboardTracking(false);
    of->addRow(u"字号"_s, spnFontSize);
    auto *styleRow = new QHBoxLayout;
    chkBold = check(u"粗体"_s, "chkBold");
    chkItalic = check(u"斜体"_s, "chkItalic");
    chkUnderline = check(u"下划线"_s, "chkUnderline");
    styleRow->addWidget(chkBold);
    styleRow->addWidget(chkItalic);
    styleRow->addWidget(chkUnderline);
    of->addRow(QString(), styleRow);
    cbbAlign = named(new QComboBox, "cbbAlign");
    // Each entry stores its Qt alignment flag as item data. reload finds the entry by the masked
    // flag, and applyObject ORs the horizontal and vertical data back together.
    cbbAlign->addItem(u"左对齐"_s, int(Qt::AlignLeft));
    cbbAlign->addItem(u"居中"_s, int(Qt::AlignHCenter));
    cbbAlign->addItem(u"右对齐"_s, int(Qt::AlignRight));
    cbbAlign->addItem(u"两端对齐"_s, int(Qt::AlignJustify));
    of->addRow(u"水平对齐"_s, cbbAlign);
    cbbVAlign = named(new QComboBox, "cbbVAlign");
    cbbVAlign->addItem(u"顶端"_s, int(Qt::AlignTop));
    cbbVAlign->addItem(u"居中"_s, int(Qt::AlignVCenter));
    cbbVAlign->addItem(u"底端"_s, int(Qt::AlignBottom));
    of->addRow(u"垂直对齐"_s, cbbVAlign);
    auto *frameRow = new QHBoxLayout;
    chkFrameLeft = check(u"左"_s, "chkFrameLeft");
    chkFrameTop = check(u"上"_s, "chkFrameTop");
    chkFrameRight = check(u"右"_s, "chkFrameRight");
    chkFrameBottom = check(u"下"_s, "chkFrameBottom");
    for (QCheckBox *c : {chkFrameLeft, chkFrameTop, chkFrameRight, chkFrameBottom})
        frameRow->addWidget(c);
    of->addRow(u"边框"_s, frameRow);
    spnLineWidth = mmSpin("spnLineWidth", 0, 10);
    spnLineWidth->setSingleStep(0.05);
    of->addRow(u"线宽"_s, spnLineWidth);
    auto *flagRow = new QHBoxLayout;
    chkWrap = check(u"自动换行"_s, "chkWrap");
    chkShrink = check(u"缩小字体填充"_s, "chkShrink");
    chkVertical = check(u"竖排"_s, "chkVertical");
    flagRow->addWidget(chkWrap);
    flagRow->addWidget(chkShrink);
    flagRow->addWidget(chkVertical);
    of->addRow(QString(), flagRow);
    chkVisible = check(u"打印此对象"_s, "chkVisible");
    of->addRow(QString(), chkVisible);
    edtFile = named(new QLineEdit, "edtFile");
    of->addRow(u"图片文件"_s, edtFile);
    root->addWidget(grpObject);

    grpBand = named(new QGroupBox(u"数据带"_s, this), "grpBand");
    auto *bf = new QFormLayout(grpBand);
    spnBandHeight = mmSpin("spnBandHeight", 0, 2000);
    bf->addRow(u"高"_s, spnBandHeight);
    edtDataSource = named(new QLineEdit, "edtDataSource");
    bf->addRow(u"数据源"_s, edtDataSource);
    spnRows = named(new QSpinBox, "spnRows");
    spnRows->setRange(0, 1000);
    // A value of 0 shows this text instead of a number.
    spnRows->setSpecialValueText(u"按记录"_s);
    spnRows->setKeyboardTracking(false);
    bf->addRow(u"固定行数"_s, spnRows);
    root->addWidget(grpBand);

    grpPage = named(new QGroupBox(u"页面"_s, this), "grpPage");
    auto *pf = new QFormLayout(grpPage);
    spnPageWidth = mmSpin("spnPageWidth", 1, 2000);
    spnPageHeight = mmSpin("spnPageHeight", 1, 2000);
    pf->addRow(u"纸宽"_s, spnPageWidth);
    pf->addRow(u"纸高"_s, spnPageHeight);
    cbbOrientation = named(new QComboBox, "cbbOrientation");
    cbbOrientation->addItem(u"纵向"_s, int(QPageLayout::Portrait));
    cbbOrientation->addItem(u"横向"_s, int(QPageLayout::Landscape));
    pf->addRow(u"方向"_s, cbbOrientation);
    spnMarginLeft = mmSpin("spnMarginLeft", 0, 1000);
    spnMarginTop = mmSpin("spnMarginTop", 0, 1000);
    spnMarginRight = mmSpin("spnMarginRight", 0, 1000);
    spnMarginBottom = mmSpin("spnMarginBottom", 0, 1000);
    pf->addRow(u"左边距"_s, spnMarginLeft);
    pf->addRow(u"上边距"_s, spnMarginTop);
    pf->addRow(u"右边距"_s, spnMarginRight);
    pf->addRow(u"下边距"_s, spnMarginBottom);
    root->addWidget(grpPage);
    root->addStretch(1);

    for (QDoubleSpinBox *s : {spnX, spnY, spnWidth, spnHeight})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { applyObject(); });
    connect(spnFontSize, &QDoubleSpinBox::valueChanged, this, [this] { applyObject(); });
    connect(spnLineWidth, &QDoubleSpinBox::valueChanged, this, [this] { applyObject(); });
    for (QLineEdit *e : {edtName, edtText, edtFile})
        connect(e, &QLineEdit::editingFinished, this, [this] { applyObject(); });
    for (QCheckBox *c : {chkBold, chkItalic, chkUnderline, chkFrameLeft, chkFrameTop, chkFrameRight,
                         chkFrameBottom, chkWrap, chkShrink, chkVertical, chkVisible})
        connect(c, &QCheckBox::toggled, this, [this] { applyObject(); });
    for (QComboBox *c : {cbbAlign, cbbVAlign})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { applyObject(); });
    for (QComboBox *c : {cbbFormat, cbbFont})
        connect(c, &QComboBox::currentTextChanged, this, [this] { applyObject(); });
    // activated fires only on a user choice, not on setCurrentIndex in reload. Choosing "d.total"
    // sets the text to "[d.total]". applyObject is then called directly, because setText does not
    // emit editingFinished.
    connect(cbbField, &QComboBox::activated, this, [this](int index) {
        if (m_loading || index <= 0)
            return;
        edtText->setText(u"["_s + cbbField->itemText(index) + u"]"_s);
        applyObject();
    });
    connect(btnExpression, &QToolButton::clicked, this, [this] {
        // An invalid reference means no object is selected, so nothing is emitted.
        if (m_ref.isValid())
            emit editExpressionRequested(m_ref);
    });
    connect(spnBandHeight, &QDoubleSpinBox::valueChanged, this, &PropertyPanel::applyBand);
    connect(spnRows, &QSpinBox::valueChanged, this, &PropertyPanel::applyBand);
    connect(edtDataSource, &QLineEdit::editingFinished, this, &PropertyPanel::applyBand);
    for (QDoubleSpinBox *s : {spnPageWidth, spnPageHeight, spnMarginLeft, spnMarginTop,
                              spnMarginRight, spnMarginBottom})
        connect(s, &QDoubleSpinBox::valueChanged, this, &PropertyPanel::applyPage);
    connect(cbbOrientation, &QComboBox::currentIndexChanged, this, &PropertyPanel::applyPage);

    reload();
}

void PropertyPanel::setTarget(const LayoutObjectRef &ref, int page)
{
    m_ref = ref;
    m_page = page;
    // An object in the overlay does not change the band. An invalid reference also leaves m_band
    // unchanged, so the band group keeps showing the last band.
    if (ref.isValid() && !ref.container.isOverlay())
        m_band = ref.container;
    reload();
}

void PropertyPanel::setBand(const LayoutContainer &band)
{
    m_band = band;
    reload();
}

void PropertyPanel::reload()
{
    // Every setValue, setChecked and setCurrentIndex below fires its signal. Without this flag,
    // each one would run an apply method and write half-loaded widget values back into the
    // document.
    m_loading = true;
    const ReportDocument &doc = m_document->document();
    const ReportObject *o = objectAt(doc, m_ref);
    // Widgets in a hidden group keep their old values, and they are not refreshed when nothing is
    // selected.
    grpObject->setVisible(o != nullptr);
    if (o) {
        const bool isText = o->kind == ReportObject::Text;
        // QR codes share the content and format fields with text objects, but not the font and
        // layout fields, which stay enabled only for Text.
        const bool hasText = isText || o->kind == ReportObject::QrCode;
        const bool isShape = o->kind == ReportObject::Line || o->kind == ReportObject::Rect;
        edtName->setText(o->name);
        spnX->setValue(o->rect.x());
        spnY->setValue(o->rect.y());
        spnWidth->setValue(o->rect.width());
        spnHeight->setValue(o->rect.height());
        // A box cannot be narrower than nothing; a line can run either way.
        const double min = o->kind == ReportObject::Line ? -2000 : 0;
        spnWidth->setMinimum(min);
        spnHeight->setMinimum(min);
        edtText->setText(o->text);
        edtText->setEnabled(hasText);
        btnExpression->setEnabled(hasText);
        cbbField->setEnabled(hasText);
        // Strips the first and last character and looks the rest up in the field list. "[d.total]"
        // selects "d.total". Plain text "abc" looks for "b", gets -1, and qMax turns that into 0,
        // the empty item.
        cbbField->setCurrentIndex(qMax(0, cbbField->findText(o->text.mid(1, o->text.size() - 2))));
        cbbFormat->setEnabled(hasText);
        cbbFormat->setCurrentText(o->format);
        for (QWidget *w : std::initializer_list<QWidget *>{cbbFont, spnFontSize, chkBold, chkItalic,
                                                          chkUnderline, cbbAlign, cbbVAlign, chkWrap,
                                                          chkShrink, chkVertical})
            w->setEnabled(isText);
        cbbFont->setCurrentText(o->font.family);
        spnFontSize->setValue(o->font.size);
        chkBold->setChecked(o->font.bold);
        chkItalic->setChecked(o->font.italic);
        chkUnderline->setChecked(o->font.underline);
        // Only the horizontal bits are looked up. An alignment with no horizontal flag (0) is not
        // in the list, so index 0, left, is shown.
        cbbAlign->setCurrentIndex(qMax(0, cbbAlign->findData(int(o->align & Qt::AlignHorizontal_Mask))));
        cbbVAlign->setCurrentIndex(qMax(0, cbbVAlign->findData(int(o->align & Qt::AlignVertical_Mask))));
        const int sides = o->frame.sides;
        chkFrameLeft->setChecked(sides & ReportFrame::Left);
        chkFrameTop->setChecked(sides & ReportFrame::Top);
        chkFrameRight->setChecked(sides & ReportFrame::Right);
        chkFrameBottom->setChecked(sides & ReportFrame::Bottom);
        for (QCheckBox *c : {chkFrameLeft, chkFrameTop, chkFrameRight, chkFrameBottom})
            c->setEnabled(!isShape);
        spnLineWidth->setValue(o->frame.width);
        chkWrap->setChecked(o->wordWrap);
        chkShrink->setChecked(o->shrinkToFit);
        chkVertical->setChecked(o->vertical);
        chkVisible->setChecked(o->visible);
        edtFile->setText(o->file);
        edtFile->setEnabled(o->kind == ReportObject::Picture);
    }

    const ReportBand *band = bandAt(doc, m_band);
    grpBand->setVisible(band != nullptr);
    if (band) {
        grpBand->setTitle(uiText(u"数据带：%1"_s).arg(uiText(bandTypeName(band->type))));
        spnBandHeight->setValue(band->height);
        edtDataSource->setText(band->dataSource);
        spnRows->setValue(band->rows);
        spnRows->setEnabled(band->type == ReportBand::Detail);
        edtDataSource->setEnabled(band->type == ReportBand::Detail);
    }

    const bool hasPage = m_page >= 0 && m_page < doc.pages.size();
    // The page group shows only when no object is selected, but its widgets are still filled
    // whenever the page index is valid.
    grpPage->setVisible(hasPage && !o);
    if (hasPage) {
        const ReportPage &p = doc.pages[m_page];
        spnPageWidth->setValue(p.width);
        spnPageHeight->setValue(p.height);
        // Any orientation other than Portrait maps to the second entry, Landscape.
        cbbOrientation->setCurrentIndex(p.orientation == QPageLayout::Portrait ? 0 : 1);
        spnMarginLeft->setValue(p.margins.left());
        spnMarginTop->setValue(p.margins.top());
        spnMarginRight->setValue(p.margins.right());
        spnMarginBottom->setValue(p.margins.bottom());
    }
    m_loading = false;
}

void PropertyPanel::applyObject()
{
    if (m_loading)
        return;
    // The document may have changed since reload, so the stored object is fetched again; a stale
    // reference does nothing.
    const ReportObject *current = objectAt(m_document->document(), m_ref);
    if (!current)
        return;
    // Starts from a copy of the stored object. Fields that do not belong to this kind keep their
    // stored values even though their widgets may show something else.
    ReportObject o = *current;
    o.name = edtName->text().trimmed();
    // All four boxes are read at once, so changing only X still writes the current Y, width and
    // height from the widgets.
    o.rect = QRectF(spnX->value(), spnY->value(), spnWidth->value(), spnHeight->value());
    if (o.kind == ReportObject::Text || o.kind == ReportObject::QrCode) {
        o.text = edtText->text();
        o.format = cbbFormat->currentText().trimmed();
    }
    if (o.kind == ReportObject::Text) {
        o.font.family = cbbFont->currentText().trimmed();
        o.font.size = spnFontSize->value();
        o.font.bold = chkBold->isChecked();
        o.font.italic = chkItalic->isChecked();
        o.font.underline = chkUnderline->isChecked();
        o.align = Qt::Alignment(cbbAlign->currentData().toInt() | cbbVAlign->currentData().toInt());
        o.wordWrap = chkWrap->isChecked();
        o.shrinkToFit = chkShrink->isChecked();
        o.vertical = chkVertical->isChecked();
    }
    if (o.kind != ReportObject::Line && o.kind != ReportObject::Rect)
        o.frame.sides = (chkFrameLeft->isChecked() ? ReportFrame::Left : 0)
            | (chkFrameTop->isChecked() ? ReportFrame::Top : 0)
            | (chkFrameRight->isChecked() ? ReportFrame::Right : 0)
            | (chkFrameBottom->isChecked() ? ReportFrame::Bottom : 0);
    o.frame.width = spnLineWidth->value();
    o.visible = chkVisible->isChecked();
    // The image is reloaded only when the file name actually changed; re-confirming the same name
    // keeps the loaded image.
    if (o.kind == ReportObject::Picture && o.file != edtFile->text().trimmed()) {
        o.file = edtFile->text().trimmed();
        o.image = QImage();
        // Objects with embedded data keep an empty image here. An empty name also leaves the image
        // empty.
        if (!o.file.isEmpty() && o.data.isEmpty()) {
            const QString base = QFileInfo(m_document->path()).absolutePath();
            // A relative name is resolved against the folder of the layout file, and an absolute
            // name is used as it is. If loading fails, the image stays null.
            o.image.load(QDir(base).absoluteFilePath(o.file));
        }
    }
    // Every property change goes through setObject under the same label, whichever widget
    // triggered it.
    m_document->setObject(m_ref, o, u"修改属性"_s);
}

void PropertyPanel::applyBand()
{
    if (m_loading)
        return;
    // Looked up again on each call, so a band removed since reload is ignored.
    const ReportBand *b = bandAt(m_document->document(), m_band);
    if (!b)
        return;
    ReportBand band = *b;
    band.height = spnBandHeight->value();
    band.dataSource = edtDataSource->text().trimmed();
    // Rows and the data source are written back even when their widgets are disabled because the
    // band is not a Detail band; the values come from reload.
    band.rows = spnRows->value();
    m_document->setBand(m_band, band);
}

void PropertyPanel::applyPage()
{
    if (m_loading)
        return;
    const ReportDocument &doc = m_document->document();
    // A page index outside the document, such as -1 before any page is chosen, ignores the edit.
    if (m_page < 0 || m_page >= doc.pages.size())
        return;
    ReportPage p = doc.pages[m_page];
    p.width = spnPageWidth->value();
    p.height = spnPageHeight->value();
    // The combo holds the QPageLayout value as item data, so the cast gives Portrait or Landscape.
    const auto orientation = QPageLayout::Orientation(cbbOrientation->currentData().toInt());
    if (orientation != p.orientation) {
        // Turning the paper swaps what is drawn.
        p.setOrientation(orientation);
    }
    // Margins are applied after any orientation change, so they are the values shown in the boxes,
    // not values rotated by setOrientation.
    p.margins = QMarginsF(spnMarginLeft->value(), spnMarginTop->value(), spnMarginRight->value(),
                          spnMarginBottom->value());
    m_document->setPage(m_page, p);
}

} // namespace lirvane
