/*
 * Creates or changes one student's charge: a grid of lines (item, unit, quantity, price, discount
 * and its reason) and a grid of instalments, with totals recomputed after every edit. The caller
 * sets the dialog up with newCharge or loadCharge before showing it. Save commits any open cell
 * editor, reads both grids into a ChargeDraft, and passes it to ChargeStore::add or change,
 * keeping the id it returns. Every programmatic change to a cell is wrapped in m_filling, which
 * the itemChanged handlers check. Without that, pickItem and updateTotals, which write cells
 * themselves, would trigger each other again.
 */
#include "frmcharge.h"

#include "masterdata.h"
#include "messages.h"
#include "money.h"
#include "receipts.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Both roles are stored on the item cell of a line row; readDraft reads them back into the draft.
constexpr int kLineIdRole = Qt::UserRole + 1; // tb_ChargeLine.ID of a stored line
constexpr int kCodeRole = Qt::UserRole + 2;   // the charge item's code the row names

// The item cell's editor completes the items' codes and names from any part typed.
class ItemDelegate : public QStyledItemDelegate
{
public:
    // The choices are copied once. Each editor gets its own completer built from them.
    ItemDelegate(const QStringList &choices, QObject *parent) : QStyledItemDelegate(parent), m_choices(choices) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only a line-edit editor gets the completer and the one-line rule; any other editor is
        // returned as created.
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setObjectName(u"edtItem"_s);
            auto *completer = new QCompleter(m_choices, edit);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            // MatchContains with case ignored offers "A01 Violin" for "vio" as well as for "a01".
            completer->setFilterMode(Qt::MatchContains);
            edit->setCompleter(completer);
            keepOneLine(edit);
        }
        return editor;
    }

private:
    QStringList m_choices;
};

QTableWidgetItem *readOnly(const QString &text = QString())
{
    auto *item = new QTableWidgetItem(text);
    // Without ItemIsEditable these cells only show computed amounts; the text sits right-aligned
    // like the figures.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidget *makeGrid(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid instead of moving between cells, so the dialog's tab chain below
    // applies.
    grid->setTabKeyNavigation(false);
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                          | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    grid->horizontalHeader()->setMinimumSectionSize(70);
    return grid;
}

