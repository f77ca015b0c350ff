// server init | import [--append] | export FILE: moving a school's data to and from its
// PostgreSQL server.
#include "commands.h"

#include "database.h"
#include "datafolder.h"
#include "schema.h"
#include "serversettings.h"
#include "servertransfer.h"

namespace lirvane::cli {

namespace {

// Prints one line per table, the table name and its row count separated by a tab, in the order the
// counts iterate.
void printCounts(const ServerTransfer::Counts &counts)
{
    for (const auto &[table, rows] : counts)
        printLine(QStringLiteral("%1\t%2").arg(table).arg(rows));
}

} // namespace

int cmdServer(const QStringList &args)
{
    const QString usage = QStringLiteral("usage: server init | server import [--append] | server export FILE.mdb");
    if (args.isEmpty())
        return failWith(usage);
    // The server settings are read once from the configuration file, before the action is chosen,
    // and serve all three actions.
    const ServerSettings server = readServerSettings(DataFolder::configPath());
    const QString action = args.first();
    QString error;
    if (action == QLatin1String("init") && args.size() == 1) {
        if (!ServerTransfer::initServer(server, &error))
            return failWith(error);
        printLine(QStringLiteral("ok, schema version %1 on %2")
                      .arg(Schema::storedVersion())
                      .arg(Database::instance().description()));
        return 0;
    }
    if (action == QLatin1String("import")
        && (args.size() == 1 || (args.size() == 2 && args.at(1) == QLatin1String("--append")))) {
        // Without --append the import runs in Replace mode. "--append" must be the only extra
        // argument, as the condition above requires.
        const auto mode = args.size() == 2 ? ServerTransfer::Mode::Append : ServerTransfer::Mode::Replace;
        ServerTransfer::Counts counts;
        // The source is the local database file at DataFolder::databasePath, and progress is shown
        // on the terminal under the label "import".
        if (!ServerTransfer::importToServer(DataFolder::databasePath(), server, mode, &counts, &error,
                                            terminalProgress(QStringLiteral("import"))))
            return failWith(error);
        printCounts(counts);
        return 0;
    }
    if (action == QLatin1String("export") && args.size() == 2) {
        ServerTransfer::Counts counts;
        if (!ServerTransfer::exportFromServer(server, args.at(1), &counts, &error))
            return failWith(error);
        printCounts(counts);
        return 0;
    }
    // Any other action, or a known action with the wrong number of arguments, gets the usage text.
    return failWith(usage);
}

} // namespace lirvane::cli
