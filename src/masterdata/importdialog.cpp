/*
 * Runs each spreadsheet import as a short dialogue with the clerk: pick a file, build a plan under
 * a busy cursor, show its summary and ask, then apply it under a progress window. Every step that
 * ends early returns false after saying why. A cancelled file choice ends silently, a failed plan
 * shows an error, a plan with nothing to add shows a hint or an error, and a No shows a hint. A
 * cancelled or failed apply is reported as such. Only a completed apply reports the count and
 * returns true.
 */
#include "importdialog.h"

#include "chargeimport.h"

#include "messages.h"
#include "operationprogress.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QCursor>

namespace lirvane {

namespace {

// The filter offers the three formats together first, then each alone; callers treat an empty
// result as a cancelled choice and stop without a message.
QString askSpreadsheet(const QString &caption)
{
    return prompter().openFile(caption, QString(),
                               QStringLiteral("电子表格|*.xlsx;*.ods;*.csv|Excel文件|*.xlsx|OpenDocument|*.ods|CSV|*.csv"));
}

} // namespace

bool runImport(QWidget *parent, Import::Kind kind, const Language::Translator &tr)
{
    const QString path = askSpreadsheet(tr.translate(QStringLiteral("导入Excel")));
    if (path.isEmpty())
        return false;
    QString error;
    std::optional<Import::Plan> plan;
    {
        // The block ends the busy cursor before any message box appears, so the clerk never reads
        // a message under the wait cursor.
        BusyCursor busy;
        plan = Import::plan(kind, path, &error);
    }
    if (!plan) {
        ShowError(error);
        return false;
    }
    // Nothing to add: refused rows make the summary an error so the clerk sees why; rows that were
    // only skipped make it a hint.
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
        // apply reports through the progress window's callback; a stop makes apply fail with an
        // error text that Progress::isCancelled recognises below.
        ok = Import::apply(*plan, &error, progress.callback());
    }
    // A cancel is told apart from a real failure by the error text alone, so only a genuine
    // failure is shown as an error.
    if (!ok) {
        if (Progress::isCancelled(error))
            ShowHint(QStringLiteral("导入已取消，没有增加任何一行。"));
        else
            ShowError(error);
        return false;
    }
    // The reported count is the plan's toAdd(), the number of rows the clerk agreed to.
    ShowDone(QStringLiteral("导入成功！共增加 %1 行。").arg(plan->toAdd()));
    return true;
}

bool runChargeImport(QWidget *parent, const Language::Translator &tr)
{
    const QString caption = tr.translate(QStringLiteral("导入应收"));
    const QString path = askSpreadsheet(caption);
    if (path.isEmpty())
        return false;
    QString error;
    std::optional<ChargeImport::Plan> plan;
    {
        BusyCursor busy;
        // The same currentUser() goes to plan and apply, so the rows are judged against that
        // user's rights and registered as that user.
        plan = ChargeImport::plan(path, currentUser(), &error);
    }
    if (!plan) {
        ShowError(error);
        return false;
    }
    // Unlike runImport, a charge plan with nothing to add is always an error, whether or not rows
    // were refused.
    if (plan->toAdd() == 0) {
        ShowError(QStringLiteral("没有可导入的应收。\r") + plan->summary());
        return false;
    }
    if (!AskYesNoProposed(plan->summary() + QStringLiteral("\r\r只导入可以登记的行，确定导入吗？"))) {
        ShowHint(QStringLiteral("没有导入任何一行。"));
        return false;
    }
    bool ok = false;
    {
        OperationProgress progress(parent, caption, QStringLiteral("正在导入，请稍候……"));
        ok = ChargeImport::apply(*plan, currentUser(), &error, progress.callback());
    }
    if (!ok) {
        if (Progress::isCancelled(error))
            ShowHint(QStringLiteral("导入已取消，没有增加任何一行。"));
        else
            ShowError(error);
        return false;
    }
    ShowDone(QStringLiteral("导入成功！共登记 %1 笔应收。").arg(plan->toAdd()));
    return true;
}

} // namespace lirvane
