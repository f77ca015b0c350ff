/*
 * Serves the interface-language files. Translator reads two files, the data folder's copy and then
 * the built-in seed copy, into one case-folded map where the first non-empty text for a key wins.
 * Texts with line breaks are stored as escaped keys, so lookups pass through escapeKey and the
 * file's values through unescapeKey. The Load and Write functions read the CurrentLanguage setting
 * on every call, so a change of language takes effect at once.
 */
#include "language.h"

#include "datafolder.h"
#include "ini.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>

namespace lirvane::Language {

namespace {

const QString kSection = QStringLiteral("Translations");

QString currentFile()
{
    // Falls back to the default language when CurrentLanguage is unset.
    return languageFile(IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"),
                                      Settings::defaultLanguage()));
}

} // namespace

QString &CurrentLanguageName()
{
    // A single function-local string shared by all callers, created on first use; callers set it
    // by assigning through the returned reference.
    static QString name;
    return name;
}

QStringList ListLanguages()
{
    QStringList out;
    // completeBaseName drops only the last suffix, so "a.b.ini" lists as "a.b"; the list is sorted
    // by file name.
    const QFileInfoList files = QDir(DataFolder::languageDir())
                                    .entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QFileInfo &fi : files)
        out.append(fi.completeBaseName());
    return out;
}

QString languageFile(const QString &name)
{
    return DataFolder::languageDir() + QLatin1Char('/') + name + QStringLiteral(".ini");
}

QString escapeKey(const QString &text)
{
    QString s = text;
    // Backslashes must be doubled first; otherwise the backslash of a "\r" or "\n" just written
    // would be doubled as well and would no longer decode back to a break.
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return s;
}

QString unescapeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key.at(i) == QLatin1Char('\\') && i + 1 < key.size()) {
            const QChar n = key.at(i + 1);
            if (n == QLatin1Char('r') || n == QLatin1Char('n') || n == QLatin1Char('\\')) {
                out += n == QLatin1Char('r') ? QLatin1Char('\r')
                    : n == QLatin1Char('n')  ? QLatin1Char('\n')
                                             : QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += key.at(i);
    }
    return out;
}

Translator::Translator(const QString &languageName)
{
    // With no name the map stays empty, so translate returns each text trimmed.
    if (languageName.isEmpty())
        return;
    // The data folder's file holds the school's own texts and wins; the copy built into
    // this program fills in texts that a file seeded by an older version lacks.
    for (const QString &file : {languageFile(languageName),
                                QStringLiteral(":/seed/Language/%1.ini").arg(languageName)}) {
        IniFile ini;
        // A file that is missing or cannot be read is skipped without a message, and the other
        // file still supplies its texts.
        if (!QFileInfo::exists(file) || !ini.load(file))
            continue;
        for (const auto &[key, value] : ini.entries(kSection)) {
            const QString folded = key.toCaseFolded();
            const QString shown = unescapeKey(value).trimmed();
            // Empty translations are not stored, so they fall through to the seed copy or to the
            // text itself. Because the data folder's file is read first, its entries take
            // precedence.
            if (!shown.isEmpty() && !m_texts.contains(folded))
                m_texts.insert(folded, shown);
        }
    }
}

QString Translator::translate(const QString &text) const
{
    // Prepares the text the same way the stored keys were: escaped, trimmed and case-folded. For
    // example, "OK\nCancel" becomes "ok\\ncancel" before the lookup.
    const QString shown = m_texts.value(escapeKey(text).trimmed().toCaseFolded());
    return shown.isEmpty() ? text.trimmed() : shown;
}

std::optional<QStringList> LoadTranslationKeys()
{
    IniFile ini;
    if (!QFileInfo::exists(currentFile()) || !ini.load(currentFile()))
        return std::nullopt;
    return ini.keys(kSection);
}

std::optional<QStringList> LoadTranslationValues()
{
    IniFile ini;
    if (!QFileInfo::exists(currentFile()) || !ini.load(currentFile()))
        return std::nullopt;
    return ini.values(kSection);
}

bool WriteTranslation(const QString &section, const QString &key, const QString &value)
{
    // The section is the caller's choice, but the file is always the current language's file.
    return IniWriteString(section, key, value, currentFile());
}

} // namespace lirvane::Language
