/*
 * Runs the backup window on top of BackupWindowBase. The base supplies the path box, the chooser
 * button, the action button and the message line. This class wires those to choosing the backup
 * folder and to making a backup. Each showing refreshes the box from Maintenance::backupFolder(),
 * and choosing a folder stores it through Maintenance::setBackupFolder. btnBackupClick writes the
 * copy under a progress dialog and reports in the message line whether it was cancelled, failed or
 * succeeded.
 */
#include "frmdatabasebackup.h"

#include "maintenance.h"
#include "messages.h"
#include "operationprogress.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace lirvane {

TfrmDatabaseBackup::TfrmDatabaseBackup(QWidget *parent)
    : BackupWindowBase(parent, QStringLiteral("frmDatabaseBackup"), QStringLiteral("备份数据"),
                       QStringLiteral("备份数据是将数据生成另一个文件存放，在当前数据意外损坏时，\r\n"
                                      "可以将备份的数据恢复，备份数据可以将您的损失减少到最小。\r\n"
                                      "在每次关闭软件时会自动备份一次数据！"),
                       QStringLiteral("备份目录"), QStringLiteral("备份"), QStringLiteral("btnBackup"),
                       QStringLiteral("备份目录"))
{
    // The box shows the folder; it changes only through the chooser.
    edtPath->setReadOnly(true);
    imgSelect->setToolTip(QStringLiteral("选择备份目录"));
    connect(imgSelect, &QToolButton::clicked, this, &TfrmDatabaseBackup::imgSelectClick);
    connect(btnAction, &QPushButton::clicked, this, [this] { btnBackupClick(); });
    finish();
}

void TfrmDatabaseBackup::showEvent(QShowEvent *event)
{
    BackupWindowBase::showEvent(event);
    // Refreshes the box on every showing, so it follows a folder changed elsewhere.
    FormShow();
}

void TfrmDatabaseBackup::FormShow()
{
    edtPath->setText(QDir::toNativeSeparators(Maintenance::backupFolder()));
}

void TfrmDatabaseBackup::imgSelectClick()
{
    const QString folder = prompter().chooseFolder(translated(QStringLiteral("选择备份目录")), Maintenance::backupFolder());
    // A blank answer leaves the folder unchanged.
    if (folder.trimmed().isEmpty())
        return;
    // Trimmed and cleaned, so " D:/bak/ " becomes "D:/bak".
    const QString chosen = QDir::cleanPath(folder.trimmed());
    if (!Maintenance::setBackupFolder(chosen, true))
        ShowError(QStringLiteral("无法写入设置文件，所选备份目录只在本次运行中有效。"));
    // The box shows the chosen folder even when saving the setting failed.
    edtPath->setText(QDir::toNativeSeparators(chosen));
}

QString TfrmDatabaseBackup::btnBackupClick()
{
    QString error;
    QString file;
    {
        // Stopping is safe: the partial copy is removed and the database is only read.
        OperationProgress progress(this, QStringLiteral("备份数据"), QStringLiteral("正在备份数据，请稍候……"));
        // The current time is handed to backupNow; an empty return means no backup was made, and
        // the reason is in error.
        file = Maintenance::backupNow(QDateTime::currentDateTime(), &error, progress.callback());
    }
    const QString time = QLatin1Char(' ') + Maintenance::timeText();
    // Cancelling and failing both return an empty path; Progress::isCancelled tells them apart by
    // the error text.
    if (file.isEmpty() && Progress::isCancelled(error))
        showMsg(QStringLiteral("提示：备份已取消"), time);
    else if (file.isEmpty())
        showMsg(QStringLiteral("提示：备份数据失败"), time + QLatin1Char('\n') + TranslateText(error));
    else
        showMsg(QStringLiteral("提示：备份数据成功"), time);
    return file;
}

} // namespace lirvane
