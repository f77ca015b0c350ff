/*
 * Restores the database from a chosen backup file, built on BackupWindowBase like the backup
 * window. The chooser's file filter depends on Backup::runsOnServer(). btnRestoreClick runs a
 * fixed sequence: administrator check, path check, a cancellable integrity check, a list of the
 * receipts the restore would remove, a yes/no question, then a restore that cannot be cancelled
 * and first saves the current data. Any failure stops the sequence with a message line and false.
 * Success shows the safety copy's path and emits restored().
 */
#include "frmdatabaserestore.h"

#include "backup.h"
#include "maintenance.h"
#include "messages.h"
#include "operationprogress.h"
#include "records.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace lirvane {

TfrmDatabaseRestore::TfrmDatabaseRestore(QWidget *parent)
    : BackupWindowBase(parent, QStringLiteral("frmDatabaseRestore"), QStringLiteral("还原数据"),
                       QStringLiteral("还原数据是指在当前数据意外损坏时，可以使用原先备份的数据进行还原，\r\n"
                                      "在每次关闭软件时会自动备份一次数据！\r\n\r\n"
                                      "注意：还原数据会将当前软件中所有的数据恢复到备份时的状态！请谨慎操作！"),
                       QStringLiteral("还原文件"), QStringLiteral("还原"), QStringLiteral("btnRestore"),
                       QStringLiteral("打开备份目录"))
{
    imgSelect->setToolTip(QStringLiteral("选择备份文件"));
    connect(imgSelect, &QToolButton::clicked, this, &TfrmDatabaseRestore::imgSelectClick);
    connect(btnAction, &QPushButton::clicked, this, [this] { btnRestoreClick(); });
    finish();
}

void TfrmDatabaseRestore::imgSelectClick()
{
    // A desk on the server restores pg_dump's archives, a desk on its own file its copies.
    const QString filter = Backup::runsOnServer() ? QStringLiteral("pgdump|*.pgdump") : QStringLiteral("bak|*.bak");
    const QString file = prompter().openFile(translated(QStringLiteral("选择备份文件")), Maintenance::backupFolder(),
                                             filter);
    // The path is stored trimmed; a blank answer keeps the previous path.
    if (!file.trimmed().isEmpty())
        edtPath->setText(file.trimmed());
}

bool TfrmDatabaseRestore::btnRestoreClick()
{
    const QString time = QLatin1Char(' ') + Maintenance::timeText();
    // Non-administrators are stopped before any file is read.
    if (!currentUser().isAdmin()) {
        showMsg(QStringLiteral("提示：只有管理员才能还原数据"), time);
        return false;
    }
    // The path and the file are checked before the question: there is nothing to
    // confirm about a file that cannot be restored.
    const QString path = edtPath->text().trimmed();
    // The path must name an existing regular file; a folder or a missing path is refused.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        showMsg(QStringLiteral("提示：请选择备份文件进行还原"), time);
        return false;
    }
    QString error;
    bool sound = false;
    {
        // The integrity check reads the whole file; stopping it changes nothing.
        OperationProgress progress(this, QStringLiteral("还原数据"), QStringLiteral("正在检查备份文件，请稍候……"));
        sound = Backup::checkBackupFile(path, &error, progress.callback());
    }
    // A cancelled check returns false without a message.
    if (!sound && Progress::isCancelled(error))
        return false;
    if (!sound) {
        showMsg(QStringLiteral("提示：还原数据失败！"), QLatin1Char('\n') + TranslateText(error));
        return false;
    }
    // The receipts stored after the backup are named before the question is answered.
    const std::optional<QStringList> removed = Backup::receiptsRemovedBy(path, &error);
    if (!removed) {
        showMsg(QStringLiteral("提示：还原数据失败！"), QLatin1Char('\n') + TranslateText(error));
        return false;
    }
    // constFirst and constLast are reached only for a non-empty list. Three receipts R1, R2, R3
    // give "3 张收据（R1 至 R3）".
    const QString gone = removed->isEmpty()
        ? translated(QStringLiteral("备份之后没有保存过收据，还原不会删除收据。"))
        : translated(QStringLiteral("备份之后保存的 %1 张收据（%2 至 %3）将被删除，它们的编号不会再次使用。"))
              .arg(removed->size())
              .arg(removed->constFirst(), removed->constLast());
    // Answering no returns false with the database untouched.
    if (!AskYesNo(gone + QStringLiteral("\r\r")
                  + translated(QStringLiteral("还原数据会将当前软件中所有的数据恢复到备份时的状态。"
                                             "还原前会先把当前数据另存为一份备份，需要时可用它恢复。\r\r"
                                             "选【是】执行操作，选【否】取消操作"))))
        return false;
    QString safetyCopy;
    bool done = false;
    {
        // Asked once, a restore runs to its end: its dialog has no 取消.
        OperationProgress progress(this, QStringLiteral("还原数据"), QStringLiteral("正在还原数据，请稍候……"),
                                   OperationProgress::Cancel::NotAllowed);
        // The safety copy goes into the backup folder, and its path comes back in safetyCopy for
        // the hint below.
        done = Maintenance::restoreWithSafetyCopy(path, Maintenance::backupFolder(), &safetyCopy, &error,
                                                  progress.callback());
    }
    if (!done) {
        showMsg(QStringLiteral("提示：还原数据失败！"), QLatin1Char('\n') + TranslateText(error));
        return false;
    }
    ShowHint(translated(QStringLiteral("提示：还原数据成功，请重新运行程序！")) + QStringLiteral("\r\r")
             + translated(QStringLiteral("还原前的数据已备份为：")) + QLatin1Char('\r')
             + QDir::toNativeSeparators(safetyCopy));
    // Emitted only after a successful restore, once the hint has been shown.
    emit restored();
    return true;
}

} // namespace lirvane
