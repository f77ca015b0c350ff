/*
 * A refund dialog for one stored receipt: load asks ReceiptStore for the receipt's refundable
 * lines and fills one grid row per line, in which only the refund-quantity column can be edited.
 * Every change to a quantity cell runs updateAmounts, which prices each row, shows the first bad
 * entry and the total. btnRefundClick gathers the typed quantities as text, hands them to
 * ReceiptStore::refund, keeps the new receipt number in m_refundNO and accepts. The m_filling flag
 * is raised around every write the code itself makes to the grid, so those writes do not re-run
 * the pricing. load must be called before the dialog is shown.
 */
#include "frmrefund.h"

#include "lists.h"
#include "messages.h"
#include "money.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Longer than any quantity a receipt can hold, short enough that a paste of a page of
// text stays one short message.
constexpr int kQuantityLength = 24;

// The editor of a quantity cell: one short line, whatever is typed or pasted.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Other editor types are returned unchanged; only a line edit gets the length cap and
    // keepOneLine.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            edit->setObjectName(u"edtQuantity"_s);
            edit->setMaxLength(kQuantityLength);
            keepOneLine(edit);
        }
        return editor;
    }
};

// The flags leave out ItemIsEditable, so the cell can be selected but not typed into; vertical
// centring is added to whatever alignment is passed.
QTableWidgetItem *readOnly(const QString &text, Qt::Alignment align = Qt::AlignCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

} // namespace

TfrmRefund::TfrmRefund(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmRefund"_s);
    setWindowTitle(u"退费"_s);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(760, 420);

    lblCaption = new QLabel(this);
    lblCaption->setObjectName(u"lblCaption"_s);

    // The grid starts with no rows; load sets the row count from the refundable lines.
    sgRefund = new QTableWidget(0, ColumnCount, this);
    sgRefund->setObjectName(u"sgRefund"_s);
    sgRefund->setHorizontalHeaderLabels({u"收费项目"_s, u"单位"_s, u"单价"_s, u"已付数量"_s, u"可退数量"_s,
                                         u"退费数量"_s, u"退费金额"_s});
    sgRefund->verticalHeader()->setVisible(false);
    sgRefund->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the fields below; arrows move between the lines, and typing
    // in a quantity cell starts its editing.
    sgRefund->setTabKeyNavigation(false);
    sgRefund->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                              | QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The delegate is set only on the quantity column, with the grid as its parent.
    sgRefund->setItemDelegateForColumn(ColQuantity, new QuantityDelegate(sgRefund));
    sgRefund->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    // Wide enough for the header in either language (English headers are longer).
    sgRefund->horizontalHeader()->setMinimumSectionSize(80);
    // ColName stretches to take the remaining width, and each column from ColUnit onward sizes
    // itself to its contents.
    for (int c = ColUnit; c < ColumnCount; ++c)
        sgRefund->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

    lblTotal = new QLabel(this);
    lblTotal->setObjectName(u"lblTotal"_s);
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(u"lblMsg"_s);
    lblMsg->setStyleSheet(u"color: #c00000;"_s);
    lblMsg->setWordWrap(true);

    auto *lblPayType = new QLabel(u"付款方式"_s, this);
    lblPayType->setObjectName(u"lblPayType"_s);
    cbbPayType = new QComboBox(this);
    cbbPayType->setObjectName(u"cbbPayType"_s);
    cbbPayType->setMinimumContentsLength(12);
    lblPayType->setBuddy(cbbPayType);
    auto *lblReason = new QLabel(u"原因"_s, this);
    lblReason->setObjectName(u"lblReason"_s);
    edtReason = new QLineEdit(this);
    edtReason->setObjectName(u"edtReason"_s);
    edtReason->setMaxLength(ReceiptStore::kMaxReasonLength + 1); // one more: the core says why
    keepOneLine(edtReason);
    lblReason->setBuddy(edtReason);

    btnRefundAll = new QPushButton(u"全部退费"_s, this);
    btnRefundAll->setObjectName(u"btnRefundAll"_s);
    btnRefundAll->setAutoDefault(false);
    btnRefund = new QPushButton(u"退费"_s, this);
    btnRefund->setObjectName(u"btnRefund"_s);
    // Enter triggers the refund, because the other two buttons are kept from becoming the default.
    btnRefund->setDefault(true);
    btnCancel = new QPushButton(u"取消"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setAutoDefault(false);

    auto *fields = new QGridLayout;
    fields->addWidget(lblPayType, 0, 0);
    fields->addWidget(cbbPayType, 0, 1);
    fields->addWidget(lblReason, 1, 0);
    fields->addWidget(edtReason, 1, 1, 1, 3);
    fields->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnRefundAll);
    buttons->addStretch(1);
    buttons->addWidget(btnRefund);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(sgRefund, 1);
    layout->addWidget(lblTotal);
    layout->addWidget(lblMsg);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Each widget is chained to the next, so "refund all" is the last stop, after Cancel.
    const QList<QWidget *> order = {sgRefund, cbbPayType, edtReason, btnRefund, btnCancel, btnRefundAll};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    // setText on any item emits itemChanged, including the amount cells that updateAmounts writes,
    // so the m_filling check stops that pricing from running again.
    connect(sgRefund, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling && item->column() == ColQuantity)
            updateAmounts();
    });
    connect(btnRefundAll, &QPushButton::clicked, this, &TfrmRefund::btnRefundAllClick);
    connect(btnRefund, &QPushButton::clicked, this, &TfrmRefund::btnRefundClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    TranslateForm(this);
}

