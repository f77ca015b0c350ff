#pragma once

#include "backupwindow.h"

namespace lirvane {

// "备份数据": backs the database up into the backup folder and chooses that folder.
// The main window runs btnBackupClick() on it when it closes.
class TfrmDatabaseBackup : public BackupWindowBase
{
    Q_OBJECT

public:
    explicit TfrmDatabaseBackup(QWidget *parent = nullptr);

    void FormShow();
    void imgSelectClick();
    // The backup operation: the new file's path, or empty when it failed. The outcome,
    // with the time and the reason of a failure, goes into the message line only.
    QString btnBackupClick();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace lirvane
