#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lirvane {

// Every prompt the program shows goes through one replaceable interface, so windows
// run offscreen in tests with a scripted prompter and the command-line tool prints
// to stderr instead of opening a dialog.
// A check of a typed text: empty when it will do, else the message saying why not.
using TextCheck = std::function<QString(const QString &)>;

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual void done(const QString &text) = 0;    // caption "完成"
    virtual void error(const QString &text) = 0;   // caption "错误"
    virtual void hint(const QString &text) = 0;    // caption "提示"
    virtual bool askYesNo(const QString &text) = 0; // caption "确认"; Enter means No
    // The same question where Yes is what the question proposes (a plan already shown),
    // so Enter means Yes.
    virtual bool askYesNoProposed(const QString &text) { return askYesNo(text); }
    // A plain message with the application's title as caption.
    virtual void plain(const QString &text) = 0;
    // File and folder choosers; an empty result means the user cancelled.
    virtual QString openFile(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFile(const QString &caption, const QString &proposed, const QString &filter) = 0;
    virtual QString chooseFolder(const QString &caption, const QString &dir) = 0;
    // A line of text, such as the reason for voiding a receipt; nothing when cancelled.
    // A text `check` refuses is not returned: the question stays open with the text
    // typed, after a message saying why. Asks nothing by default (the command line takes
    // its texts as arguments).
    virtual std::optional<QString> askText(const QString &caption, const QString &label,
                                           const TextCheck &check = {})
    {
        Q_UNUSED(caption)
        Q_UNUSED(label)
        Q_UNUSED(check)
        return std::nullopt;
    }
};

// Writes every message to stderr, answers No and chooses nothing: the default until a
// window layer or a test installs its own.
class StderrPrompter : public Prompter
{
public:
    void done(const QString &text) override;
    void error(const QString &text) override;
    void hint(const QString &text) override;
    bool askYesNo(const QString &text) override;
    void plain(const QString &text) override;
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
};

// Records every message and answers from a script: the prompter of the tests.
class RecordingPrompter : public Prompter
{
public:
    struct Message
    {
        QString kind; // "done", "error", "hint", "ask", "plain"
        QString text;
    };

    void done(const QString &text) override { m_messages.append({QStringLiteral("done"), text}); }
    void error(const QString &text) override { m_messages.append({QStringLiteral("error"), text}); }
    void hint(const QString &text) override { m_messages.append({QStringLiteral("hint"), text}); }
    void plain(const QString &text) override { m_messages.append({QStringLiteral("plain"), text}); }
    bool askYesNo(const QString &text) override
    {
        m_messages.append({QStringLiteral("ask"), text});
        return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
    }
    QString openFile(const QString &, const QString &, const QString &) override { return takeFile(); }
    QString saveFile(const QString &, const QString &, const QString &) override { return takeFile(); }
    QString chooseFolder(const QString &, const QString &) override { return takeFile(); }
    std::optional<QString> askText(const QString &caption, const QString &label,
                                   const TextCheck &check = {}) override
    {
        m_messages.append({QStringLiteral("text"), caption + QLatin1Char('|') + label});
        // A refused answer is followed by the next one, as the open question would be.
        while (!m_texts.isEmpty()) {
            const std::optional<QString> answer = m_texts.takeFirst();
            if (!answer)
                return std::nullopt;
            const QString fault = check ? check(*answer) : QString();
            if (fault.isEmpty())
                return answer;
            error(fault);
        }
        return std::nullopt;
    }

    QList<Message> m_messages;
    QList<std::optional<QString>> m_texts; // answers of askText, in order; none left: cancelled
    QList<bool> m_answers;
    bool m_defaultAnswer = true;
    QStringList m_files;

    QString last() const { return m_messages.isEmpty() ? QString() : m_messages.last().text; }
    QString lastKind() const { return m_messages.isEmpty() ? QString() : m_messages.last().kind; }
    void clear() { m_messages.clear(); }

private:
    QString takeFile() { return m_files.isEmpty() ? QString() : m_files.takeFirst(); }
};

// The prompter in use; never null. Setting nullptr restores the stderr prompter.
Prompter &prompter();
void setPrompter(Prompter *p);

void ShowDone(const QString &text);
void ShowError(const QString &text);
void ShowHint(const QString &text);
bool AskYesNo(const QString &text);
bool AskYesNoProposed(const QString &text);

// "函数名：<op>\r异常类名：<kind>\r异常信息：<message>" shown as a plain message.
QString errorReportText(const QString &operation, const QString &kind, const QString &message);
void ReportError(const QString &operation, const QString &kind, const QString &message);

} // namespace lirvane
