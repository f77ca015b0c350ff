#pragma once

#include "serversettings.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace lirvane {

// "远程连接": the particulars of the school's PostgreSQL server, section SqlServer of
// Config.ini, and a test that connects to the server typed in the boxes.
class TfrmSqlServer : public QDialog
{
    Q_OBJECT

public:
    // The one window: shown when it exists, else created with `requester` as owner (it
    // goes with its owner) and shown, without blocking any other window.
    static TfrmSqlServer *open(QWidget *requester);
    // The window when it exists.
    static TfrmSqlServer *instance();
    // From the main window's menu: for administrators only (the logged-in user); others
    // are told so and get nothing.
    static TfrmSqlServer *openFromMenu(QWidget *mainWindow);
    // From the login, before anyone has logged in: at once while the database cannot be
    // opened (that is when the settings need mending); otherwise only after an
    // administrator's name and password (TfrmAdminCheck, shown without blocking).
    static void openFromLogin(QWidget *login, bool databaseOpen);

    explicit TfrmSqlServer(QWidget *owner);
    ~TfrmSqlServer() override;

    void FormShow();
    // Writes the boxes to Config.ini. With 使用远程数据库 ticked the server typed is tried
    // first (in the background), and one that cannot be reached is saved only when the
    // question about it is answered Yes. saveFinished() tells whether it was saved; a
    // write that failed or a save not confirmed says why in the message line.
    void btnSaveClick();
    // Starts the test in the background; probeFinished() reports its outcome.
    void btnTestClick();
    void btnCencelClick() { close(); }
    bool probing() const { return m_probe != nullptr; }

    // The particulars as they stand in the boxes.
    ServerSettings typedSettings() const;

signals:
    void probeFinished(bool ok);
    void saveFinished(bool saved);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMsg(const QString &text);
    // Tries the server in a thread of its own, then calls `then` with the outcome.
    void startProbe(const ServerSettings &s, std::function<void(bool ok, const QString &reason)> then);
    bool writeTyped(const ServerSettings &s);

    QLineEdit *edDataSource = nullptr;
    QLineEdit *edtPort = nullptr;
    QLineEdit *edDatabase = nullptr;
    QLineEdit *edUserID = nullptr;
    QLineEdit *edPassword = nullptr;
    QCheckBox *chkEnabled = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnTest = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCencel = nullptr;
    QThread *m_probe = nullptr;
    int m_baseHeight = 0;
};

} // namespace lirvane
