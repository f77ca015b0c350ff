#pragma once

#include "progress.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace lirvane::Archive {

// A period archive: one ZIP holding the period's data as UTF-8 CSV files with a header row
// (every field in double quotes, a quote inside doubled, lines ended by CR LF), and
// manifest.json with each file's SHA-256, the log hashes before and at the end of the
// period and the previous archive's manifest hash; manifest.sha256 holds the SHA-256 of
// manifest.json. The README describes the columns and hashes, so the archive can be
// checked without this program.
//
//   receipts.csv  receipts dated in the period that are no refund, as stored at export
//   refunds.csv   refunds (RefundOf not empty) dated in the period, same columns
//   lines.csv     the lines of both, ReceiptNO first
//   log.csv       operation-log rows written in the period, every field the hash covers
//   closes.csv    confirmed daily closes (tb_DayClose) of days in the period
inline const QStringList &memberNames()
{
    static const QStringList names = {QStringLiteral("receipts.csv"), QStringLiteral("refunds.csv"),
                                      QStringLiteral("lines.csv"),    QStringLiteral("log.csv"),
                                      QStringLiteral("closes.csv"),   QStringLiteral("manifest.json"),
                                      QStringLiteral("manifest.sha256")};
    return names;
}

// Every member of a ZIP file by name, read whole (a member whose CRC does not match is an
// error); nothing with *error otherwise.
std::optional<std::map<QString, QByteArray>> readMembers(const QString &zipPath, QString *error = nullptr);
// Writes a new ZIP file (refused when it exists) holding `members`, in memberNames() order.
bool writeMembers(const QString &zipPath, const std::map<QString, QByteArray> &members, QString *error = nullptr);

// The file in the data folder that keeps the SHA-256 of the last exported manifest, which
// the next archive names as its previous one.
QString chainFilePath();

struct ExportCounts
{
    qint64 receipts = 0, refunds = 0, lines = 0, logRows = 0, closes = 0;
    QString manifestSha256;
};

// Writes the archive of the days `from` to `to` (both whole) to `zipPath`, which must not
// exist yet. False with *error and no file left on failure. On success the data folder's
// chain file holds the new manifest's hash.
bool exportPeriod(const QDate &from, const QDate &to, const QString &zipPath, ExportCounts *counts,
                  QString *error, const ProgressFn &progress = {});

struct Verification
{
    bool ok = false;
    QString problem;   // the first problem found, when not ok
    QStringList notes; // what could not be checked and why (not failures)
    qint64 receipts = 0, logRows = 0, closes = 0;
};

// Checks an archive from its file alone (no database): the hashes of the manifest and of
// every member, the log chain over log.csv, each receipt and refund against the newest
// log row about it, each day's newest close against the receipts of that day. With
// `previousZip`, also that the archive names that archive's manifest as its previous one.
Verification verify(const QString &zipPath, const QString &previousZip = {});

} // namespace lirvane::Archive
