#include "windows/platform/ClipboardKeeper.h"

#include "core/vault/SecretMemory.h"
#include "windows/platform/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardKeeper::ClipboardKeeper(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardKeeper::clearNow);
}

ClipboardKeeper::~ClipboardKeeper()
{
    forget();
}

void ClipboardKeeper::setClearAfter(int seconds)
{
    m_seconds = seconds;
    // A copy already there keeps the time it was given; with 0 it stays.
    if (m_seconds == 0)
        m_timer.stop();
}

void ClipboardKeeper::copy(const QString& text, bool secret)
{
    forget();
    auto* data = new QMimeData;
    data->setText(text);
    if (secret)
        markAsSecret(data);
    QGuiApplication::clipboard()->setMimeData(data);
    m_text = text;
    m_secret = secret;
    m_holding = true;
    if (m_seconds > 0)
        m_timer.start(m_seconds * 1000);
}

bool ClipboardKeeper::holdsOurCopy() const
{
    if (!m_holding)
        return false;
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    if (!now || !now->hasText() || now->text() != m_text)
        return false;
    // A clipboard manager that serves the text again may leave the mark out: still Keyhaven's. The
    // same text marked as a secret when Keyhaven did not mark it is another program's copy.
    return m_secret || !isMarkedSecret(now);
}

bool ClipboardKeeper::clearNow()
{
    m_timer.stop();
    if (m_seconds == 0) {
        forget();
        return false;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool ours = holdsOurCopy();
    forget();
    if (clipboard->supportsSelection() && clipboard->ownsSelection())
        clipboard->clear(QClipboard::Selection);
    if (!ours)
        return false;
    clipboard->clear(QClipboard::Clipboard);
    emit cleared();
    return true;
}

void ClipboardKeeper::forget()
{
    m_timer.stop();
    m_holding = false;
    m_secret = false;
    // The clipboard's own copy is Qt's; this one is no longer needed.
    if (m_text.isDetached())
        secretmemory::wipe(m_text);
    m_text = QString();
}
