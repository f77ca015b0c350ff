// Several desks on one database at once, and a school moved to its server and back.
//
//   build/release/bench/bench_desks [desks] [saves]          (default 4 1000)
//     Starts a throwaway PostgreSQL server (tests/scripts/pg-server.sh, Unix socket only),
//     then `desks` processes each save `saves` receipts of 3 lines at the same moment,
//     proposing numbers as a desk does; once on the server (each desk its own settings)
//     and once on SQLite (the desks sharing one data folder). Checks that every receipt is
//     stored once, whole, under a number of its own, and prints the save median and p99.
//   build/release/bench/bench_desks --server FOLDER [desks] [saves] [pace]   (default 8 300 0)
//     FOLDER is a data folder whose Config.ini names a database on a server (use a copy:
//     CREATE DATABASE … TEMPLATE bench_1m); it is written to. Each desk is a process with a
//     data folder of its own holding FOLDER's Config.ini (the same numbering, the same running
//     number). Measures, in this order: the raw transaction over libpq (BEGIN, the write
//     lock, the number check, the heading, 3 lines, COMMIT) by one connection and by `desks`
//     connections at once; one desk saving alone; `desks` desks saving at once. With `pace`
//     (ms), each desk (and each raw connection) waits a random 0…2×pace between saves, as clerks
//     do; 0 saves flat out.
//     Checks every receipt is stored once, whole, under a number of its own; prints median
//     and p99 of each and the ratios lone/raw and p99(desks)/p99(lone).
//   build/release/bench/bench_desks roundtrip [receipts]     (default 100000)
//     Generates a Data.mdb of `receipts`, runs lirvane-cli server import, then server
//     export into a new file, and compares `receipt list --format tsv` of all three.
#include "benchdata.h"
#include "database.h"
#include "numbering.h"
#include "receipts.h"
#include "serversettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace lirvane;

namespace {

const QString kScript = QStringLiteral(LIRVANE_SOURCE_DIR "/tests/scripts/pg-server.sh");

// One throwaway server for the run, stopped at the end whatever happens.
class Server
{
public:
    Server()
    {
        m_dir = QStringLiteral("/tmp/lirvane-bench-%1").arg(QCoreApplication::applicationPid());
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {kScript, QStringLiteral("start"), m_dir});
        m_ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ~Server() { QProcess::execute(QStringLiteral("bash"), {kScript, QStringLiteral("stop"), m_dir}); }
    bool ok() const { return m_ok; }

    ServerSettings settings(const QString &database) const
    {
        ServerSettings s;
        s.enabled = true;
        s.dataSource = m_dir;
        s.database = database;
        s.userId = QStringLiteral("lirvane");
        return s;
    }
    bool create(const QString &database)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            db.setHostName(m_dir);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(QStringLiteral("lirvane"));
            ok = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE ") + database);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        return ok;
    }

private:
    QString m_dir;
    bool m_ok = false;
};

ReceiptDraft deskDraft(int desk, int n)
{
    ReceiptDraft d;
    d.ReceiptNO = GetNextReceiptNO();
    d.ReceiptDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One student per desk: after the first save the register has it, as for most saves.
    Q_UNUSED(n);
    d.Student.StudentNO = QStringLiteral("D%1").arg(desk);
    d.Student.StudentName = QStringLiteral("学生%1").arg(desk);
    d.PayType = QStringLiteral("现金");
    for (int i = 0; i < 3; ++i)
        d.lines.append({QStringLiteral("C%1").arg(i), QStringLiteral("课程%1").arg(i), QStringLiteral("节"),
                        QStringLiteral("2"), QStringLiteral("125.50"), QStringLiteral("251.00"), QString()});
    return d;
}

// A desk process: prints "number<TAB>milliseconds" per stored receipt. It starts saving at
// `startAt` (ms since the epoch) when given, so desks started one after the other save
// together, and waits a random 0…2×`paceMs` between saves.
int runDesk(const QString &folder, int desk, int saves, qint64 startAt = 0, int paceMs = 0)
{
    DataFolder::setDataDir(folder);
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qUtf8Printable(error));
        return 2;
    }
    if (const qint64 wait = startAt - QDateTime::currentMSecsSinceEpoch(); wait > 0)
        QThread::msleep(quint64(wait));
    QElapsedTimer t;
    for (int n = 0; n < saves; ++n) {
        if (paceMs > 0)
            QThread::msleep(QRandomGenerator::global()->bounded(2 * paceMs + 1));
        const ReceiptDraft d = deskDraft(desk, n);
        t.start();
        const SaveResult r = ReceiptStore::saveNew(d);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!r.ok) {
            std::fprintf(stderr, "desk %d: %s\n", desk, qUtf8Printable(r.error));
            return 1;
        }
        std::printf("%s\t%.3f\n", qUtf8Printable(r.receiptNO), ms);
    }
    return 0;
}

