#include "database.h"
#include "datafolder.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "messages.h"
#include "qtprompter.h"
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
    QApplication::setApplicationName(QStringLiteral("Lirvane"));
    QApplication::setOrganizationName(QStringLiteral("Lirvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lirvane"));
    QApplication::setApplicationVersion(QStringLiteral("2017.5"));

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
    QString error;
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
    {
        TfrmMain main;
        main.show();
        rc = app.exec();
    }
    Database::instance().close();
    setPrompter(nullptr);
    return rc;
}
