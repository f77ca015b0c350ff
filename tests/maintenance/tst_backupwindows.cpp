/*
 * Drives the backup, restore, archive, user and main windows through their click methods and their
 * child widgets, looked up by object name. Each test gets a fresh AppFixture whose backup folder
 * is a not-yet-created path written into the settings. A FolderOpener catches file URLs in place
 * of the desktop's file manager. Results are read from each window's lblMsg text, from the
 * prompter's recorded messages, from the Data_*.bak files in the folder and from the receipt
 * numbers in the database. Several tests depend on the clock: two backups in the same second are
 * expected to collide, so they wait or sleep to control which second a step falls in.
 */
#include "app/appfixture.h"
#include "archive.h"
#include "backup.h"
#include "frmarchive.h"
#include "frmdatabasebackup.h"
#include "frmdatabaserestore.h"
#include "frmmain.h"
#include "frmuser.h"
#include "language.h"
#include "userlistmodel.h"
#include "maintenance.h"
#include "settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace lirvane;
using namespace Qt::StringLiterals;

namespace {

// Stops the whole run with qFatal and the widget's name when no child has that object name, rather
// than returning null to the caller.
template<typename T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no widget %s", name);
    return c;
}

// Each window reports its outcome in its "lblMsg" label, and most checks below read it through
// this helper.
QString msg(QWidget *w)
{
    return child<QLabel>(w, "lblMsg")->text();
}

// The message line: a built-in text, a blank and the time.
bool endsWithTime(const QString &text, const QString &prefix)
{
    // Anchored only at the start of the text that follows the prefix, so for "提示：备份数据成功 14:07:09"
    // the remainder " 14:07:09" matches; anything after the seconds is allowed.
    static const QRegularExpression time(u"^ \\d\\d:\\d\\d:\\d\\d"_s);
    return text.startsWith(prefix) && time.match(text.mid(prefix.size())).hasMatch();
}

// The query result is not checked, so a failed query yields an empty list. Sorting by number keeps
// the comparisons below independent of insertion order.
QStringList receiptNumbers()
{
    QStringList out;
    QSqlQuery q(Database::instance().connection());
    q.exec(u"SELECT ReceiptNO FROM tb_ReceiptMain ORDER BY ReceiptNO"_s);
    while (q.next())
        out.append(q.value(0).toString());
    return out;
}

// Waits until a second has just begun, so two quick steps fall into the same second.
void waitForFreshSecond()
{
    // Polls every 5 ms until the millisecond count is at most 100, which leaves about 900 ms
    // before the next second begins.
    while (QTime::currentTime().msec() > 100)
        QTest::qSleep(5);
}

// Records the folders handed to the desktop's file manager.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Must be a slot: QDesktopServices::setUrlHandler calls it by the name "open".
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestBackupWindows : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_folder = m_fx->path(u"backups"_s);
        // The backup folder sits under the fixture and is not created here; openBackupFolder and
        // restoreOfGarbageChangesNothing rely on its absence.
        IniWriteString(Settings::main(), u"DatabaseBackupPath"_s, m_folder);
        Maintenance::resetBackupFolder();
        // Sends every file: URL that the code under test opens to m_opener, and the list is
        // emptied so each test sees only its own URLs.
        QDesktopServices::setUrlHandler(u"file"_s, &m_opener, "open");
        m_opener.opened.clear();
    }
    void cleanup()
    {
        // The handler is removed before the fixture goes away, so no URL reaches m_opener after
        // the test.
        QDesktopServices::unsetUrlHandler(u"file"_s);
        m_fx.reset();
    }

    void backupTwiceInOneSecond();
    void backupFailureSaysWhy();
    void chooseBackupFolder();
    void openBackupFolder();
    void restoreRefusals_data();
    void restoreRefusals();
    void restoreOfGarbageChangesNothing();
    void restoreAnsweredNo();
    void restoreBringsReceiptsBack();
    void mainWindowMenusAndClosingBackup();
    void mainWindowRestoreEndsWithoutBackup();
    void archiveWindow();
    void englishTexts();

