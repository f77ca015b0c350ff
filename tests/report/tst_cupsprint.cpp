/*
 * Drives a receipt through the program's real print path into a private CUPS server whose cups-pdf
 * queue turns each job into a PDF, then checks that PDF. initTestCase starts cupsd and registers
 * the queue before any test runs. The environment it sets steers every later QPrinter in this
 * process at that server, and cleanupTestCase stops the server at the end. printReceipt prepares
 * receipt A1, which the test must already have saved, prints it under a random document name and
 * waits for the matching PDF. inkTopLeft rasterises a PDF's first page, so the print offset can be
 * measured from pixels rather than from text.
 */
#include "app/appfixture.h"
#include "pdftools.h"
#include "receiptprint.h"
#include "receipts.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace lirvane;
using namespace lirvane::testing;
using namespace Qt::StringLiterals;

namespace {

// Resolution used by inkTopLeft to rasterise, and also to turn pixels back into millimetres: at
// 300 dpi one pixel is 25.4 / 300 ≈ 0.085 mm, well inside the 0.3 mm tolerance of the offset
// checks.
constexpr int kDpi = 300;

// The top left corner of everything drawn on page 1, in millimetres.
QPointF inkTopLeft(const QString &pdf)
{
    // With -singlefile and -gray, pdftoppm writes exactly the prefix plus .pgm, which the image
    // load below depends on.
    const QString prefix = pdf + u"-page"_s;
    runTool(u"pdftoppm"_s, {u"-r"_s, QString::number(kDpi), u"-gray"_s, u"-f"_s, u"1"_s, u"-l"_s,
                            u"1"_s, u"-singlefile"_s, pdf, prefix});
    const QImage image(prefix + u".pgm"_s);
    // A failed render gives {-1, -1}, which the caller's x >= 0 check rejects.
    if (image.isNull())
        return {-1, -1};
    // Both start at the far edge so any dark pixel lowers them; left and top are tracked
    // separately, so the result is the corner of the ink's bounding box, not necessarily an inked
    // pixel.
    int left = image.width(), top = image.height();
    for (int y = 0; y < image.height(); ++y) {
        // Each byte is read as one pixel's gray level, and anything below the midpoint 128 counts
        // as ink.
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x] < 128) {
                left = qMin(left, x);
                top = qMin(top, y);
            }
    }
    // If left is still the width, no pixel was dark, so a blank page also gives {-1, -1}.
    if (left == image.width())
        return {-1, -1};
    // Example: ink starting at pixel column 354 gives 354 × 25.4 / 300 ≈ 29.97 mm.
    return QPointF(left * 25.4 / kDpi, top * 25.4 / kDpi);
}

} // namespace

// A receipt printed through the program's own print path to a real CUPS queue: a private
// CUPS server in a temporary folder with a cups-pdf printer, whose PDF shows what a
// printer would have been sent.
class TestCupsPrint : public QObject
{
    Q_OBJECT

private slots:
    // Starts the server once for the whole class; a failure fails the run rather than skipping it.
    void initTestCase();
    void cleanupTestCase();
    // Each test function gets a fresh AppFixture, created before it and destroyed after it.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }
    void pageSizeCopiesAndOffset();

private:
    // Returns false and fills why with the reason at the first step that fails.
    bool startCups(QString *why);
    QString printReceipt(const QString &layout, int copies, QPointF offset);

    // Recreated for each test function by init and cleanup.
    std::unique_ptr<AppFixture> m_fx;
    // Holds the server's configuration, spool, logs and socket; the folder is removed with the
    // test object.
    QTemporaryDir m_root{QDir::tempPath() + u"/lirvane-cups-XXXXXX"_s};
    QProcess m_cupsd;
    // The queue name that lpadmin registers and that printReceipt prints to, so both must agree.
    QString m_queue = u"lirvane-pdf"_s;
    // Output folder for jobs from users without a home folder, which the CUPS_USER value set in
    // startCups leads to; printReceipt polls it.
    QString m_outDir = u"/var/spool/cups-pdf/ANONYMOUS"_s;
};

