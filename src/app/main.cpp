#include "database.h"
#include "datafolder.h"
#include "dayclose.h"
#include "buttonenter.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "ini.h"
#include "instancelock.h"
#include "messages.h"
#include "qtprompter.h"
#include "settings.h"
#include "schema.h"
#include "translateform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QProgressDialog>

#include <memory>

using namespace lirvane;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationNames();
    // Ties the windows to the installed menu entry (icon, grouping in the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lirvane.Lirvane"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/desktop/resources/icons/lirvane-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    pressFocusedButtonOnEnter(&app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lirvane receipt desk"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Keep the database, settings, layouts and languages in DIR."),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(app);
    if (parser.isSet(dataDir))
        DataFolder::setDataDir(parser.value(dataDir));

    QtPrompter prompter;
    setPrompter(&prompter);

    // One desk per data folder, decided before anything in it is read or written.
    QString error;
    DataFolder::ensure(&error);
    DataFolderLock lock(DataFolder::dir());
    const QString language = IniReadString(Settings::main(), QStringLiteral("CurrentLanguage"), Settings::defaultLanguage());
    // Qt's own buttons speak the interface language from the first message on.
    useQtTranslations(language);
    if (!lock.lockForDesk(DataFolder::dir(), language)) {
        setPrompter(nullptr);
        return 3;
    }

    // A data folder of an older version is upgraded on the first start; rebuilding the
    // search index of years of receipts takes a while, so the progress shows.
    std::unique_ptr<QProgressDialog> upgrading;
    Schema::setUpgradeProgress([&upgrading](double done) {
        if (!upgrading) {
            upgrading = std::make_unique<QProgressDialog>(
                QStringLiteral("正在升级数据库，请稍候……"), QString(), 0, 1000);
            upgrading->setObjectName(QStringLiteral("dlgUpgrade"));
            upgrading->setWindowTitle(QStringLiteral("升级数据库"));
            upgrading->setMinimumDuration(0);
            upgrading->setWindowModality(Qt::ApplicationModal);
            TranslateForm(upgrading.get());
        }
        upgrading->setValue(int(done * 1000));
        QCoreApplication::processEvents();
    });
    const bool opened = Database::instance().openDefault(&error);
    Schema::setUpgradeProgress({});
    upgrading.reset();
    if (!opened)
        ShowError(QStringLiteral("连接数据库失败") + (error.isEmpty() ? QString() : QStringLiteral("\r\r") + error));

    int rc = 0;
    {
        TfrmLogin login;
        if (login.exec() != QDialog::Accepted) {
            setPrompter(nullptr);
            return 0;
        }
    }
    // A restore of a backup older than the newest close is told once, and logged.
    if (opened) {
        DayClose::CloseBehind behind;
        if (!DayClose::checkBehind(&behind, &error))
            ShowError(error);
        else if (behind.behind)
            ShowHint(DayClose::behindMessage(behind, [](const QString &t) { return TranslateText(t); }));
    }
    {
        TfrmMain main;
        main.show();
        rc = app.exec();
    }
    Database::instance().close();
    setPrompter(nullptr);
    return rc;
}
