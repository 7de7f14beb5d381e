/*
 * Program wires the vault session, its lock file, the clipboard keeper and the idle and
 * screen-lock watches to the windows it creates, and steps the person from one window to the next.
 * Start-up runs from the splash's handOver to loadMainWindow, openVault, the password gate, then
 * showUnlockedVault or createMasterPassword, then finishStartup, and after the first paint
 * catchUpWithOtherMachines, which merges copies, starts watching and emits caughtUp. Each window
 * sits in a QPointer slot of windows: load hooks its unloaded signal to forget the slot and skins
 * it. m_locked decides whether an unlock returns from a lock or finishes start-up, and the exits
 * shown here go through endRun.
 */
#include "windows/run/Program.h"

#include "core/platform/MessageBoxes.h"
#include "core/platform/ProgramEnd.h"
#include "core/platform/ScreenLockWatch.h"
#include "core/platform/SettingsStore.h"
#include "core/vault/VaultLock.h"
#include "core/vault/VaultStorage.h"
#include "windows/context/AppContext.h"
#include "windows/editor/EntryEditor.h"
#include "windows/find/FindWindow.h"
#include "windows/gate/PasswordGate.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/info/AboutWindow.h"
#include "windows/info/HelpWindow.h"
#include "windows/info/SplashWindow.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"
#include "windows/master/ChangeMasterPasswordDialog.h"
#include "windows/master/EarlierPasswordDialog.h"
#include "windows/master/SealDialog.h"
#include "windows/platform/FirstPaint.h"
#include "windows/platform/WindowRegistry.h"
#include "windows/settings/SettingsDialog.h"
#include "windows/skin/Skinning.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

namespace {

// The list of a window kept from view is not painted: the copies are merged after this anyway.
constexpr int kCatchUpAtTheLatestMs = 250;

// Builds the suffix appended to a load status, so its leading "; " expects to follow an entry
// count: 3 gives "; 3 damaged lines had missing fields, which were left empty". Callers only pass
// a count above zero.
QString damagedLinesText(int damaged)
{
    return damaged == 1 ? QStringLiteral("; 1 damaged line had missing fields, which were left empty")
                        : QStringLiteral("; %1 damaged lines had missing fields, which were left empty").arg(damaged);
}

} // namespace

