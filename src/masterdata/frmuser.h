#pragma once

#include "language.h"
#include "users.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;

namespace lirvane {

class MessageLine;
class UserListModel;

// "用户管理": the accounts, and what the logged-in user may change in them. The rights
// and every rule of an account live in the core (Users); the window shows them.
class TfrmUser : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmUser(QWidget *parent = nullptr);

    void FormShow();
    void sgListClick(const QModelIndex &index);
    void btnAddClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnCleanClick();

    UserListModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showMsg(const QString &text);
    Users::UserInput input() const;
    // Says how an add or change went and puts the focus on the field at fault; after a
    // success the list is read again and the fields emptied.
    void finishWrite(const Users::Outcome &out);
    void reloadList();

    QGroupBox *gbCtrl = nullptr;
    QGroupBox *gbList = nullptr;
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtRealName = nullptr;
    QLineEdit *edtPWD = nullptr;
    QLineEdit *edtConfPWD = nullptr;
    QComboBox *cbStatus = nullptr;
    QComboBox *cbPower = nullptr;
    MessageLine *lblMsg = nullptr;
    QPushButton *btnClean = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnAdd = nullptr;
    QTableView *sgList = nullptr;
    UserListModel *m_model = nullptr;
    Language::Translator m_tr;

    // The clicked account.
    QString FID, FUserName, FRealName, FUserPower, FPWD, FStatus;
};

} // namespace lirvane
