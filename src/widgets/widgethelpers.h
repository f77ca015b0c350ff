#pragma once

#include <QApplication>
#include <QCursor>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QRect;
class QShowEvent;
class QToolButton;
class QWidget;

namespace lirvane {

// Selects the first item equal to `text` (letter case counts), else item 0.
void SetComboBoxItemIndex(QComboBox *combo, const QString &text);

// Replaces the items and selects the first; returns the number of items.
int BindComboBox(QComboBox *combo, const QStringList &items);

// Refills a list with `items` and keeps what the clerk chose when it is still offered. An
// editable box also keeps a typed text; otherwise, and when nothing was chosen, the first
// item is selected. Returns the number of items.
int RebindComboKeepingChoice(QComboBox *combo, const QStringList &items);

// A small "刷新" picture button that refills one list.
QToolButton *makeRefreshButton(QWidget *parent, const QString &objectName);

// A one-line field holds no line break: line breaks, tabs and other control characters
// typed or pasted into it become blanks as they arrive, the cursor staying in place.
void keepOneLine(QLineEdit *edit);
// The same for every line edit below `root`, the editable combo boxes' included.
void keepOneLineBelow(QWidget *root);
QString oneLineText(const QString &text);

// The wait cursor for the lifetime of the object: work that can take a while on years of
// receipts shows that the desk is busy, and the cursor comes back on every way out.
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Puts a window kept for the whole run over the middle of its owner the first time it is
// shown; later showings leave it where the clerk moved it.
void centreOnOwnerOnce(QWidget *window, const QShowEvent *event);

// Shrinks a window that would not fit into `available` (a screen's free area, title bar
// and frame allowed for) and moves it so that it lies wholly inside.
void keepInside(QWidget *window, const QRect &available);

// Opens a folder in the desktop's file manager; false when it does not exist.
bool openFolder(const QString &path);

} // namespace lirvane
