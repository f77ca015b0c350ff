#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace lirvane {

class TfrmDesigner;

// "设计打印模板": the receipt layouts of Data/Template. A double-click opens the designer
// on one; 新建 copies the selected layout under a new name; 删除 removes one, never the
// layout the main window prints with.
class TfrmTemplate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTemplate(QWidget *parent = nullptr);

    // Where the main window's current layout comes from; by default the saved choice.
    void setCurrentLayoutProvider(std::function<QString()> provider);
    // The stored receipt the designer previews with (the one selected in the main window);
    // without one the designer uses its built-in sample.
    void setSampleReceiptProvider(std::function<QString()> provider);

    void btnOpenFolderClick();
    void btnRefreshClick();
    void btnNewClick();
    void btnDeleteClick();
    void btnCalibrateClick();
    // Opens the designer on the selected row; the designer of the last call, if any.
    void sgDblClick();
    TfrmDesigner *designer() const;

    // The layout name of the selected row; empty on none.
    QString selectedName() const;
    void selectName(const QString &name);

signals:
    // A layout was added or removed.
    void templatesChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormResize();
    void ListTemplatesToGrid();

    QLabel *lbl4 = nullptr;
    QTableWidget *sg = nullptr;
    QPushButton *btnOpenFolder = nullptr;
    QPushButton *btnRefresh = nullptr;
    QLineEdit *edtNewName = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnCalibrate = nullptr;
    std::function<QString()> m_currentLayout;
    std::function<QString()> m_sampleReceipt;
    QPointer<QObject> m_designer;
};

} // namespace lirvane
