#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

// Input to the program's windows (keys, mouse, wheel, touch, pen), watched for the whole
// application: idle() once none came for the time set, while the watch runs.
class IdleWatch : public QObject {
    Q_OBJECT
public:
    explicit IdleWatch(QObject* parent = nullptr);

    // 0: never idle. The time counts from now.
    void setLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return m_limit; }
    void start();
    void stop();

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void timeUp();

    std::chrono::milliseconds m_limit{0};
    bool m_running = false;
    QElapsedTimer m_sinceInput;
    // Runs out at the earliest moment the limit can be reached; input meanwhile only moves that
    // moment on, so that not every key or mouse move restarts a timer.
    QTimer m_timer;
};
