#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

// Every copy Keyhaven makes goes through here, and so does its clearing: when the time set has
// passed since the copy, when the vault locks and when the program ends, each time only while the
// clipboard still holds exactly what Keyhaven put there, never what another program put there
// since. Clearing also releases a selection Keyhaven holds (X11's and Wayland's primary
// selection). A time of 0 leaves a copy until something else replaces it, at the end too.
class ClipboardKeeper : public QObject {
    Q_OBJECT
public:
    explicit ClipboardKeeper(QObject* parent = nullptr);
    ~ClipboardKeeper() override;

    void setClearAfter(int seconds);
    int clearAfter() const { return m_seconds; }
    // Puts the text on the clipboard, marked as a secret when it is one.
    void copy(const QString& text, bool secret);
    // Clears now (the lock, the end) unless the time is 0: whether the clipboard held Keyhaven's
    // copy and was cleared. The copy is forgotten either way.
    bool clearNow();

signals:
    // The clipboard held Keyhaven's copy, and was cleared.
    void cleared();

private:
    bool holdsOurCopy() const;
    void forget();

    QTimer m_timer;
    int m_seconds = 0;
    bool m_holding = false;
    QString m_text;
    bool m_secret = false;
};
