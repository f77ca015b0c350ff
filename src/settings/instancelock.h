#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace lirvane {

// Keeps a second receipt desk off a data folder that one desk already uses: two desks
// would overwrite each other's settings and running receipt number. The lock is a
// QLockFile in the data folder; one left by a program that crashed or was killed is
// taken over.
class DataFolderLock
{
public:
    enum Result { Acquired, HeldByOther, Failed };

    explicit DataFolderLock(const QString &dataDir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Takes the lock without waiting. HeldByOther names the holder in holderPid().
    Result tryLock(QString *error = nullptr);
    void unlock();
    bool isLocked() const;

    QString fileName() const { return m_fileName; }
    qint64 holderPid() const { return m_holderPid; }

    static QString lockFileName(const QString &dataDir);

    // The message a second desk shows before it quits.
    static QString inUseMessage(const QString &dataDir, qint64 holderPid);

    // Takes the lock for a desk. When another desk holds it, or no lock can be made,
    // says why on stderr and through ShowError (in the interface language `language`)
    // and returns false: the desk must then quit.
    bool lockForDesk(const QString &dataDir, const QString &language);

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_holderPid = 0;
};

} // namespace lirvane
