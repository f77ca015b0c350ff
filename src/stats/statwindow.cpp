/*
 * Holds what the statistics windows share. The constructor builds the condition group, and the
 * subclass then passes its table area to finishLayout, which stacks it with a chart view and
 * translates the window. Each time the window is shown, FormShow restores the stored style and the
 * ticked conditions, resets the dates and reloads the name lists. Pressing 统计 collects the
 * conditions, validates them and runs the subclass's runStatistics and makeChart under a progress
 * dialog; setChart then shows either the chart or the table. The check boxes are indexed 0 to 5:
 * dates, receipt number, then four names whose combos are indexed 0 to 3, that is, the check index
 * minus 2.
 */
#include "statwindow.h"

#include "datafolder.h"
#include "ini.h"
#include "language.h"
#include "listexport.h"
#include "lists.h"
#include "messages.h"
#include "operationprogress.h"
#include "settings.h"
#include "statgrid.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QAbstractItemView>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// The catalogue of each name condition, in the order of the combos.
const QStringList &comboTables()
{
    // The indices match m_combos and the comboNames array in the constructor, so refreshCombo(i)
    // loads combo i from table i.
    static const QStringList t = {QStringLiteral("tb_PayType"), QStringLiteral("tb_Accountant"),
                                  QStringLiteral("tb_ReCheck"), QStringLiteral("tb_Cashier")};
    return t;
}

QHBoxLayout *row(std::initializer_list<QWidget *> widgets, bool stretchFirst = false)
{
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    bool first = true;
    for (QWidget *w : widgets) {
        // With stretchFirst, only the first widget takes the spare width, so a combo grows and its
        // refresh button keeps its size.
        h->addWidget(w, first && stretchFirst ? 1 : 0);
        first = false;
    }
    return h;
}

} // namespace

