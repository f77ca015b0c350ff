#pragma once

#include "language.h"
#include "messageline.h"

#include <QDialog>
#include <QStyle>

class QGroupBox;
class QModelIndex;
class QPushButton;
class QTableView;

namespace lirvane {

// What every master-data list window has: an edit area "编辑" with the buttons 清空, 删除,
// 修改, 增加 (the default) and a message line, and the list below, sortable by a header
// click, whose rows are picked by a click or the arrow keys. Esc hides the window; it is
// created once and every showing reloads it. A window builds its parts in its own order
// (the order is the Tab order), then calls FormCreate(), which translates.
class TListWindow : public QDialog
{
    Q_OBJECT

public:
    QTableView *list() const { return sgList; }
    QString message() const;
    // One tick of the message timer; the timer calls it every second.
    void tmrAutoHideMsgTimer() { lblMsg->tick(); }

    // Shared by every list window, the user window included.
    // Asks "确定要删除“<what>”吗？"; true when the clerk answers Yes.
    static bool confirmDelete(const QString &what);
    // The message for 修改 or 删除 with no row picked.
    static QString nothingPicked() { return QStringLiteral("提示: 请先在列表中选择一行！"); }

    // A button of the edit area: a theme icon (or the style's `fallback`) and room for its text.
    static QPushButton *makeButton(QWidget *parent, const QString &text, const QString &name, const char *theme,
                                   QStyle::StandardPixmap fallback, int minimumWidth);

    virtual void FormShow() {}
    virtual void btnAddClick() {}
    virtual void btnUpdateClick() {}
    virtual void btnDeleteClick() {}
    virtual void btnCleanClick() {}
    // The row of the list (as shown) becomes the current row.
    virtual void sgListClick(int row) { Q_UNUSED(row) }

protected:
    // Also makes the edit area grpCtrl, empty.
    explicit TListWindow(QWidget *parent);

    void FormCreate();
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // 清空, 删除, 修改 and 增加 in grpCtrl, wired to the handlers; 修改 and 删除 wait for a pick.
    void makeEditButtons(int minimumWidth);
    void makeMessageLine(const QString &text, const QString &resting,
                         MessageCountdown::Start start = MessageCountdown::Start::Now);
    // The list in a group box titled "记录总数: 0"; a click picks a row.
    void makeList(const QString &groupName);
    // Once the list has its model: moving through it with the keys picks rows as a click does.
    void pickRowsWithKeys();
    // grpCtrl above the list, which takes the height the window gains.
    void layOutWindow(int width, int height);

    // Shows a built-in message text (translated) for five ticks.
    void showMessage(const QString &text);
    // The outcome of an action: "提示: <what>成功！" or the failure with its reason.
    void showOutcome(bool ok, const QString &success, const QString &failure, const QString &reason);
    // The list's title, "记录总数: %1" or another caption with one number.
    void setRecordCount(int count, const QString &caption = QStringLiteral("记录总数: %1"));
    // 修改 and 删除 act on the row the fields show: enabled while a row is picked, disabled
    // once the fields no longer show one (清空, after a write, after deleting).
    void setPicked(bool picked);
    QString tr(const QString &text) const { return m_tr.translate(text); }

    QGroupBox *grpCtrl = nullptr;
    MessageLine *lblMsg = nullptr;
    QPushButton *btnClean = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnAdd = nullptr;
    QGroupBox *gbList = nullptr;
    QTableView *sgList = nullptr;
    Language::Translator m_tr{QString()};
};

// Styling shared by the list windows: the selection colour, bold headers, 30-pixel rows.
void setUpListView(QTableView *view);
// Whether a change of the view's current row is the clerk moving to a row with the keys.
// A list that merely receives the focus (a Tab, or the focus leaving a button that was
// just disabled) gets a current row without selecting it; that picks nothing.
bool movedToRow(const QTableView *view, const QModelIndex &current);

} // namespace lirvane
