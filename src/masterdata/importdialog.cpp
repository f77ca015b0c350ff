#include "importdialog.h"

#include "messages.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QCursor>

namespace lirvane {

bool runImport(QWidget *parent, Import::Kind kind, const Language::Translator &tr)
{
    Q_UNUSED(parent)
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
    if (!AskYesNo(plan->summary() + QStringLiteral("\r\r只导入可以增加的行，确定导入吗？")))
        return false;
    bool ok = false;
    {
        BusyCursor busy;
        ok = Import::apply(*plan, &error);
    }
    if (!ok) {
        ShowError(error);
        return false;
    }
    ShowDone(QStringLiteral("导入成功！共增加 %1 行。").arg(plan->toAdd()));
    return true;
}

} // namespace lirvane
