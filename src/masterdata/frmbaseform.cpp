#include "frmbaseform.h"

#include "messages.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace lirvane {

namespace {

QPushButton *button(QWidget *parent, const QString &text, const QString &name, const char *theme,
                    QStyle::StandardPixmap fallback)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), parent->style()->standardIcon(fallback)));
    b->setIconSize(QSize(20, 20));
    b->setMinimumSize(90, 30);
    return b;
}

} // namespace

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
    view->verticalHeader()->setDefaultSectionSize(30);
    view->horizontalHeader()->setFixedHeight(30);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view->horizontalHeader()->setHighlightSections(false);
    QFont bold = view->horizontalHeader()->font();
    bold.setBold(true);
    view->horizontalHeader()->setFont(bold);
    view->setStyleSheet(QStringLiteral("QTableView { selection-background-color: rgb(254, 220, 117); "
                                       "selection-color: black; }"));
    view->setSortingEnabled(true);
}

bool movedToRow(const QTableView *view, const QModelIndex &current)
{
    return current.isValid() && view->hasFocus()
        && view->selectionModel()->isRowSelected(current.row(), current.parent());
}

TfrmBaseForm::TfrmBaseForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBaseForm"));
    setWindowTitle(QStringLiteral("I'm Base Form"));
    setModal(false);
    setWindowFlags((windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)
                   & ~Qt::WindowContextHelpButtonHint);
    QFont f = font();
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    f.setPixelSize(13);
    setFont(f);

    grpCtrl = new QGroupBox(QStringLiteral("编辑"), this);
    grpCtrl->setObjectName(QStringLiteral("grpCtrl"));
    lblName = new QLabel(QStringLiteral("名称"), grpCtrl);
    lblName->setObjectName(QStringLiteral("lblName"));
    edtName = new QLineEdit(grpCtrl);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setFixedWidth(379);
    QFont nameFont = edtName->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(17);
    edtName->setFont(nameFont);
    lblName->setBuddy(edtName);
    lblMsg = new QLabel(QStringLiteral("提示"), grpCtrl);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));

    btnClean = button(grpCtrl, QStringLiteral("清空"), QStringLiteral("btnClean"), "edit-clear",
                      QStyle::SP_LineEditClearButton);
    btnDelete = button(grpCtrl, QStringLiteral("删除"), QStringLiteral("btnDelete"), "edit-delete",
                       QStyle::SP_TrashIcon);
    btnUpdate = button(grpCtrl, QStringLiteral("修改"), QStringLiteral("btnUpdate"), "document-save",
                       QStyle::SP_DialogSaveButton);
    btnAdd = button(grpCtrl, QStringLiteral("增加"), QStringLiteral("btnAdd"), "list-add",
                    QStyle::SP_FileDialogNewFolder);
    btnDelete->setEnabled(false);
    btnUpdate->setEnabled(false);
    btnAdd->setDefault(true);
    // Enter in a box always adds; a button takes Enter only while it has the focus.
    for (QPushButton *b : {btnClean, btnDelete, btnUpdate})
        b->setAutoDefault(true);

    editGrid = new QGridLayout;
    editGrid->setHorizontalSpacing(8);
    editGrid->setVerticalSpacing(8);
    editGrid->addWidget(lblName, 0, 0, Qt::AlignRight);
    editGrid->addWidget(edtName, 0, 1, Qt::AlignLeft);
    editGrid->setColumnStretch(editGrid->columnCount(), 1);

    buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btnClean);
    buttonRow->addWidget(btnDelete);
    buttonRow->addWidget(btnUpdate);
    buttonRow->addWidget(btnAdd);
    buttonRow->addStretch(1);

    auto *ctrl = new QVBoxLayout(grpCtrl);
    ctrl->addLayout(editGrid);
    ctrl->addWidget(lblMsg);
    ctrl->addLayout(buttonRow);
    ctrl->addStretch(1);
    grpCtrl->setMinimumHeight(139);

    gbList = new QGroupBox(QStringLiteral("记录总数: 0"), this);
    gbList->setObjectName(QStringLiteral("gbList"));
    sgList = new QTableView(gbList);
    sgList->setObjectName(QStringLiteral("sgList"));
    setUpListView(sgList);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSortRole(Qt::UserRole + 1);
    m_proxy->setSortLocaleAware(true);
    sgList->setModel(m_proxy);
    auto *listLayout = new QVBoxLayout(gbList);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->addWidget(sgList);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(4);
    layout->addWidget(grpCtrl);
    layout->addWidget(gbList, 1);
    resize(827, 552);

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClean, &QPushButton::clicked, this, [this] { btnCleanClick(); });
    connect(sgList, &QTableView::clicked, this, [this](const QModelIndex &index) { sgListClick(index.row()); });

    tmrAutoHideMsg = new QTimer(this);
    tmrAutoHideMsg->setObjectName(QStringLiteral("tmrAutoHideMsg"));
    tmrAutoHideMsg->setInterval(1000);
    connect(tmrAutoHideMsg, &QTimer::timeout, this, &TfrmBaseForm::tmrAutoHideMsgTimer);
    tmrAutoHideMsg->start();
}

void TfrmBaseForm::setListModel(QAbstractItemModel *model)
{
    m_proxy->setSourceModel(model);
    // Moving through the list with the keyboard picks rows as a click does.
    connect(sgList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (movedToRow(sgList, current))
                    sgListClick(current.row());
            });
}

void TfrmBaseForm::FormCreate()
{
    m_tr = Language::Translator(Language::CurrentLanguageName());
    TranslateForm(this);
}

QString TfrmBaseForm::message() const
{
    return lblMsg->text();
}

void TfrmBaseForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnOwnerOnce(this, event);
    FormShow();
}

void TfrmBaseForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmBaseForm::tmrAutoHideMsgTimer()
{
    if (--m_tag <= 0) {
        lblMsg->setText(tr(QStringLiteral("提示")));
        m_tag = 5;
    }
}

void TfrmBaseForm::showMessage(const QString &text)
{
    m_tag = 5;
    lblMsg->setText(tr(text));
}

void TfrmBaseForm::showOutcome(bool ok, const QString &success, const QString &failure, const QString &reason)
{
    if (ok) {
        showMessage(success);
        return;
    }
    m_tag = 5;
    // A reason may carry a value ("单价“x”不是数字。"); the language file's patterns translate it.
    lblMsg->setText(reason.isEmpty() ? tr(failure) : tr(failure) + QLatin1Char(' ') + TranslateText(reason));
}

void TfrmBaseForm::setRecordCount(int count)
{
    gbList->setTitle(tr(QStringLiteral("记录总数: %1")).arg(count));
}

void TfrmBaseForm::setPicked(bool picked)
{
    btnUpdate->setEnabled(picked);
    btnDelete->setEnabled(picked);
}

bool TfrmBaseForm::confirmDelete(const QString &what)
{
    return AskYesNo(QStringLiteral("确定要删除“%1”吗？").arg(what));
}

int TfrmBaseForm::sourceRow(int shownRow) const
{
    return m_proxy->mapToSource(m_proxy->index(shownRow, 0)).row();
}

} // namespace lirvane
