// The vault's commands in the File menu: changing the master password, sealing and unsealing,
// from the keyboard and the mouse; the earlier master password asked for a copy; the data file
// named on the command line, and a synced folder whose data file may still be arriving.
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "support/EarlierPasswordAnswers.h"
#include "support/TestProgram.h"
#include "support/VaultBytes.h"
#include "windows/context/ProgramArguments.h"
#include "windows/main/MainWindow.h"
#include "windows/master/ChangeMasterPasswordDialog.h"
#include "windows/master/SealDialog.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two entry lines in the data file's line form, with fields separated by "|||" and the second
// line's last field empty. Most tests start from them, and they appear again inside the whole-file
// bytes that vaultFile and savedVault build.
const QStringList kLines = {QStringLiteral("alice|||Tr0ub4dor&3|||www.example.com"),
                            QStringLiteral("bob|||correct horse|||")};

// Writes bytes straight to a path, truncating any earlier file, so a test can lay down a data file
// or conflict copy without the program. A failed open fails the test but returns only from this
// helper, and the write is then skipped.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Finds a File-menu action on the main window by object name. A missing one stops the whole run
// with qFatal rather than failing one case, because every caller uses the pointer at once.
QAction* fileItem(TestProgram& p, const char* name)
{
    auto* item = p.mainWindow()->findChild<QAction*>(QLatin1String(name));
    if (!item)
        qFatal("no menu item %s", name);
    return item;
}

// The File menu as the person opens it: its items' captions, and which can be chosen.
QStringList fileMenu(TestProgram& p)
{
    // The menu is really popped up, not just read, so anything that updates its items as it shows
    // runs before the captions are taken. The sealed-elsewhere check depends on this.
    auto* menu = p.mainWindow()->findChild<QMenu*>(QStringLiteral("mnuFile"));
    menu->popup(p.mainWindow()->mapToGlobal(QPoint(0, 0)));
    QStringList items;
    // Captions come through the accessibility interface, one child per item. A disabled child gets
    // " (off)" appended, so a greyed Unseal item reads "Unseal Vault... (off)".
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; i < popup->childCount(); ++i)
        items.append(popup->child(i)->text(QAccessible::Name) +
                     (popup->child(i)->state().disabled ? QStringLiteral(" (off)") : QString()));
    // Hidden again before returning, so the next call or the next key press does not meet an open
    // popup.
    menu->hide();
    return items;
}

// Makes the window the active one, so that keys go to its focused control.
void activate(QWidget* window)
{
    window->activateWindow();
    // Keyboard steps would otherwise go to no window and fail far from the cause, so a window that
    // never activates ends the run here.
    if (!QTest::qWaitForWindowActive(window))
        qFatal("the window did not become active");
}

// Looks up a named line edit in any window, such as a dialog's password boxes, stopping the run
// with qFatal when it is absent.
QLineEdit* box(QWidget* window, const char* name)
{
    auto* found = window->findChild<QLineEdit*>(QLatin1String(name));
    if (!found)
        qFatal("no box %s", name);
    return found;
}

} // namespace

// Each slot with a _data partner runs once per row of that table. Every slot that needs a running
// program builds its own TestProgram, so no window or file state carries between cases.
class TestMasterWindows : public QObject {
    Q_OBJECT
private slots:
    void fileMenuHasTheVaultItemsBeforeExit();
    void changePasswordByKeyboard();
    void changePasswordRefusals_data();
    void changePasswordRefusals();
    void sealAndUnsealByMouse();
    void earlierPasswordIsAskedOnce();
    void programArguments_data();
    void programArguments();
    void everythingBesideTheVaultFollowsIt();
    void syncedFolderWithoutAVault_data();
    void syncedFolderWithoutAVault();
};

