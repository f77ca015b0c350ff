#pragma once

#include "records.h"

#include <QDateTime>
#include <QString>

// The receipt layouts of the data folder as files: names checked, copies made, files
// deleted. Every caller (the template window, lirvane-cli) goes through these rules.
namespace lirvane::Templates {

// A layout name is a plain file name without ".fr3": not empty, no path separators, not
// "." or "..", none of the characters Windows forbids in file names, no control
// characters, no blanks at either end. False with the reason in *error.
bool isValidName(const QString &name, QString *error = nullptr);

// Data/Template/<name>.fr3
QString path(const QString &name);

// The layout the main window prints with (ReceiptTemplateIndex in the sorted list).
QString currentLayout();

// Copies layout `from` to a new layout `to`. Refuses invalid names, a missing source and
// an existing target (a layout is never overwritten this way).
bool copyLayout(const QString &from, const QString &to, QString *error = nullptr);

// Changing and deleting layouts is for administrators; `by` without a name is the
// command line, run by the owner of the data folder. False with the reason in *error.
bool mayChange(const CurrentUser &by, QString *error = nullptr);

// "<name>_yyyy_MM_dd_HH：mm：ss.fr3": the name a deleted layout keeps in the backup folder.
QString deletedFileName(const QString &name, const QDateTime &when);

// Deletes a layout by moving its file into the backup folder (Settings::backupPath(),
// its last level created when missing) under deletedFileName(), so it can be brought
// back; its path in *movedTo. Refuses a user who may not change layouts, invalid names, a
// missing file and the layout in use (`inUse`, the main window's choice). Nothing is
// removed unless the copy is in the backup folder.
bool deleteLayout(const QString &name, const QString &inUse, const CurrentUser &by, QString *error = nullptr,
                  QString *movedTo = nullptr, const QDateTime &when = QDateTime::currentDateTime());

} // namespace lirvane::Templates