// If refundable fails, the method returns false with the store's error and leaves the dialog's
// earlier state untouched. A receipt that fails to load only leaves the payment method
// unpreselected.
bool TfrmRefund::load(const QString &receiptNO, QString *error)
{
    const auto lines = ReceiptStore::refundable(receiptNO, error);
    if (!lines)
        return false;
    const auto receipt = ReceiptStore::load(receiptNO);
    m_receiptNO = receiptNO.trimmed();
    m_lines = *lines;
    m_refundNO.clear();

    lblCaption->setText(TranslateText(u"收据“%1”：填写各项的退费数量。"_s).arg(m_receiptNO));
    // The school's payment methods, the original's first chosen even when it has left
    // the list since.
    const QString paid = receipt ? receipt->value(u"PayType"_s) : QString();
    QStringList methods = Lists::GetNameList(u"tb_PayType"_s);
    // Blank names are dropped so the list has no empty choice.
    methods.removeAll(QString());
    if (!paid.isEmpty() && !methods.contains(paid))
        methods.prepend(paid);
    BindComboBox(cbbPayType, methods);
    SetComboBoxItemIndex(cbbPayType, paid);

    // The rows are built with the flag raised, then priced once at the end.
    m_filling = true;
    sgRefund->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const ReceiptStore::RefundableLine &l = m_lines.at(r);
        sgRefund->setItem(r, ColName, readOnly(l.name, Qt::AlignLeft));
        sgRefund->setItem(r, ColUnit, readOnly(l.unit));
        sgRefund->setItem(r, ColPrice, readOnly(formatAmount(l.price), Qt::AlignRight));
        sgRefund->setItem(r, ColPaid, readOnly(formatQuantity(l.paidQuantity), Qt::AlignRight));
        sgRefund->setItem(r, ColLeft, readOnly(formatQuantity(l.leftQuantity()), Qt::AlignRight));
        auto *quantity = new QTableWidgetItem;
        quantity->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A line paid back wholly has nothing left to type.
        if (l.leftQuantity() <= 0)
            quantity->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        sgRefund->setItem(r, ColQuantity, quantity);
        sgRefund->setItem(r, ColAmount, readOnly(QString(), Qt::AlignRight));
    }
    m_filling = false;
    updateAmounts();
    if (!m_lines.isEmpty())
        sgRefund->setCurrentCell(0, ColQuantity);
    sgRefund->setFocus();
    return true;
}

QString TfrmRefund::quantityText(int row) const
{
    const QTableWidgetItem *item = sgRefund->item(row, ColQuantity);
    return item ? item->text().trimmed() : QString();
}

