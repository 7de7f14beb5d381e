#pragma once
#include <QObject>

// The desktop session's screen lock: screenLocked() when the screen locks. The desktop's own
// signals reach it from a watch above the core; tests emit it themselves.
class ScreenLockWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void screenLocked();
};
