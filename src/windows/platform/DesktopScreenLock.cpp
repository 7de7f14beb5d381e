/*
 * Turns the desktop's lock signals from D-Bus into screenLocked(). The constructor listens on the
 * session bus for ActiveChanged at two paths. On the system bus it asks logind, without waiting,
 * for the session of this process; the reply's object path is then listened to for Lock. If
 * GetSessionByPID fails it tries once more with GetSession and XDG_SESSION_ID.
 */
#include "windows/platform/DesktopScreenLock.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariant>
#include <unistd.h>

namespace {

const char* const kLogin = "org.freedesktop.login1";

} // namespace

DesktopScreenLock::DesktopScreenLock(const QDBusConnection& session, const QDBusConnection& system, QObject* parent)
    : ScreenLockWatch(parent), m_system(system)
{
    if (session.isConnected()) {
        // Screen lockers send it from either path.
        const QString face = QStringLiteral("org.freedesktop.ScreenSaver");
        for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
            QDBusConnection(session).connect(QString(), path, face, QStringLiteral("ActiveChanged"), this,
                                             SLOT(activeChanged(bool)));
    }
    // logind answers for the session of this process; a program started outside one (a service)
    // still knows its session's name from the desktop.
    if (m_system.isConnected())
        askForLoginSession(QStringLiteral("GetSessionByPID"), QVariant::fromValue(uint(getpid())));
}

void DesktopScreenLock::askForLoginSession(const QString& method, const QVariant& argument)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QLatin1String(kLogin), QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"), method);
    ask << argument;
    // The watcher is a child of this object and is deleted by loginSessionFound() once the reply
    // comes.
    auto* call = new QDBusPendingCallWatcher(m_system.asyncCall(ask), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* done) { loginSessionFound(done, method); });
}

void DesktopScreenLock::loginSessionFound(QDBusPendingCallWatcher* call, const QString& method)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        const QString name = qEnvironmentVariable("XDG_SESSION_ID");
        // Only a failed GetSessionByPID is tried again, so there are at most two calls; without
        // XDG_SESSION_ID, or after GetSession fails, there is no Lock signal.
        if (method == QLatin1String("GetSessionByPID") && !name.isEmpty())
            askForLoginSession(QStringLiteral("GetSession"), name);
        return;
    }
    // Listens for Lock on the session object that logind returned.
    m_system.connect(QLatin1String(kLogin), reply.value().path(), QStringLiteral("org.freedesktop.login1.Session"),
                     QStringLiteral("Lock"), this, SLOT(sessionLocked()));
}

void DesktopScreenLock::activeChanged(bool active)
{
    // ActiveChanged(false), the screen unlocking, is ignored.
    if (active)
        emit screenLocked();
}

void DesktopScreenLock::sessionLocked()
{
    emit screenLocked();
}
