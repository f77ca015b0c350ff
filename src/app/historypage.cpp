/*
 * A page that lists stored receipts through ReceiptListModel in a QTableView and lets the clerk
 * filter, search, sort, export, print and change them. Every change (delete, void, unvoid, refund)
 * goes first to ReceiptStore. Then m_model->refresh reruns the current filter, and showList closes
 * any sort progress, reports a read error and emits countChanged. Long sorts call back into
 * busyCancelled through the model's interrupt handler, which shows one progress dialog until
 * endBusy deletes it. The chosen print layout and list range are kept in Settings::main and read
 * back at construction before any change signal is connected. The page itself only emits
 * printRequested, loadRequested and refundWindowShown for the rest of the program.
 */
#include "historypage.h"

#include "frmrefund.h"
#include "ini.h"
#include "listexport.h"
#include "lists.h"
#include "messages.h"
#include "receiptcursor.h"
#include "receiptlistmodel.h"
#include "receipts.h"
#include "records.h"
#include "settings.h"
#include "tableexport.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// Shared by the action for the selected receipt and the action for all receipts.
const QString kOnlyAdminDelete = QStringLiteral("只有管理员才能删除收据！");
const QString kOnlyAdminEdit = QStringLiteral("只有管理员才能修改收据！");

// Creates a child label that carries the given object name; button below does the same for a push
// button.
QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

// The style draws "SortUp" as ▲ and the header view asks for it for a descending order;
// the arrow here points the way the values run: ▼ for largest or newest first.
class ListHeader : public QHeaderView
{
public:
    explicit ListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // Only the drawn arrow is flipped; the order the header reports and the model sorts by is left
    // unchanged. For example, a column sorted descending gets SortUp from the base, and here it
    // becomes SortDown.
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (option->sortIndicator == QStyleOptionHeader::SortUp)
            option->sortIndicator = QStyleOptionHeader::SortDown;
        else if (option->sortIndicator == QStyleOptionHeader::SortDown)
            option->sortIndicator = QStyleOptionHeader::SortUp;
    }
};

// Settings keys for the chosen print layout: the name is tried first, the index is the fallback.
const QString kTemplateName = QStringLiteral("ReceiptTemplateName");
const QString kTemplateIndex = QStringLiteral("ReceiptTemplateIndex");

} // namespace

