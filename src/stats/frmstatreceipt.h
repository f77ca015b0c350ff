#pragma once

#include "statwindow.h"

class QGroupBox;
class QLabel;
class QSplitter;
class QStandardItemModel;
class QTableView;

namespace lirvane {

// "收据统计": the receipts matching the conditions, newest first, with their grand total;
// a click on a receipt lists its lines below.
class TfrmStatReceipt : public StatWindow
{
    Q_OBJECT

public:
    explicit TfrmStatReceipt(QWidget *parent = nullptr);

    void sgMainClick();
    ReceiptStatModel *model() const { return m_model; }

protected:
    bool runStatistics(const StatConditions &conditions, QString *error) override;
    QChart *makeChart(int style, const StatConditions &conditions, QString *error) override;
    const QAbstractItemModel &exportModel() const override;
    QList<int> exportAmountColumns() const override;

private:
    void showTotals();

    QGroupBox *gbMain = nullptr;
    QTableView *sgMain = nullptr;
    QLabel *lblTotal = nullptr;
    QSplitter *splitter = nullptr;
    QGroupBox *grpDetail = nullptr;
    QTableView *sgDetail = nullptr;
    ReceiptStatModel *m_model = nullptr;
    QStandardItemModel *m_detail = nullptr;
};

} // namespace lirvane
