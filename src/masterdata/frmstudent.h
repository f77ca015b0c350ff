#pragma once

#include "listwindow.h"
#include "records.h"

class QComboBox;
class QLineEdit;

namespace lirvane {

class StudentListModel;
class TfrmStudentAccount;

// "学生信息": the student register. A list window with sixteen fields and each student's
// balance, a search at every keystroke, export and import; its message line keeps the
// design text until the first message. "应收明细" (or a double click) opens the picked
// student's charges; "导入应收" imports charges.
class TfrmStudent : public TListWindow
{
    Q_OBJECT

public:
    explicit TfrmStudent(QWidget *parent = nullptr);

    StudentListModel *model() const { return m_model; }
    int recordCount() const;

    void FormShow() override;
    void LoadStudents();
    void sgListClick(int row) override;
    void btnAddClick() override;
    void btnUpdateClick() override;
    void btnDeleteClick() override;
    void btnCleanClick() override;
    void btnRefreshStudentClick();
    void btnSearchClick();
    void btnExportExcelClick();
    void btnImportExcelClick();
    void btnAccountClick();
    void btnImportChargesClick();
    // The account window of the student last opened; nothing before.
    TfrmStudentAccount *account() const { return m_account; }
    // The file name the export proposes, for the given day.
    QString exportFileName(const QDate &day) const;

private:
    QLineEdit *addEdit(int row, int column, const QString &label, const QString &name);
    QComboBox *addCombo(int row, const QString &label, const QString &name, const QString &table);
    TStudent readInput() const;
    void showStudent(const TStudent &s);
    // Whether a student is picked; says so when none is.
    bool picked();

    QList<QLineEdit *> m_edits;  // fields 1-10
    QList<QComboBox *> m_combos; // fields 11-16
    QLineEdit *edtKeyword = nullptr;
    QPushButton *btnRefreshStudent = nullptr, *btnSearch = nullptr, *btn1 = nullptr, *btnImportExcel = nullptr,
                *btnAccount = nullptr, *btnImportCharges = nullptr;
    TfrmStudentAccount *m_account = nullptr;
    StudentListModel *m_model = nullptr;
    TStudent m_current;
};

} // namespace lirvane
