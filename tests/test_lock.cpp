// The lock as a person meets it: File > Lock, Ctrl+L, idle time and the desktop's screen lock hide
// what shows an entry, let the entries go and ask for the master password again; the right one
// brings the list back as it was.
#include "core/platform/MessageBoxes.h"
#include "support/TestProgram.h"
#include "windows/editor/EntryEditor.h"
#include "windows/gate/PasswordGate.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/info/AboutWindow.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"
#include "windows/platform/DesktopScreenLock.h"

#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Entries in the data file's text form, username|||password|||location, in an order that is not
// sorted by username.
const QStringList kEntries = {QStringLiteral("bob|||pw-bob|||bank.example"),
                              QStringLiteral("ann|||pw-ann|||mail.example"),
                              QStringLiteral("cid|||pw-cid|||shop.example")};

// A failed QVERIFY here records the failure and returns from this helper only.
void typeAtTheGate(TestProgram& p, const QString& password)
{
    PasswordGate* gate = p.gate();
    QVERIFY(gate && gate->isVisible());
    // Return in the password box submits it, as a person would.
    auto* box = gate->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    box->setFocus();
    QTest::keyClicks(box, password);
    QTest::keyClick(box, Qt::Key_Return);
}

// Ctrl+L, in the main window as the person has it in front of them.
void pressCtrlL(TestProgram& p)
{
    // The shortcut reaches only the active window. qFatal stops the run rather than going on after
    // a key press that went nowhere.
    MainWindow* main = p.mainWindow();
    main->activateWindow();
    if (!QTest::qWaitForWindowActive(main))
        qFatal("the main window did not become active");
    QTest::keyClick(main, Qt::Key_L, Qt::ControlModifier);
}

// The usernames in the order the list shows them now.
QStringList usernames(const TestProgram& p)
{
    QStringList names;
    for (const Entry& e : p.listEntries())
        names.append(e.username);
    return names;
}

// logind's manager on a private bus: the session of any process is this one.
class LoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    // Answers the same session path for any pid, and keeps the pid so the test can tell when the
    // watcher has asked.
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        askedFor = pid;
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
    }

public:
    // Stays 0 until the screen-lock watcher calls GetSessionByPID.
    uint askedFor = 0;
};

} // namespace

class TestLock : public QObject {
    Q_OBJECT
private slots:
    void lockAndComeBack_data();
    void lockAndComeBack();
    void wrongPasswordFollowsTheGatesRules();
    void editorWithUnsavedText_data();
    void editorWithUnsavedText();
    void unsavedChangeIsAskedAbout();
    void idleTimeLocks();
    void boxOpenAtTheLockClosesFirst();
    void desktopSignalsOnTheBus();
};

