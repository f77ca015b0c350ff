/*
 * Builds the parts every master-data list window shares and the behaviour behind them. A derived
 * window calls the make* helpers in its Tab order, then pickRowsWithKeys once the list has a
 * model, then layOutWindow and FormCreate. The buttons and list clicks call back into the virtual
 * handlers. showEvent runs FormShow on every showing and Esc only hides, so one window object is
 * reused. Messages reach lblMsg after translation through m_tr.
 */
#include "listwindow.h"

#include "messages.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lirvane {

void setUpListView(QTableView *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the buttons, so a picked row can be changed or deleted
    // without the mouse; the arrow keys move within it.
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->verticalHeader()->setVisible(false);
    // Rows of one height let the view place many thousands of rows without measuring them.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Thirty pixels matches the header height set next and the buttons' minimum height from
    // makeButton.
    view->verticalHeader()->setDefaultSectionSize(30);
    view->horizontalHeader()->setFixedHeight(30);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setSortIndicatorShown(true);
    // A header starts with section 0 as its sort indicator; clearing it before sorting is enabled
    // keeps enabling from sorting by the first column, so rows first appear in the model's order.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->horizontalHeader()->setHighlightSections(false);
    QFont bold = view->horizontalHeader()->font();
    bold.setBold(true);
    view->horizontalHeader()->setFont(bold);
    view->setStyleSheet(QStringLiteral("QTableView { selection-background-color: rgb(254, 220, 117); "
                                       "selection-color: black; }"));
    // Enabled last, after the indicator is cleared.
    view->setSortingEnabled(true);
}

bool movedToRow(const QTableView *view, const QModelIndex &current)
{
    // Focus and selection are both required; a row reached only by the focus arriving is current
    // but not selected, so it returns false.
    return current.isValid() && view->hasFocus()
        && view->selectionModel()->isRowSelected(current.row(), current.parent());
}

TListWindow::TListWindow(QWidget *parent) : QDialog(parent)
{
    // Modeless, so the clerk can keep other windows in use while a list stays open.
    setModal(false);
    setWindowFlags((windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
                   & ~Qt::WindowContextHelpButtonHint);
    QFont f = font();
    // Tahoma comes first, with the widget's existing family as the fallback where Tahoma is
    // missing.
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    f.setPixelSize(13);
    setFont(f);

    // grpCtrl exists from construction so the make* helpers can put buttons and the message line
    // into it before layOutWindow places it.
    grpCtrl = new QGroupBox(QStringLiteral("编辑"), this);
    grpCtrl->setObjectName(QStringLiteral("grpCtrl"));
}

QPushButton *TListWindow::makeButton(QWidget *parent, const QString &text, const QString &name, const char *theme,
                                     QStyle::StandardPixmap fallback, int minimumWidth)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // QIcon::fromTheme returns the style's standard icon when the theme has no icon of that name.
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), parent->style()->standardIcon(fallback)));
    b->setIconSize(QSize(20, 20));
    // The 30-pixel height matches the list rows; the width is the caller's so longer translated
    // texts fit.
    b->setMinimumSize(minimumWidth, 30);
    return b;
}

void TListWindow::makeEditButtons(int minimumWidth)
{
    btnClean = makeButton(grpCtrl, QStringLiteral("清空"), QStringLiteral("btnClean"), "edit-clear",
                          QStyle::SP_LineEditClearButton, minimumWidth);
    btnDelete = makeButton(grpCtrl, QStringLiteral("删除"), QStringLiteral("btnDelete"), "edit-delete",
                           QStyle::SP_TrashIcon, minimumWidth);
    btnUpdate = makeButton(grpCtrl, QStringLiteral("修改"), QStringLiteral("btnUpdate"), "document-save",
                           QStyle::SP_DialogSaveButton, minimumWidth);
    btnAdd = makeButton(grpCtrl, QStringLiteral("增加"), QStringLiteral("btnAdd"), "list-add",
                        QStyle::SP_FileDialogNewFolder, minimumWidth);
    // Disabled until setPicked(true), so 修改 and 删除 never act without a row shown in the fields.
    btnDelete->setEnabled(false);
    btnUpdate->setEnabled(false);
    // The default button, so Enter in an edit field adds.
    btnAdd->setDefault(true);
    // Each lambda calls the virtual handler, so a derived window's override runs; the connections
    // end with this window.
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClean, &QPushButton::clicked, this, [this] { btnCleanClick(); });
}