ReceiptHistoryPage::ReceiptHistoryPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsHistory"));

    cbbTemplate = new QComboBox(this);
    cbbTemplate->setObjectName(QStringLiteral("cbbTemplate"));
    cbbTemplate->setMinimumWidth(305);
    imgRefreshTemplate = makeRefreshButton(this, QStringLiteral("imgRefreshTemplate"));
    cbbListFilter = new QComboBox(this);
    cbbListFilter->setObjectName(QStringLiteral("cbbListFilter"));
    cbbListFilter->addItems(
        {QStringLiteral("全部单据"), QStringLiteral("当天单据"), QStringLiteral("当月单据")});
    cbbListFilter->setMinimumWidth(155);
    btnPreviewReceipt = button(QStringLiteral("预览收据"), QStringLiteral("btnPreviewReceipt"), this);
    btnPrintReceipt = button(QStringLiteral("打印收据"), QStringLiteral("btnPrintReceipt"), this);
    // Enter outside the list clicks this button through keyPressEvent.
    btnPrintReceipt->setDefault(true);

    edtKeyword = new QLineEdit(this);
    edtKeyword->setObjectName(QStringLiteral("edtKeyword"));
    // The page is reached to look a receipt up: Alt+2 lands in the search box.
    setFocusProxy(edtKeyword);
    edtKeyword->setMinimumWidth(305);
    btnSearch = button(QStringLiteral("搜索"), QStringLiteral("btnSearch"), this);
    btnSearch->setIcon(QIcon::fromTheme(QStringLiteral("edit-find"),
                                        style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    btnExportExcel = button(QStringLiteral("导出Excel"), QStringLiteral("btnExportExcel"), this);

    // The layouts and the list filter are as the clerk left them; setting them here
    // writes nothing back.
    BindComboBox(cbbTemplate, Lists::ListTemplates());
    selectRememberedTemplate();
    cbbListFilter->setCurrentIndex(IniReadInteger(Settings::main(), QStringLiteral("ReceiptListFilter"), 0));

    auto *top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("打印模板"), QStringLiteral("lbl4"), this));
    top->addWidget(cbbTemplate);
    top->addWidget(imgRefreshTemplate);
    top->addSpacing(12);
    top->addWidget(label(QStringLiteral("显示范围"), QStringLiteral("lbl16"), this));
    top->addWidget(cbbListFilter);
    top->addSpacing(12);
    top->addWidget(btnPreviewReceipt);
    top->addWidget(btnPrintReceipt);
    top->addStretch(1);

    auto *search = new QHBoxLayout;
    search->addWidget(label(QStringLiteral("搜索任意内容"), QStringLiteral("sLabel1"), this));
    search->addWidget(edtKeyword);
    search->addWidget(btnSearch);
    search->addSpacing(12);
    search->addWidget(btnExportExcel);
    search->addStretch(1);

    m_model = new ReceiptListModel(this);
    sgList = new QTableView(this);
    // Tab leaves the list for the next field instead of stepping across its cells.
    sgList->setTabKeyNavigation(false);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->setHorizontalHeader(new ListHeader(sgList));
    sgList->horizontalHeader()->setSectionsClickable(true);
    sgList->horizontalHeader()->setHighlightSections(true);
    sgList->setModel(m_model);
    sgList->setToolTip(QStringLiteral("双击修改收据"));
    sgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgList->setSelectionMode(QAbstractItemView::SingleSelection);
    sgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgList->setWordWrap(false);
    sgList->verticalHeader()->setVisible(false);
    // Rows of one height let the view place a hundred thousand rows without measuring them.
    sgList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The height is one line of the view's font plus 8 pixels.
    sgList->verticalHeader()->setDefaultSectionSize(sgList->fontMetrics().height() + 8);
    sgList->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means no column shows an arrow at the start.
    sgList->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    sgList->setSortingEnabled(true);
    // The viewport's tooltip events go through eventFilter, which replaces them per cell.
    sgList->viewport()->installEventFilter(this);
    InitGridColumns();

    pmList = new QMenu(sgList);
    pmList->setObjectName(QStringLiteral("pmList"));
    QAction *mniVoidReceipt = pmList->addAction(QStringLiteral("作废收据"));
    mniVoidReceipt->setObjectName(QStringLiteral("mniVoidReceipt"));
    QAction *mniUnvoidReceipt = pmList->addAction(QStringLiteral("取消作废"));
    mniUnvoidReceipt->setObjectName(QStringLiteral("mniUnvoidReceipt"));
    QAction *mniRefund = pmList->addAction(QStringLiteral("退费…"));
    mniRefund->setObjectName(QStringLiteral("mniRefund"));
    pmList->addSeparator()->setObjectName(QStringLiteral("mniN0"));
    QAction *mniDeleteSelectReceipt = pmList->addAction(QStringLiteral("删除所选收据"));
    mniDeleteSelectReceipt->setObjectName(QStringLiteral("mniDeleteSelectReceipt"));
    pmList->addSeparator()->setObjectName(QStringLiteral("mniN1"));
    QAction *mniDeleteAllReceipt = pmList->addAction(QStringLiteral("删除全部收据"));
    mniDeleteAllReceipt->setObjectName(QStringLiteral("mniDeleteAllReceipt"));
    sgList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, so the viewport maps it to the screen.
    connect(sgList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmList->popup(sgList->viewport()->mapToGlobal(pos)); });
    connect(mniDeleteSelectReceipt, &QAction::triggered, this,
            &ReceiptHistoryPage::mniDeleteSelectReceiptClick);
    connect(mniDeleteAllReceipt, &QAction::triggered, this, &ReceiptHistoryPage::mniDeleteAllReceiptClick);
    connect(mniVoidReceipt, &QAction::triggered, this, [this] { setVoid(true); });
    connect(mniUnvoidReceipt, &QAction::triggered, this, [this] { setVoid(false); });
    connect(mniRefund, &QAction::triggered, this, &ReceiptHistoryPage::mniRefundClick);
    // Only the step that fits the selected receipt is offered; a refund is no clerk's step,
    // and neither a void receipt nor a refund is paid back.
    connect(pmList, &QMenu::aboutToShow, this, [this, mniVoidReceipt, mniUnvoidReceipt, mniRefund] {
        const bool any = !currentReceiptNO().isEmpty();
        const bool isVoid = currentIsVoid();
        mniVoidReceipt->setEnabled(any && !isVoid);
        mniUnvoidReceipt->setEnabled(any && isVoid);
        const QModelIndex current = sgList->currentIndex();
        // The refund action is hidden, not just disabled, for non-admin users; an empty refundOf
        // means the row is not itself a refund. The delete actions are always enabled and check
        // the user in their own handlers.
        mniRefund->setVisible(currentUser().isAdmin());
        mniRefund->setEnabled(any && !isVoid && current.isValid() && m_model->refundOf(current.row()).isEmpty());
    });

    // These change signals are connected only after the remembered template and filter have been
    // set above, so startup does not rewrite them.
    connect(cbbTemplate, &QComboBox::currentIndexChanged, this, &ReceiptHistoryPage::cbbTemplateChange);
    connect(imgRefreshTemplate, &QToolButton::clicked, this, &ReceiptHistoryPage::imgRefreshTemplateClick);
    connect(cbbListFilter, &QComboBox::currentIndexChanged, this, &ReceiptHistoryPage::cbbListFilterChange);
    // Both buttons pass an empty number when no row is current.
    connect(btnPreviewReceipt, &QPushButton::clicked, this,
            [this] { emit printRequested(currentReceiptNO(), true); });
    connect(btnPrintReceipt, &QPushButton::clicked, this,
            [this] { emit printRequested(currentReceiptNO(), false); });
    // Every keystroke reruns the search, just as the button does.
    connect(edtKeyword, &QLineEdit::textChanged, this, &ReceiptHistoryPage::btnSearchClick);
    connect(btnSearch, &QPushButton::clicked, this, &ReceiptHistoryPage::btnSearchClick);
    connect(btnExportExcel, &QPushButton::clicked, this, &ReceiptHistoryPage::btnExportExcelClick);
    connect(sgList, &QTableView::doubleClicked, this, &ReceiptHistoryPage::sgListDblClick);
    // The view has the model sort by then; a failed read shows, and the count follows. A
    // sort cancelled by the clerk keeps the order it had, and its arrow.
    connect(sgList->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        // The sort has ended, whether finished, failed or cancelled, so its progress dialog is
        // closed.
        endBusy();
        QHeaderView *header = sgList->horizontalHeader();
        // The view's arrow and the model's real order differ when the model did not sort as asked.
        // The order is compared only when the model sorts by a real column. The blocker keeps the
        // reset arrow from asking for another sort.
        if (header->sortIndicatorSection() != m_model->sortColumn() ||
            (m_model->sortColumn() >= 0 && header->sortIndicatorOrder() != m_model->sortOrder())) {
            const QSignalBlocker blocker(header);
            header->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
        }
        showList(m_model->lastError().isEmpty(), m_model->lastError());
    });
    // A list whose first screen came first is counted a moment later.
    connect(m_model, &ReceiptListModel::counted, this, [this](int rows) {
        // This can arrive after showList has already reported the first rowCount, and it replaces
        // that count.
        m_count = rows;
        emit countChanged(m_count);
    });
    // Sorting a million receipts by a column without an index takes seconds: the clerk
    // sees it and may cancel.
    m_model->setInterruptHandler([this] { return busyCancelled(); });

    keepOneLineBelow(this); // no line break pasted into a one-line field
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addLayout(top);
    layout->addLayout(search);
    layout->addWidget(sgList, 1);
}