qint64 scalar(const QString &sql)
{
    QSqlQuery q(Database::instance().connection());
    return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

// Runs the desks on the folders given, then checks the database the first folder opens.
bool desksTogether(const char *label, const QStringList &folders, int saves)
{
    QList<QProcess *> desks;
    QElapsedTimer wall;
    wall.start();
    for (int d = 0; d < folders.size(); ++d) {
        auto *p = new QProcess;
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--desk"), folders.at(d), QString::number(d), QString::number(saves)});
        desks.append(p);
    }
    std::vector<double> ms;
    QSet<QString> numbers;
    bool ok = true;
    for (QProcess *p : desks) {
        p->waitForFinished(-1);
        if (p->exitCode() != 0) {
            std::fprintf(stderr, "%s\n", p->readAllStandardError().constData());
            ok = false;
        }
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 2) {
                numbers.insert(QString::fromUtf8(f.at(0)));
                ms.push_back(f.at(1).toDouble());
            }
        }
        delete p;
    }
    const double seconds = double(wall.elapsed()) / 1000.0;
    DataFolder::setDataDir(folders.first());
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return false;
    }
    const qint64 expected = qint64(folders.size()) * saves;
    const qint64 stored = scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain"));
    const qint64 distinct = scalar(QStringLiteral("SELECT count(DISTINCT lower(ReceiptNO)) FROM tb_ReceiptMain"));
    const qint64 torn = scalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain m WHERE (SELECT count(*) FROM "
                                              "tb_ReceiptDetail d WHERE d.ReceiptNO = m.ReceiptNO) <> 3"));
    Database::instance().close();
    std::sort(ms.begin(), ms.end());
    const bool right = ok && stored == expected && distinct == expected && torn == 0
        && qint64(numbers.size()) == expected;
    std::printf("%-10s %d desks x %d saves: %lld stored, %lld distinct numbers, %lld torn; "
                "save median %.2f ms, p99 %.2f ms, max %.2f ms; %.1f s in all  %s\n",
                label, int(folders.size()), saves, stored, distinct, torn, ms.empty() ? 0.0 : ms[ms.size() / 2],
                ms.empty() ? 0.0 : ms[size_t(double(ms.size()) * 0.99)], ms.empty() ? 0.0 : ms.back(), seconds,
                right ? "ok" : "WRONG");
    return right;
}

int desks(int count, int saves)
{
    Server server;
    if (!server.ok() || !server.create(QStringLiteral("desks"))) {
        std::fprintf(stderr, "the PostgreSQL server could not be started\n");
        return 1;
    }
    QTemporaryDir dir;
    QStringList onServer;
    for (int d = 0; d < count; ++d) {
        const QString folder = dir.filePath(QStringLiteral("pg%1").arg(d));
        QDir().mkpath(folder);
        writeServerSettings(server.settings(QStringLiteral("desks")), nullptr, folder + QStringLiteral("/Config.ini"));
        onServer.append(folder);
    }
    // The schema is laid down before the clock starts.
    DataFolder::setDataDir(onServer.first());
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    Database::instance().close();
    const QString local = dir.filePath(QStringLiteral("sqlite"));
    DataFolder::setDataDir(local);
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    Database::instance().close();
    const bool a = desksTogether("PostgreSQL", onServer, saves);
    const bool b = desksTogether("SQLite", QStringList(count, local), saves);
    return a && b ? 0 : 1;
}

QByteArray cli(const QString &folder, const QStringList &args, double *seconds = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(LIRVANE_CLI_PATH), QStringList{QStringLiteral("--data-dir"), folder} + args);
    p.waitForFinished(-1);
    if (seconds)
        *seconds = double(t.elapsed()) / 1000.0;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "lirvane-cli %s: %s\n", qUtf8Printable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

