// Several desks on one database at once, and a school moved to its server and back.
//
//   build/release/bench/bench_desks [desks] [saves]          (default 4 1000)
//     Starts a throwaway PostgreSQL server (tests/scripts/pg-server.sh, Unix socket only),
//     then `desks` processes each save `saves` receipts of 3 lines at the same moment,
//     proposing numbers as a desk does; once on the server (each desk its own settings)
//     and once on SQLite (the desks sharing one data folder). Checks that every receipt is
//     stored once, whole, under a number of its own, and prints the save median and p99.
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
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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
    d.Student.StudentNO = QStringLiteral("D%1-%2").arg(desk).arg(n % 300);
    d.Student.StudentName = QStringLiteral("学生%1-%2").arg(desk).arg(n % 300);
    d.PayType = QStringLiteral("现金");
    for (int i = 0; i < 3; ++i)
        d.lines.append({QStringLiteral("C%1").arg(i), QStringLiteral("课程%1").arg(i), QStringLiteral("节"),
                        QStringLiteral("2"), QStringLiteral("125.50"), QStringLiteral("251.00"), QString()});
    return d;
}

// A desk process: prints "number<TAB>milliseconds" per stored receipt.
int runDesk(const QString &folder, int desk, int saves)
{
    DataFolder::setDataDir(folder);
    QString error;
    if (!Database::instance().openDefault(&error)) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qUtf8Printable(error));
        return 2;
    }
    QElapsedTimer t;
    for (int n = 0; n < saves; ++n) {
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args.first() == QLatin1String("--desk"))
        return runDesk(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    if (!args.isEmpty() && args.first() == QLatin1String("roundtrip"))
        return roundtrip(args.size() > 1 ? args.at(1).toInt() : 100000);
    return desks(args.size() > 0 ? args.at(0).toInt() : 4, args.size() > 1 ? args.at(1).toInt() : 1000);
}
