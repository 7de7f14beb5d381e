#pragma once
#include "core/vault/VaultSession.h"

#include <QWidget>

class AppContext;
class QLineEdit;
class QPushButton;
class SkinLabel;

// Changes the master password: the current one, the new one twice. The vault is saved under the
// new one at once; a refusal is said in a box and the dialog stays, for another try.
class ChangeMasterPasswordDialog : public QWidget {
    Q_OBJECT
public:
    explicit ChangeMasterPasswordDialog(AppContext& ctx);

    void onLoad();
    void confirm();

signals:
    // The change was tried: saved under the new password, or not saved (and not changed).
    void changed(const VaultSession::PasswordChanged& result);
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Says why, and clears the boxes to be typed again, the first of them focused.
    void refuse(const QString& why, bool currentAgain);

    AppContext& m_ctx;
    SkinLabel* m_text;
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
