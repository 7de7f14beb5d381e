/*
 * Runs the program inside a test process. Each TestProgram builds an AppContext over
 * FakePlatform's fakes and a Program on that context, in its own temporary folder or a given one.
 * It then drives start-up as the splash window would, and reaches into Program's windows for the
 * test. The vault file is written to disk beforehand with vaultFile or savedVault, which encipher
 * each plain line as the program does. The destructor tears down every top-level window.
 * openWindow brings any named window up on a fresh run, so one data-driven test can visit all of
 * them.
 */
#include "support/TestProgram.h"

#include "core/platform/CodePage.h"
#include "core/vault/LineCipher.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultStorage.h"
#include "windows/browser/BrowserWindow.h"
#include "windows/editor/EntryEditor.h"
#include "windows/find/FindWindow.h"
#include "windows/gate/PasswordGate.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/info/AboutWindow.h"
#include "windows/info/HelpWindow.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"
#include "windows/master/ChangeMasterPasswordDialog.h"
#include "windows/master/EarlierPasswordDialog.h"
#include "windows/master/SealDialog.h"
#include "windows/platform/Accessibility.h"
#include "windows/platform/WindowRegistry.h"
#include "windows/settings/SettingsDialog.h"
#include "windows/skin/SkinLabel.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

namespace {

// This holds the handler that was installed before ours; messages that are not dropped are passed
// on to it.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform warns about window calls it cannot do; they say nothing about our code.
void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The match is by prefix, so every variant of this notice is dropped, whatever it names.
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// m_dir is declared before m_folder, so the temporary folder already exists when m_folder takes
// its path by default.
TestProgram::TestProgram(const QString& programFolder, const QString& vaultFile)
    : m_folder(programFolder.isEmpty() ? m_dir.path() : programFolder)
{
    // The function-local static runs its lambda once per process, however many TestPrograms are
    // made. Installing the handler a second time would make g_previousHandler point at
    // quietOffscreenWarnings itself, and every message would recurse.
    static const bool installed = [] {
        g_previousHandler = qInstallMessageHandler(quietOffscreenWarnings);
        installAccessibility();
        return true;
    }();
    Q_UNUSED(installed);
    VersionInfo version{QStringLiteral("Keyhaven"), QStringLiteral("Orrindale"), QStringLiteral("orrindale.example"), 1,
                        0};
    // fake.platform() hands the context the fakes, so every box, setting, shell call and file
    // dialog of this run lands in fake. fake is declared before ctx and program, so it is
    // destroyed after them.
    ctx = std::make_unique<AppContext>(fake.platform(), version, m_folder, vaultFile);
    // The browser's library is linked into the tests: its window is made directly.
    ctx->makeBrowser = [](AppContext& context, QString*) -> LoadableWindow* { return new BrowserWindow(context); };
    // Program is made only after makeBrowser is set on the context it takes.
    program = std::make_unique<Program>(*ctx);
    // caughtUp can arrive any time after start(). The flag keeps it for waitUntilCaughtUp, which
    // only polls.
    QObject::connect(program.get(), &Program::caughtUp, [this] { m_caughtUp = true; });
    // No help window by default; tests of it switch it on.
    fake.settings.write(QStringLiteral("Keyhaven"), QStringLiteral("Settings"), QStringLiteral("showHelp"),
                        QStringLiteral("0"));
}

TestProgram::~TestProgram()
{
    // Close every window of this run without running the program's own unload steps.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->hide();
        // deleteLater is used instead of delete because a top-level window in this list may own
        // another, and a direct delete could free one that the loop has yet to visit.
        w->deleteLater();
    }
    // This runs the deferred deletions now. Without it, this run's windows would linger and show
    // up in topLevelWidgets() during the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestProgram::waitUntilCaughtUp()
{
    // Polls with events processed for up to 10000 ms; false means caughtUp never came.
    return QTest::qWaitFor([this] { return m_caughtUp; }, 10000);
}

QString TestProgram::vaultPath() const
{
    return ctx->vault.path();
}

void TestProgram::writeVault(const QByteArray& bytes) const
{
    // Owner-only, as the program keeps it.
    QFile f(vaultPath());
    // A failed open, a short write or a failed permission change stops the whole test run instead
    // of leaving a half-written vault.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        qFatal("cannot write the test vault");
}

QByteArray TestProgram::vaultBytes() const
{
    QFile f(vaultPath());
    // An absent or unreadable file reads as empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TestProgram::start()
{
    // This leaves the program at its password gate; input to the gate is left to the caller.
    prepareRun(*ctx); // as the splash window does
    program->loadMainWindow();
    showModeless(program->windows.mainWindow);
}

void TestProgram::startAndUnlock(const QString& password)
{
    start();
    PasswordGate* pass = gate();
    // A missing gate stops the run here, because the steps below would dereference it.
    if (!pass)
        qFatal("no password gate");
    // Both boxes are filled so that either gate mode works: creating a password on a new file, or
    // typing the existing one.
    pass->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
    pass->findChild<QLineEdit*>(QStringLiteral("txtRetype"))->setText(password);
    // Clicking cmdOK, as a user would, lets the gate's own checks run.
    QTest::mouseClick(pass->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
}

void TestProgram::startWithEntries(const QStringList& entryLines)
{
    // The file is on disk before start(), so the gate checks a password. The default password that
    // startAndUnlock types matches the master line that savedVault writes.
    writeVault(savedVault(entryLines));
    startAndUnlock();
}

QStringList TestProgram::windowNames()
{
    // This order is the order of the data rows in addWindowRows. A name that openWindow does not
    // know falls through to the hash lookup at its end.
    return {QStringLiteral("gate verify"),
            QStringLiteral("gate create"),
            QStringLiteral("main"),
            QStringLiteral("editor"),
            QStringLiteral("browser"),
            QStringLiteral("help"),
            QStringLiteral("about"),
            QStringLiteral("generator"),
            QStringLiteral("settings"),
            QStringLiteral("editor, passwords hidden"),
            QStringLiteral("change password"),
            QStringLiteral("seal"),
            QStringLiteral("unseal"),
            QStringLiteral("earlier password"),
            QStringLiteral("find")};
}

void TestProgram::addWindowRows()
{
    QTest::addColumn<QString>("window");
    // Each row's tag is the window's name, and its single data value is that same name.
    for (const QString& name : windowNames())
        QTest::newRow(qPrintable(name)) << name;
}

QWidget* TestProgram::openWindow(const QString& name)
{
    // Gate windows stop at start(). "gate verify" first writes a saved vault with no entries, so
    // the gate checks a password; "gate create" writes no file, so the gate creates one.
    if (name.startsWith(QLatin1String("gate"))) {
        if (name == QLatin1String("gate verify"))
            writeVault(savedVault({}));
        start();
        return gate();
    }
    // The browser window opens on a blank page rather than the context's usual home page.
    ctx->homePage = QStringLiteral("about:blank");
    if (name == QLatin1String("editor, passwords hidden"))
        fake.settings.write(QStringLiteral("Keyhaven"), QStringLiteral("Settings"), QStringLiteral("hidePasswords"),
                            QStringLiteral("1"));
    // A small RTF file is written into the program folder for the help window; if it cannot be
    // written, the run stops.
    QFile help(folder() + QStringLiteral("/Help.rtf"));
    if (!help.open(QIODevice::WriteOnly) || help.write("{\\rtf1\\ansi {\\b Help} text\\par}") < 0)
        qFatal("cannot write the test help");
    help.close();
    const QStringList entries = {QStringLiteral("alice|||Tr0ub4dor&3|||www.example.com"),
                                 QStringLiteral("bob|||correct horse|||C:\\Data")};
    // For unseal, the usual two-entry vault is sealed with a fresh key from the password "master"
    // at sealedformat's minimum parameters, so the program opens on a sealed file.
    if (name == QLatin1String("unseal")) {
        const ResultWith<sealedformat::KeyPtr> key =
            sealedformat::newKey(QStringLiteral("master"), sealedformat::minimumParams());
        writeVault(sealedformat::seal(savedVault(entries), *key.value));
        startAndUnlock();
    } else {
        startWithEntries(entries);
    }
    // The main window is returned before any menu action, with the two entries listed.
    if (name == QLatin1String("main"))
        return mainWindow();
    // Each window is reached the way a user reaches it: through a main-window method, or through a
    // menu action found by object name. Both editor names use Add. The earlier-password question
    // is put directly to the program, about a conflict copy's name beside the data file.
    if (name.startsWith(QLatin1String("editor")))
        mainWindow()->addEntry();
    else if (name == QLatin1String("browser"))
        mainWindow()->visitWebsite();
    else if (name == QLatin1String("help"))
        mainWindow()->viewHelp();
    else if (name == QLatin1String("about"))
        mainWindow()->about();
    else if (name == QLatin1String("generator"))
        mainWindow()->findChild<QAction*>(QStringLiteral("mnuDataItem_4"))->trigger();
    else if (name == QLatin1String("settings"))
        mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileSettings"))->trigger();
    else if (name == QLatin1String("find"))
        mainWindow()->findChild<QAction*>(QStringLiteral("mnuDataFind"))->trigger();
    else if (name == QLatin1String("change password"))
        mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileChangePassword"))->trigger();
    else if (name == QLatin1String("seal"))
        mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileSeal"))->trigger();
    else if (name == QLatin1String("unseal"))
        mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileUnseal"))->trigger();
    else if (name == QLatin1String("earlier password"))
        program->loadEarlierPasswordDialog()->showQuestion(
            {folder() + QStringLiteral("/data.sync-conflict-20261211-101010-ABCDEF2.enc"), false, false});
    // The editor is missing from the hash below, so it is returned here.
    if (name.startsWith(QLatin1String("editor")))
        return program->windows.editor;
    // seal and unseal map to the same window member.
    const QHash<QString, QWidget*> windows = {{QStringLiteral("browser"), program->windows.browser},
                                              {QStringLiteral("help"), program->windows.help},
                                              {QStringLiteral("about"), program->windows.about},
                                              {QStringLiteral("generator"), program->windows.generator},
                                              {QStringLiteral("settings"), program->windows.settings},
                                              {QStringLiteral("find"), program->windows.find},
                                              {QStringLiteral("change password"), program->windows.masterPassword},
                                              {QStringLiteral("seal"), program->windows.seal},
                                              {QStringLiteral("unseal"), program->windows.seal},
                                              {QStringLiteral("earlier password"), program->windows.earlierPassword}};
    // Names not in the hash give null.
    return windows.value(name);
}

MainWindow* TestProgram::mainWindow() const
{
    return program->windows.mainWindow;
}

PasswordGate* TestProgram::gate() const
{
    return program->windows.gate;
}

EntryEditor* TestProgram::editor() const
{
    return program->windows.editor;
}

QString TestProgram::status() const
{
    // What the user sees in the panel.
    const QLabel* panel = mainWindow() ? mainWindow()->findChild<QLabel*>(QStringLiteral("statusPanel")) : nullptr;
    return panel ? panel->text() : QString();
}

std::vector<Entry> TestProgram::listEntries() const
{
    // This reads the model behind the list, not what is painted.
    return mainWindow()->list().entries().entries();
}

void TestProgram::selectRow(int row0) const
{
    mainWindow()->list().selectRow(row0);
}

// Each line is encoded in the program's code page, enciphered by cipherBytes and followed by CR
// LF. Two lines therefore give two enciphered runs, each ending in CR LF.
QByteArray vaultFile(const QStringList& plainLines)
{
    QByteArray out;
    for (const QString& line : plainLines) {
        const ResultWith<QByteArray> bytes = codepage::encode(line);
        // A line the code page cannot encode stops the run.
        if (!bytes.ok)
            qFatal("test line outside the code page");
        out += cipherBytes(bytes.value);
        out += "\r\n";
    }
    return out;
}

QByteArray savedVault(const QStringList& entryLines)
{
    // The file holds the line "master", then the entries, then an empty line that still gets its
    // CR LF. One entry therefore gives three lines.
    return vaultFile(QStringList{QStringLiteral("master")} + entryLines + QStringList{QString()});
}

QList<SkinLabel*> skinLabelsOf(const QWidget* window)
{
    // The regex picks up skinLabelTemplate and every name that starts with skinLabelCopy_.
    QList<SkinLabel*> labels =
        window->findChildren<SkinLabel*>(QRegularExpression(QStringLiteral("^skinLabel(Template|Copy_)")));
    const auto place = [](const SkinLabel* label) {
        // section(_, 1) takes the text after the first underscore: skinLabelCopy_12 gives 12.
        return label->objectName().section(QLatin1Char('_'), 1).toInt(); // the template has none: 0
    };
    // Sorting by number puts Copy_10 after Copy_9; sorting by name would put it before.
    std::sort(labels.begin(), labels.end(), [&](auto* a, auto* b) { return place(a) < place(b); });
    return labels;
}
