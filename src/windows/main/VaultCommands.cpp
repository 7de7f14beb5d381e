// The main window's commands on the vault as a whole: its master password, sealing and unsealing.
#include "windows/context/AppContext.h"
#include "windows/main/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QMenu>

// Needs m_fileItems[0] set first: each new item goes just before Exit, so the three keep their
// creation order above it.
void MainWindow::addVaultItems()
{
    // After the menu's own items, before Exit, which stays last.
    QAction* exit = m_fileItems[0];
    const auto item = [&](const char* name, const QString& caption) {
        auto* a = new QAction(caption, m_fileMenu);
        a->setObjectName(QLatin1String(name));
        m_fileMenu->insertAction(exit, a);
        return a;
    };
    m_changePasswordItem = item("mnuFileChangePassword", QStringLiteral("Change Master Password..."));
    m_sealItem = item("mnuFileSeal", QStringLiteral("Seal Vault..."));
    m_unsealItem = item("mnuFileUnseal", QStringLiteral("Unseal Vault..."));
    connect(m_changePasswordItem, &QAction::triggered, this, &MainWindow::masterPasswordChangeRequested);
    // Both items share one signal; its flag is true to seal and false to unseal.
    connect(m_sealItem, &QAction::triggered, this, [this] { emit sealRequested(true); });
    connect(m_unsealItem, &QAction::triggered, this, [this] { emit sealRequested(false); });
    // The file may be sealed or unsealed elsewhere meanwhile: looked at whenever the menu opens.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &MainWindow::updateVaultItems);
    // Sets the first state, since aboutToShow fires only when the menu opens.
    updateVaultItems();
}

// The vault is writable when it gives no read-only reason; the sealed state then enables at most
// one of Seal and Unseal, and neither while read-only.
void MainWindow::updateVaultItems()
{
    const VaultSession& vault = m_ctx.vault;
    const bool writable = vault.readOnlyReason().isEmpty();
    m_changePasswordItem->setEnabled(writable);
    m_sealItem->setEnabled(writable && !vault.sealed());
    m_unsealItem->setEnabled(writable && vault.sealed());
}

// A failure only sets the status line; success counts the files rewritten, singular or plural,
// lists any still under the earlier password, and hands the result to reportSave as a Saved with
// these words.
void MainWindow::reportPasswordChange(const VaultSession::PasswordChanged& changed)
{
    if (!changed.ok) {
        showStatus(QStringLiteral("The master password was not changed (%1)").arg(changed.reason));
        return;
    }
    QString done = QStringLiteral("Master password changed: the data file was saved under the new one.");
    if (changed.rewritten.size() == 1)
        done += QStringLiteral("  1 file beside it was written under the new one too.");
    else if (changed.rewritten.size() > 1)
        done +=
            QStringLiteral("  %1 files beside it were written under the new one too.").arg(changed.rewritten.size());
    if (!changed.left.isEmpty())
        done += QStringLiteral("  Still under the earlier password: %1.")
                    .arg(QDir::toNativeSeparators(changed.left.join(QStringLiteral(", "))));
    reportSave(changed, done);
}

void MainWindow::reportSeal(const VaultSession::Saved& saved, bool sealing)
{
    // Sealing or unsealing changes which item applies, so the items are refreshed first.
    updateVaultItems();
    // Failures and diverted saves go to reportSave with no words of their own, so its boxes and
    // messages apply unchanged.
    if (!saved.ok || !saved.conflictFile.isEmpty())
        return reportSave(saved);
    QString done = sealing ? QStringLiteral("Sealed: only the master password opens the data file now.")
                           : QStringLiteral("Unsealed: the data file is a classic file again.");
    if (!saved.sealedConflictFiles.isEmpty())
        done += QStringLiteral("  The conflict files beside it were sealed too.");
    if (!saved.unsealedConflictFiles.isEmpty())
        done += QStringLiteral("  Conflict files beside it that do not open with this master password were left as "
                               "they were.");
    reportSave(saved, done);
}