QPushButton *makeButton(QWidget *parent, const QString &text, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmCharge::TfrmCharge(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmCharge"_s);
    setWindowTitle(u"应收"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(900, 600);

    lblStudent = new QLabel(this);
    lblStudent->setObjectName(u"lblStudent"_s);

    auto *grpLines = new QGroupBox(u"收费项目"_s, this);
    grpLines->setObjectName(u"grpLines"_s);
    sgLines = makeGrid(grpLines, u"sgLines"_s,
                       {u"收费项目"_s, u"单位"_s, u"数量"_s, u"单价"_s, u"金额"_s, u"减免"_s, u"减免原因"_s,
                        u"应收"_s, u"已收"_s});
    // The numbers fit their header in either language; the item and the reason share the rest.
    sgLines->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    sgLines->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    sgLines->horizontalHeader()->setSectionResizeMode(ColReason, QHeaderView::Stretch);
    // The items are read once, when the dialog is built; items added later are not offered or
    // matched until a new dialog is made.
    m_items = Products::list();
    QStringList choices;
    for (const TProduct &p : m_items)
        choices.append(p.Code.isEmpty() ? p.ProductName : p.Code + QLatin1Char(' ') + p.ProductName);
    sgLines->setItemDelegateForColumn(ColItem, new ItemDelegate(choices, sgLines));
    btnAddLine = makeButton(grpLines, u"增加一行"_s, u"btnAddLine"_s);
    btnDeleteLine = makeButton(grpLines, u"删除一行"_s, u"btnDeleteLine"_s);
    auto *lineButtons = new QHBoxLayout;
    lineButtons->addWidget(btnAddLine);
    lineButtons->addWidget(btnDeleteLine);
    lineButtons->addStretch(1);
    auto *linesLayout = new QVBoxLayout(grpLines);
    linesLayout->addWidget(sgLines, 1);
    linesLayout->addLayout(lineButtons);

    auto *grpInstalments = new QGroupBox(u"分期"_s, this);
    grpInstalments->setObjectName(u"grpInstalments"_s);
    sgInstalments = makeGrid(grpInstalments, u"sgInstalments"_s, {u"到期日"_s, u"金额"_s, u"未付"_s});
    sgInstalments->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgInstalments->setToolTip(u"到期日写作 yyyy-MM-dd；不分期时全额今天到期。"_s);
    btnAddInstalment = makeButton(grpInstalments, u"增加一期"_s, u"btnAddInstalment"_s);
    btnDeleteInstalment = makeButton(grpInstalments, u"删除一期"_s, u"btnDeleteInstalment"_s);
    auto *lblCount = new QLabel(u"期数"_s, grpInstalments);
    lblCount->setObjectName(u"lblInstalments"_s);
    spnInstalments = new QSpinBox(grpInstalments);
    spnInstalments->setObjectName(u"spnInstalments"_s);
    // The number of instalments is between 1 and 120 and is used only by btnSpread.
    spnInstalments->setRange(1, 120);
    lblCount->setBuddy(spnInstalments);
    auto *lblFirst = new QLabel(u"首期到期日"_s, grpInstalments);
    lblFirst->setObjectName(u"lblFirstDue"_s);
    dteFirstDue = new QDateEdit(QDate::currentDate(), grpInstalments);
    dteFirstDue->setObjectName(u"dteFirstDue"_s);
    dteFirstDue->setDisplayFormat(u"yyyy-MM-dd"_s);
    dteFirstDue->setCalendarPopup(true);
    lblFirst->setBuddy(dteFirstDue);
    btnSpread = makeButton(grpInstalments, u"平均分期"_s, u"btnSpread"_s);
    auto *spreadRow = new QHBoxLayout;
    spreadRow->addWidget(lblCount);
    spreadRow->addWidget(spnInstalments);
    spreadRow->addWidget(lblFirst);
    spreadRow->addWidget(dteFirstDue);
    spreadRow->addWidget(btnSpread);
    spreadRow->addStretch(1);
    auto *instalmentButtons = new QHBoxLayout;
    instalmentButtons->addWidget(btnAddInstalment);
    instalmentButtons->addWidget(btnDeleteInstalment);
    instalmentButtons->addStretch(1);
    auto *instalmentsLayout = new QVBoxLayout(grpInstalments);
    instalmentsLayout->addLayout(spreadRow);
    instalmentsLayout->addWidget(sgInstalments, 1);
    instalmentsLayout->addLayout(instalmentButtons);

    lblTotals = new QLabel(this);
    lblTotals->setObjectName(u"lblTotals"_s);
    auto *lblRemark = new QLabel(u"备注"_s, this);
    lblRemark->setObjectName(u"lblRemark"_s);
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(u"edtRemark"_s);
    keepOneLine(edtRemark);
    lblRemark->setBuddy(edtRemark);

    btnCancelCharge = makeButton(this, u"取消应收"_s, u"btnCancelCharge"_s);
    // The cancel button stays hidden for a new charge; loadCharge shows it.
    btnCancelCharge->setVisible(false);
    btnSave = new QPushButton(u"保存"_s, this);
    btnSave->setObjectName(u"btnSave"_s);
    btnSave->setDefault(true);
    btnClose = makeButton(this, u"关闭"_s, u"btnClose"_s);
    auto *remarkRow = new QHBoxLayout;
    remarkRow->addWidget(lblRemark);
    remarkRow->addWidget(edtRemark, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCancelCharge);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblStudent);
    layout->addWidget(grpLines, 3);
    layout->addWidget(grpInstalments, 2);
    layout->addWidget(lblTotals);
    layout->addLayout(remarkRow);
    layout->addLayout(buttons);

    const QList<QWidget *> order = {sgLines,         btnAddLine, btnDeleteLine, spnInstalments, dteFirstDue,
                                    btnSpread,       sgInstalments, btnAddInstalment, btnDeleteInstalment,
                                    edtRemark,       btnSave,    btnClose,      btnCancelCharge};
    // Each widget is chained to the next, so Tab runs from the lines grid down to the cancel
    // button.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    // An edit in the item column first resolves the item, which may fill unit, price and quantity,
    // and then recomputes the totals.
    connect(sgLines, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling)
            return;
        if (item->column() == ColItem)
            pickItem(item->row());
        updateTotals();
    });
    connect(sgInstalments, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling)
            updateTotals();
    });
    connect(btnAddLine, &QPushButton::clicked, this, &TfrmCharge::btnAddLineClick);
    connect(btnDeleteLine, &QPushButton::clicked, this, &TfrmCharge::btnDeleteLineClick);
    connect(btnAddInstalment, &QPushButton::clicked, this, &TfrmCharge::btnAddInstalmentClick);
    connect(btnDeleteInstalment, &QPushButton::clicked, this, &TfrmCharge::btnDeleteInstalmentClick);
    connect(btnSpread, &QPushButton::clicked, this, &TfrmCharge::btnSpreadClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmCharge::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCancelCharge, &QPushButton::clicked, this, &TfrmCharge::btnCancelChargeClick);

    TranslateForm(this);
}

