#include "buttonenter.h"

#include <QCoreApplication>
#include <QKeyEvent>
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