int roundtrip(int receipts)
{
    Server server;
    if (!server.ok() || !server.create(QStringLiteral("school"))) {
        std::fprintf(stderr, "the PostgreSQL server could not be started\n");
        return 1;
    }
    benchdata::Folder folder;
    QTemporaryDir dir;
    if (!folder.open(receipts, dir.filePath(QStringLiteral("keep"))))
        return 1;
    const QString school = DataFolder::dir();
    Database::instance().close();
    ServerSettings s = server.settings(QStringLiteral("school"));
    s.enabled = false;
    writeServerSettings(s, nullptr, school + QStringLiteral("/Config.ini"));

    const QStringList list = {QStringLiteral("receipt"), QStringLiteral("list"), QStringLiteral("--format"),
                              QStringLiteral("tsv")};
    double t = 0;
    const QByteArray local = cli(school, list, &t);
    std::printf("receipt list (SQLite)      %6.1f s, %lld lines\n", t, qlonglong(local.count('\n')));
    const QByteArray imported = cli(school, {QStringLiteral("server"), QStringLiteral("import")}, &t);
    std::printf("server import              %6.1f s\n%s", t, imported.constData());
    s.enabled = true;
    writeServerSettings(s, nullptr, school + QStringLiteral("/Config.ini"));
    const QByteArray remote = cli(school, list, &t);
    std::printf("receipt list (PostgreSQL)  %6.1f s\n", t);
    const QString single = dir.filePath(QStringLiteral("single"));
    QDir().mkpath(single);
    cli(school, {QStringLiteral("server"), QStringLiteral("export"), single + QStringLiteral("/Data.mdb")}, &t);
    std::printf("server export              %6.1f s\n", t);
    const QByteArray back = cli(single, list, &t);
    const auto hash = [](const QByteArray &b) {
        return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().left(16).constData();
    };
    const bool same = !local.isEmpty() && local == remote && local == back;
    std::printf("tsv sha256: local %s, server %s, exported %s  %s\n", QByteArray(hash(local)).constData(),
                QByteArray(hash(remote)).constData(), QByteArray(hash(back)).constData(),
                same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}

// ---- On a server of the school's size (--server FOLDER) ----

struct Figures
{
    double median = 0, p99 = 0, max = 0;
};

Figures figuresOf(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))], ms.back()};
}

struct DeskRun
{
    bool ok = true;
    std::vector<double> ms;
    QSet<QString> numbers;
    qint64 reported = 0;
    double seconds = 0;
};

// The desks of `folders`, each a process of its own, saving `saves` receipts from the same
// moment on.
DeskRun runDesks(const QStringList &folders, int saves, int paceMs)
{
    DeskRun run;
    QList<QProcess *> desks;
    // Time enough for every process to start and connect before the first save.
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 1500 + 150 * folders.size();
    for (int d = 0; d < folders.size(); ++d) {
        auto *p = new QProcess;
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--desk"), folders.at(d), QString::number(d), QString::number(saves),
                  QString::number(startAt), QString::number(paceMs)});
        desks.append(p);
    }
    for (QProcess *p : desks) {
        p->waitForFinished(-1);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
            std::fprintf(stderr, "%s\n", p->readAllStandardError().constData());
            run.ok = false;
        }
        for (const QByteArray &line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 2) {
                run.numbers.insert(QString::fromUtf8(f.at(0)).toLower());
                run.ms.push_back(f.at(1).toDouble());
                ++run.reported;
            }
        }
        delete p;
    }
    run.seconds = double(QDateTime::currentMSecsSinceEpoch() - startAt) / 1000.0;
    return run;
}

PGconn *rawConnect(const ServerSettings &s)
{
    const QByteArray host = s.dataSource.trimmed().toUtf8(), port = s.port.trimmed().toUtf8(),
                     db = s.database.trimmed().toUtf8(), user = s.userId.trimmed().toUtf8(),
                     password = s.password.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", "application_name", nullptr};
    const char *values[] = {host.constData(), port.isEmpty() ? nullptr : port.constData(), db.constData(),
                            user.constData(), password.constData(), "bench_desks raw", nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "raw connection: %s", PQerrorMessage(c));
        PQfinish(c);
        return nullptr;
    }
    return c;
}

