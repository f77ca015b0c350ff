#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

namespace lirvane {

// An INI file read and written with the rules of the Windows profile functions:
// section and key names compare without regard to letter case, names and values are
// trimmed, lines starting with ';' are comments. Files in UTF-8, UTF-16 with a
// byte-order mark and GB18030/GBK (Chinese Windows' code page) are read; files are
// written as UTF-8 through a temporary file and a rename, keeping comments and the
// order of the lines.
class IniFile
{
public:
    // Settings files larger than this are refused rather than read.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    // Reads the file; a missing file gives an empty document and true. False, with the
    // reason in errorString(), when an existing file cannot be read or is too large.
    bool load(const QString &path);
    QString errorString() const { return m_error; }
    bool save(const QString &path) const;

    // The file's contents without the file: what load() reads and save() writes. `name`
    // only goes into errorString() (the one failure: more than kMaxFileSize bytes).
    bool parse(const QByteArray &bytes, const QString &name = {});
    QByteArray toBytes() const;

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    void setValue(const QString &section, const QString &key, const QString &value);

    // Entries of a section in file order: the key is the text before the first '='.
    QStringList keys(const QString &section) const;
    QStringList values(const QString &section) const;
    QList<std::pair<QString, QString>> entries(const QString &section) const;

    static QString decode(const QByteArray &bytes);

private:
    struct Line
    {
        QString text;
        QString section; // for a header line: its name
        QString key;     // for an entry line: its trimmed key
        QString value;
        enum Kind { Other, Header, Entry } kind = Other;
    };
    static Line parseLine(const QString &text);
    int findEntry(const QString &section, const QString &key) const;

    QList<Line> m_lines;
    QString m_error;
};

// Settings of Config.ini, one value per call. The file is parsed again only when it has
// changed on disk, so a value written by one window (or another program) is seen by the
// next read anywhere. An empty path means the data folder's Config.ini. Reads of an
// unreadable file give the failure value (empty, -1, false); writes give false when the
// file cannot be read or written, or when a name or value holds a line break.
//
// True when the file can be read (or does not exist yet); otherwise false with the reason
// (unreadable, too large) in *error. The read functions below give their failure value
// silently; a caller whose result must not rest on a failure value asks this first.
bool IniCheckReadable(const QString &path = {}, QString *error = nullptr);
QString IniReadString(const QString &section, const QString &key, const QString &defaultValue,
                      const QString &path = {});
int IniReadInteger(const QString &section, const QString &key, int defaultValue,
                   const QString &path = {});
bool IniReadBool(const QString &section, const QString &key, bool defaultValue,
                 const QString &path = {});
bool IniWriteString(const QString &section, const QString &key, const QString &value,
                    const QString &path = {});
// Values that belong together, read in one go: the file as it is now, or nothing with the
// reason in *error when it exists but cannot be read.
std::optional<IniFile> IniSnapshot(const QString &path = {}, QString *error = nullptr);
// Reads the file once, lets `edit` change it and writes it once; false with *error when the
// file cannot be read or written, or when `edit` says no (it fills *error then).
bool IniEdit(const std::function<bool(IniFile &, QString *)> &edit, QString *error, const QString &path = {});
bool IniWriteInteger(const QString &section, const QString &key, int value, const QString &path = {});
bool IniWriteBool(const QString &section, const QString &key, bool value, const QString &path = {});

} // namespace lirvane
