#pragma once
#include "core/vault/VaultSession.h"

#include <QWidget>

class AppContext;
class QAction;
class QCheckBox;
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
    // The password box shows dots, and a check box beside the buttons shows the password on request.
    void setPasswordHidden(bool hidden);
    // Whether the boxes hold other text than they opened with.
    bool hasUnsavedText() const;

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
    QCheckBox* m_showPassword;
    QAction* m_generateAction;
    Entry m_opened; // what the boxes held when the editor opened
};
