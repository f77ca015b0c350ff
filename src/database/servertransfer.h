#pragma once

#include "progress.h"
#include "serversettings.h"

#include <QList>
#include <QPair>
#include <QString>

namespace lirvane::ServerTransfer {

// Rows written per table, in the order the tables were copied.
using Counts = QList<QPair<QString, qint64>>;

enum class Mode {
    Replace, // the server's tables take the local rows, ids and all; refused when it holds receipts
    Append,  // the local rows are added beside the server's; refused when a receipt number is taken
};

// Opens the server and lays down its schema (or brings it to the current version).
bool initServer(const ServerSettings &server, QString *error);

// Copies every table of the SQLite database at `sqlitePath` to the server in one
// transaction (COPY, the indexes of a whole import built after the rows, then ANALYZE):
// all of it or, on any error or a cancel through `progress`, nothing. The program's one
// connection is left open on the server afterwards.
bool importToServer(const QString &sqlitePath, const ServerSettings &server, Mode mode, Counts *counts,
                    QString *error, const ProgressFn &progress = {});

// Writes the server's data to a new SQLite database at `targetPath` (which must not exist),
// from one consistent snapshot. On failure no file is left.
bool exportFromServer(const ServerSettings &server, const QString &targetPath, Counts *counts, QString *error);

} // namespace lirvane::ServerTransfer