// Checks three vault states in turn: an ordinary vault, one sealed by a direct call after start,
// and one marked read-only before start. In each of them Settings, Lock and Exit stay on and Exit
// stays last.
void TestMasterWindows::fileMenuHasTheVaultItemsBeforeExit()
{
    TestProgram p;
    p.startWithEntries(kLines);
    QCOMPARE(fileMenu(p), (QStringList{QStringLiteral("Change Master Password..."), QStringLiteral("Seal Vault..."),
                                       QStringLiteral("Unseal Vault... (off)"), QStringLiteral("Settings..."),
                                       QStringLiteral("Lock"), QStringLiteral("Exit")}));
    // Sealed elsewhere meanwhile: the menu says so as it opens.
    QVERIFY(p.ctx->vault.setSealed(true, sealedformat::minimumParams()).ok);
    // Sealing swaps which of Seal and Unseal is off, while Change Master Password stays on.
    QCOMPARE(fileMenu(p), (QStringList{QStringLiteral("Change Master Password..."),
                                       QStringLiteral("Seal Vault... (off)"), QStringLiteral("Unseal Vault..."),
                                       QStringLiteral("Settings..."), QStringLiteral("Lock"), QStringLiteral("Exit")}));
    // Read-only: none of them.
    TestProgram readOnly;
    // The read-only reason is set before startWithEntries, and it turns off all three vault items.
    readOnly.ctx->vault.setReadOnly(QStringLiteral("The data file's folder cannot be written."));
    readOnly.startWithEntries(kLines);
    QCOMPARE(fileMenu(readOnly),
             (QStringList{QStringLiteral("Change Master Password... (off)"), QStringLiteral("Seal Vault... (off)"),
                          QStringLiteral("Unseal Vault... (off)"), QStringLiteral("Settings..."),
                          QStringLiteral("Lock"), QStringLiteral("Exit")}));
}

// Drives the dialog with keys only, starting from the box that has focus on opening. "master" is
// the password the started vault has, which the refusal test also checks with isMasterPassword.
void TestMasterWindows::changePasswordByKeyboard()
{
    TestProgram p;
    p.startWithEntries(kLines);
    // trigger() runs the action as a menu choice would, and the open dialog is then reachable
    // through program->windows.masterPassword.
    fileItem(p, "mnuFileChangePassword")->trigger();
    ChangeMasterPasswordDialog* dialog = p.program->windows.masterPassword;
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Change Master Password"));
    QVERIFY(!dialog->styleSheet().isEmpty()); // skinned as it loads
    activate(dialog);
    // Focus must start in the current-password box, or the typed text below would land elsewhere.
    QCOMPARE(QApplication::focusWidget(), box(dialog, "txtCurrent"));
    // Typed as the person types: each box, Tab to the next, Enter.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("master"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("n3w pass"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Having reached the confirm box after two Tabs shows the tab order runs from current, to new,
    // to confirm.
    QCOMPARE(QApplication::focusWidget(), box(dialog, "txtConfirm"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("n3w pass"));
    // Return acts as the OK button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // A successful change shows no message box; only the status line reports it.
    QVERIFY(p.fake.messages.boxes.empty());
    // The windows slot is reset to null once the dialog closes.
    QVERIFY(!p.program->windows.masterPassword);
    // The list given to vaultFile is the password first, then the entries, then an empty string.
    // That is the shape of every whole file these tests build.
    QCOMPARE(p.vaultBytes(), vaultFile(QStringList{QStringLiteral("n3w pass")} + kLines + QStringList{QString()}));
    QCOMPARE(p.status(), QStringLiteral("Master password changed: the data file was saved under the new one."));
    // The open vault takes the new password too, not only the bytes on disk.
    QVERIFY(p.ctx->vault.isMasterPassword(QStringLiteral("n3w pass")));
}

// Each row is one reason the dialog refuses. "said" is the only message expected, and "focused" is
// the box to retype.
void TestMasterWindows::changePasswordRefusals_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("focused"); // the box to type again, cleared with those after it
    // "Master" differs from the right password only in its first letter's case, so a case-blind
    // comparison would wrongly accept it.
    QTest::newRow("wrong current") << "Master"
                                   << "n3w pass"
                                   << "n3w pass"
                                   << "The current master password is not correct."
                                   << "txtCurrent";
    // The confirmation differs from the new password in one letter, which is caught before the
    // current password counts.
    QTest::newRow("mismatch") << "master"
                              << "n3w pass"
                              << "n3w past"
                              << "The new master password and its confirmation do not match.  Please try again."
                              << "txtNew";
    // An empty new password is refused even when the confirmation matches it.
    QTest::newRow("empty new") << "master"
                               << ""
                               << ""
                               << "You must enter a new master password."
                               << "txtNew";
}

