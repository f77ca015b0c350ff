/*
 * Switches the application between two looks. On gives the Fusion style plus the embedded style
 * sheet. Off gives an empty sheet and the style that was in use at the first call. g_platformStyle
 * records that style once, so switching back and forth keeps it. g_active is what skinActive()
 * returns.
 */
#include "skin.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace lirvane {

namespace {

bool g_active = false;
QString g_platformStyle;

// The focus rules give buttons, tabs and fields a visible frame. A focused push button's padding
// drops by one pixel as its border grows by one, so the button keeps its size.
const char kStyleSheet[] = R"(
QMainWindow, QDialog { background: #eef3f8; }
QTabWidget::pane { border: 1px solid #9fb6cd; background: #f7fafd; }
QTabBar::tab { padding: 6px 16px; border: 1px solid #9fb6cd; border-bottom: none;
               background: #dde8f3; margin-right: 2px; }
QTabBar::tab:selected { background: #f7fafd; font-weight: bold; }
QTabBar::tab:focus { border-color: #2f6fb0; background: #cfe2f6; text-decoration: underline; }
QPushButton { padding: 5px 14px; border: 1px solid #6f93b8; border-radius: 3px;
              background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfeff, stop:1 #dbe7f3); }
QPushButton:hover { background: #e7f1fb; }
QPushButton:pressed { background: #c9dbee; }
QPushButton:disabled { color: #8a96a3; border-color: #b8c6d4; }
QPushButton:focus { border: 2px solid #2f6fb0; padding: 4px 13px; }
QToolButton:focus { border: 1px solid #2f6fb0; border-radius: 2px; }
QLineEdit, QComboBox, QDateEdit, QTimeEdit, QSpinBox, QDoubleSpinBox
    { border: 1px solid #9fb6cd; border-radius: 2px; padding: 2px 4px; background: white; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QTimeEdit:focus { border-color: #2f6fb0; }
QLineEdit:disabled, QLineEdit:read-only { background: #f1f4f7; }
QHeaderView::section { background: #dde8f3; border: none; border-right: 1px solid #b8c9da;
                       border-bottom: 1px solid #b8c9da; padding: 4px; font-weight: bold; }
QTableView { gridline-color: #c9d6e3; selection-background-color: #cfe2f6; selection-color: black; }
QComboBox::item:selected { background: #2f6fb0; color: white; }
QGroupBox { border: 1px solid #9fb6cd; border-radius: 3px; margin-top: 10px; }
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QStatusBar { background: #dde8f3; }
QMenuBar { background: #e4edf6; }
)";

} // namespace

void applySkin(bool active)
{
    // This is taken before the first change of style, so it holds the platform's style even when
    // applySkin(true) is the first call.
    if (g_platformStyle.isEmpty())
        g_platformStyle = QApplication::style()->name();
    if (active) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        qApp->setStyleSheet(QString::fromUtf8(kStyleSheet));
    } else {
        // The sheet set on qApp has to be cleared, or its rules would still be drawn over the
        // platform style.
        qApp->setStyleSheet(QString());
        QApplication::setStyle(QStyleFactory::create(g_platformStyle));
    }
    g_active = active;
}

bool skinActive() { return g_active; }

} // namespace lirvane
