#pragma once

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;

namespace lirvane {

// "期间归档": writes a period's data into an archive file that can be checked without the
// program, and checks such a file.
class TfrmArchive : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmArchive(QWidget *parent = nullptr);

    // Asks for the file and writes the archive of the chosen days; the outcome goes into
    // the message line and a message box. True when the archive was written.
    bool btnExportClick();
    // Asks for an archive and checks it; the first problem, or that it is sound, is said.
    bool btnVerifyClick();

    QDateEdit *deFrom = nullptr;
    QDateEdit *deTo = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnVerify = nullptr;
    QLabel *lblMsg = nullptr;
};

} // namespace lirvane
