/*
 * Shows one student's account: every charge line, the instalments and the receipt lines that paid
 * them, with the balance above. load() records the student and the name for the caption, then
 * reload() refills all three lists from ChargeStore and keeps the charges in m_charges. Every cell
 * carries its charge id under kChargeRole, so currentCharge() can read it from the current row.
 * showButtons() enables change and cancel only for a charge that is not cancelled. Adding or
 * changing opens a TfrmCharge; saving it, or cancelling a charge, reloads the account and emits
 * changed().
 */
#include "frmstudentaccount.h"

#include "frmcharge.h"
#include "messages.h"
#include "money.h"
#include "translateform.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// Item data role under which each cell stores the id of the charge its row belongs to.
constexpr int kChargeRole = Qt::UserRole + 1;

// Builds a read-only grid with one column per header and no row numbers, where a single whole row
// is picked.
QTableWidget *makeList(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid instead of moving from cell to cell.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setMinimumSectionSize(60);
    // Columns fit their header and texts in either language; the item takes what is left.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return grid;
}

// A cell that carries the charge id; with `number` set, the text is right-aligned for amounts and
// quantities.
QTableWidgetItem *cell(const QString &text, qint64 charge, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setData(kChargeRole, charge);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Moves `content` into a titled box with narrow margins, so each list gets its own caption.
QGroupBox *group(QWidget *parent, const QString &title, const QString &name, QWidget *content)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    content->setParent(box);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(content);
    return box;
}

} // namespace

TfrmStudentAccount::TfrmStudentAccount(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmStudentAccount"_s);
    setWindowTitle(u"应收明细"_s);
    // Adds a maximise button and drops the help button from the title bar.
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowContextHelpButtonHint);
    resize(980, 640);

    lblStudent = new QLabel(this);
    lblStudent->setObjectName(u"lblStudent"_s);
    lblBalance = new QLabel(this);
    lblBalance->setObjectName(u"lblBalance"_s);

    sgCharges = makeList(this, u"sgCharges"_s,
                         {u"应收编号"_s, u"登记时间"_s, u"收费项目"_s, u"数量"_s, u"单价"_s, u"金额"_s, u"减免"_s,
                          u"已收"_s, u"欠费"_s, u"状态"_s});
    // The item column takes the width the other columns leave.
    sgCharges->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    sgInstalments = makeList(this, u"sgInstalments"_s, {u"应收编号"_s, u"到期日"_s, u"金额"_s, u"未付"_s});
    sgInstalments->horizontalHeader()->setStretchLastSection(true);
    sgPayments = makeList(this, u"sgPayments"_s,
                          {u"收据编号"_s, u"收费日期"_s, u"应收编号"_s, u"收费项目"_s, u"金额"_s, u"状态"_s});
    // Column 3 is the item, which takes the spare width here.
    sgPayments->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);

    btnAddCharge = new QPushButton(u"新增应收"_s, this);
    btnAddCharge->setObjectName(u"btnAddCharge"_s);
    btnChangeCharge = new QPushButton(u"修改应收"_s, this);
    btnChangeCharge->setObjectName(u"btnChangeCharge"_s);
    btnCancelCharge = new QPushButton(u"取消应收"_s, this);
    btnCancelCharge->setObjectName(u"btnCancelCharge"_s);
    btnClose = new QPushButton(u"关闭"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    // With auto-default off, Enter does not press one of these buttons.
    for (QPushButton *b : {btnAddCharge, btnChangeCharge, btnCancelCharge, btnClose})
        b->setAutoDefault(false);

    auto *below = new QHBoxLayout;
    // Instalments and payments share the lower row at 2:3, and the whole lower row gets 2 parts of
    // the height against 3 for the charges.
    below->addWidget(group(this, u"分期"_s, u"grpInstalments"_s, sgInstalments), 2);
    below->addWidget(group(this, u"收款"_s, u"grpPayments"_s, sgPayments), 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAddCharge);
    buttons->addWidget(btnChangeCharge);
    buttons->addWidget(btnCancelCharge);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblStudent);
    layout->addWidget(lblBalance);
    layout->addWidget(group(this, u"应收项目"_s, u"grpCharges"_s, sgCharges), 3);
    layout->addLayout(below, 2);
    layout->addLayout(buttons);

    // Moving the current row re-checks the buttons; a double click acts like the change button.
    connect(sgCharges, &QTableWidget::currentCellChanged, this, &TfrmStudentAccount::showButtons);
    connect(sgCharges, &QTableWidget::cellDoubleClicked, this, &TfrmStudentAccount::btnChangeChargeClick);
    connect(btnAddCharge, &QPushButton::clicked, this, &TfrmStudentAccount::btnAddChargeClick);
    connect(btnChangeCharge, &QPushButton::clicked, this, &TfrmStudentAccount::btnChangeChargeClick);
    connect(btnCancelCharge, &QPushButton::clicked, this, &TfrmStudentAccount::btnCancelChargeClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Called last, once every child widget exists.
    TranslateForm(this);
}

