#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace lirvane {

// The receipt history page `tsHistory`.
class ReceiptHistoryPage : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiptHistoryPage(QWidget *parent = nullptr);

    void InitGridColumns();
    void RefreshReceiptList();
    int receiptCount() const { return m_count; }
    QTableView *list() const { return sgList; }

signals:
    void countChanged(int count);

private:
    QComboBox *cbbTemplate = nullptr;
    QComboBox *cbbListFilter = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnSearch = nullptr;
    QTableView *sgList = nullptr;
    QStandardItemModel *m_model = nullptr;
    int m_count = 0;
};

} // namespace lirvane
