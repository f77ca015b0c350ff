#pragma once

#include "receipts.h"

#include <QTableWidget>

class QMenu;

namespace lirvane {

// The item grid `sgAdd` of the entry page with its charge-item lookup `sgSelect`.
// A clerk writes a whole receipt with the keyboard: a code typed in column 1 lists the
// matching items, Up/Down pick one, Enter takes it with quantity 1 and moves on to the
// quantity; amounts and the total follow every key in the quantity and price columns.
class ItemGrid : public QTableWidget
{
    Q_OBJECT

public:
    enum Column { ColNo, ColCode, ColName, ColUnit, ColNum, ColPrice, ColAmount, ColRemark, ColumnCount };
    // Lines an empty grid offers; it grows for a longer receipt (up to the core's
    // ReceiptStore::kMaxReceiptLines when typing, and to every line of a loaded one).
    static constexpr int kLines = 30;

    explicit ItemGrid(QWidget *parent = nullptr);

    void InitGridColumns();
    QTableWidget *lookup() const { return m_select; }

    // Every line of the grid, empty ones too, each with the charge line it pays.
    QList<ReceiptLineDraft> lines() const;
    // Shows every line given, growing the grid beyond kLines where needed.
    void setLines(const QList<ReceiptLineDraft> &lines);
    void ClearItemGrid();

    // The charge line (tb_ChargeLine.ID) grid line `row` pays; 0 for none.
    qint64 chargeLine(int row) const;
    void setChargeLine(int row, qint64 chargeLineId);
    // Puts `line` on the grid line that already pays its charge line, else on the first
    // empty one (the grid grows when none is left); the row, or -1 when the grid is full.
    int putLine(const ReceiptLineDraft &line);

    // Recomputes the current line and the total; false, with nothing changed and nothing
    // shown, while a cell is not (yet) a number: the save names such a line.
    bool UpdateLineAmountAndTotal();
    QString total() const { return m_total; }

    // Lookup handling, public for the keyboard flow of the editors.
    void FillProductGrid(const QString &text);
    void showLookup(int top = -1);
    void hideLookup();
    bool lookupVisible() const;
    void takeLookupRow(int lookupRow);
    void moveLookupSelection(int delta);
    void editorTextEdited(int row, int column, const QString &text);
    // Moves to the code cell of the next line, ready for typing.
    void nextLine();

    // Keyboard ways in and out: an open edit is committed first.
    void goToCell(int row, int column);
    void leaveGrid(bool forward);
    void leaveEdit();
    // F2: edits the current cell with the caret (arrows then stay in the text).
    void editCurrent();
    // Whether the editor being opened was opened by typing (arrows end it) or with F2 or
    // a double click (arrows move the caret).
    bool typingEdit() const { return m_typingEdit; }
    // The focus is on the grid or in one of its cell editors.
    bool holdsFocus() const;

signals:
    void totalChanged(const QString &total);
    // Esc with no edit open and no lookup shown: the clerk leaves the grid.
    void leaveRequested();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    using QTableWidget::edit;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // An edit ended without being committed (Esc) puts back the amount and total that
    // the typed text had changed.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void initRow(int row);
    void writeLine(int row, const ReceiptLineDraft &line);
    void setLineCount(int count);
    bool updateLine(int row);
    void sgAddClickCell(int row, int column);
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);

    QTableWidget *m_select = nullptr;
    QMenu *m_pmCleanDetail = nullptr;
    int FMouseY = 0;
    QString m_total = QStringLiteral("0.00");
    // The text of the cell being edited, not yet committed to the grid.
    int m_liveRow = -1;
    int m_liveColumn = -1;
    QString m_liveText;
    // The line's amount before that text was typed.
    QString m_liveAmountBefore;
    bool m_typingEdit = true;
};

} // namespace lirvane
