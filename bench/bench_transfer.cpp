// Moving receipts to and from the server, each beside the best way by hand on the same
// server in the same run:
// - `server import` of a local folder into a fresh database (its schema laid down by
//   `server init` first, not timed), beside COPY of the same rows
//   from files into the same tables stripped of every index and key, then the keys and
//   indexes built and ANALYZE (in one transaction, as the program does);
// - `receipt list --format tsv` of the server's receipts, beside psql's
//   `\copy (SELECT …) TO STDOUT` of the same columns in the same order.
// The two sides run interleaved; figures are medians in wall-clock time, with the CPU
// time of the processes beside them. Run on a Release build:
//   build/release/bench/bench_transfer --server FOLDER [--keep DIR] [--runs N]
//       [--no-import] [--no-list] [receipts]   (default: 1000000)
// FOLDER is a data folder whose Config.ini points at a server database holding receipts
// (read only); the imports go to databases made beside it on the same server and dropped.
// The local folder of `receipts` is generated (with --keep, once under DIR).
#include "benchdata.h"
#include "database.h"
#include "datafolder.h"
#include "receiptlistmodel.h"
#include "receiptquery.h"
#include "serversettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lirvane;

namespace {

using benchdata::Time;
using benchdata::median;

// Sums user and system time of this process and of its children that have been waited for, in
// milliseconds. A difference of two calls therefore includes CLI and psql processes finished in
// between. The database server's own work appears in neither figure, as it is no child of this
// process.
double cpuNow()
{
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(self.ru_utime) + ms(self.ru_stime) + ms(children.ru_utime) + ms(children.ru_stime);
}

// f runs even when *ok is already false, and its failure is ANDed in, so one failed run keeps *ok
// false. Both returned values are milliseconds: wall time and the CPU difference measured around
// f.
Time measure(const std::function<bool()> &f, bool *ok)
{
    QElapsedTimer t;
    const double cpu0 = cpuNow();
    t.start();
    *ok = f() && *ok;
    return {double(t.nsecsElapsed()) / 1e6, cpuNow() - cpu0};
}

// The ratio is ours divided by raw, printed as 0 when the raw wall time is 0 so there is no
// division by zero. Flushing makes each line appear as soon as it is computed, even when output is
// piped.
void report(const char *what, qint64 rows, const Time &ours, const Time &raw, const char *rawWay)
{
    std::printf("  %-28s %8lld rows  %10.1f ms  raw %10.1f ms  ratio %5.2f   (cpu %9.1f / %9.1f ms)  raw: %s\n", what,
                rows, ours.wall, raw.wall, raw.wall > 0 ? ours.wall / raw.wall : 0.0, ours.cpu, raw.cpu, rawWay);
    std::fflush(stdout);
}

// Standard output goes to the null device, so the child's output costs a write but is not
// collected. Standard error stays readable for the failure message. An empty environment leaves
// the child with the inherited one. Waiting has no timeout. Success means a normal exit with code
// 0.
bool runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    std::fprintf(stderr, "%s %s failed: %s\n", qUtf8Printable(program), qUtf8Printable(args.join(u' ')),
                 p.readAllStandardError().constData());
    return false;
}

