#pragma once
#include "core/platform/ScreenLockWatch.h"

#include <QDBusConnection>

class QDBusPendingCallWatcher;

// The desktop's word that its screen locked: org.freedesktop.ScreenSaver's ActiveChanged(true)
// on the session bus, from whichever program locks the screen, and, where logind runs, its Lock
// signal for the login session this program runs in, on the system bus. A bus that cannot be
// reached is left out.
class DesktopScreenLock final : public ScreenLockWatch {
    Q_OBJECT
public:
    DesktopScreenLock(const QDBusConnection& session, const QDBusConnection& system, QObject* parent = nullptr);

private slots:
    void activeChanged(bool active);
    void sessionLocked();

private:
    void askForLoginSession(const QString& method, const QVariant& argument);
    void loginSessionFound(QDBusPendingCallWatcher* call, const QString& method);

    QDBusConnection m_system;
};
