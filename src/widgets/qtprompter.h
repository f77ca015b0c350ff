#pragma once

#include "messages.h"

namespace lirvane {

// Message boxes and file dialogs owned by the application's active window.
class QtPrompter : public Prompter
{
public:
    void done(const QString &text) override;
    void error(const QString &text) override;
    void hint(const QString &text) override;
    bool askYesNo(const QString &text) override;
    bool askYesNoProposed(const QString &text) override;
    void plain(const QString &text) override;
    QString openFile(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposed, const QString &filter) override;
    QString chooseFolder(const QString &caption, const QString &dir) override;
    std::optional<QString> askText(const QString &caption, const QString &label,
                                   const TextCheck &check = {}) override;
};

// Message texts use "\r" for line breaks; a message box wants "\n".
QString messageText(const QString &text);

} // namespace lirvane
