/*
 * Builds the shared shape of the name-list windows on top of TListWindow: a bold name box, a
 * message line and the four edit buttons in grpCtrl, with the list shown through a sorting proxy.
 * Subclasses pass their model to setListModel and translate clicked rows with sourceRow, so
 * sorting never changes which record is picked.
 */
#include "frmbaseform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace lirvane {

TfrmBaseForm::TfrmBaseForm(QWidget *parent) : TListWindow(parent)
{
    setObjectName(QStringLiteral("frmBaseForm"));
    setWindowTitle(QStringLiteral("I'm Base Form"));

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
    makeMessageLine(QStringLiteral("提示"), QStringLiteral("提示"));

    // makeEditButtons creates btnClean, btnDelete, btnUpdate and btnAdd, which are used below. The
    // argument is passed as given.
    makeEditButtons(90);
    // Enter in a box always adds; a button takes Enter only while it has the focus.
    for (QPushButton *b : {btnClean, btnDelete, btnUpdate})
        b->setAutoDefault(true);

    editGrid = new QGridLayout;
    editGrid->setHorizontalSpacing(8);
    editGrid->setVerticalSpacing(8);
    editGrid->addWidget(lblName, 0, 0, Qt::AlignRight);
    editGrid->addWidget(edtName, 0, 1, Qt::AlignLeft);
    // columnCount() is 2 here, so the stretch goes into an empty third column and keeps the label
    // and box packed to the left.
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

    makeList(QStringLiteral("gbList"));
    m_proxy = new QSortFilterProxyModel(this);
    // Sorting compares the data under Qt::UserRole + 1, not the shown text, and compares strings
    // locale-aware.
    m_proxy->setSortRole(Qt::UserRole + 1);
    m_proxy->setSortLocaleAware(true);
    sgList->setModel(m_proxy);
    layOutWindow(827, 552);
}

void TfrmBaseForm::setListModel(QAbstractItemModel *model)
{
    // The view always shows the proxy; only the proxy's source model changes.
    m_proxy->setSourceModel(model);
    pickRowsWithKeys();
}

int TfrmBaseForm::sourceRow(int shownRow) const
{
    // A row outside the proxy gives an invalid index, so the result is -1, which callers test for.
    return m_proxy->mapToSource(m_proxy->index(shownRow, 0)).row();
}

} // namespace lirvane
