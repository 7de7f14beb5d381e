/*
 * Watches all of the application's input with an event filter that only restarts m_sinceInput. The
 * single-shot timer, run out, checks how long it has been quiet and either waits the rest of the
 * limit or emits idle() and stops.
 */
#include "windows/platform/IdleWatch.h"

#include <QCoreApplication>
#include <QEvent>

IdleWatch::IdleWatch(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleWatch::timeUp);
    // Without an application object, no input restarts the count.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_sinceInput.start();
}

void IdleWatch::setLimit(std::chrono::milliseconds limit)
{
    m_limit = limit;
    // Running already: the count starts again from now, under the new limit.
    if (m_running)
        start();
}

void IdleWatch::start()
{
    m_running = true;
    m_sinceInput.restart();
    if (m_limit.count() > 0)
        m_timer.start(m_limit);
    else
        m_timer.stop();
}

void IdleWatch::stop()
{
    m_running = false;
    m_timer.stop();
}

void IdleWatch::timeUp()
{
    if (!m_running || m_limit.count() <= 0)
        return;
    const std::chrono::milliseconds quiet(m_sinceInput.elapsed());
    // Limit 300000 ms, last input 120000 ms ago: the timer is started again for 180000 ms.
    if (quiet < m_limit) {
        m_timer.start(m_limit - quiet);
        return;
    }
    // Stopped, so idle() comes once until start() is called again.
    m_running = false;
    emit idle();
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::InputMethod: m_sinceInput.restart(); break;
    default: break;
    }
    // Events are watched, never taken: each goes on to its widget.
    return QObject::eventFilter(watched, event);
}
