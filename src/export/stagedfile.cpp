#include "stagedfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace lirvane::Export::detail {

namespace {

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool syncToDisk(const QString &path)
{
#ifdef Q_OS_UNIX
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ::fsync(file.handle()) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

} // namespace

StagedFile::~StagedFile()
{
    if (!m_path.isEmpty() && !m_committed)
        QFile::remove(m_path);
}

bool StagedFile::create(const QString &target, QString *reason)
{
    // Like QSaveFile: writing to a symbolic link replaces the file it points to.
    const QFileInfo info(target);
    m_target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QFileInfo resolved(m_target);
    const QString stem = resolved.absolutePath() + QStringLiteral("/.") + resolved.fileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = stem + QLatin1Char('.')
                                  + QString::number(QRandomGenerator::global()->generate(), 36)
                                  + QStringLiteral(".part");
        QFile file(candidate);
        // NewOnly never opens a file someone else made. The file holds students'
        // particulars: it is the owner's alone from its creation, whatever the umask.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            m_path = candidate;
            return true;
        }
        if (!QFileInfo::exists(candidate)) {
            if (reason)
                *reason = file.errorString();
            return false;
        }
    }
    if (reason)
        *reason = QStringLiteral("无法创建临时文件");
    return false;
}

bool StagedFile::commit(QString *reason)
{
    if (QFileInfo::exists(m_target))
        QFile::setPermissions(m_path, QFile::permissions(m_target));
    if (!syncToDisk(m_path)) {
        if (reason)
            *reason = QStringLiteral("无法把数据写入磁盘");
        return false;
    }
    // Unlike QFile::rename, this replaces an existing target in one step.
    std::error_code ec;
    std::filesystem::rename(fsPath(m_path), fsPath(m_target), ec);
    if (ec) {
        if (reason)
            *reason = QString::fromLocal8Bit(ec.message());
        return false;
    }
    m_committed = true;
    return true;
}

} // namespace lirvane::Export::detail
