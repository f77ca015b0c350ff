#include "buttonenter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace lirvane {

namespace {

class ButtonEnter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        // A combo field entered by Tab or Esc has all its text selected, which the combo's
        // inline completion takes for a proposal and swallows the first Enter accepting it.
        // Only a proposal after typed text (selected to the end, not from the start) is one.
        // The key comes to the combo, which hands it to its line edit outside the filters.
        auto *combo = qobject_cast<QComboBox *>(watched);
        if (!combo)
            combo = qobject_cast<QComboBox *>(watched->parent());
        if (QLineEdit *edit = combo ? combo->lineEdit() : nullptr;
            edit && edit->hasSelectedText()
            && edit->selectionStart() == 0 && edit->selectedText() == edit->text()) {
            const QCompleter *completer = edit->completer();
            if (!(completer && completer->popup() && completer->popup()->isVisible()))
                edit->deselect();
            return false;
        }
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        // Dialogs give a button marked "not a default" no Enter of its own: the window's
        // default would be pressed instead of the one the user moved to.
        button->click();
        return true;
    }
};

} // namespace

void pressFocusedButtonOnEnter(QCoreApplication *app)
{
    static ButtonEnter *filter = nullptr;
    if (filter || !app)
        return;
    filter = new ButtonEnter(app);
    app->installEventFilter(filter);
}

} // namespace lirvane
