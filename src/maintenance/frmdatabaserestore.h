#pragma once

#include "backupwindow.h"

namespace lirvane {

// "还原数据": replaces the database with a chosen backup, for administrators. A
// successful restore emits restored(); the program must then end without the closing
// backup, so the next start uses the restored data.
class TfrmDatabaseRestore : public BackupWindowBase
{
    Q_OBJECT

public:
    explicit TfrmDatabaseRestore(QWidget *parent = nullptr);

    void imgSelectClick();
    // True when the database was replaced.
    bool btnRestoreClick();

signals:
    void restored();
};

} // namespace lirvane
