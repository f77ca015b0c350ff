/*
 * Computes a day close for a date and cashier, or sums the closes of a month or a year, and shows
 * the result in a DayCloseModel grid under a summary label. From there the user can preview,
 * print, export or confirm the day's close. btnStatClick is where results are computed: it stores
 * m_result or m_period and sets m_computed, which changes to the date, cashier or period clear
 * again. Preview, print, export and confirm all go through ensureComputed, so they recompute when
 * an input changed since the last run.
 */
#include "frmdayclose.h"

#include "daycloseprint.h"
#include "language.h"
#include "listexport.h"
#include "lists.h"
#include "messages.h"
#include "reportpreview.h"
#include "statgrid.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

TfrmDayClose::TfrmDayClose(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmDayClose"_s);
    setWindowTitle(u"日结对账"_s);
    setModal(false);
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint) & ~Qt::WindowContextHelpButtonHint);
    resize(900, 640);

    auto *gbCondition = new QGroupBox(u"日结条件"_s, this);
    gbCondition->setObjectName(u"gbCondition"_s);
    auto *lblPeriod = new QLabel(u"汇总期间"_s, gbCondition);
    lblPeriod->setObjectName(u"lblPeriod"_s);
    cbPeriod = new QComboBox(gbCondition);
    cbPeriod->setObjectName(u"cbPeriod"_s);
    // Each item carries its Period as an int, which period() reads back and setPeriod looks up.
    cbPeriod->addItem(translated(u"日结"_s), int(Period::Day));
    cbPeriod->addItem(translated(u"月结"_s), int(Period::Month));
    cbPeriod->addItem(translated(u"年结"_s), int(Period::Year));
    lblPeriod->setBuddy(cbPeriod);
    auto *lblDay = new QLabel(u"日结日期"_s, gbCondition);
    lblDay->setObjectName(u"lblDay"_s);
    deDay = new QDateEdit(gbCondition);
    deDay->setObjectName(u"deDay"_s);
    deDay->setCalendarPopup(true);
    deDay->setDisplayFormat(u"yyyy-MM-dd"_s);
    lblDay->setBuddy(deDay);
    auto *lblCashier = new QLabel(u"出纳老师"_s, gbCondition);
    lblCashier->setObjectName(u"lblCashier"_s);
    cbCashier = new QComboBox(gbCondition);
    cbCashier->setObjectName(u"cbCashier"_s);
    cbCashier->setMinimumContentsLength(10);
    cbCashier->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblCashier->setBuddy(cbCashier);

    const auto button = [gbCondition](const char *name, const QString &text) {
        auto *b = new QPushButton(text, gbCondition);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnStat = button("btnStat", u"统计"_s);
    // Marks btnStat as the main action; it is also the default for Enter.
    QFont bold = btnStat->font();
    bold.setBold(true);
    btnStat->setFont(bold);
    btnStat->setDefault(true);
    btnPreview = button("btnPreview", u"预览"_s);
    btnPrint = button("btnPrint", u"打印"_s);
    btnExportExcel = button("btnExportExcel", u"导出Excel"_s);
    btnExportDoc = button("btnExportDoc", u"导出Word"_s);
    btnExportHtml = button("btnExportHtml", u"导出Html"_s);
    btnConfirm = button("btnConfirm", u"确认日结"_s);

    auto *grid = new QGridLayout(gbCondition);
    grid->addWidget(lblPeriod, 0, 0);
    grid->addWidget(cbPeriod, 0, 1);
    grid->addWidget(lblDay, 0, 2);
    grid->addWidget(deDay, 0, 3);
    grid->addWidget(lblCashier, 0, 4);
    grid->addWidget(cbCashier, 0, 5);
    grid->addWidget(btnStat, 0, 6);
    // The stretching empty column 7 pushes btnConfirm to the far right.
    grid->setColumnStretch(7, 1);
    grid->addWidget(btnConfirm, 0, 8);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    for (QPushButton *b : {btnPreview, btnPrint, btnExportExcel, btnExportDoc, btnExportHtml})
        actions->addWidget(b);
    grid->addLayout(actions, 1, 0, 1, 9);

    auto *gbResult = new QGroupBox(u"日结结果"_s, this);
    gbResult->setObjectName(u"gbResult"_s);
    lblSummary = new QLabel(gbResult);
    lblSummary->setObjectName(u"lblSummary"_s);
    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSummary->setWordWrap(true);
    m_model = new DayCloseModel(this);
    sgClose = makeStatGrid(gbResult, "sgClose");
    sgClose->setModel(m_model);
    setColumnWidths(sgClose, {110, 200, 90, 110, 300});
    // The last column takes whatever width is left.
    sgClose->horizontalHeader()->setStretchLastSection(true);
    auto *inner = new QVBoxLayout(gbResult);
    inner->addWidget(lblSummary);
    inner->addWidget(sgClose, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbCondition);
    layout->addWidget(gbResult, 1);

    const QList<QWidget *> order = {cbPeriod, deDay, cbCashier, btnStat, btnConfirm, btnPreview, btnPrint,
                                    btnExportExcel, btnExportDoc, btnExportHtml, sgClose};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    connect(btnStat, &QPushButton::clicked, this, &TfrmDayClose::btnStatClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmDayClose::btnPreviewClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmDayClose::btnPrintClick);
    connect(btnExportExcel, &QPushButton::clicked, this, &TfrmDayClose::btnExportExcelClick);
    connect(btnExportDoc, &QPushButton::clicked, this, &TfrmDayClose::btnExportDocClick);
    connect(btnExportHtml, &QPushButton::clicked, this, &TfrmDayClose::btnExportHtmlClick);
    connect(btnConfirm, &QPushButton::clicked, this, &TfrmDayClose::btnConfirmClick);
    // A result always belongs to the day and cashier on show.
    connect(deDay, &QDateEdit::dateChanged, this, [this] { m_computed = false; });
    connect(cbCashier, &QComboBox::currentIndexChanged, this, [this] { m_computed = false; });
    // A month or a year is only summed up; confirming is for one day.
    connect(cbPeriod, &QComboBox::currentIndexChanged, this, [this] {
        m_computed = false;
        // Confirm is enabled only while Day is chosen.
        btnConfirm->setEnabled(period() == Period::Day);
    });

    TranslateForm(this);
    // Model headers are set after TranslateForm, translating each of DayClose's captions by column
    // index.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, translated(DayClose::headers().at(c)));
    deDay->setDate(QDate::currentDate());
    refreshCashiers();
    showSummary();
}

