#include "windows/platform/SecretClipboard.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

void markAsSecret(QMimeData* data)
{
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
        QByteArray(4, '\0'));
#endif
}
