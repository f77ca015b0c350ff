/*
 * Builds the data-folder lock on a QLockFile. The constructor fixes the lock file's path and turns
 * off staleness by age. tryLock makes one attempt without waiting and, when another process holds
 * the lock, records that process's id. lockForDesk turns a failed attempt into one message on
 * stderr and through ShowError. A held lock uses the built-in in-use text, translated first and
 * then filled in with the folder and holder id.
 */
#include "instancelock.h"

#include "language.h"
#include "messages.h"

#include <QDir>
#include <QLockFile>

#include <cstdio>

namespace lirvane {

DataFolderLock::DataFolderLock(const QString &dataDir)
    : m_fileName(lockFileName(dataDir)), m_lock(std::make_unique<QLockFile>(m_fileName))
{
    // A desk stays open all day: its lock never grows stale by age, only when the
    // process that wrote it is gone.
    m_lock->setStaleLockTime(0);
}

DataFolderLock::~DataFolderLock() = default;

QString DataFolderLock::lockFileName(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Lirvane.lock"));
}

DataFolderLock::Result DataFolderLock::tryLock(QString *error)
{
    // Cleared on every call so that an Acquired or Failed result never reports the holder id from
    // an earlier attempt.
    m_holderPid = 0;
    if (m_lock->tryLock(0))
        return Acquired;
    // Only LockFailedError means another process holds the lock; any other error means no lock
    // file could be made at all. When getLockInfo fails, the holder id stays 0 and no id is shown.
    if (m_lock->error() == QLockFile::LockFailedError) {
        QString host, app;
        qint64 pid = 0;
        if (m_lock->getLockInfo(&pid, &host, &app))
            m_holderPid = pid;
        return HeldByOther;
    }
    if (error)
        *error = QStringLiteral("无法在数据目录中建立锁文件：%1").arg(QDir::toNativeSeparators(m_fileName));
    return Failed;
}

void DataFolderLock::unlock()
{
    m_lock->unlock();
}

bool DataFolderLock::isLocked() const
{
    return m_lock->isLocked();
}

namespace {

// The built-in text, looked up in a language file before the folder is filled in.
const QString kInUse = QStringLiteral(
    "另一个 Lirvane 正在使用此数据目录：\r%1\r\r同一个数据目录同时只能运行一个程序，请使用已打开的程序。");

QString fillIn(const QString &text, const QString &dataDir, qint64 holderPid)
{
    QString out = text.arg(QDir::toNativeSeparators(dataDir));
    // The id is appended only when known: holder 4321 gives the folder message followed by "
    // (4321)".
    if (holderPid > 0)
        out += QStringLiteral(" (%1)").arg(holderPid);
    return out;
}

} // namespace

QString DataFolderLock::inUseMessage(const QString &dataDir, qint64 holderPid)
{
    return fillIn(kInUse, dataDir, holderPid);
}

bool DataFolderLock::lockForDesk(const QString &dataDir, const QString &language)
{
    QString error;
    const Result result = tryLock(&error);
    if (result == Acquired)
        return true;
    // The text is translated while "%1" is still in it, so a language file's key is the unfilled
    // built-in text; the folder is filled in only afterwards.
    const QString text = result == HeldByOther
                             ? fillIn(Language::Translator(language).translate(kInUse), dataDir, m_holderPid)
                             : error;
    QString line = text;
    // The stderr copy turns the '\r' line breaks into spaces to stay on one line; the dialog still
    // gets the text with its breaks.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fprintf(stderr, "lirvane: %s\n", qUtf8Printable(line));
    std::fflush(stderr);
    ShowError(text);
    return false;
}

} // namespace lirvane