// After any refusal there is exactly one message, parented to the dialog. The dialog stays open,
// the file bytes and password are unchanged, and focus and clearing follow the row.
void TestMasterWindows::changePasswordRefusals()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, confirmed);
    QFETCH(QString, said);
    QFETCH(QString, focused);
    TestProgram p;
    p.startWithEntries(kLines);
    // A snapshot taken before the dialog opens, compared after the refusal and again after Escape.
    const QByteArray file = p.vaultBytes();
    fileItem(p, "mnuFileChangePassword")->trigger();
    ChangeMasterPasswordDialog* dialog = p.program->windows.masterPassword;
    activate(dialog);
    // The boxes are filled with setText, since typing order is tested elsewhere.
    box(dialog, "txtCurrent")->setText(current);
    box(dialog, "txtNew")->setText(next);
    box(dialog, "txtConfirm")->setText(confirmed);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    QCOMPARE(p.fake.messages.texts(), QStringList{said});
    // The message box's owner is the dialog, so it sits over the dialog rather than over the main
    // window.
    QCOMPARE(p.fake.messages.boxes.front().owner, dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(p.vaultBytes(), file);
    QVERIFY(p.ctx->vault.isMasterPassword(QStringLiteral("master")));
    QCOMPARE(dialog->focusWidget(), box(dialog, qPrintable(focused)));
    // The new and confirm boxes are always cleared. The current box is cleared only when it was
    // the wrong one: in "mismatch" it keeps "master".
    QVERIFY(box(dialog, "txtNew")->text().isEmpty() && box(dialog, "txtConfirm")->text().isEmpty());
    QCOMPARE(box(dialog, "txtCurrent")->text(), focused == QLatin1String("txtCurrent") ? QString() : current);
    // Cancel, and Escape, leave everything as it was.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Escape closes the dialog as Cancel would, with no save.
    QVERIFY(!p.program->windows.masterPassword);
    QCOMPARE(p.vaultBytes(), file);
}

