/*
 * Asks for the current master password and a new one typed twice, has the vault change it, and
 * reports the outcome. A mismatch or a vault refusal keeps the dialog open through refuse; any
 * other result shows a box when needed, emits changed with the result and closes. Closing, by
 * Cancel or after a change, emits unloaded.
 */
#include "windows/master/ChangeMasterPasswordDialog.h"

#include "core/platform/MessageBoxes.h"
#include "windows/context/AppContext.h"
#include "windows/master/PasswordForm.h"
#include "windows/platform/Fonts.h"
#include "windows/skin/SkinLabel.h"

#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

ChangeMasterPasswordDialog::ChangeMasterPasswordDialog(AppContext& ctx)
    : QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ChangeMasterPasswordDialog"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    // Application-modal, so no other window takes input while it is open.
    setWindowModality(Qt::ApplicationModal);
    setFont(verdana());

    // Created in tab order.
    PasswordForm form(this);
    m_text = form.addText("lblExplain");
    m_current = form.addPasswordBox("txtCurrent", QStringLiteral("Current master password"));
    m_new = form.addPasswordBox("txtNew", QStringLiteral("New master password"));
    m_confirm = form.addPasswordBox("txtConfirm", QStringLiteral("Confirm new master password"));
    form.addButtons();
    m_okButton = form.okButton();
    m_cancelButton = form.cancelButton();

    connect(m_okButton, &QPushButton::clicked, this, &ChangeMasterPasswordDialog::confirm);
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::close);
}

void ChangeMasterPasswordDialog::onLoad()
{
    setWindowTitle(QStringLiteral("Change Master Password"));
    m_text->setText(QStringLiteral("%1 saves the vault under the new master password at once, and the conflict files "
                                   "beside it too: the current password then opens nothing that %1 keeps.")
                        .arg(m_ctx.identity.productName));
    keepOnTop(this);
    m_current->setFocus();
}

// The new and confirm boxes are always cleared, the current one only when currentAgain; focus goes
// to the first box cleared.
void ChangeMasterPasswordDialog::refuse(const QString& why, bool currentAgain)
{
    sayOnTop(m_ctx.platform.messages, this, why);
    if (currentAgain)
        m_current->clear();
    m_new->clear();
    m_confirm->clear();
    (currentAgain ? m_current : m_new)->setFocus();
}

void ChangeMasterPasswordDialog::confirm()
{
    // Checked before the vault is asked, so a mismatch never reaches a save and the current
    // password is kept.
    if (m_new->text() != m_confirm->text())
        return refuse(QStringLiteral("The new master password and its confirmation do not match.  Please try again."),
                      false);
    const VaultSession::PasswordChanged result = m_ctx.vault.changeMasterPassword(m_current->text(), m_new->text());
    // The current password is cleared only when it is not the master password, so a refusal about
    // the new one keeps it.
    if (!result.refused.isEmpty())
        return refuse(result.refused, !m_ctx.vault.isMasterPassword(m_current->text()));
    // Not saved: the box names the data file and the reason, and where the list went when it was
    // saved beside it.
    if (!result.ok) {
        QString text = QStringLiteral("The master password was not changed: the vault could not be saved.\n\n%1\n\n%2")
                           .arg(QDir::toNativeSeparators(m_ctx.vault.path()), result.reason);
        if (!result.conflictFile.isEmpty())
            text += QStringLiteral("\n\nThe list was saved to this file beside it, under the current master password:"
                                   "\n\n%1")
                        .arg(QDir::toNativeSeparators(result.conflictFile));
        sayOnTop(m_ctx.platform.messages, this, text, MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
    } else if (!result.left.isEmpty()) {
        // Changed, but these files beside the vault still open with the earlier password; they are
        // listed one per line.
        QStringList files;
        for (const QString& file : result.left)
            files.append(QDir::toNativeSeparators(file));
        sayOnTop(
            m_ctx.platform.messages, this,
            QStringLiteral("The master password was changed, but these files beside the vault could not be written "
                           "anew, and the earlier password still opens them:\n\n%1\n\nDelete them once you no "
                           "longer need them.")
                .arg(files.join(QLatin1Char('\n'))),
            MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
    }
    // Emitted for success and save failure alike, never for refusals, which return earlier; close
    // then emits unloaded through closeEvent.
    emit changed(result);
    close();
}

void ChangeMasterPasswordDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit unloaded();
}
