#pragma once

#include "serversettings.h"

#include <QDialog>
#include <QPointer>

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

    explicit TfrmSqlServer(QWidget *owner);
    ~TfrmSqlServer() override;

    void FormShow();
    // False with the reason in the message line when the settings could not be written.
    bool btnSaveClick();
    // Starts the test in the background; probeFinished() reports its outcome.
    void btnTestClick();
    void btnCencelClick() { close(); }
    bool probing() const { return m_probe != nullptr; }

    // The particulars as they stand in the boxes.
    ServerSettings typedSettings() const;

signals:
    void probeFinished(bool ok);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMsg(const QString &text);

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
