#pragma once

#include "language.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lirvane {

// The frame the backup and restore windows share: an explanation across the top, a
// path box with a chooser beside it, a message line and three buttons.
class BackupWindowBase : public QDialog
{
    Q_OBJECT

public:
    // "备份目录"/"打开备份目录": the run's backup folder in the file manager.
    void btnOpenClick();
    void btnCloseClick() { close(); }

protected:
    BackupWindowBase(QWidget *parent, const QString &name, const QString &caption, const QString &explanation,
                     const QString &pathCaption, const QString &actionCaption, const QString &actionName,
                     const QString &openCaption);
    // Lays the window out and applies the interface language; the last step of a
    // subclass's constructor.
    void finish();
    void keyPressEvent(QKeyEvent *event) override;

    // Shows `text` (a built-in text) in the message line, in the interface language,
    // followed by `tail` when given.
    void showMsg(const QString &text, const QString &tail = {});
    QString translated(const QString &text) const { return m_tr.translate(text); }

    QLabel *lbl1 = nullptr;
    QLabel *lbl2 = nullptr;
    QLineEdit *edtPath = nullptr;
    QToolButton *imgSelect = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnAction = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnClose = nullptr;

private:
    Language::Translator m_tr;
};

} // namespace lirvane
