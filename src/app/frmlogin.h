#pragma once

#include <QDialog>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace lirvane {

// The full-screen login. Accepted only through a successful login, which fixes the
// current user for the whole run.
class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    void actLoginExecute();
    // "远程连接": the server settings window, owned by this window.
    void lblSqlServerClick();
    // Switches the interface language: this window at once, every later window too.
    void pickLanguage(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
    // Fills the user names from the database; a name already typed stays.
    void listUsers();

    QFrame *spnlLoginUI = nullptr;
    QComboBox *cbUserName = nullptr;
    QLineEdit *edtPWD = nullptr;
    QToolButton *imgLogin = nullptr;
    QToolButton *imgExit = nullptr;
    QLabel *lblSqlServer = nullptr;
    QComboBox *cbbLanguage = nullptr;
    QAction *actLogin = nullptr;
    bool m_shown = false;
    bool m_usersListed = false;
};

} // namespace lirvane
