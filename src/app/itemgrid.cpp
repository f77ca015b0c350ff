#include "itemgrid.h"

#include "lists.h"
#include "money.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

namespace lirvane {

namespace {

// Editors per column: combos refilled from their tables each time, numbers only for
// quantity and price, and the code editor driving the lookup.
class ItemDelegate : public QStyledItemDelegate
{
public:
    explicit ItemDelegate(ItemGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // The line number of the current line is marked while the grid (or a cell editor)
    // has the focus, so a clerk sees which line the keys act on.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != ItemGrid::ColNo || index.row() != m_grid->currentRow() || !m_grid->holdsFocus())
            return;
        option->backgroundBrush = option->palette.brush(QPalette::Active, QPalette::Highlight);
        option->palette.setBrush(QPalette::Text, option->palette.brush(QPalette::Active, QPalette::HighlightedText));
        option->font.setBold(true);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const int column = index.column();
        if (column == ItemGrid::ColUnit || column == ItemGrid::ColRemark) {
            auto *combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(Lists::GetNameList(column == ItemGrid::ColUnit ? QStringLiteral("tb_ProductUnit")
                                                                             : QStringLiteral("tb_Remark")));
            keepOneLine(combo->lineEdit());
            combo->setProperty("typingEdit", m_grid->typingEdit());
            return combo;
        }
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        if (column == ItemGrid::ColNum || column == ItemGrid::ColPrice) {
            // Half-typed numbers ("", "-", ".", "1.") are normal while typing, and a number
            // too large for a receipt stays as typed so the save can name it; only
            // characters that can never make a number are kept out.
            static const QRegularExpression number(QStringLiteral("^-?\\d{0,20}(\\.\\d{0,4})?$"));
            edit->setValidator(new QRegularExpressionValidator(number, edit));
            edit->setAlignment(column == ItemGrid::ColPrice ? Qt::AlignRight | Qt::AlignVCenter
                                                           : Qt::AlignCenter);
        }
        const int row = index.row();
        QObject::connect(edit, &QLineEdit::textEdited, m_grid, [grid = m_grid, row, column](const QString &t) {
            grid->editorTextEdited(row, column, t);
        });
        edit->installEventFilter(const_cast<ItemDelegate *>(this));
        edit->setProperty("gridColumn", column);
        edit->setProperty("typingEdit", m_grid->typingEdit());
        keepOneLine(edit);
        Q_UNUSED(option)
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setEditText(index.data(Qt::EditRole).toString());
            // A key that opened the editor replaces the text, as in a line editor.
            combo->lineEdit()->selectAll();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            model->setData(index, combo->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *editor = qobject_cast<QWidget *>(watched);
            const bool codeEditor = watched->property("gridColumn").toInt() == ItemGrid::ColCode
                && qobject_cast<QLineEdit *>(watched);
            const bool lookupOpen = codeEditor && m_grid->lookupVisible();
            // Ctrl+Tab leaves the grid (Qt's way out of a widget that keeps Tab), with what
            // was typed kept; plain Tab still moves to the next cell.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && (key->modifiers() & Qt::ControlModifier)) {
                finish(editor);
                m_grid->leaveGrid(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            }
            // An edit begun by typing ends on an arrow key, which moves on to the next cell
            // as in a spreadsheet; one begun with F2 or a double click keeps the arrows for
            // the caret.
            const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
                || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
            const bool upDown = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
            if (arrow && watched->property("typingEdit").toBool() && qobject_cast<QLineEdit *>(watched)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !(upDown && lookupOpen)) {
                finish(editor);
                QKeyEvent move(QEvent::KeyPress, key->key(), Qt::NoModifier);
                QCoreApplication::sendEvent(m_grid, &move);
                return true;
            }
            if (!codeEditor) {
                // Enter finishes the line: on to the code of the next one.
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    auto *edit = qobject_cast<QWidget *>(watched);
                    emit const_cast<ItemDelegate *>(this)->commitData(edit);
                    emit const_cast<ItemDelegate *>(this)->closeEditor(edit, NoHint);
                    m_grid->nextLine();
                    return true;
                }
                return QStyledItemDelegate::eventFilter(watched, event);
            }
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (m_grid->lookupVisible() && m_grid->lookup()->rowCount() > 0) {
                    const int row = std::max(0, m_grid->lookup()->currentRow());
                    auto *edit = qobject_cast<QWidget *>(watched);
                    emit const_cast<ItemDelegate *>(this)->commitData(edit);
                    emit const_cast<ItemDelegate *>(this)->closeEditor(edit, NoHint);
                    m_grid->takeLookupRow(row);
                } else {
                    m_grid->hideLookup();
                }
                return true;
            case Qt::Key_Escape:
                // One Esc closes the list and puts the cell's text back.
                m_grid->hideLookup();
                break;
            case Qt::Key_Down:
                if (m_grid->lookupVisible()) {
                    m_grid->moveLookupSelection(1);
                    return true;
                }
                break;
            case Qt::Key_Up:
                if (m_grid->lookupVisible()) {
                    m_grid->moveLookupSelection(-1);
                    return true;
                }
                break;
            default:
                break;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    // Ends the edit keeping what was typed.
    void finish(QWidget *editor) const
    {
        emit const_cast<ItemDelegate *>(this)->commitData(editor);
        emit const_cast<ItemDelegate *>(this)->closeEditor(editor, NoHint);
    }

    ItemGrid *m_grid;
};

} // namespace

ItemGrid::ItemGrid(QWidget *parent) : QTableWidget(kLines, ColumnCount, parent)
{
    setObjectName(QStringLiteral("sgAdd"));
    setMouseTracking(true);
    setItemDelegate(new ItemDelegate(this));
    // Moving does not open an editor: arrows go from cell to cell, typing starts an edit.
    setEditTriggers(QAbstractItemView::DoubleClicked
                    | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(30);
    horizontalHeader()->setFixedHeight(30);
    QFont headerFont = horizontalHeader()->font();
    headerFont.setBold(true);
    headerFont.setPixelSize(13);
    horizontalHeader()->setFont(headerFont);
    QFont cellFont = font();
    cellFont.setPixelSize(15);
    setFont(cellFont);

    m_select = new QTableWidget(0, 6, viewport());
    m_select->setObjectName(QStringLiteral("sgSelect"));
    m_select->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_select->setSelectionMode(QAbstractItemView::SingleSelection);
    m_select->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_select->setToolTip(QStringLiteral("按ESC: 关闭"));
    m_select->verticalHeader()->setVisible(false);
    m_select->setFocusPolicy(Qt::NoFocus); // typing stays in the code cell
    m_select->setFixedHeight(300);
    m_select->hide();
    connect(m_select, &QTableWidget::cellClicked, this, [this](int row, int) { takeLookupRow(row); });

    m_pmCleanDetail = new QMenu(this);
    m_pmCleanDetail->setObjectName(QStringLiteral("pmCleanDetail"));
    QAction *clean = m_pmCleanDetail->addAction(QStringLiteral("清空全部明细"));
    clean->setObjectName(QStringLiteral("mniCleanSGAllInput"));
    connect(clean, &QAction::triggered, this, &ItemGrid::ClearItemGrid);

    connect(this, &QTableWidget::cellClicked, this, &ItemGrid::sgAddClickCell);
    // The lookup belongs to the code cell: it goes when the focus leaves the grid.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now && now != this && !isAncestorOf(now) && now->window() == window())
            hideLookup();
        const auto inGrid = [this](const QWidget *w) { return w && (w == this || isAncestorOf(w)); };
        if (inGrid(old) != inGrid(now) && currentRow() >= 0)
            update(model()->index(currentRow(), ColNo));
    });
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == ColNum || item->column() == ColPrice) {
            m_liveRow = -1;
            if (item->row() == currentRow())
                UpdateLineAmountAndTotal();
        }
    });
    InitGridColumns();
}

