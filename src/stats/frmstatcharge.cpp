/*
 * Builds the receivables statistics window: a condition box with the kind of statistics, an as-of
 * date and a chart style, above a vertical splitter that holds the result table with its totals
 * line and a chart view. btnStatClick is the only path that loads data. It clears the model, the
 * chart points and the amount columns, fetches rows from ChargeStore for the chosen kind, and
 * fills the table, the totals label and m_points. It then calls drawChart, which builds the chart
 * from m_points alone. A new style only redraws, a new kind reruns everything, and the exports
 * write the model as the last run left it.
 */
#include "frmstatcharge.h"

#include "frmarrears.h"
#include "language.h"
#include "listexport.h"
#include "messages.h"
#include "statchart.h"
#include "statgrid.h"
#include "translateform.h"
#include "widgethelpers.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lirvane {

namespace {

// The vertical centring is always added to the given horizontal alignment, so callers pass only
// the horizontal part; the model the row is appended to takes the item.
QStandardItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft)
{
    auto *i = new QStandardItem(text);
    i->setTextAlignment(align | Qt::AlignVCenter);
    return i;
}

} // namespace

TfrmStatCharge::TfrmStatCharge(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TfrmStatCharge"_s);
    setWindowTitle(u"应收统计"_s);
    setModal(false);
    // The non-modal window gets minimise and maximise buttons and loses the context-help button.
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint) & ~Qt::WindowContextHelpButtonHint);
    resize(1000, 700);

    auto *gbCondition = new QGroupBox(u"统计条件"_s, this);
    gbCondition->setObjectName(u"gbCondition"_s);
    auto *lblKind = new QLabel(u"统计方式"_s, gbCondition);
    lblKind->setObjectName(u"lblKind"_s);
    cbKind = new QComboBox(gbCondition);
    cbKind->setObjectName(u"cbKind"_s);
    // The item order must match the Kind enum, because kind() casts the current index straight to
    // Kind: 0 by item, 1 by course, 2 ageing.
    cbKind->addItems({u"按收费项目"_s, u"按上课内容"_s, u"账龄"_s});
    lblKind->setBuddy(cbKind);
    auto *lblAsOf = new QLabel(u"截至日期"_s, gbCondition);
    lblAsOf->setObjectName(u"lblAsOf"_s);
    // The date only feeds the ageing query, and btnStatClick keeps the field enabled for that kind
    // alone.
    deAsOf = new QDateEdit(QDate::currentDate(), gbCondition);
    deAsOf->setObjectName(u"deAsOf"_s);
    deAsOf->setCalendarPopup(true);
    deAsOf->setDisplayFormat(u"yyyy-MM-dd"_s);
    lblAsOf->setBuddy(deAsOf);
    auto *lblShowStyle = new QLabel(u"图表样式"_s, gbCondition);
    lblShowStyle->setObjectName(u"lblShowStyle"_s);
    cbShowStyle = new QComboBox(gbCondition);
    cbShowStyle->setObjectName(u"cbShowStyle"_s);
    // Numbered as makeStatChart counts its styles, from 1.
    cbShowStyle->addItems({u"条型图表"_s, u"饼型图表"_s, u"折线图表"_s, u"区域图表"_s, u"点型图表"_s});
    lblShowStyle->setBuddy(cbShowStyle);
    // With autoDefault off, no button takes over Enter when focused, so btnStat stays the dialog's
    // default button.
    const auto button = [gbCondition](const char *name, const QString &text) {
        auto *b = new QPushButton(text, gbCondition);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnStat = button("btnStat", u"统计"_s);
    btnStat->setDefault(true);
    btnExportExcel = button("btnExportExcel", u"导出Excel"_s);
    btnExportDoc = button("btnExportDoc", u"导出Word"_s);
    btnExportHtml = button("btnExportHtml", u"导出Html"_s);

    auto *grid = new QGridLayout(gbCondition);
    grid->addWidget(lblKind, 0, 0);
    grid->addWidget(cbKind, 0, 1);
    grid->addWidget(lblAsOf, 0, 2);
    grid->addWidget(deAsOf, 0, 3);
    grid->addWidget(lblShowStyle, 0, 4);
    grid->addWidget(cbShowStyle, 0, 5);
    // Column 6 stays empty and gets the stretch below, which pushes btnStat to the right edge.
    grid->addWidget(btnStat, 0, 7);
    auto *exports = new QHBoxLayout;
    exports->addStretch();
    for (QPushButton *b : {btnExportExcel, btnExportDoc, btnExportHtml})
        exports->addWidget(b);
    // The export row spans all eight grid columns, and its leading stretch right-aligns the three
    // buttons.
    grid->addLayout(exports, 1, 0, 1, 8);
    grid->setColumnStretch(6, 1);

    auto *gbResult = new QGroupBox(u"统计结果"_s, this);
    gbResult->setObjectName(u"gbResult"_s);
    auto *splitter = new QSplitter(Qt::Vertical, gbResult);
    splitter->setObjectName(u"splitter"_s);
    splitter->setChildrenCollapsible(false);
    auto *tableArea = new QWidget(splitter);
    // The model belongs to the dialog and is cleared and refilled on each run rather than
    // replaced, so sgList keeps the same model throughout.
    m_model = new QStandardItemModel(this);
    sgList = makeStatGrid(tableArea, "sgList");
    sgList->setModel(m_model);
    lblTotal = new QLabel(tableArea);
    lblTotal->setObjectName(u"lblTotal"_s);
    lblTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *tableLayout = new QVBoxLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(sgList);
    tableLayout->addWidget(lblTotal);
    m_chartView = new QChartView(splitter);
    m_chartView->setObjectName(u"chtResult"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->viewport()->setMouseTracking(true);
    splitter->addWidget(tableArea);
    splitter->addWidget(m_chartView);
    // Table and chart start with equal heights, and neither pane can be collapsed to nothing.
    splitter->setSizes({300, 300});
    auto *inner = new QVBoxLayout(gbResult);
    inner->addWidget(splitter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbCondition);
    layout->addWidget(gbResult, 1);

    // The chain links each widget to the next, so eight widgets give seven links.
    const QList<QWidget *> order = {cbKind, deAsOf, cbShowStyle, btnStat, sgList, btnExportExcel, btnExportDoc,
                                    btnExportHtml};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));

    connect(btnStat, &QPushButton::clicked, this, &TfrmStatCharge::btnStatClick);
    // Picking a kind reruns the statistics at once, because the columns, rows and chart all depend
    // on it.
    connect(cbKind, &QComboBox::activated, this, &TfrmStatCharge::btnStatClick);
    // A new style redraws from the stored points without querying again.
    connect(cbShowStyle, &QComboBox::activated, this, &TfrmStatCharge::drawChart);
    connect(btnExportExcel, &QPushButton::clicked, this, &TfrmStatCharge::btnExportExcelClick);
    connect(btnExportDoc, &QPushButton::clicked, this, &TfrmStatCharge::btnExportDocClick);
    connect(btnExportHtml, &QPushButton::clicked, this, &TfrmStatCharge::btnExportHtmlClick);

    TranslateForm(this);
    // The kinds and styles are items, which the window's translation leaves as they are.
    for (QComboBox *c : {cbKind, cbShowStyle})
        for (int i = 0; i < c->count(); ++i)
            c->setItemText(i, translated(c->itemText(i)));
}

