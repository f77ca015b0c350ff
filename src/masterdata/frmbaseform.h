#pragma once

#include "listwindow.h"

class QAbstractItemModel;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;

namespace lirvane {

// The list window shared by the catalogues and the charge items: a name box above the
// buttons, a message label that returns to "提示" five ticks after the last message, and
// the list through a sorting proxy. A subclass writes its headers, then calls
// FormCreate(), which translates.
class TfrmBaseForm : public TListWindow
{
    Q_OBJECT

public:
    explicit TfrmBaseForm(QWidget *parent = nullptr);

protected:
    // The list's row (in the model) of a row as shown.
    int sourceRow(int shownRow) const;
    void setListModel(QAbstractItemModel *model);

    QGridLayout *editGrid = nullptr; // row 0: lblName, edtName
    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QHBoxLayout *buttonRow = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};

} // namespace lirvane