// Order matters: prerequisites are checked first, the configuration must be written before cupsd
// starts, and lpadmin can only add the queue once the socket exists and CUPS_SERVER points at it.
bool TestCupsPrint::startCups(QString *why)
{
    const QString cupsd = u"/usr/sbin/cupsd"_s;
    const QString backend = u"/usr/lib/cups/backend/cups-pdf"_s;
    const QString ppd = u"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"_s;
    // Every needed program, backend and driver is checked before anything is written, so a missing
    // package is reported by name.
    for (const QString &f : {cupsd, backend, ppd})
        if (!QFileInfo::exists(f)) {
            *why = f + u" is missing (install cups and printer-driver-cups-pdf)"_s;
            return false;
        }
    // Root is judged by the effective user id, and its absence fails initTestCase straight away.
    if (::geteuid() != 0) {
        *why = u"the cups-pdf backend only runs under a CUPS server started as root"_s;
        return false;
    }
    const QString r = m_root.path();
    // Others may read and traverse the root folder, because cupsd runs its filters as lp (set in
    // cups-files.conf below), and lp must reach the files under it.
    QFile::setPermissions(r, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                 | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const char *d : {"spool", "cache", "state", "log", "tmp", "ppd"})
        QDir(r).mkpath(QString::fromLatin1(d));
    // Writes text as UTF-8 to a file under the root folder, replacing any earlier content, and
    // reports whether something was written.
    auto write = [&](const QString &name, const QString &text) {
        QFile f(r + u'/' + name);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
    };
    // cupsd listens on a socket file inside the folder rather than on a network port, so it stays
    // apart from any system CUPS server.
    const QString socket = r + u"/cups.sock"_s;
    // Access and the default policy allow everything without authentication, so the test process
    // may add queues and submit jobs.
    write(u"cupsd.conf"_s, u"Listen %1\nWebInterface No\nBrowsing Off\nLogLevel info\n"
                           "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                           "  </Limit>\n</Policy>\n"_s.arg(socket));
    // Every writable location points inside the root folder, while programs and data come from the
    // system installation.
    write(u"cups-files.conf"_s,
          u"ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
          "TempDir %1/tmp\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
          "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
          "Printcap %1/printcap\nSandboxing Relaxed\nUser lp\nGroup lp\nSystemGroup root lpadmin\n"_s.arg(r));
    QFile::setPermissions(r + u"/tmp"_s, QFile::Permissions(0x7777));

    // The printer makes its copies from the job's copy count (as most printers do), so the
    // PDF holds each copy once: sending the pages N times as well would show N × N.
    QFile model(ppd);
    if (!model.open(QIODevice::ReadOnly)) {
        *why = u"cannot read "_s + ppd;
        return false;
    }
    QByteArray driver = model.readAll();
    // The copy option is inserted before the PCFileName line of the queue's own copy of the
    // driver, leaving the system file untouched.
    driver.replace("*PCFileName:", "*cupsManualCopies: True\n*PCFileName:");
    QFile queuePpd(r + u"/lirvane-pdf.ppd"_s);
    queuePpd.open(QIODevice::WriteOnly);
    queuePpd.write(driver);
    queuePpd.close();

    // Merged channels let the failure message below include whatever cupsd printed.
    m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground, so this QProcess owns it and cleanupTestCase can stop it.
    m_cupsd.start(cupsd, {u"-f"_s, u"-c"_s, r + u"/cupsd.conf"_s, u"-s"_s, r + u"/cups-files.conf"_s});
    if (!m_cupsd.waitForStarted(10000)) {
        *why = u"cupsd does not start: "_s + m_cupsd.errorString();
        return false;
    }
    // Waits up to 100 × 100 ms = 10 s for the socket file, and stops early if cupsd has exited.
    for (int i = 0; i < 100 && !QFileInfo::exists(socket); ++i) {
        if (m_cupsd.state() != QProcess::Running)
            break;
        QTest::qWait(100);
    }
    if (!QFileInfo::exists(socket)) {
        *why = u"cupsd did not listen: "_s + QString::fromLocal8Bit(m_cupsd.readAll());
        return false;
    }
    // Set in the test's own environment, so lpadmin and Qt's print support alike talk to this
    // server.
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    // A user without an account: cups-pdf writes anonymous jobs to its spool folder
    // instead of someone's home.
    qputenv("CUPS_USER", "lirvane-cups-test");
    QProcess lpadmin;
    lpadmin.setProcessChannelMode(QProcess::MergedChannels);
    // -E enables the queue and lets it accept jobs; the device URI cups-pdf:/ hands jobs to the
    // backend checked above.
    lpadmin.start(u"/usr/sbin/lpadmin"_s, {u"-p"_s, m_queue, u"-E"_s, u"-v"_s, u"cups-pdf:/"_s,
                                           u"-P"_s, queuePpd.fileName()});
    // lpadmin gets up to 30 s; a timeout or a non-zero exit fails with its merged output.
    if (!lpadmin.waitForFinished(30000) || lpadmin.exitCode() != 0) {
        *why = u"lpadmin failed: "_s + QString::fromLocal8Bit(lpadmin.readAll());
        return false;
    }
    return true;
}

void TestCupsPrint::initTestCase()
{
    QString why;
    if (!startCups(&why))
        QFAIL(qPrintable(u"CUPS cannot start, so printing to a real queue is untested: "_s + why));
}

void TestCupsPrint::cleanupTestCase()
{
    // terminate asks cupsd to stop, and kill follows only if it is still running after 10 s.
    if (m_cupsd.state() == QProcess::Running) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
    }
}

