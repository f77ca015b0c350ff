/*
 * Checks a one-line text. textFault names the first rule it breaks, and checkText puts the label
 * before that reason.
 */
#include "textrule.h"

namespace lirvane {

QString textFault(const QString &text)
{
    // Broken UTF-16 is reported before the character scan, so a text with both faults gives only
    // this reason.
    if (!text.isValidUtf16())
        return QStringLiteral("含有无效的文字（不成对的代理字符）");
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("含有换行符或其他控制字符");
    return QString();
}

QString checkText(const QString &label, const QString &text)
{
    const QString fault = textFault(text);
    return fault.isEmpty() ? QString() : label + fault + QStringLiteral("。");
}

} // namespace lirvane