StatWindow::StatWindow(const QString &objectName, const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(false);
    // The window gets minimise and maximise buttons and loses the context-help button.
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint) & ~Qt::WindowContextHelpButtonHint);
    // Larger than the 884 x 552 of old: the result grid should show a screenful of rows.
    resize(1000, 700);

    gbCondition = new QGroupBox(QStringLiteral("统计条件"), this);
    gbCondition->setObjectName(QStringLiteral("gbCondition"));
    // Check boxes join m_checks in the order they are made, and that order is the index that
    // conditionClicked, conditions() and the stored condition keys all rely on.
    const auto check = [this](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, gbCondition);
        c->setObjectName(QString::fromLatin1(name));
        m_checks.append(c);
        return c;
    };
    chkReceiptDate = check("chkReceiptDate", QStringLiteral("开单日期"));
    chkReceiptNO = check("chkReceiptNO", QStringLiteral("收据编号"));
    chkPayType = check("chkPayType", QStringLiteral("付款方式"));
    chkAccountant = check("chkAccountant", QStringLiteral("会计老师"));
    chkRecheck = check("chkRecheck", QStringLiteral("复核老师"));
    chkCashier = check("chkCashier", QStringLiteral("出纳老师"));

    const auto dateEdit = [this](const char *name) {
        auto *d = new QDateEdit(gbCondition);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    };
    deBegein = dateEdit("deBegein");
    deEnd = dateEdit("deEnd");
    auto *lblTo = new QLabel(QStringLiteral("至"), gbCondition);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    edtReceiptNO = new QLineEdit(gbCondition);
    edtReceiptNO->setObjectName(QStringLiteral("edtReceiptNO"));
    edtReceiptNO->setMaxLength(50);

    const char *comboNames[] = {"cbPayType", "cbAccountant", "cbRecheck", "cbCashier"};
    const char *refreshNames[] = {"imgRefreshPayType", "imgRefreshAccountant", "imgRefreshRecheck",
                                  "imgRefreshCashier"};
    QList<QToolButton *> refresh;
    // Each refresh button captures its own combo index i, so it reloads only that list.
    for (int i = 0; i < 4; ++i) {
        auto *cb = new QComboBox(gbCondition); // a drop-down list: names cannot be typed
        cb->setObjectName(QString::fromLatin1(comboNames[i]));
        cb->setMinimumContentsLength(8);
        cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_combos.append(cb);
        QToolButton *img = makeRefreshButton(gbCondition, QString::fromLatin1(refreshNames[i]));
        connect(img, &QToolButton::clicked, this, [this, i] { refreshCombo(i); });
        refresh.append(img);
    }
    cbPayType = m_combos.at(0);
    cbAccountant = m_combos.at(1);
    cbRecheck = m_combos.at(2);
    cbCashier = m_combos.at(3);

    auto *lblShowStyle = new QLabel(QStringLiteral("显示方式"), gbCondition);
    lblShowStyle->setObjectName(QStringLiteral("lblShowStyle"));
    cbShowStyle = new QComboBox(gbCondition);
    cbShowStyle->setObjectName(QStringLiteral("cbShowStyle"));
    cbShowStyle->addItems({QStringLiteral("数值显示"), QStringLiteral("条型图表"), QStringLiteral("饼型图表"),
                           QStringLiteral("折线图表"), QStringLiteral("区域图表"),
                           QStringLiteral("点型图表")});

    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, gbCondition);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnStat = button("btnStat", QStringLiteral("统计"));
    QFont bold = btnStat->font();
    bold.setBold(true);
    btnStat->setFont(bold);
    btnStat->setDefault(true);
    btnExportExcel = button("btnExportExcel", QStringLiteral("导出Excel"));
    btnExportDoc = button("btnExportDoc", QStringLiteral("导出Word"));
    btnExportHtml = button("btnExportHtml", QStringLiteral("导出Html"));
    btnExportChart = button("btnExportChart", QStringLiteral("导出图片"));
    // The picture export stays off until setChart shows a chart.
    btnExportChart->setEnabled(false);

    auto *grid = new QGridLayout(gbCondition);
    grid->addWidget(chkReceiptDate, 0, 0);
    auto *dates = row({deBegein, lblTo, deEnd});
    dates->addStretch();
    grid->addLayout(dates, 0, 1);
    grid->addWidget(chkReceiptNO, 0, 2);
    grid->addWidget(edtReceiptNO, 0, 3);
    grid->addWidget(lblShowStyle, 0, 4, Qt::AlignRight);
    grid->addWidget(cbShowStyle, 0, 5);
    grid->addWidget(chkPayType, 1, 0);
    grid->addLayout(row({cbPayType, refresh.at(0)}, true), 1, 1);
    grid->addWidget(chkAccountant, 1, 2);
    grid->addLayout(row({cbAccountant, refresh.at(1)}, true), 1, 3);
    grid->addWidget(chkRecheck, 2, 0);
    grid->addLayout(row({cbRecheck, refresh.at(2)}, true), 2, 1);
    grid->addWidget(chkCashier, 2, 2);
    grid->addLayout(row({cbCashier, refresh.at(3)}, true), 2, 3);
    grid->addWidget(btnStat, 1, 5);
    auto *exports = new QHBoxLayout;
    for (QPushButton *b : {btnExportExcel, btnExportDoc, btnExportHtml, btnExportChart})
        exports->addWidget(b);
    grid->addLayout(exports, 3, 0, 1, 6, Qt::AlignRight);
    // Columns 1 and 3, which hold the dates and the combos, take all spare width; the labels and
    // buttons keep their size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Tab follows the rows of the group, each box before what it switches on.
    QList<QWidget *> order = {chkReceiptDate, deBegein, deEnd, chkReceiptNO, edtReceiptNO, cbShowStyle};
    // The four name rows, each check box followed by its combo and refresh button.
    for (int i = 0; i < 4; ++i)
        order << m_checks.at(i + 2) << m_combos.at(i) << refresh.at(i);
    order << btnStat << btnExportExcel << btnExportDoc << btnExportHtml << btnExportChart;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    gbResult = new QGroupBox(QStringLiteral("统计结果"), this);
    gbResult->setObjectName(QStringLiteral("gbResult"));

    connect(btnStat, &QPushButton::clicked, this, &StatWindow::btnStatClick);
    connect(cbShowStyle, &QComboBox::activated, this, &StatWindow::cbShowStyleChange);
    for (int i = 0; i < m_checks.size(); ++i)
        connect(m_checks.at(i), &QCheckBox::clicked, this, [this, i] { conditionClicked(i, true); });
    connect(btnExportExcel, &QPushButton::clicked, this, &StatWindow::btnExportExcelClick);
    connect(btnExportDoc, &QPushButton::clicked, this, &StatWindow::btnExportDocClick);
    connect(btnExportHtml, &QPushButton::clicked, this, &StatWindow::btnExportHtmlClick);
    connect(btnExportChart, &QPushButton::clicked, this, &StatWindow::btnExportChartClick);
}