// One loop seals and then unseals the same vault. Each pass first tries a wrong password, then the
// right one.
void TestMasterWindows::sealAndUnsealByMouse()
{
    TestProgram p;
    p.startWithEntries(kLines);
    // The classic bytes before sealing. Opening the sealed file must give them back, and unsealing
    // must restore them exactly.
    const QByteArray classic = p.vaultBytes();
    for (const bool sealing : {true, false}) {
        fileItem(p, sealing ? "mnuFileSeal" : "mnuFileUnseal")->trigger();
        SealDialog* dialog = p.program->windows.seal;
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), sealing ? QStringLiteral("Seal Vault") : QStringLiteral("Unseal Vault"));
        // Both directions explain the effect on classic readers. QVERIFY2 prints the label's text
        // when the check fails.
        const QString explained = dialog->findChild<QLabel*>(QStringLiteral("lblExplain"))->text();
        QVERIFY2(explained.contains(QLatin1String("programs that read the classic")), qPrintable(explained));
        QCOMPARE(dialog->focusWidget(), box(dialog, "txtMaster"));
        // A wrong password first: said, and nothing done.
        box(dialog, "txtMaster")->setText(QStringLiteral("Master"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QCOMPARE(p.fake.messages.texts(),
                 QStringList{QStringLiteral("Sorry, the password you entered was not correct.")});
        // The wrong-password box is cleared so that the final emptiness check sees only later
        // boxes.
        p.fake.messages.boxes.clear();
        QVERIFY(dialog->isVisible());
        // A wrong password leaves the sealed state as it was: still classic while sealing, still
        // sealed while unsealing.
        QCOMPARE(sealedformat::isSealed(p.vaultBytes()), !sealing);
        box(dialog, "txtMaster")->setText(QStringLiteral("master"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QVERIFY(!p.program->windows.seal);
        if (sealing) {
            QCOMPARE(p.status(), QStringLiteral("Sealed: only the master password opens the data file now."));
            // sealedformat::open with the master password yields the exact classic bytes that were
            // sealed.
            QCOMPARE(sealedformat::open(p.vaultBytes(), QStringLiteral("master")).classic, classic);
            // mid(1, 2) takes the second and third captions, the Seal and Unseal items.
            QCOMPARE(fileMenu(p).mid(1, 2),
                     (QStringList{QStringLiteral("Seal Vault... (off)"), QStringLiteral("Unseal Vault...")}));
        } else {
            QCOMPARE(p.status(), QStringLiteral("Unsealed: the data file is a classic file again."));
            QCOMPARE(p.vaultBytes(), classic);
        }
    }
    // Apart from the two wrong-password boxes cleared in the loop, no message box appeared.
    QVERIFY(p.fake.messages.boxes.empty());
}

// The vault now opens with "n3w pass", but two files beside it are under the earlier password: a
// sync tool's conflict copy and the program's own conflict file. One prompt must serve both
// merges, after which both files are gone.
void TestMasterWindows::earlierPasswordIsAskedOnce()
{
    TestProgram p;
    // The vault under its new password; the other machine's edit beside it under the old one, as
    // the sync engine left it, and this machine's own from before it knew of the change.
    p.writeVault(vaultFile(QStringList{QStringLiteral("n3w pass")} + kLines + QStringList{QString()}));
    // The copy's name follows the sync tool pattern that conflictcopies::isCopyOf accepts in the
    // merge tests' table.
    const QString copy = p.folder() + QStringLiteral("/data.sync-conflict-20261211-101010-ABCDEF2.enc");
    writeFile(copy, savedVault(kLines + QStringList{QStringLiteral("cid|||pw-cid|||")}));
    // The program's own conflict file name is the data file's path with ".conflict-" and a time
    // appended.
    const QString own = p.vaultPath() + QStringLiteral(".conflict-20261211-101011");
    writeFile(own, savedVault(kLines + QStringList{QStringLiteral("dan|||pw-dan|||")}));
    // Answers each earlier-password prompt with "master" and records each prompt's text in asked.
    EarlierPasswordAnswers answers(QStringLiteral("master"));
    p.startAndUnlock(QStringLiteral("n3w pass"));
    // QTRY_VERIFY polls, because the merge finishes after unlocking returns rather than within it.
    QTRY_VERIFY(p.status().contains(QLatin1String("Changes from another machine were merged.")));
    // Both files need the earlier password, yet only one prompt appears, so the answer is reused
    // for the second file.
    QCOMPARE(answers.asked.size(), 1);
    // The prompt must name the copy by its native-separator path, so the person knows which file
    // it is about.
    QVERIFY2(answers.asked.first().contains(QLatin1String("under an earlier master password of this vault")) &&
                 answers.asked.first().contains(QDir::toNativeSeparators(copy)),
             qPrintable(answers.asked.first()));
    // New password, the original entries, then cid from the copy and dan from the own conflict
    // file, in that order.
    QCOMPARE(p.vaultBytes(),
             vaultFile(QStringList{QStringLiteral("n3w pass")} + kLines +
                       QStringList{QStringLiteral("cid|||pw-cid|||"), QStringLiteral("dan|||pw-dan|||"), QString()}));
    QVERIFY(!QFile::exists(copy) && !QFile::exists(own));
    QVERIFY(!p.program->windows.earlierPassword);
}

// Each row gives the arguments after the program name, the expected data file with a shorthand
// prefix, and whether they are accepted.
void TestMasterWindows::programArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("vaultFile"); // "~/" is the program folder, "./" the current one
    QTest::addColumn<bool>("understood");
    QTest::newRow("none: beside the program") << QStringList{} << "~/data.enc" << true;
    QTest::newRow("a path") << QStringList{QStringLiteral("--file"), QStringLiteral("/srv/sync/data.enc")}
                            << "/srv/sync/data.enc" << true;
    // The --file=value form is read too, and "sync/../vault.enc" is normalized to vault.enc in the
    // current folder.
    QTest::newRow("a relative path") << QStringList{QStringLiteral("--file=sync/../vault.enc")} << "./vault.enc"
                                     << true;
    // A --file without a value, an empty value, or --file given twice are each a problem, and no
    // path is checked.
    QTest::newRow("no path") << QStringList{QStringLiteral("--file")} << "" << false;
    QTest::newRow("an empty path") << QStringList{QStringLiteral("--file=")} << "" << false;
    QTest::newRow("twice") << QStringList{QStringLiteral("--file"), QStringLiteral("a"), QStringLiteral("--file"),
                                          QStringLiteral("b")}
                           << "" << false;
}

// The argument list gets a program name in front, and the program folder is passed separately;
// "~/" rows resolve against that folder.
void TestMasterWindows::programArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, vaultFile);
    QFETCH(bool, understood);
    const ProgramArguments read =
        readProgramArguments(QStringList{QStringLiteral("keyhaven")} + arguments, QStringLiteral("/opt/keyhaven"));
    QCOMPARE(read.problem.isEmpty(), understood);
    if (!understood)
        return;
    // Expands the row's shorthand: "~/data.enc" becomes data.enc in the program folder given
    // above, and "./" becomes the current folder.
    vaultFile.replace(QLatin1String("~/"), QStringLiteral("/opt/keyhaven/"));
    vaultFile.replace(QLatin1String("./"), QDir::currentPath() + QLatin1Char('/'));
    QCOMPARE(read.vaultFile, vaultFile);
}