// Every row runs the same checks, so each way of locking must hide, clear and bring back exactly
// the same things.
void TestLock::lockAndComeBack_data()
{
    QTest::addColumn<QString>("how");
    for (const char* how : {"Ctrl+L", "File menu", "screen locked", "idle"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestLock::lockAndComeBack()
{
    QFETCH(QString, how);
    TestProgram p;
    // Sixty seconds keeps the clipboard's own timer from clearing it during the test, so only the
    // lock can empty it, as checked below.
    p.fake.settings.write(QStringLiteral("Keyhaven"), QStringLiteral("Settings"), QStringLiteral("clipboardSeconds"),
                          QStringLiteral("60"));
    p.startWithEntries(kEntries);
    MainWindow* main = p.mainWindow();
    // Sorted by username, the other way round, with the second row selected and its password copied.
    QHeaderView* header = main->list().header();
    // Two clicks on the username header: the first sorts ascending, the second descending, giving
    // cid, bob, ann.
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionPosition(0) + 5, 5));
    QCOMPARE(usernames(p), (QStringList{QStringLiteral("cid"), QStringLiteral("bob"), QStringLiteral("ann")}));
    // Row 1 is bob, and field 1 is the password, so the clipboard must hold pw-bob.
    p.selectRow(1);
    main->copyField(1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pw-bob"));
    // Windows that show an entry, and one that does not.
    main->editSelected();
    QVERIFY(p.editor());
    // The generator window is opened from the Data menu.
    main->findChild<QAction*>(QStringLiteral("mnuDataItem_4"))->trigger();
    QVERIFY(p.program->windows.generator);
    // The About window shows no entry, so it must still be up after the lock.
    main->about();
    QVERIFY(p.program->windows.about && p.program->windows.about->isVisible());

    if (how == QLatin1String("Ctrl+L")) {
        pressCtrlL(p);
    } else if (how == QLatin1String("File menu")) {
        main->findChild<QAction*>(QStringLiteral("mnuFileLock"))->trigger();
    } else if (how == QLatin1String("screen locked")) {
        emit p.fake.screenLock.screenLocked();
    } else {
        // A 200 ms limit, polled for up to 3 s.
        p.program->idleWatch().setLimit(200ms);
        QTRY_VERIFY_WITH_TIMEOUT(p.program->vaultLocked(), 3000);
    }
    QVERIFY(p.program->vaultLocked());
    QVERIFY(!main->isVisible());
    QVERIFY(!p.editor());
    QVERIFY(!p.program->windows.generator);
    QVERIFY(p.program->windows.about && p.program->windows.about->isVisible());
    // Nothing of the entries is left where a test can look.
    QCOMPARE(main->list().model()->rowCount(), 0);
    QCOMPARE(p.ctx->vault.entries().count(), 0);
    QVERIFY(!p.ctx->vault.unlocked());
    QVERIFY(p.ctx->editRequest.entry.password.isEmpty());
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QCOMPARE(p.status(), QStringLiteral("Clipboard cleared."));
    // The gate asks for the master password again, as it does at the start.
    PasswordGate* gate = p.gate();
    QVERIFY(gate && gate->isVisible());
    QCOMPARE(gate->windowTitle(), QStringLiteral("Password Required"));
    // The retype box stays hidden, as on the first unlock.
    QVERIFY(!gate->findChild<QLineEdit*>(QStringLiteral("txtRetype"))->isVisible());
    // Input while locked does not lock again.
    emit p.fake.screenLock.screenLocked();

    typeAtTheGate(p, QStringLiteral("master"));
    QVERIFY(!p.program->vaultLocked());
    QVERIFY(main->isVisible());
    QTRY_VERIFY(!p.gate());
    QCOMPARE(usernames(p), (QStringList{QStringLiteral("cid"), QStringLiteral("bob"), QStringLiteral("ann")}));
    // Sort column 0, descending, must come back with the entries.
    QCOMPARE(p.ctx->vault.sortSettings(), (SortSettings{true, 0, Qt::DescendingOrder}));
    QCOMPARE(main->firstSelectedRow(), 2);
    QVERIFY(main->list().header()->isSortIndicatorShown());
    QCOMPARE(p.status(), QStringLiteral("Loaded 3 entries"));
    // And it locks again, the same way.
    main->findChild<QAction*>(QStringLiteral("mnuFileLock"))->trigger();
    QVERIFY(p.program->vaultLocked());
    // A lock never ends the program. The fake counts ends instead of quitting.
    QCOMPARE(p.fake.programEnd.ends, 0);
}

// A wrong password at the lock's gate counts toward the same three tries as at the start.
void TestLock::wrongPasswordFollowsTheGatesRules()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    pressCtrlL(p);
    QVERIFY(p.program->vaultLocked());
    for (int attempt = 1; attempt <= 3; ++attempt)
        typeAtTheGate(p, QStringLiteral("wrong"));
    const QStringList said = p.fake.messages.texts();
    QCOMPARE(said.count(QStringLiteral("Sorry, the password you entered was not correct.")), 3);
    // The closing message comes after the third wrong attempt.
    QCOMPARE(said.last(), QStringLiteral("Only 3 tries allowed.  Click Ok to close."));
    QCOMPARE(p.fake.programEnd.ends, 1);
    QVERIFY(!p.mainWindow()->isVisible());
    QCOMPARE(p.ctx->vault.entries().count(), 0);
}

// byPerson picks Ctrl+L over the screen lock, answer is queued for the box, and locked is what
// must follow.
void TestLock::editorWithUnsavedText_data()
{
    QTest::addColumn<bool>("byPerson");
    QTest::addColumn<int>("answer"); // to "Discard them, and lock?"
    QTest::addColumn<bool>("locked");
    // A screen lock never asks, so the queued Yes goes unused and nothing locks while the editor
    // holds changes.
    QTest::newRow("screen locked: put off") << false << int(MessageBoxes::Answer::Yes) << false;
    QTest::newRow("Ctrl+L, kept") << true << int(MessageBoxes::Answer::No) << false;
    QTest::newRow("Ctrl+L, discarded") << true << int(MessageBoxes::Answer::Yes) << true;
}

void TestLock::editorWithUnsavedText()
{
    QFETCH(bool, byPerson);
    QFETCH(int, answer);
    QFETCH(bool, locked);
    TestProgram p;
    p.startWithEntries(kEntries);
    const QByteArray before = p.vaultBytes();
    p.mainWindow()->addEntry();
    // Typing a username gives the editor unsaved text.
    p.editor()->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->setText(QStringLiteral("dan"));
    // The fake answers the next box with this, in queue order.
    p.fake.messages.answers = {MessageBoxes::Answer(answer)};
    if (byPerson)
        pressCtrlL(p);
    else
        emit p.fake.screenLock.screenLocked();
    // Only a lock the person asks for shows the question.
    QCOMPARE(p.fake.messages.boxes.size(), size_t(byPerson ? 1 : 0));
    if (byPerson)
        QVERIFY(p.fake.messages.boxes[0].text.endsWith(QStringLiteral("Discard them, and lock?")));
    QCOMPARE(p.program->vaultLocked(), locked);
    QCOMPARE(p.editor() != nullptr, !locked);
    QCOMPARE(p.vaultBytes(), before); // nothing of the editor's was saved
    if (locked)
        return;
    // The editor as it was, and no lock waiting for it.
    QCOMPARE(p.editor()->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->text(), QStringLiteral("dan"));
    // Still three entries: dan was never added.
    QCOMPARE(p.listEntries().size(), size_t(3));
    // Unchanged, it puts off nothing.
    p.editor()->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->clear();
    emit p.fake.screenLock.screenLocked();
    QVERIFY(p.program->vaultLocked());
    QVERIFY(!p.editor());
}

void TestLock::unsavedChangeIsAskedAbout()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    // From here on saves fail, so the next add is kept in memory but not in the file.
    p.ctx->vault.setReadOnly(QStringLiteral("the folder is read-only"));
    // add reports failure, yet the list below holds four entries, dan among them.
    QVERIFY(!p.ctx->vault.add({QStringLiteral("dan"), QStringLiteral("pw-dan"), {}}).ok);
    // A screen lock does not lose an unsaved change. It explains itself in the status line.
    emit p.fake.screenLock.screenLocked();
    QVERIFY(!p.program->vaultLocked());
    QVERIFY(p.mainWindow()->isVisible());
    QCOMPARE(p.status(), QStringLiteral("Not locked: the latest change could not be saved to the data file "
                                        "(the folder is read-only)."));
    // Ctrl+L asks instead, and No keeps the vault open.
    p.fake.messages.answers = {MessageBoxes::Answer::No};
    pressCtrlL(p);
    QVERIFY(!p.program->vaultLocked());
    QCOMPARE(p.fake.messages.texts(),
             QStringList{QStringLiteral("The latest change could not be saved to the data file (the folder is "
                                        "read-only).\n\nLock anyway, and lose it?")});
    QCOMPARE(p.fake.messages.boxes[0].buttons, MessageBoxes::Buttons::YesNo);
    QCOMPARE(p.listEntries().size(), size_t(4));
    p.fake.messages.answers = {MessageBoxes::Answer::Yes};
    pressCtrlL(p);
    QVERIFY(p.program->vaultLocked());
    typeAtTheGate(p, QStringLiteral("master"));
    // Back to three: unlocking reads the file, which never got dan.
    QCOMPARE(p.listEntries().size(), size_t(3));
}

