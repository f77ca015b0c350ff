/*
 * Translates the interface's built-in texts into the current language. uiText keeps one translator
 * in function statics and rebuilds it only when the language name changes; an empty translator
 * returns the text unchanged. translateExtras walks a window's child widgets and passes texts
 * through uiText: combo box items, dock and tool bar titles, tree headers and top-level items, and
 * line edit place-holders and tool tips. It also rebuilds each action's tool tip from its text and
 * shortcut.
 */
#include "uitext.h"

#include "language.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace lirvane {

QString uiText(const QString &text)
{
    // Shared by every call. The translator is built lazily, so the first call after a language
    // switch pays the cost of loading it.
    static QString language;
    static std::unique_ptr<Language::Translator> translator;
    const QString current = Language::CurrentLanguageName();
    if (!translator || current != language) {
        language = current;
        translator = std::make_unique<Language::Translator>(current);
    }
    // An empty translator has nothing to offer, so the caller's text comes back as given.
    return translator->isEmpty() ? text : translator->translate(text);
}

void translateExtras(QWidget *window)
{
    for (QComboBox *c : window->findChildren<QComboBox *>()) {
        const QString name = c->objectName();
        // Items of editable combo boxes and of cbbField keep their texts. Empty items are skipped
        // as well.
        if (c->isEditable() || name == u"cbbField"_s)
            continue;
        for (int i = 0; i < c->count(); ++i)
            if (!c->itemText(i).isEmpty())
                c->setItemText(i, uiText(c->itemText(i)));
    }
    for (QDockWidget *d : window->findChildren<QDockWidget *>())
        d->setWindowTitle(uiText(d->windowTitle()));
    for (QToolBar *t : window->findChildren<QToolBar *>())
        t->setWindowTitle(uiText(t->windowTitle()));
    for (QTreeWidget *t : window->findChildren<QTreeWidget *>()) {
        if (QTreeWidgetItem *h = t->headerItem())
            for (int c = 0; c < h->columnCount(); ++c)
                h->setText(c, uiText(h->text(c)));
        // Only column 0 of top-level items is translated; child items and other columns stay as
        // they are.
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            t->topLevelItem(i)->setText(0, uiText(t->topLevelItem(i)->text(0)));
    }
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        if (!e->placeholderText().isEmpty())
            e->setPlaceholderText(uiText(e->placeholderText()));
        if (!e->toolTip().isEmpty())
            e->setToolTip(uiText(e->toolTip()));
    }
    for (QAction *a : window->findChildren<QAction *>()) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const QKeySequence key = a->shortcut();
        // The tool tip is rebuilt from the action's current text each time, so calling this again
        // never doubles the shortcut. For example, the text "Save" with Ctrl+S gives "Save
        // (Ctrl+S)", with the shortcut in the platform's native form.
        a->setToolTip(key.isEmpty() ? a->text()
                                    : u"%1 (%2)"_s.arg(a->text(), key.toString(QKeySequence::NativeText)));
    }
}

} // namespace lirvane
