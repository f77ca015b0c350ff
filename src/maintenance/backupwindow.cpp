/*
 * Builds the dialog frame shared by the backup and restore windows. The constructor creates every
 * widget and wires Open and Close; btnAction and imgSelect are created here but not connected. A
 * subclass calls finish() last, which lays the widgets out, translates them and fixes the window
 * size. After that, showMsg puts translated text in the message line and grows the window to fit
 * it. Escape closes the window.
 */
#include "backupwindow.h"

#include "maintenance.h"
#include "messages.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace lirvane {

BackupWindowBase::BackupWindowBase(QWidget *parent, const QString &name, const QString &caption,
                                   const QString &explanation, const QString &pathCaption,
                                   const QString &actionCaption, const QString &actionName,
                                   const QString &openCaption)
    : QDialog(parent), m_tr(Language::CurrentLanguageName())
{
    setObjectName(name);
    setWindowTitle(caption);
    setModal(false);
    // Fixed-size hint added and the context-help button removed, keeping the other default flags.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    lbl1 = new QLabel(explanation, this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    // Plain text, so a message or path containing < is never read as markup.
    lbl1->setTextFormat(Qt::PlainText);
    lbl2 = new QLabel(pathCaption, this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    lbl2->setBuddy(edtPath);
    imgSelect = new QToolButton(this);
    imgSelect->setObjectName(QStringLiteral("imgSelect"));
    imgSelect->setIcon(QIcon::fromTheme(QStringLiteral("folder-open"), style()->standardIcon(QStyle::SP_DirOpenIcon)));
    imgSelect->setCursor(Qt::PointingHandCursor);
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setStyleSheet(QStringLiteral("color: #1f4e7a;"));

    btnAction = new QPushButton(actionCaption, this);
    btnAction->setObjectName(actionName);
    // btnAction is the default button, so Enter triggers it; the other two have autoDefault turned
    // off so they never take it over.
    btnAction->setDefault(true);
    btnOpen = new QPushButton(openCaption, this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("退出"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    for (QPushButton *b : {btnAction, btnOpen, btnClose})
        b->setMinimumSize(90, 28);

    connect(btnOpen, &QPushButton::clicked, this, &BackupWindowBase::btnOpenClick);
    connect(btnClose, &QPushButton::clicked, this, &BackupWindowBase::btnCloseClick);
}

void BackupWindowBase::finish()
{
    auto *path = new QHBoxLayout;
    path->addWidget(lbl2);
    path->addWidget(edtPath, 1);
    path->addWidget(imgSelect);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAction);
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(lbl1);
    layout->addLayout(path);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);

    // Translation runs after the layout is built and before the sizes are taken, so translated
    // captions determine sizeHint.
    TranslateForm(this);
    edtPath->setMinimumWidth(360);
    // Reserves two lines for messages so a short one does not make the window jump.
    lblMsg->setMinimumHeight(2 * lblMsg->fontMetrics().lineSpacing());
    // The size is the translated size hint, widened to at least 520 pixels, and then fixed.
    setFixedSize(sizeHint().expandedTo(QSize(520, 0)));
}

void BackupWindowBase::btnOpenClick()
{
    // openFolder failing means the backup folder does not exist yet.
    if (!openFolder(Maintenance::backupFolder()))
        ShowHint(translated(QStringLiteral("尚未备份，目录不存在！")));
}

void BackupWindowBase::showMsg(const QString &text, const QString &tail)
{
    lblMsg->setText(translated(text) + tail);
    // A long reason wraps: the window grows to show it whole, never narrower or lower
    // than it was made.
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        setFixedHeight(needed);
}

void BackupWindowBase::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), like the Exit button, instead of QDialog's own handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lirvane
