#pragma once

#include "statistics.h"
#include "tableexport.h"

#include <QDialog>

class QAbstractItemModel;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lirvane {

// The part the receipt and sales statistics windows share: the condition group with its
// settings (shared by both windows), the display style, the exports and the chart that
// replaces the table for any style but "数值显示".
class StatWindow : public QDialog
{
    Q_OBJECT

public:
    enum ShowStyle { StyleNumbers, StyleBar, StylePie, StyleLine, StyleArea, StyleScatter, StyleCount };

    void FormShow();
    void btnStatClick();
    void cbShowStyleChange();
    void chkReceiptDateClick();
    void chkReceiptNOClick();
    void chkPayTypeClick();
    void chkAccountantClick();
    void chkRecheckClick();
    void chkCashierClick();
    void imgRefreshPayTypeClick();
    void imgRefreshAccountantClick();
    void imgRefreshRecheckClick();
    void imgRefreshCashierClick();
    void btnExportExcelClick();
    void btnExportDocClick();
    void btnExportHtmlClick();
    void btnExportChartClick();

    // The conditions as the group shows them.
    StatConditions conditions() const;
    // Whether the chart, not the table, is on show.
    bool chartShown() const;
    QChart *chart() const;

protected:
    StatWindow(const QString &objectName, const QString &caption, QWidget *parent);

    // Builds the window around the result area of the subclass and translates it.
    void finishLayout(QWidget *tableArea);

    // Runs the statistics; false with *error when nothing could be listed.
    virtual bool runStatistics(const StatConditions &conditions, QString *error) = 0;
    // During runStatistics and makeChart: the progress of the run's dialog, which the
    // queries hand on so that 取消 stops them (a stopped run keeps the previous result).
    const ProgressFn &runProgress() const { return m_runProgress; }
    // The chart of the last run in a style other than numbers.
    virtual QChart *makeChart(int style, const StatConditions &conditions, QString *error) = 0;
    virtual const QAbstractItemModel &exportModel() const = 0;
    virtual QList<int> exportAmountColumns() const = 0;

    // "<text>（<range>）": the chart title naming the chosen days, or all days.
    QString chartTitle(const QString &text, const StatConditions &conditions) const;
    QString translated(const QString &text) const;

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QGroupBox *gbResult = nullptr;

private:
    void conditionClicked(int index, bool store);
    void refreshCombo(int index);
    void exportTable(Export::Format format, const QString &caption);
    QString proposedName() const;
    void setChart(QChart *chart);

    QGroupBox *gbCondition = nullptr;
    QCheckBox *chkReceiptDate = nullptr;
    QDateEdit *deBegein = nullptr;
    QDateEdit *deEnd = nullptr;
    QCheckBox *chkReceiptNO = nullptr;
    QLineEdit *edtReceiptNO = nullptr;
    QCheckBox *chkPayType = nullptr;
    QComboBox *cbPayType = nullptr;
    QCheckBox *chkAccountant = nullptr;
    QComboBox *cbAccountant = nullptr;
    QCheckBox *chkRecheck = nullptr;
    QComboBox *cbRecheck = nullptr;
    QCheckBox *chkCashier = nullptr;
    QComboBox *cbCashier = nullptr;
    QComboBox *cbShowStyle = nullptr;
    QPushButton *btnStat = nullptr;
    QPushButton *btnExportExcel = nullptr;
    QPushButton *btnExportDoc = nullptr;
    QPushButton *btnExportHtml = nullptr;
    QPushButton *btnExportChart = nullptr;
    QStackedWidget *m_stack = nullptr;
    QChartView *m_chartView = nullptr;
    QList<QCheckBox *> m_checks;
    QList<QComboBox *> m_combos; // payment method, accountant, re-checker, cashier
    ProgressFn m_runProgress;
};

} // namespace lirvane
