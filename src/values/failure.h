#pragma once

#include <QString>

namespace lirvane {

// Hands the reason of a failure to a caller that asked for it (`error` may be null) and
// gives false, so a failing step reads `return fail(error, why);`.
inline bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace lirvane