void TestLock::idleTimeLocks()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    // The default limit is ten minutes.
    QCOMPARE(p.program->idleWatch().limit(), std::chrono::milliseconds(10min)); // the default
    QVERIFY(QTest::qWaitForWindowExposed(p.mainWindow()));
    QTest::qWait(200); // painted first, which takes a while on a busy machine
    p.program->idleWatch().setLimit(1s);
    // Input keeps it open: the mouse alone, then keys alone, every 100 ms for longer than the limit.
    for (int i = 0; i < 30; ++i) {
        // The first 15 rounds move the mouse and the last 15 press keys. 30 × 100 ms is 3 s, three
        // times the limit.
        if (i < 15)
            QTest::mouseMove(p.mainWindow()->windowHandle(), QPoint(100 + i, 100));
        else
            QTest::keyClick(&p.mainWindow()->list(), i % 2 ? Qt::Key_Down : Qt::Key_Up);
        QTest::qWait(100);
        QVERIFY2(!p.program->vaultLocked(), qPrintable(QString::number(i)));
    }
    // Once input stops, the lock must come within 3 s.
    QTRY_VERIFY_WITH_TIMEOUT(p.program->vaultLocked(), 3000);
    // No limit, no lock.
    typeAtTheGate(p, QStringLiteral("master"));
    // A limit of 0 turns the idle lock off. 600 ms is well past the earlier 200 ms limit.
    p.program->idleWatch().setLimit(0ms);
    QTest::qWait(600);
    QVERIFY(!p.program->vaultLocked());
}

