/*
 * Runs the command-line layout check on layout files and checks its exit code and output. It must
 * give exit code 0 and a lone "ok" for each built-in layout. Faulty or malformed files must give
 * exit code 1 and one line per fault, and a file that does not exist must give exit code 2 with a
 * message on the error stream. runCli starts the program with the given arguments and returns its
 * exit code and both output streams.
 */
#include "clirunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// lirvane-cli layout check, run as a school would before printing on a layout it was sent.
class TestLayoutCheck : public QObject
{
    Q_OBJECT

private slots:
    void builtInLayoutsAreSound()
    {
        const QDir dir(QStringLiteral(LIRVANE_SOURCE "/resources/Template"));
        const QStringList files = dir.entryList({u"*.fr3"_s});
        // Seven is the shipped set of built-in layouts, so adding or removing one means changing
        // this count.
        QCOMPARE(files.size(), 7);
        for (const QString &f : files) {
            const CliRun r = runCli({u"layout"_s, u"check"_s, dir.filePath(f)});
            QVERIFY2(r.exitCode == 0, qPrintable(f + u": "_s + r.out + r.err));
            QCOMPARE(r.out.trimmed(), u"ok"_s);
        }
    }

    void faultsOneLineEach()
    {
        const CliRun r = runCli({u"layout"_s, u"check"_s, QStringLiteral(LIRVANE_SOURCE "/tests/fixtures/faulty-layout.fr3")});
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.out.trimmed().split(u'\n');
        // Four faults must give exactly four lines; each fault is then matched by its object's
        // name plus a detail, in any order.
        QCOMPARE(lines.size(), 4);
        auto has = [&](const QString &a, const QString &b) {
            return std::any_of(lines.cbegin(), lines.cend(),
                               [&](const QString &l) { return l.contains(a) && l.contains(b); });
        };
        QVERIFY2(has(u"txtTypo"_s, u"mStudentNmae"_s), qPrintable(r.out));
        QVERIFY2(has(u"txtOther"_s, u"数据源 x 不存在"_s), qPrintable(r.out));
        QVERIFY2(has(u"PicSchool"_s, u"missing-logo.png"_s), qPrintable(r.out));
        QVERIFY2(has(u"txtWide"_s, u"超出页面"_s), qPrintable(r.out));

        // A band bound to a source no receipt fills is refused when the file is read,
        // with the line it stands on.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"unknown-source.fr3"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<report>\n<page width=\"100\" height=\"50\">\n"
                "<band type=\"detail\" height=\"5\" dataSource=\"q\"/>\n</page>\n</report>\n");
        f.close();
        const CliRun unknown = runCli({u"layout"_s, u"check"_s, path});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY2(unknown.out.contains(u"第 3 行"_s) && unknown.out.contains(u"数据源“q”不存在"_s), qPrintable(unknown.out));
    }

    void brokenXmlNamesItsLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"broken.fr3"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<report>\n<page width=\"100\" height=\"50\">\n<band type=\"detail\" height=\"5\">\n</page>\n</report>\n");
        f.close();
        const CliRun r = runCli({u"layout"_s, u"check"_s, path});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out.trimmed().count(u'\n'), 0);
        QVERIFY2(r.out.contains(u"第 4 行"_s), qPrintable(r.out));

        const CliRun missing = runCli({u"layout"_s, u"check"_s, dir.filePath(u"nothing.fr3"_s)});
        // A file that cannot be read exits with 2 and reports on the error stream rather than in
        // the fault list.
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(!missing.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLayoutCheck)
#include "tst_layoutcheck.moc"