void ItemGrid::InitGridColumns()
{
    const bool blocked = blockSignals(true);
    setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("助记码"), QStringLiteral("收费项目"),
                               QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                               QStringLiteral("金额"), QStringLiteral("明细备注")});
    setColumnWidth(0, 50);
    setColumnWidth(1, 150);
    setColumnWidth(2, 150);
    for (int c = 3; c < columnCount(); ++c)
        setColumnWidth(c, 120);
    for (int r = 0; r < rowCount(); ++r)
        initRow(r);
    m_select->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("助记码"), QStringLiteral("收费项目"),
                                         QStringLiteral("单位"), QStringLiteral("单价"), QStringLiteral("明细备注")});
    m_select->setColumnWidth(0, 50);
    m_select->setColumnWidth(1, 150);
    m_select->setColumnWidth(2, 150);
    for (int c = 3; c < m_select->columnCount(); ++c)
        m_select->setColumnWidth(c, 120);
    blockSignals(blocked);
}

void ItemGrid::initRow(int r)
{
    for (int c = 0; c < columnCount(); ++c) {
        auto *item = new QTableWidgetItem;
        Qt::Alignment align = Qt::AlignCenter;
        if (c == ColPrice || c == ColAmount)
            align = Qt::AlignRight | Qt::AlignVCenter;
        item->setTextAlignment(align);
        if (c == ColNo) {
            item->setText(QString::number(r + 1));
            item->setFlags(Qt::ItemIsEnabled);
            item->setBackground(palette().window());
        } else if (c == ColAmount) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        setItem(r, c, item);
    }
}