QString TfrmDayClose::translated(const QString &text) const
{
    return Language::Translator(Language::CurrentLanguageName()).translate(text);
}

QString TfrmDayClose::cashier() const
{
    // The item data holds the cashier name; the "all cashiers" item carries an empty string, so
    // empty means every cashier.
    return cbCashier->currentData().toString();
}

void TfrmDayClose::refreshCashiers()
{
    const QString chosen = cashier();
    // Blocked so that clearing and refilling do not fire currentIndexChanged, whose handler clears
    // m_computed.
    const QSignalBlocker block(cbCashier);
    cbCashier->clear();
    cbCashier->addItem(translated(u"全部出纳"_s), QString());
    for (const QString &name : Lists::GetNameList(u"tb_Cashier"_s))
        if (!name.isEmpty())
            cbCashier->addItem(name, name);
    // findData gives -1 when the chosen cashier is no longer listed, and that falls back to the
    // first, all-cashiers item.
    const int at = chosen.isEmpty() ? 0 : cbCashier->findData(chosen);
    cbCashier->setCurrentIndex(at < 0 ? 0 : at);
}

void TfrmDayClose::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnOwnerOnce(this, event);
    // Only the first show runs FormShow; reopening keeps the previous choices and result.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TfrmDayClose::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDayClose::FormShow()
{
    refreshCashiers();
    btnStatClick();
    deDay->setFocus();
}

TfrmDayClose::Period TfrmDayClose::period() const
{
    return Period(cbPeriod->currentData().toInt());
}

void TfrmDayClose::setPeriod(Period p)
{
    cbPeriod->setCurrentIndex(cbPeriod->findData(int(p)));
}

