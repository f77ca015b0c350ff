/*
 * Builds the first-start banner: a fixed message, three buttons that only emit signals for the
 * main window to act on, and a close button. The banner starts hidden. refresh shows it while
 * tb_Product has no row and the clerk has not dismissed it.
 */
#include "firststarthint.h"

#include "database.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace lirvane {

FirstStartHint::FirstStartHint(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frmFirstStartHint"));
    setFrameShape(QFrame::StyledPanel);
    // The selector names this frame's object name, so the colours do not spread to the label or
    // the buttons.
    setStyleSheet(QStringLiteral("#frmFirstStartHint { background: #fff8dc; border: 1px solid #e0c060; }"));
    auto *text = new QLabel(QStringLiteral("欢迎使用！还没有收费项目：先录入收费项目和付款方式（或从表格导入），就可以开收据了。"),
                            this);
    text->setObjectName(QStringLiteral("lblFirstStartHint"));
    text->setWordWrap(true);
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps these buttons from becoming the default button that Enter presses.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *product = button("btnHintProduct", QStringLiteral("收费项目"));
    QPushButton *payType = button("btnHintPayType", QStringLiteral("付款方式"));
    QPushButton *import = button("btnHintImport", QStringLiteral("导入Excel"));
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("btnHintClose"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭提示"));
    close->setAutoRaise(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->addWidget(text, 1);
    layout->addWidget(product);
    layout->addWidget(payType);
    layout->addWidget(import);
    layout->addWidget(close);

    connect(product, &QPushButton::clicked, this, &FirstStartHint::productRequested);
    connect(payType, &QPushButton::clicked, this, &FirstStartHint::payTypeRequested);
    connect(import, &QPushButton::clicked, this, &FirstStartHint::importRequested);
    connect(close, &QToolButton::clicked, this, [this] {
        // The dismissal lasts as long as this object, so later refresh calls keep the banner
        // hidden.
        m_dismissed = true;
        hide();
    });
    // Nothing shows until the first refresh.
    hide();
}

void FirstStartHint::refresh()
{
    // One existing row of tb_Product is enough to hide the banner.
    setVisible(!m_dismissed && !Exists(QStringLiteral("SELECT ID FROM tb_Product LIMIT 1")));
}

} // namespace lirvane
