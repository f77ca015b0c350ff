#pragma once

#include "language.h"
#include "records.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace lirvane {

class StudentListModel;

// "学生信息": the student register. Follows the list windows' conventions (message label
// with its five-tick reset, Esc hides, "增加" is the default button, every showing
// reloads) with sixteen fields, a search at every keystroke, export and import.
class TfrmStudent : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmStudent(QWidget *parent = nullptr);

    QTableView *list() const { return sgList; }
    StudentListModel *model() const { return m_model; }
    QString message() const;
    int recordCount() const;

    void FormShow();
    void LoadStudents();
    void sgListClick(int row);
    void btnAddClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnCleanClick();
    void btnRefreshStudentClick();
    void btnSearchClick();
    void btnExportExcelClick();
    void btnImportExcelClick();
    void tmrAutoHideMsgTimer();
    // The file name the export proposes, for the given day.
    QString exportFileName(const QDate &day) const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *addEdit(int row, int column, const QString &label, const QString &name);
    QComboBox *addCombo(int row, const QString &label, const QString &name, const QString &table);
    TStudent readInput() const;
    void showStudent(const TStudent &s);
    void showMessage(const QString &text);
    void showOutcome(bool ok, const QString &success, const QString &failure, const QString &reason);
    void showCount(const QString &caption);
    // Whether a student is picked; says so when none is.
    bool picked();

    QGroupBox *grpCtrl = nullptr;
    QList<QLineEdit *> m_edits;  // fields 1-10
    QList<QComboBox *> m_combos; // fields 11-16
    QLineEdit *edtKeyword = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnRefreshStudent = nullptr, *btnClean = nullptr, *btnDelete = nullptr, *btnUpdate = nullptr,
                *btnAdd = nullptr, *btnSearch = nullptr, *btn1 = nullptr, *btnImportExcel = nullptr;
    QGroupBox *grpList = nullptr;
    QTableView *sgList = nullptr;
    QTimer *tmrAutoHideMsg = nullptr;
    StudentListModel *m_model = nullptr;
    TStudent m_current;
    int m_tag = 0;
    Language::Translator m_tr{QString()};
};

} // namespace lirvane
