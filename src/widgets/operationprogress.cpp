/*
 * Wraps one long operation. The constructor sets the wait cursor and builds a hidden
 * QProgressDialog. callback() hands the core a function that calls step(). step() paces the
 * updates, scales the progress, shows the dialog after the delay and reports cancellation. The
 * destructor restores the cursor if step() has not, then deletes the dialog. The show delay is one
 * value shared by every instance.
 */
#include "operationprogress.h"

#include "translateform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QProgressDialog>

namespace lirvane {

namespace {

int &showDelay()
{
    static int delay = 500;
    return delay;
}

// Repaints and clicks are taken at most this often, however often the core reports.
constexpr qint64 kStepInterval = 30;
constexpr int kScale = 1000;

// A dialog that Esc and the window's close button cancel only where 取消 is offered.
class Dialog : public QProgressDialog
{
public:
    Dialog(const QString &label, const QString &cancel, QWidget *parent, bool cancellable)
        : QProgressDialog(label, cancel, 0, 0, parent), m_cancellable(cancellable)
    {
    }

protected:
    // Esc arrives here: a dialog without 取消 ignores it, and a cancellable one cancels as 取消 would.
    void reject() override
    {
        if (m_cancellable)
            cancel();
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!m_cancellable) {
            event->ignore();
            return;
        }
        QProgressDialog::closeEvent(event);
    }

private:
    bool m_cancellable;
};

} // namespace

void OperationProgress::setShowDelay(int milliseconds)
{
    showDelay() = milliseconds;
}

OperationProgress::OperationProgress(QWidget *owner, const QString &title, const QString &label,
                                     Cancel cancel)
    : m_cancellable(cancel == Cancel::Allowed)
{
    m_dialog = new Dialog(label, QStringLiteral("取消"), owner ? owner->window() : nullptr, m_cancellable);
    m_dialog->setObjectName(QStringLiteral("dlgProgress"));
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // The dialog is shown here, not by its own timer.
    m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
    if (!m_cancellable)
        m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumWidth(360);
    TranslateForm(m_dialog);
    m_dialog->hide();
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_cursor = true;
    m_started.start();
}

OperationProgress::~OperationProgress()
{
    restoreCursor();
    delete m_dialog;
}

void OperationProgress::restoreCursor()
{
    // The flag pairs the restore with the single override set in the constructor, so step() and
    // the destructor may both call this.
    if (m_cursor)
        QApplication::restoreOverrideCursor();
    m_cursor = false;
}

ProgressFn OperationProgress::callback()
{
    return [this](qint64 done, qint64 total) { return step(done, total); };
}

bool OperationProgress::wasCancelled() const
{
    return m_cancellable && m_dialog->wasCanceled();
}

bool OperationProgress::step(qint64 done, qint64 total)
{
    if (wasCancelled())
        return false;
    const bool last = total > 0 && done >= total;
    // Reports within 30 ms of the last handled one are skipped, except the final one, so the bar
    // still reaches its end.
    if (m_lastStep.isValid() && m_lastStep.elapsed() < kStepInterval && !last)
        return true;
    m_lastStep.start();
    if (total > 0) {
        if (m_dialog->maximum() != kScale)
            m_dialog->setRange(0, kScale);
        // The bar counts in thousandths of the total: done 3 of total 4 gives 750. Done is clamped
        // first, so a report past the total shows a full bar.
        m_dialog->setValue(int(std::clamp<qint64>(done, 0, total) * kScale / total));
    } else if (m_dialog->maximum() != 0) {
        m_dialog->setRange(0, 0); // the busy bar: how far is unknown
    }
    if (!m_dialog->isVisible() && m_started.elapsed() >= showDelay()) {
        // The dialog's 取消 wants the ordinary pointer.
        restoreCursor();
        m_dialog->show();
    }
    if (m_dialog->isVisible())
        QCoreApplication::processEvents();
    return !wasCancelled();
}

} // namespace lirvane