private:
    std::unique_ptr<AppFixture> m_fx;
    QString m_folder;
    FolderOpener m_opener;
};

void TestBackupWindows::backupTwiceInOneSecond()
{
    TfrmDatabaseBackup w;
    w.show();
    QCOMPARE(w.windowTitle(), u"备份数据"_s);
    QCOMPARE(child<QLineEdit>(&w, "edtPath")->text(), QDir::toNativeSeparators(m_folder));
    QVERIFY(child<QLineEdit>(&w, "edtPath")->isReadOnly());
    QCOMPARE(msg(&w), u"提示"_s);

    // The two clicks must land in the same second: the second backup is expected to fail with a
    // reason, leave a single file and show no dialog.
    waitForFreshSecond();
    const QString first = w.btnBackupClick();
    const QString second = w.btnBackupClick();
    QVERIFY(!first.isEmpty());
    QVERIFY(Backup::checkDatabaseFile(first));
    QVERIFY(second.isEmpty());
    const QStringList lines = msg(&w).split(u'\n');
    QVERIFY2(endsWithTime(lines.first(), u"提示：备份数据失败"_s), qPrintable(msg(&w)));
    QCOMPARE(lines.size(), 2);
    QVERIFY(!lines.at(1).isEmpty()); // the reason
    QCOMPARE(QDir(m_folder).entryList({u"Data_*.bak"_s}).size(), 1);
    QVERIFY(m_fx->prompter.m_messages.isEmpty());

    // After more than a second a new backup is possible again, and clicking the real button gives
    // the success message and a second file.
    QTest::qSleep(1100);
    QVERIFY(!child<QPushButton>(&w, "btnBackup")->isHidden());
    child<QPushButton>(&w, "btnBackup")->click();
    QVERIFY2(endsWithTime(msg(&w), u"提示：备份数据成功"_s), qPrintable(msg(&w)));
    QCOMPARE(QDir(m_folder).entryList({u"Data_*.bak"_s}).size(), 2);
}

void TestBackupWindows::backupFailureSaysWhy()
{
    // The parent folders do not exist; the failure message must name the path, and nothing may be
    // created on the way.
    Maintenance::setBackupFolder(m_fx->path(u"no/such/parent"_s), false);
    TfrmDatabaseBackup w;
    QVERIFY(w.btnBackupClick().isEmpty());
    const QStringList lines = msg(&w).split(u'\n');
    QVERIFY(endsWithTime(lines.first(), u"提示：备份数据失败"_s));
    QVERIFY2(lines.value(1).contains(u"no/such/parent"_s), qPrintable(msg(&w)));
    QVERIFY(!QFileInfo::exists(m_fx->path(u"no"_s)));
}

void TestBackupWindows::chooseBackupFolder()
{
    TfrmDatabaseBackup w;
    w.show();
    const QString chosen = m_fx->path(u"elsewhere"_s);
    // An empty string from the prompter stands for a cancelled folder dialog: the folder must stay
    // as it was.
    m_fx->prompter.m_files = {QString()}; // cancelled
    child<QToolButton>(&w, "imgSelect")->click();
    QCOMPARE(Maintenance::backupFolder(), m_folder);

    // The trailing slash is dropped: the edit, Maintenance and the settings all hold the folder
    // without it, and the next backup lands there.
    m_fx->prompter.m_files = {chosen + u"/"_s};
    child<QToolButton>(&w, "imgSelect")->click();
    QCOMPARE(child<QLineEdit>(&w, "edtPath")->text(), QDir::toNativeSeparators(chosen));
    QCOMPARE(Maintenance::backupFolder(), chosen);
    QCOMPARE(IniReadString(Settings::main(), u"DatabaseBackupPath"_s, QString()), chosen);
    const QString file = w.btnBackupClick();
    QCOMPARE(QFileInfo(file).absolutePath(), chosen);
}

