#pragma once
#include "core/vault/VaultLock.h"
#include "core/vault/VaultSession.h"
#include "windows/context/LoadableWindow.h"
#include "windows/platform/IdleWatch.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class AppContext;
class MainWindow;
class HelpWindow;
class AboutWindow;
class ChangeMasterPasswordDialog;
class EarlierPasswordDialog;
class EntryEditor;
class FindWindow;
class PasswordGate;
class PasswordGeneratorDialog;
class SettingsDialog;
class SealDialog;
class SplashWindow;

// The program's windows, each loaded at most once.
struct Windows {
    QPointer<MainWindow> mainWindow;
    QPointer<PasswordGate> gate;
    QPointer<EntryEditor> editor;
    QPointer<SplashWindow> splash;
    QPointer<HelpWindow> help;
    QPointer<AboutWindow> about;
    QPointer<PasswordGeneratorDialog> generator;
    QPointer<FindWindow> find;
    QPointer<SettingsDialog> settings;
    QPointer<LoadableWindow> browser;
    QPointer<ChangeMasterPasswordDialog> masterPassword;
    QPointer<SealDialog> seal;
    QPointer<EarlierPasswordDialog> earlierPassword;
};

// The one place that creates the windows and wires them: each window reports through its
// signals, and the routines that step from one window to another are here. Loading a window
// gives it the skin.
class Program : public QObject {
    Q_OBJECT
public:
    explicit Program(AppContext& ctx);

    // Claims the run's data file for as long as the program runs. When another copy holds it, or no
    // lock can be made, says so and ends the program without touching the file; returns false then.
    // When no lock can be had only because the folder cannot be written or another user's lock
    // file is in the way, and no other copy holds the file, it is opened read-only.
    bool claimVault();

    // Start-up: the splash window, which gives way to the main window.
    void start();
    // The main window's load: its captions and columns, then the vault's check.
    void loadMainWindow();

    // Makes sure data.enc exists, reads it and opens the password gate in the matching mode.
    // A file that cannot be read is reported and ends the program; nothing is written.
    void openVault();
    void showPasswordGate(bool createMode);
    // After the gate accepted the password: reports what was loaded, completes start-up.
    void showUnlockedVault(const VaultSession::Loaded& loaded);
    // After the gate chose a new password: closes the gate, creates the password (keeping the
    // entries of a file whose first line was lost), completes start-up. Whether it was saved.
    bool createMasterPassword(const QString& password);
    // The end of start-up: the main window shown, Readme/Help when the setting asks for it,
    // the gate unloaded; then the conflict copies merged and the file watched.
    void finishStartup();
    void catchUpWithOtherMachines();
    void catchUpOnceShown();

    void openEditor();
    void openHelpWindow();
    void openAboutWindow();
    void openBrowserWindow();
    void openGenerator();
    void openFindWindow();
    void openSettings();

    // Locks the vault (ProgramLock.cpp): the windows that show an entry hidden, the entries let go,
    // the clipboard cleared, the gate asking for the master password again. Asked for by the
    // person, an editor's unsaved text and a change that cannot be saved are asked about first;
    // else (idle, the screen locked) either one puts the lock off. Inside a save or under a box,
    // the boxes close as their Cancel would, and the lock comes once the program is back at rest.
    void lockVault(bool askedByPerson);
    bool vaultLocked() const { return m_locked; }
    // Input to the program's windows: the lock after idle time.
    IdleWatch& idleWatch() { return m_idle; }
    void openMasterPasswordChange();
    void openSealDialog(bool sealing);
    // A copy beside the vault is under an earlier master password: the person is asked for it.
    std::optional<QString> askEarlierPassword(const VaultSession::EarlierPasswordQuestion& question);
    EarlierPasswordDialog* loadEarlierPasswordDialog();

    Windows windows;

signals:
    // Start-up is over: the copies merged and the file watched.
    void caughtUp();

private:
    template <class W, class Make>
    W* load(QPointer<W>& slot, Make make);
    void reportUnreadable(const QString& reason, const QString& what);
    // Whether the data file may be made where it is missing: where it may still be arriving
    // through a sync, only once the person has waited for it or says there is none to wait for.
    bool vaultIsToBeMade();
    // The main window's unload: closes the other windows without saving, then ends the run
    // unless the browser is open and visible, which then ends it.
    void mainWindowUnloaded();
    // Ends the program at once: every way out of a run comes here.
    void endRun(bool stopSkinning);
    // The settings the context holds, in force for the clipboard, the idle time and the windows.
    void applyAwaySettings();
    bool atRest() const;
    void closeBoxes() const;
    void lockAtRest();
    void lockNow(bool askedByPerson);
    void putLockOff(const QString& why);
    void returnFromLock(const QString& status);

    AppContext& m_ctx;
    VaultLock m_lock;
    IdleWatch m_idle;
    QTimer m_lockRetry; // while the lock waits for the program to come to rest
    int m_lockTries = 0;
    bool m_lockAskedByPerson = false; // the lock waiting was asked for by the person
    bool m_locked = false;
    bool m_vaultWorking = false;
};