void TestLock::boxOpenAtTheLockClosesFirst()
{
    // The screen locks while the delete box is up: the box ends as Cancel would, its command
    // finishes, and then the lock comes.
    TestProgram p;
    p.startWithEntries(kEntries);
    p.selectRow(0);
    // Starts true, so the check below fails if onShow never ran.
    bool lockedUnderTheBox = true;
    // Runs while the box is up. The lock signalled here must wait, so the vault is still unlocked
    // when the box returns.
    p.fake.messages.onShow = [&](const MessageBoxes::Box&) {
        emit p.fake.screenLock.screenLocked();
        lockedUnderTheBox = p.program->vaultLocked();
    };
    p.fake.messages.answers = {MessageBoxes::Answer::Cancel};
    // The box is answered Cancel, as queued.
    p.mainWindow()->deleteSelected();
    QVERIFY(!lockedUnderTheBox);
    QCOMPARE(p.status(), QStringLiteral("Entry not deleted, cancelled by user"));
    // Polled, since the lock comes only after the delete command has finished.
    QTRY_VERIFY(p.program->vaultLocked());
    typeAtTheGate(p, QStringLiteral("master"));
    // Cancel deleted nothing, so all three entries come back.
    QCOMPARE(p.listEntries().size(), size_t(3));
}

void TestLock::desktopSignalsOnTheBus()
{
    // A bus of its own, as the desktop's session bus; it stands for the system bus too.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (scripts/install-deps.sh tests installs it)");
    QProcess bus;
    // --print-address=1 writes the bus address to standard output, and --nofork keeps the daemon
    // as this child, so kill stops it.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(bus.waitForStarted());
    QTRY_VERIFY(bus.canReadLine());
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // Kills the daemon on every way out of the test, failed checks included.
    const auto stop = qScopeGuard([&bus] {
        bus.kill();
        bus.waitForFinished();
    });
    // Two connections with their own names: the program's watcher listens on one, and the other
    // plays the desktop.
    QDBusConnection watched = QDBusConnection::connectToBus(address, QStringLiteral("keyhaven"));
    QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
    QVERIFY(watched.isConnected() && desktop.isConnected());
    LoginManager manager;
    // The desktop connection owns the login1 name, so the watcher's GetSessionByPID reaches
    // manager.
    QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(
        desktop.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));

    TestProgram p;
    p.startWithEntries(kEntries);
    // The same connection serves as both buses the watcher takes.
    DesktopScreenLock screen(watched, watched);
    // Passes the real watcher's signal on to the fake the program listens to.
    QObject::connect(&screen, &ScreenLockWatch::screenLocked, &p.fake.screenLock, &ScreenLockWatch::screenLocked);
    // Waits until the watcher has asked with this process's pid, so it knows session _31 before
    // any signal is sent.
    QTRY_COMPARE(manager.askedFor, uint(QCoreApplication::applicationPid()));
    const auto send = [&](const QString& path, const QString& face, const QString& name, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(path, face, name);
        signal.setArguments(args);
        QVERIFY(desktop.send(signal));
    };
    const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    // What does not lock: the screen saver going off, another session locked.
    send(QStringLiteral("/org/freedesktop/ScreenSaver"), screenSaver, QStringLiteral("ActiveChanged"), {false});
    // _32 is not the session the manager gave, so its Lock must be ignored.
    send(QStringLiteral("/org/freedesktop/login1/session/_32"), session, QStringLiteral("Lock"), {});
    // Gives the signals that must not lock 300 ms to arrive.
    QTest::qWait(300);
    QVERIFY(!p.program->vaultLocked());
    // What does: the screen saver on, from either path; logind locking this session.
    for (const QString& path : {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
        send(path, screenSaver, QStringLiteral("ActiveChanged"), {true});
        QTRY_VERIFY(p.program->vaultLocked());
        typeAtTheGate(p, QStringLiteral("master"));
        QVERIFY(!p.program->vaultLocked());
    }
    // Lock on _31, this process's session.
    send(QStringLiteral("/org/freedesktop/login1/session/_31"), session, QStringLiteral("Lock"), {});
    QTRY_VERIFY(p.program->vaultLocked());
}

// A QApplication, since the test shows widget windows.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TestLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lock.moc"
