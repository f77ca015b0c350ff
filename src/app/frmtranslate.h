#pragma once

#include <QDialog>

class QTableWidget;

namespace lirvane {

// Makes the custom text of the next line current and starts editing it.
void moveToNextLine(QTableWidget *table);

// "自定义文字": the entries of the current language file; edits are written at once.
class TfrmTranslate : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTranslate(QWidget *parent = nullptr);

    void btnRefreshClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sgEditCellDone(int row, int column);
    void sgDblClickCell(int row, int column);
    void colourRow(int row);

    QTableWidget *sg = nullptr;
    bool m_filling = false;
};

} // namespace lirvane
