#pragma once

#include "language.h"

#include <QDialog>

class QAbstractItemModel;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

namespace lirvane {

// The list window shared by the catalogues and the charge items: an edit area with a
// name box and the buttons 清空, 删除, 修改, 增加 (the default), a message label that
// returns to "提示" five ticks after the last message, and the list below, sortable by a
// header click. Esc hides the window; it is created once and every showing reloads the
// list. A subclass writes its headers, then calls FormCreate(), which translates.
class TfrmBaseForm : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmBaseForm(QWidget *parent = nullptr);

    QTableView *list() const { return sgList; }
    QString message() const;
    // One tick of the message timer; the timer calls it every second.
    void tmrAutoHideMsgTimer();

    // Shared by every list window, the student and user windows included.
    // Asks "确定要删除“<what>”吗？"; true when the clerk answers Yes.
    static bool confirmDelete(const QString &what);
    // The message for 修改 or 删除 with no row picked.
    static QString nothingPicked() { return QStringLiteral("提示: 请先在列表中选择一行！"); }

    virtual void FormShow() {}
    virtual void btnAddClick() {}
    virtual void btnUpdateClick() {}
    virtual void btnDeleteClick() {}
    virtual void btnCleanClick() {}
    // The row of the list (as shown) becomes the current row.
    virtual void sgListClick(int row) { Q_UNUSED(row) }

protected:
    void FormCreate();
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Shows a built-in message text (translated) for five ticks.
    void showMessage(const QString &text);
    // The outcome of an action: "提示: <what>成功！" or the failure with its reason.
    void showOutcome(bool ok, const QString &success, const QString &failure, const QString &reason);
    void setRecordCount(int count);
    // 修改 and 删除 act on the row the fields show: enabled while a row is picked, disabled
    // once the fields no longer show one (清空, after a write, after deleting).
    void setPicked(bool picked);
    QString tr(const QString &text) const { return m_tr.translate(text); }
    // The list's row (in the model) of a row as shown.
    int sourceRow(int shownRow) const;
    void setListModel(QAbstractItemModel *model);

    QGroupBox *grpCtrl = nullptr;
    QGridLayout *editGrid = nullptr; // row 0: lblName, edtName
    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QLabel *lblMsg = nullptr;
    QHBoxLayout *buttonRow = nullptr;
    QPushButton *btnClean = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnAdd = nullptr;
    QGroupBox *gbList = nullptr;
    QTableView *sgList = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTimer *tmrAutoHideMsg = nullptr;
    int m_tag = 5;
    Language::Translator m_tr{QString()};
};

// Styling shared by the list windows: the selection colour, bold headers, 30-pixel rows.
void setUpListView(QTableView *view);
// Whether a change of the view's current row is the clerk moving to a row with the keys.
// A list that merely receives the focus (a Tab, or the focus leaving a button that was
// just disabled) gets a current row without selecting it; that picks nothing.
bool movedToRow(const QTableView *view, const QModelIndex &current);

} // namespace lirvane