QDate TfrmDayClose::periodStart() const
{
    const QDate d = deDay->date();
    // For 2024-05-17, Month gives 2024-05-01 and Year gives 2024-01-01; Day also gets the month
    // start, but it is used only for Month and Year.
    return period() == Period::Year ? QDate(d.year(), 1, 1) : QDate(d.year(), d.month(), 1);
}

QString TfrmDayClose::titleText() const
{
    switch (period()) {
    case Period::Month: return translated(u"月结汇总"_s);
    case Period::Year: return translated(u"年结汇总"_s);
    case Period::Day: break;
    }
    // The switch covers every Period without a default; Day uses the window title.
    return windowTitle();
}

void TfrmDayClose::btnStatClick()
{
    QString error;
    DayCloseResult r;
    DayClosePeriod p;
    bool ok = false;
    const auto translate = [this](const QString &t) { return translated(t); };
    {
        const BusyCursor busy;
        if (period() == Period::Day) {
            ok = DayClose::compute(deDay->date(), cashier(), &r, &error);
        } else {
            const QDate from = periodStart();
            // The last day is the start plus one period minus a day: a month from 2024-02-01 ends
            // on 2024-02-29.
            const QDate to = (period() == Period::Year ? from.addYears(1) : from.addMonths(1)).addDays(-1);
            ok = DayClose::summarize(from, to, cashier(), &p, &error);
        }
    }
    // Both are stored even though one is default-built, so a result of the other period never
    // lingers.
    m_result = r;
    m_period = p;
    m_computed = ok;
    if (!ok) {
        // On failure the grid is emptied and, with m_computed false, the summary is blanked before
        // the error shows.
        m_model->clear();
        showSummary();
        ShowError(error);
        return;
    }
    if (period() == Period::Day)
        m_model->setResult(m_result, translate);
    else
        m_model->setPeriod(m_period, translate);
    widenColumnsToContents(sgClose);
    showSummary();
}

bool TfrmDayClose::ensureComputed()
{
    // Returns false only when recomputing failed, in which case the error has already been shown.
    if (!m_computed)
        btnStatClick();
    return m_computed;
}

void TfrmDayClose::showSummary()
{
    if (!m_computed) {
        lblSummary->clear();
        return;
    }
    if (period() != Period::Day) {
        const DayClosePeriod &p = m_period;
        QString text = translated(u"日结：%1个    有效收据：%2张    合计：%3元    退费：%4张"_s)
                           .arg(p.closes.size())
                           .arg(p.receiptCount)
                           .arg(formatAmount(p.total))
                           .arg(p.refundCount);
        text += u"\n"_s;
        // The close-number range is shown only when lastZ is above zero.
        text += p.lastZ > 0 ? translated(u"日结号：%1 – %2    累计总额：%3元"_s)
                                  .arg(p.firstZ)
                                  .arg(p.lastZ)
                                  .arg(formatAmount(p.grandTotal))
                            : translated(u"期间内没有日结"_s);
        lblSummary->setText(text);
        return;
    }
    QString text = translated(u"有效收据：%1张    合计：%2元    作废：%3张    补打：%4张    断号：%5个"_s)
                       .arg(m_result.receiptCount)
                       .arg(formatAmount(m_result.total))
                       .arg(m_result.voids.size())
                       .arg(m_result.reprints.size())
                       .arg(m_result.plainGapCount());
    // Restored gaps are all gaps minus the plain ones: 5 gaps with 3 plain gives 2; the part
    // appears only when the count is nonzero.
    if (const qint64 restored = m_result.gaps.size() - m_result.plainGapCount())
        text += u"    "_s + translated(u"还原删除：%1处"_s).arg(restored);
    // The refund total is shown negated.
    if (m_result.refundCount > 0)
        text += u"    "_s + translated(u"退费：%1张    退还：%2元"_s)
                                .arg(m_result.refundCount)
                                .arg(formatAmount(-m_result.refundTotal));
    text += u"\n"_s;
    text += m_result.isClosed()
        ? translated(u"已日结：%1 %2"_s).arg(m_result.closedAt, m_result.closedBy)
        : translated(u"未日结"_s);
    if (!m_result.changesAfterClose.isEmpty())
        text += u"    "_s + translated(u"日结后变更：%1项"_s).arg(m_result.changesAfterClose.size());
    // A close number above zero adds its number, grand total and log check value.
    if (m_result.z > 0) {
        text += u"\n"_s;
        text += translated(u"日结号：%1    累计总额：%2元"_s).arg(m_result.z).arg(formatAmount(m_result.grandTotal));
        text += u"    "_s + translated(u"日志校验值：%1…（第%2条）"_s).arg(shortHash(m_result.logHash)).arg(m_result.logSeq);
    }
    lblSummary->setText(text);
}

