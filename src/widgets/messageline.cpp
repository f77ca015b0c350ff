/*
 * A one-second QTimer drives MessageCountdown::tick. Its expiry makes MessageLine show the resting
 * text again, passed through the translate function each time. say() restarts the count before
 * showing its message.
 */
#include "messageline.h"

#include <QTimer>

namespace lirvane {

MessageCountdown::MessageCountdown(QObject *parent, Start start)
    : QObject(parent), m_left(start == Start::Now ? kTicks : 0)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrAutoHideMsg"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MessageCountdown::tick);
    m_timer->start();
}

void MessageCountdown::tick()
{
    // A count of zero (the AtFirstMessage start) never moves. Otherwise the fifth tick after a
    // restart emits expired and reloads kTicks, so the resting text is set again every five ticks.
    if (m_left > 0 && --m_left == 0) {
        m_left = kTicks;
        emit expired();
    }
}

MessageLine::MessageLine(const QString &text, const QString &resting, Translate translate, QWidget *parent,
                         MessageCountdown::Start start)
    : QLabel(text, parent), m_resting(resting), m_translate(std::move(translate))
{
    setObjectName(QStringLiteral("lblMsg"));
    m_countdown = new MessageCountdown(this, start);
    connect(m_countdown, &MessageCountdown::expired, this, [this] { setText(m_translate(m_resting)); });
}

void MessageLine::say(const QString &text)
{
    m_countdown->restart();
    setText(text);
}

} // namespace lirvane
