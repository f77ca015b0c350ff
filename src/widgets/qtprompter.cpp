#include "qtprompter.h"

#include "translateform.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace lirvane {

namespace {

QWidget *owner()
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

// A box without a window of ours beneath it (the "already running" message of a second
// copy) would open behind a login window that stays on top: it comes to the front.
int execOnTop(QMessageBox &box)
{
    if (!box.parentWidget())
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec();
}

// Messages and captions are built-in texts like the windows' own: shown in the interface
// language.
void show(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, TranslateText(caption), messageText(TranslateText(text)), QMessageBox::Ok, owner());
    execOnTop(box);
}

// Filters are written "Excel文件|*.xlsx"; Qt wants "Excel文件 (*.xlsx)", in the interface language.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out.append(TranslateText(parts.at(i)) + QStringLiteral(" (") + QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '))
                   + QLatin1Char(')'));
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

} // namespace

QString messageText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

void QtPrompter::done(const QString &text) { show(QMessageBox::Information, QStringLiteral("完成"), text); }
void QtPrompter::error(const QString &text) { show(QMessageBox::Critical, QStringLiteral("错误"), text); }
void QtPrompter::hint(const QString &text) { show(QMessageBox::Information, QStringLiteral("提示"), text); }
void QtPrompter::plain(const QString &text)
{
    show(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text);
}

namespace {

bool ask(const QString &text, QMessageBox::StandardButton byDefault)
{
    QMessageBox box(QMessageBox::Question, TranslateText(QStringLiteral("确认")), messageText(TranslateText(text)),
                    QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(byDefault);
    return execOnTop(box) == QMessageBox::Yes;
}

} // namespace

bool QtPrompter::askYesNo(const QString &text) { return ask(text, QMessageBox::No); }
bool QtPrompter::askYesNoProposed(const QString &text) { return ask(text, QMessageBox::Yes); }

QString QtPrompter::openFile(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(owner(), TranslateText(caption), dir, qtFilter(filter));
}

QString QtPrompter::saveFile(const QString &caption, const QString &proposed, const QString &filter)
{
    return QFileDialog::getSaveFileName(owner(), TranslateText(caption), proposed, qtFilter(filter));
}

std::optional<QString> QtPrompter::askText(const QString &caption, const QString &label, const TextCheck &check)
{
    QInputDialog dialog(owner());
    dialog.setObjectName(QStringLiteral("dlgAskText"));
    dialog.setWindowTitle(TranslateText(caption));
    dialog.setLabelText(messageText(TranslateText(label)));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(TranslateText(QStringLiteral("确定")));
    dialog.setCancelButtonText(TranslateText(QStringLiteral("取消")));
    dialog.resize(420, dialog.sizeHint().height());
    // A refused text is said and the dialog opens again holding it, to be mended.
    while (dialog.exec() == QDialog::Accepted) {
        const QString text = dialog.textValue();
        const QString fault = check ? check(text) : QString();
        if (fault.isEmpty())
            return text;
        error(fault);
    }
    return std::nullopt;
}

QString QtPrompter::chooseFolder(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(owner(), TranslateText(caption), dir);
}

} // namespace lirvane
