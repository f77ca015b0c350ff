#pragma once

#include "charges.h"
#include "statistics.h"
#include "tableexport.h"

#include <QDialog>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace lirvane {

// "应收统计": what is charged, given off, paid and still owed per charge item or per
// course, or the ageing of what is owed as of a day, with a chart beside the table.
class TfrmStatCharge : public QDialog
{
    Q_OBJECT

public:
    enum Kind { ByItem, ByCourse, Ageing };

    explicit TfrmStatCharge(QWidget *parent = nullptr);

    void btnStatClick();
    void btnExportExcelClick();
    void btnExportDocClick();
    void btnExportHtmlClick();

    Kind kind() const;
    QStandardItemModel *model() const { return m_model; }
    // The chart's points of the last run: owed per group, or per ageing band.
    const QList<StatPoint> &points() const { return m_points; }
    QChart *chart() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString translated(const QString &text) const;
    void exportTable(Export::Format format, const QString &caption);
    void drawChart();

    QComboBox *cbKind = nullptr;
    QDateEdit *deAsOf = nullptr;
    QComboBox *cbShowStyle = nullptr;
    QPushButton *btnStat = nullptr;
    QPushButton *btnExportExcel = nullptr;
    QPushButton *btnExportDoc = nullptr;
    QPushButton *btnExportHtml = nullptr;
    QTableView *sgList = nullptr;
    QLabel *lblTotal = nullptr;
    QChartView *m_chartView = nullptr;
    QStandardItemModel *m_model = nullptr;
    QList<StatPoint> m_points;
    QList<int> m_amountColumns;
    bool m_shown = false;
};

} // namespace lirvane
