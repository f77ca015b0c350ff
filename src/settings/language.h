#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane {

// Interface languages: Data/Language/<name>.ini, section Translations, built-in text =
// shown text. Texts with line breaks are keys with "\r" and "\n" written as those two
// characters, since an INI line cannot hold a break.
namespace Language {

// The language used by windows created from now on; loaded by the main window.
QString &CurrentLanguageName();

QStringList ListLanguages();
QString languageFile(const QString &name);

// Looks texts up in one language file, read once.
class Translator
{
public:
    explicit Translator(const QString &languageName);
    // The replacement of `text`, trimmed; `text` itself (trimmed) when there is none.
    QString translate(const QString &text) const;
    bool isEmpty() const { return m_texts.isEmpty(); }

private:
    // Case-folded key → shown text; the first entry of a key wins, as the INI reader does.
    QHash<QString, QString> m_texts;
};

QString escapeKey(const QString &text);
QString unescapeKey(const QString &key);

// Entries of the current language (setting CurrentLanguage) in file order; nothing when
// the file cannot be read.
std::optional<QStringList> LoadTranslationKeys();
std::optional<QStringList> LoadTranslationValues();
bool WriteTranslation(const QString &section, const QString &key, const QString &value);

} // namespace Language
} // namespace lirvane
