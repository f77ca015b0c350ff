#include "ini.h"

#include "datafolder.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lirvane {

namespace {

bool isUtf8(QByteArrayView bytes, QString *text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = utf8(bytes);
    return !utf8.hasError();
}

// A UTF-16 file may hold a half of a surrogate pair; it would turn into '?' when the file
// is written as UTF-8. It reads as the replacement character, so what is read is what is
// written back.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

QString IniFile::decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return withoutLoneSurrogates(d(bytes.mid(2)));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return withoutLoneSurrogates(d(bytes.mid(2)));
    }
    QString text;
    if (isUtf8(bytes, &text))
        return text;
    // A file edited by hand may mix encodings: each line that is valid UTF-8 is read as
    // UTF-8, only the others as GB18030, so one GBK line cannot garble the rest (which the
    // next write would then save for good).
    text.clear();
    QStringDecoder gb("GB18030"); // made once: opening the converter costs more than a line
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        QString decoded;
        if (isUtf8(line, &decoded)) {
            text += decoded;
        } else if (gb.isValid()) {
            gb.resetState();
            text += gb(line);
        } else {
            text += QString::fromLatin1(line);
        }
        if (end < bytes.size())
            text += QLatin1Char('\n');
        start = end + 1;
    }
    return text;
}

IniFile::Line IniFile::parseLine(const QString &text)
{
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return line;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.kind = Line::Header;
            line.section = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return line;
    line.kind = Line::Entry;
    line.key = text.left(eq).trimmed();
    QString v = text.mid(eq + 1).trimmed();
    // The profile functions drop one pair of enclosing quotes.
    if (v.size() >= 2
        && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    line.value = v;
    return line;
}

bool IniFile::load(const QString &path)
{
    m_lines.clear();
    m_error.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取设置文件 %1（%2）").arg(path, file.errorString());
        return false;
    }
    // A settings file is a few kilobytes; one of many megabytes is not one, and reading it
    // for every setting would stall the program.
    if (file.size() > kMaxFileSize) {
        m_error = QStringLiteral("设置文件 %1 太大（%2 MB），不是有效的设置文件（最大 %3 MB）")
                      .arg(path)
                      .arg(file.size() / (1024 * 1024))
                      .arg(kMaxFileSize / (1024 * 1024));
        return false;
    }
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() <= kMaxFileSize && file.error() != QFileDevice::NoError) {
        m_error = QStringLiteral("无法读取设置文件 %1（%2）").arg(path, file.errorString());
        return false;
    }
    return parse(bytes, path);
}

bool IniFile::parse(const QByteArray &bytes, const QString &name)
{
    m_lines.clear();
    m_error.clear();
    if (bytes.size() > kMaxFileSize) {
        m_error = QStringLiteral("设置文件 %1 太大，不是有效的设置文件").arg(name);
        return false;
    }
    const QString text = decode(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString l = lines.at(i);
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (i == lines.size() - 1 && l.isEmpty())
            break;
        m_lines.append(parseLine(l));
    }
    return true;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Line &l : m_lines) {
        out += l.text.toUtf8();
        out += "\r\n";
    }
    return out;
}

bool IniFile::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Settings may hold the server's password: a new file is the owner's alone (a file
    // written over keeps the permissions it has).
    if (!QFileInfo::exists(path))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray out = toBytes();
    if (file.write(out) != out.size())
        return false;
    return file.commit();
}

int IniFile::findEntry(const QString &section, const QString &key) const
{
    bool inSection = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        if (l.kind == Line::Header)
            inSection = l.section.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && l.kind == Line::Entry
                 && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findEntry(section, key.trimmed()) >= 0;
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int i = findEntry(section, key.trimmed());
    return i < 0 ? defaultValue : m_lines.at(i).value;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = key.trimmed();
    Line entry = parseLine(k + QLatin1Char('=') + value);
    entry.value = value; // stored as given, quotes included
    const int i = findEntry(section, k);
    if (i >= 0) {
        entry.key = m_lines.at(i).key;
        entry.text = entry.key + QLatin1Char('=') + value;
        m_lines[i] = entry;
        return;
    }
    // Append after the last line of the section, or add the section at the end.
    int insertAt = -1;
    bool inSection = false;
    for (int j = 0; j < m_lines.size(); ++j) {
        const Line &l = m_lines.at(j);
        if (l.kind == Line::Header)
            inSection = l.section.compare(section, Qt::CaseInsensitive) == 0;
        if (inSection && (l.kind == Line::Header || l.kind == Line::Entry))
            insertAt = j + 1;
    }
    if (insertAt < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append(parseLine(QString()));
        m_lines.append(parseLine(QLatin1Char('[') + section + QLatin1Char(']')));
        m_lines.append(entry);
    } else {
        m_lines.insert(insertAt, entry);
    }
}

QList<std::pair<QString, QString>> IniFile::entries(const QString &section) const
{
    QList<std::pair<QString, QString>> out;
    bool inSection = false;
    for (const Line &l : m_lines) {
        if (l.kind == Line::Header)
            inSection = l.section.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && l.kind == Line::Entry)
            out.append({l.key, l.value});
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    for (const auto &[key, value] : entries(section))
        out.append(key);
    return out;
}

QStringList IniFile::values(const QString &section) const
{
    QStringList out;
    for (const auto &[key, value] : entries(section))
        out.append(value);
    return out;
}

namespace {

QString resolvePath(const QString &path)
{
    return path.isEmpty() ? DataFolder::configPath() : path;
}

// What identifies one version of a file: a write through a temporary file and a rename
// gives a new inode, an edit in place a new modification time or size.
struct Fingerprint
{
    bool exists = false;
    qint64 inode = 0, size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Fingerprint &) const = default;
};