void TfrmCharge::newCharge(qint64 studentId, const QString &who)
{
    m_studentId = studentId;
    // m_chargeId 0 marks a new charge, and btnSaveClick calls add instead of change.
    m_chargeId = 0;
    setWindowTitle(TranslateText(u"新增应收"_s));
    lblStudent->setText(TranslateText(u"学生：%1"_s).arg(who));
    m_filling = true;
    sgLines->setRowCount(0);
    sgInstalments->setRowCount(0);
    m_filling = false;
    edtRemark->clear();
    btnCancelCharge->setVisible(false);
    // A new charge starts with one empty line whose item cell is current and has the focus, ready
    // to type.
    btnAddLineClick();
    sgLines->setCurrentCell(0, ColItem);
    sgLines->setFocus();
}

bool TfrmCharge::loadCharge(qint64 chargeId, QString *error)
{
    const auto charge = ChargeStore::load(chargeId, error);
    if (!charge)
        return false;
    // A cancelled charge is refused with a message through error, and the dialog is left
    // unchanged.
    if (charge->cancelled) {
        if (error)
            *error = TranslateText(u"应收 %1 已取消，不能修改。"_s).arg(chargeId);
        return false;
    }
    m_studentId = charge->studentId;
    m_chargeId = charge->id;
    setWindowTitle(TranslateText(u"修改应收"_s));
    // The trim removes the joining space when the student number or the name is empty.
    lblStudent->setText(TranslateText(u"学生：%1"_s).arg((charge->studentNO + QLatin1Char(' ') + charge->studentName).trimmed()));
    m_filling = true;
    sgLines->setRowCount(0);
    sgInstalments->setRowCount(0);
    m_filling = false;
    for (const ChargeLine &l : charge->lines)
        addLine(l);
    for (const Instalment &i : charge->instalments)
        addInstalment(i.dueDate, i.amount, i.open);
    edtRemark->setText(charge->remark);
    btnCancelCharge->setVisible(true);
    // updateTotals runs once after all rows are in, because the fills under m_filling did not
    // trigger it.
    updateTotals();
    return true;
}

void TfrmCharge::addLine(const ChargeLine &line)
{
    m_filling = true;
    const int row = sgLines->rowCount();
    sgLines->insertRow(row);
    auto *item = new QTableWidgetItem(line.name);
    item->setData(kLineIdRole, line.id);
    item->setData(kCodeRole, line.code);
    sgLines->setItem(row, ColItem, item);
    sgLines->setItem(row, ColUnit, new QTableWidgetItem(line.unit));
    // A stored line (non-zero id) shows its quantity and price. A new empty line leaves both
    // blank, and updateTotals skips it until something is typed.
    for (const auto &[column, text] : {std::pair{int(ColQuantity), line.id ? formatQuantity(line.quantity) : QString()},
                                       std::pair{int(ColPrice), line.id ? formatAmount(line.price) : QString()}}) {
        auto *cell = new QTableWidgetItem(text);
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sgLines->setItem(row, column, cell);
    }
    // Discounts are an administrator's: others see them and cannot type one.
    const bool admin = currentUser().isAdmin();
    // For non-administrators both discount cells lose ItemIsEditable, so a stored discount shows
    // but cannot be changed.
    for (const auto &[column, text] : {std::pair{int(ColDiscount), line.discountText},
                                       std::pair{int(ColReason), line.discountReason}}) {
        auto *cell = new QTableWidgetItem(text);
        if (!admin)
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (column == ColDiscount)
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sgLines->setItem(row, column, cell);
    }
    // Gross and amount start empty and are filled by updateTotals. Paid shows only when it is
    // non-zero.
    sgLines->setItem(row, ColGross, readOnly());
    sgLines->setItem(row, ColAmount, readOnly());
    sgLines->setItem(row, ColPaid, readOnly(line.paid ? formatAmount(line.paid) : QString()));
    m_filling = false;
}

