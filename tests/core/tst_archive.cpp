// The period archive: written from the database, checked from the file alone; any byte
// changed inside it, a broken log chain or a receipt that is not what the log recorded
// is found.
#include "archive.h"
#include "clirunner.h"
#include "database.h"
#include "dayclose.h"
#include "receipts.h"
#include "records.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

const QDate kFrom(2026, 1, 1);

void store(const QString &number, const QString &date, const QString &price, const QString &cashier = u"李四"_s)
{
    ReceiptDraft d;
    d.ReceiptNO = number;
    d.ReceiptDate = date;
    d.Student.StudentNO = u"S1"_s;
    d.Student.StudentName = u"张三 \"小三\", 一班"_s; // a quote and a comma inside a field
    d.PayType = u"现金"_s;
    d.Cashier = cashier;
    ReceiptLineDraft l;
    l.ProductName = u"钢琴课"_s;
    l.Num = u"2"_s;
    l.Price = price;
    l.given = true;
    d.lines = {l, l};
    const SaveResult r = ReceiptStore::saveNew(d, ReceiptStore::TakenNumber::Refuse);
    QVERIFY2(r.ok, qPrintable(r.error));
}

bool exec(const QString &sql, const Params &params = {})
{
    QSqlQuery q;
    return runQuery(q, sql, params, nullptr);
}

qint64 lastSeq()
{
    QSqlQuery q;
    return runQuery(q, u"SELECT MAX(Seq) FROM tb_AuditLog"_s, {}, nullptr) && q.next() ? q.value(0).toLongLong() : 0;
}

bool insertClose(int z, const QString &day, const QString &cashier, int count, const QString &total, qint64 logSeq)
{
    return exec(u"INSERT INTO tb_DayClose (Z, CloseDay, Cashier, ClosedAt, ClosedBy, ReceiptCount, Total, LogSeq, "
                "LogHash, Record) VALUES (:z, :day, :cashier, :at, 'admin', :count, :total, :seq, '', '')"_s,
                {{u"z"_s, z}, {u"day"_s, day}, {u"cashier"_s, cashier}, {u"at"_s, day + u" 20:00:00"_s}, {u"count"_s, count},
                 {u"total"_s, total}, {u"seq"_s, logSeq}});
}

