#pragma once

#include "audit.h"
#include "tablemodel.h"

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;

namespace lirvane {

// The rows of the operation log as listed (without their before/after texts, which are
// read for the selected row only).
class AuditLogModel : public TableModel
{
    Q_OBJECT

public:
    enum Column { ColSeq, ColTime, ColUser, ColMachine, ColAction, ColReceiptNO, ColSubject, ColReason, ColumnCount };

    explicit AuditLogModel(QObject *parent = nullptr);

    // Lists the matching rows, newest first. False with *error on a database error (the
    // list is then empty).
    bool load(const Audit::Filter &filter, QString *error = nullptr);
    const Audit::Entry &entry(int row) const { return m_rows.at(row); }

protected:
    int size() const override { return int(m_rows.size()); }
    QVariant cell(int row, int column, int role) const override;

private:
    QList<Audit::Entry> m_rows;
    // Action texts in the interface language, looked up once: a lookup reads the language file.
    mutable QHash<QString, QString> m_actionTexts;
};

// "操作日志": the operation log for administrators, filtered by day, user and action; the
// selected row's data before and after the change side by side; export and a check of
// the hash chain.
class TfrmAuditLog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAuditLog(QWidget *parent = nullptr);

    void btnQueryClick();
    void btnVerifyClick();
    void btnExportClick();
    AuditLogModel *model() const { return m_model; }
    QTableView *list() const { return sgLog; }
    QTableWidget *changes() const { return sgChange; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showSelected();
    void fillUsers();

    AuditLogModel *m_model = nullptr;
    QCheckBox *chkDay = nullptr;
    QDateEdit *dtpDay = nullptr;
    QComboBox *cbbUser = nullptr;
    QComboBox *cbbAction = nullptr;
    QPushButton *btnQuery = nullptr;
    QPushButton *btnVerify = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnClose = nullptr;
    QTableView *sgLog = nullptr;
    QTableWidget *sgChange = nullptr;
    QLabel *lblMsg = nullptr;
};

} // namespace lirvane
