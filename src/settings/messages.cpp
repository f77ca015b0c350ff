/*
 * Holds the one replaceable prompter and the stderr prompter that serves until another is
 * installed. The Show and Ask functions forward to whichever prompter is installed at the moment
 * of the call.
 */
#include "messages.h"

#include <cstdio>

namespace lirvane {

namespace {

StderrPrompter g_stderrPrompter;
// Points at the static stderr prompter from the start, so prompter() works before any window layer
// exists.
Prompter *g_prompter = &g_stderrPrompter;

void printLine(const char *caption, const QString &text)
{
    QString flat = text;
    // Messages use '\r' as their line break; replacing it with a space keeps each message on a
    // single stderr line.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "%s: %s\n", caption, qUtf8Printable(flat));
}

} // namespace

void StderrPrompter::done(const QString &text) { printLine("完成", text); }
void StderrPrompter::error(const QString &text) { printLine("错误", text); }
void StderrPrompter::hint(const QString &text) { printLine("提示", text); }
void StderrPrompter::plain(const QString &text) { printLine("Lirvane", text); }
bool StderrPrompter::askYesNo(const QString &text)
{
    printLine("确认", text);
    // Always answers No, so no confirmation ever succeeds on the command line.
    return false;
}

Prompter &prompter() { return *g_prompter; }

// A null pointer restores the stderr prompter. The caller still owns `p` and must reset the
// prompter before destroying it.
void setPrompter(Prompter *p) { g_prompter = p ? p : &g_stderrPrompter; }

void ShowDone(const QString &text) { prompter().done(text); }
void ShowError(const QString &text) { prompter().error(text); }
void ShowHint(const QString &text) { prompter().hint(text); }
bool AskYesNo(const QString &text) { return prompter().askYesNo(text); }
bool AskYesNoProposed(const QString &text) { return prompter().askYesNoProposed(text); }

QString errorReportText(const QString &operation, const QString &kind, const QString &message)
{
    // The three fields are separated by '\r', the line break used in these messages.
    return QStringLiteral("函数名：") + operation + QStringLiteral("\r异常类名：") + kind
        + QStringLiteral("\r异常信息：") + message;
}

void ReportError(const QString &operation, const QString &kind, const QString &message)
{
    prompter().plain(errorReportText(operation, kind, message));
}

} // namespace lirvane
