/*
 * Marks clipboard data as a secret with KDE's password manager hint, plus a Windows clipboard
 * format on Windows, and reads that hint back.
 */
#include "windows/platform/SecretClipboard.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

namespace {

QString secretHint()
{
    return QStringLiteral("x-kde-passwordManagerHint");
}

} // namespace

void markAsSecret(QMimeData* data)
{
    data->setData(secretHint(), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
        QByteArray(4, '\0'));
#endif
}

bool isMarkedSecret(const QMimeData* data)
{
    // Only the hint is read, and only with that exact value.
    return data && data->data(secretHint()) == QByteArrayLiteral("secret");
}