Report TfrmDayClose::currentReport() const
{
    const auto translate = [this](const QString &t) { return translated(t); };
    // The report follows the period chosen now, which matches the stored result because any change
    // clears m_computed.
    if (period() == Period::Day)
        return dayCloseReport(m_result, translate);
    return periodCloseReport(m_period, titleText(), translate);
}

void TfrmDayClose::btnPreviewClick()
{
    if (!ensureComputed())
        return;
    previewReport(currentReport(), this, titleText());
}

void TfrmDayClose::btnPrintClick()
{
    if (!ensureComputed())
        return;
    const Report report = currentReport();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    // The report's first page layout is set before the dialog opens, so the dialog starts on that
    // paper.
    if (!report.pages().isEmpty())
        printer.setPageLayout(report.pages().first().pageLayout());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!report.print(&printer, &error))
        ShowError(error);
}

void TfrmDayClose::exportTable(Export::Format format, const QString &caption)
{
    if (!ensureComputed())
        return;
    // Day names come from the computed result's date and Month or Year from the period start, e.g.
    // a May 2024 month with a cashier gives "<title>(2024-05 <cashier>).xlsx".
    QString name = titleText() + u"("_s;
    switch (period()) {
    case Period::Day: name += m_result.day.toString(u"yyyy-MM-dd"_s); break;
    case Period::Month: name += m_period.from.toString(u"yyyy-MM"_s); break;
    case Period::Year: name += m_period.from.toString(u"yyyy"_s); break;
    }
    if (!cashier().isEmpty())
        name += u" "_s + cashier();
    name += u")."_s + exportExtension(format);
    const QString path = askExportPath(caption, name, format);
    if (path.isEmpty())
        return;
    Export::Options options;
    options.sheetName = titleText();
    // Only DayClose's amount column is written as an amount.
    options.amountColumns = {DayClose::kAmountColumn};
    exportList(this, *m_model, path, options);
}

void TfrmDayClose::btnExportExcelClick()
{
    exportTable(Export::Format::Xlsx, btnExportExcel->text());
}

void TfrmDayClose::btnExportDocClick()
{
    exportTable(Export::Format::Docx, btnExportDoc->text());
}

void TfrmDayClose::btnExportHtmlClick()
{
    exportTable(Export::Format::Html, btnExportHtml->text());
}

void TfrmDayClose::btnConfirmClick()
{
    // Confirming is only for a single day, and only after a successful compute.
    if (period() != Period::Day || !ensureComputed())
        return;
    // An empty cashier means all cashiers, so the question names them that way.
    const QString who = m_result.cashier.isEmpty() ? translated(u"全部出纳"_s) : m_result.cashier;
    const QString question =
        translated(u"确认 %1（%2）的日结：有效收据%3张，合计%4元？\r\n日结后修改、删除或作废当天的收据需要填写原因。"_s)
            .arg(m_result.day.toString(u"yyyy-MM-dd"_s), who)
            .arg(m_result.receiptCount)
            .arg(formatAmount(m_result.total));
    if (!AskYesNo(question))
        return;
    QString error;
    DayCloseRecord closed;
    if (!DayClose::confirm(m_result, &error, &closed)) {
        ShowError(error);
        return;
    }
    // Recomputes so the grid and summary show the close just recorded, with its number.
    btnStatClick();
    ShowDone(translated(u"日结已记录：第%1号，累计总额%2元。"_s).arg(closed.z).arg(formatAmount(closed.grandTotal)));
}

} // namespace lirvane
