/*
 * Checks the master password, then seals or unseals the vault, the direction fixed at
 * construction. onLoad() sets the title and explaining text for that direction and keeps the
 * dialog on top. confirm() refuses a wrong password and stays open; with the right one it changes
 * the vault only if it is not in that state already, emits done with the result and closes. Either
 * way out goes through closeEvent(), which emits unloaded.
 */
#include "windows/master/SealDialog.h"

#include "core/platform/MessageBoxes.h"
#include "windows/context/AppContext.h"
#include "windows/master/PasswordForm.h"
#include "windows/platform/Fonts.h"
#include "windows/skin/SkinLabel.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

SealDialog::SealDialog(AppContext& ctx, bool seal)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx), m_seal(seal)
{
    setObjectName(QStringLiteral("SealDialog"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setWindowModality(Qt::ApplicationModal);
    setFont(verdana());

    // Created in tab order.
    PasswordForm form(this);
    m_text = form.addText("lblExplain");
    m_password = form.addPasswordBox("txtMaster", QStringLiteral("Master password"));
    form.addButtons();
    m_okButton = form.okButton();
    m_cancelButton = form.cancelButton();

    connect(m_okButton, &QPushButton::clicked, this, &SealDialog::confirm);
    // Cancel closes without done: only unloaded is emitted.
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);
}

void SealDialog::onLoad()
{
    const QString& product = m_ctx.identity.productName;
    if (m_seal) {
        setWindowTitle(QStringLiteral("Seal Vault"));
        m_text->setText(
            QStringLiteral(
                "Sealing encrypts the whole data file under a key made from the master password: only the master "
                "password opens it from then on. Other programs that read the classic data file, and copies of %1 "
                "from before the sealed file, can no longer read it. The conflict files beside it are sealed too.")
                .arg(product));
    } else {
        setWindowTitle(QStringLiteral("Unseal Vault"));
        m_text->setText(QStringLiteral(
            "Unsealing turns the data file back into the classic file, which other programs that read the "
            "classic file can read again. Its scrambling only keeps the text from being read at a glance: "
            "anyone who gets the file can read every password in it, without the master password."));
    }
    keepOnTop(this);
    m_password->setFocus();
}

void SealDialog::confirm()
{
    // A wrong password is said over the dialog, the box emptied and focused again; nothing
    // changes.
    if (!m_ctx.vault.isMasterPassword(m_password->text())) {
        sayOnTop(m_ctx.platform.messages, this, QStringLiteral("Sorry, the password you entered was not correct."),
                 MessageBoxes::Buttons::Ok, QStringLiteral("Incorrect Password"));
        m_password->clear();
        m_password->setFocus();
        return;
    }
    // Emptied before the save, on the right password as on a wrong one.
    m_password->clear();
    // Sealed or unsealed elsewhere meanwhile: nothing is left to do.
    const VaultSession::Saved saved =
        m_ctx.vault.sealed() == m_seal ? VaultSession::Saved{} : m_ctx.vault.setSealed(m_seal);
    emit done(saved, m_seal);
    // Closed after done, so unloaded always follows it.
    close();
}

void SealDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit unloaded();
}
