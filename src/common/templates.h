#pragma once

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

// Deletes a layout file. Refuses invalid names, a missing file and the layout in use
// (`inUse`, the main window's choice).
bool deleteLayout(const QString &name, const QString &inUse, QString *error = nullptr);

} // namespace lirvane::Templates