void TestBackupWindows::openBackupFolder()
{
    TfrmDatabaseRestore w;
    QCOMPARE(child<QPushButton>(&w, "btnOpen")->text(), u"打开备份目录"_s);
    child<QPushButton>(&w, "btnOpen")->click();
    // The restore window refuses to open a folder that does not exist yet; after mkpath, the
    // backup window's button hands it to m_opener.
    QCOMPARE(m_fx->prompter.last(), u"尚未备份，目录不存在！"_s);
    QVERIFY(m_opener.opened.isEmpty());

    QVERIFY(QDir().mkpath(m_folder));
    TfrmDatabaseBackup b;
    QCOMPARE(child<QPushButton>(&b, "btnOpen")->text(), u"备份目录"_s);
    child<QPushButton>(&b, "btnOpen")->click();
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_folder)});
}

void TestBackupWindows::restoreRefusals_data()
{
    // The first two rows lack administrator power; the other four give an administrator a path
    // that is empty, blank, missing or a folder.
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");

    QTest::newRow("ordinary user") << powerUser() << u"real"_s << u"提示：只有管理员才能还原数据"_s;
    QTest::newRow("no power") << QString() << u"real"_s << u"提示：只有管理员才能还原数据"_s;
    QTest::newRow("empty path") << powerAdmin() << QString() << u"提示：请选择备份文件进行还原"_s;
    QTest::newRow("blanks") << powerAdmin() << u"   "_s << u"提示：请选择备份文件进行还原"_s;
    QTest::newRow("missing file") << powerAdmin() << u"missing.bak"_s << u"提示：请选择备份文件进行还原"_s;
    QTest::newRow("a folder") << powerAdmin() << u"backups"_s << u"提示：请选择备份文件进行还原"_s;
}

void TestBackupWindows::restoreRefusals()
{
    QFETCH(QString, power);
    QFETCH(QString, path);
    QFETCH(QString, message);

    // The backup is made before A1 is saved, so any restore that did happen would take A1 away.
    const QString backup = Maintenance::backupNow();
    QVERIFY(!backup.isEmpty());
    m_fx->addReceipt(u"A1"_s, u"2024-05-01 10:00:00"_s);
    currentUser().CurrentUserPower = power;
    TfrmDatabaseRestore w;
    QCOMPARE(w.windowTitle(), u"还原数据"_s);
    // "real" is replaced by the backup just made; empty and blank paths are typed as they are;
    // every other name is placed under the fixture.
    QString typed = path;
    if (path == u"real"_s)
        typed = backup;
    else if (!path.trimmed().isEmpty())
        typed = m_fx->path(path);
    child<QLineEdit>(&w, "edtPath")->setText(typed);
    QSignalSpy restored(&w, &TfrmDatabaseRestore::restored);
    // Each refusal returns false, asks nothing, emits no restored signal, keeps A1, and writes no
    // safety copy, leaving one backup file.
    QVERIFY(!w.btnRestoreClick());
    QVERIFY2(endsWithTime(msg(&w), message), qPrintable(msg(&w)));
    QVERIFY(m_fx->prompter.m_messages.isEmpty()); // not even the question
    QCOMPARE(restored.size(), 0);
    QCOMPARE(receiptNumbers(), QStringList{u"A1"_s});
    QCOMPARE(QDir(m_folder).entryList({u"Data_*.bak"_s}).size(), 1);
}

