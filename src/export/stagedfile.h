#pragma once

#include <QString>

namespace lirvane::Export::detail {

// A fresh file beside a target, for libraries that write to a path themselves: they write
// the staged name, commit() renames it over the target, and a staged file not committed
// is removed. Mirrors QSaveFile, except that a new file is the owner's alone (it holds
// students' particulars); a replaced file keeps its own permissions, the content reaches
// the disk before the rename.
class StagedFile
{
public:
    StagedFile() = default;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
    ~StagedFile();

    // Creates an empty file with an unused name in the target's folder; false with the
    // system's reason in *reason.
    bool create(const QString &target, QString *reason);
    QString path() const { return m_path; }
    bool commit(QString *reason);

private:
    QString m_target;
    QString m_path;
    bool m_committed = false;
};

} // namespace lirvane::Export::detail
