// Settings reader and writer: any bytes as Config.ini. What is read must survive a write
// and a second read unchanged, and a value written must read back as written.
#include "ini.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

QTemporaryDir *g_dir = nullptr;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QList<std::pair<QString, QString>> everything(const IniFile &ini, const QStringList &sections)
{
    QList<std::pair<QString, QString>> out;
    for (const QString &s : sections)
        out += ini.entries(s);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString first = g_dir->filePath(u"Config.ini"_s);
    const QString second = g_dir->filePath(u"Copy.ini"_s);
    if (!writeFile(first, bytes))
        abort();

    IniFile ini;
    if (!ini.load(first))
        return 0; // only a file beyond the size limit is refused
    // The sections the file names, as the reader sees them.
    QStringList sections{u"Main"_s, u""_s};
    for (const QString &line : IniFile::decode(bytes).split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(u'[') && t.indexOf(u']') > 0)
            sections.append(t.mid(1, t.indexOf(u']') - 1).trimmed());
    }
    if (!ini.save(second))
        abort();
    IniFile again;
    if (!again.load(second) || everything(again, sections) != everything(ini, sections))
        abort();

    // A value without line breaks or enclosing quotes reads back as written, through the
    // functions every window uses (and their cache of the file).
    QString value = IniFile::decode(bytes.left(64)).trimmed();
    value.remove(u'\r').remove(u'\n');
    if (value.size() >= 2 && (value.front() == value.back()) && (value.front() == u'"' || value.front() == u'\''))
        value.chop(1);
    if (!IniWriteString(u"Main"_s, u"FuzzKey"_s, value, second))
        abort();
    if (IniReadString(u"Main"_s, u"FuzzKey"_s, u"absent"_s, second) != value.trimmed())
        abort();
    // Nothing else changed.
    IniFile after;
    if (!after.load(second))
        abort();
    auto before = everything(ini, sections);
    auto now = everything(after, sections);
    now.removeIf([](const auto &e) { return e.first.compare(u"FuzzKey"_s, Qt::CaseInsensitive) == 0; });
    before.removeIf([](const auto &e) { return e.first.compare(u"FuzzKey"_s, Qt::CaseInsensitive) == 0; });
    if (now != before)
        abort();
    return 0;
}
