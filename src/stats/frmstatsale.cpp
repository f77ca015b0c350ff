/*
 * Builds the sales statistics window on StatWindow: one table of sale lines from SaleStatModel,
 * with a totals line giving the line count, the total quantity and the amount. A run refreshes the
 * model, and the totals are shown whether the run succeeded or not. The chart is built from rows
 * already loaded in the model rather than from a new query, grouped per charge item.
 */
#include "frmstatsale.h"

#include "statchart.h"
#include "statgrid.h"

#include <QGroupBox>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace lirvane {

namespace {
// This item limit is passed to amountsByItem together with the translated label 其他.
constexpr int kChartItems = 12;
}

TfrmStatSale::TfrmStatSale(QWidget *parent)
    : StatWindow(QStringLiteral("frmStatSale"), QStringLiteral("销量统计"), parent)
{
    auto *area = new QWidget(gbResult);
    m_model = new SaleStatModel(this);
    sg1 = makeStatGrid(area, "sg1");
    sg1->setModel(m_model);
    setColumnWidths(sg1, {50, 300, 120, 120, 120, 120});
    lblTotal = new QLabel(area);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sg1);
    layout->addWidget(lblTotal);
    finishLayout(area);
    showTotals();
}

bool TfrmStatSale::runStatistics(const StatConditions &conditions, QString *error)
{
    const bool ok = m_model->run(conditions, error, runProgress());
    // Totals are refreshed even after a failed or cancelled run, so they always match what the
    // model now holds.
    showTotals();
    return ok;
}

void TfrmStatSale::showTotals()
{
    lblTotal->setText(translated(QStringLiteral("明细数: %1    总数量: %2    合计金额: %3"))
                          .arg(m_model->lineCount())
                          .arg(formatQuantity(m_model->quantity()), formatAmount(m_model->total())));
}

// The error is ignored because nothing is queried here; the style picks the title as well as the
// chart type.
QChart *TfrmStatSale::makeChart(int style, const StatConditions &conditions, QString *)
{
    ChartTexts texts;
    texts.title = chartTitle(
        style == StylePie ? QStringLiteral("各项目金额占比") : QStringLiteral("各项目金额"), conditions);
    texts.seriesName = translated(QStringLiteral("金额"));
    texts.categoryAxis = translated(QStringLiteral("收费项目"));
    texts.valueAxis = translated(QStringLiteral("金额（元）"));
    return makeStatChart(
        style, Statistics::amountsByItem(m_model->rows(), kChartItems, translated(QStringLiteral("其他"))),
        texts);
}

const QAbstractItemModel &TfrmStatSale::exportModel() const
{
    return *m_model;
}

QList<int> TfrmStatSale::exportAmountColumns() const
{
    // Unit price and subtotal are the columns formatted as money in exports.
    return {SaleStatModel::ColPrice, SaleStatModel::ColSubTotal};
}

} // namespace lirvane