void TfrmCharge::addInstalment(const QDate &due, Fen amount, std::optional<Fen> open)
{
    m_filling = true;
    const int row = sgInstalments->rowCount();
    sgInstalments->insertRow(row);
    sgInstalments->setItem(row, ColDue, new QTableWidgetItem(due.isValid() ? due.toString(u"yyyy-MM-dd"_s) : QString()));
    // A zero amount shows as an empty cell. btnAddInstalment relies on this to offer a blank
    // amount to type.
    auto *amountCell = new QTableWidgetItem(amount ? formatAmount(amount) : QString());
    amountCell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sgInstalments->setItem(row, ColInstalment, amountCell);
    // With no unpaid figure, which is the case for every instalment not loaded from the store, the
    // column stays empty.
    sgInstalments->setItem(row, ColOpen, readOnly(open ? formatAmount(*open) : QString()));
    m_filling = false;
}

QString TfrmCharge::cellText(const QTableWidget *grid, int row, int column) const
{
    const QTableWidgetItem *item = grid->item(row, column);
    // A missing item reads as empty text, and surrounding spaces are ignored.
    return item ? item->text().trimmed() : QString();
}

void TfrmCharge::setCell(QTableWidget *grid, int row, int column, const QString &text)
{
    // Writing to a cell that has no item does nothing.
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
}

void TfrmCharge::pickItem(int row)
{
    QTableWidgetItem *cell = sgLines->item(row, ColItem);
    if (!cell)
        return;
    // Matching in order: an exact code (case ignored), an exact name or the exact "code name" text
    // wins at once. Otherwise the pick succeeds only if exactly one item's shown text contains the
    // typed text. With "A1 Piano" and "A2 Violin", typing "vio" picks Violin, while typing "a"
    // matches both and picks none.
    const QString text = cell->text().trimmed();
    const TProduct *found = nullptr;
    int containing = 0;
    const TProduct *contained = nullptr;
    for (const TProduct &p : m_items) {
        const QString shown = p.Code.isEmpty() ? p.ProductName : p.Code + QLatin1Char(' ') + p.ProductName;
        if (!text.isEmpty()
            && (p.Code.compare(text, Qt::CaseInsensitive) == 0 || p.ProductName == text || shown == text)) {
            found = &p;
            break;
        }
        if (!text.isEmpty() && shown.contains(text, Qt::CaseInsensitive)) {
            ++containing;
            contained = &p;
        }
    }
    if (!found && containing == 1)
        found = contained;
    m_filling = true;
    if (found) {
        // The item's price and unit come with it; the clerk may change them afterwards.
        cell->setText(found->ProductName);
        cell->setData(kCodeRole, found->Code);
        setCell(sgLines, row, ColUnit, found->ProductUnit);
        setCell(sgLines, row, ColPrice, found->Price);
        // Quantity 1 is filled in only when the cell is empty; a quantity already typed stays.
        if (cellText(sgLines, row, ColQuantity).isEmpty())
            setCell(sgLines, row, ColQuantity, u"1"_s);
    } else {
        // A name of no item: the line is stored with the price typed.
        cell->setData(kCodeRole, QString());
    }
    m_filling = false;
}

