#pragma once
#include "core/vault/VaultSession.h"

#include <QWidget>

class AppContext;
class QAction;
class QLineEdit;
class QPushButton;
class SkinLabel;

// The entry editor: adds a new entry or changes the one the Edit command picked.
class EntryEditor : public QWidget {
    Q_OBJECT
public:
    explicit EntryEditor(AppContext& ctx);

    void onLoad();
    void save();
    void cancel();
    // Puts a new password, of the generator's defaults, in the password box (Ctrl+G, or the box's
    // menu); undo brings back what the box held.
    void fillNewPassword();

signals:
    // The entry was handed to the vault: where it is, and how it was saved.
    void saved(const VaultSession::Saved& saved);
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPasswordMenu(const QPoint& at);

    AppContext& m_ctx;
    QPushButton* m_cancelButton;
    QPushButton* m_saveButton;
    QLineEdit* m_usernameBox;
    QLineEdit* m_passwordBox;
    QLineEdit* m_websiteBox;
    QAction* m_generateAction;
};
