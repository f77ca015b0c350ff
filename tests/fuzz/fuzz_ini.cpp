// Settings reader and writer: any bytes as Config.ini. What is read must survive a write
// and a second read unchanged, and a value written must read back as written. All in
// memory, through the code load() and save() use, so the time goes to the parser and not
// to the disk.
#include "ini.h"

#include <cstdint>
#include <cstdlib>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

QList<std::pair<QString, QString>> everything(const IniFile &ini, const QStringList &sections)
{
    QList<std::pair<QString, QString>> out;
    for (const QString &s : sections)
        out += ini.entries(s);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    IniFile ini;
    if (!ini.parse(bytes))
        return 0; // only contents beyond the size limit are refused
    // The sections the file names, as the reader sees them.
    QStringList sections{u"Main"_s, u""_s};
    for (const QString &line : IniFile::decode(bytes).split(u'\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(u'[') && t.indexOf(u']') > 0)
            sections.append(t.mid(1, t.indexOf(u']') - 1).trimmed());
    }
    const QByteArray written = ini.toBytes();
    IniFile again;
    if (!again.parse(written) || everything(again, sections) != everything(ini, sections))
        abort();

    // A value without line breaks or enclosing quotes reads back as written, as a window's
    // write and the next read see it.
    QString value = IniFile::decode(bytes.left(64)).trimmed();
    value.remove(u'\r').remove(u'\n');
    // Dropping the last quote may leave another enclosing pair (four quotes give three),
    // which the reader would strip as the profile functions do.
    for (value = value.trimmed(); value.size() >= 2 && value.front() == value.back()
                                  && (value.front() == u'"' || value.front() == u'\'');
         value = value.trimmed())
        value.chop(1);
    again.setValue(u"Main"_s, u"FuzzKey"_s, value);
    IniFile after;
    if (!after.parse(again.toBytes()))
        abort();
    if (after.value(u"Main"_s, u"FuzzKey"_s, u"absent"_s) != value.trimmed())
        abort();
    // Nothing else changed.
    auto before = everything(ini, sections);
    auto now = everything(after, sections);
    now.removeIf([](const auto &e) { return e.first.compare(u"FuzzKey"_s, Qt::CaseInsensitive) == 0; });
    before.removeIf([](const auto &e) { return e.first.compare(u"FuzzKey"_s, Qt::CaseInsensitive) == 0; });
    if (now != before)
        abort();
    return 0;
}
