/*
 * Shows each translation key beside its custom text in a three-column grid and writes every edit
 * of the third column back through Language::WriteTranslation as soon as the cell changes.
 * btnRefreshClick fills the grid from LoadTranslationKeys and LoadTranslationValues, pairing them
 * by position. While m_filling is set, cellChanged does not write, so filling and recolouring stay
 * out of the file. Enter moves to the next row's custom text through moveToNextLine.
 * NextLineDelegate catches it inside an open editor and the dialog's eventFilter catches it on the
 * grid itself. A double click on the number or key column copies the key into the custom text,
 * which then reaches the file by the same cellChanged path.
 */
#include "frmtranslate.h"

#include "language.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// Enter in a custom text ends its edit and goes on to the next line's custom text, so a
// whole language is written without the mouse.
class NextLineDelegate : public QStyledItemDelegate
{
public:
    // Parented to the table, so the delegate lives as long as the grid whose rows Enter walks
    // through.
    explicit NextLineDelegate(QTableWidget *table) : QStyledItemDelegate(table), m_table(table) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only editors that are line edits get keepOneLine; any other editor type is returned as
        // the base created it.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            keepOneLine(edit);
        return editor;
    }

protected:
    // Returning true for Enter keeps the base filter from handling the same key a second time;
    // every other event goes to the base.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto *editor = qobject_cast<QWidget *>(watched);
                // The commit comes before the close, so the text reaches the item, and through
                // cellChanged the file, before the editor goes away and the row changes.
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                moveToNextLine(m_table);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

private:
    QTableWidget *m_table;
};

} // namespace

void moveToNextLine(QTableWidget *table)
{
    // With no current row, currentRow() is -1, so this goes to row 0; on the last row nothing
    // happens and Enter only ends the edit.
    const int row = table->currentRow() + 1;
    if (row >= table->rowCount())
        return;
    // Focus goes back to the grid because the editor that held it has just closed.
    table->setFocus();
    // Column 2 is the custom text. CurrentChanged is among the edit triggers, so making the cell
    // current normally opens its editor already.
    table->setCurrentCell(row, 2);
    table->edit(table->currentIndex()); // focuses the editor when one is open already
}

TfrmTranslate::TfrmTranslate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTranslate"));
    setWindowTitle(QStringLiteral("自定义文字"));
    setModal(false);

    auto *lbl1 = new QLabel(QStringLiteral("1、双击【默认文字】列的文本时，可恢复默认文字\r\n"
                                           "2、当【默认文字】和【自定义文字】不相同时显示红色字体\r\n"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    auto *btnRefresh = new QPushButton(QStringLiteral("刷新数据"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmTranslate::btnRefreshClick);

    sg = new QTableWidget(0, 3, this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("默认文字"), QStringLiteral("自定义文字")});
    sg->setColumnWidth(0, 60);
    sg->setColumnWidth(1, 300);
    sg->setColumnWidth(2, 300);
    sg->verticalHeader()->setVisible(false);
    sg->verticalHeader()->setDefaultSectionSize(30);
    // Any typed key starts an edit, and CurrentChanged lets moveToNextLine open the next row's
    // editor by moving the current cell.
    sg->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The delegate handles Enter inside an open editor, and the filter on the grid handles Enter
    // when no editor is open.
    sg->setItemDelegate(new NextLineDelegate(sg));
    sg->installEventFilter(this);
    connect(sg, &QTableWidget::cellChanged, this, &TfrmTranslate::sgEditCellDone);
    connect(sg, &QTableWidget::cellDoubleClicked, this, &TfrmTranslate::sgDblClickCell);

    auto *top = new QHBoxLayout;
    top->addWidget(lbl1, 1);
    top->addWidget(btnRefresh, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sg);
    resize(720, 520);
    TranslateForm(this);
    btnRefreshClick();
}

bool TfrmTranslate::eventFilter(QObject *watched, QEvent *event)
{
    // Without this, Enter on the grid would get the view's default handling instead of going down
    // to the next custom text.
    if (watched == sg && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            moveToNextLine(sg);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmTranslate::btnRefreshClick()
{
    // Each setItem and setForeground below emits cellChanged; the flag makes sgEditCellDone ignore
    // them all until the fill ends.
    m_filling = true;
    // A failed load becomes an empty list, so a failed key load leaves an empty grid.
    const QStringList keys = Language::LoadTranslationKeys().value_or(QStringList());
    const QStringList values = Language::LoadTranslationValues().value_or(QStringList());
    // Rows follow the keys: values beyond the key count are dropped, and a key with no value gets
    // an empty custom text.
    sg->setRowCount(int(keys.size()));
    for (int i = 0; i < keys.size(); ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        // The number is neither selectable nor editable, and the key below is selectable but not
        // editable, so column 2 is the only column that can be edited.
        number->setFlags(Qt::ItemIsEnabled);
        number->setTextAlignment(Qt::AlignCenter);
        auto *key = new QTableWidgetItem(keys.at(i));
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        key->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto *value = new QTableWidgetItem(i < values.size() ? values.at(i) : QString());
        value->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        sg->setItem(i, 0, number);
        sg->setItem(i, 1, key);
        sg->setItem(i, 2, value);
        colourRow(i);
    }
    m_filling = false;
}

void TfrmTranslate::colourRow(int row)
{
    QTableWidgetItem *key = sg->item(row, 1);
    QTableWidgetItem *value = sg->item(row, 2);
    // Rows still missing either item are skipped.
    if (!key || !value)
        return;
    // For example, a key "保存" with a custom text "Save" shows both cells in red, while a custom
    // text equal to its key gets the default colour back.
    const QBrush brush = key->text() != value->text() ? QBrush(Qt::red) : QBrush();
    key->setForeground(brush);
    value->setForeground(brush);
}

void TfrmTranslate::sgEditCellDone(int row, int column)
{
    // Filling, recolouring and any column other than the custom text are ignored.
    if (m_filling || column != 2)
        return;
    Language::WriteTranslation(QStringLiteral("Translations"), sg->item(row, 1)->text(),
                               sg->item(row, 2)->text());
    // setForeground emits cellChanged again for both cells, so the flag stops that from writing
    // the same text a second time.
    m_filling = true;
    colourRow(row);
    m_filling = false;
}

void TfrmTranslate::sgDblClickCell(int row, int column)
{
    // A double click on the custom text column opens its editor through the DoubleClicked trigger;
    // only the number and key columns restore the default.
    if (column > 1)
        return;
    sg->item(row, 2)->setText(sg->item(row, 1)->text()); // written through cellChanged
}

} // namespace lirvane
