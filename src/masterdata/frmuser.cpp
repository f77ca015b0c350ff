/*
 * Manages login accounts: an edit box on top with name, real name, passwords, status and
 * permission, and the list of existing accounts below, backed by UserListModel. Picking a row
 * copies the account into the F* fields and the edit controls, then asks Users::RightsOn which
 * controls the current user may use on it. Add, change and delete pass the input to Users, show
 * the message of the returned Outcome, move focus to the field it names and, on success, reload
 * the list and reset the form. FID marks the picked account and is emptied by reset. Each time the
 * dialog is shown, the list is reloaded.
 */
#include "frmuser.h"

#include "frmbaseform.h"
#include "messageline.h"
#include "records.h"
#include "translateform.h"
#include "userlistmodel.h"
#include "users.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace lirvane {

namespace {

// The role hint shown at the right of the edit box, with CR-LF line breaks.
const QString kHint = QStringLiteral(
    "用户帐号管理提示:\r\n\r\n1、admin（最高级管理员）\r\n     可以管理所有的用户帐号\r\n\r\n2、普通管理员\r\n"
    "     可以管理除 admin 外的用户帐号\r\n\r\n3、普通用户\r\n     只能管理自己的帐号");

QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// With `password` set, the box hides what is typed.
QLineEdit *edit(const QString &name, QWidget *parent, bool password = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// A uniform button that never becomes the default just by having focus.
QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFixedHeight(25);
    b->setMinimumWidth(80);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// m_tr translates into the interface language current when the dialog is built; the combos, the
// message line and the list model all use it.
TfrmUser::TfrmUser(QWidget *parent) : QDialog(parent), m_tr(Language::CurrentLanguageName())
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("用户管理"));
    setModal(false);
    setWindowFlags((windowFlags() | Qt::WindowMinimizeButtonHint) & ~Qt::WindowContextHelpButtonHint);

    gbCtrl = new QGroupBox(QStringLiteral("编辑"), this);
    gbCtrl->setObjectName(QStringLiteral("gbCtrl"));
    gbCtrl->setFixedHeight(208);

    auto *lblName = label(QStringLiteral("用户名"), QStringLiteral("lblName"), gbCtrl);
    auto *lbl2 = label(QStringLiteral("新密码"), QStringLiteral("lbl2"), gbCtrl);
    auto *lbl5 = label(QStringLiteral("状态"), QStringLiteral("lbl5"), gbCtrl);
    auto *lbl1 = label(QStringLiteral("真实姓名"), QStringLiteral("lbl1"), gbCtrl);
    auto *lbl3 = label(QStringLiteral("确认密码"), QStringLiteral("lbl3"), gbCtrl);
    auto *lbl4 = label(QStringLiteral("用户权限"), QStringLiteral("lbl4"), gbCtrl);
    edtUserName = edit(QStringLiteral("edtUserName"), gbCtrl);
    edtRealName = edit(QStringLiteral("edtRealName"), gbCtrl);
    edtPWD = edit(QStringLiteral("edtPWD"), gbCtrl, true);
    edtConfPWD = edit(QStringLiteral("edtConfPWD"), gbCtrl, true);
    cbStatus = new QComboBox(gbCtrl);
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    // The items show the interface language and carry the stored words.
    for (const QString &v : {statusValid(), statusInvalid()})
        cbStatus->addItem(m_tr.translate(v), v);
    cbPower = new QComboBox(gbCtrl);
    cbPower->setObjectName(QStringLiteral("cbPower"));
    for (const QString &v : {powerAdmin(), powerUser()})
        cbPower->addItem(m_tr.translate(v), v);
    // A new account is an ordinary user unless an administrator is chosen on purpose.
    cbPower->setCurrentIndex(cbPower->findData(powerUser()));
    lblName->setBuddy(edtUserName);
    lbl1->setBuddy(edtRealName);
    lbl2->setBuddy(edtPWD);
    lbl3->setBuddy(edtConfPWD);
    lbl5->setBuddy(cbStatus);
    lbl4->setBuddy(cbPower);

    // The message line translates its text through m_tr.
    lblMsg = new MessageLine(QStringLiteral("提示"), QStringLiteral("提示"),
                             [this](const QString &text) { return m_tr.translate(text); }, gbCtrl);
    lblMsg->setStyleSheet(QStringLiteral("color: #1f4e7a;"));
    lblMsg->setWordWrap(true);