void ItemGrid::setLineCount(int count)
{
    const int old = rowCount();
    if (count == old)
        return;
    const bool blocked = blockSignals(true);
    setRowCount(count);
    for (int r = old; r < count; ++r)
        initRow(r);
    blockSignals(blocked);
}

QString ItemGrid::cellText(int row, int column) const
{
    if (row == m_liveRow && column == m_liveColumn)
        return m_liveText;
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void ItemGrid::setCellText(int row, int column, const QString &text)
{
    if (QTableWidgetItem *it = item(row, column))
        it->setText(text);
}

QList<ReceiptLineDraft> ItemGrid::lines() const
{
    QList<ReceiptLineDraft> out;
    for (int r = 0; r < rowCount(); ++r) {
        out.append({cellText(r, ColCode), cellText(r, ColName), cellText(r, ColUnit), cellText(r, ColNum),
                    cellText(r, ColPrice), cellText(r, ColAmount), cellText(r, ColRemark)});
        ReceiptLineDraft &l = out.last();
        l.ChargeLine = chargeLine(r);
        // A line typed into counts even when its amount cannot be computed (a quantity of
        // "."): the save then refuses it by its number instead of leaving it out.
        l.given = !l.Code.trimmed().isEmpty() || !l.ProductName.trimmed().isEmpty() || !l.Num.trimmed().isEmpty()
            || !l.Price.trimmed().isEmpty();
    }
    return out;
}

qint64 ItemGrid::chargeLine(int row) const
{
    const QTableWidgetItem *it = item(row, ColNo);
    return it ? it->data(Qt::UserRole).toLongLong() : 0;
}

void ItemGrid::setChargeLine(int row, qint64 chargeLineId)
{
    QTableWidgetItem *it = item(row, ColNo);
    if (!it)
        return;
    const bool blocked = blockSignals(true);
    it->setData(Qt::UserRole, chargeLineId);
    // The line number tells the clerk which lines pay what the student owes.
    it->setBackground(chargeLineId != 0 ? QBrush(QColor(0xff, 0xec, 0xb3)) : palette().window());
    it->setToolTip(chargeLineId != 0 ? TranslateText(QStringLiteral("应收行")) : QString());
    blockSignals(blocked);
}

void ItemGrid::writeLine(int row, const ReceiptLineDraft &l)
{
    const QString values[] = {l.Code, l.ProductName, l.ProductUnit, l.Num, l.Price, l.SubTotal, l.Remark};
    for (int c = ColCode; c <= ColRemark; ++c)
        setCellText(row, c, values[c - 1]);
    setChargeLine(row, l.ChargeLine);
}

int ItemGrid::putLine(const ReceiptLineDraft &line)
{
    leaveEdit();
    hideLookup();
    int row = -1;
    for (int r = 0; r < rowCount() && row < 0 && line.ChargeLine != 0; ++r)
        if (chargeLine(r) == line.ChargeLine)
            row = r;
    for (int r = 0; r < rowCount() && row < 0; ++r) {
        bool empty = true;
        for (int c = ColCode; c <= ColRemark && empty; ++c)
            empty = cellText(r, c).trimmed().isEmpty();
        if (empty)
            row = r;
    }
    if (row < 0) {
        if (rowCount() >= ReceiptStore::kMaxReceiptLines)
            return -1;
        row = rowCount();
        setLineCount(row + 1);
    }
    m_liveRow = -1;
    const bool blocked = blockSignals(true);
    writeLine(row, line);
    blockSignals(blocked);
    updateLine(row);
    return row;
}

void ItemGrid::setLines(const QList<ReceiptLineDraft> &lines)
{
    ClearItemGrid();
    setCurrentCell(-1, -1);
    // Every stored line is shown: a correction stores what the grid holds.
    setLineCount(std::max<int>(kLines, int(lines.size())));
    const bool blocked = blockSignals(true);
    for (int r = 0; r < lines.size(); ++r)
        writeLine(r, lines.at(r));
    blockSignals(blocked);
    UpdateLineAmountAndTotal();
    setCurrentCell(0, ColCode);
}

void ItemGrid::ClearItemGrid()
{
    setCurrentCell(-1, -1); // ends an open edit before the cells are emptied
    m_liveRow = -1;
    setLineCount(kLines);
    const bool blocked = blockSignals(true);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = ColCode; c <= ColRemark; ++c)
            setCellText(r, c, QString());
        setChargeLine(r, 0);
    }
    blockSignals(blocked);
    UpdateLineAmountAndTotal();
    hideLookup();
    setCurrentCell(0, ColCode);
}

