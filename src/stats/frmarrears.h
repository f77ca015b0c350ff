#pragma once

#include "charges.h"
#include "report.h"
#include "tableexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace lirvane {

// The sums of an arrears list: how many students owe, each ageing band and the whole.
struct ArrearsTotals
{
    int students = 0;
    Fen bands[5] = {0, 0, 0, 0, 0};
    Fen owed = 0;
};
ArrearsTotals arrearsTotals(const QList<ArrearsRow> &rows);

// "欠费名单": the students who owe as of a day, oldest due instalment first, filtered by
// course, class and teacher, with their ageing bands and the totals; exports the list and
// prints the payment reminder (缴费通知单) for the selected student or for all listed.
class TfrmArrears : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        ColIndex,
        ColStudentNO,
        ColStudentName,
        ColPhone,
        ColCourse,
        ColClass,
        ColTeacher,
        ColOldestDue,
        ColDaysOverdue,
        ColBand0,
        ColOwed = ColBand0 + 5,
        ColumnCount
    };

    explicit TfrmArrears(QWidget *parent = nullptr);

    void FormShow();
    // Fills the three filter lists: the catalogue's names and those of the students who owe.
    void refreshFilters();
    void btnQueryClick();
    void btnPreviewClick();
    void btnPrintClick();
    void btnPdfClick();
    void btnExportExcelClick();
    void btnExportDocClick();
    void btnExportHtmlClick();

    const QList<ArrearsRow> &rows() const { return m_rows; }
    QStandardItemModel *model() const { return m_model; }
    // The reminder of the selected student, or with "全部学生" ticked of every listed one.
    // Nothing when no student is chosen, with *error saying so.
    std::optional<Report> reminder(QString *error) const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString translated(const QString &text) const;
    void exportTable(Export::Format format, const QString &caption);
    void showTotals();

    QDateEdit *deAsOf = nullptr;
    QComboBox *cbCourse = nullptr;
    QComboBox *cbClass = nullptr;
    QComboBox *cbTeacher = nullptr;
    QPushButton *btnQuery = nullptr;
    QCheckBox *chkAllStudents = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnPdf = nullptr;
    QPushButton *btnExportExcel = nullptr;
    QPushButton *btnExportDoc = nullptr;
    QPushButton *btnExportHtml = nullptr;
    QTableView *sgList = nullptr;
    QLabel *lblTotal = nullptr;
    QStandardItemModel *m_model = nullptr;
    QList<ArrearsRow> m_rows;
    QDate m_asOf; // of the list on show
};

} // namespace lirvane
