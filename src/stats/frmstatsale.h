#pragma once

#include "statwindow.h"

class QLabel;
class QTableView;

namespace lirvane {

// "销量统计": what was sold on the receipts matching the conditions, per item, unit and
// price, largest amount first, with the totals.
class TfrmStatSale : public StatWindow
{
    Q_OBJECT

public:
    explicit TfrmStatSale(QWidget *parent = nullptr);

    SaleStatModel *model() const { return m_model; }

protected:
    bool runStatistics(const StatConditions &conditions, QString *error) override;
    QChart *makeChart(int style, const StatConditions &conditions, QString *error) override;
    const QAbstractItemModel &exportModel() const override;
    QList<int> exportAmountColumns() const override;

private:
    void showTotals();

    QTableView *sg1 = nullptr;
    QLabel *lblTotal = nullptr;
    SaleStatModel *m_model = nullptr;
};

} // namespace lirvane
