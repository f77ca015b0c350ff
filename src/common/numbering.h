#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace lirvane {

// Receipt numbers: custom prefix + optional date "yyMMdd" + running number, built from
// ReceiptNOPreCustom, ReceiptNOPreDate and ReceiptNOBeginNum of section Main.
QString GetNextReceiptNO(const QDate &today = QDate::currentDate());
QString GetReceiptBeginNum();

// Advances the running number by one keeping its width (0000009 → 0000010, 999 → 1000).
// An empty, non-digit or overflowing running number is refused: false, *error says why,
// nothing is written.
bool IncReceiptBeginNum(QString *error = nullptr);

// The running number after `current`, or nothing with *error.
std::optional<QString> nextRunningNumber(const QString &current, QString *error = nullptr);

// "-1", "1" and other non-zero numbers and "True" are on; "0", "False" off; anything
// else (absent, empty, unreadable) counts as off.
bool receiptDateFlagOn(const QString &text);

} // namespace lirvane