// For each line, an empty quantity counts as 1, and gross comes from checkedLineAmount. The
// discount amount is worked out from the discount text by ChargeStore::discountAmount. Instalment
// rows with an empty amount are skipped. Any figure that does not parse or compute makes the
// summary a warning instead of sums. For example, two lines of 300.00 and 200.00 with no discount,
// and instalments of 250.00 and 150.00, give an total due of 500.00, instalments of 400.00 and a
// difference of 100.00.
void TfrmCharge::updateTotals()
{
    Fen gross = 0, discount = 0, instalments = 0;
    bool known = true;
    m_filling = true;
    for (int r = 0; r < sgLines->rowCount(); ++r) {
        const QString quantityText = cellText(sgLines, r, ColQuantity);
        const auto quantity = parseQuantity(quantityText.isEmpty() ? u"1"_s : quantityText);
        const auto price = parseAmount(cellText(sgLines, r, ColPrice));
        const auto lineGross = quantity && price ? checkedLineAmount(*price, *quantity) : std::nullopt;
        const auto lineDiscount = lineGross ? ChargeStore::discountAmount(*lineGross, cellText(sgLines, r, ColDiscount))
                                            : std::nullopt;
        // A row with neither an item nor a price shows empty results and counts neither toward the
        // sums nor as an error.
        if (cellText(sgLines, r, ColItem).isEmpty() && cellText(sgLines, r, ColPrice).isEmpty()) {
            setCell(sgLines, r, ColGross, QString());
            setCell(sgLines, r, ColAmount, QString());
            continue;
        }
        setCell(sgLines, r, ColGross, lineGross ? formatAmount(*lineGross) : QString());
        setCell(sgLines, r, ColAmount, lineGross && lineDiscount ? formatAmount(*lineGross - *lineDiscount) : QString());
        // A bad row still has its cells updated; it only stops the sums from being shown.
        if (!lineGross || !lineDiscount) {
            known = false;
            continue;
        }
        gross += *lineGross;
        discount += *lineDiscount;
    }
    for (int r = 0; r < sgInstalments->rowCount(); ++r) {
        const QString text = cellText(sgInstalments, r, ColInstalment);
        if (text.isEmpty())
            continue;
        if (const auto amount = parseAmount(text))
            instalments += *amount;
        else
            known = false;
    }
    m_filling = false;
    if (!known) {
        lblTotals->setText(TranslateText(u"有数字无法计算，请检查数量、单价、减免和分期金额。"_s));
        return;
    }
    const Fen total = gross - discount;
    // Without instalments the whole total falls due in one.
    const Fen planned = sgInstalments->rowCount() == 0 ? total : instalments;
    lblTotals->setText(TranslateText(u"原价合计 %1　减免 %2　应收合计 %3　分期合计 %4　差额 %5"_s)
                           .arg(formatAmount(gross), formatAmount(discount), formatAmount(total),
                                formatAmount(planned), formatAmount(total - planned)));
}

QString TfrmCharge::totalsText() const
{
    // The text returned is the label's text, which may be the warning instead of the sums.
    return lblTotals->text();
}

void TfrmCharge::btnAddLineClick()
{
    addLine(ChargeLine());
    sgLines->setCurrentCell(sgLines->rowCount() - 1, ColItem);
    updateTotals();
}

void TfrmCharge::btnDeleteLineClick()
{
    const int row = sgLines->currentRow();
    // With no current row, nothing is removed.
    if (row < 0)
        return;
    sgLines->removeRow(row);
    updateTotals();
}

void TfrmCharge::btnAddInstalmentClick()
{
    const int rows = sgInstalments->rowCount();
    // A new instalment falls due one month after the last row's date. addMonths clamps to the last
    // day of a shorter month. An empty list, or a date that does not parse, falls back to the
    // first-due date.
    const QDate last = rows > 0 ? QDate::fromString(cellText(sgInstalments, rows - 1, ColDue), u"yyyy-MM-dd"_s)
                                : QDate();
    addInstalment(last.isValid() ? last.addMonths(1) : dteFirstDue->date(), 0);
    sgInstalments->setCurrentCell(rows, ColInstalment);
    updateTotals();
}

void TfrmCharge::btnDeleteInstalmentClick()
{
    const int row = sgInstalments->currentRow();
    if (row < 0)
        return;
    sgInstalments->removeRow(row);
    updateTotals();
}

void TfrmCharge::btnSpreadClick()
{
    // A cell still being edited is committed first, so the total includes what it holds.
    commitEditor();
    Fen total = 0;
    for (int r = 0; r < sgLines->rowCount(); ++r) {
        const QString quantityText = cellText(sgLines, r, ColQuantity);
        const auto quantity = parseQuantity(quantityText.isEmpty() ? u"1"_s : quantityText);
        const auto price = parseAmount(cellText(sgLines, r, ColPrice));
        const auto gross = quantity && price ? checkedLineAmount(*price, *quantity) : std::nullopt;
        const auto discount = gross ? ChargeStore::discountAmount(*gross, cellText(sgLines, r, ColDiscount)) : std::nullopt;
        // The same blank-row rule as updateTotals applies. Any other row that does not compute
        // stops the spread and names its row number, counting from 1.
        if (cellText(sgLines, r, ColItem).isEmpty() && cellText(sgLines, r, ColPrice).isEmpty())
            continue;
        if (!gross || !discount) {
            ShowHint(u"第%1行的数量、单价或减免不是数字，无法分期。"_s.arg(r + 1));
            return;
        }
        total += *gross - *discount;
    }
    const QList<Instalment> spread = ChargeStore::spread(total, spnInstalments->value(), dteFirstDue->date());
    // An empty spread is reported as a zero total, and the existing instalments are kept.
    if (spread.isEmpty()) {
        ShowHint(u"应收合计为零，无法分期。"_s);
        return;
    }
    m_filling = true;
    // The spread replaces every instalment row, including ones typed by hand.
    sgInstalments->setRowCount(0);
    m_filling = false;
    for (const Instalment &i : spread)
        addInstalment(i.dueDate, i.amount);
    updateTotals();
}

