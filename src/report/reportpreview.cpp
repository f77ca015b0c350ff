/*
 * Shows a prepared report in Qt's print preview dialog and can take over its print button.
 * previewPrintAction finds that button by its translated caption. previewReport either points the
 * button at an error message or routes printing through the caller's printPages callback, closing
 * the preview only when printing succeeds.
 */
#include "reportpreview.h"

#include "messages.h"
#include "report.h"

#include <QAction>
#include <QCoreApplication>

#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace lirvane {

QAction *previewPrintAction(QPrintPreviewDialog *dialog)
{
    // The dialog names none of its actions; its print action carries its own caption.
    const QString caption = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    // The match works only while the button's text equals Qt's translation in the running
    // language; with no match the caller leaves the button as it is.
    for (QAction *a : dialog->findChildren<QAction *>())
        if (a->text() == caption)
            return a;
    return nullptr;
}

int previewReport(const Report &report, QWidget *parent, const QString &title, const QString &printRefusal,
                  const std::function<bool(QPrinter *, QString *)> &printPages)
{
    QPrinter printer(QPrinter::HighResolution);
    // Full-page mode puts the painter's origin at the paper corner, and the first prepared page
    // sets the paper size and orientation.
    printer.setFullPage(true);
    if (!report.pages().isEmpty())
        printer.setPageLayout(report.pages().first().pageLayout());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title.isEmpty() ? u"打印预览"_s : title);
    // Large enough to read a receipt without zooming first.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.resize(screen->availableGeometry().size() * 0.8);
    // The preview calls this whenever it redraws; report and dialog live only until exec returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *p) { report.print(p); });
    if (!printRefusal.isEmpty()) {
        // A page that only says what went wrong would spoil a pre-printed form.
        if (QAction *print = previewPrintAction(&dialog)) {
            // Every slot on the button is dropped, so the dialog's own print path no longer runs.
            QObject::disconnect(print, &QAction::triggered, nullptr, nullptr);
            QObject::connect(print, &QAction::triggered, &dialog, [printRefusal] { ShowError(printRefusal); });
        }
    } else if (printPages) {
        if (QAction *print = previewPrintAction(&dialog)) {
            QObject::disconnect(print, &QAction::triggered, nullptr, nullptr);
            // The references captured here stay valid because the button can only fire during
            // dialog.exec.
            QObject::connect(print, &QAction::triggered, &dialog, [&dialog, &printer, &printPages] {
                QPrintDialog ask(&printer, &dialog);
                if (ask.exec() != QDialog::Accepted)
                    return;
                QString error;
                // Only a successful print closes the preview; on failure it stays open and shows
                // the error.
                if (printPages(&printer, &error))
                    dialog.accept();
                else
                    ShowError(error);
            });
        }
    }
    return dialog.exec();
}

} // namespace lirvane