// A libpq connection to one database of the benchmark's server.
class Pg
{
public:
    // The QByteArrays hold the UTF-8 text that `values` points into, so they must stay alive until
    // PQconnectdbParams returns. Both arrays end with nullptr as libpq requires. With
    // expand_dbname 0, the database name is taken literally. A failed connection is only reported,
    // so callers check ok().
    Pg(const ServerSettings &s, const QString &database)
    {
        const QByteArray host = s.dataSource.toUtf8(), port = s.port.toUtf8(), db = database.toUtf8(),
                         user = s.userId.toUtf8(), password = s.password.toUtf8();
        const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char *values[] = {host.constData(), port.constData(), db.constData(), user.constData(),
                                password.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            std::fprintf(stderr, "%s\n", PQerrorMessage(m_conn));
    }
    // The destructor calls PQfinish, which is why copying is deleted: two copies would finish the
    // same connection.
    ~Pg() { PQfinish(m_conn); }
    Pg(const Pg &) = delete;
    Pg &operator=(const Pg &) = delete;

    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    PGconn *conn() const { return m_conn; }

    // Accepts both command and row-returning results as success. Error messages show at most the
    // first 200 characters of the statement.
    bool exec(const QString &sql) const
    {
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "%s: %s\n", qUtf8Printable(sql.left(200)), PQresultErrorMessage(r));
        PQclear(r);
        return ok;
    }
    // The rows of a statement, each its fields joined by a tab.
    QStringList rows(const QString &sql) const
    {
        // On an error the message is printed and PQntuples is 0, so the result is an empty list.
        // Callers take fields apart again with QString::section on the tab.
        QStringList out;
        PGresult *r = PQexec(m_conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            std::fprintf(stderr, "%s: %s\n", qUtf8Printable(sql.left(200)), PQresultErrorMessage(r));
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList fields;
            for (int c = 0; c < PQnfields(r); ++c)
                fields.append(QString::fromUtf8(PQgetvalue(r, i, c)));
            out.append(fields.join(u'\t'));
        }
        PQclear(r);
        return out;
    }
    // COPY `table` (`columns`) FROM STDIN fed with the file at `path`.
    bool copyFrom(const QString &table, const QString &columns, const QString &path) const
    {
        // A file that cannot be opened returns false before any COPY is started.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        // The server must answer with COPY_IN before any data may be sent.
        PGresult *r = PQexec(m_conn, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns).toUtf8().constData());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!started)
            return false;
        // The file is streamed in 256 KiB chunks (1 << 18 bytes). A rejected chunk stops the loop,
        // and the COPY is still ended below.
        QByteArray chunk(1 << 18, Qt::Uninitialized);
        qint64 n;
        while ((n = f.read(chunk.data(), chunk.size())) > 0)
            if (PQputCopyData(m_conn, chunk.constData(), int(n)) != 1)
                break;
        // After the end of data, libpq requires reading results until PQgetResult returns null.
        // That final result carries the COPY's own success or error and returns the connection to
        // idle for the next statement.
        bool ok = PQputCopyEnd(m_conn, nullptr) == 1;
        while (PGresult *end = PQgetResult(m_conn)) {
            if (PQresultStatus(end) != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "COPY %s: %s\n", qUtf8Printable(table), PQresultErrorMessage(end));
                ok = false;
            }
            PQclear(end);
        }
        return ok;
    }

private:
    PGconn *m_conn = nullptr;
};

QString localCli()
{
    // The CLI's path is compiled in through the LIRVANE_CLI_PATH macro.
    return QStringLiteral(LIRVANE_CLI_PATH);
}

// A data folder of its own whose Data.mdb is the generated one and whose settings name
// `database` on the server, not in use.
bool importFolder(const QString &folder, const QString &dataFile, ServerSettings server, const QString &database)
{
    // QFile::link does not replace an existing file, so any earlier link is removed first. Every
    // folder links to the same generated Data.mdb instead of holding a copy.
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/Data.mdb"));
    if (!QFile::link(dataFile, folder + QStringLiteral("/Data.mdb")))
        return false;
    // `server` is a copy, so these changes reach only this folder's Config.ini.
    server.enabled = false;
    server.database = database;
    return writeServerSettings(server, nullptr, folder + QStringLiteral("/Config.ini"));
}

// The local tables written as COPY text files, for the hand-made side (not timed): name,
// columns the server has too, file.
struct TableFile
{
    QString table, columns, path;
};