bool TfrmStudentAccount::load(qint64 studentId, const QString &who, QString *error)
{
    m_studentId = studentId;
    m_who = who;
    lblStudent->setText(TranslateText(u"学生：%1"_s).arg(who));
    // A failed read leaves the name in the caption but empty lists.
    return reload(error);
}

bool TfrmStudentAccount::reload(QString *error)
{
    QString why;
    // Payments are only read when the charges were read, so `why` holds the first failure.
    const auto charges = ChargeStore::list(m_studentId, true, &why);
    const auto paid = charges ? ChargeStore::payments(m_studentId, &why) : std::nullopt;
    // All lists and m_charges are emptied before the failure check, so a failed read shows nothing
    // and showButtons() finds no open charge; the balance label keeps its previous text.
    sgCharges->setRowCount(0);
    sgInstalments->setRowCount(0);
    sgPayments->setRowCount(0);
    m_charges.clear();
    if (!charges || !paid) {
        if (error)
            *error = why;
        showButtons();
        return false;
    }
    m_charges = *charges;
    const Balance b = ChargeStore::balance(m_studentId);
    // The paid figure is net of refunds: with paid 500 and refunded 100, "已收" shows the amount for
    // 400.
    lblBalance->setText(TranslateText(u"应收 %1　减免 %2　已收 %3　欠费 %4"_s)
                            .arg(formatAmount(b.charged), formatAmount(b.discount), formatAmount(b.paid - b.refunded),
                                 formatAmount(b.owed())));
    const QString cancelled = TranslateText(u"已取消"_s);
    for (const Charge &c : m_charges) {
        for (const ChargeLine &l : c.lines) {
            const int row = sgCharges->rowCount();
            sgCharges->insertRow(row);
            // A zero discount leaves the cell empty; a discount typed as a percentage shows the
            // amount followed by the typed text, e.g. "10%" in brackets; any other discount shows
            // only the amount.
            const QString discount = l.discount == 0 ? QString()
                : l.discountText.endsWith(QLatin1Char('%'))
                ? u"%1 (%2)"_s.arg(formatAmount(l.discount), l.discountText)
                : formatAmount(l.discount);
            // A cancelled charge shows no amount due, and its state column reads "已取消".
            const QStringList texts = {QString::number(c.id), c.createdAt, l.name, formatQuantity(l.quantity),
                                       formatAmount(l.price), formatAmount(l.gross), discount, formatAmount(l.paid),
                                       c.cancelled ? QString() : formatAmount(l.due()), c.cancelled ? cancelled : QString()};
            for (int col = 0; col < texts.size(); ++col) {
                // Columns from quantity to due (3 to 8) are right-aligned; the state column is
                // not.
                QTableWidgetItem *item = cell(texts.at(col), c.id, col >= ColQuantity && col <= ColDue);
                // The discount reason and the cancel reason appear as tooltips.
                if (col == ColDiscount && !l.discountReason.isEmpty())
                    item->setToolTip(l.discountReason);
                if (col == ColState && c.cancelled)
                    item->setToolTip(c.cancelReason);
                if (c.cancelled)
                    item->setForeground(Qt::gray);
                sgCharges->setItem(row, col, item);
            }
        }
        for (const Instalment &i : c.instalments) {
            const int row = sgInstalments->rowCount();
            sgInstalments->insertRow(row);
            const QStringList texts = {QString::number(c.id), i.dueDate.toString(u"yyyy-MM-dd"_s),
                                       formatAmount(i.amount), c.cancelled ? cancelled : formatAmount(i.open)};
            for (int col = 0; col < texts.size(); ++col) {
                // Columns 2 and up (amount and open amount) are right-aligned; for a cancelled
                // charge the open amount is replaced by the cancelled word.
                QTableWidgetItem *item = cell(texts.at(col), c.id, col >= 2);
                if (c.cancelled)
                    item->setForeground(Qt::gray);
                sgInstalments->setItem(row, col, item);
            }
        }
    }
    const QString voided = TranslateText(u"已作废"_s);
    for (const ChargePayment &p : *paid) {
        const int row = sgPayments->rowCount();
        sgPayments->insertRow(row);
        const QStringList texts = {p.receiptNO, p.receiptDate, QString::number(p.chargeId), p.item,
                                   formatAmount(p.amount), p.voided ? voided : QString()};
        for (int col = 0; col < texts.size(); ++col) {
            // Only column 4, the amount, is right-aligned; voided receipt lines are greyed.
            QTableWidgetItem *item = cell(texts.at(col), p.chargeId, col == 4);
            if (p.voided)
                item->setForeground(Qt::gray);
            sgPayments->setItem(row, col, item);
        }
    }
    // The last row becomes current, which fires currentCellChanged; showButtons() is still called
    // below for the case of an empty list, where no signal comes.
    if (sgCharges->rowCount() > 0)
        sgCharges->setCurrentCell(sgCharges->rowCount() - 1, ColItem);
    showButtons();
    return true;
}

