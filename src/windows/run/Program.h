#pragma once
#include "core/vault/VaultLock.h"
#include "core/vault/VaultSession.h"
#include "windows/context/LoadableWindow.h"

#include <QObject>
#include <QPointer>

class AppContext;
class MainWindow;
class HelpWindow;
class AboutWindow;
class ChangeMasterPasswordDialog;
class EarlierPasswordDialog;
class EntryEditor;
class PasswordGate;
class PasswordGeneratorDialog;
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

    void openEditor();
    void openHelpWindow();
    void openAboutWindow();
    void openBrowserWindow();
    void openGenerator();
    void openMasterPasswordChange();
    void openSealDialog(bool sealing);
    // A copy beside the vault is under an earlier master password: the person is asked for it.
    std::optional<QString> askEarlierPassword(const VaultSession::EarlierPasswordQuestion& question);
    EarlierPasswordDialog* loadEarlierPasswordDialog();

    Windows windows;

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

    AppContext& m_ctx;
    VaultLock m_lock;
};
