// lirvane-cli archive export | verify: a period's data in one file that can be checked
// without the program.
#include "commands.h"

#include "archive.h"

#include <QDate>

namespace lirvane::cli {

namespace {

// Options may come in any order. --from and --to each take the next argument as a yyyy-MM-dd date,
// and the first bare argument is the zip path. Anything else fails with the usage text: a second
// path, an unknown option, or a --from or --to given as the last argument (it starts with "--", so
// it can't be taken as the path).
int archiveExport(const QStringList &args)
{
    const QString usage = QStringLiteral("usage: archive export --from DATE --to DATE FILE.zip");
    QDate from, to;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if ((a == QLatin1String("--from") || a == QLatin1String("--to")) && i + 1 < args.size()) {
            const QDate d = QDate::fromString(args.at(++i), QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                return failWith(QStringLiteral("not a date (yyyy-MM-dd): %1").arg(args.at(i)));
            (a == QLatin1String("--from") ? from : to) = d;
        } else if (file.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            file = a;
        } else {
            return failWith(usage);
        }
    }
    // Both dates and the file are required. Their order (from before to) is not checked here and
    // is left to Archive::exportPeriod.
    if (!from.isValid() || !to.isValid() || file.isEmpty())
        return failWith(usage);
    QString error;
    // The database is opened only after the arguments parse, so a usage error never touches the
    // data folder.
    if (!openDatabase(&error))
        return failWith(error);
    Archive::ExportCounts counts;
    // On success the counts and the manifest hash are filled in for the summary line. Progress
    // goes to the terminal under the label "archive".
    if (!Archive::exportPeriod(from, to, file, &counts, &error, terminalProgress(QStringLiteral("archive"))))
        return failWith(error);
    printLine(QStringLiteral("%1: %2 receipts, %3 refunds, %4 lines, %5 log rows, %6 closes; manifest %7")
                  .arg(file)
                  .arg(counts.receipts)
                  .arg(counts.refunds)
                  .arg(counts.lines)
                  .arg(counts.logRows)
                  .arg(counts.closes)
                  .arg(counts.manifestSha256));
    return 0;
}

// Checks a zip on its own without opening the database. --previous names the preceding period's
// archive, and a later bare argument or unknown option gives the usage.
int archiveVerify(const QStringList &args)
{
    QString file, previous;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--previous") && i + 1 < args.size())
            previous = args.at(++i);
        else if (file.isEmpty() && !args.at(i).startsWith(QLatin1String("--")))
            file = args.at(i);
        else
            return failWith(QStringLiteral("usage: archive verify FILE.zip [--previous PREVIOUS.zip]"));
    }
    if (file.isEmpty())
        return failWith(QStringLiteral("usage: archive verify FILE.zip [--previous PREVIOUS.zip]"));
    const Archive::Verification v = Archive::verify(file, previous);
    if (!v.ok)
        return failWith(v.problem);
    // Notes are printed only for an archive that verified; a failure reports just its problem.
    for (const QString &note : v.notes)
        printLine(QStringLiteral("note: ") + note);
    printLine(QStringLiteral("ok: %1 receipts, %2 log rows, %3 closes").arg(v.receipts).arg(v.logRows).arg(v.closes));
    return 0;
}

} // namespace

int cmdArchive(const QStringList &args)
{
    // A missing subcommand reads as an empty string and falls through to the combined usage.
    const QString sub = args.value(0);
    if (sub == QLatin1String("export"))
        return archiveExport(args.mid(1));
    if (sub == QLatin1String("verify"))
        return archiveVerify(args.mid(1));
    return failWith(QStringLiteral("usage: archive export --from DATE --to DATE FILE.zip | archive verify FILE.zip "
                                   "[--previous PREVIOUS.zip]"));
}

} // namespace lirvane::cli
