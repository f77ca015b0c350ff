#pragma once

#include <QLabel>
#include <QObject>

#include <functional>

class QTimer;

namespace lirvane {

// The countdown of a message that goes away by itself: a one-second timer (objectName
// "tmrAutoHideMsg"; tests shorten it) counts five ticks from the last restart, then
// expired() is emitted and the count starts over.
class MessageCountdown : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTicks = 5;
    // Now: the count runs from the start. AtFirstMessage: nothing expires before the first
    // restart, so a window's own resting text stays until a message has come and gone.
    enum class Start { Now, AtFirstMessage };

    explicit MessageCountdown(QObject *parent, Start start = Start::Now);

    void restart() { m_left = kTicks; }
    // One tick; the timer calls it every second.
    void tick();

signals:
    void expired();

private:
    QTimer *m_timer = nullptr;
    int m_left = kTicks;
};

// The message line of a list or settings window (objectName "lblMsg"): it says what the
// last action came to and, five ticks later, shows its resting text again.
class MessageLine : public QLabel
{
    Q_OBJECT

public:
    using Translate = std::function<QString(const QString &)>;

    // Shows `text` at first. `resting` is a built-in text, given in the window's language by
    // `translate` each time a message goes.
    MessageLine(const QString &text, const QString &resting, Translate translate, QWidget *parent,
                MessageCountdown::Start start = MessageCountdown::Start::Now);

    // Shows a text already in the window's language for the full five ticks.
    void say(const QString &text);
    void tick() { m_countdown->tick(); }
    MessageCountdown *countdown() const { return m_countdown; }

private:
    MessageCountdown *m_countdown = nullptr;
    QString m_resting;
    Translate m_translate;
};

} // namespace lirvane