QString sha256(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// Writes `members` to a new archive with the manifest's hashes made to fit them again, as
// someone who knows the format would: only the log chain and the receipts can tell.
QString rewritten(const QString &path, std::map<QString, QByteArray> members)
{
    QJsonObject manifest = QJsonDocument::fromJson(members[u"manifest.json"_s]).object();
    QJsonObject files = manifest[u"files"_s].toObject();
    for (const QString &name : files.keys()) {
        QJsonObject f = files[name].toObject();
        f[u"sha256"_s] = sha256(members[name]);
        files[name] = f;
    }
    manifest[u"files"_s] = files;
    members[u"manifest.json"_s] = QJsonDocument(manifest).toJson();
    members[u"manifest.sha256"_s] = (sha256(members[u"manifest.json"_s]) + u"  manifest.json\n"_s).toLatin1();
    QFile::remove(path);
    return Archive::writeMembers(path, members) ? path : QString();
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void exportedArchiveVerifies();
    void anyChangedByteIsFound_data();
    void anyChangedByteIsFound();
    void rewrittenContentIsFound_data();
    void rewrittenContentIsFound();
    void archivesChain();
    void commandLine();

private:
    QString archivePath(const QString &name) const { return m_data.path(name); }

    testing::DataFolderFixture m_data;
    QString m_archive;
};

void TestArchive::initTestCase()
{
    m_data.start();
    currentUser() = {u"admin"_s, u"系统管理员"_s, powerAdmin()};
    store(u"A1"_s, u"2026-03-05 09:00:00"_s, u"10.00"_s);
    store(u"A2"_s, u"2026-03-05 10:00:00"_s, u"20.50"_s);
    store(u"A3"_s, u"2026-03-05 11:00:00"_s, u"7.00"_s, u"王五"_s);
    store(u"B1"_s, u"2026-03-06 09:00:00"_s, u"30.00"_s);
    QString error;
    QVERIFY2(ReceiptStore::voidReceipt(u"A2"_s, u"写错"_s, currentUser(), &error), qPrintable(error));
    ReceiptStore::RefundRequest refund;
    refund.originalNO = u"B1"_s;
    refund.lines = {{1, u"1"_s}};
    refund.reason = u"退课"_s;
    const SaveResult r = ReceiptStore::refund(refund, currentUser());
    QVERIFY2(r.ok, qPrintable(r.error));
    // The day closed for all cashiers (A1 and A3; A2 is void) and for one.
    QVERIFY(insertClose(1, u"2026-03-05"_s, QString(), 2, u"68.00"_s, lastSeq()));

    // One cashier's close as the desk confirms it.
    DayCloseResult close;
    QVERIFY2(DayClose::compute(QDate(2026, 3, 5), u"王五"_s, &close, &error), qPrintable(error));
    DayCloseRecord confirmed;
    QVERIFY2(DayClose::confirm(close, &error, &confirmed), qPrintable(error));
    QCOMPARE(confirmed.z, 2);
    m_archive = archivePath(u"2026.zip"_s);
    Archive::ExportCounts counts;
    QVERIFY2(Archive::exportPeriod(kFrom, QDate::currentDate(), m_archive, &counts, &error), qPrintable(error));
    QCOMPARE(counts.receipts, 4);
    QCOMPARE(counts.refunds, 1);
    QCOMPARE(counts.lines, 9);
    QCOMPARE(counts.closes, 2);
    QVERIFY(counts.logRows >= 6);
    // Never written over.
    QVERIFY(!Archive::exportPeriod(kFrom, QDate::currentDate(), m_archive, nullptr, &error));
}

void TestArchive::exportedArchiveVerifies()
{
    const Archive::Verification v = Archive::verify(m_archive);
    QVERIFY2(v.ok, qPrintable(v.problem));
    QCOMPARE(v.receipts, 5);
    QCOMPARE(v.closes, 2);
    QVERIFY2(v.notes.isEmpty(), qPrintable(v.notes.join(u'\n')));

    // A close whose figures do not fit its day's receipts is a problem, unless the day's
    // receipts changed after it.
    auto members = Archive::readMembers(m_archive);
    QVERIFY(members);
    QByteArray &closes = (*members)[u"closes.csv"_s];
    closes.replace("\"68.00\"", "\"69.00\"");
    Archive::Verification bad = Archive::verify(rewritten(archivePath(u"close.zip"_s), *members));
    QVERIFY(!bad.ok);
    QVERIFY2(bad.problem.contains(u"2026-03-05（全部出纳）的日结（Z 1）"_s), qPrintable(bad.problem));

    QString error;
    QVERIFY(ReceiptStore::voidReceipt(u"A1"_s, u"重复"_s, currentUser(), &error));
    const QString later = archivePath(u"later.zip"_s);
    QVERIFY2(Archive::exportPeriod(kFrom, QDate::currentDate(), later, nullptr, &error), qPrintable(error));
    const Archive::Verification v2 = Archive::verify(later);
    QVERIFY2(v2.ok, qPrintable(v2.problem));
    // The whole day's close no longer fits, and says why; 王五's still does.
    QCOMPARE(v2.notes.size(), 1);
    QVERIFY2(v2.notes.first().contains(u"Z 1"_s), qPrintable(v2.notes.first()));
    QVERIFY(ReceiptStore::unvoidReceipt(u"A1"_s, u"误操作"_s, currentUser(), &error));

    // An archive written before receipt lines named the charge they pay has no such column.
    members = Archive::readMembers(m_archive);
    QVERIFY(members);
    QList<QByteArray> rows = (*members)[u"lines.csv"_s].split('\n');
    for (QByteArray &row : rows) {
        const bool cr = row.endsWith('\r');
        if (cr)
            row.chop(1);
        if (!row.isEmpty())
            row.truncate(row.lastIndexOf(','));
        if (cr)
            row.append('\r');
    }
    QVERIFY(rows.first().startsWith("\"ReceiptNO\"") && !rows.first().contains("ChargeLine"));
    (*members)[u"lines.csv"_s] = rows.join('\n');
    const Archive::Verification older = Archive::verify(rewritten(archivePath(u"older.zip"_s), *members));
    QVERIFY2(older.ok, qPrintable(older.problem));
}

void TestArchive::anyChangedByteIsFound_data()
{
    QTest::addColumn<QString>("member");
    for (const QString &name : Archive::memberNames())
        QTest::newRow(qPrintable(name)) << name;
}

// One byte changed in any member, the hashes left as they were.
void TestArchive::anyChangedByteIsFound()
{
    QFETCH(QString, member);
    auto members = Archive::readMembers(m_archive);
    QVERIFY(members);
    QByteArray &bytes = (*members)[member];
    QVERIFY(bytes.size() > 2);
    const qsizetype at = bytes.size() - 3; // inside the last row, whatever the member
    bytes[at] = char(bytes.at(at) ^ 0x01);
    const QString path = archivePath(u"byte-"_s + member + u".zip"_s);
    QFile::remove(path);
    QVERIFY(Archive::writeMembers(path, *members));
    const Archive::Verification v = Archive::verify(path);
    QVERIFY(!v.ok);
    QVERIFY2(v.problem.contains(member.section(u'.', 0, 0)), qPrintable(v.problem));
}

void TestArchive::rewrittenContentIsFound_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem");

    // A receipt's amount in the log: its hash no longer fits.
    QTest::newRow("log row changed") << u"log.csv"_s << QByteArray("\"\"Total\"\":\"\"40.00\"\"")
                                     << QByteArray("\"\"Total\"\":\"\"4.00\"\"") << u"内容与其校验值不符"_s;
    // A receipt's amount, the log as it was.
    QTest::newRow("receipt changed") << u"receipts.csv"_s << QByteArray("\"28.00\"") << QByteArray("\"29.00\"")
                                     << u"收据 A3 与操作日志"_s;
    QTest::newRow("line changed") << u"lines.csv"_s << QByteArray("\"A3\",\"1\"") << QByteArray("\"A3\",\"3\"")
                                  << u"收据 A3 与操作日志"_s;
}

