#include "settings.h"

#include "datafolder.h"
#include "ini.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace lirvane::Settings {

QString defaultBackupRoot()
{
#ifdef Q_OS_WIN
    return QStringLiteral("D:\\Lirvane（备份目录）");
#else
    return QDir::homePath() + QStringLiteral("/Lirvane（备份目录）");
#endif
}

QString dataFolderTag(const QString &dataDir)
{
    const QString path = QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
    QString tag;
    for (const QChar c : path) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            tag += QLatin1Char('_');
        else if (c.unicode() >= 0x20 && !QStringLiteral("<>\"|?*").contains(c))
            tag += c;
    }
    while (tag.startsWith(QLatin1Char('_')))
        tag.remove(0, 1);
    // A deep folder keeps its last levels, the ones that tell it apart, and a hash of the
    // whole path, so two long paths that end alike still get folders of their own.
    constexpr int kMax = 80;
    if (tag.size() > kMax) {
        const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
        tag = QString::fromLatin1(hash) + QLatin1Char('_') + tag.right(kMax - 9);
    }
    return tag.isEmpty() ? QStringLiteral("Data") : tag;
}

QString defaultBackupPath()
{
#ifdef Q_OS_WIN
    const QChar sep = QLatin1Char('\\');
#else
    const QChar sep = QLatin1Char('/');
#endif
    return defaultBackupRoot() + sep + dataFolderTag(DataFolder::dir());
}

QString backupPath(QString *error)
{
    if (!IniCheckReadable({}, error))
        return QString();
    return IniReadString(main(), QStringLiteral("DatabaseBackupPath"), defaultBackupPath());
}

} // namespace lirvane::Settings
