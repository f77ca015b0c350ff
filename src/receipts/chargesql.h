#pragma once

// What the charge operations share (charges.cpp, chargefigures.cpp); not for other callers.

#include <QString>

namespace lirvane::chargesql {

inline const QString kDate = QStringLiteral("yyyy-MM-dd");
inline const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// An amount column or expression read as whole fen.
inline QString fen(const QString &column)
{
    return QStringLiteral("CAST(ROUND((%1) * 100) AS BIGINT)").arg(column);
}

inline QString fenSum(const QString &expr)
{
    return QStringLiteral("COALESCE(CAST(ROUND(SUM(%1) * 100) AS BIGINT), 0)").arg(expr);
}

inline bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace lirvane::chargesql
