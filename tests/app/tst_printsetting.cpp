/*
 * Tests the print settings window TfrmPrintSetting on a fresh AppFixture per test: its defaults on
 * first start, the base information saved to the tb_PrintSetting table together with an audit-log
 * row, and the layout options saved to the main INI file. Widgets are found by object name through
 * child, changes are saved through the window's click handlers, and each result is checked by
 * reading the store back and by building a second window that must load the same values.
 */
#include "appfixture.h"
#include "frmprintsetting.h"
#include "settings.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>

using namespace lirvane;

class TestPrintSetting : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void defaultsOnFirstStart()
    {
        TfrmPrintSetting w;
        QVERIFY(child<QRadioButton>(w, "rbtnOnePaperOneLian")->isChecked());
        QVERIFY(child<QRadioButton>(w, "rbtnPortrait")->isChecked());
        QCOMPARE(child<QLineEdit>(w, "edtPrintCopies")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(w, "edtLian1")->text(), QStringLiteral("①存根联"));
        QVERIFY(!child<QLineEdit>(w, "edtLian2")->isEnabled());
        QCOMPARE(child<QLineEdit>(w, "edtRecepitTitle")->text(), QStringLiteral("收 款 收 据"));
        QVERIFY(child<QCheckBox>(w, "chkMarkReprints")->isChecked());
    }

    void baseInformationRoundTrip()
    {
        // A picture whose path holds an apostrophe keeps it: the path must still name the file.
        const QString logo = m_fx->path(QStringLiteral("school's logo.png"));
        // A small red picture is written at that path and queued in prompter.m_files as the file
        // dialog's answer, so imgSelectLogoClick picks it with no real dialog.
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(logo));
        m_fx->prompter.m_files = {logo};
        {
            TfrmPrintSetting w;
            w.imgSelectLogoClick();
            QCOMPARE(child<QLineEdit>(w, "edtLogo")->text(), logo);
            QVERIFY(!child<QLabel>(w, "imgLogo")->pixmap().isNull());
            // The spaces at either end are trimmed on save, and the apostrophe must come through
            // the database write unchanged.
            child<QLineEdit>(w, "edtRecepitTitle")->setText(QStringLiteral("  O'Hara 培训 收据 "));
            child<QPlainTextEdit>(w, "mmBottomRemark")->setPlainText(QStringLiteral("地址：人民路1号\n电话：0755-1234"));
            w.btnSaveBaseClick();
            // Only the start of the title is compared, as more text follows the save result.
            QVERIFY(w.windowTitle().startsWith(QStringLiteral("打印设置 提示: 保存成功 ")));
        }
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT Logo FROM tb_PrintSetting WHERE ID = 1")).toString(), logo);
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT ReceiptTitle FROM tb_PrintSetting")).toString(), QStringLiteral("O'Hara 培训 收据"));
        // The change is in the operation log, with the title before and after.
        QCOMPARE(AppFixture::scalar(QStringLiteral("SELECT count(*) FROM tb_AuditLog WHERE Action = '打印设置修改'")).toInt(), 1);
        // BeforeJson holds the default title and AfterJson the new one.
        QVERIFY(AppFixture::scalar(QStringLiteral("SELECT BeforeJson FROM tb_AuditLog")).toString().contains(QStringLiteral("收 款 收 据")));
        QVERIFY(AppFixture::scalar(QStringLiteral("SELECT AfterJson FROM tb_AuditLog")).toString().contains(QStringLiteral("O'Hara 培训 收据")));
        TfrmPrintSetting again;
        QCOMPARE(child<QLineEdit>(again, "edtLogo")->text(), logo);
        QVERIFY(!child<QLabel>(again, "imgLogo")->pixmap().isNull());
        QCOMPARE(child<QPlainTextEdit>(again, "mmBottomRemark")->toPlainText(), QStringLiteral("地址：人民路1号\n电话：0755-1234"));

        // Cancelling the dialog puts the current path back.
        child<QLineEdit>(again, "edtLogo")->setText(QStringLiteral("typed"));
        // With no file queued the dialog returns nothing, and the typed text gives way to the
        // saved path.
        m_fx->prompter.m_files.clear();
        again.imgSelectLogoClick();
        QCOMPARE(child<QLineEdit>(again, "edtLogo")->text(), logo);
    }

    void failedUpdateSaysSo()
    {
        // With the settings row gone the update matches nothing, and the title reports a failed
        // save.
        AppFixture::exec(QStringLiteral("DELETE FROM tb_PrintSetting"));
        TfrmPrintSetting w;
        w.btnSaveBaseClick();
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("打印设置 提示: 保存失败 ")));
    }

    void multiPartRoundTrip()
    {
        {
            TfrmPrintSetting w;
            child<QRadioButton>(w, "rbtnOnePaperMuitiLian")->setChecked(true);
            child<QRadioButton>(w, "rbtnLandscape")->setChecked(true);
            child<QLineEdit>(w, "edtPrintCopies")->setText(QString());
            // keyClicks types as a user would, so the field's own input checks apply; only 2 is
            // expected to be stored.
            QTest::keyClicks(child<QLineEdit>(w, "edtPrintCopies"), QStringLiteral("2x"));
            child<QCheckBox>(w, "chkLian2")->setChecked(true);
            // Ticking the second part enables its name field, which starts disabled.
            QVERIFY(child<QLineEdit>(w, "edtLian2")->isEnabled());
            child<QLineEdit>(w, "edtLian2")->setText(QStringLiteral(" ②学员联 "));
            child<QDoubleSpinBox>(w, "edtPrintOffsetX")->setValue(2.5);
            child<QDoubleSpinBox>(w, "edtPrintOffsetY")->setValue(-1.0);
            child<QCheckBox>(w, "chkMarkReprints")->setChecked(false);
            w.btnSaveLianClick();
        }
        const QString m = Settings::main();
        QCOMPARE(IniReadString(m, QStringLiteral("isOnePaperOneLian"), QString()), QStringLiteral("0"));
        QCOMPARE(IniReadString(m, QStringLiteral("isPortrait"), QString()), QStringLiteral("0"));
        QCOMPARE(IniReadString(m, QStringLiteral("PrintCopies"), QString()), QStringLiteral("2"));
        QCOMPARE(IniReadString(m, QStringLiteral("PrintOffsetX"), QString()), QStringLiteral("2.5"));
        // Offsets are read back with one decimal, so -1 comes back as -1.0 next to 2.5.
        QCOMPARE(IniReadString(m, QStringLiteral("PrintOffsetY"), QString()), QStringLiteral("-1.0"));
        QCOMPARE(IniReadString(m, QStringLiteral("MarkReprints"), QString()), QStringLiteral("0"));
        TfrmPrintSetting again;
        QVERIFY(!child<QCheckBox>(again, "chkMarkReprints")->isChecked());
        QVERIFY(child<QRadioButton>(again, "rbtnOnePaperMuitiLian")->isChecked());
        QVERIFY(child<QRadioButton>(again, "rbtnLandscape")->isChecked());
        QVERIFY(child<QCheckBox>(again, "chkLian2")->isChecked());
        // Written untrimmed; the INI reader trims values as the Windows functions do.
        QCOMPARE(child<QLineEdit>(again, "edtLian2")->text(), QStringLiteral("②学员联"));
    }

private:
    // Fails the run with qFatal when the widget is missing, so each caller gets a usable pointer
    // or stops with the widget's name in the message.
    template<typename T>
    static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qFatal("no widget %s", name);
        return c;
    }

    // Owned per test: built in init and destroyed in cleanup.
    std::unique_ptr<AppFixture> m_fx;
};

QTEST_MAIN(TestPrintSetting)
#include "tst_printsetting.moc"
