/*
 * Keeps the receipt layout files under fixed rules. isValidName() gates both copyLayout() and
 * deleteLayout(), and path() turns a checked name into its .fr3 file in the template folder.
 * deleteLayout() never removes a layout outright: it first asks mayChange() for the user's right,
 * then moves the file into the backup folder under deletedFileName(). The functions hold no state
 * of their own; they work only on the files on disk and on the settings they read.
 */
#include "templates.h"

#include "datafolder.h"
#include "failure.h"
#include "ini.h"
#include "lists.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace lirvane::Templates {

// The checks run in order, so the first rule that fails gives the message: "a b" passes, " a"
// fails on the blanks at its ends, and "a:b" fails on the character check.
bool isValidName(const QString &name, QString *error)
{
    if (name.trimmed().isEmpty())
        return fail(error, u"请输入模板名称！"_s);
    if (name != name.trimmed())
        return fail(error, u"模板名称的首尾不能有空格！"_s);
    static const QString forbidden = u"/\\:*?\"<>|"_s;
    for (QChar c : name) {
        // Control characters such as tab or newline are refused along with the listed ones; the
        // message shows the whole name, not the character that failed.
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return fail(error, u"模板名称不能含有 / \\ : * ? \" < > | 等字符：%1"_s.arg(name));
    }
    // Besides "." and "..", any name ending in a dot is refused, such as "v1.", even though it
    // passes every earlier check.
    if (name == u"."_s || name == u".."_s || name.endsWith(u'.'))
        return fail(error, u"模板名称不能是“.”或“..”，也不能以“.”结尾：%1"_s.arg(name));
    return true;
}

// Nothing is checked here, so callers validate the name first: "A4" gives "<template
// folder>/A4.fr3".
QString path(const QString &name)
{
    return QDir(DataFolder::templateDir()).filePath(name + u".fr3"_s);
}

QString currentLayout()
{
    // The stored index defaults to 0; value() returns an empty name when the index is negative or
    // past the end of the list.
    const int index = IniReadInteger(Settings::main(), u"ReceiptTemplateIndex"_s, 0);
    return Lists::ListTemplates().value(index);
}

bool copyLayout(const QString &from, const QString &to, QString *error)
{
    // The checks come in order: both names, the source file, a case-insensitive clash with the
    // listed layouts, and then an exact file check for a file the list does not report.
    if (!isValidName(from, error) || !isValidName(to, error))
        return false;
    if (!QFileInfo::exists(path(from)))
        return fail(error, u"打印模板不存在：%1"_s.arg(from));
    // Names that differ only in letter case are one file on Windows and macOS.
    for (const QString &existing : Lists::ListTemplates())
        if (existing.compare(to, Qt::CaseInsensitive) == 0)
            return fail(error, u"打印模板“%1”已经存在，请换一个名称！"_s.arg(existing));
    if (QFileInfo::exists(path(to)))
        return fail(error, u"打印模板“%1”已经存在，请换一个名称！"_s.arg(to));
    QFile source(path(from));
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, u"无法读取打印模板：%1（%2）"_s.arg(from, source.errorString()));
    const QByteArray bytes = source.readAll();
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves no partial layout under `to`.
    QSaveFile target(path(to));
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
        return fail(error, u"无法写入打印模板：%1（%2）"_s.arg(to, target.errorString()));
    return true;
}

bool mayChange(const CurrentUser &by, QString *error)
{
    // An empty user name passes as the command line; any named user must be an administrator.
    if (by.CurrentUserName.isEmpty() || by.isAdmin())
        return true;
    return fail(error, u"只有管理员才能修改或删除打印模板！"_s);
}

QString deletedFileName(const QString &name, const QDateTime &when)
{
    // The time uses full-width colons, because ':' is among the characters isValidName() refuses
    // and is not allowed in Windows file names.
    return name + u'_' + when.toString(u"yyyy_MM_dd_HH：mm：ss"_s) + u".fr3"_s;
}

bool deleteLayout(const QString &name, const QString &inUse, const CurrentUser &by, QString *error,
                  QString *movedTo, const QDateTime &when)
{
    // The order is permission, name, the layout in use (compared without letter case), the file's
    // existence, the backup folder, a free name, and finally the move.
    if (!mayChange(by, error) || !isValidName(name, error))
        return false;
    if (name.compare(inUse, Qt::CaseInsensitive) == 0)
        return fail(error, u"打印模板“%1”是当前选用的收据模板，不能删除！"_s.arg(name));
    const QString source = path(name);
    if (!QFileInfo::exists(source))
        return fail(error, u"打印模板不存在：%1"_s.arg(name));
    QString readError;
    // The setting is trimmed and cleaned. An empty result or "." would place the backup in the
    // working directory, so it is refused, with the read error when there is one.
    const QString folder = QDir::cleanPath(Settings::backupPath(&readError).trimmed());
    if (folder.isEmpty() || folder == u"."_s)
        return fail(error, u"无法删除打印模板：%1（备份目录不可用：%2）"_s.arg(name, readError.isEmpty() ? u"备份目录为空。"_s
                                                                                                   : readError));
    // The backup folder is the owner's alone, as the backups make it.
    if (!QFileInfo(folder).isDir()
        && !QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        // mkdir() creates only the last level, so a missing parent folder ends the deletion here.
        return fail(error, u"无法删除打印模板：%1（无法创建备份目录：%2）"_s.arg(name, QDir::toNativeSeparators(folder)));
    }
    // A name already taken there (two deletions in one second) takes the next second.
    QDateTime stamp = when;
    QString target = QDir(folder).filePath(deletedFileName(name, stamp));
    // At most sixty later seconds are tried. If all of them are taken, the target still exists,
    // and the move below refuses it rather than overwriting it.
    for (int i = 0; i < 60 && QFileInfo::exists(target); ++i) {
        stamp = stamp.addSecs(1);
        target = QDir(folder).filePath(deletedFileName(name, stamp));
    }
    // rename() within one file system; otherwise a copy (never overwriting), and the
    // layout goes only once the copy is there.
    if (!QFile::rename(source, target)) {
        if (QFileInfo::exists(target) || !QFile::copy(source, target))
            return fail(error, u"无法把打印模板移到备份目录：%1 → %2"_s.arg(name, QDir::toNativeSeparators(target)));
        QFile file(source);
        // When the source cannot be removed, the copy is removed too, so the layout is not left in
        // both places.
        if (!file.remove()) {
            QFile::remove(target);
            return fail(error, u"无法删除打印模板：%1（%2）"_s.arg(name, file.errorString()));
        }
    }
    if (movedTo)
        *movedTo = target;
    return true;
}

} // namespace lirvane::Templates
