#pragma once

#include "records.h"

#include <optional>

namespace lirvane::Users {

// The valid account whose name equals `userName` (letter case ignored; blanks around it
// are kept and so fail) and whose password matches `password` with its surrounding
// blanks dropped. A plain-text password that matches is replaced by its hash.
std::optional<TUser> CheckLogin(const QString &userName, const QString &password);

} // namespace lirvane::Users
