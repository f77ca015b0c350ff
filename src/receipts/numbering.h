#pragma once

#include "datafolder.h"

#include <QDate>
#include <QString>

#include <optional>

namespace lirvane {

// Receipt numbers: custom prefix + optional date "yyMMdd" + running number, built from
// ReceiptNOPreCustom, ReceiptNOPreDate and ReceiptNOBeginNum of section Main. A settings
// file that cannot be read gives an empty number and says why in *error.
QString GetNextReceiptNO(const QDate &today = QDate::currentDate(), QString *error = nullptr);
QString GetReceiptBeginNum();

// What GetNextReceiptNO joins: the prefix (custom text, then the date when it is on) and
// the running number. Nothing with *error when the settings file cannot be read.
struct ReceiptNumberParts
{
    QString prefix;
    QString running;
};
std::optional<ReceiptNumberParts> nextReceiptNumberParts(const QDate &today = QDate::currentDate(),
                                                         QString *error = nullptr);

// Advances the running number by one keeping its width (0000009 → 0000010, 999 → 1000).
// An empty, non-digit or overflowing running number is refused: false, *error says why,
// nothing is written.
bool IncReceiptBeginNum(QString *error = nullptr);

// Sets the running number to `running` (digits), unless the settings already hold a higher
// one of the same width: another program on the same data folder may have gone further.
bool SetReceiptBeginNum(const QString &running, QString *error = nullptr);

// Only an administrator (currentUser()) changes them. Writes the three numbering settings (ReceiptNOPreCustom, ReceiptNOPreDate "-1"/"0",
// ReceiptNOBeginNum) and, right after, one operation-log row with the settings before
// and after (the settings file is no database, so no transaction covers both). Settings
// that do not change write no row. False with *error when the file or the log fails.
bool SaveReceiptNumbering(const QString &preCustom, bool preDate, const QString &beginNum, QString *error = nullptr);

// The running number after `current`, or nothing with *error.
std::optional<QString> nextRunningNumber(const QString &current, QString *error = nullptr);

// "-1", "1" and other non-zero numbers and "True" are on; "0", "False" off; anything
// else (absent, empty, unreadable) counts as off.
bool receiptDateFlagOn(const QString &text);

} // namespace lirvane