// The save's transaction written by hand, one round trip a statement: what the program's
// save cannot beat. Milliseconds per transaction, or nothing on an error.
std::vector<double> rawSaves(const ServerSettings &settings, const QString &tag, int saves, bool *ok, int paceMs)
{
    std::vector<double> ms;
    PGconn *c = rawConnect(settings);
    if (!c) {
        *ok = false;
        return ms;
    }
    const auto run = [c](const char *sql, const std::vector<QByteArray> &params) {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!good)
            std::fprintf(stderr, "raw: %s", PQresultErrorMessage(r));
        PQclear(r);
        return good;
    };
    const QByteArray date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    QElapsedTimer t;
    for (int n = 0; n < saves && *ok; ++n) {
        // Paced as the desks are, so both wake from the same pauses.
        if (paceMs > 0)
            QThread::msleep(QRandomGenerator::global()->bounded(2 * paceMs + 1));
        const QByteArray no = QStringLiteral("%1-%2").arg(tag).arg(n).toUtf8();
        t.start();
        bool good = run("BEGIN", {}) && run("SELECT pg_advisory_xact_lock(7405182611)", {})
            && run("SELECT 1 FROM tb_ReceiptMain WHERE lower(ReceiptNO) = lower(CAST($1 AS TEXT) COLLATE \"C\") "
                   "LIMIT 1",
                   {no})
            && run("INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, StudentNO, StudentName, PayType, Total, "
                   "TotalBig, TotalBig9, TotalBig8, TotalBig7, TotalBig6, TotalBig5, TotalBig4, TotalBig3, "
                   "TotalBig2, TotalBig1, Remark, PrintCount) VALUES ($1, $2, 'R1', '学生', '现金', 753.00, "
                   "'柒佰伍拾叁元整', '', '', '', '', '柒', '伍', '叁', '零', '零', '', 0)",
                   {no, date});
        for (int line = 1; line <= 3 && good; ++line)
            good = run("INSERT INTO tb_ReceiptDetail (ReceiptNO, \"index\", Code, ProductName, ProductUnit, Num, "
                       "Price, SubTotal, SubTotal9, SubTotal8, SubTotal7, SubTotal6, SubTotal5, SubTotal4, "
                       "SubTotal3, SubTotal2, SubTotal1, Remark, RefundLine, ChargeLine) VALUES ($1, $2, 'C1', "
                       "'课程', '节', 2, 125.50, 251.00, '', '', '', '', '', '贰', '伍', '壹', '零', '', 0, 0)",
                       {no, QByteArray::number(line)});
        good = good && run("COMMIT", {});
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!good)
            *ok = false;
    }
    PQfinish(c);
    return ms;
}

qint64 serverScalar(const QString &sql, const Params &params = {})
{
    QSqlQuery q;
    return runQuery(q, sql, params, nullptr) && q.next() ? q.value(0).toLongLong() : -1;
}

void printLine(const char *label, const Figures &f)
{
    std::printf("%-44s median %7.2f ms  p99 %7.2f ms  max %8.2f ms\n", label, f.median, f.p99, f.max);
}