void StatWindow::finishLayout(QWidget *tableArea)
{
    // Page 0 of the stack is the subclass's table and page 1 the chart; setChart(nullptr) goes
    // back to the table through index 0.
    m_stack = new QStackedWidget(gbResult);
    m_stack->setObjectName(QStringLiteral("stkResult"));
    m_chartView = new QChartView(m_stack);
    m_chartView->setObjectName(QStringLiteral("chtResult"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_stack->addWidget(tableArea);
    m_stack->addWidget(m_chartView);
    auto *inner = new QVBoxLayout(gbResult);
    inner->addWidget(m_stack);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbCondition);
    layout->addWidget(gbResult, 1);
    // Translation runs after all widgets exist, so it reaches the result area too.
    TranslateForm(this);
    // The style names are items, which the window's translation leaves as they are.
    for (int i = 0; i < cbShowStyle->count(); ++i)
        cbShowStyle->setItemText(i, translated(cbShowStyle->itemText(i)));
    // Its list opens as wide as the longest entry, the check mark of the chosen one included.
    QAbstractItemView *styles = cbShowStyle->view();
    // The two frame widths are added because the hint covers only the text column.
    styles->setMinimumWidth(styles->sizeHintForColumn(0) + 2 * styles->frameWidth());
    // A translated header may be longer than its column.
    for (QTableView *view : findChildren<QTableView *>()) {
        QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            view->setColumnWidth(c, std::max(view->columnWidth(c), header->sectionSizeHint(c)));
    }
}

QString StatWindow::translated(const QString &text) const
{
    // A translator for the current language is made on each call, so a change of language applies
    // to the next text asked for.
    return Language::Translator(Language::CurrentLanguageName()).translate(text);
}

void StatWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs on every show, so the dates and name lists are reset each time the window
    // opens again.
    FormShow();
}

void StatWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes the window through close() and never reaches the dialog's own key
        // handling.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StatWindow::FormShow()
{
    // The stored index is set with the combo's signals blocked, so restoring it sends nothing.
    const QSignalBlocker block(cbShowStyle);
    const int style = IniReadInteger(Settings::main(), StatSettings::showStyleKey(), 0);
    // A stored style outside 0 to 5, for example 7, falls back to the numeric table.
    cbShowStyle->setCurrentIndex(style >= 0 && style < StyleCount ? style : 0);
    const bool numbers = cbShowStyle->currentIndex() == StyleNumbers;
    for (QPushButton *b : {btnExportExcel, btnExportDoc, btnExportHtml})
        b->setEnabled(numbers);

    const QDate today = QDate::currentDate();
    // The dates run from the first of the current month to today.
    deBegein->setDate(QDate(today.year(), today.month(), 1));
    deEnd->setDate(today);

    // Until the user ticks more, only this month's dates count: conditions on the newest
    // list entries would find nothing on the first run.
    const QStringList &keys = StatSettings::conditionKeys();
    for (int i = 0; i < m_checks.size(); ++i) {
        // With nothing stored, only the date condition (index 0) is ticked.
        m_checks.at(i)->setChecked(IniReadBool(Settings::main(), keys.at(i), i == 0));
        // store is false: restoring a state must not write it back to the settings.
        conditionClicked(i, false);
        // Only the four name conditions have a list to reload.
        if (i >= 2)
            refreshCombo(i - 2);
    }
}

void StatWindow::conditionClicked(int index, bool store)
{
    const bool on = m_checks.at(index)->isChecked();
    switch (index) {
    case 0:
        deBegein->setEnabled(on);
        deEnd->setEnabled(on);
        break;
    case 1:
        edtReceiptNO->setEnabled(on);
        break;
    default:
        // The refresh button's name comes from the combo's: "cbPayType".mid(2) gives "PayType", so
        // the button is "imgRefreshPayType"; if none is found, only the combo changes.
        m_combos.at(index - 2)->setEnabled(on);
        if (auto *img = findChild<QToolButton *>(QStringLiteral("imgRefresh") +
                                                 m_combos.at(index - 2)->objectName().mid(2)))
            img->setEnabled(on);
        break;
    }
    if (store)
        IniWriteBool(Settings::main(), StatSettings::conditionKeys().at(index), on);
}

