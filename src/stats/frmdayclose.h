#pragma once

#include "dayclose.h"
#include "report.h"
#include "tableexport.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace lirvane {

// "日结对账": the daily close of one day, of every cashier or one, with its print,
// preview, exports and the confirmation that records the close in the audit log; the
// period 月/年 shows the month's or year's confirmed closes added up instead.
class TfrmDayClose : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDayClose(QWidget *parent = nullptr);

    void FormShow();
    void btnStatClick();
    void btnPreviewClick();
    void btnPrintClick();
    void btnExportExcelClick();
    void btnExportDocClick();
    void btnExportHtmlClick();
    void btnConfirmClick();

    enum class Period { Day, Month, Year };
    Period period() const;
    void setPeriod(Period period);

    const DayCloseResult &result() const { return m_result; }
    const DayClosePeriod &periodResult() const { return m_period; }
    DayCloseModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString translated(const QString &text) const;
    QString cashier() const;
    void refreshCashiers();
    void showSummary();
    void exportTable(Export::Format format, const QString &caption);
    bool ensureComputed();
    QDate periodStart() const;
    QString titleText() const;
    Report currentReport() const;

    QComboBox *cbPeriod = nullptr;
    QDateEdit *deDay = nullptr;
    QComboBox *cbCashier = nullptr;
    QPushButton *btnStat = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnExportExcel = nullptr;
    QPushButton *btnExportDoc = nullptr;
    QPushButton *btnExportHtml = nullptr;
    QPushButton *btnConfirm = nullptr;
    QLabel *lblSummary = nullptr;
    QTableView *sgClose = nullptr;
    DayCloseModel *m_model = nullptr;
    DayCloseResult m_result;
    DayClosePeriod m_period;
    bool m_computed = false;
    bool m_shownOnce = false;
};

} // namespace lirvane