// Each non-empty row is parsed and priced through checkedLineAmount. An amount within
// kReceiptAmountLimit is shown negated in the amount column and added to the total; for example, a
// row worth 1500 fen shows formatAmount(-1500). Only the first failing row is reported. A failed
// parse of text that is not an oversized number counts as "not a number", and any other failure
// counts as "too large". After any failure the total label is cleared.
void TfrmRefund::updateAmounts()
{
    QString problem;
    Fen total = 0;
    bool totalKnown = true;
    m_filling = true;
    // The bound on both counts keeps m_lines.at(r) in range if the grid and the lines ever differ
    // in size.
    for (int r = 0; r < sgRefund->rowCount() && r < m_lines.size(); ++r) {
        const QString text = quantityText(r);
        QString amount;
        if (!text.isEmpty()) {
            const auto quantity = parseQuantity(text);
            const auto fen = quantity ? checkedLineAmount(m_lines.at(r).price, *quantity) : std::nullopt;
            if (fen && std::abs(*fen) <= kReceiptAmountLimit) {
                amount = formatAmount(-*fen);
                total += *fen;
            } else {
                totalKnown = false;
                if (problem.isEmpty())
                    problem = !quantity && !isOversizedNumber(text)
                        ? TranslateText(u"第%1行的退费数量“%2”不是数字。"_s).arg(m_lines.at(r).index).arg(text)
                        : TranslateText(u"第%1行的退费数量“%2”过大。"_s).arg(m_lines.at(r).index).arg(text);
            }
        }
        if (QTableWidgetItem *item = sgRefund->item(r, ColAmount))
            item->setText(amount);
    }
    m_filling = false;
    m_problem = problem;
    lblMsg->setText(problem);
    lblTotal->setText(totalKnown ? TranslateText(u"退费合计：%1 元"_s).arg(formatAmount(-total)) : QString());
}

// Every row that still has a quantity left gets its full remainder, written under the flag so that
// the amounts are priced once afterwards.
void TfrmRefund::btnRefundAllClick()
{
    m_filling = true;
    for (int r = 0; r < sgRefund->rowCount() && r < m_lines.size(); ++r)
        if (QTableWidgetItem *item = sgRefund->item(r, ColQuantity); item && m_lines.at(r).leftQuantity() > 0)
            item->setText(formatQuantity(m_lines.at(r).leftQuantity()));
    m_filling = false;
    updateAmounts();
}

void TfrmRefund::btnRefundClick()
{
    // A cell still being edited counts with what it holds.
    if (QWidget *editor = QApplication::focusWidget(); editor && sgRefund->viewport()->isAncestorOf(editor)) {
        // commitData and closeEditor are protected slots of the view, so they are reached through
        // the meta-object. Committing first puts the typed text into the item before quantityText
        // reads it.
        QMetaObject::invokeMethod(sgRefund, "commitData", Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(sgRefund, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    // What is typed goes to the refund as it is: the core says what will not do.
    ReceiptStore::RefundRequest request;
    request.originalNO = m_receiptNO;
    request.payType = cbbPayType->currentText();
    request.reason = edtReason->text();
    // Lines left empty or at nought are not refunded; an empty list would mean all of them.
    for (int r = 0; r < sgRefund->rowCount() && r < m_lines.size(); ++r) {
        const QString text = quantityText(r);
        const auto quantity = parseQuantity(text);
        // Text that does not parse is still sent, so the store can give its own reason for
        // refusing it.
        if (text.isEmpty() || (quantity && *quantity == 0))
            continue;
        request.lines.append({m_lines.at(r).index, text});
    }
    // Stopping here matters because an empty line list would ask the store to refund every line.
    if (request.lines.isEmpty()) {
        ShowHint(u"请填写要退费的数量。"_s);
        sgRefund->setFocus();
        return;
    }
    // On failure the dialog stays open with everything the clerk typed, so the entry can be
    // corrected and sent again.
    const SaveResult result = ReceiptStore::refund(request, currentUser());
    if (!result.ok) {
        ShowError(u"收据“%1”未退费。\r%2"_s.arg(m_receiptNO, result.error));
        return;
    }
    // The new receipt number is kept for the caller; a warning is only shown, and the refund still
    // counts as done.
    m_refundNO = result.receiptNO;
    if (!result.warning.isEmpty())
        ShowHint(result.warning);
    accept();
}

} // namespace lirvane