void TListWindow::makeMessageLine(const QString &text, const QString &resting, MessageCountdown::Start start)
{
    // The message line gets the window's translator as a function, so it translates its own texts
    // in the current language.
    lblMsg = new MessageLine(text, resting, [this](const QString &t) { return tr(t); }, grpCtrl, start);
}

void TListWindow::makeList(const QString &groupName)
{
    // setRecordCount replaces this title once the list is loaded.
    gbList = new QGroupBox(QStringLiteral("记录总数: 0"), this);
    gbList->setObjectName(groupName);
    sgList = new QTableView(gbList);
    sgList->setObjectName(QStringLiteral("sgList"));
    setUpListView(sgList);
    auto *listLayout = new QVBoxLayout(gbList);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->addWidget(sgList);
    // index.row() is the row as the view shows it, after any header sort.
    connect(sgList, &QTableView::clicked, this, [this](const QModelIndex &index) { sgListClick(index.row()); });
}

void TListWindow::pickRowsWithKeys()
{
    // Must run after setModel, because setting a model gives the view a new selection model and a
    // connection to the old one would never fire.
    connect(sgList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (movedToRow(sgList, current))
                    sgListClick(current.row());
            });
}

void TListWindow::layOutWindow(int width, int height)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    layout->addWidget(grpCtrl);
    // Stretch 1 on the list only, so grpCtrl keeps its height when the window grows.
    layout->addWidget(gbList, 1);
    resize(width, height);
}

void TListWindow::FormCreate()
{
    // The translator is built when the window is finished, from the language chosen at that
    // moment.
    m_tr = Language::Translator(Language::CurrentLanguageName());
    // Translates the texts of the widgets built so far, so it must come after every part is made.
    TranslateForm(this);
}

QString TListWindow::message() const
{
    return lblMsg->text();
}

void TListWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base showEvent runs first, then positioning, then FormShow reloads the data on every
    // showing.
    centreOnOwnerOnce(this, event);
    FormShow();
}

void TListWindow::keyPressEvent(QKeyEvent *event)
{
    // Handled before QDialog sees the key, so Esc only hides and the window stays for its next
    // showing.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TListWindow::showMessage(const QString &text)
{
    lblMsg->say(tr(text));
}

void TListWindow::showOutcome(bool ok, const QString &success, const QString &failure, const QString &reason)
{
    if (ok) {
        showMessage(success);
        return;
    }
    // A reason may carry a value ("单价“x”不是数字。"); the language file's patterns translate it.
    lblMsg->say(reason.isEmpty() ? tr(failure) : tr(failure) + QLatin1Char(' ') + TranslateText(reason));
}

void TListWindow::setRecordCount(int count, const QString &caption)
{
    // The caption is translated first and then filled, so a translated caption must keep its %1;
    // for example a count of 12 gives "记录总数: 12".
    gbList->setTitle(tr(caption).arg(count));
}

void TListWindow::setPicked(bool picked)
{
    // Both buttons follow one flag, so they are always enabled or disabled together.
    btnUpdate->setEnabled(picked);
    btnDelete->setEnabled(picked);
}

bool TListWindow::confirmDelete(const QString &what)
{
    // Static so a window that is not a TListWindow can use it too, as the header says of the user
    // window.
    return AskYesNo(QStringLiteral("确定要删除“%1”吗？").arg(what));
}

} // namespace lirvane
