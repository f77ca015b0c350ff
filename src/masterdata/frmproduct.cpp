/*
 * Builds the charge-item window on TfrmBaseForm by adding code, unit, price and remark fields
 * beside the inherited name field, and fills a RowsModel list from Products::list(). Add, change
 * and delete go to Products, and the Excel import goes to runImport. Clicking a row copies that
 * row's texts into m_current and into the fields. A non-empty m_current.id is what lets 修改 and 删除
 * act, and btnCleanClick empties it. Every successful write ends in afterWrite, which reloads the
 * list, moves the focus to the name and clears the fields except unit and remark.
 */
#include "frmproduct.h"

#include "import.h"
#include "importdialog.h"
#include "lists.h"
#include "masterdata.h"
#include "rowsmodel.h"
#include "widgethelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace lirvane {

namespace {

// The column order of the list model. It must match both the header list given to RowsModel in the
// constructor and the cell order built in FillProductGrid, because these values index both;
// ColCount is the seven columns.
enum Col { ColNumber, ColID, ColCode, ColName, ColUnit, ColPrice, ColRemark, ColCount };

// The combo takes free text, but NoInsert keeps typed text out of its item list, so its items stay
// the ones bound from the name tables; it is sized for at least ten characters.
QComboBox *editableCombo(QWidget *parent, const QString &name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumContentsLength(10);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

} // namespace

// Uses the inherited grpCtrl, editGrid, buttonRow and sgList. FormCreate runs last, after every
// widget, the model and its headers exist.
TfrmProduct::TfrmProduct(QWidget *parent) : TfrmBaseForm(parent)
{
    setObjectName(QStringLiteral("frmProduct"));
    setWindowTitle(QStringLiteral("收费项目"));
    lblName->setText(QStringLiteral("收费项目"));
    edtName->setFixedWidth(470);

    lblCode = new QLabel(QStringLiteral("助记码"), grpCtrl);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    edtCode = new QLineEdit(grpCtrl);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    lblCode->setBuddy(edtCode);
    lblUnit = new QLabel(QStringLiteral("单位"), grpCtrl);
    lblUnit->setObjectName(QStringLiteral("lblUnit"));
    cbbProductUnit = editableCombo(grpCtrl, QStringLiteral("cbbProductUnit"));
    lblUnit->setBuddy(cbbProductUnit);
    imgRefreshUnit = makeRefreshButton(grpCtrl, QStringLiteral("imgRefreshUnit"));
    lblPrice = new QLabel(QStringLiteral("单价"), grpCtrl);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    edtPrice = new QLineEdit(QStringLiteral("0"), grpCtrl);
    edtPrice->setObjectName(QStringLiteral("edtPrice"));
    edtPrice->setAlignment(Qt::AlignRight);
    edtPrice->setMaximumWidth(140);
    lblPrice->setBuddy(edtPrice);
    lbl1 = new QLabel(QStringLiteral("备注"), grpCtrl);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    cbbRemark = editableCombo(grpCtrl, QStringLiteral("cbbRemark"));
    lbl1->setBuddy(cbbRemark);
    imgRefreshRemark = makeRefreshButton(grpCtrl, QStringLiteral("imgRefreshRemark"));

    // Row 0: name (wide) and code; row 1: unit, price, remark.
    editGrid->removeWidget(edtName);
    // The name is taken out of its inherited cell and put back spanning columns 1–4 of row 0, so
    // the code label and field fit at columns 5–6 of the same row.
    editGrid->addWidget(edtName, 0, 1, 1, 4, Qt::AlignLeft);
    editGrid->addWidget(lblCode, 0, 5, Qt::AlignRight);
    editGrid->addWidget(edtCode, 0, 6);
    editGrid->addWidget(lblUnit, 1, 0, Qt::AlignRight);
    editGrid->addWidget(cbbProductUnit, 1, 1);
    editGrid->addWidget(imgRefreshUnit, 1, 2);
    editGrid->addWidget(lblPrice, 1, 3, Qt::AlignRight);
    editGrid->addWidget(edtPrice, 1, 4);
    editGrid->addWidget(lbl1, 1, 5, Qt::AlignRight);
    editGrid->addWidget(cbbRemark, 1, 6);
    editGrid->addWidget(imgRefreshRemark, 1, 7);
    // Only the unit and remark combos, at columns 1 and 6, take the spare width.
    editGrid->setColumnStretch(1, 1);
    editGrid->setColumnStretch(6, 1);
    grpCtrl->setMinimumHeight(191);

    btnImportExcel = new QPushButton(QStringLiteral("导入Excel"), grpCtrl);
    btnImportExcel->setObjectName(QStringLiteral("btnImportExcel"));
    btnImportExcel->setIcon(QIcon::fromTheme(QStringLiteral("document-import"),
                                             style()->standardIcon(QStyle::SP_DialogOpenButton)));
    btnImportExcel->setMinimumSize(90, 30);
    buttonRow->addSpacing(24);
    buttonRow->addWidget(btnImportExcel);

    setTabOrder(edtName, edtCode);
    setTabOrder(edtCode, cbbProductUnit);
    setTabOrder(cbbProductUnit, edtPrice);
    setTabOrder(edtPrice, cbbRemark);
    setTabOrder(cbbRemark, btnAdd);

    connect(imgRefreshUnit, &QToolButton::clicked, this, &TfrmProduct::imgRefreshUnitClick);
    connect(imgRefreshRemark, &QToolButton::clicked, this, &TfrmProduct::imgRefreshRemarkClick);
    connect(btnImportExcel, &QPushButton::clicked, this, &TfrmProduct::btnImportExcelClick);

    m_model = new RowsModel({QStringLiteral("序号"), QStringLiteral("ID"), QStringLiteral("助记码"),
                             QStringLiteral("收费项目"), QStringLiteral("单位"), QStringLiteral("单价"),
                             QStringLiteral("备注")},
                            this);
    // Every column is centred first; the price is then set to right alignment, so that line must
    // come after the loop.
    for (int c = 0; c < ColCount; ++c)
        m_model->setAlignment(c, Qt::AlignCenter);
    m_model->setAlignment(ColPrice, Qt::AlignRight | Qt::AlignVCenter);
    setListModel(m_model);
    sgList->setColumnWidth(ColNumber, 60);
    // The ID stays in the model although hidden, because sgListClick reads m_current.id from it.
    sgList->setColumnHidden(ColID, true);
    // Code to remark get 120 pixels, then the name is widened to 240; the loop would undo that
    // width if it ran second.
    for (int c = ColCode; c < ColCount; ++c)
        sgList->setColumnWidth(c, 120);
    sgList->setColumnWidth(ColName, 240);
    sgList->horizontalHeader()->setStretchLastSection(true);
    resize(984, 600);
    FormCreate();
}

int TfrmProduct::recordCount() const
{
    return m_model->rowCount();
}

void TfrmProduct::FormShow()
{
    // The texts shown are read before BindComboBox replaces the items, so they can be put back
    // below.
    const QString unit = cbbProductUnit->currentText();
    const QString remark = cbbRemark->currentText();
    BindComboBox(cbbProductUnit, Lists::BindNameCombo(QStringLiteral("tb_ProductUnit")));
    BindComboBox(cbbRemark, Lists::BindNameCombo(QStringLiteral("tb_Remark")));
    // A picked item keeps showing its own unit and remark, or 修改 would write the newest names.
    if (!m_current.id.isEmpty()) {
        cbbProductUnit->setEditText(unit);
        cbbRemark->setEditText(remark);
    }
    FillProductGrid();
}

void TfrmProduct::FillProductGrid()
{
    const QList<TProduct> items = Products::list();
    QList<RowsModel::Row> rows;
    rows.reserve(items.size());
    int n = 0;
    for (const TProduct &p : items) {
        ++n;
        // Each cell pairs the shown text with a second value: the 1-based row number, the id as an
        // integer and the price parsed by parseAmount. A price that does not parse, such as "abc",
        // gets 0. The text columns give none.
        rows.append({{QString::number(n), n},
                     {p.id, p.id.toLongLong()},
                     {p.Code, {}},
                     {p.ProductName, {}},
                     {p.ProductUnit, {}},
                     {p.Price, QVariant::fromValue(parseAmount(p.Price).value_or(0))},
                     {p.Remark, {}}});
    }
    m_model->setRows(std::move(rows));
    // The record count comes from the item count, which equals the number of rows just set.
    setRecordCount(int(items.size()));
}

// The id comes from m_current and not from a field, so with nothing picked it is empty. The price
// is passed as the typed text, and Products decides whether it is valid.
TProduct TfrmProduct::readInput() const
{
    TProduct p;
    p.id = m_current.id;
    p.Code = edtCode->text();
    p.ProductName = edtName->text();
    p.ProductUnit = cbbProductUnit->currentText();
    p.Price = edtPrice->text();
    p.Remark = cbbRemark->currentText();
    return p;
}

void TfrmProduct::sgListClick(int row)
{
    // A negative row from sourceRow means there is no model row, and the click is ignored.
    const int r = sourceRow(row);
    if (r < 0)
        return;
    // Aggregate initialisation fills TProduct in member order (id, Code, ProductName, ProductUnit,
    // Price, Remark), so the order of the row's columns here must follow that order.
    m_current = {m_model->text(r, ColID),   m_model->text(r, ColCode),  m_model->text(r, ColName),
                 m_model->text(r, ColUnit), m_model->text(r, ColPrice), m_model->text(r, ColRemark)};
    edtCode->setText(m_current.Code);
    edtName->setText(m_current.ProductName);
    cbbProductUnit->setEditText(m_current.ProductUnit);
    edtPrice->setText(m_current.Price);
    cbbRemark->setEditText(m_current.Remark);
    setPicked(true);
}

// The shared tail of add, change and delete, run only after a successful write.
void TfrmProduct::afterWrite()
{
    FillProductGrid();
    // The next item starts at the name; the focus is not left to fall from a disabled
    // button onto the list.
    edtName->setFocus();
    btnCleanClick();
}

void TfrmProduct::btnAddClick()
{
    // Adding needs no picked item. On failure afterWrite is skipped, so the fields keep what was
    // typed and can be corrected.
    const WriteResult r = Products::add(readInput());
    showOutcome(r.ok, QStringLiteral("提示: 增加成功！"), QStringLiteral("提示: 增加失败！"), r.error);
    if (r.ok)
        afterWrite();
}

void TfrmProduct::btnUpdateClick()
{
    if (m_current.id.isEmpty()) {
        showMessage(nothingPicked());
        return;
    }
    // The picked id, as an integer, says which row to change; all other values come from the
    // fields.
    const WriteResult r = Products::update(m_current.id.toLongLong(), readInput());
    showOutcome(r.ok, QStringLiteral("提示: 修改成功！"), QStringLiteral("提示: 修改失败！"), r.error);
    if (r.ok)
        afterWrite();
}

void TfrmProduct::btnDeleteClick()
{
    if (m_current.id.isEmpty()) {
        showMessage(nothingPicked());
        return;
    }
    // The confirmation names the picked item; declining leaves everything as it was.
    if (!confirmDelete(m_current.ProductName))
        return;
    const WriteResult r = Products::remove(m_current.id.toLongLong());
    showOutcome(r.ok, QStringLiteral("提示: 删除成功！"), QStringLiteral("提示: 删除失败！"), r.error);
    if (r.ok)
        afterWrite();
}

void TfrmProduct::btnCleanClick()
{
    // The unit and the remark stay for the next item of a series.
    edtCode->clear();
    edtName->clear();
    // The price goes back to "0", the same text the constructor starts with.
    edtPrice->setText(QStringLiteral("0"));
    // With m_current empty, 修改 and 删除 show the nothing-picked message until a row is clicked
    // again.
    m_current = TProduct();
    setPicked(false);
}

void TfrmProduct::imgRefreshUnitClick()
{
    // Reloads only the unit items from tb_ProductUnit and shows the refresh prompt.
    BindComboBox(cbbProductUnit, Lists::BindNameCombo(QStringLiteral("tb_ProductUnit")));
    showMessage(QStringLiteral("提示: 刷新成功！"));
}

void TfrmProduct::imgRefreshRemarkClick()
{
    BindComboBox(cbbRemark, Lists::BindNameCombo(QStringLiteral("tb_Remark")));
    showMessage(QStringLiteral("提示: 刷新成功！"));
}

void TfrmProduct::btnImportExcelClick()
{
    // The list is reloaded and success reported only when runImport returns true; on false nothing
    // here changes.
    if (runImport(this, Import::Kind::Products, m_tr)) {
        FillProductGrid();
        showMessage(QStringLiteral("提示: 导入成功！"));
    }
}

} // namespace lirvane
