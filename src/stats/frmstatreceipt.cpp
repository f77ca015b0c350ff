/*
 * Builds the receipt statistics window on StatWindow: a splitter with the matching receipts and
 * their totals above and the lines of the current receipt below. The overridden runStatistics
 * reruns ReceiptStatModel, refreshes the totals, empties the detail and selects the first receipt.
 * Changing the current row then loads that receipt's lines through Statistics::receiptLines.
 * makeChart plots either totals by payment type for the pie style or totals per month or day for
 * the others. Exports take the receipt model, with its total column marked as money.
 */
#include "frmstatreceipt.h"

#include "messages.h"
#include "statchart.h"
#include "statgrid.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace lirvane {

namespace {

// One static list supplies both the column count and the labels of the detail model, so the two
// cannot disagree.
const QStringList &detailHeaders()
{
    static const QStringList h = {QStringLiteral("序号"),     QStringLiteral("收据编号"),
                                  QStringLiteral("收费项目"), QStringLiteral("单位"),
                                  QStringLiteral("数量"),     QStringLiteral("单价"),
                                  QStringLiteral("金额"),     QStringLiteral("明细备注")};
    return h;
}

} // namespace

TfrmStatReceipt::TfrmStatReceipt(QWidget *parent)
    : StatWindow(QStringLiteral("frmStatReceipt"), QStringLiteral("收据统计"), parent)
{
    auto *area = new QWidget(gbResult);
    splitter = new QSplitter(Qt::Vertical, area);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);

    gbMain = new QGroupBox(QStringLiteral("收据信息"), splitter);
    gbMain->setObjectName(QStringLiteral("gbMain"));
    m_model = new ReceiptStatModel(this);
    sgMain = makeStatGrid(gbMain, "sgMain");
    sgMain->setModel(m_model);
    setColumnWidths(sgMain, {50, 120, 170, 100, 100, 100, 100, 100, 100});
    lblTotal = new QLabel(gbMain);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *mainLayout = new QVBoxLayout(gbMain);
    mainLayout->addWidget(sgMain);
    mainLayout->addWidget(lblTotal);

    grpDetail = new QGroupBox(QStringLiteral("收据明细"), splitter);
    grpDetail->setObjectName(QStringLiteral("grpDetail"));
    m_detail = new QStandardItemModel(0, int(detailHeaders().size()), this);
    m_detail->setHorizontalHeaderLabels(detailHeaders());
    sgDetail = makeStatGrid(grpDetail, "sgDetail");
    sgDetail->setModel(m_detail);
    setColumnWidths(sgDetail, {50, 120, 200, 100, 100, 100, 100, 140});
    auto *detailLayout = new QVBoxLayout(grpDetail);
    detailLayout->addWidget(sgDetail);
    splitter->addWidget(gbMain);
    splitter->addWidget(grpDetail);
    // Extra height goes to the receipt list, while the detail keeps its size.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({420, 170});

    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // Both a click and any change of current row load the detail, so moving with the keyboard or
    // selecting in code updates it too.
    connect(sgMain, &QTableView::clicked, this, &TfrmStatReceipt::sgMainClick);
    connect(sgMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmStatReceipt::sgMainClick);
    finishLayout(area);
    // Totals are shown for the still-empty model, so the label is not blank before the first run.
    showTotals();
}

bool TfrmStatReceipt::runStatistics(const StatConditions &conditions, QString *error)
{
    const bool ok = m_model->run(conditions, error, runProgress());
    // Only a cancellation keeps the old view; any other failure falls through and shows whatever
    // the model now holds, with the detail emptied.
    if (!ok && error && Progress::isCancelled(*error))
        return false; // the previous list, its totals and its detail stay
    showTotals();
    m_detail->removeRows(0, m_detail->rowCount());
    grpDetail->setTitle(translated(QStringLiteral("收据明细")));
    // When rows exist, row 0 is selected so its lines can load through the currentRowChanged
    // connection; when none exist, the detail stays empty under the plain title.
    if (m_model->rowCount() > 0)
        sgMain->selectRow(0);
    return ok;
}

void TfrmStatReceipt::showTotals()
{
    lblTotal->setText(translated(QStringLiteral("收据数: %1    合计总额: %2"))
                          .arg(m_model->receiptCount())
                          .arg(formatAmount(m_model->total())));
}

void TfrmStatReceipt::sgMainClick()
{
    const QModelIndex current = sgMain->currentIndex();
    // With no current row, an empty receipt number is still passed to receiptLines.
    const QString number = current.isValid() ? m_model->receiptNO(current.row()) : QString();
    m_detail->removeRows(0, m_detail->rowCount());
    QString error;
    const QList<QStringList> lines = Statistics::receiptLines(number, &error);
    // The error is shown, but any lines that came back are listed anyway.
    if (!error.isEmpty())
        ShowError(error);
    for (const QStringList &line : lines) {
        QList<QStandardItem *> items;
        for (int c = 0; c < line.size(); ++c) {
            auto *item = new QStandardItem(line.at(c));
            // The item name (column 2) is left-aligned, price and amount (5 and 6) right-aligned,
            // and the other columns centred.
            const Qt::Alignment h = c == 2               ? Qt::AlignLeft
                                    : (c == 5 || c == 6) ? Qt::AlignRight
                                                         : Qt::AlignHCenter;
            item->setTextAlignment(h | Qt::AlignVCenter);
            items.append(item);
        }
        m_detail->appendRow(items);
    }
    grpDetail->setTitle(translated(QStringLiteral("收据明细 - 明细总数: %1")).arg(lines.size()));
    widenColumnsToContents(sgDetail);
}

QChart *TfrmStatReceipt::makeChart(int style, const StatConditions &conditions, QString *error)
{
    ChartTexts texts;
    texts.seriesName = translated(QStringLiteral("合计金额"));
    texts.valueAxis = translated(QStringLiteral("金额（元）"));
    // The pie shows each payment type's share; every other style plots totals over time.
    if (style == StylePie) {
        const auto points = Statistics::totalsByPayType(conditions, error, runProgress());
        // nullptr tells the caller the query failed, with error as the query filled it.
        if (!points)
            return nullptr;
        texts.title = chartTitle(QStringLiteral("付款方式占比"), conditions);
        return makeStatChart(style, *points, texts);
    }
    bool byMonth = false;
    // The query reports through byMonth whether the points are per month or per day. When daily
    // labels in "yyyy-MM-dd" form share their first four characters, mid(5) leaves "MM-dd".
    auto points = Statistics::totalsByPeriod(conditions, &byMonth, error, runProgress());
    if (!points)
        return nullptr;
    // Days of one year are told apart by month and day.
    if (!byMonth && !points->isEmpty() &&
        points->constFirst().label.left(4) == points->constLast().label.left(4))
        for (StatPoint &p : *points)
            p.label = p.label.mid(5);
    texts.title =
        chartTitle(byMonth ? QStringLiteral("每月收款合计") : QStringLiteral("每日收款合计"), conditions);
    texts.categoryAxis = translated(byMonth ? QStringLiteral("月份") : QStringLiteral("日期"));
    return makeStatChart(style, *points, texts);
}

const QAbstractItemModel &TfrmStatReceipt::exportModel() const
{
    return *m_model;
}

QList<int> TfrmStatReceipt::exportAmountColumns() const
{
    // Only the receipt total column is formatted as money in exports.
    return {ReceiptStatModel::ColTotal};
}

} // namespace lirvane