bool ItemGrid::UpdateLineAmountAndTotal()
{
    return updateLine(currentRow());
}

// Recomputes line `current` (none when -1) and the total.
bool ItemGrid::updateLine(int current)
{
    QList<GridLine> grid;
    for (int r = 0; r < rowCount(); ++r)
        grid.append({cellText(r, ColNum), cellText(r, ColPrice), cellText(r, ColAmount)});
    QString total;
    // Called while a key is being handled: a half-typed number leaves the amount as it
    // was, silently. A message box opened here would run a nested event loop inside the
    // editor's own key handling; the save checks every line and names the one at fault.
    if (!lirvane::UpdateLineAmountAndTotal(grid, current, &total))
        return false;
    if (current >= 0 && current < rowCount() && grid.at(current).amount != cellText(current, ColAmount)) {
        const bool blocked = blockSignals(true);
        setCellText(current, ColAmount, grid.at(current).amount);
        blockSignals(blocked);
    }
    // A price of "-" recomputes nothing and leaves the total as it was.
    if (!total.isEmpty() && total != m_total) {
        m_total = total;
        emit totalChanged(total);
    }
    return true;
}

void ItemGrid::editorTextEdited(int row, int column, const QString &text)
{
    if (column == ColCode) {
        FillProductGrid(text);
        showLookup();
        return;
    }
    if (column == ColNum || column == ColPrice) {
        if (row != m_liveRow || column != m_liveColumn)
            m_liveAmountBefore = cellText(row, ColAmount);
        m_liveRow = row;
        m_liveColumn = column;
        m_liveText = text;
        if (row == currentRow())
            UpdateLineAmountAndTotal();
    }
}

void ItemGrid::FillProductGrid(const QString &text)
{
    const QList<TProduct> products = Lists::FillProductGrid(text);
    m_select->setRowCount(int(products.size()));
    for (int i = 0; i < products.size(); ++i) {
        const TProduct &p = products.at(i);
        const QString values[] = {QString::number(i + 1), p.Code, p.ProductName, p.ProductUnit, p.Price, p.Remark};
        for (int c = 0; c < 6; ++c) {
            auto *it = new QTableWidgetItem(values[c]);
            it->setTextAlignment(Qt::AlignCenter);
            m_select->setItem(i, c, it);
        }
    }
    if (!products.isEmpty())
        m_select->setCurrentCell(0, 0);
}

void ItemGrid::showLookup(int top)
{
    if (top >= 0) {
        m_select->move(-2, top);
    } else if (!m_select->isVisible()) {
        // Below the current line, so the typed code stays in sight.
        const QRect cell = visualRect(currentIndex());
        m_select->move(-2, cell.isValid() ? cell.bottom() + 2 : 0);
    }
    m_select->setFixedWidth(std::min(980, viewport()->width() + 2));
    m_select->show();
    m_select->raise();
}

void ItemGrid::hideLookup() { m_select->hide(); }

bool ItemGrid::lookupVisible() const { return m_select->isVisible(); }

void ItemGrid::moveLookupSelection(int delta)
{
    const int n = m_select->rowCount();
    if (n == 0)
        return;
    const int row = std::clamp(m_select->currentRow() + delta, 0, n - 1);
    m_select->setCurrentCell(row, 0);
    m_select->scrollToItem(m_select->item(row, 0));
}

void ItemGrid::takeLookupRow(int lookupRow)
{
    if (lookupRow < 0 || lookupRow >= m_select->rowCount()) {
        hideLookup();
        return;
    }
    const int row = currentRow() < 0 ? 0 : currentRow();
    auto text = [this, lookupRow](int c) {
        const QTableWidgetItem *it = m_select->item(lookupRow, c);
        return it ? it->text() : QString();
    };
    const QString price = formatAmount(parseAmount(text(4)).value_or(0));
    m_liveRow = -1;
    const bool blocked = blockSignals(true);
    setCellText(row, ColCode, text(1));
    setCellText(row, ColName, text(2));
    setCellText(row, ColUnit, text(3));
    setCellText(row, ColNum, QStringLiteral("1"));
    setCellText(row, ColPrice, price);
    setCellText(row, ColAmount, price);
    setCellText(row, ColRemark, text(5));
    // Another item on the line: it pays no charge any more.
    setChargeLine(row, 0);
    blockSignals(blocked);
    hideLookup();
    UpdateLineAmountAndTotal();
    // On to the quantity, ready for typing.
    setFocus();
    setCurrentCell(row, ColNum);
    if (state() != QAbstractItemView::EditingState)
        edit(currentIndex());
}

