#pragma once

#include "progress.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace lirvane::cli {

// Writes "lirvane-cli: <message>" on one line of stderr and returns the exit status 1.
int failWith(const QString &message);
void printLine(const QString &text);
bool openDatabase(QString *error);
// For commands that only read: in a folder that cannot be written the database is opened
// read-only instead of failing.
bool openDatabaseForReading(QString *error);
// A progress that shows "<what> 42%" on stderr, rewritten in place, when stderr is a
// terminal; nothing (an empty function) otherwise, so scripts and logs see no progress.
ProgressFn terminalProgress(const QString &what);

// Shared by the list commands (mastercommands.cpp). A value's tabs, line breaks and
// backslashes written \t, \n, \r and \\, so every row stays one line.
QString tsvField(const QString &value);
// Rows of `columns` as tsv with a header line, or ("json") as an array of objects.
void printRows(const QStringList &columns, const QList<QStringList> &rows, const QString &format);
// "--name value" pairs, names given without "--"; unknown options, a missing value, one
// given twice and a --format that is neither tsv nor json are refused.
std::optional<QMap<QString, QString>> takeOptions(const QStringList &args, const QStringList &known,
                                                  QString *error);

int cmdReceipt(const QStringList &args);
// receipt list [filters] and export receipts OUT [filters]: listcommands.cpp
int receiptList(const QStringList &args);
int cmdExport(const QStringList &args);
int cmdPrint(const QStringList &args);
int cmdDemo(const QStringList &args);
// catalogue, item, student, import: mastercommands.cpp
int cmdCatalogue(const QStringList &args);
int cmdItem(const QStringList &args);
int cmdStudent(const QStringList &args);
int cmdImport(const QStringList &args);
// stats receipts|sales [conditions]: statcommands.cpp
int cmdStats(const QStringList &args);
// close-day [--date D] [--cashier C] [--pdf OUT] [--format tsv|json] [--confirm]: closecommands.cpp
int cmdCloseDay(const QStringList &args);
// close-month [--month yyyy-MM] / close-year [--year yyyy] [--cashier C] [--pdf OUT]
// [--format tsv|json]: closecommands.cpp
int cmdCloseMonth(const QStringList &args);
int cmdCloseYear(const QStringList &args);
// layout check FILE: one line per fault; 0 when none, 1 when some, 2 on bad usage.
int cmdLayout(const QStringList &args);
// server init | import [--append] | export FILE: servercommands.cpp
int cmdServer(const QStringList &args);
// receipt void|unvoid NO --reason TEXT, audit list|verify: auditcommands.cpp
int receiptVoid(const QStringList &args, bool voided);
int cmdAudit(const QStringList &args);
// archive export --from D --to D FILE.zip | verify FILE.zip [--previous P.zip]: archivecommands.cpp
int cmdArchive(const QStringList &args);
// charge add|list|cancel, balance, arrears: chargecommands.cpp
int cmdCharge(const QStringList &args);
int cmdBalance(const QStringList &args);
int cmdArrears(const QStringList &args);

} // namespace lirvane::cli
