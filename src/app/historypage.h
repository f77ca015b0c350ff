#pragma once

#include <QWidget>

class QComboBox;
class QDialog;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressDialog;
class QPushButton;
class QTableView;
class QToolButton;

namespace lirvane {

class ReceiptListModel;

// The receipt history page `tsHistory`: the stored receipts of a day, a month or all
// time, or those containing a search text; deleting and loading them for correction is
// for administrators.
class ReceiptHistoryPage : public QWidget
{
    Q_OBJECT

public:
    explicit ReceiptHistoryPage(QWidget *parent = nullptr);

    // Headers (the built-in texts, before TranslateForm) and widths of sgList.
    void InitGridColumns();
    // After TranslateForm: the texts it does not reach (the list filter's items), and
    // column widths that show each translated header whole.
    void finishTranslation();
    // Lists the receipts of the list filter, newest number first unless a header click
    // chose another order, and announces the count.
    void RefreshReceiptList();

    // Lists every receipt containing the text of edtKeyword, whatever the filter.
    void btnSearchClick();
    void cbbListFilterChange();
    void cbbTemplateChange();
    void imgRefreshTemplateClick();
    void btnExportExcelClick();
    void mniDeleteSelectReceiptClick();
    void mniDeleteAllReceiptClick();
    // 作废收据 / 取消作废 of the selected receipt: administrators, with a reason.
    void setVoid(bool voided);
    bool currentIsVoid() const;
    // 退费…: administrators pay back the selected receipt, wholly or in part, in the
    // refund window; the refund stored is offered for printing.
    void mniRefundClick();
    void sgListDblClick(const QModelIndex &index);

    int receiptCount() const { return m_count; }
    QTableView *list() const { return sgList; }
    ReceiptListModel *model() const { return m_model; }
    // The chosen layout's name, or empty.
    QString templateName() const;
    // The receipt number of the current row, or empty.
    QString currentReceiptNO() const;
    // The full text of a cell too narrow to show it, else empty.
    QString cellHint(const QModelIndex &index) const;

signals:
    void countChanged(int count);
    // An administrator asked to correct this receipt on the entry page.
    void loadRequested(const QString &receiptNO);
    void printRequested(const QString &receiptNO, bool preview);
    // A refund window is open (tests drive it; the page waits for it to close).
    void refundWindowShown(QDialog *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter outside the list presses the default button 打印收据.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showList(bool ok, const QString &error);
    // Chooses the remembered layout: by name while that file exists, else by position.
    void selectRememberedTemplate();
    // Asked while a listing reads every id: shows a cancellable progress dialog after a
    // moment, and whether the clerk cancelled.
    bool busyCancelled();
    void endBusy();

    QComboBox *cbbTemplate = nullptr;
    QToolButton *imgRefreshTemplate = nullptr;
    QComboBox *cbbListFilter = nullptr;
    QPushButton *btnPreviewReceipt = nullptr;
    QPushButton *btnPrintReceipt = nullptr;
    QLineEdit *edtKeyword = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnExportExcel = nullptr;
    QTableView *sgList = nullptr;
    QMenu *pmList = nullptr;
    ReceiptListModel *m_model = nullptr;
    QProgressDialog *m_busy = nullptr;
    int m_count = 0;
};

} // namespace lirvane
