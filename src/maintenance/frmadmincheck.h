#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lirvane {

// "管理员验证": an administrator's name and password, asked before anyone has logged in
// for a window only administrators may use. Accepted only for a valid administrator
// account; a wrong answer says so in the window, which stays open.
class TfrmAdminCheck : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAdminCheck(QWidget *owner);

    void btnOKClick();

private:
    QLineEdit *edtUserName = nullptr;
    QLineEdit *edtPWD = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace lirvane