// Escapes the four bytes that COPY's text format treats specially; for example, a tab inside a
// value becomes backslash-t. The text is UTF-8, whose multi-byte sequences contain no ASCII bytes,
// so they pass through unchanged.
void appendCopyText(QByteArray &line, const char *text, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

std::vector<TableFile> writeTableFiles(sqlite3 *db, const Pg &server, const QString &dir)
{
    std::vector<TableFile> out;
    // In the LIKE pattern, `\_` makes the underscore literal, so only tables whose names begin
    // with "tb_" are taken.
    const QStringList tables = server.rows(QStringLiteral(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() AND table_name LIKE 'tb\\_%'"));
    for (const QString &table : tables) {
        // The server's column names, compared below with each local name in lower case.
        QStringList there = server.rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                       "table_schema = current_schema() AND table_name = '%1'")
                                            .arg(table));
        QStringList columns;
        sqlite3_stmt *info = nullptr;
        // Reads the local table's columns in their SQLite order; column 1 of table_info is the
        // name. SQLite matches table names regardless of case, so the server's spelling works
        // here.
        sqlite3_prepare_v2(db, QStringLiteral("PRAGMA table_info(%1)").arg(table).toUtf8().constData(), -1, &info, nullptr);
        while (info && sqlite3_step(info) == SQLITE_ROW) {
            const QString c = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
            // Only columns both sides have are kept, in local order. "index" is quoted because it
            // is a reserved word on the server.
            if (there.contains(c.toLower()))
                columns.append(c.compare(QLatin1String("index"), Qt::CaseInsensitive) == 0 ? QStringLiteral("\"index\"") : c);
        }
        sqlite3_finalize(info);
        // A table sharing no column with the server gets no file.
        if (columns.isEmpty())
            continue;
        sqlite3_stmt *rows = nullptr;
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &rows, nullptr) != SQLITE_OK)
            continue;
        const QString path = QDir(dir).filePath(table + QStringLiteral(".copy"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray buffer;
        qint64 count = 0;
        // Each row becomes one COPY text line: fields separated by tabs, NULL written as \N,
        // floats with 15 significant digits (150.0 becomes "150"). Every other value goes through
        // sqlite3_column_text, which also turns integers into text.
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < columns.size(); ++c) {
                if (c > 0)
                    buffer += '\t';
                switch (sqlite3_column_type(rows, c)) {
                case SQLITE_NULL:
                    buffer += "\\N";
                    break;
                case SQLITE_FLOAT:
                    buffer += QByteArray::number(sqlite3_column_double(rows, c), 'g', 15);
                    break;
                default:
                    appendCopyText(buffer, reinterpret_cast<const char *>(sqlite3_column_text(rows, c)),
                                   sqlite3_column_bytes(rows, c));
                }
            }
            buffer += '\n';
            ++count;
            // The buffer is written out each time it passes 1 MiB, so memory stays bounded
            // whatever the table's size.
            if (buffer.size() > (1 << 20)) {
                f.write(buffer);
                buffer.clear();
            }
        }
        f.write(buffer);
        sqlite3_finalize(rows);
        // Empty tables are written but left out of the list, so the timed import copies only
        // tables that have rows.
        if (count > 0)
            out.push_back({table, columns.join(QStringLiteral(", ")), path});
    }
    return out;
}

// The hand-made import into `database` (its schema laid down by the program, not timed):
// every index and key dropped, then timed: the rows copied, the keys and indexes made,
// ANALYZE, in one transaction.
bool rawImport(const ServerSettings &s, const QString &database, const std::vector<TableFile> &files, Time *time)
{
    // Connects to the target database itself. All the preparation up to measure is outside the
    // timing.
    Pg pg(s, database);
    if (!pg.ok())
        return false;
    QStringList tables;
    for (const TableFile &f : files)
        tables.append(QLatin1Char('\'') + f.table + QLatin1Char('\''));
    const QString in = tables.join(QStringLiteral(", "));
    // Saves each primary-key and unique constraint with its table, name and definition, so they
    // can be dropped now and added again inside the timed part.
    const QStringList keys = pg.rows(QStringLiteral("SELECT conrelid::regclass, conname, pg_get_constraintdef(oid) FROM "
                                                    "pg_constraint WHERE conrelid::regclass::text IN (%1) AND contype IN "
                                                    "('p', 'u')")
                                         .arg(in));
    for (const QString &k : keys)
        if (!pg.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(k.section(u'\t', 0, 0), k.section(u'\t', 1, 1))))
            return false;
    // Indexes are listed only after the constraints are dropped, so the indexes that belonged to
    // those constraints are already gone. That keeps them from being dropped twice or built twice.
    const QStringList indexes = pg.rows(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = "
                                                       "current_schema() AND tablename IN (%1)")
                                            .arg(in));
    for (const QString &i : indexes)
        if (!pg.exec(QStringLiteral("DROP INDEX %1").arg(i.section(u'\t', 0, 0))))
            return false;
    // The first rows the schema holds (the administrator, the print settings) come again.
    for (const TableFile &f : files)
        if (!pg.exec(QStringLiteral("DELETE FROM %1").arg(f.table)))
            return false;
    bool ok = true;
    *time = measure([&] {
        // SET LOCAL applies only inside a transaction, which is why it must follow BEGIN. The
        // setting ends at COMMIT.
        if (!pg.exec(QStringLiteral("BEGIN")) || !pg.exec(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'")))
            return false;
        for (const TableFile &f : files)
            if (!pg.copyFrom(f.table, f.columns, f.path))
                return false;
        // The section from field 2 to the end holds the whole constraint definition.
        for (const QString &k : keys)
            if (!pg.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3")
                             .arg(k.section(u'\t', 0, 0), k.section(u'\t', 1, 1), k.section(u'\t', 2))))
                return false;
        // Field 1 is the full CREATE INDEX statement, so running it rebuilds the index as it was.
        for (const QString &i : indexes)
            if (!pg.exec(i.section(u'\t', 1)))
                return false;
        QStringList names;
        for (const TableFile &f : files)
            names.append(f.table);
        return pg.exec(QStringLiteral("ANALYZE ") + names.join(QStringLiteral(", "))) && pg.exec(QStringLiteral("COMMIT"));
    }, &ok);
    return ok;
}

