#pragma once

#include <QFileDevice>
#include <QString>

namespace lirvane {

// The running number of a new data folder, and of one whose settings lack it.
inline QString firstRunningNumber() { return QStringLiteral("0000001"); }

// Where the program keeps its state: Data.mdb, Config.ini, Template/ and Language/.
//
// Resolution order: the folder named with setDataDir() (--data-dir); otherwise "Data"
// beside the program when it exists or can be created; otherwise the per-user
// application data folder.
namespace DataFolder {

void setDataDir(const QString &dir);
QString dir();
QString databasePath();
QString configPath();
QString templateDir();
QString languageDir();
QString programDir();

// Creates the folder (owner-only permissions, it holds personal data) and seeds a
// missing Template or Language folder from the built-in resources. False with a
// message in *error when the folder cannot be created.
bool ensure(QString *error = nullptr);

// Restricts a file holding personal data to its owner.
void restrictToOwner(const QString &path);

// For a file just opened for writing through a temporary (QSaveFile) that will hold
// students' particulars (an export, a printed receipt): when `target` does not exist yet
// the new file is made owner-only; a file being replaced keeps the permissions its owner
// gave it, so a file shared on purpose stays shared.
void restrictNewFileToOwner(QFileDevice &file, const QString &target);

} // namespace DataFolder
} // namespace lirvane
