// What the history benchmarks share, on SQLite and on the server.
#pragma once

#include "database.h"
#include "receiptlistmodel.h"

#include <QByteArray>
#include <QFile>
#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace historybench {

constexpr int kFirstScreen = 40; // rows a maximised window shows

// Lists through the model and reads the first screen, as the history page does.
inline int firstScreen(lirvane::ReceiptListModel &model, const std::function<void()> &list)
{
    list();
    const int rows = model.rowCount();
    for (int r = 0; r < std::min(kFirstScreen, rows); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
    return rows;
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in KiB, or -1.
inline qint64 residentKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A student's name of three characters: a clerk looking a student up types it.
inline QString studentName3()
{
    QSqlQuery q(lirvane::Database::instance().connection());
    q.exec(QStringLiteral("SELECT StudentName FROM tb_Student WHERE length(StudentName) = 3 ORDER BY ID LIMIT 1"));
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace historybench
