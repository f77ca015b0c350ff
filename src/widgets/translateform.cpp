#include "translateform.h"

#include "language.h"
#include "ini.h"
#include "settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>

#include <memory>

namespace lirvane {

namespace {

// The built-in text of a widget is kept the first time it is translated, so a window can
// be translated again into another language, the built-in one included.
const char kBuiltinText[] = "lirvaneBuiltinText";
const char kBuiltinToolTip[] = "lirvaneBuiltinToolTip";
const char kBuiltinPlaceholder[] = "lirvaneBuiltinPlaceholder";
const char kBuiltinSpecial[] = "lirvaneBuiltinSpecialValue";

QString shownText(QObject *o, const char *property, const QString &current, const Language::Translator &tr)
{
    const QVariant kept = o->property(property);
    if (tr.isEmpty())
        return kept.isValid() ? kept.toString() : current;
    const QString builtin = kept.isValid() ? kept.toString() : current;
    if (!kept.isValid())
        o->setProperty(property, builtin);
    return tr.translate(builtin);
}

void translateToolTip(QWidget *w, const Language::Translator &tr)
{
    if (!w->toolTip().isEmpty() || w->property(kBuiltinToolTip).isValid())
        w->setToolTip(shownText(w, kBuiltinToolTip, w->toolTip(), tr));
}

void translateHeaders(QTableView *view, const Language::Translator &tr)
{
    if (tr.isEmpty())
        return;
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

// setText() replaces a button's shortcut by the mnemonic of the new text (none when the
// text has no "&"), so a shortcut set in code is put back; a "&" of such a text is shown
// as itself, since the button already has its shortcut.
void setButtonText(QAbstractButton *button, const QString &text)
{
    const QKeySequence shortcut = button->shortcut();
    const bool ownShortcut = !shortcut.isEmpty() && shortcut != QKeySequence::mnemonic(button->text());
    if (!ownShortcut) {
        button->setText(text);
        return;
    }
    button->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setShortcut(shortcut);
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
    // One language at a time: Qt's own dialogs follow the windows.
    useQtTranslations(language);
    const Language::Translator tr(language);
    if (!window->windowTitle().isEmpty())
        window->setWindowTitle(shownText(window, kBuiltinText, window->windowTitle(), tr));

    const QList<QObject *> all = window->findChildren<QObject *>();
    for (QObject *o : all) {
        if (auto *action = qobject_cast<QAction *>(o)) {
            if (!action->isSeparator() && !action->text().isEmpty())
                action->setText(shownText(action, kBuiltinText, action->text(), tr));
            continue;
        }
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        translateToolTip(w, tr);
        if (auto *label = qobject_cast<QLabel *>(o)) {
            if (!label->text().isEmpty() && label->pixmap().isNull())
                label->setText(shownText(label, kBuiltinText, label->text(), tr));
        } else if (auto *button = qobject_cast<QAbstractButton *>(o)) {
            if (!button->text().isEmpty())
                setButtonText(button, shownText(button, kBuiltinText, button->text(), tr));
        } else if (auto *edit = qobject_cast<QLineEdit *>(o)) {
            if (!edit->placeholderText().isEmpty())
                edit->setPlaceholderText(shownText(edit, kBuiltinPlaceholder, edit->placeholderText(), tr));
        } else if (auto *view = qobject_cast<QTableView *>(o)) {
            translateHeaders(view, tr);
        } else if (auto *tabs = qobject_cast<QTabWidget *>(o)) {
            if (!tr.isEmpty())
                for (int i = 0; i < tabs->count(); ++i)
                    tabs->setTabText(i, tr.translate(tabs->tabText(i)));
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(o)) {
            // "按记录" in place of 0 and the like; units such as " mm" stay as they are.
            if (!spin->specialValueText().isEmpty())
                spin->setSpecialValueText(shownText(spin, kBuiltinSpecial, spin->specialValueText(), tr));
        } else if (auto *group = qobject_cast<QGroupBox *>(o)) {
            if (!group->title().isEmpty())
                group->setTitle(shownText(group, kBuiltinText, group->title(), tr));
        }
    }
}

namespace {

// One text: its own entry, else the entry of a pattern ("第%1行的…") that matches it. The
// parts filled into a pattern are often built-in texts of their own ("第%1行：%2" with the
// reason as %2), so they are looked up too; a name or number has no entry and stays.
QString translateOne(const Language::Translator &tr, const std::optional<QStringList> &keys, const QString &text,
                     int depth = 0)
{
    const QString whole = tr.translate(text);
    if (whole != text.trimmed() || !keys)
        return whole;
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    for (const QString &escapedKey : *keys) {
        const QString key = Language::unescapeKey(escapedKey);
        if (!key.contains(QStringLiteral("%1")))
            continue;
        QStringList literals;
        for (const QString &part : key.split(placeholder))
            literals.append(QRegularExpression::escape(part));
        const QString pattern = literals.join(QStringLiteral("(.*?)"));
        const QRegularExpression re(QLatin1Char('^') + pattern + QLatin1Char('$'),
                                    QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = re.match(text.trimmed());
        if (!m.hasMatch())
            continue;
        QString shown = tr.translate(key);
        if (shown == key.trimmed())
            continue;
        // The placeholders in the order the pattern holds them.
        int i = 0;
        for (auto it = placeholder.globalMatch(key); it.hasNext();) {
            const QString part = m.captured(++i);
            const QString looked = depth < 2 ? translateOne(tr, keys, part, depth + 1) : part;
            shown.replace(QLatin1Char('%') + it.next().captured(1), looked == part.trimmed() ? part : looked);
        }
        return shown;
    }
    return whole;
}

} // namespace

QString interfaceLocale(const QString &language)
{
    if (language.isEmpty() || language == Settings::defaultLanguage())
        return QStringLiteral("zh_CN");
    const QString locale =
        IniReadString(QStringLiteral("Language"), QStringLiteral("Locale"), QString(), Language::languageFile(language)).trimmed();
    // Language files written before the key existed: the shipped English one.
    if (locale.isEmpty() && language.compare(QStringLiteral("English"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("en");
    return locale;
}

QString useQtTranslations(const QString &language)
{
    static std::unique_ptr<QTranslator> installed;
    static QString installedFor;
    if (!QCoreApplication::instance())
        return {};
    const QString locale = interfaceLocale(language);
    if (locale == installedFor)
        return locale;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    installedFor = locale;
    if (locale.isEmpty())
        return locale;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        installed = std::move(translator);
    }
    return locale;
}

QString interfaceLanguage()
{
    const QString language = Language::CurrentLanguageName();
    return language.isEmpty()
        ? IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"), Settings::defaultLanguage())
        : language;
}

QString TranslateText(const QString &text)
{
    const Language::Translator tr(interfaceLanguage());
    if (tr.isEmpty() || text.isEmpty())
        return text;
    const auto keys = Language::LoadTranslationKeys();
    const QString whole = translateOne(tr, keys, text);
    if (whole != text.trimmed())
        return whole;
    // Messages are often several sentences, each a text of its own.
    QStringList lines = text.split(QLatin1Char('\r'));
    for (QString &line : lines) {
        const bool lf = line.startsWith(QLatin1Char('\n'));
        const QString body = lf ? line.mid(1) : line;
        if (!body.trimmed().isEmpty())
            line = (lf ? QStringLiteral("\n") : QString()) + translateOne(tr, keys, body);
    }
    return lines.join(QLatin1Char('\r'));
}

QString exportFileName(const QString &title, const QDate &day)
{
    return TranslateText(QStringLiteral("%1(统计时间%2)"))
        .arg(title, day.toString(TranslateText(QStringLiteral("yyyy年MM月dd日"))));
}

QStringList offeredLanguages()
{
    QStringList names = Language::ListLanguages();
    names.removeAll(Settings::defaultLanguage());
    names.prepend(Settings::defaultLanguage());
    return names;
}

} // namespace lirvane
