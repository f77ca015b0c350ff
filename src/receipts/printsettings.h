#pragma once

#include "records.h"

#include <optional>

namespace lirvane::PrintSettings {

// The print settings row of the database (tb_PrintSetting, ID 1): the logo and QR-code
// pictures, the receipt title and the bottom remark that every receipt prints.

// The row as stored; nothing with *error when it cannot be read.
std::optional<TPrintSetting> load(QString *error = nullptr);

// Stores Logo, QRCode, ReceiptTitle and BottomRemark (trimmed; RightRemark is kept) with
// an operation-log row holding the values before and after, in one transaction. A save
// that changes nothing writes nothing. False with *error, changing nothing, on failure.
bool save(const TPrintSetting &settings, QString *error = nullptr);

} // namespace lirvane::PrintSettings