void TfrmCharge::commitEditor()
{
    // A cell still being edited counts with what it holds.
    QWidget *editor = QApplication::focusWidget();
    for (QTableWidget *grid : {sgLines, sgInstalments})
        if (editor && grid->viewport()->isAncestorOf(editor)) {
            // commitData and closeEditor are protected slots of the view, so they are called by
            // name through the meta-object system.
            QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget *, editor));
            QMetaObject::invokeMethod(grid, "closeEditor", Q_ARG(QWidget *, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        }
}

ChargeDraft TfrmCharge::readDraft() const
{
    ChargeDraft d;
    d.studentId = m_studentId;
    d.remark = edtRemark->text();
    for (int r = 0; r < sgLines->rowCount(); ++r) {
        ChargeLineDraft l;
        const QTableWidgetItem *item = sgLines->item(r, ColItem);
        // A new line has id 0, and a line with no matched item has an empty code.
        l.id = item ? item->data(kLineIdRole).toLongLong() : 0;
        l.code = item ? item->data(kCodeRole).toString() : QString();
        l.name = cellText(sgLines, r, ColItem);
        l.unit = cellText(sgLines, r, ColUnit);
        l.quantity = cellText(sgLines, r, ColQuantity);
        l.price = cellText(sgLines, r, ColPrice);
        l.discount = cellText(sgLines, r, ColDiscount);
        l.discountReason = cellText(sgLines, r, ColReason);
        // An empty row left at the end is no line.
        if (l.id == 0 && l.name.isEmpty() && l.price.isEmpty() && l.discount.isEmpty())
            continue;
        d.lines.append(l);
    }
    for (int r = 0; r < sgInstalments->rowCount(); ++r) {
        const InstalmentDraft i{cellText(sgInstalments, r, ColDue), cellText(sgInstalments, r, ColInstalment)};
        // An instalment row is kept if either cell has text. Checking the date and amount is left
        // to the store.
        if (!i.dueDate.isEmpty() || !i.amount.isEmpty())
            d.instalments.append(i);
    }
    return d;
}

void TfrmCharge::btnSaveClick()
{
    commitEditor();
    const ChargeDraft draft = readDraft();
    // The store validates the draft. On failure its error is shown and the dialog stays open with
    // everything typed.
    const ChargeStore::Result r = m_chargeId == 0 ? ChargeStore::add(draft, currentUser())
                                                  : ChargeStore::change(m_chargeId, draft, currentUser());
    if (!r.ok) {
        ShowError(u"应收未保存。\r%1"_s.arg(r.error));
        return;
    }
    // After accept, m_chargeId holds the stored id, including for a charge that was just added.
    m_chargeId = r.id;
    accept();
}

bool TfrmCharge::cancelCharge(qint64 id)
{
    if (!currentUser().isAdmin()) {
        ShowHint(u"只有管理员才能取消应收！"_s);
        return false;
    }
    const QString what = u"取消应收"_s;
    // askText returns nothing when the question is cancelled, and that leaves the charge as it
    // was. reasonCheck supplies the rule the reason must meet.
    const auto reason = prompter().askText(what, u"取消应收 %1 的原因（必填）："_s.arg(id), ReceiptStore::reasonCheck(what));
    if (!reason)
        return false;
    QString error;
    // The error from the store is shown with the charge id, and false tells the caller the charge
    // was not cancelled.
    if (!ChargeStore::cancel(id, *reason, currentUser(), &error)) {
        ShowError(u"应收 %1 未取消。\r%2"_s.arg(id).arg(error));
        return false;
    }
    return true;
}

void TfrmCharge::btnCancelChargeClick()
{
    // The id 0 test matters only if the hidden button is pressed for a new charge. The dialog
    // closes only after a cancel that succeeded.
    if (m_chargeId != 0 && cancelCharge(m_chargeId))
        accept();
}

} // namespace lirvane
