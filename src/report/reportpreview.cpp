#include "reportpreview.h"

#include "report.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace lirvane {

int previewReport(const Report &report, QWidget *parent, const QString &title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    if (!report.pages().isEmpty())
        printer.setPageLayout(report.pages().first().pageLayout());
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title.isEmpty() ? u"打印预览"_s : title);
    // Large enough to read a receipt without zooming first.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.resize(screen->availableGeometry().size() * 0.8);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report](QPrinter *p) { report.print(p); });
    return dialog.exec();
}

} // namespace lirvane