// The translator is fetched for whatever language is current at each call.
QString TfrmStatCharge::translated(const QString &text) const
{
    return Language::Translator(Language::CurrentLanguageName()).translate(text);
}

void TfrmStatCharge::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first showing runs the statistics; if the window is hidden and shown again, it
    // keeps its last result.
    if (!m_shown) {
        m_shown = true;
        btnStatClick();
    }
}

void TfrmStatCharge::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window; every other key goes to QDialog's own handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

TfrmStatCharge::Kind TfrmStatCharge::kind() const
{
    // No range check, so this holds only while the combo's items stay in Kind's order.
    return Kind(cbKind->currentIndex());
}

QChart *TfrmStatCharge::chart() const
{
    return m_chartView->chart();
}

void TfrmStatCharge::btnStatClick()
{
    QString error;
    // Everything is cleared before the fetch, so a failed fetch leaves an empty table rather than
    // the previous rows; clear() also drops the headers, which are set again below.
    m_model->clear();
    m_points.clear();
    m_amountColumns.clear();
    const Kind k = kind();
    // Only the ageing query takes the as-of date, so the field is greyed out for the other kinds.
    deAsOf->setEnabled(k == Ageing);
    if (k == Ageing) {
        std::optional<QList<ArrearsRow>> rows;
        {
            // The inner block ends the busy cursor before any error box appears.
            BusyCursor busy;
            rows = ChargeStore::arrears(ArrearsFilter{deAsOf->date(), {}, {}, {}, false}, &error);
        }
        if (!rows) {
            ShowError(error);
            return;
        }
        m_model->setHorizontalHeaderLabels({u"序号"_s, u"账龄"_s, u"学生人数"_s, u"欠费金额"_s});
        // In the ageing table only the debt column holds money.
        m_amountColumns = {3};
        const ArrearsTotals t = arrearsTotals(*rows);
        const QStringList &captions = ChargeStore::bandCaptions();
        // There is one row per ageing band (0 to 4), captioned by bandCaptions() at that index. A
        // student counts in every band where they owe something, so bands {0, 50, 0, 20, 0} count
        // that student in bands 1 and 3, and the band counts can add up to more than t.students.
        for (int b = 0; b < 5; ++b) {
            int students = 0;
            for (const ArrearsRow &r : *rows)
                students += r.bands[b] > 0 ? 1 : 0;
            const QString caption = translated(captions.at(b));
            m_model->appendRow({cell(QString::number(b + 1), Qt::AlignHCenter), cell(caption),
                                cell(QString::number(students), Qt::AlignRight),
                                cell(formatAmount(t.bands[b]), Qt::AlignRight)});
            // Each ageing point is a band's total owed under its translated caption.
            m_points.append({caption, t.bands[b]});
        }
        lblTotal->setText(translated(u"欠费人数: %1    欠费合计: %2"_s).arg(t.students).arg(formatAmount(t.owed)));
    } else {
        std::optional<QList<ReceivableRow>> rows;
        {
            BusyCursor busy;
            // Each row is one group, keyed by charge item or by course.
            rows = k == ByItem ? ChargeStore::receivablesByItem(&error) : ChargeStore::receivablesByCourse(&error);
        }
        if (!rows) {
            ShowError(error);
            return;
        }
        m_model->setHorizontalHeaderLabels({u"序号"_s, k == ByItem ? u"收费项目"_s : u"上课内容"_s, u"应收笔数"_s,
                                            u"应收金额"_s, u"减免金额"_s, u"已收金额"_s, u"欠费金额"_s});
        // Charged, discount, paid and owed are the money columns.
        m_amountColumns = {3, 4, 5, 6};
        // Only the four amount fields of sum are accumulated; its count and key are never used.
        ReceivableRow sum;
        for (qsizetype n = 0; n < rows->size(); ++n) {
            const ReceivableRow &r = rows->at(n);
            // Row numbers start at 1, while the key cell shows the group's key as stored, even
            // when it is empty.
            m_model->appendRow({cell(QString::number(n + 1), Qt::AlignHCenter), cell(r.key),
                                cell(QString::number(r.charges), Qt::AlignRight),
                                cell(formatAmount(r.charged), Qt::AlignRight),
                                cell(formatAmount(r.discount), Qt::AlignRight),
                                cell(formatAmount(r.paid), Qt::AlignRight), cell(formatAmount(r.owed), Qt::AlignRight)});
            // An empty key becomes the translated placeholder only on the chart, so the point
            // still has a readable label.
            m_points.append({r.key.isEmpty() ? translated(u"（空）"_s) : r.key, r.owed});
            sum.charged += r.charged;
            sum.discount += r.discount;
            sum.paid += r.paid;
            sum.owed += r.owed;
        }
        lblTotal->setText(translated(u"应收合计: %1    减免合计: %2    已收合计: %3    欠费合计: %4"_s)
                              .arg(formatAmount(sum.charged), formatAmount(sum.discount), formatAmount(sum.paid),
                                   formatAmount(sum.owed)));
    }
    // The headers were set after the window's translation.
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, translated(m_model->headerData(c, Qt::Horizontal).toString()));
    setColumnWidths(sgList, {50, 200, 90, 110, 110, 110, 110});
    widenColumnsToContents(sgList);
    // The chart is redrawn only after a successful run, because both failure paths return earlier.
    drawChart();
}

