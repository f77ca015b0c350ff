#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QWidget;

namespace lirvane {

// Replaces the built-in texts of a window and everything it owns with those of the
// language file `language` (by default the current interface language): the title, menu
// entries, labels, buttons and their tool tips, check boxes, radio buttons, grid
// headers, tab captions, group boxes, tool tips and placeholder texts. Edit and combo
// boxes keep their contents; shortcuts set in code survive. A window may be translated
// again into another language, the built-in one included.
void TranslateForm(QWidget *window);
void TranslateForm(QWidget *window, const QString &language);

// Qt's own texts (the buttons of message boxes, the file chooser, the print dialog) in
// the interface language `language`, from the translations Qt ships (qtbase_<locale>.qm):
// the built-in language is zh_CN; a language file names its locale in [Language] Locale=
// (English.ini: en). Replaces what an earlier call installed; an unknown locale or a
// missing translation leaves Qt's own English. Returns the locale now in force.
QString useQtTranslations(const QString &language);

// The locale of an interface language as useQtTranslations() finds it: "zh_CN" for the
// built-in one, the language file's own, or empty when it names none.
QString interfaceLocale(const QString &language);

// The interface language in force: the run's, or before the login has chosen it, the one
// the settings name.
QString interfaceLanguage();

// A text shown outside a window's widgets (a message, a caption made at run time) in the
// current language: the whole text when the language file has it, else each line.
QString TranslateText(const QString &text);

// The proposed name of an export: "<title>(统计时间<day>)" in the interface language.
QString exportFileName(const QString &title, const QDate &day);

// The languages a user may pick: the built-in one (简体中文) first, whether or not a file
// of it exists, then every language file.
QStringList offeredLanguages();

} // namespace lirvane