    btnClean = button(QStringLiteral("重置"), QStringLiteral("btnClean"), gbCtrl);
    btnDelete = button(QStringLiteral("删除"), QStringLiteral("btnDelete"), gbCtrl);
    btnUpdate = button(QStringLiteral("修改"), QStringLiteral("btnUpdate"), gbCtrl);
    btnAdd = button(QStringLiteral("增加"), QStringLiteral("btnAdd"), gbCtrl);
    // Enter adds an account; update and delete wait until a row is picked.
    btnAdd->setDefault(true);
    btnDelete->setEnabled(false);
    btnUpdate->setEnabled(false);

    auto *lbl6 = label(kHint, QStringLiteral("lbl6"), gbCtrl);
    // Plain text, so the hint is never read as rich text.
    lbl6->setTextFormat(Qt::PlainText);
    lbl6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl6->setStyleSheet(QStringLiteral("color: #5a6b7c;"));

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    fields->addWidget(lblName, 0, 0);
    fields->addWidget(edtUserName, 0, 1);
    fields->addWidget(lbl1, 0, 2);
    fields->addWidget(edtRealName, 0, 3);
    fields->addWidget(lbl2, 1, 0);
    fields->addWidget(edtPWD, 1, 1);
    fields->addWidget(lbl3, 1, 2);
    fields->addWidget(edtConfPWD, 1, 3);
    fields->addWidget(lbl5, 2, 0);
    fields->addWidget(cbStatus, 2, 1);
    fields->addWidget(lbl4, 2, 2);
    fields->addWidget(cbPower, 2, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnClean, btnDelete, btnUpdate, btnAdd})
        buttons->addWidget(b);
    auto *left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(lblMsg);
    left->addStretch();
    left->addLayout(buttons);
    auto *ctrl = new QHBoxLayout(gbCtrl);
    ctrl->addLayout(left, 1);
    ctrl->addSpacing(16);
    ctrl->addWidget(lbl6);

    gbList = new QGroupBox(QStringLiteral("已有用户"), this);
    gbList->setObjectName(QStringLiteral("gbList"));
    m_model = new UserListModel(this);
    m_model->setTranslator(m_tr);
    sgList = new QTableView(gbList);
    sgList->setTabKeyNavigation(false);
    sgList->setObjectName(QStringLiteral("sgList"));
    sgList->setModel(m_model);
    sgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgList->setSelectionMode(QAbstractItemView::SingleSelection);
    sgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgList->setWordWrap(false);
    sgList->setAlternatingRowColors(true);
    sgList->verticalHeader()->setVisible(false);
    sgList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows just taller than the font.
    sgList->verticalHeader()->setDefaultSectionSize(sgList->fontMetrics().height() + 8);
    sgList->horizontalHeader()->setStretchLastSection(true);
    sgList->setColumnWidth(UserListModel::ColIndex, 60);
    // The id column is hidden; the index column is narrow and the others are 150 wide, with the
    // last column taking what is left.
    sgList->setColumnHidden(UserListModel::ColID, true);
    for (int c = UserListModel::ColUserName; c < UserListModel::ColumnCount; ++c)
        sgList->setColumnWidth(c, 150);
    auto *listLayout = new QVBoxLayout(gbList);
    listLayout->addWidget(sgList);
    // A click or the arrow keys pick an account alike.
    connect(sgList, &QTableView::clicked, this, &TfrmUser::sgListClick);
    connect(sgList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (movedToRow(sgList, current))
                    sgListClick(current);
            });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(gbCtrl);
    layout->addWidget(gbList, 1);

    setTabOrder(edtUserName, edtRealName);
    setTabOrder(edtRealName, edtPWD);
    setTabOrder(edtPWD, edtConfPWD);
    setTabOrder(edtConfPWD, cbStatus);
    setTabOrder(cbStatus, cbPower);
    setTabOrder(cbPower, btnClean);
    setTabOrder(btnClean, btnDelete);
    setTabOrder(btnDelete, btnUpdate);
    setTabOrder(btnUpdate, btnAdd);
    setTabOrder(btnAdd, sgList);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmUser::btnAddClick);
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmUser::btnUpdateClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmUser::btnDeleteClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmUser::btnCleanClick);


    // Called once every child widget exists; the size is set after it.
    TranslateForm(this);
    resize(785, 636);
}

// FormShow() runs on every show, so a reopened dialog shows current accounts.
void TfrmUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmUser::FormShow()
{
    reloadList();
    // Whether adding is allowed depends only on the logged-in user's power.
    btnAdd->setEnabled(Users::canAdd(currentUser().CurrentUserPower));
}