// The data file lives in one temporary folder and the state home in another. The test checks that
// the lock file, the version record and a conflict file follow the vault, and that the program's
// own folder stays empty.
void TestMasterWindows::everythingBesideTheVaultFollowsIt()
{
    QTemporaryDir synced;
    QTemporaryDir state;
    const QString file = synced.filePath(QStringLiteral("data.enc"));
    // The state home is set only around constructing TestProgram and restored at once. The records
    // still land under it, so the location is fixed during construction.
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    TestProgram p({}, file);
    qputenv("XDG_STATE_HOME", stateHome);
    // Written after construction, as a synced file would be, but before claiming and starting.
    writeFile(file, savedVault(kLines)); // as another machine made it
    // Claiming the vault leaves a ".lock" file beside the data file, checked once the program is
    // running.
    QVERIFY(p.program->claimVault());
    p.startAndUnlock();
    QCOMPARE(p.vaultPath(), file);
    QVERIFY(QFile::exists(file + QStringLiteral(".lock")));
    // The record is this vault's, kept where the program was started.
    QVERIFY(p.waitUntilCaughtUp());
    QVERIFY(!QDir(state.path() + QStringLiteral("/keyhaven/versions")).isEmpty());
    // A conflict file of a save goes beside it.
    writeFile(file + QStringLiteral(".x"), vaultFile({QStringLiteral("another"), QString()}));
    QVERIFY(QFile::remove(file) && QFile::rename(file + QStringLiteral(".x"), file));
    p.ctx->vault.add({QStringLiteral("ann"), QStringLiteral("pw"), QString()});
    QCOMPARE(QDir(synced.path()).entryList({QStringLiteral("data.enc.conflict-*")}, QDir::Files).size(), 1);
    // Nothing was made in the program's folder.
    QCOMPARE(QDir(p.folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestMasterWindows::syncedFolderWithoutAVault_data()
{
    // Each letter is one answer, used in order, one per box shown.
    QTest::addColumn<QString>("answers"); // R: Retry, C: Cancel, Y: Yes, N: No
    QTest::addColumn<bool>("arrives");    // the file comes while the first box is up
    QTest::addColumn<QString>("outcome"); // "gate verify", "gate create" or "closed"
    // Retry while the file arrives: the program opens it and the gate asks to verify the password.
    QTest::newRow("waited for") << "R" << true << "gate verify";
    // Cancel, then Yes to making a vault: the gate asks for a new password over vaultformat's
    // empty file.
    QTest::newRow("none to wait for, made anew") << "CY" << false << "gate create";
    QTest::newRow("none to wait for, closed") << "CN" << false << "closed";
    // A Retry that finds nothing shows the first box again, so three answers are used before
    // closing.
    QTest::newRow("looked again, not there yet, closed") << "RCN" << false << "closed";
}

void TestMasterWindows::syncedFolderWithoutAVault()
{
    QFETCH(QString, answers);
    QFETCH(bool, arrives);
    QFETCH(QString, outcome);
    TestProgram p;
    // An empty .stfolder directory in the program's folder, with no data file, leads to the box
    // saying the file may still be arriving.
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral(".stfolder")));
    const QByteArray arrived = savedVault(kLines);
    const QHash<QChar, MessageBoxes::Answer> answer = {{u'R', MessageBoxes::Answer::Retry},
                                                       {u'C', MessageBoxes::Answer::Cancel},
                                                       {u'Y', MessageBoxes::Answer::Yes},
                                                       {u'N', MessageBoxes::Answer::No}};
    // Answers are queued before start, and each box shown takes the next one.
    for (const QChar a : answers)
        p.fake.messages.answers.push_back(answer.value(a));
    // Runs as each box shows. In the arriving row it writes the vault once, while the first box is
    // up, so the Retry that follows finds it.
    p.fake.messages.onShow = [&](const MessageBoxes::Box&) {
        if (arrives && !QFile::exists(p.vaultPath()))
            p.writeVault(arrived);
    };
    p.start();
    const QStringList said = p.fake.messages.texts();
    // One box per answer means every scripted answer was used and none was left over.
    QCOMPARE(said.size(), int(answers.size()));
    QVERIFY2(said.first().contains(QLatin1String("may still be on its way from another machine")),
             qPrintable(said.first()));
    // Only the first box's buttons are checked; later ones are the Yes/No question or the same
    // Retry/Cancel box again.
    QCOMPARE(p.fake.messages.boxes.front().buttons, MessageBoxes::Buttons::RetryCancel);
    if (outcome == QLatin1String("closed")) {
        // Closing asks the program to end exactly once and creates no data file.
        QCOMPARE(p.fake.programEnd.ends, 1);
        QVERIFY(!QFile::exists(p.vaultPath()));
        return;
    }
    QVERIFY(p.gate());
    QCOMPARE(p.ctx->vault.needsNewPassword(), outcome == QLatin1String("gate create"));
    // The file is either the arrived bytes untouched or vaultformat's empty file, made when the
    // person said Yes.
    QCOMPARE(p.vaultBytes(), arrives ? arrived : vaultformat::emptyFile());
}

QTEST_MAIN(TestMasterWindows)
#include "test_master_windows.moc"
