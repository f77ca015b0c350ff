#pragma once

#include <QString>

namespace lirvane {

// The rule for every one-line text the program stores (receipt fields, the school's lists,
// charge items, students, accounts): no line break, tab or other control character, and
// no broken UTF-16. A line break would split the row of every export and print as a
// second line; a lone surrogate cannot be written as UTF-8.

// Why `text` cannot be stored ("含有换行符或其他控制字符"), or empty.
QString textFault(const QString &text);

// "<label>含有换行符或其他控制字符。" for a text that breaks the rule, or empty.
QString checkText(const QString &label, const QString &text);

} // namespace lirvane
