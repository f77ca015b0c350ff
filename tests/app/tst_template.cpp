/*
 * Drives the template window (TfrmTemplate) and the Templates core against the fixture's data
 * folder. It covers listing the stored layouts, copying the selected one under a new name,
 * refusing bad names, deleting with a backup copy and an administrator check, and opening the
 * designer on a double click. init gives each test a fresh AppFixture, so every test starts from
 * the same seven layouts. listed reads the window's grid back as "number name" rows, and bytes
 * reads a file so copies can be compared byte for byte. Checks go both through the window's
 * buttons, whose messages land in the fixture's prompter, and straight at Templates, so each
 * refusal is shown to hold in the core as well.
 */
#include "appfixture.h"
#include "designdocument.h"
#include "frmdesigner.h"
#include "frmtemplate.h"
#include "settings.h"
#include "templates.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Joins the grid's first two columns with a blank, so a row reads like "1 A4纸张（固定行数）"; sizes and
// single rows of this list are what the tests compare.
QStringList listed(const TfrmTemplate &w)
{
    auto *sg = w.findChild<QTableWidget *>(u"sg"_s);
    QStringList rows;
    for (int r = 0; r < sg->rowCount(); ++r)
        rows.append(sg->item(r, 0)->text() + u' ' + sg->item(r, 1)->text());
    return rows;
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void listsLayoutsAndRefreshes()
    {
        TfrmTemplate w;
        // A fresh fixture holds seven layouts, listed from number 1.
        QCOMPARE(listed(w).size(), 7);
        QCOMPARE(listed(w).first(), u"1 A4纸张（固定行数）"_s);
        // The .bak copy must stay out of the list: after the refresh the count goes from 7 to 8,
        // not 9, so only the plain layout copy is picked up.
        QFile::copy(Templates::path(u"三等分无明细"_s), Templates::path(u"Z 新表"_s));
        QFile::copy(Templates::path(u"三等分无明细"_s), Templates::path(u"old"_s) + u".bak"_s);
        QCOMPARE(listed(w).size(), 7); // only after 刷新模板列表
        w.btnRefreshClick();
        QCOMPARE(listed(w).size(), 8);
        const QStringList rows = listed(w);
        QVERIFY(std::any_of(rows.cbegin(), rows.cend(),
                            [](const QString &row) { return row.endsWith(u" Z 新表"_s); }));
        // The added layout comes last and gets the next number, 8.
        QCOMPARE(rows.last().section(u' ', 0, 0), u"8"_s);
    }

    void newCopiesTheSelectedLayout()
    {
        TfrmTemplate w;
        QSignalSpy changed(&w, &TfrmTemplate::templatesChanged);
        w.selectName(u"二等分（固定行数）"_s);
        w.findChild<QLineEdit *>(u"edtNewName"_s)->setText(u"我校收据"_s);
        w.btnNewClick();
        // A successful copy raises no message at all, selects the new name, and emits
        // templatesChanged exactly once.
        QCOMPARE(m_fx->prompter.m_messages.size(), 0);
        QCOMPARE(w.selectedName(), u"我校收据"_s);
        QCOMPARE(bytes(Templates::path(u"我校收据"_s)), bytes(Templates::path(u"二等分（固定行数）"_s)));
        QCOMPARE(changed.count(), 1);

        // An existing name, in any letter case, is never overwritten.
        w.selectName(u"三等分无明细"_s);
        // This name differs from the existing A4纸张（固定行数） only in letter case, so it must be
        // refused with an error and the list stays at 8.
        w.findChild<QLineEdit *>(u"edtNewName"_s)->setText(u"a4纸张（固定行数）"_s);
        w.btnNewClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QCOMPARE(listed(w).size(), 8);
    }

    void badNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Each row is a name the window and the core must both refuse: path separators, bare dots,
        // blanks only, a leading blank, a colon and a line break.
        QTest::newRow("slash") << u"../x"_s;
        QTest::newRow("backslash") << u"a\\b"_s;
        QTest::newRow("dots") << u".."_s;
        QTest::newRow("empty") << u"  "_s;
        QTest::newRow("blanks") << u" 收据"_s;
        QTest::newRow("colon") << u"a:b"_s;
        QTest::newRow("line break") << u"a\r\nb"_s;
    }
    void badNamesAreRefused()
    {
        QFETCH(QString, name);
        TfrmTemplate w;
        w.selectName(u"三等分无明细"_s);
        w.findChild<QLineEdit *>(u"edtNewName"_s)->setText(name);
        w.btnNewClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QCOMPARE(listed(w).size(), 7);
        // The ../x name must not have left an x.fr3 in the data folder itself.
        QVERIFY(!QFileInfo::exists(QDir(DataFolder::dir()).filePath(u"x.fr3"_s)));
        QString error;
        // The core refuses the same names directly, for both copying and deleting, whatever the
        // window does.
        QVERIFY(!Templates::copyLayout(u"三等分无明细"_s, name, &error));
        QVERIFY(!Templates::deleteLayout(name, QString(), currentUser(), &error));
    }

    void deleteAsksAndSparesTheLayoutInUse()
    {
        const QString backups = m_fx->path(u"backups"_s);
        IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, backups);
        // Marks the layout at setting index 1 as the one in use, so deleting it must fail with an
        // error and leave the file in place.
        IniWriteInteger(Settings::main(), u"ReceiptTemplateIndex"_s, 1); // A4纸张（自适应行数）
        TfrmTemplate w;
        // The fixture's default user may delete, so the button starts enabled.
        QVERIFY(w.findChild<QPushButton *>(u"btnDelete"_s)->isEnabled());
        w.selectName(u"A4纸张（自适应行数）"_s);
        w.btnDeleteClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QVERIFY(QFileInfo::exists(Templates::path(u"A4纸张（自适应行数）"_s)));

        const QString name = u"二等分（自适应行数）"_s;
        const QByteArray content = bytes(Templates::path(name));
        w.selectName(name);
        // A "no" answer leaves the file alone. The question names the backup folder in native
        // separators, and the folder is not even created yet.
        m_fx->prompter.m_answers = {false};
        w.btnDeleteClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"ask"_s);
        QVERIFY2(m_fx->prompter.last().contains(QDir::toNativeSeparators(backups)), qPrintable(m_fx->prompter.last()));
        QVERIFY(QFileInfo::exists(Templates::path(name)));
        QVERIFY(!QFileInfo::exists(backups));
        // A "yes" answer moves the file away, and the list drops from 7 to 6.
        m_fx->prompter.m_answers = {true};
        w.btnDeleteClick();
        QVERIFY(!QFileInfo::exists(Templates::path(name)));
        QCOMPARE(listed(w).size(), 6);
        // Gone from the list, kept in the backup folder (made owner-only) as it was.
        const QStringList kept = QDir(backups).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().startsWith(name + u'_') && kept.first().endsWith(u".fr3"_s), qPrintable(kept.first()));
        QCOMPARE(bytes(QDir(backups).filePath(kept.first())), content);
        // The backup folder must grant no read access to group or others.
        QCOMPARE(QFileInfo(backups).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        // The same name deleted again in the same second keeps both copies.
        const QDateTime when(QDate(2026, 3, 5), QTime(14, 30, 59));
        QString movedTo;
        QString error;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(Templates::copyLayout(u"三等分无明细"_s, u"试用"_s, &error));
            QVERIFY2(Templates::deleteLayout(u"试用"_s, QString(), currentUser(), &error, &movedTo, when), qPrintable(error));
        }
        QCOMPARE(QFileInfo(movedTo).fileName(), u"试用_2026_03_05_14：31：00.fr3"_s);
        QVERIFY(QFileInfo::exists(QDir(backups).filePath(u"试用_2026_03_05_14：30：59.fr3"_s)));

        // The main window tells which layout it prints with.
        w.setCurrentLayoutProvider([] { return u"三等分无明细"_s; });
        w.selectName(u"三等分无明细"_s);
        w.btnDeleteClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QVERIFY(QFileInfo::exists(Templates::path(u"三等分无明细"_s)));
    }

    // A backup folder that cannot be made: the layout stays where it is.
    void deleteNeedsTheBackupFolder()
    {
        IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, m_fx->path(u"no/such/folder"_s));
        QString error;
        // Deletion fails before the file is touched, and the error says that the backup folder
        // could not be created.
        QVERIFY(!Templates::deleteLayout(u"三等分无明细"_s, QString(), currentUser(), &error));
        QVERIFY2(error.contains(u"无法创建备份目录"_s), qPrintable(error));
        QVERIFY(QFileInfo::exists(Templates::path(u"三等分无明细"_s)));
    }

    // Deleting a layout is for administrators, in the window and in the core alike.
    void ordinaryUsersDeleteNothing()
    {
        IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, m_fx->path(u"backups"_s));
        // A non-administrator user disables the button. Calling the click handler anyway still
        // gives the admin-only message, and the core refuses on its own without creating the
        // backup folder.
        currentUser() = {u"clerk"_s, u"王会计"_s, powerUser()};
        TfrmTemplate w;
        auto *btnDelete = w.findChild<QPushButton *>(u"btnDelete"_s);
        QVERIFY(!btnDelete->isEnabled());
        w.selectName(u"三等分无明细"_s);
        w.btnDeleteClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QCOMPARE(m_fx->prompter.last(), u"只有管理员才能修改或删除打印模板！"_s);
        QVERIFY(QFileInfo::exists(Templates::path(u"三等分无明细"_s)));
        QString error;
        QVERIFY(!Templates::deleteLayout(u"三等分无明细"_s, QString(), currentUser(), &error));
        QVERIFY(QFileInfo::exists(Templates::path(u"三等分无明细"_s)));
        QVERIFY(!QFileInfo::exists(m_fx->path(u"backups"_s)));
    }

    void doubleClickOpensTheDesigner()
    {
        TfrmTemplate w;
        w.selectName(u"三等分（固定行数）"_s);
        // The handler is called directly. The designer opens on the selected layout's own file and
        // shows its name in the title.
        w.sgDblClick();
        QVERIFY(w.designer());
        QCOMPARE(w.designer()->document()->path(), Templates::path(u"三等分（固定行数）"_s));
        QVERIFY(w.designer()->windowTitle().contains(u"三等分（固定行数）"_s));
        w.designer()->close();

        // A row whose file went away gives a message and a fresh list.
        QFile::remove(Templates::path(u"三等分无明细"_s));
        w.selectName(u"三等分无明细"_s);
        w.sgDblClick();
        QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
        QCOMPARE(listed(w).size(), 6);
    }

private:
    std::unique_ptr<AppFixture> m_fx;
};

QTEST_MAIN(TestTemplate)
#include "tst_template.moc"
