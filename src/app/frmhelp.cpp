/*
 * Builds the help dialog: a non-modal window holding a QTextBrowser. The browser is filled from
 * one of two HTML pages in the resources, picked by the interface language, and the window's
 * captions are then run through TranslateForm.
 */
#include "frmhelp.h"

#include "language.h"
#include "translateform.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lirvane {

TfrmHelp::TfrmHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("使用说明"));
    setModal(false);

    tbHelp = new QTextBrowser(this);
    tbHelp->setObjectName(QStringLiteral("tbHelp"));
    // Clicking a link does not replace the shown page.
    tbHelp->setOpenLinks(false);
    // The page is written in Chinese and in English; another language reads the English one.
    const bool chinese = interfaceLocale(Language::CurrentLanguageName()).startsWith(QStringLiteral("zh"));
    QFile page(chinese ? QStringLiteral(":/help/help-zh.html") : QStringLiteral(":/help/help-en.html"));
    // When the resource cannot be opened, the browser stays empty and no message is shown.
    if (page.open(QIODevice::ReadOnly))
        tbHelp->setHtml(QString::fromUtf8(page.readAll()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(tbHelp);
    resize(760, 640);
    TranslateForm(this);
}

} // namespace lirvane