void TfrmUser::reloadList()
{
    // Signals of the selection model are blocked while the model reloads, so row changes during
    // the reset do not call sgListClick() and overwrite the fields; the previous blocked state is
    // then restored.
    const bool blocked = sgList->selectionModel()->blockSignals(true);
    m_model->reload();
    sgList->selectionModel()->blockSignals(blocked);
}

void TfrmUser::sgListClick(const QModelIndex &index)
{
    // Ignores an invalid index or a row past the end of the model.
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    // The three controls start disabled and are enabled again below only as far as the rights
    // allow.
    cbPower->setEnabled(false);
    cbStatus->setEnabled(false);
    edtUserName->setEnabled(false);

    const TUser &u = m_model->user(index.row());
    FUserName = u.UserName;
    FID = u.id;
    FRealName = u.RealName;
    FUserPower = u.Power;
    FStatus = u.Status;
    edtUserName->setText(FUserName);
    edtRealName->setText(FRealName);
    // findData() gives -1 for a word not in the combo; std::max turns that into the first item.
    cbPower->setCurrentIndex(std::max(0, cbPower->findData(FUserPower)));
    cbStatus->setCurrentIndex(std::max(0, cbStatus->findData(FStatus)));

    // While an account is picked, adding is off until the form is reset.
    btnAdd->setEnabled(false);
    const CurrentUser &me = currentUser();
    // The rights depend on who is logged in and which account was picked.
    const Users::Rights rights = Users::RightsOn(me.CurrentUserName, me.CurrentUserPower, FUserName);
    cbPower->setEnabled(rights.powerAndStatus);
    cbStatus->setEnabled(rights.powerAndStatus);
    btnUpdate->setEnabled(rights.update);
    btnDelete->setEnabled(rights.remove);
}

void TfrmUser::btnAddClick()
{
    finishWrite(Users::AddUser(input(), currentUser()));
}

void TfrmUser::btnUpdateClick()
{
    // Updates the account whose id is in FID, with what the form shows now.
    finishWrite(Users::UpdateUser(FID, input(), currentUser()));
}

Users::UserInput TfrmUser::input() const
{
    return {edtUserName->text(), edtRealName->text(), edtPWD->text(), edtConfPWD->text(),
            cbPower->currentData().toString(), cbStatus->currentData().toString()};
}

void TfrmUser::finishWrite(const Users::Outcome &out)
{
    showMsg(out.message);
    // A picked account's name cannot change: its box is disabled and takes no focus.
    if (out.focus == Users::Field::UserName && edtUserName->isEnabled())
        edtUserName->setFocus();
    else if (out.focus == Users::Field::RealName)
        edtRealName->setFocus();
    // On success, the list is reloaded and the form reset for the next entry.
    if (out.ok) {
        reloadList();
        btnCleanClick();
    }
}

void TfrmUser::btnDeleteClick()
{
    // Confirmation is asked only when an account is picked; with FID empty, DeleteUser() runs
    // directly and its message is shown.
    if (!FID.isEmpty() && !TfrmBaseForm::confirmDelete(FUserName))
        return;
    const Users::Outcome out = Users::DeleteUser(FID, currentUser());
    showMsg(out.message);
    if (out.ok) {
        reloadList();
        btnUpdate->setEnabled(false);
        btnDelete->setEnabled(false);
        btnCleanClick();
    }
}

void TfrmUser::btnCleanClick()
{
    // Resets the form for a new account: adding enabled by power, update and delete off, all
    // fields editable and empty.
    btnAdd->setEnabled(Users::canAdd(currentUser().CurrentUserPower));
    btnUpdate->setEnabled(false);
    btnDelete->setEnabled(false);
    edtUserName->setEnabled(true);
    cbStatus->setEnabled(true);
    cbPower->setEnabled(true);
    edtUserName->clear();
    edtRealName->clear();
    edtPWD->clear();
    edtConfPWD->clear();
    // Permission goes back to ordinary user and status to the first item, the valid state.
    cbPower->setCurrentIndex(cbPower->findData(powerUser()));
    cbStatus->setCurrentIndex(0);
    // An empty FID means no account is picked.
    FID.clear();
}

void TfrmUser::showMsg(const QString &text)
{
    lblMsg->say(m_tr.translate(text));
}

void TfrmUser::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the dialog outright; every other key gets QDialog's handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lirvane
