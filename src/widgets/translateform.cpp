#include "translateform.h"

#include "language.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

namespace lirvane {

namespace {

void translateHeaders(QTableView *view, const Language::Translator &tr)
{
    if (auto *table = qobject_cast<QTableWidget *>(view)) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (QTableWidgetItem *item = table->horizontalHeaderItem(c))
                item->setText(tr.translate(item->text()));
        return;
    }
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString text = model->headerData(c, Qt::Horizontal).toString();
        if (!text.isEmpty())
            model->setHeaderData(c, Qt::Horizontal, tr.translate(text));
    }
}

} // namespace

void TranslateForm(QWidget *window)
{
    TranslateForm(window, Language::CurrentLanguageName());
}

void TranslateForm(QWidget *window, const QString &language)
{
    if (!window)
        return;
    const Language::Translator tr(language);
    if (tr.isEmpty())
        return;
    if (!window->windowTitle().isEmpty())
        window->setWindowTitle(tr.translate(window->windowTitle()));

    const QList<QObject *> all = window->findChildren<QObject *>();
    for (QObject *o : all) {
        if (auto *action = qobject_cast<QAction *>(o)) {
            if (!action->isSeparator() && !action->text().isEmpty())
                action->setText(tr.translate(action->text()));
            continue;
        }
        if (auto *label = qobject_cast<QLabel *>(o)) {
            if (!label->text().isEmpty() && label->pixmap().isNull())
                label->setText(tr.translate(label->text()));
            continue;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(o)) {
            if (!button->text().isEmpty())
                button->setText(tr.translate(button->text()));
            if ((qobject_cast<QPushButton *>(o) || qobject_cast<QToolButton *>(o))
                && !button->toolTip().isEmpty())
                button->setToolTip(tr.translate(button->toolTip()));
            continue;
        }
        if (auto *view = qobject_cast<QTableView *>(o)) {
            translateHeaders(view, tr);
            continue;
        }
        if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, tr.translate(tabs->tabText(i)));
            continue;
        }
        if (auto *group = qobject_cast<QGroupBox *>(o)) {
            if (!group->title().isEmpty())
                group->setTitle(tr.translate(group->title()));
            continue;
        }
    }
}

} // namespace lirvane