void StatWindow::chkReceiptDateClick()
{
    conditionClicked(0, true);
}
void StatWindow::chkReceiptNOClick()
{
    conditionClicked(1, true);
}
void StatWindow::chkPayTypeClick()
{
    conditionClicked(2, true);
}
void StatWindow::chkAccountantClick()
{
    conditionClicked(3, true);
}
void StatWindow::chkRecheckClick()
{
    conditionClicked(4, true);
}
void StatWindow::chkCashierClick()
{
    conditionClicked(5, true);
}

void StatWindow::refreshCombo(int index)
{
    // Every name, newest first: a name older than the newest few must stay selectable.
    QStringList names;
    // Whatever the combo showed before is replaced by the current names of its catalogue table.
    for (const Lists::NameRow &r : Lists::FillNameGrid(comboTables().at(index)))
        names.append(r.name);
    BindComboBox(m_combos.at(index), names);
}

void StatWindow::imgRefreshPayTypeClick()
{
    refreshCombo(0);
}
void StatWindow::imgRefreshAccountantClick()
{
    refreshCombo(1);
}
void StatWindow::imgRefreshRecheckClick()
{
    refreshCombo(2);
}
void StatWindow::imgRefreshCashierClick()
{
    refreshCombo(3);
}

StatConditions StatWindow::conditions() const
{
    StatConditions c;
    c.useDates = chkReceiptDate->isChecked();
    // The dates are always copied; useDates alone tells whether they count.
    c.from = deBegein->date();
    c.to = deEnd->date();
    // An unticked receipt condition leaves receiptNO unset; a ticked one keeps the text without
    // surrounding spaces.
    if (chkReceiptNO->isChecked())
        c.receiptNO = edtReceiptNO->text().trimmed();
    std::optional<QString> *names[] = {&c.payType, &c.accountant, &c.recheck, &c.cashier};
    for (int i = 0; i < 4; ++i)
        if (m_checks.at(i + 2)->isChecked() && m_combos.at(i)->currentIndex() >= 0)
            *names[i] = m_combos.at(i)->currentText();
    return c;
}

void StatWindow::btnStatClick()
{
    const StatConditions c = conditions();
    // An empty text means the conditions are accepted; any other text is shown translated and
    // nothing runs.
    const QString refused = c.validate();
    if (!refused.isEmpty()) {
        ShowHint(translated(refused));
        return;
    }
    QString error;
    bool ran = false;
    const int style = cbShowStyle->currentIndex();
    QChart *chart = nullptr;
    {
        // The queries read through a connection of their own, so the window repaints and
        // 取消 stops them; a stopped run leaves the previous result on show.
        OperationProgress progress(this, windowTitle(), QStringLiteral("正在统计，请稍候……"));
        // runProgress() returns this callback only while the dialog exists; it is cleared before
        // the dialog goes out of scope.
        m_runProgress = progress.callback();
        ran = runStatistics(c, &error);
        // A chart is made only after a successful run and only for a chart style; it may fail and
        // still leave the run's table.
        if (ran && style != StyleNumbers)
            chart = makeChart(style, c, &error);
        m_runProgress = {};
    }
    if (!ran) {
        // A cancelled run shows no error message.
        if (!Progress::isCancelled(error))
            ShowError(error);
        return;
    }
    // Columns are widened after each run, because the new rows may hold longer texts or amounts.
    for (QTableView *view : findChildren<QTableView *>())
        widenColumnsToContents(view);
    if (style == StyleNumbers) {
        setChart(nullptr);
        return;
    }
    if (!chart) {
        // Stopped while the chart was drawn: the new table shows without a chart.
        if (!Progress::isCancelled(error))
            ShowError(error);
        setChart(nullptr);
        return;
    }
    setChart(chart);
}

void StatWindow::setChart(QChart *chart)
{
    // The view gives up the previous chart without deleting it, so it is deleted here once the
    // replacement is in place.
    QChart *old = m_chartView->chart();
    if (chart) {
        m_chartView->setChart(chart);
        // Values show while the pointer rests on a bar, slice or point.
        m_chartView->viewport()->setMouseTracking(true);
        m_stack->setCurrentWidget(m_chartView);
    } else {
        // Without a chart, the view gets an empty one and the table page comes forward; chart()
        // still returns nullptr, because the table is what shows.
        m_chartView->setChart(new QChart);
        m_stack->setCurrentIndex(0);
    }
    delete old;
    btnExportChart->setEnabled(chart != nullptr);
}