// Content changed with the hashes made to fit again.
void TestArchive::rewrittenContentIsFound()
{
    QFETCH(QString, member);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);
    auto members = Archive::readMembers(m_archive);
    QVERIFY(members);
    QByteArray &bytes = (*members)[member];
    QVERIFY2(bytes.contains(from), bytes.constData());
    bytes.replace(bytes.indexOf(from), from.size(), to);
    const Archive::Verification v = Archive::verify(rewritten(archivePath(u"rewritten.zip"_s), *members));
    QVERIFY(!v.ok);
    QVERIFY2(v.problem.contains(problem), qPrintable(v.problem));
}

void TestArchive::archivesChain()
{
    // A log row taken out of the middle breaks the chain at the row after it.
    auto members = Archive::readMembers(m_archive);
    QVERIFY(members);
    QList<QByteArray> rows = (*members)[u"log.csv"_s].split('\n');
    QVERIFY(rows.size() > 4);
    rows.removeAt(2);
    (*members)[u"log.csv"_s] = rows.join('\n');
    Archive::Verification v = Archive::verify(rewritten(archivePath(u"gap.zip"_s), *members));
    QVERIFY(!v.ok);
    QVERIFY2(v.problem.contains(u"接不上"_s), qPrintable(v.problem));

    // The next archive names this one's manifest.
    QString error;
    const QString next = archivePath(u"next.zip"_s);
    QVERIFY2(Archive::exportPeriod(QDate::currentDate(), QDate::currentDate(), next, nullptr, &error), qPrintable(error));
    QFile chain(Archive::chainFilePath());
    QVERIFY(chain.open(QIODevice::ReadOnly));
    QVERIFY(chain.readAll().contains("next.zip"));
    const QString previous = archivePath(u"later.zip"_s); // the one exported last before it
    v = Archive::verify(next, previous);
    QVERIFY2(v.ok, qPrintable(v.problem));
    v = Archive::verify(next, m_archive);
    QVERIFY(!v.ok);
    QVERIFY2(v.problem.contains(u"上一个归档"_s), qPrintable(v.problem));
}

void TestArchive::commandLine()
{
    const QStringList dir = {u"--data-dir"_s, m_data.path()};
    const QString file = archivePath(u"cli.zip"_s);
    CliRun r = runCli(dir + QStringList{u"archive"_s, u"export"_s, u"--from"_s, u"2026-01-01"_s, u"--to"_s,
                                        QDate::currentDate().toString(u"yyyy-MM-dd"_s), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The check needs nothing but the file.
    r = runCli({u"archive"_s, u"verify"_s, file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(u"ok: 5 receipts"_s), qPrintable(r.out));
    r = runCli({u"archive"_s, u"verify"_s, archivePath(u"byte-log.csv.zip"_s)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith(u"lirvane-cli: log.csv 的 SHA-256"_s), qPrintable(r.err));
    r = runCli(dir + QStringList{u"archive"_s, u"export"_s, u"--from"_s, u"2026-02-30"_s, u"--to"_s, u"2026-03-01"_s,
                                 file});
    QCOMPARE(r.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
