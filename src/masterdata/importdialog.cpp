#include "importdialog.h"

#include "messages.h"
#include "operationprogress.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QCursor>

namespace lirvane {

bool runImport(QWidget *parent, Import::Kind kind, const Language::Translator &tr)
{
    const QString path = prompter().openFile(tr.translate(QStringLiteral("导入Excel")), QString(),
                                             QStringLiteral("电子表格|*.xlsx;*.ods;*.csv|Excel文件|*.xlsx|"
                                                            "OpenDocument|*.ods|CSV|*.csv"));
    if (path.isEmpty())
        return false;
    QString error;
    std::optional<Import::Plan> plan;
    {
        BusyCursor busy;
        plan = Import::plan(kind, path, &error);
    }
    if (!plan) {
        ShowError(error);
        return false;
    }
    if (plan->toAdd() == 0) {
        const QString text = QStringLiteral("没有可导入的新行。\r") + plan->summary();
        if (plan->refused.isEmpty())
            ShowHint(text);
        else
            ShowError(text);
        return false;
    }
    // The plan is the question: Enter imports what it shows.
    if (!AskYesNoProposed(plan->summary() + QStringLiteral("\r\r只导入可以增加的行，确定导入吗？"))) {
        ShowHint(QStringLiteral("没有导入任何一行。"));
        return false;
    }
    bool ok = false;
    {
        // A stop rolls the one transaction back: nothing is added.
        OperationProgress progress(parent, tr.translate(QStringLiteral("导入Excel")),
                                   QStringLiteral("正在导入，请稍候……"));
        ok = Import::apply(*plan, &error, progress.callback());
    }
    if (!ok) {
        if (Progress::isCancelled(error))
            ShowHint(QStringLiteral("导入已取消，没有增加任何一行。"));
        else
            ShowError(error);
        return false;
    }
    ShowDone(QStringLiteral("导入成功！共增加 %1 行。").arg(plan->toAdd()));
    return true;
}

} // namespace lirvane