// These connections are made once, for the whole run. The handlers check windows.mainWindow first
// because a vault or clipboard signal can arrive before the main window is loaded or after it has
// closed while the browser stays open.
Program::Program(AppContext& ctx) : m_ctx(ctx)
{
    // Every save puts a new file in place: the lock holds it too.
    connect(&ctx.vault, &VaultSession::fileReplaced, this, [this] { m_lock.followReplacement(); });
    // A key being derived for a sealed file: the windows paint on, and say that they are busy.
    connect(&ctx.vault, &VaultSession::working, this, [this](bool busy) {
        // atRest reads this flag, so a lock that is asked for during the work waits on m_lockRetry
        // instead of taking the windows away in the middle of it. The override cursor is a stack:
        // each busy true pushes one cursor and each false pops one.
        m_vaultWorking = busy;
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
    connect(&ctx.vault, &VaultSession::reloaded, this, [this](int entries) {
        if (windows.mainWindow)
            windows.mainWindow->showStatus(
                QStringLiteral("The data file was changed elsewhere: the list was reloaded (%1 entries)").arg(entries));
    });
    // Trimmed because the text stands alone here, while catchUpWithOtherMachines appends the same
    // text to an existing status.
    connect(&ctx.vault, &VaultSession::copiesMerged, this, [this](const VaultSession::CopiesMerged& copies) {
        if (windows.mainWindow)
            windows.mainWindow->showStatus(windows.mainWindow->copiesText(copies).trimmed());
    });
    // Saved is taken by value, so clearing cutShort changes only what reportSave sees, not the
    // sender's copy.
    connect(&ctx.vault, &VaultSession::cutShortFileMerged, this, [this](VaultSession::Saved saved) {
        if (!windows.mainWindow)
            return;
        saved.cutShort = false; // said here in its own words
        windows.mainWindow->reportSave(
            saved, QStringLiteral("The data file was changed elsewhere and looks cut short: "
                                  "nothing was deleted because of it, and the whole list was saved."));
    });
    // A copy from another machine that would take away most of the list is merged only when the
    // person says so.
    ctx.vault.setDeletionCheck([this](const QString& copy, int deleted, int entries) {
        // The callback's result is the merge decision: only a Yes answer lets the copy delete
        // entries, and any other answer keeps the copy beside the file. The box's parent may be
        // null if the main window is gone.
        return m_ctx.platform.messages.show(
                   windows.mainWindow,
                   QStringLiteral("A copy of the data file that a sync tool left beside it would delete %1 of the %2 "
                                  "entries:\n\n%3\n\nMerge it, and delete them? If not, it is left where it is.")
                       .arg(QString::number(deleted), QString::number(entries), QDir::toNativeSeparators(copy)),
                   MessageBoxes::Buttons::YesNo, {}, MessageBoxes::Icon::Warning) == MessageBoxes::Answer::Yes;
    });
    // Away from the keyboard: nothing left behind.
    connect(&ctx.clipboard, &ClipboardKeeper::cleared, this, [this] {
        if (windows.mainWindow)
            windows.mainWindow->showStatus(QStringLiteral("Clipboard cleared."));
    });
    // Both the screen lock and the idle watch pass false, so lockNow puts the lock off instead of
    // asking about unsaved text or a change that cannot be saved.
    connect(&ctx.platform.screenLock, &ScreenLockWatch::screenLocked, this, [this] { lockVault(false); });
    connect(&m_idle, &IdleWatch::idle, this, [this] { lockVault(false); });
    // Single-shot at 200 ms: lockAtRest restarts the timer after each try that fails, so it checks
    // every 200 ms until the program is at rest or the try limit is reached.
    m_lockRetry.setSingleShot(true);
    m_lockRetry.setInterval(200);
    connect(&m_lockRetry, &QTimer::timeout, this, &Program::lockAtRest);
    // A copy from another machine under an earlier master password is merged once the person gives it.
    ctx.vault.setEarlierPasswordAsk(
        [this](const VaultSession::EarlierPasswordQuestion& question) { return askEarlierPassword(question); });
    connect(&ctx.vault, &VaultSession::notReloaded, this, [this](const QString& reason) {
        if (windows.mainWindow)
            windows.mainWindow->showStatus(
                QStringLiteral("The data file was changed elsewhere, and %1: it was not reloaded, and it will not "
                               "be written over")
                    .arg(reason));
    });
}

// Wraps loadWindow with two steps that every window gets: the unloaded hook and the skin. W must
// declare an unloaded signal. The slot is captured by reference, which is safe because it is a
// member of windows and lives as long as this Program.
template <class W, class Make>
W* Program::load(QPointer<W>& slot, Make make)
{
    return loadWindow(
        slot,
        [&] {
            // A maker may return nullptr, as the browser's maker does when the browser cannot
            // start; in that case no connection is made.
            W* made = make();
            // A window closed by the user counts as unloaded at once, before its deferred deletion.
            if (made)
                connect(made, &W::unloaded, this, [&slot, made] { forgetWindow(slot, made); });
            return made;
        },
        [this](W* window) {
            // Every window is skinned as it loads, so its load step already shows the skin.
            if (m_ctx.skinningEnabled)
                skinWindow(m_ctx.skinEngine, m_ctx.skinPath, window);
        });
}

// Has three outcomes. The lock is taken, which returns true. The lock is refused but read-only use
// is safe, which records the read-only reason and returns true. Otherwise the problem is explained
// and the run ends, which returns false.
bool Program::claimVault()
{
    VaultLock& lock = m_lock;
    const QString path = m_ctx.vault.path();
    if (lock.tryAcquire(path))
        return true;
    // The read-only reason is picked by the kind of refusal; only the lock-file case names the
    // lock file's path.
    if (lock.readOnlyIsSafe()) {
        m_ctx.vault.setReadOnly(
            lock.refusal() == VaultLock::Refusal::ReadOnlyFolder
                ? QStringLiteral("The data file's folder cannot be written, so the file was opened read-only.")
                : QStringLiteral("The data file's lock file belongs to another user, so the file was opened "
                                 "read-only: %1")
                      .arg(QDir::toNativeSeparators(lock.path())));
        return true;
    }
    // cleanPath comes first, so the path shown has no doubled separators or dot segments, and then
    // it is given native separators.
    const QString shownPath = QDir::toNativeSeparators(QDir::cleanPath(path));
    const QString& product = m_ctx.version.productName;
    // heldByOther separates a running copy that already holds the file from a lock file that could
    // not be created; only the second message names the lock file.
    const QString text =
        lock.heldByOther()
            ? QStringLiteral("%1 is already running with this data file:\n\n%2\n\n"
                             "Only one copy at a time may use it, so that neither overwrites "
                             "the other's changes. This copy will now close.")
                  .arg(product, shownPath)
            : QStringLiteral("%1 cannot make sure that it is the only copy using this data file:\n\n%2\n\n"
                             "Its lock file cannot be created:\n\n%3\n\n"
                             "This copy will now close, so that no two copies can overwrite each other's changes.")
                  .arg(product, shownPath, QDir::toNativeSeparators(lock.path()));
    m_ctx.platform.messages.show(nullptr, text, MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
    // Passes false, so the skin service is not stopped on this way out.
    endRun(false);
    return false;
}

void Program::start()
{
    SplashWindow* splash = load(windows.splash, [&] { return new SplashWindow(m_ctx); });
    // Skinning starts in the splash window's load, so it is skinned right after it.
    if (m_ctx.skinningEnabled)
        skinWindow(m_ctx.skinEngine, m_ctx.skinPath, splash);
    // The splash is only hidden here. It stays in windows.splash until mainWindowUnloaded calls
    // allowClose and unloads it.
    connect(splash, &SplashWindow::handOver, this, [this, splash] {
        loadMainWindow();
        showModeless(windows.mainWindow);
        splash->hide();
    });
    showModeless(splash);
}

// The guard makes a second call do nothing. The away settings are read and applied before the main
// window exists, so at that point applyAwaySettings only sets the clipboard delay and the idle
// limit. The main window's signals are wired inside the maker, before its load step runs.
// openVault runs only if the window was made.
void Program::loadMainWindow()
{
    if (windows.mainWindow)
        return;
    m_ctx.away = AwaySettings::read(m_ctx.platform.settings, m_ctx.version.productName);
    applyAwaySettings();
    MainWindow* main = load(windows.mainWindow, [&] {
        auto* made = new MainWindow(m_ctx);
        connect(made, &MainWindow::editorRequested, this, &Program::openEditor);
        connect(made, &MainWindow::websiteRequested, this, &Program::openBrowserWindow);
        connect(made, &MainWindow::helpRequested, this, &Program::openHelpWindow);
        connect(made, &MainWindow::aboutRequested, this, &Program::openAboutWindow);
        connect(made, &MainWindow::generatorRequested, this, &Program::openGenerator);
        connect(made, &MainWindow::findRequested, this, &Program::openFindWindow);
        // A lock from the main window passes true, so unsaved text and a failed save are asked
        // about rather than putting the lock off.
        connect(made, &MainWindow::lockRequested, this, [this] { lockVault(true); });
        connect(made, &MainWindow::settingsRequested, this, &Program::openSettings);
        connect(made, &MainWindow::masterPasswordChangeRequested, this, &Program::openMasterPasswordChange);
        connect(made, &MainWindow::sealRequested, this, &Program::openSealDialog);
        connect(made, &MainWindow::unloaded, this, &Program::mainWindowUnloaded);
        return made;
    });
    if (main)
        openVault();
}

// What is a past participle that completes "cannot be %1", either "read" or "created". Nothing is
// written, and the skin service is not stopped.
void Program::reportUnreadable(const QString& reason, const QString& what)
{
    m_ctx.platform.messages.show(windows.mainWindow,
                                 QStringLiteral("The data file cannot be %1:\n\n%2\n\n%3\n\n"
                                                "Nothing was changed. The program will now close.")
                                     .arg(what, QDir::toNativeSeparators(m_ctx.vault.path()), reason),
                                 MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Critical);
    endRun(false);
}

// If the file cannot still be arriving, this returns true without asking. Otherwise each Retry
// checks the path again, and the loop ends with true once the file has arrived. Cancel leads to a
// Yes/No question about creating an empty file, and only Yes returns true.
bool Program::vaultIsToBeMade()
{
    const QString file = QDir::toNativeSeparators(m_ctx.vault.path());
    while (vaultstorage::mayStillArrive(m_ctx.vault.path())) {
        const MessageBoxes::Answer wait = m_ctx.platform.messages.show(
            windows.mainWindow,
            QStringLiteral("There is no data file here yet:\n\n%1\n\nThis folder is synced by Syncthing, so the data "
                           "file may still be on its way from another machine. Wait until it has arrived, then click "
                           "Retry. Click Cancel if there is none to wait for.")
                .arg(file),
            MessageBoxes::Buttons::RetryCancel, {}, MessageBoxes::Icon::Information);
        if (wait == MessageBoxes::Answer::Retry)
            continue; // looked at again
        // Reached on any answer other than Retry.
        return m_ctx.platform.messages.show(
                   windows.mainWindow,
                   QStringLiteral("Create a new, empty data file here, with a new master password?\n\n%1\n\nClick No "
                                  "to close %2 without creating anything.")
                       .arg(file, m_ctx.version.productName),
                   MessageBoxes::Buttons::YesNo, {}, MessageBoxes::Icon::Warning) == MessageBoxes::Answer::Yes;
    }
    return true;
}

void Program::openVault()
{
    // A vault that may still be arriving is never made anew unasked.
    if (!vaultIsToBeMade())
        return endRun(false);
    // A failed open names the step that failed: "created" when the file was being made and "read"
    // otherwise.
    const VaultSession::Opened opened = m_ctx.vault.open();
    if (!opened.ok)
        return reportUnreadable(opened.reason, opened.creating ? QStringLiteral("created") : QStringLiteral("read"));
    // A file that needs a new password opens the gate in create mode; otherwise the gate asks for
    // the existing master password.
    showPasswordGate(m_ctx.vault.needsNewPassword());
}

void Program::showPasswordGate(bool createMode)
{
    showModeless(load(windows.gate, [&] {
        auto* gate = new PasswordGate(m_ctx, createMode);
        connect(gate, &PasswordGate::hideMainWindow, this, [this] {
            if (windows.mainWindow)
                windows.mainWindow->hide();
        });
        // Unlocking after a lock also arrives here, and showUnlockedVault uses m_locked to tell
        // the two cases apart.
        connect(gate, &PasswordGate::unlocked, this, &Program::showUnlockedVault);
        connect(gate, &PasswordGate::damaged, this,
                [this](const QString& reason) { reportUnreadable(reason, QStringLiteral("read")); });
        connect(gate, &PasswordGate::passwordChosen, this, &Program::createMasterPassword);
        // Giving up ends the run without stopping the skin service.
        connect(gate, &PasswordGate::gaveUp, this, [this] { endRun(false); });
        return gate;
    }));
}

// The status is built in steps. For 12 entries with 2 damaged lines on a read-only file it reads
// "Loaded 12 entries; 2 damaged lines had missing fields, which were left empty", then two spaces
// and the read-only reason.
void Program::showUnlockedVault(const VaultSession::Loaded& loaded)
{
    QString status = QStringLiteral("Loaded ") + QString::number(loaded.entries) + QStringLiteral(" entries");
    if (loaded.damagedLines > 0)
        status += damagedLinesText(loaded.damagedLines);
    if (!m_ctx.vault.readOnlyReason().isEmpty())
        status += QStringLiteral("  ") + m_ctx.vault.readOnlyReason();
    // When the vault was locked, the same report returns to the list instead of repeating
    // start-up.
    if (m_locked)
        return returnFromLock(status);
    windows.mainWindow->showStatus(status);
    finishStartup();
}

bool Program::createMasterPassword(const QString& password)
{
    // The gate is unloaded, and the pending events run, so the gate is gone from the screen while
    // createPassword runs.
    unloadWindow(windows.gate);
    QCoreApplication::processEvents();
    MainWindow* mainWindow = windows.mainWindow;
    const VaultSession::Created created = m_ctx.vault.createPassword(password);
    if (created.ok) {
        // Counts the entries already in the file: 0 adds nothing, 1 uses the singular, and 5 adds
        // "; the 5 entries already in the data file were kept".
        const int kept = created.loaded.entries;
        QString status = QStringLiteral("Password created successfully");
        if (kept == 1)
            status += QStringLiteral("; the entry already in the data file was kept");
        else if (kept > 1)
            status += QStringLiteral("; the %1 entries already in the data file were kept").arg(kept);
        if (created.loaded.damagedLines > 0)
            status += damagedLinesText(created.loaded.damagedLines);
        mainWindow->showStatus(status);
    } else {
        // A failure is shown in a box and also in the status bar. Start-up still finishes, so the
        // list is shown, and the return value tells whether the password was saved.
        mainWindow->reportSaveFailure(created.reason, QStringLiteral("The new master password"));
        mainWindow->showStatus(QStringLiteral("Save failed: the master password was not saved (") + created.reason +
                               QLatin1Char(')'));
    }
    finishStartup();
    return created.ok;
}

void Program::finishStartup()
{
    windows.mainWindow->updateVaultItems();
    windows.mainWindow->show();
    // The default "1" opens Help when the setting has never been written; any stored value other
    // than "1" skips it.
    const QString showHelp = m_ctx.platform.settings.read(m_ctx.version.productName, QStringLiteral("Settings"),
                                                          QStringLiteral("showHelp"), QStringLiteral("1"));
    if (showHelp == QLatin1String("1"))
        openHelpWindow();
    unloadWindow(windows.gate);
    // Idle timing starts only now, so no idle lock can come during start-up.
    m_idle.start();
    // What another machine's sync left beside the file, and this machine's record of the vault,
    // once the list is shown: neither stands between the password and the list.
    catchUpOnceShown();
}

void Program::catchUpOnceShown()
{
    // The catch-up runs once the list's viewport has painted, or after 250 ms if it has not
    // painted by then.
    afterFirstPaint(windows.mainWindow->list().viewport(), kCatchUpAtTheLatestMs,
                    [this] { catchUpWithOtherMachines(); });
}

void Program::catchUpWithOtherMachines()
{
    // The vault may have been locked, or the main window closed, between scheduling this call and
    // running it.
    if (!windows.mainWindow || m_locked)
        return;
    // Conflict copies may be written into the file only when no read-only reason is set.
    const VaultSession::CopiesMerged copies = m_ctx.vault.mergeConflictCopies(m_ctx.vault.readOnlyReason().isEmpty());
    QString status = windows.mainWindow->statusText();
    // The current status is kept unless the file itself changed, in which case a reload message
    // with the new entry count replaces it. The status is rewritten only when there is something
    // to say.
    if (copies.fileChanged)
        status = QStringLiteral("The data file was changed elsewhere: the list was reloaded (%1 entries)")
                     .arg(m_ctx.vault.entries().count());
    const QString said = windows.mainWindow->copiesText(copies);
    if (copies.fileChanged || !said.isEmpty())
        windows.mainWindow->showStatus(status + said);
    m_ctx.vault.watch();
    // Emitted after every catch-up that runs past the guard, including the one after each return
    // from a lock.
    emit caughtUp();
}

void Program::openEditor()
{
    showModeless(load(windows.editor, [&] {
        auto* editor = new EntryEditor(m_ctx);
        connect(editor, &EntryEditor::saved, this, [this](const VaultSession::Saved& saved) {
            if (windows.mainWindow)
                windows.mainWindow->entrySaved(saved);
        });
        return editor;
    }));
}

void Program::openHelpWindow()
{
    showModeless(load(windows.help, [&] { return new HelpWindow(m_ctx); }));
}

void Program::openAboutWindow()
{
    showModeless(load(windows.about, [&] { return new AboutWindow(m_ctx); }));
}

void Program::openFindWindow()
{
    // An open find window only gets focus back; it is not shown again.
    if (windows.find)
        return windows.find->focusBox();
    showModeless(load(windows.find, [&] {
        auto* find = new FindWindow;
        connect(find, &FindWindow::searched, this, [this](const QString& text) {
            if (windows.mainWindow)
                windows.mainWindow->showMatching(text);
        });
        // When the find window closes after a search, the list's filter is cleared. An empty
        // search never filtered the list, so it needs no clearing.
        connect(find, &FindWindow::unloaded, this, [this, find] {
            if (windows.mainWindow && !find->text().isEmpty())
                windows.mainWindow->showMatching(QString());
        });
        return find;
    }));
}

void Program::openGenerator()
{
    showModeless(load(windows.generator, [&] {
        auto* generator = new PasswordGeneratorDialog(m_ctx);
        connect(generator, &PasswordGeneratorDialog::copied, this, [this] {
            if (windows.mainWindow)
                windows.mainWindow->showStatus(QStringLiteral("Copied the generated password"));
        });
        return generator;
    }));
}

void Program::openSettings()
{
    showModeless(load(windows.settings, [&] {
        auto* dialog = new SettingsDialog(m_ctx);
        // The chosen settings are kept in the context, written to the settings store, and put in
        // force at once for the clipboard, the idle limit and any open window that hides
        // passwords.
        connect(dialog, &SettingsDialog::chosen, this, [this](const AwaySettings& chosen) {
            m_ctx.away = chosen;
            chosen.write(m_ctx.platform.settings, m_ctx.version.productName);
            applyAwaySettings();
        });
        return dialog;
    }));
}

void Program::openMasterPasswordChange()
{
    showModeless(load(windows.masterPassword, [&] {
        auto* dialog = new ChangeMasterPasswordDialog(m_ctx);
        connect(dialog, &ChangeMasterPasswordDialog::changed, this,
                [this](const VaultSession::PasswordChanged& changed) {
                    if (windows.mainWindow)
                        windows.mainWindow->reportPasswordChange(changed);
                });
        return dialog;
    }));
}

void Program::openSealDialog(bool sealing)
{
    // The direction is fixed when the dialog is built, so a new request replaces the old dialog
    // instead of reusing it.
    unloadWindow(windows.seal); // one for the other
    showModeless(load(windows.seal, [&] {
        auto* dialog = new SealDialog(m_ctx, sealing);
        connect(dialog, &SealDialog::done, this, [this](const VaultSession::Saved& saved, bool sealed) {
            if (windows.mainWindow)
                windows.mainWindow->reportSeal(saved, sealed);
        });
        return dialog;
    }));
}

EarlierPasswordDialog* Program::loadEarlierPasswordDialog()
{
    return load(windows.earlierPassword, [&] { return new EarlierPasswordDialog(m_ctx); });
}

// Returns nullopt when the dialog cannot be loaded. Otherwise the dialog's answer is returned and
// the dialog is unloaded, so each question gets a freshly loaded dialog.
std::optional<QString> Program::askEarlierPassword(const VaultSession::EarlierPasswordQuestion& question)
{
    EarlierPasswordDialog* dialog = loadEarlierPasswordDialog();
    if (!dialog)
        return std::nullopt;
    std::optional<QString> given = dialog->ask(question);
    unloadWindow(windows.earlierPassword);
    return given;
}

void Program::openBrowserWindow()
{
    showModeless(load(windows.browser, [&]() -> LoadableWindow* {
        // This default reason stays in place when there is no browser maker, or when the maker
        // fails without setting its own reason.
        QString why = QStringLiteral("it is not part of this program");
        LoadableWindow* browser = m_ctx.makeBrowser ? m_ctx.makeBrowser(m_ctx, &why) : nullptr;
        if (!browser) {
            m_ctx.platform.messages.show(windows.mainWindow,
                                         QStringLiteral("The built-in browser cannot be started:\n\n%1").arg(why),
                                         MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
            return nullptr;
        }
        // Closed after the main window: the run ends with it.
        connect(browser, &LoadableWindow::unloaded, this, [this] {
            // mainWindowClosed is set only when the main window closed while this browser was
            // visible. Closing the browser then ends the run and stops the skin service.
            if (m_ctx.mainWindowClosed)
                endRun(true);
        });
        return browser;
    }));
}

void Program::mainWindowUnloaded()
{
    // The main window's slot is forgotten first, so every handler that checks windows.mainWindow
    // sees null while the other windows close.
    forgetWindow(windows.mainWindow, windows.mainWindow.data());
    unloadWindow(windows.help);
    unloadWindow(windows.about);
    unloadWindow(windows.editor);
    unloadWindow(windows.generator);
    unloadWindow(windows.find);
    unloadWindow(windows.settings);
    unloadWindow(windows.masterPassword);
    unloadWindow(windows.seal);
    unloadWindow(windows.earlierPassword);
    // allowClose is called before the splash is unloaded.
    if (windows.splash)
        windows.splash->allowClose();
    unloadWindow(windows.splash);
    // A visible browser keeps the run going; its own unloaded handler ends the run later.
    if (windows.browser && windows.browser->isVisible()) {
        m_ctx.mainWindowClosed = true;
        return;
    }
    unloadWindow(windows.browser);
    endRun(true);
}

// stopSkinning is true only on the main-window and browser closing paths. The clipboard is cleared
// before the program ends, so nothing copied is left behind.
void Program::endRun(bool stopSkinning)
{
    if (stopSkinning && m_ctx.skinningEnabled)
        m_ctx.skinService.stopService();
    m_ctx.clipboard.clearNow();
    m_ctx.platform.programEnd.endNow();
}