// Prints receipt A1 and returns the PDF cups-pdf wrote (moved into the test's folder).
QString TestCupsPrint::printReceipt(const QString &layout, int copies, QPointF offset)
{
    // The copies and offset are the only options changed; the receipt number is always A1.
    ReceiptPrintOptions options;
    options.PrintCopies = copies;
    options.printOffset = offset;
    ReceiptPrint print;
    QString error;
    if (!print.prepare(u"A1"_s, layout, options, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    // A random document name picks out this job's PDF in the shared output folder: the glob below
    // matches files that start with it.
    const QString token = u"lirvane%1"_s.arg(QRandomGenerator::global()->generate());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(m_queue);
    printer.setDocName(token);
    // When Qt does not know the queue, it falls back to another output or printer, and the job
    // would never reach cups-pdf, so this case is refused before printing.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName() != m_queue) {
        qWarning("the queue %s is not known to Qt's print support", qPrintable(m_queue));
        return {};
    }
    if (!print.print(&printer, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    // Polls every 100 ms for up to 1200 rounds, which is two minutes.
    qint64 lastSize = -1;
    for (int i = 0; i < 1200; ++i) {
        const QStringList found = QDir(m_outDir).entryList({token + u"*.pdf"_s}, QDir::Files);
        // Ghostscript writes the file in place: it is done when its size holds still and
        // it reads as a whole PDF.
        const QString from = found.isEmpty() ? QString() : m_outDir + u'/' + found.first();
        const qint64 size = from.isEmpty() ? -1 : QFileInfo(from).size();
        // Settled needs the same positive size on two rounds in a row; the first sighting only
        // records lastSize.
        const bool settled = size > 0 && size == lastSize;
        lastSize = size;
        // The file counts as a whole PDF once pdfPageSizes reads at least one page from it.
        if (settled && !pdfPageSizes(from).isEmpty()) {
            const QString to = m_fx->path(token + u".pdf"_s);
            // Copying and then removing moves the file into the fixture's folder, so no old tokens
            // are left in the shared folder.
            QFile::copy(from, to);
            QFile::remove(from);
            return to;
        }
        QTest::qWait(100);
    }
    qWarning("no PDF from cups-pdf within two minutes");
    return {};
}

// Saves receipt A1 through the receipt store so that the print path reads stored data, then prints
// it once plainly and once with three copies and an offset.
void TestCupsPrint::pageSizeCopiesAndOffset()
{
    ReceiptDraft draft;
    draft.ReceiptNO = u"A1"_s;
    draft.ReceiptDate = u"2026-03-01 10:00:00"_s;
    draft.Student.StudentName = u"张三"_s;
    draft.lines.append({u"A01"_s, u"钢琴课"_s, u"节"_s, u"2"_s, u"100.00"_s, u"200.00"_s, {}});
    const SaveResult saved = ReceiptStore::saveNew(draft);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(saved.receiptNO, u"A1"_s);

    // The plain print is the reference: one page of about 241 × 93.1 mm, within 1 mm.
    const QString plain = printReceipt(u"三等分（固定行数）"_s, 1, {});
    QVERIFY(!plain.isEmpty());
    const QList<QSizeF> sizes = pdfPageSizes(plain);
    QCOMPARE(sizes.size(), 1);
    QVERIFY2(qAbs(pointsToMm(sizes.first().width()) - 241) < 1.0, qPrintable(plain));
    QVERIFY(qAbs(pointsToMm(sizes.first().height()) - 93.1) < 1.0);

    // Three copies must come out as three pages, which relies on the copy option added to the
    // queue's driver in startCups.
    const QString copied = printReceipt(u"三等分（固定行数）"_s, 3, QPointF(3, 2));
    QVERIFY(!copied.isEmpty());
    QCOMPARE(pdfPageSizes(copied).size(), 3);
    // The ink of the first page moved by the offset (Ghostscript rewrote the fonts, so the
    // text is not readable back; the picture is).
    const QPointF a = inkTopLeft(plain);
    const QPointF b = inkTopLeft(copied);
    // Both renders must have found ink; otherwise the differences below would compare the -1
    // sentinels.
    QVERIFY(a.x() >= 0 && b.x() >= 0);
    // The offset is in millimetres, so with (3, 2) the ink's corner must sit 3 mm further right
    // and 2 mm lower, within 0.3 mm.
    QVERIFY2(qAbs(b.x() - a.x() - 3) < 0.3, qPrintable(u"moved %1 mm right"_s.arg(b.x() - a.x())));
    QVERIFY2(qAbs(b.y() - a.y() - 2) < 0.3, qPrintable(u"moved %1 mm down"_s.arg(b.y() - a.y())));
}

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
