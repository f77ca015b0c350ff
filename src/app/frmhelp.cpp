#include "frmhelp.h"

#include "translateform.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lirvane {

TfrmHelp::TfrmHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("使用说明"));
    setModal(false);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);

    auto *lblMsg = new QLabel(QStringLiteral(
        "1、普通用户\r\n     只能添加收据，不能修改和删除\r\n\r\n2、管理员用户\r\n   （1）拥有管理用户帐号的权限\r\n"
        "   （2）可以进行还原数据库操作  \r\n   （3）可以添加、修改、删除收据 "), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont lf = lblMsg->font();
    lf.setPixelSize(13);
    lblMsg->setFont(lf);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMsg->setWordWrap(true);
    lblMsg->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lblMsg);
    resize(352, 213);
    TranslateForm(this);
}

void TfrmHelp::mousePressEvent(QMouseEvent *)
{
    close();
}

bool TfrmHelp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lirvane
