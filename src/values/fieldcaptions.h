#pragma once

#include <QString>

#include <functional>

namespace lirvane {

// The caption people read for a column or a logged field ("StudentName" → "学生姓名"), the
// built-in Chinese text the windows label it with; a name the program does not know comes
// back as it is.
QString fieldCaption(const QString &name);

// A field of a logged record, as the operation log flattens it ("lines[2].Num",
// "byItem[1].item"), in captions: "明细 2 · 数量". `translate` turns each caption into the
// interface language.
QString fieldPathCaption(const QString &path, const std::function<QString(const QString &)> &translate);

} // namespace lirvane