// Prepares the data once, writes COPY files from a schema the CLI lays down, then in each run
// imports the same folder into two fresh databases: once by the CLI and once by hand. Returns 1 on
// the first failure.
int benchImport(const ServerSettings &server, int count, const QString &keep, int runs)
{
    benchdata::Folder folder;
    if (!folder.open(count, keep))
        return 1;
    // An absolute path, because the symbolic links made in other folders must resolve from there.
    const QString dataFile = QFileInfo(DataFolder::databasePath()).absoluteFilePath();
    auto *db = static_cast<sqlite3 *>(Database::instance().sqliteHandle());
    QTemporaryDir work;
    // CREATE and DROP DATABASE go through the maintenance database "postgres", because a database
    // cannot be dropped while this process is connected to it.
    Pg admin(server, QStringLiteral("postgres"));
    if (!admin.ok())
        return 1;
    // The process id in every database name keeps simultaneous runs on the same server apart.
    const QString stem = QStringLiteral("lirvane_bench_transfer_%1_").arg(getpid());
    // The hand-made side's files, from a schema the program lays down.
    const QString schemaDb = stem + QStringLiteral("schema");
    const QString schemaFolder = work.filePath(QStringLiteral("schema"));
    std::vector<TableFile> files;
    // The schema database exists only to tell writeTableFiles which tables and columns the server
    // has after `server init`.
    if (!admin.exec(QStringLiteral("CREATE DATABASE %1").arg(schemaDb)) || !importFolder(schemaFolder, dataFile, server, schemaDb)
        || !runProcess(localCli(), {QStringLiteral("--data-dir"), schemaFolder, QStringLiteral("server"), QStringLiteral("init")}))
        return 1;
    {
        // The inner scope closes this connection before its database is dropped.
        Pg schema(server, schemaDb);
        files = writeTableFiles(db, schema, work.path());
    }
    admin.exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(schemaDb));
    // The local database is no longer read after the files are written.
    Database::instance().close();

    std::vector<Time> ours, raw;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        const QString mine = stem + QStringLiteral("ours_%1").arg(run);
        const QString hand = stem + QStringLiteral("raw_%1").arg(run);
        const QString mineFolder = work.filePath(mine), handFolder = work.filePath(hand);
        // Both databases get their schema from `server init` before either import, and that step
        // is not timed. The CLI's timing includes starting its process.
        ok = admin.exec(QStringLiteral("CREATE DATABASE %1").arg(mine)) && admin.exec(QStringLiteral("CREATE DATABASE %1").arg(hand))
            && importFolder(mineFolder, dataFile, server, mine) && importFolder(handFolder, dataFile, server, hand)
            && runProcess(localCli(), {QStringLiteral("--data-dir"), mineFolder, QStringLiteral("server"), QStringLiteral("init")})
            && runProcess(localCli(), {QStringLiteral("--data-dir"), handFolder, QStringLiteral("server"), QStringLiteral("init")});
        if (ok) {
            ours.push_back(measure([&] {
                return runProcess(localCli(), {QStringLiteral("--data-dir"), mineFolder, QStringLiteral("server"),
                                               QStringLiteral("import")});
            }, &ok));
            Time t;
            ok = ok && rawImport(server, hand, files, &t);
            raw.push_back(t);
            std::printf("  run %d: server import %.1f s, by hand %.1f s\n", run + 1, ours.back().wall / 1e3, t.wall / 1e3);
            std::fflush(stdout);
        }
        // The drops run after every run, even a failed one, and IF EXISTS covers a database that
        // was never created.
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(mine));
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(hand));
    }
    if (!ok)
        return 1;
    // The row figure is the receipt count, although the import carries every table.
    report("server import", count, median(ours), median(raw),
           "COPY from files into bare tables, keys + indexes, ANALYZE (maintenance_work_mem 256MB)");
    return 0;
}