void ReceiptHistoryPage::InitGridColumns()
{
    // Header texts go into the model, so exports that read headerData get the same labels.
    const QStringList &headers = ReceiptListModel::defaultHeaders();
    for (int c = 0; c < headers.size(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, headers.at(c));
    // The number column is 50 pixels wide, the date column 190 and every other column 100.
    sgList->setColumnWidth(ReceiptListModel::ColNumber, 50);
    for (int c = 1; c < ReceiptListModel::ColumnCount; ++c)
        sgList->setColumnWidth(c, 100);
    sgList->setColumnWidth(ReceiptListModel::ColReceiptDate, 190);
    // The void mark and its reason stand beside the total, where they are seen.
    QHeaderView *columns = sgList->horizontalHeader();
    // moveSection changes only where the columns are shown. Logical indexes stay as they are, so
    // the model and the export, which walks columns in logical order, keep their own order.
    columns->moveSection(columns->visualIndex(ReceiptListModel::ColVoided), ReceiptListModel::ColTotal + 1);
    columns->moveSection(columns->visualIndex(ReceiptListModel::ColVoidReason), ReceiptListModel::ColTotal + 2);
}

void ReceiptHistoryPage::finishTranslation()
{
    // The model uses these labels for void and refund cells, and %1 is left for it to fill.
    ReceiptListModel::setVoidedLabel(TranslateText(QStringLiteral("已作废")));
    ReceiptListModel::setRefundLabels(TranslateText(QStringLiteral("退费（原收据 %1）")),
                                      TranslateText(QStringLiteral("已退 %1")));
    // Blocked so relabelling the entries is not taken as a change of range, which would refresh
    // the list and rewrite the setting.
    const QSignalBlocker quiet(cbbListFilter);
    for (int i = 0; i < cbbListFilter->count(); ++i) {
        // The first call stores each untranslated text as item data, so later calls translate from
        // it and not from a text that is already translated.
        QVariant builtin = cbbListFilter->itemData(i);
        if (!builtin.isValid()) {
            builtin = cbbListFilter->itemText(i);
            cbbListFilter->setItemData(i, builtin);
        }
        cbbListFilter->setItemText(i, TranslateText(builtin.toString()));
    }
    QHeaderView *header = sgList->horizontalHeader();
    // Columns only ever widen, to fit a longer translated header.
    for (int c = 0; c < ReceiptListModel::ColumnCount; ++c)
        sgList->setColumnWidth(c, std::max(sgList->columnWidth(c), header->sectionSizeHint(c)));
}

void ReceiptHistoryPage::selectRememberedTemplate()
{
    const QString name = IniReadString(Settings::main(), kTemplateName, QString());
    // An exact, case-sensitive match on the saved name wins. If that layout is gone from the list,
    // the saved index is used, 0 by default.
    const int byName = name.isEmpty() ? -1 : cbbTemplate->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    cbbTemplate->setCurrentIndex(byName >= 0 ? byName : IniReadInteger(Settings::main(), kTemplateIndex, 0));
}

void ReceiptHistoryPage::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QWidget *focus = QApplication::focusWidget();
    const bool inList = focus && (focus == sgList || sgList->isAncestorOf(focus));
    // Only the keypad flag is masked, so Enter on the numeric keypad counts as plain Enter while
    // Shift+Enter or Ctrl+Enter goes on to the base handler.
    if (enter && !inList && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        btnPrintReceipt->click();
        return;
    }
    // Enter on the list loads the current receipt for correction, as a double click does.
    if (enter && inList && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        sgListDblClick(sgList->currentIndex());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ReceiptHistoryPage::busyCancelled()
{
    // The dialog is created on the first callback of a long task. Its 400 ms minimum duration
    // keeps short sorts from ever showing it, and a 0..0 range makes it a busy bar with no
    // percentage.
    if (!m_busy) {
        m_busy = new QProgressDialog(QStringLiteral("正在排序，请稍候……"), QStringLiteral("取消"), 0, 0, this);
        m_busy->setObjectName(QStringLiteral("dlgSortProgress"));
        m_busy->setWindowTitle(QStringLiteral("排序"));
        m_busy->setWindowModality(Qt::WindowModal);
        m_busy->setMinimumDuration(400);
        TranslateForm(m_busy);
        m_busy->setValue(0);
    }
    // A busy indicator: each call lets the dialog appear, move and take a click.
    m_busy->setValue(0);
    return m_busy->wasCanceled();
}

void ReceiptHistoryPage::endBusy()
{
    // Deleting the dialog also drops its cancelled state, so the next long task starts with a
    // fresh one.
    delete m_busy;
    m_busy = nullptr;
}

void ReceiptHistoryPage::showList(bool ok, const QString &error)
{
    endBusy();
    // An empty error is a listing the clerk cancelled: the list stays as it was.
    if (!ok && !error.isEmpty())
        ReportError(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), error);
    // This first count may be replaced when the model later emits counted.
    m_count = m_model->rowCount();
    emit countChanged(m_count);
}

void ReceiptHistoryPage::RefreshReceiptList()
{
    QString error;
    // The range entry's index picks the filter.
    const bool ok = m_model->setFilter(ReceiptFilter::forIndex(cbbListFilter->currentIndex()), &error);
    showList(ok, error);
}

void ReceiptHistoryPage::btnSearchClick()
{
    QString error;
    // A search replaces the range filter and does not combine with it.
    const bool ok = m_model->setFilter(ReceiptFilter::containing(edtKeyword->text()), &error);
    showList(ok, error);
}

void ReceiptHistoryPage::cbbListFilterChange()
{
    RefreshReceiptList();
    // The range is remembered even when the listing failed.
    IniWriteInteger(Settings::main(), QStringLiteral("ReceiptListFilter"), cbbListFilter->currentIndex());
}

void ReceiptHistoryPage::cbbTemplateChange()
{
    // The index stays written for older settings files; the name is what survives a
    // layout added to or removed from the folder.
    IniWriteInteger(Settings::main(), kTemplateIndex, cbbTemplate->currentIndex());
    IniWriteString(Settings::main(), kTemplateName, cbbTemplate->currentText());
}

void ReceiptHistoryPage::imgRefreshTemplateClick()
{
    // After the folder is read again, the layout that was chosen is selected again by its name.
    // The blocker keeps this from rewriting the setting for the same layout.
    const QString chosen = cbbTemplate->currentText();
    BindComboBox(cbbTemplate, Lists::ListTemplates());
    const int i = cbbTemplate->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) {
        const QSignalBlocker quiet(cbbTemplate);
        cbbTemplate->setCurrentIndex(i);
    }
}

