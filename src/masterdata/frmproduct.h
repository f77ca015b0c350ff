#pragma once

#include "frmbaseform.h"
#include "records.h"

class QComboBox;
class QToolButton;

namespace lirvane {

class RowsModel;

// "收费项目": the charge items with code, name, unit, price and remark. "增加" and "清空"
// keep the unit and the remark, so a series of items is typed as code, name, price.
class TfrmProduct : public TfrmBaseForm
{
    Q_OBJECT

public:
    explicit TfrmProduct(QWidget *parent = nullptr);

    int recordCount() const;

    void FormShow() override;
    void btnAddClick() override;
    void btnUpdateClick() override;
    void btnDeleteClick() override;
    void btnCleanClick() override;
    void sgListClick(int row) override;
    void imgRefreshUnitClick();
    void imgRefreshRemarkClick();
    void btnImportExcelClick();

private:
    void FillProductGrid();
    TProduct readInput() const;
    void afterWrite();

    QLabel *lblCode = nullptr;
    QLineEdit *edtCode = nullptr;
    QLabel *lblUnit = nullptr;
    QComboBox *cbbProductUnit = nullptr;
    QToolButton *imgRefreshUnit = nullptr;
    QLabel *lblPrice = nullptr;
    QLineEdit *edtPrice = nullptr;
    QLabel *lbl1 = nullptr;
    QComboBox *cbbRemark = nullptr;
    QToolButton *imgRefreshRemark = nullptr;
    QPushButton *btnImportExcel = nullptr;
    RowsModel *m_model = nullptr;
    TProduct m_current;
};

} // namespace lirvane