void TfrmStatCharge::drawChart()
{
    ChartTexts texts;
    const Kind k = kind();
    // Any kind other than ByItem or ByCourse is titled as ageing.
    texts.title = translated(k == ByItem     ? u"各收费项目欠费"_s
                             : k == ByCourse ? u"各上课内容欠费"_s
                                             : u"欠费账龄"_s);
    texts.seriesName = translated(u"欠费金额"_s);
    texts.categoryAxis = translated(k == ByItem ? u"收费项目"_s : k == ByCourse ? u"上课内容"_s : u"账龄"_s);
    texts.valueAxis = translated(u"金额（元）"_s);
    // QChartView::setChart releases ownership of the previous chart, so it is deleted here once
    // the view shows the new one.
    QChart *old = m_chartView->chart();
    m_chartView->setChart(makeStatChart(cbShowStyle->currentIndex() + 1, m_points, texts));
    delete old;
}

void TfrmStatCharge::exportTable(Export::Format format, const QString &caption)
{
    // The title, such as the window title plus " - 按收费项目" in the current language, feeds the
    // suggested file name together with today's date and the format's extension.
    const QString title = windowTitle() + u" - "_s + cbKind->currentText();
    const QString path = askExportPath(
        caption, exportFileName(title, QDate::currentDate()) + QLatin1Char('.') + exportExtension(format), format);
    // An empty path ends the export without writing anything.
    if (path.isEmpty())
        return;
    Export::Options options;
    options.sheetName = windowTitle();
    // These are the money columns of the last run: {3} after ageing, {3, 4, 5, 6} after the other
    // kinds.
    options.amountColumns = m_amountColumns;
    exportList(this, *m_model, path, options, caption);
}

void TfrmStatCharge::btnExportExcelClick()
{
    // Each export button passes its own displayed text as the caption for the path dialog and the
    // export.
    exportTable(Export::Format::Xlsx, btnExportExcel->text());
}

void TfrmStatCharge::btnExportDocClick()
{
    exportTable(Export::Format::Docx, btnExportDoc->text());
}

void TfrmStatCharge::btnExportHtmlClick()
{
    exportTable(Export::Format::Html, btnExportHtml->text());
}

} // namespace lirvane