QString ReceiptHistoryPage::templateName() const
{
    return cbbTemplate->currentText();
}

QString ReceiptHistoryPage::currentReceiptNO() const
{
    const QModelIndex current = sgList->currentIndex();
    // An empty number means no row is current, and each caller treats that as nothing to do.
    return current.isValid() ? m_model->receiptNO(current.row()) : QString();
}

void ReceiptHistoryPage::btnExportExcelClick()
{
    const QString proposed = exportFileName(QStringLiteral("Lirvane"), QDate::currentDate());
    const QString path = askExportPath(QStringLiteral("导出Excel"), proposed, Export::Format::Xlsx,
                                       OtherExtensions::Kept);
    if (path.isEmpty())
        return;
    // The list as shown, read again in one pass: a million rows are written without
    // holding them, and the clerk may cancel (the file is then not written).
    m_model->finishCount();
    QStringList headers;
    for (int c = 0; c < m_model->columnCount(); ++c)
        headers.append(m_model->headerData(c, Qt::Horizontal).toString());
    // The stream reruns the model's filter and sort, so the file has the rows in the order shown.
    ReceiptStreamModel rows(m_model->filter(), m_model->sortColumn(), m_model->sortOrder(), m_model->rowCount(),
                            headers);
    QString error;
    if (!rows.start(&error)) {
        ShowError(error);
        return;
    }
    QProgressDialog progress(QStringLiteral("正在导出，请稍候……"), QStringLiteral("取消"), 0,
                             std::max(1, m_model->rowCount()), this);
    progress.setObjectName(QStringLiteral("dlgExportProgress"));
    progress.setWindowTitle(QStringLiteral("导出Excel"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    TranslateForm(&progress);
    Export::Options options;
    options.title = QFileInfo(path).completeBaseName();
    options.sheetName = TranslateText(QStringLiteral("收据记录"));
    options.amountColumns = {ReceiptListModel::ColTotal};
    // Returning false stops the export once the clerk has cancelled.
    options.progress = [&progress](qint64 done, qint64) {
        progress.setValue(int(done));
        return !progress.wasCanceled();
    };
    // A read error in the stream fails the export even when writing succeeded, and its text is the
    // one reported.
    const bool ok = Export::exportModel(rows, path, options, &error) && rows.error().isEmpty();
    const bool cancelled = progress.wasCanceled();
    // The progress dialog is hidden before the outcome message appears.
    progress.reset();
    tellExportOutcome(ok, cancelled, rows.error().isEmpty() ? error : rows.error());
}

void ReceiptHistoryPage::mniDeleteSelectReceiptClick()
{
    if (!currentUser().isAdmin()) {
        ShowHint(kOnlyAdminDelete);
        return;
    }
    const QString number = currentReceiptNO();
    if (number.isEmpty())
        return;
    // askText gives an empty optional when the clerk cancels; reasonCheck decides which reasons
    // are accepted.
    const auto reason = prompter().askText(QStringLiteral("删除收据"),
                                           QStringLiteral("删除收据“%1”的原因：").arg(number),
                                           ReceiptStore::reasonCheck(QStringLiteral("删除收据")));
    if (!reason)
        return;
    QString error;
    if (!ReceiptStore::deleteReceipt(number, *reason, currentUser(), &error)) {
        ShowError(QStringLiteral("收据“%1”未能删除。\r%2").arg(number, error));
        return; // nothing changed: the list and its selection stay
    }
    // The list shows what it showed before, less the receipt: a search stays a search.
    const bool ok = m_model->refresh(&error);
    showList(ok, error);
}

bool ReceiptHistoryPage::currentIsVoid() const
{
    const QModelIndex current = sgList->currentIndex();
    return current.isValid() && m_model->isVoid(current.row());
}

void ReceiptHistoryPage::mniRefundClick()
{
    if (!currentUser().isAdmin()) {
        ShowHint(QStringLiteral("只有管理员才能退费！"));
        return;
    }
    const QString number = currentReceiptNO();
    if (number.isEmpty())
        return;
    TfrmRefund window(this);
    QString error;
    if (!window.load(number, &error)) {
        ShowError(QStringLiteral("收据“%1”不能退费。\r%2").arg(number, error));
        return;
    }
    // Queued, so the signal is delivered once exec() is running the window's event loop, while the
    // window still exists.
    QMetaObject::invokeMethod(
        this, [this, &window] { emit refundWindowShown(&window); }, Qt::QueuedConnection);
    if (window.exec() != QDialog::Accepted)
        return;
    const QString refundNO = window.refundNO();
    // The refund joins the list and the original, still selected, shows what was paid
    // back; the refund listed above it moves it down a line.
    const int row = sgList->currentIndex().row();
    const bool ok = m_model->refresh(&error);
    showList(ok, error);
    // For example, if the original was on row 5, it is looked for on row 5 and then on row 6,
    // matched by its number.
    for (const int r : {row, row + 1}) {
        if (ok && r >= 0 && r < m_model->rowCount() && m_model->receiptNO(r) == number) {
            sgList->selectRow(r);
            break;
        }
    }
    if (AskYesNoProposed(QStringLiteral("退费收据“%1”已保存，现在打印吗？").arg(refundNO)))
        emit printRequested(refundNO, true);
}

void ReceiptHistoryPage::setVoid(bool voided)
{
    // The same text serves as the prompt's title and as the name given to reasonCheck.
    const QString what = voided ? QStringLiteral("作废收据") : QStringLiteral("取消作废");
    if (!currentUser().isAdmin()) {
        ShowHint(voided ? QStringLiteral("只有管理员才能作废收据！") : QStringLiteral("只有管理员才能取消作废！"));
        return;
    }
    const QString number = currentReceiptNO();
    if (number.isEmpty())
        return;
    const auto reason = prompter().askText(
        what,
        voided ? QStringLiteral("作废收据“%1”的原因（必填）：").arg(number)
               : QStringLiteral("取消作废收据“%1”的原因（必填）：").arg(number),
        ReceiptStore::reasonCheck(what));
    if (!reason)
        return;
    QString error;
    const bool done = voided ? ReceiptStore::voidReceipt(number, *reason, currentUser(), &error)
                             : ReceiptStore::unvoidReceipt(number, *reason, currentUser(), &error);
    if (!done) {
        // Two lines, so each is translated as a text of its own.
        ShowError(voided ? QStringLiteral("收据“%1”未作废。\r%2").arg(number, error)
                         : QStringLiteral("收据“%1”未取消作废。\r%2").arg(number, error));
        return;
    }
    // The receipt stays where it was, now shown as void (or no longer).
    const int row = sgList->currentIndex().row();
    const bool ok = m_model->refresh(&error);
    showList(ok, error);
    // The row is selected again only if it still exists after refresh.
    if (ok && row >= 0 && row < m_model->rowCount())
        sgList->selectRow(row);
}

void ReceiptHistoryPage::mniDeleteAllReceiptClick()
{
    if (!currentUser().isAdmin()) {
        ShowHint(kOnlyAdminDelete);
        return;
    }
    // The clerk confirms first and is asked for a reason only after that.
    if (!AskYesNo(QStringLiteral("将删除全部收据，删除后不能恢复！\r\r选【是】继续删除，选【否】取消操作")))
        return;
    const auto reason = prompter().askText(QStringLiteral("删除收据"), QStringLiteral("删除全部收据的原因："),
                                           ReceiptStore::reasonCheck(QStringLiteral("删除收据")));
    if (!reason)
        return;
    QString error;
    if (!ReceiptStore::deleteAll(*reason, currentUser(), &error))
        ShowError(QStringLiteral("收据未能删除。\r%1").arg(error));
    const bool ok = m_model->refresh(&error);
    showList(ok, error);
}

void ReceiptHistoryPage::sgListDblClick(const QModelIndex &index)
{
    // Checks run in this order: a valid row, an admin user, not void, not a refund. Only then is
    // the receipt sent to the entry page.
    if (!index.isValid())
        return;
    if (!currentUser().isAdmin()) {
        ShowHint(kOnlyAdminEdit);
        return;
    }
    const QString number = m_model->receiptNO(index.row());
    if (m_model->isVoid(index.row())) {
        ShowHint(QStringLiteral("收据“%1”已作废，不能修改；请先取消作废。").arg(number));
        return;
    }
    // A refund pays back lines of its original: it is not written again on the entry page.
    if (!m_model->refundOf(index.row()).isEmpty()) {
        ShowHint(QStringLiteral("收据“%1”是退费收据，不能修改；如有错误，请作废后重新退费。").arg(number));
        return;
    }
    if (!number.isEmpty())
        emit loadRequested(number);
}

QString ReceiptHistoryPage::cellHint(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty())
        return QString();
    // The margin is two focus-frame margins plus one pixel on each side. For example, with a frame
    // margin of 1 the margin is 4, so a text 120 pixels wide in a 100-pixel column gives 124 > 100
    // and shows the hint.
    const int margin = 2 * (sgList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sgList) + 1);
    const int needed = sgList->fontMetrics().horizontalAdvance(text) + margin;
    return needed > sgList->columnWidth(index.column()) ? text : QString();
}

bool ReceiptHistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    // Every tooltip on the viewport is handled here. A cell whose text is cut off shows its full
    // text, limited to the cell's rectangle. Any other spot shows the list's own tooltip.
    if (watched == sgList->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = sgList->indexAt(help->pos());
        const QString hint = cellHint(index);
        if (!hint.isEmpty()) {
            QToolTip::showText(help->globalPos(), hint, sgList->viewport(), sgList->visualRect(index));
            return true;
        }
        QToolTip::showText(help->globalPos(), sgList->toolTip(), sgList->viewport());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lirvane