void TestBackupWindows::restoreOfGarbageChangesNothing()
{
    m_fx->addReceipt(u"A1"_s, u"2024-05-01 10:00:00"_s);
    const QString garbage = m_fx->path(u"garbage.bak"_s);
    QFile f(garbage);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' cannot pass as a database file.
    f.write(QByteArray(8192, 'x'));
    f.close();

    TfrmDatabaseRestore w;
    // The blanks around the path are trimmed: the message is the restore failure, not the request
    // to choose a file, so the file was found.
    child<QLineEdit>(&w, "edtPath")->setText(u"  "_s + garbage + u" "_s);
    QVERIFY(!w.btnRestoreClick());
    const QStringList lines = msg(&w).split(u'\n');
    QCOMPARE(lines.first(), u"提示：还原数据失败！"_s);
    QVERIFY(!lines.value(1).isEmpty());
    QVERIFY(m_fx->prompter.m_messages.isEmpty());
    QCOMPARE(receiptNumbers(), QStringList{u"A1"_s});
    QVERIFY(!QFileInfo::exists(m_folder)); // no safety copy for a refused file
    // The current database must still pass the file check after the refused restore.
    QVERIFY(Backup::checkDatabaseFile(DataFolder::databasePath()));
}

void TestBackupWindows::restoreAnsweredNo()
{
    const QString backup = Maintenance::backupNow();
    m_fx->addReceipt(u"A1"_s, u"2024-05-01 10:00:00"_s);
    m_fx->addReceipt(u"A2"_s, u"2024-05-01 10:05:00"_s);
    TfrmDatabaseRestore w;
    child<QLineEdit>(&w, "edtPath")->setText(backup);
    // Answering no leaves the message at its plain start and both receipts in place.
    m_fx->prompter.m_answers = {false};
    QVERIFY(!w.btnRestoreClick());
    QCOMPARE(m_fx->prompter.lastKind(), u"ask"_s);
    // The question names the receipts that the restore would take away.
    QCOMPARE(m_fx->prompter.last(),
             u"备份之后保存的 2 张收据（A1 至 A2）将被删除，它们的编号不会再次使用。\r\r"
             "还原数据会将当前软件中所有的数据恢复到备份时的状态。还原前会先把当前数据另存为一份备份，需要时可用它恢复。\r\r"
             "选【是】执行操作，选【否】取消操作"_s);
    QCOMPARE(msg(&w), u"提示"_s);
    QCOMPARE(receiptNumbers(), (QStringList{u"A1"_s, u"A2"_s}));

    // A backup newer than every receipt takes none away, and says so.
    const QString fresh = Maintenance::backupNow(QDateTime::currentDateTime().addSecs(1));
    QVERIFY(!fresh.isEmpty());
    child<QLineEdit>(&w, "edtPath")->setText(fresh);
    m_fx->prompter.m_answers = {false};
    QVERIFY(!w.btnRestoreClick());
    QVERIFY(m_fx->prompter.last().startsWith(u"备份之后没有保存过收据，还原不会删除收据。\r\r"_s));
}