void ItemGrid::nextLine()
{
    const int row = currentRow();
    if (row + 1 >= rowCount()) {
        if (row < 0 || rowCount() >= ReceiptStore::kMaxReceiptLines)
            return;
        setLineCount(rowCount() + 1);
    }
    setFocus();
    setCurrentCell(row + 1, ColCode);
    if (state() != QAbstractItemView::EditingState)
        edit(currentIndex());
}

void ItemGrid::sgAddClickCell(int row, int column)
{
    if (column == ColCode || column == ColName) {
        FillProductGrid(cellText(row, column));
        showLookup(FMouseY);
    } else {
        hideLookup();
    }
}

void ItemGrid::mouseMoveEvent(QMouseEvent *event)
{
    FMouseY = int(event->position().y()) + 20;
    QTableWidget::mouseMoveEvent(event);
}

void ItemGrid::mousePressEvent(QMouseEvent *event)
{
    FMouseY = int(event->position().y()) + 20;
    QTableWidget::mousePressEvent(event);
}

void ItemGrid::contextMenuEvent(QContextMenuEvent *event)
{
    m_pmCleanDetail->popup(event->globalPos());
}

bool ItemGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    m_typingEdit = trigger != EditKeyPressed && trigger != DoubleClicked && trigger != SelectedClicked;
    return QTableWidget::edit(index, trigger, event);
}

void ItemGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
    if (previous.row() != current.row()) {
        if (previous.isValid())
            update(model()->index(previous.row(), ColNo));
        if (current.isValid())
            update(model()->index(current.row(), ColNo));
    }
    if (current.column() != ColCode)
        hideLookup();
}

bool ItemGrid::holdsFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void ItemGrid::leaveEdit()
{
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void ItemGrid::leaveGrid(bool forward)
{
    leaveEdit();
    hideLookup();
    // Past the grid's own Tab handling, which would only move between cells.
    QWidget::focusNextPrevChild(forward);
}

void ItemGrid::goToCell(int row, int column)
{
    leaveEdit();
    if (row < 0 || row >= rowCount())
        return;
    setFocus(Qt::ShortcutFocusReason);
    setCurrentCell(row, column);
    scrollTo(currentIndex());
}

void ItemGrid::editCurrent()
{
    if (state() != EditingState && currentIndex().isValid())
        edit(currentIndex(), EditKeyPressed, nullptr);
}

void ItemGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && lookupVisible()) {
        hideLookup();
        return;
    }
    // Esc with nothing left to undo leaves the grid for the student; Ctrl+Tab leaves it
    // for the next field.
    if (event->key() == Qt::Key_Escape && state() != EditingState) {
        emit leaveRequested();
        return;
    }
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && (event->modifiers() & Qt::ControlModifier)) {
        leaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    // Enter on a cell not being edited opens it, as typing would.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
        && !lookupVisible() && currentIndex().isValid() && (currentIndex().flags() & Qt::ItemIsEditable)) {
        edit(currentIndex());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && lookupVisible()
        && currentColumn() == ColCode && m_select->rowCount() > 0) {
        takeLookupRow(std::max(0, m_select->currentRow()));
        return;
    }
    QTableWidget::keyPressEvent(event);
    // Enter belongs to the grid's own flow; it must not reach the page and store the receipt.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

void ItemGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A committed text has already reset m_liveRow (itemChanged); one still set here was
    // cancelled, and the cell keeps its old text.
    const int row = m_liveRow;
    m_liveRow = -1;
    QTableWidget::closeEditor(editor, hint);
    if (row < 0 || row >= rowCount())
        return;
    const bool blocked = blockSignals(true);
    setCellText(row, ColAmount, m_liveAmountBefore);
    blockSignals(blocked);
    updateLine(-1);
}

void ItemGrid::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    if (m_select->isVisible())
        m_select->setFixedWidth(std::min(980, viewport()->width() + 2));
}

} // namespace lirvane
