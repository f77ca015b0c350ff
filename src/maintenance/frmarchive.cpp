/*
 * Builds the period-archive dialog and runs its two actions. One action exports a date range into
 * a ZIP file the user names; the other verifies a ZIP picked from the backup folder. The
 * constructor lays out the date edits, the buttons and a word-wrapped message line, then wires
 * each button to its click method. Export checks the range, proposes a name, clears any existing
 * file and runs Archive::exportPeriod under a progress dialog. Verify hands the chosen file to
 * Archive::verify. Both report into lblMsg and a message box, and return whether they succeeded.
 */
#include "frmarchive.h"

#include "archive.h"
#include "maintenance.h"
#include "messages.h"
#include "operationprogress.h"
#include "translateform.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lirvane {

TfrmArchive::TfrmArchive(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmArchive"));
    setWindowTitle(QStringLiteral("期间归档"));
    auto *note = new QLabel(QStringLiteral("把一段时间的收据、退费、操作日志和日结写入一个归档文件（CSV 和校验值），\r\n"
                                           "不用本程序也能核对；校验归档只读取归档文件本身。"),
                            this);
    note->setObjectName(QStringLiteral("lblNote"));
    const QDate today = QDate::currentDate();
    // The default range runs from the 1st of the current month to today; on the 17th it covers the
    // 1st to the 17th.
    deFrom = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    deFrom->setObjectName(QStringLiteral("deFrom"));
    deTo = new QDateEdit(today, this);
    deTo->setObjectName(QStringLiteral("deTo"));
    for (QDateEdit *d : {deFrom, deTo}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    auto *period = new QHBoxLayout;
    auto *lblFrom = new QLabel(QStringLiteral("开始日期"), this);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    auto *lblTo = new QLabel(QStringLiteral("结束日期"), this);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    period->addWidget(lblFrom);
    period->addWidget(deFrom);
    period->addWidget(lblTo);
    period->addWidget(deTo);
    period->addStretch();
    btnExport = new QPushButton(QStringLiteral("导出归档"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnVerify = new QPushButton(QStringLiteral("校验归档"), this);
    btnVerify->setObjectName(QStringLiteral("btnVerify"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnVerify);
    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(period);
    layout->addLayout(buttons);
    layout->addWidget(lblMsg);
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnVerify, &QPushButton::clicked, this, [this] { btnVerifyClick(); });
    // Called last, once every child widget and caption exists.
    TranslateForm(this);
}

bool TfrmArchive::btnExportClick()
{
    const QDate from = deFrom->date(), to = deTo->date();
    // Only a reversed range is refused; equal dates archive a single day.
    if (from > to) {
        ShowHint(QStringLiteral("开始日期不能晚于结束日期！"));
        return false;
    }
    // The proposal goes in the backup folder, named Lirvane_<from>_<to>.zip with both dates as
    // yyyyMMdd, so the first eight days of a month give two eight-digit dates that differ only in
    // the day.
    const QString proposed = QDir(Maintenance::backupFolder())
                                 .filePath(QStringLiteral("Lirvane_%1_%2.zip")
                                               .arg(from.toString(QStringLiteral("yyyyMMdd")),
                                                    to.toString(QStringLiteral("yyyyMMdd"))));
    const QString file = prompter().saveFile(TranslateText(QStringLiteral("导出归档")), proposed,
                                             QStringLiteral("ZIP (*.zip)"));
    // An empty or blank answer writes nothing and returns false.
    if (file.trimmed().isEmpty())
        return false;
    // The file dialog has asked whether to replace a file of that name.
    if (QFile::exists(file) && !QFile::remove(file)) {
        // Reached only when the old file exists and could not be deleted, so the export never
        // writes over it.
        ShowError(QStringLiteral("文件 %1 已经存在。").arg(file));
        return false;
    }
    QString error;
    Archive::ExportCounts counts;
    bool ok = false;
    {
        // The braces limit the progress object to the export call, so it is destroyed before any
        // result message opens.
        OperationProgress progress(this, QStringLiteral("导出归档"), QStringLiteral("正在导出归档，请稍候……"));
        ok = Archive::exportPeriod(from, to, file, &counts, &error, progress.callback());
    }
    if (!ok) {
        // The error goes translated into the message line and is also passed to ShowError.
        lblMsg->setText(TranslateText(error));
        ShowError(error);
        return false;
    }
    // The four counts are the ones exportPeriod filled into counts.
    const QString done = TranslateText(QStringLiteral("归档已导出：%1 张收据，%2 张退费收据，%3 条操作日志，%4 次日结。"))
                             .arg(counts.receipts)
                             .arg(counts.refunds)
                             .arg(counts.logRows)
                             .arg(counts.closes);
    // The message line also gets the written file's path in native separators.
    lblMsg->setText(done + QLatin1Char('\n') + QDir::toNativeSeparators(file));
    ShowDone(done);
    return true;
}

bool TfrmArchive::btnVerifyClick()
{
    const QString file = prompter().openFile(TranslateText(QStringLiteral("校验归档")), Maintenance::backupFolder(),
                                             QStringLiteral("ZIP (*.zip)"));
    if (file.trimmed().isEmpty())
        return false;
    // The Verification carries ok, the problem text on failure, and the counts and notes on
    // success.
    const Archive::Verification v = Archive::verify(file);
    if (!v.ok) {
        lblMsg->setText(TranslateText(v.problem));
        ShowError(v.problem);
        return false;
    }
    QString text = TranslateText(QStringLiteral("归档校验通过：%1 张收据，%2 条操作日志，%3 次日结。"))
                       .arg(v.receipts)
                       .arg(v.logRows)
                       .arg(v.closes);
    // Each note from the check is translated and added on its own line below the counts.
    for (const QString &note : v.notes)
        text += QLatin1Char('\n') + TranslateText(note);
    lblMsg->setText(text);
    ShowDone(text);
    return true;
}

} // namespace lirvane