void TestBackupWindows::restoreBringsReceiptsBack()
{
    m_fx->addReceipt(u"A1"_s, u"2024-05-01 10:00:00"_s);
    TfrmDatabaseBackup b;
    const QString backup = b.btnBackupClick();
    QVERIFY(!backup.isEmpty());
    // A2 is saved after the backup and A1 is deleted directly, so a restore is expected to bring
    // A1 back and drop A2.
    m_fx->addReceipt(u"A2"_s, u"2024-05-02 10:00:00"_s);
    AppFixture::exec(u"DELETE FROM tb_ReceiptMain WHERE ReceiptNO = 'A1'"_s);

    TfrmDatabaseRestore w;
    m_fx->prompter.m_files = {backup};
    child<QToolButton>(&w, "imgSelect")->click();
    QCOMPARE(child<QLineEdit>(&w, "edtPath")->text(), backup);
    QSignalSpy restored(&w, &TfrmDatabaseRestore::restored);
    QVERIFY(w.btnRestoreClick()); // in the same second as the backup
    QCOMPARE(restored.size(), 1);
    QCOMPARE(receiptNumbers(), QStringList{u"A1"_s});
    QCOMPARE(m_fx->prompter.lastKind(), u"hint"_s);
    QVERIFY(m_fx->prompter.last().startsWith(u"提示：还原数据成功，请重新运行程序！"_s));

    // What was replaced was backed up first, and can be restored in its turn.
    const QStringList files = QDir(m_folder).entryList({u"Data_*.bak"_s}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    const QString safety = m_folder + u'/' + files.last();
    QVERIFY(safety != backup);
    QVERIFY(m_fx->prompter.last().contains(QDir::toNativeSeparators(safety)));
    // Restoring the safety copy returns the state before the first restore: only A2.
    QVERIFY(Backup::RestoreDatabase(safety));
    QCOMPARE(receiptNumbers(), QStringList{u"A2"_s});
}

void TestBackupWindows::mainWindowMenusAndClosingBackup()
{
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const char *name : {"mniUserMgr", "mniBackupDatabase", "mniRestoreDatabase"})
            QVERIFY2(child<QAction>(&w, name)->isEnabled(), name);
        child<QAction>(&w, "mniUserMgr")->trigger();
        auto *user = w.findChild<TfrmUser *>();
        QVERIFY(user && user->isVisible());
        // A second trigger must show the existing user window again rather than create another.
        child<QAction>(&w, "mniUserMgr")->trigger();
        QCOMPARE(w.findChildren<TfrmUser *>().size(), 1);

        // A folder chosen in the backup window is the one 备份目录 opens, at once.
        child<QAction>(&w, "mniBackupDatabase")->trigger();
        auto *backup = w.findChild<TfrmDatabaseBackup *>();
        QVERIFY(backup && backup->isVisible());
        const QString chosen = m_fx->path(u"chosen"_s);
        QVERIFY(QDir().mkpath(chosen));
        m_fx->prompter.m_files = {chosen};
        backup->imgSelectClick();
        QCOMPARE(w.backupFolder(), chosen);
        child<QAction>(&w, "mniOpenBackupFolder")->trigger();
        QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(chosen)});
        backup->close();

        // Closing the main window is expected to back up into the chosen folder and report success
        // in the backup window's message line, while that window stays hidden.
        w.close();
        QVERIFY(!w.lastCloseBackup().isEmpty());
        QCOMPARE(QFileInfo(w.lastCloseBackup()).absolutePath(), chosen);
        QVERIFY(endsWithTime(msg(backup), u"提示：备份数据成功"_s));
        QVERIFY(!backup->isVisible());
    }
    QVERIFY(m_fx->prompter.m_messages.isEmpty());
}

void TestBackupWindows::mainWindowRestoreEndsWithoutBackup()
{
    const QString backup = Maintenance::backupNow();
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The pause puts the restore's safety copy in a different second from the backup, so both
    // files exist; after a restore, closing must make no backup.
    QTest::qSleep(1100);
    child<QAction>(&w, "mniRestoreDatabase")->trigger();
    auto *restore = w.findChild<TfrmDatabaseRestore *>();
    QVERIFY(restore && restore->isVisible());
    child<QLineEdit>(restore, "edtPath")->setText(backup);
    QVERIFY(restore->btnRestoreClick());
    w.close();
    QVERIFY(w.lastCloseBackup().isEmpty());
    QCOMPARE(QDir(m_folder).entryList({u"Data_*.bak"_s}).size(), 2); // the backup and the safety copy
}

