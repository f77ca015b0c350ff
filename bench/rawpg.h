// What the statistics and arrears benchmarks add to benchserver.h on a server: timing
// helpers and a plan printed short.
#pragma once

#include "benchserver.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace rawpg {

inline double timeMs(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Prints EXPLAIN (ANALYZE, BUFFERS) of the statement under `title`: at most `lines` lines
// and the times, each line cut at 160 characters.
inline void explain(const benchserver::Raw &pg, const char *title, const QByteArray &sql,
                    const QList<QByteArray> &params = {}, int lines = 14)
{
    std::printf("  %s:\n", title);
    const QList<QByteArray> plan = pg.explain(sql, params).split('\n');
    for (qsizetype i = 0; i < plan.size(); ++i) {
        QByteArray line = plan.at(i);
        if (line.trimmed().isEmpty())
            continue;
        if (line.size() > 160)
            line = line.left(157) + "...";
        const QByteArray bare = line.trimmed();
        if (i < lines || bare.startsWith("Planning") || bare.startsWith("Execution"))
            std::printf("%s\n", line.constData());
        else if (i == lines)
            std::printf("      …\n");
    }
}

} // namespace rawpg
