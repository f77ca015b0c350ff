/*
 * Works out where the program's data folder lives and prepares it. dir() resolves the folder once
 * and keeps it in g_resolved until setDataDir names another. databasePath, configPath, templateDir
 * and languageDir all build on dir(). ensure() creates the folder owner-only, clears stale
 * settings temporaries, and writes a first Config.ini with the starting running number or tightens
 * an existing one. It then seeds Template and Language from the built-in resources.
 */
#include "datafolder.h"

#include "ini.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace lirvane::DataFolder {

namespace {

QString g_override;
QString g_resolved;

// An installed program shares its folder with every other program of the system; a data
// folder there would belong to whoever ran it first (root, for a package's scripts).
bool isSystemProgramDir(const QString &dir)
{
    const QString clean = QDir::cleanPath(dir);
    return clean == QLatin1String("/usr/bin") || clean == QLatin1String("/usr/local/bin")
        || clean == QLatin1String("/bin") || clean == QLatin1String("/usr/games");
}

// The order is: an override, made absolute against the current directory; otherwise "Data" beside
// the program, unless it is a system program folder; otherwise AppDataLocation/Data, or
// ~/.lirvane/Data when Qt offers no location. Without an application object the beside step is
// skipped.
QString resolve()
{
    if (!g_override.isEmpty())
        return QDir::cleanPath(QDir(g_override).absolutePath());
    if (QCoreApplication::instance() && !isSystemProgramDir(QCoreApplication::applicationDirPath())) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Data");
        // An existing folder must be writable; otherwise one is created only when the program's
        // own folder is writable.
        if (QFileInfo(beside).isDir() && QFileInfo(beside).isWritable())
            return beside;
        if (QFileInfo(QCoreApplication::applicationDirPath()).isWritable()
            && QDir().mkpath(beside))
            return beside;
    }
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return appData.isEmpty() ? QDir::homePath() + QStringLiteral("/.lirvane/Data")
                             : appData + QStringLiteral("/Data");
}

// A target that exists in any form, even as a plain file, is left alone, so edited templates are
// never overwritten. Only top-level files are copied, and a failed copy is skipped while the
// result stays true. Owner write is set so the copy can be edited.
bool seedFolder(const QString &resourceDir, const QString &target)
{
    if (QFileInfo(target).exists())
        return true;
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(resourceDir, QDir::Files);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString dest = target + QLatin1Char('/') + it.fileName();
        if (QFile::copy(source, dest))
            QFile(dest).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    return true;
}

// A settings write killed half-way leaves its temporary "Config.ini.XXXXXX" behind. One
// untouched for a minute belongs to no write still running (a write takes milliseconds).
void removeStaleSettingsTemporaries(const QString &root)
{
    // Exactly six letters or digits must follow "Config.ini.", so a file such as Config.ini.bak is
    // never removed.
    static const QRegularExpression temporary(QStringLiteral("^Config\\.ini\\.[A-Za-z0-9]{6}$"));
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-60);
    const QFileInfoList candidates = QDir(root).entryInfoList({QStringLiteral("Config.ini.*")},
                                                              QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : candidates)
        if (temporary.match(f.fileName()).hasMatch() && f.lastModified() < cutoff)
            QFile::remove(f.absoluteFilePath());
}

} // namespace

// Clearing g_resolved makes the next dir() resolve again; an empty dir restores the default order.
void setDataDir(const QString &dir)
{
    g_override = dir;
    g_resolved.clear();
}

QString dir()
{
    if (g_resolved.isEmpty())
        g_resolved = resolve();
    return g_resolved;
}

QString databasePath() { return dir() + QStringLiteral("/Data.mdb"); }
QString configPath() { return dir() + QStringLiteral("/Config.ini"); }
QString templateDir() { return dir() + QStringLiteral("/Template"); }
QString languageDir() { return dir() + QStringLiteral("/Language"); }

QString programDir()
{
    // Without an application object this falls back to the current directory.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

// False only when the root cannot be created; a failed settings write or seeding still returns
// true. Permissions are set only on a folder created here.
bool ensure(QString *error)
{
    const QString root = dir();
    if (!QFileInfo(root).isDir()) {
        if (!QDir().mkpath(root)) {
            if (error)
                *error = QStringLiteral("无法创建数据目录：%1").arg(root);
            return false;
        }
        QFile(root).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                   | QFileDevice::ExeOwner);
    }
    removeStaleSettingsTemporaries(root);
    // A new desk starts numbering at 0000001 rather than with an empty number.
    if (!QFileInfo::exists(configPath())) {
        IniFile ini;
        ini.setValue(QStringLiteral("Main"), QStringLiteral("ReceiptNOBeginNum"), firstRunningNumber());
        ini.save(configPath());
    } else {
        // Older versions created it readable by everyone.
        restrictToOwner(configPath());
    }
    seedFolder(QStringLiteral(":/seed/Template"), templateDir());
    seedFolder(QStringLiteral(":/seed/Language"), languageDir());
    return true;
}

void restrictToOwner(const QString &path)
{
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void restrictNewFileToOwner(QFileDevice &file, const QString &target)
{
    if (!QFileInfo::exists(target))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace lirvane::DataFolder