// The archive window writes the chosen days and checks a file, naming its first problem.
void TestBackupWindows::archiveWindow()
{
    // Inserted with SQL, so the receipt has no row in the operation log.
    AppFixture::exec(u"INSERT INTO tb_ReceiptMain (ReceiptNO, ReceiptDate, Total) VALUES ('X1', '2026-03-05 10:00:00', 5)"_s);
    TfrmArchive w;
    w.show();
    w.deFrom->setDate(QDate(2026, 3, 1));
    w.deTo->setDate(QDate(2026, 3, 31));
    const QString file = m_fx->path(u"march.zip"_s);
    m_fx->prompter.m_files = {file};
    QVERIFY(w.btnExportClick());
    QCOMPARE(m_fx->prompter.lastKind(), u"done"_s);
    QVERIFY2(m_fx->prompter.last().contains(u"1 张收据"_s), qPrintable(m_fx->prompter.last()));

    m_fx->prompter.m_files = {file};
    QVERIFY(w.btnVerifyClick());
    // X1 was stored behind the program's back: no log row to check it against.
    QVERIFY2(w.lblMsg->text().contains(u"没有记录"_s), qPrintable(w.lblMsg->text()));

    auto members = Archive::readMembers(file);
    QVERIFY(members);
    (*members)[u"receipts.csv"_s].replace("X1", "X2");
    const QString changed = m_fx->path(u"changed.zip"_s);
    QVERIFY(Archive::writeMembers(changed, *members));
    m_fx->prompter.m_files = {changed};
    QVERIFY(!w.btnVerifyClick());
    QCOMPARE(m_fx->prompter.lastKind(), u"error"_s);
    QVERIFY2(w.lblMsg->text().contains(u"receipts.csv"_s), qPrintable(w.lblMsg->text()));

    // The days the wrong way round write nothing.
    w.deFrom->setDate(QDate(2026, 4, 1));
    QVERIFY(!w.btnExportClick());
    QCOMPARE(m_fx->prompter.lastKind(), u"hint"_s);
}

// Every text of the three windows, and the messages they show, come from the English
// language file shipped with the program.
void TestBackupWindows::englishTexts()
{
    // Any character at U+3000 or above counts as Chinese, which covers CJK punctuation such as "："
    // as well as the ideographs.
    const auto chinese = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x3000; });
    };
    // Gathers every visible text still in Chinese: the window title, labels, button texts and
    // tooltips, group box titles and combo box items, joined by " | " so a failure shows them all.
    const auto untranslated = [&](QWidget *w) {
        QStringList out;
        if (chinese(w->windowTitle()))
            out << w->windowTitle();
        for (QLabel *l : w->findChildren<QLabel *>())
            if (chinese(l->text()))
                out << l->text();
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (chinese(b->text()) || chinese(b->toolTip()))
                out << b->text() + b->toolTip();
        for (QGroupBox *g : w->findChildren<QGroupBox *>())
            if (chinese(g->title()))
                out << g->title();
        for (QComboBox *c : w->findChildren<QComboBox *>())
            for (int i = 0; i < c->count(); ++i)
                if (chinese(c->itemText(i)))
                    out << c->itemText(i);
        return out.join(u" | "_s);
    };
    // The language is set before any window is built, so the windows pick their texts from the
    // English file, and it is cleared afterwards.
    Language::CurrentLanguageName() = u"English"_s;
    {
        TfrmUser user;
        user.show();
        QCOMPARE(untranslated(&user), QString());
        // Column 3 holds the full name, and the power in column 4 of the first user shows as
        // Administrator.
        QCOMPARE(user.model()->headerData(3, Qt::Horizontal).toString(), u"Full name"_s);
        QCOMPARE(user.model()->index(0, 4).data().toString(), u"Administrator"_s);
        child<QPushButton>(&user, "btnAdd")->click();
        QCOMPARE(msg(&user), u"Note: the user name must not be empty!"_s);

        TfrmDatabaseBackup backup;
        backup.show();
        QCOMPARE(untranslated(&backup), QString());
        backup.btnBackupClick();
        QVERIFY2(endsWithTime(msg(&backup), u"Note: backup made"_s), qPrintable(msg(&backup)));

        TfrmDatabaseRestore restore;
        restore.show();
        QCOMPARE(untranslated(&restore), QString());
        // Restoring with an empty path field gives the English request to choose a backup file.
        restore.btnRestoreClick();
        QVERIFY2(endsWithTime(msg(&restore), u"Note: choose a backup file to restore"_s), qPrintable(msg(&restore)));

        TfrmArchive archive;
        archive.show();
        QCOMPARE(untranslated(&archive), QString());
    }
    Language::CurrentLanguageName().clear();
}

QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
