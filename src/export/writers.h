#pragma once

#include "exporttable.h"

class QIODevice;

namespace lirvane::Export::detail {

// Each writer returns false with a reason for the user; the caller owns the temporary
// file or device and removes it on failure.

// `path` is a fresh file the library may overwrite.
bool writeXlsx(const Table &table, const QString &path, const Options &options, QString *reason);
bool writeDocx(const Table &table, const QString &path, const Options &options, QString *reason);

bool writeHtml(const Table &table, QIODevice &device, const Options &options,
               const QString &fallbackTitle, QString *reason);
bool writeCsv(const Table &table, QIODevice &device, QString *reason);

} // namespace lirvane::Export::detail
