#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace lirvane::Schema {

// The version this program writes. Each version has one migration step.
int currentVersion();

// The version stored in the open database (0 for an empty file).
int storedVersion();

// Creates the tables on an empty database and runs every migration step the open
// database has not had yet, each in its own transaction. Refuses a database written by
// a newer program.
bool migrate(QString *error);

// Told how far a long migration step has come, 0 to 1, so a window can show it. The
// program sets it once; none by default.
void setUpgradeProgress(std::function<void(double done)> progress);

// The twelve simple catalogue tables, in menu order.
const QStringList &catalogTables();

// Tables every Lirvane database has; a restore checks a file for them.
const QStringList &requiredTables();

} // namespace lirvane::Schema