// Times the CLI's TSV listing of every receipt against psql exporting the same SELECT, one after
// the other in each run.
int benchList(const QString &serverFolder, const ServerSettings &server, int runs)
{
    Pg pg(server, server.database);
    if (!pg.ok())
        return 1;
    // The row figure comes from count(*) and falls back to 0 when the query fails.
    const qint64 rows = pg.rows(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")).value(0).toLongLong();
    // ID followed by the model's columns from ColReceiptNO on, in model order. The ORDER BY clause
    // comes from ReceiptQuery::orderBy.
    QStringList columns = {QStringLiteral("ID")};
    for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColumnCount; ++c)
        columns.append(ReceiptListModel::columnName(c));
    const QString select = QStringLiteral("SELECT %1 FROM tb_ReceiptMain ORDER BY %2")
                               .arg(columns.join(QStringLiteral(", ")), ReceiptQuery::orderBy(-1, Qt::AscendingOrder, false));
    // psql takes its password from PGPASSWORD, set only when the settings hold one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!server.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
    // -X skips psql's start-up file and -q keeps it quiet, so only the exported rows reach
    // standard output. The port is added only when the settings name one.
    QStringList psql = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), server.dataSource,
                        QStringLiteral("-U"), server.userId, QStringLiteral("-d"), server.database};
    if (!server.port.trimmed().isEmpty())
        psql += {QStringLiteral("-p"), server.port.trimmed()};
    psql += {QStringLiteral("-c"), QStringLiteral("\\copy (%1) TO STDOUT").arg(select)};
    std::vector<Time> ours, raw;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        // Both sides run as separate processes with their output sent to the null device, so both
        // include process start-up and writing the rows.
        ours.push_back(measure([&] {
            return runProcess(localCli(), {QStringLiteral("--data-dir"), serverFolder, QStringLiteral("receipt"),
                                           QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("tsv")});
        }, &ok));
        raw.push_back(measure([&] { return runProcess(QStringLiteral("psql"), psql, env); }, &ok));
    }
    if (!ok)
        return 1;
    report("receipt list --format tsv", rows, median(ours), median(raw), "psql \\copy (the same SELECT) TO STDOUT");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // --keep DIR is removed first, wherever it stands. Then each remaining argument is an option
    // or a receipt count.
    QStringList args = app.arguments().mid(1);
    const QString keep = benchdata::takeKeep(args);
    QString serverFolder;
    int runs = 3;
    bool import = true, list = true;
    int count = 1000000;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // "--server" as the last argument has no value, so it falls through to the count branch
        // and gives 0, which prints the usage.
        if (a == QLatin1String("--server") && !args.isEmpty())
            serverFolder = args.takeFirst();
        else if (a == QLatin1String("--runs") && !args.isEmpty())
            runs = std::max(1, args.takeFirst().toInt());
        else if (a == QLatin1String("--no-import"))
            import = false;
        else if (a == QLatin1String("--no-list"))
            list = false;
        else
            count = a.toInt();
    }
    // Status 2 means a usage error, status 1 a failed benchmark.
    if (serverFolder.isEmpty() || count <= 0) {
        std::fprintf(stderr, "usage: bench_transfer --server FOLDER [--keep DIR] [--runs N] [--no-import] [--no-list] "
                             "[receipts]\n");
        return 2;
    }
    serverFolder = QFileInfo(serverFolder).absoluteFilePath();
    const ServerSettings server = readServerSettings(serverFolder + QStringLiteral("/Config.ini"));
    std::printf("server %s, database %s; %d run(s) each, interleaved\n", qUtf8Printable(server.dataSource),
                qUtf8Printable(server.database), runs);
    // The listing runs before the import, against the existing server database.
    if (list && benchList(serverFolder, server, runs) != 0)
        return 1;
    if (import && benchImport(server, count, keep, runs) != 0)
        return 1;
    return 0;
}
