#pragma once
#include "core/vault/VaultSession.h"

#include <QWidget>
#include <optional>

class AppContext;
class QEventLoop;
class QLineEdit;
class QPushButton;
class SkinLabel;

// Asks for the earlier master password of this vault, for a copy beside the data file that is
// still under it; the answer goes back at once, while the dialog waits in front of the others.
class EarlierPasswordDialog : public QWidget {
    Q_OBJECT
public:
    explicit EarlierPasswordDialog(AppContext& ctx);

    void onLoad();
    // Shows the question for this copy and waits for OK (the password typed) or Cancel (none).
    std::optional<QString> ask(const VaultSession::EarlierPasswordQuestion& question);
    // Shows the question without waiting for it.
    void showQuestion(const VaultSession::EarlierPasswordQuestion& question);
    void confirm();
    void cancel();

signals:
    void answered();
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    SkinLabel* m_text;
    QLineEdit* m_password;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    std::optional<QString> m_answer;
};
