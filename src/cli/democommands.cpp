// lirvane-cli demo: a sample school to try every window and statistic with.
#include "commands.h"

#include "demodata.h"

#include <QDate>

namespace lirvane::cli {

// Fills the opened or newly created database with a sample school for today's date through
// DemoData::fillSampleSchool. Prints how many list names, charge items, students and receipts the
// summary reports.
int cmdDemo(const QStringList &args)
{
    // Any argument is refused before the database is opened.
    if (!args.isEmpty())
        return failWith(QStringLiteral("demo takes no arguments"));
    QString error;
    if (!openDatabase(&error))
        return failWith(error);
    DemoData::Summary summary;
    if (!DemoData::fillSampleSchool(QDate::currentDate(), &summary, &error))
        return failWith(error);
    printLine(QStringLiteral("%1 list names, %2 charge items, %3 students, %4 receipts")
                  .arg(summary.catalogueNames)
                  .arg(summary.items)
                  .arg(summary.students)
                  .arg(summary.receipts));
    return 0;
}

} // namespace lirvane::cli