bool StatWindow::chartShown() const
{
    return m_stack->currentWidget() == m_chartView;
}

QChart *StatWindow::chart() const
{
    return chartShown() ? m_chartView->chart() : nullptr;
}

void StatWindow::cbShowStyleChange()
{
    const int style = cbShowStyle->currentIndex();
    // Choosing a chart style only stores it and sets the buttons; a chart appears after the next
    // 统计, while choosing numbers switches to the table at once.
    IniWriteInteger(Settings::main(), StatSettings::showStyleKey(), style);
    // The table exports write the table, so they serve the numeric view only.
    for (QPushButton *b : {btnExportExcel, btnExportDoc, btnExportHtml})
        b->setEnabled(style == StyleNumbers);
    if (style == StyleNumbers)
        setChart(nullptr);
}

QString StatWindow::chartTitle(const QString &text, const StatConditions &c) const
{
    // With dates the range reads from and to as yyyy-MM-dd around the translated "至"; without them
    // it is the translated "全部日期".
    const QString range = c.useDates ? translated(QStringLiteral("%1 至 %2"))
                                           .arg(c.from.toString(QStringLiteral("yyyy-MM-dd")),
                                                c.to.toString(QStringLiteral("yyyy-MM-dd")))
                                     : translated(QStringLiteral("全部日期"));
    return QStringLiteral("%1 (%2)").arg(translated(text), range);
}

QString StatWindow::proposedName() const
{
    return exportFileName(windowTitle(), QDate::currentDate());
}

void StatWindow::exportTable(Export::Format format, const QString &caption)
{
    const QString path =
        askExportPath(caption, proposedName() + QLatin1Char('.') + exportExtension(format), format);
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    Export::Options options;
    options.sheetName = windowTitle();
    // The subclass names the columns that are written as amounts.
    options.amountColumns = exportAmountColumns();
    exportList(this, exportModel(), path, options, caption);
}

void StatWindow::btnExportExcelClick()
{
    exportTable(Export::Format::Xlsx, btnExportExcel->text());
}

void StatWindow::btnExportDocClick()
{
    exportTable(Export::Format::Docx, btnExportDoc->text());
}

void StatWindow::btnExportHtmlClick()
{
    exportTable(Export::Format::Html, btnExportHtml->text());
}

void StatWindow::btnExportChartClick()
{
    if (!chartShown())
        return;
    QString path = prompter().saveFile(btnExportChart->text(), proposedName() + QStringLiteral(".png"),
                                       QStringLiteral("PNG图片|*.png|PDF文件|*.pdf"));
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any suffix other than png or pdf gets ".png" appended: "report.jpg" becomes "report.jpg.png"
    // and is written as a PNG.
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf"))
        path += QStringLiteral(".png");
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // The chart shows the school's takings: a new picture is the owner's alone.
    if (ok)
        DataFolder::restrictNewFileToOwner(file, path);
    if (ok && path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // The PDF is an A4 landscape page at 300 dots per inch, titled with the chart's title.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setResolution(300);
        pdf.setTitle(m_chartView->chart()->title());
        QPainter painter(&pdf);
        const QRect page = painter.viewport();
        // The chart is laid out at screen size and scaled onto the page, so its fonts keep
        // their proportions.
        const QSize screen = m_chartView->size().isEmpty() ? QSize(1000, 600) : m_chartView->size();
        const double scale =
            std::min(double(page.width()) / screen.width(), double(page.height()) / screen.height());
        painter.scale(scale, scale);
        m_chartView->render(&painter, QRectF(QPointF(0, 0), QSizeF(screen)), m_chartView->rect());
        ok = painter.end();
    } else if (ok) {
        const QSize size = m_chartView->size().isEmpty() ? QSize(1000, 600) : m_chartView->size();
        // The image has twice the view's pixels at a device pixel ratio of 2, so the chart is
        // drawn at view size but twice as sharp; the white fill gives the transparent ARGB image a
        // background.
        QImage image(size * 2, QImage::Format_ARGB32);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_chartView->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), m_chartView->rect());
        painter.end();
        ok = image.save(&file, "PNG");
    }
    // The file is committed only when every step succeeded; otherwise QSaveFile leaves the target
    // path as it was, and the error text is shown.
    if (ok && file.commit())
        ShowDone(translated(QStringLiteral("导出成功！")));
    else
        ShowError(translated(QStringLiteral("图片无法写入：")) + file.errorString());
}

} // namespace lirvane
