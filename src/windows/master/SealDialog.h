#pragma once
#include "core/vault/VaultSession.h"

#include <QWidget>

class AppContext;
class QLineEdit;
class QPushButton;
class SkinLabel;

// Seals the vault, or unseals it, as the command line's seal and unseal do, once the master
// password is typed: with what it means for other programs that read the classic file.
class SealDialog : public QWidget {
    Q_OBJECT
public:
    // seal: sealing; else unsealing.
    SealDialog(AppContext& ctx, bool seal);

    void onLoad();
    void confirm();

signals:
    // It was sealed or unsealed and saved, or the save failed (saved says).
    void done(const VaultSession::Saved& saved, bool sealing);
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    const bool m_seal;
    SkinLabel* m_text;
    QLineEdit* m_password;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
