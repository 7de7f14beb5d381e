// Stepping away: the lock, its way back through the gate, and the settings in force for it.
#include "core/platform/MessageBoxes.h"
#include "core/vault/SecretMemory.h"
#include "windows/context/AppContext.h"
#include "windows/editor/EntryEditor.h"
#include "windows/find/FindWindow.h"
#include "windows/gate/PasswordGate.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"
#include "windows/platform/WindowRegistry.h"
#include "windows/run/Program.h"

#include <QApplication>
#include <chrono>
#include <utility>

namespace {

constexpr int kLockTries = 25; // a box that will not close puts the lock off till the next idle time

} // namespace

void Program::applyAwaySettings()
{
    const AwaySettings& away = m_ctx.away;
    m_ctx.clipboard.setClearAfter(away.clipboardSeconds);
    m_idle.setLimit(std::chrono::minutes(away.lockMinutes));
    if (windows.mainWindow)
        windows.mainWindow->setPasswordsHidden(away.hidePasswords);
    if (windows.editor)
        windows.editor->setPasswordHidden(away.hidePasswords);
    if (windows.generator)
        windows.generator->setPasswordHidden(away.hidePasswords);
}

bool Program::atRest() const
{
    // Not inside a save waiting for its key, nor under a box or menu whose window the lock would
    // take away while its command still runs below it.
    return !m_vaultWorking && m_ctx.platform.messages.openBoxes() == 0 && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget();
}

void Program::closeBoxes() const
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget* box = QApplication::activeModalWidget())
        box->close(); // as its Cancel (or its only button) would
}

void Program::lockVault(bool askedByPerson)
{
    if (m_locked || !m_ctx.vault.unlocked())
        return;
    if (atRest())
        return lockNow(askedByPerson);
    m_lockAskedByPerson = m_lockAskedByPerson || askedByPerson;
    if (m_lockRetry.isActive())
        return;
    closeBoxes();
    m_lockTries = 0;
    m_lockRetry.start();
}

void Program::lockAtRest()
{
    const bool askedByPerson = std::exchange(m_lockAskedByPerson, false);
    if (m_locked || !m_ctx.vault.unlocked())
        return;
    if (atRest())
        return lockNow(askedByPerson);
    if (!m_vaultWorking && ++m_lockTries >= kLockTries)
        return m_idle.start();
    m_lockAskedByPerson = askedByPerson;
    closeBoxes();
    m_lockRetry.start();
}

void Program::putLockOff(const QString& why)
{
    if (windows.mainWindow && !why.isEmpty())
        windows.mainWindow->showStatus(why);
    m_idle.start(); // tried again after the next idle time
}

void Program::lockNow(bool askedByPerson)
{
    MessageBoxes& boxes = m_ctx.platform.messages;
    if (windows.editor && windows.editor->hasUnsavedText()) {
        if (!askedByPerson)
            return putLockOff({});
        const auto answer = boxes.show(windows.editor,
                                       QStringLiteral("The entry being edited has changes that were not saved.\n\n"
                                                      "Discard them, and lock?"),
                                       MessageBoxes::Buttons::YesNo, {}, MessageBoxes::Icon::Warning);
        if (answer != MessageBoxes::Answer::Yes || m_locked)
            return;
    }
    unloadWindow(windows.find); // every row shown again: the selected row is the list's
    MainWindow* main = windows.mainWindow;
    const int selected = main ? main->firstSelectedRow() - 1 : -1;
    Result locked = m_ctx.vault.lock(selected);
    if (!locked.ok) {
        // Never locked automatically at the cost of a change; the person may choose to.
        if (!askedByPerson)
            return putLockOff(QStringLiteral("Not locked: the latest change could not be saved to the data file (%1).")
                                  .arg(locked.reason));
        const auto answer = boxes.show(main,
                                       QStringLiteral("The latest change could not be saved to the data file (%1)."
                                                      "\n\nLock anyway, and lose it?")
                                           .arg(locked.reason),
                                       MessageBoxes::Buttons::YesNo, {}, MessageBoxes::Icon::Warning);
        if (answer != MessageBoxes::Answer::Yes || m_locked)
            return;
        locked = m_ctx.vault.lock(selected, true);
        if (!locked.ok)
            return putLockOff(QStringLiteral("Not locked: ") + locked.reason + QLatin1Char('.'));
    }
    m_locked = true;
    m_idle.stop();
    m_lockRetry.stop();
    // Closed without saving: they showed an entry, or a password that may be one.
    unloadWindow(windows.editor);
    unloadWindow(windows.generator);
    secretmemory::wipe(m_ctx.editRequest.entry);
    m_ctx.editRequest = {};
    if (main)
        main->showStatus(QString()); // it may name what was copied
    m_ctx.clipboard.clearNow();
    // The main window closed while the browser stays: nothing to come back to.
    if (!main)
        return;
    main->hide();
    showPasswordGate(false);
}

void Program::returnFromLock(const QString& status)
{
    m_locked = false;
    MainWindow* main = windows.mainWindow;
    main->list().selectRow(m_ctx.vault.resumeAfterLock());
    main->showStatus(status);
    showModeless(main);
    unloadWindow(windows.gate);
    m_idle.start();
    catchUpOnceShown();
}
