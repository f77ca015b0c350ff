/*
 * Helpers shared by the windows: filling and selecting combo-box items, keeping one-line edits
 * free of line breaks, making a refresh button, opening a folder, and placing windows either over
 * their owner or inside a screen area. The combo helpers hold the box's signals back while they
 * refill it. The one-line and placing helpers remember what they have done in dynamic properties
 * on the widget itself ("lirvaneOneLine", "placed"), so calling them again does no harm. Apart
 * from those properties, the functions share no state.
 */
#include "widgethelpers.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QRect>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace lirvane {

void SetComboBoxItemIndex(QComboBox *combo, const QString &text)
{
    // Clearing the selection first lets an empty box end at -1. Signals are not blocked here, so
    // listeners may see the change to -1 before the final choice.
    combo->setCurrentIndex(-1);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // With no exact match, item 0 is chosen when the box has any items.
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

QString oneLineText(const QString &text)
{
    QString out = text;
    // A pasted Windows line end becomes one blank, not two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Tabs, a lone "\r" or "\n" and other control characters are all Other_Control, so each
    // becomes one blank. Example: "a\r\nb\tc" gives "a b c".
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

void keepOneLine(QLineEdit *edit)
{
    // The property marks an edit that is already connected, so a second call adds no second
    // handler.
    if (!edit || edit->property("lirvaneOneLine").toBool())
        return;
    edit->setProperty("lirvaneOneLine", true);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        const QString clean = oneLineText(text);
        if (clean == text)
            return;
        // Only a "\r\n" pair shortens the text, by one character per pair. Example: "ab\r\ncd" (6
        // characters) with the cursor at 6 becomes "ab cd" (5), and the cursor goes to 5.
        const int cursor = edit->cursorPosition() - int(text.size() - clean.size());
        // setText emits textChanged again, but the cleaned text passes the equality check above,
        // so the handler returns at once instead of recursing.
        edit->setText(clean);
        edit->setCursorPosition(std::max(0, cursor));
    });
}

void keepOneLineBelow(QWidget *root)
{
    // findChildren searches all descendants, so the inner line edit of an editable combo box is
    // included.
    for (QLineEdit *e : root->findChildren<QLineEdit *>())
        keepOneLine(e);
}

int BindComboBox(QComboBox *combo, const QStringList &items)
{
    // blockSignals returns the earlier state, and restoring exactly that state keeps a box blocked
    // by an outer caller still blocked.
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    // An editable box would otherwise keep showing the old typed text with no items behind it.
    if (items.isEmpty() && combo->isEditable())
        combo->setEditText(QString());
    combo->blockSignals(blocked);
    return int(items.size());
}

int RebindComboKeepingChoice(QComboBox *combo, const QStringList &items)
{
    // The choice is read before clear() throws it away.
    const QString chosen = combo->currentText();
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    combo->addItems(items);
    // Example: with items {"A","B"}, a chosen "B" selects index 1. A chosen "X" stays as typed
    // text in an editable box; in a fixed box it falls back to item 0, or to -1 when there are no
    // items.
    const int at = chosen.isEmpty() ? -1 : int(items.indexOf(chosen));
    if (at >= 0)
        combo->setCurrentIndex(at);
    else if (combo->isEditable() && !chosen.isEmpty())
        combo->setEditText(chosen);
    else
        combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    combo->blockSignals(blocked);
    return int(items.size());
}

QToolButton *makeRefreshButton(QWidget *parent, const QString &objectName)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    // The standard reload icon from the parent's style is the fallback when the theme has no icon,
    // so `parent` must not be null.
    b->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh"),
                                parent->style()->standardIcon(QStyle::SP_BrowserReload)));
    b->setToolTip(QStringLiteral("刷新"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus); // keyboard users move between fields, not icons
    return b;
}

bool openFolder(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // The function reports only that the folder exists; the result of openUrl is not checked.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
}

void centreOnOwnerOnce(QWidget *window, const QShowEvent *event)
{
    QWidget *owner = window->parentWidget();
    // Call this from showEvent. Spontaneous shows, such as restoring a minimised window, are
    // skipped, and once "placed" is set later shows keep the window where it is.
    if (!owner || event->spontaneous() || window->property("placed").toBool())
        return;
    window->setProperty("placed", true);
    // Example: the owner's top-level window is centred at (500,400) and this window's rect is
    // centred at (150,100), so the window moves to (350,300).
    window->move(owner->window()->geometry().center() - window->rect().center());
}

void keepInside(QWidget *window, const QRect &available)
{
    // Before the window manager has framed a window its frame is unknown: allow for a
    // title bar and borders.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    // The margins are the frame's thickness on each side, found from the gap between the client
    // geometry and the frame geometry.
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    if (frame.isNull())
        frame = QMargins(8, 40, 8, 8);
    const QRect room = available.marginsRemoved(frame);
    // The window shrinks to the room but never below its minimum size hint, and that hint is
    // itself capped by the room. Example: with room 984×652, a 1200×500 window becomes 984×500.
    window->resize(window->size().boundedTo(room.size()).expandedTo(window->minimumSizeHint().boundedTo(room.size())));
    QRect placed(inner.topLeft(), window->size());
    if (!window->testAttribute(Qt::WA_Moved))
        placed.moveCenter(room.center()); // not placed yet: the middle of the screen
    // std::max keeps the clamp's upper bound no lower than its lower bound, which std::clamp
    // requires. Example: with room from 8 to 991 and a window 984 wide, the left edge lands at 8.
    placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() - placed.height() + 1)));
    // move() places the frame, so the frame margins are taken off the client position. A window
    // that was never placed is moved even when its position did not change, which sets WA_Moved.
    if (placed.topLeft() != inner.topLeft() || !window->testAttribute(Qt::WA_Moved))
        window->move(placed.topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace lirvane