QString TfrmStudentAccount::balanceText() const
{
    return lblBalance->text();
}

qint64 TfrmStudentAccount::currentCharge() const
{
    // With no current row, currentRow() is -1, the item is null and the result is 0.
    const QTableWidgetItem *item = sgCharges->item(sgCharges->currentRow(), 0);
    return item ? item->data(kChargeRole).toLongLong() : 0;
}

void TfrmStudentAccount::showButtons()
{
    const qint64 id = currentCharge();
    bool open = false;
    // A charge id not found in m_charges, including 0, leaves both buttons disabled.
    for (const Charge &c : m_charges)
        if (c.id == id)
            open = !c.cancelled;
    btnChangeCharge->setEnabled(open);
    btnCancelCharge->setEnabled(open);
    // Adding needs only a loaded student.
    btnAddCharge->setEnabled(m_studentId != 0);
}

void TfrmStudentAccount::openCharge(qint64 chargeId)
{
    // Drops the previous charge window if it is still open; m_charge is a QPointer, so a window
    // that closed and deleted itself has already turned it to null.
    delete m_charge;
    m_charge = new TfrmCharge(this);
    m_charge->setAttribute(Qt::WA_DeleteOnClose);
    if (chargeId == 0) {
        m_charge->newCharge(m_studentId, m_who);
    } else {
        QString error;
        // If the charge cannot be read, the new window is deleted before the error is shown, and
        // no window stays open.
        if (!m_charge->loadCharge(chargeId, &error)) {
            delete m_charge;
            ShowError(error);
            return;
        }
    }
    // Saving the charge refreshes this account first, then tells the register that its balances
    // changed.
    connect(m_charge, &QDialog::accepted, this, [this] {
        reload();
        emit changed();
    });
    // open() shows the charge window window-modal and returns at once.
    m_charge->open();
}

void TfrmStudentAccount::btnAddChargeClick()
{
    if (m_studentId != 0)
        openCharge(0);
}

void TfrmStudentAccount::btnChangeChargeClick()
{
    // The enabled check matters for a double click, which reaches here directly and must not open
    // a cancelled charge.
    if (const qint64 id = currentCharge(); id != 0 && btnChangeCharge->isEnabled())
        openCharge(id);
}

void TfrmStudentAccount::btnCancelChargeClick()
{
    const qint64 id = currentCharge();
    if (id == 0 || !btnCancelCharge->isEnabled())
        return;
    // The account is only re-read and changed() only emitted when cancelCharge() reports success.
    if (TfrmCharge::cancelCharge(id)) {
        reload();
        emit changed();
    }
}

} // namespace lirvane