Fingerprint fingerprint(const QString &path)
{
    Fingerprint f;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return f;
    f.exists = true;
    f.inode = qint64(st.st_ino);
    f.size = qint64(st.st_size);
    f.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    f.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#else
    const QFileInfo info(path);
    f.exists = info.exists();
    f.size = info.size();
    f.mtimeNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return f;
}

// The settings file as last read. Reading a value of a large file costs one stat() while
// the file is unchanged, so it is not parsed again for every setting, and a value written
// by anyone (another window, lirvane-cli) is still seen by the next read.
struct CachedFile
{
    QString path;
    Fingerprint print;
    IniFile ini;
    bool readable = false;
    QString error;
};

constexpr qint64 kCacheFrom = 64 * 1024;

QMutex g_cacheMutex;
CachedFile g_cache;

// Runs `use` on the current contents of the file; false with *error when the file exists
// but cannot be read.
template <typename Use>
bool withFile(const QString &path, QString *error, Use use)
{
    const QString file = resolvePath(path);
    QMutexLocker lock(&g_cacheMutex);
    const Fingerprint print = fingerprint(file);
    // A small file is read again every time, which costs next to nothing and cannot miss a
    // change made within the file system's timestamp resolution; a large one is kept
    // while it stays the same file with the same size and times.
    if (g_cache.path != file || !(g_cache.print == print) || !print.exists || print.size <= kCacheFrom) {
        g_cache.path = file;
        g_cache.print = print;
        g_cache.readable = g_cache.ini.load(file);
        g_cache.error = g_cache.ini.errorString();
    }
    if (!g_cache.readable) {
        if (error)
            *error = g_cache.error;
        return false;
    }
    use(g_cache.ini);
    return true;
}

// The settings file held for one read and write while other processes (desks on the
// same folder, lirvane-cli) may change it: an flock on the file itself, taken again when
// the file was replaced while this one waited. A missing file is not held.
class Held
{
public:
    explicit Held(const QString &path)
    {
#ifdef Q_OS_UNIX
        const QByteArray name = QFile::encodeName(path);
        for (int tries = 0; tries < 100 && m_fd < 0; ++tries) {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            struct stat held, now;
            if (::flock(fd, LOCK_EX) != 0) {
                ::close(fd);
                return;
            }
            if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &now) == 0 && held.st_ino == now.st_ino
                && held.st_dev == now.st_dev)
                m_fd = fd;
            else
                ::close(fd);
        }
#else
        Q_UNUSED(path);
#endif
    }
    ~Held()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    int m_fd = -1;
};

void forget(const QString &path)
{
    QMutexLocker lock(&g_cacheMutex);
    if (g_cache.path == resolvePath(path))
        g_cache = CachedFile();
}

// Reads one value; false when the file exists but cannot be read.
bool readValue(const QString &path, const QString &section, const QString &key, QString *value,
               bool *found)
{
    return withFile(path, nullptr, [&](const IniFile &ini) {
        *found = ini.contains(section, key);
        if (*found)
            *value = ini.value(section, key);
    });
}

} // namespace

bool IniCheckReadable(const QString &path, QString *error)
{
    return withFile(path, error, [](const IniFile &) {});
}

QString IniReadString(const QString &section, const QString &key, const QString &defaultValue,
                      const QString &path)
{
    QString v;
    bool found = false;
    if (!readValue(path, section, key, &v, &found))
        return QString();
    return found ? v : defaultValue;
}

int IniReadInteger(const QString &section, const QString &key, int defaultValue, const QString &path)
{
    QString v;
    bool found = false;
    if (!readValue(path, section, key, &v, &found))
        return -1;
    if (!found)
        return defaultValue;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok) {
        // The profile functions also take hexadecimal written as 0x…
        if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const int h = v.mid(2).toInt(&ok, 16);
            if (ok)
                return h;
        }
        return defaultValue;
    }
    return n;
}

bool IniReadBool(const QString &section, const QString &key, bool defaultValue, const QString &path)
{
    QString v;
    bool found = false;
    if (!readValue(path, section, key, &v, &found))
        return false;
    if (!found)
        return defaultValue;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

bool IniWriteString(const QString &section, const QString &key, const QString &value,
                    const QString &path)
{
    // A line break would end the entry and start lines of its own in the file.
    auto hasBreak = [](const QString &t) {
        return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'));
    };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value))
        return false;
    return IniEdit(
        [&](IniFile &ini, QString *) {
            ini.setValue(section, key, value);
            return true;
        },
        nullptr, path);
}

std::optional<IniFile> IniSnapshot(const QString &path, QString *error)
{
    std::optional<IniFile> out;
    withFile(path, error, [&out](const IniFile &ini) { out = ini; });
    return out;
}

bool IniEdit(const std::function<bool(IniFile &, QString *)> &edit, QString *error, const QString &path)
{
    const QString file = resolvePath(path);
    const Held held(file);
    IniFile ini;
    bool ok = ini.load(file);
    if (!ok) {
        if (error)
            *error = ini.errorString();
    } else if (const QByteArray before = ini.toBytes(); edit(ini, error)) {
        ok = ini.toBytes() == before || ini.save(file);
        if (!ok && error)
            *error = QStringLiteral("无法写入设置文件。");
    } else {
        ok = false;
    }
    forget(file);
    return ok;
}

bool IniWriteInteger(const QString &section, const QString &key, int value, const QString &path)
{
    return IniWriteString(section, key, QString::number(value), path);
}

bool IniWriteBool(const QString &section, const QString &key, bool value, const QString &path)
{
    return IniWriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), path);
}

} // namespace lirvane