int onServer(const QString &folder, int count, int saves, int paceMs)
{
    const QString config = QDir(folder).filePath(QStringLiteral("Config.ini"));
    const ServerSettings settings = readServerSettings(config);
    if (!settings.enabled) {
        std::fprintf(stderr, "%s names no server ([SqlServer] Enabled=1)\n", qUtf8Printable(config));
        return 1;
    }
    // The schema is brought up to date before any clock starts.
    DataFolder::setDataDir(folder);
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("%s: %lld receipts; %d desks x %d saves of 3 lines%s\n",
                qUtf8Printable(Database::instance().description()),
                serverScalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain")), count, saves,
                paceMs > 0 ? qPrintable(QStringLiteral(", a desk waits 0…%1 ms between saves").arg(2 * paceMs))
                           : ", flat out");
    Database::instance().close();

    const QString tag = QStringLiteral("RAW%1").arg(QCoreApplication::applicationPid());
    bool ok = true;
    const Figures raw = figuresOf(rawSaves(settings, tag + QStringLiteral("-L"), saves, &ok, paceMs));
    std::vector<std::vector<double>> perConnection(static_cast<size_t>(count));
    {
        std::vector<std::thread> threads;
        std::vector<char> good(size_t(count), 1);
        for (int d = 0; d < count; ++d)
            threads.emplace_back([&, d] {
                bool g = true;
                perConnection[size_t(d)] = rawSaves(settings, tag + QStringLiteral("-%1").arg(d), saves, &g, paceMs);
                good[size_t(d)] = g;
            });
        for (std::thread &t : threads)
            t.join();
        for (const char g : good)
            ok = ok && g;
    }
    std::vector<double> rawTogether;
    for (const auto &v : perConnection)
        rawTogether.insert(rawTogether.end(), v.begin(), v.end());
    const Figures rawMany = figuresOf(rawTogether);
    if (!ok)
        return 1;

    QTemporaryDir dir;
    QStringList folders;
    for (int d = 0; d < count; ++d) {
        const QString desk = dir.filePath(QStringLiteral("desk%1").arg(d));
        QDir().mkpath(desk);
        QFile::copy(config, desk + QStringLiteral("/Config.ini"));
        folders.append(desk);
    }
    DataFolder::setDataDir(folder);
    if (!Database::instance().openDefault(&error))
        return 1;
    const qint64 before = serverScalar(QStringLiteral("SELECT COALESCE(max(ID), 0) FROM tb_ReceiptMain"));
    Database::instance().close();

    const DeskRun lone = runDesks({folders.first()}, saves, paceMs);
    const DeskRun many = runDesks(folders, saves, paceMs);

    DataFolder::setDataDir(folder);
    if (!Database::instance().openDefault(&error))
        return 1;
    const Params after = {{QStringLiteral("id"), before}};
    const qint64 stored = serverScalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain WHERE ID > :id"), after);
    const qint64 distinct =
        serverScalar(QStringLiteral("SELECT count(DISTINCT lower(ReceiptNO)) FROM tb_ReceiptMain WHERE ID > :id"), after);
    const qint64 torn = serverScalar(QStringLiteral("SELECT count(*) FROM tb_ReceiptMain m WHERE m.ID > :id AND "
                                                    "(SELECT count(*) FROM tb_ReceiptDetail d WHERE d.ReceiptNO = "
                                                    "m.ReceiptNO) <> 3"),
                                     after);
    Database::instance().close();
    const qint64 expected = qint64(saves) * (count + 1);
    const bool right = lone.ok && many.ok && stored == expected && distinct == expected && torn == 0
        && lone.reported + many.reported == expected
        && qint64((lone.numbers + many.numbers).size()) == expected;

    const Figures one = figuresOf(lone.ms), all = figuresOf(many.ms);
    printLine("raw transaction, 1 connection", raw);
    printLine(qPrintable(QStringLiteral("raw transaction, %1 connections at once").arg(count)), rawMany);
    printLine("lone desk", one);
    printLine(qPrintable(QStringLiteral("%1 desks at once").arg(count)), all);
    std::printf("lone desk / raw:            median %.2fx  p99 %.2fx\n", one.median / raw.median, one.p99 / raw.p99);
    std::printf("%d desks / %d raw connections: median %.2fx  p99 %.2fx\n", count, count,
                all.median / rawMany.median, all.p99 / rawMany.p99);
    std::printf("p99(%d desks) / p99(lone):   %.2fx\n", count, all.p99 / one.p99);
    std::printf("%lld stored, %lld distinct numbers, %lld torn; %.1f s for the %d desks  %s\n", stored, distinct,
                torn, many.seconds, count, right ? "ok" : "WRONG");
    return right ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 4 && args.first() == QLatin1String("--desk"))
        return runDesk(args.at(1), args.at(2).toInt(), args.at(3).toInt(), args.value(4).toLongLong(),
                       args.value(5).toInt());
    if (args.size() >= 2 && args.first() == QLatin1String("--server"))
        return onServer(args.at(1), args.size() > 2 ? args.at(2).toInt() : 8, args.size() > 3 ? args.at(3).toInt() : 300,
                        args.size() > 4 ? args.at(4).toInt() : 0);
    if (!args.isEmpty() && args.first() == QLatin1String("roundtrip"))
        return roundtrip(args.size() > 1 ? args.at(1).toInt() : 100000);
    return desks(args.size() > 0 ? args.at(0).toInt() : 4, args.size() > 1 ? args.at(1).toInt() : 1000);
}
