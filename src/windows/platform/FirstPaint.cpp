#include "windows/platform/FirstPaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Watches for the first paint; runs its work once, from the event loop, and goes.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, int latestMs, std::function<void()> then)
        : QObject(widget), m_then(std::move(then))
    {
        widget->installEventFilter(this);
        m_latest.setSingleShot(true);
        connect(&m_latest, &QTimer::timeout, this, &FirstPaintWatch::fire);
        m_latest.start(latestMs);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the paint has gone to the screen, not in its middle.
        if (event->type() == QEvent::Paint)
            m_latest.start(0);
        return QObject::eventFilter(watched, event);
    }

private:
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        parent()->removeEventFilter(this);
        const std::function<void()> then = std::move(m_then);
        deleteLater();
        then();
    }

    std::function<void()> m_then;
    QTimer m_latest;
    bool m_fired = false;
};

} // namespace

void afterFirstPaint(QWidget* widget, int latestMs, std::function<void()> then)
{
    new FirstPaintWatch(widget, latestMs, std::move(then));
}
