#pragma once

#include "progress.h"

#include <QElapsedTimer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace lirvane {

// The feedback of one long operation of a window. The busy cursor shows at once; once the
// operation has taken half a second a progress dialog, modal to the window, names it and
// shows how far it is, with 取消 where stopping is safe. Quick operations never flash a
// dialog. The dialog lets the window repaint while the core works, so an operation that
// runs statements must read through a connection of its own (ProgressConnection) or ask
// between statements, never inside one of the program's connection.
class OperationProgress
{
public:
    enum class Cancel { Allowed, NotAllowed };

    // `title` and `label` are the built-in (Chinese) texts; the language file translates them.
    OperationProgress(QWidget *owner, const QString &title, const QString &label,
                      Cancel cancel = Cancel::Allowed);
    ~OperationProgress();
    OperationProgress(const OperationProgress &) = delete;
    OperationProgress &operator=(const OperationProgress &) = delete;

    // What the core operation is handed. False once 取消 was pressed.
    ProgressFn callback();
    bool wasCancelled() const;

    // The dialog, also before it shows (tests find it by its objectName "dlgProgress").
    QProgressDialog *dialog() const { return m_dialog; }
    // How long an operation runs before the dialog shows; tests set 0.
    static void setShowDelay(int milliseconds);

private:
    bool step(qint64 done, qint64 total);
    void restoreCursor();

    QProgressDialog *m_dialog = nullptr;
    QElapsedTimer m_started;
    QElapsedTimer m_lastStep;
    bool m_cancellable = true;
    bool m_cursor = false;
};

} // namespace lirvane
