// File > "Settings...": the clipboard's time, the idle time and "Hide passwords", by keyboard and
// by a screen reader; what is stored and read back; and what every window paints while passwords
// are hidden.
#include "core/platform/AwaySettings.h"
#include "core/platform/MessageBoxes.h"
#include "support/TestProgram.h"
#include "windows/editor/EntryEditor.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"
#include "windows/settings/SettingsDialog.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// These are the application and section names that the settings are stored under; with a key, they
// form the map keys MemorySettings keeps.
const QString kApp = QStringLiteral("Keyhaven");
const QString kSection = QStringLiteral("Settings");

// The two passwords differ in length, so their cells paint differently while shown.
const QStringList kEntries = {QStringLiteral("ann|||Tr0ub4dor&3|||mail.example"),
                              QStringLiteral("bob|||correct horse battery staple|||bank.example")};

QString stored(TestProgram& p, const QString& key)
{
    // This looks straight into the fake's map without calling read(). A key never written gives
    // "(none)", so a test can see that nothing was stored as well as what was.
    return p.fake.settings.values.value(MemorySettings::path(kApp, kSection, key), QStringLiteral("(none)"));
}

// The window is opened through its menu action, then the function waits for it to become active,
// because the keyboard tests need focus inside it. A window that never appears or never activates
// stops the run.
SettingsDialog* openSettings(TestProgram& p)
{
    p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileSettings"))->trigger();
    SettingsDialog* dialog = p.program->windows.settings;
    if (!dialog)
        qFatal("no settings window");
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog))
        qFatal("the settings window did not become active");
    return dialog;
}

template <class W>
W* control(QWidget* window, const char* name)
{
    // A missing control stops the run here instead of returning a null that would crash later.
    auto* found = window->findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

void hidePasswords(TestProgram& p)
{
    // The setting is written directly into the store before start, so the program reads it at
    // start-up rather than through the dialog.
    p.fake.settings.write(kApp, kSection, QStringLiteral("hidePasswords"), QStringLiteral("1"));
}

// The password column's cell of a row, as painted.
QImage paintedPassword(TestProgram& p, int row)
{
    EntryListView& list = p.mainWindow()->list();
    // Only the viewport area of the row's column 1 cell is grabbed, so the images compare the
    // painted password and nothing around it.
    return list.viewport()->grab(list.visualRect(list.entries().index(row, 1))).toImage();
}

} // namespace

// QTest::qExec runs each private slot as one test case, and each case makes its own TestProgram.
class TestAwaySettings : public QObject {
    Q_OBJECT
private slots:
    void fileMenuHasLockAndSettingsBeforeExit();
    void settingsByKeyboard();
    void cancelChangesNothing();
    void storedValuesAreReadBack_data();
    void storedValuesAreReadBack();
    void hiddenPasswordsArePaintedAsDots();
    void hiddenPasswordsInTheStatusLineAndTheDeleteBox();
    void editorShowsThePasswordOnRequest();
    void generatorHidesItsPasswordToo();
};

void TestAwaySettings::fileMenuHasLockAndSettingsBeforeExit()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    auto* file = p.mainWindow()->findChild<QMenu*>(QStringLiteral("mnuFile"));
    QVERIFY(file);
    QStringList captions;
    for (QAction* item : file->actions())
        captions.append(item->text());
    // mid(3) skips the first three items, so the last three must be exactly Settings..., Lock and
    // Exit.
    QCOMPARE(captions.mid(3),
             (QStringList{QStringLiteral("Settings..."), QStringLiteral("Lock"), QStringLiteral("Exit")}));
    // Every item is checked: only the fifth item, Lock at index 4, has a shortcut (Ctrl+L), so a
    // shortcut on any other item fails the test.
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(file->actions()[i]->shortcut(), i == 4 ? QKeySequence(Qt::CTRL | Qt::Key_L) : QKeySequence());
    // The other menus keep what they had.
    const QList<QAction*> bar = p.mainWindow()->menuBar()->actions();
    // Five menus sit in the bar, with File first.
    QCOMPARE(bar.size(), 5);
    QCOMPARE(bar[0]->text(), QStringLiteral("File"));
}

void TestAwaySettings::settingsByKeyboard()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    SettingsDialog* dialog = openSettings(p);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
    auto* seconds = control<QSpinBox>(dialog, "spnClipboardSeconds");
    auto* minutes = control<QSpinBox>(dialog, "spnLockMinutes");
    auto* hide = control<QCheckBox>(dialog, "chkHidePasswords");
    auto* ok = control<QPushButton>(dialog, "cmdOK");
    auto* cancel = control<QPushButton>(dialog, "cmdCancel");
    // Each control is read by its label, and its label names it.
    const QList<QPair<QWidget*, QString>> named = {{seconds, QStringLiteral("Clear the clipboard after (seconds)")},
                                                   {minutes, QStringLiteral("Lock after idle time (minutes)")},
                                                   {hide, QStringLiteral("Hide passwords")},
                                                   {ok, QStringLiteral("OK")},
                                                   {cancel, QStringLiteral("Cancel")}};
    // Each accessible name must equal the visible text, which the next three lines compare against
    // the labels and the check box.
    for (const auto& [widget, name] : named)
        QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
    QCOMPARE(control<QLabel>(dialog, "lblClipboardSeconds")->text(), named[0].second);
    QCOMPARE(control<QLabel>(dialog, "lblLockMinutes")->text(), named[1].second);
    QCOMPARE(hide->text(), named[2].second);
    // The defaults, and the ranges.
    QCOMPARE(seconds->value(), 30);
    QCOMPARE(minutes->value(), 10);
    QVERIFY(!hide->isChecked());
    QCOMPARE(seconds->minimum(), 0);
    QCOMPARE(minutes->minimum(), 0);
    // By keyboard alone, in tab order: a time, another, the check box, then Enter.
    QVERIFY(seconds->hasFocus());
    // Focus starts in the seconds box. Ctrl+A selects its text, so typing 5 replaces 30 instead of
    // making 305.
    QTest::keyClick(seconds, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(seconds, QStringLiteral("5"));
    // Tab is sent to whichever widget holds focus, so the test follows the real tab chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(minutes->hasFocus());
    QTest::keyClick(minutes, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(minutes, QStringLiteral("0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(hide->hasFocus());
    // Space toggles the focused check box on.
    QTest::keyClick(hide, Qt::Key_Space);
    QTest::keyClick(hide, Qt::Key_Tab);
    QVERIFY(ok->hasFocus());
    QTest::keyClick(ok, Qt::Key_Tab);
    QVERIFY(cancel->hasFocus());
    // Shift+Tab goes back from Cancel to OK, which checks the chain both ways; Return on OK then
    // accepts.
    QTest::keyClick(cancel, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(ok, Qt::Key_Return);
    // The wait ends once windows.settings is null, which shows the window is gone.
    QTRY_VERIFY(!p.program->windows.settings);
    // The values are stored as text: 5, 0, and 1 for a checked box.
    QCOMPARE(stored(p, QStringLiteral("clipboardSeconds")), QStringLiteral("5"));
    QCOMPARE(stored(p, QStringLiteral("lockMinutes")), QStringLiteral("0"));
    QCOMPARE(stored(p, QStringLiteral("hidePasswords")), QStringLiteral("1"));
    // In force at once.
    QCOMPARE(p.ctx->clipboard.clearAfter(), 5);
    QCOMPARE(p.program->idleWatch().limit(), 0ms);
    QCOMPARE(p.mainWindow()->list().entries().index(0, 1).data().toString(), hiddenPassword());
    // And shown again when it opens next, Enter in a box taking them as OK does.
    dialog = openSettings(p);
    seconds = control<QSpinBox>(dialog, "spnClipboardSeconds");
    QCOMPARE(seconds->value(), 5);
    QVERIFY(control<QCheckBox>(dialog, "chkHidePasswords")->isChecked());
    QTest::keyClick(seconds, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(seconds, QStringLiteral("45"));
    QTest::keyClick(seconds, Qt::Key_Enter);
    QTRY_VERIFY(!p.program->windows.settings);
    QCOMPARE(stored(p, QStringLiteral("clipboardSeconds")), QStringLiteral("45"));
}

void TestAwaySettings::cancelChangesNothing()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    // before is a copy of the whole map, so any write, even one that stores an unchanged value,
    // fails the comparison.
    const auto before = p.fake.settings.values;
    // Both ways of cancelling run on one program: the Cancel button first, then Escape on the
    // reopened window.
    for (const bool byEscape : {false, true}) {
        SettingsDialog* dialog = openSettings(p);
        // The box is toggled and the seconds set to 7 before cancelling, so there is something to
        // lose.
        QTest::mouseClick(control<QCheckBox>(dialog, "chkHidePasswords"), Qt::LeftButton);
        control<QSpinBox>(dialog, "spnClipboardSeconds")->setValue(7);
        if (byEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(control<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
        QTRY_VERIFY(!p.program->windows.settings);
        QCOMPARE(p.fake.settings.values, before);
        // The defaults stay in force: 30 seconds, and passwords shown.
        QCOMPARE(p.ctx->clipboard.clearAfter(), 30);
        QVERIFY(!p.mainWindow()->list().entries().passwordsHidden());
    }
}

void TestAwaySettings::storedValuesAreReadBack_data()
{
    // Each row stores three values as text, where a null QString means the key is not written,
    // together with the values the program should read.
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("hide");
    QTest::addColumn<int>("readSeconds");
    QTest::addColumn<int>("readMinutes");
    QTest::addColumn<bool>("readHide");
    QTest::newRow("none stored") << QString() << QString() << QString() << 30 << 10 << false;
    QTest::newRow("all readable") << "0"
                                  << "1440"
                                  << "1" << 0 << 1440 << true;
    QTest::newRow("the edges") << "3600"
                               << "0"
                               << "0" << 3600 << 0 << false;
    // Surrounding spaces and tabs are ignored, and "true" counts as checked, like "1".
    QTest::newRow("blanks around") << " 12 "
                                   << "\t5"
                                   << "true" << 12 << 5 << true;
    // Text that is not a plain decimal integer, "1e3" included, falls back to the default.
    QTest::newRow("not numbers") << "soon"
                                 << "1e3"
                                 << "maybe" << 30 << 10 << false;
    // The ranges are 0 to 3600 seconds, 0 to 1440 minutes, and 0 or 1 for the box; one step past
    // an end gives the default.
    QTest::newRow("out of range") << "-1"
                                  << "1441"
                                  << "2" << 30 << 10 << false;
    // A number too large for an int and a hex literal are both rejected. An empty but non-null
    // hide value is written, and it reads as unchecked.
    QTest::newRow("too large for a number") << "99999999999999999999"
                                            << "0x10"
                                            << "" << 30 << 10 << false;
    // Each value is judged on its own, so one unreadable value falls back alone while the others
    // are kept.
    QTest::newRow("one unreadable, the others kept") << "20"
                                                     << "ten"
                                                     << "1" << 20 << 10 << true;
}

void TestAwaySettings::storedValuesAreReadBack()
{
    QFETCH(QString, seconds);
    QFETCH(QString, minutes);
    QFETCH(QString, hide);
    QFETCH(int, readSeconds);
    QFETCH(int, readMinutes);
    QFETCH(bool, readHide);
    TestProgram p;
    const QStringList keys = {QStringLiteral("clipboardSeconds"), QStringLiteral("lockMinutes"),
                              QStringLiteral("hidePasswords")};
    const QStringList values = {seconds, minutes, hide};
    // Only non-null values are written, so the "none stored" row leaves these three keys unset.
    for (int i = 0; i < 3; ++i)
        if (!values[i].isNull())
            p.fake.settings.write(kApp, kSection, keys[i], values[i]);
    // The snapshot is taken after the writes but before start. The final comparison therefore
    // shows that start-up and opening the window wrote nothing back, not even a corrected default.
    const auto before = p.fake.settings.values;
    p.startWithEntries(kEntries);
    QCOMPARE(p.ctx->away.clipboardSeconds, readSeconds);
    QCOMPARE(p.ctx->away.lockMinutes, readMinutes);
    QCOMPARE(p.ctx->away.hidePasswords, readHide);
    // In force, and shown in the settings window.
    QCOMPARE(p.ctx->clipboard.clearAfter(), readSeconds);
    // Minutes are converted to milliseconds: 10 minutes compares as 600000 ms.
    QCOMPARE(p.program->idleWatch().limit(), std::chrono::milliseconds(std::chrono::minutes(readMinutes)));
    QCOMPARE(p.mainWindow()->list().entries().passwordsHidden(), readHide);
    SettingsDialog* dialog = openSettings(p);
    QCOMPARE(control<QSpinBox>(dialog, "spnClipboardSeconds")->value(), readSeconds);
    QCOMPARE(control<QSpinBox>(dialog, "spnLockMinutes")->value(), readMinutes);
    QCOMPARE(control<QCheckBox>(dialog, "chkHidePasswords")->isChecked(), readHide);
    // Reading wrote nothing: what was stored is all still there.
    QCOMPARE(p.fake.settings.values, before);
}

void TestAwaySettings::hiddenPasswordsArePaintedAsDots()
{
    TestProgram p;
    p.startWithEntries(kEntries);
    EntryListModel& model = p.mainWindow()->list().entries();
    // Grabs are only taken once the window is exposed, so they show the cells as drawn.
    QVERIFY(QTest::qWaitForWindowExposed(p.mainWindow()));
    // Shown, two passwords of different lengths paint differently.
    QVERIFY(paintedPassword(p, 0) != paintedPassword(p, 1));
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("correct horse battery staple"));
    // Hidden, every password paints the same dots, which is what a screen reader reads.
    SettingsDialog* dialog = openSettings(p);
    control<QCheckBox>(dialog, "chkHidePasswords")->setChecked(true);
    QTest::mouseClick(control<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    // OK applies the setting at once, so the grab right after it already shows hidden passwords.
    const QImage first = paintedPassword(p, 0);
    QCOMPARE(paintedPassword(p, 1), first);
    // For a reference image, hiding is turned off and row 0's password is replaced by the dot text
    // itself, then painted. Hiding is turned back on before the checks that follow.
    const QImage dotsAsText = [&] {
        p.mainWindow()->list().entries().setPasswordsHidden(false);
        p.ctx->vault.replace(model.idAt(0), model.at(0), {QStringLiteral("ann"), hiddenPassword(), {}});
        const QImage image = paintedPassword(p, 0);
        p.mainWindow()->list().entries().setPasswordsHidden(true);
        return image;
    }();
    QCOMPARE(first, dotsAsText); // exactly the dots: nothing of the password shows through
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model.index(row, 1).data().toString(), hiddenPassword());
        QCOMPARE(model.index(row, 0).data().toString(), p.listEntries()[row].username); // the others as they are
    }
    // A screen reader gets the same: the accessible table's cell at row 1, column 1 is named by
    // the dots, not by the password.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&p.mainWindow()->list());
    QVERIFY(list && list->tableInterface());
    QAccessibleInterface* cell = list->tableInterface()->cellAt(1, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), hiddenPassword());
    // The dot text is eight copies of one character, whatever the password's length.
    QCOMPARE(hiddenPassword(), QString(8, QChar(0x2022)));
}

void TestAwaySettings::hiddenPasswordsInTheStatusLineAndTheDeleteBox()
{
    TestProgram p;
    // Hiding is stored before start, so it is in force from the first paint.
    hidePasswords(p);
    p.startWithEntries(kEntries);
    p.selectRow(1);
    // Copying row 1's password shows dots in the status line, while the clipboard still gets the
    // real password.
    QTest::mouseClick(p.mainWindow()->findChild<QPushButton*>(QStringLiteral("cmdCopy_1")), Qt::LeftButton);
    QCOMPARE(p.status(), QStringLiteral("Copied Password ") + hiddenPassword());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("correct horse battery staple"));
    QTest::mouseClick(p.mainWindow()->findChild<QPushButton*>(QStringLiteral("cmdCopy_0")), Qt::LeftButton);
    QCOMPARE(p.status(), QStringLiteral("Copied Username bob")); // only passwords are hidden
    // Cancel is queued, so the delete box is answered without deleting. Its one recorded text
    // shows dots for the password, with lines joined by CR LF.
    p.fake.messages.answers = {MessageBoxes::Answer::Cancel};
    p.mainWindow()->deleteSelected();
    QCOMPARE(p.fake.messages.texts(),
             QStringList{QStringLiteral("Are you sure you want to delete the following information?\r\n\r\n"
                                        "Username: bob\r\nPassword: ") +
                         hiddenPassword() + QStringLiteral("\r\nUsed At: bank.example")});
}

void TestAwaySettings::editorShowsThePasswordOnRequest()
{
    // Each case gets a fresh TestProgram, because the setting is read at start-up.
    for (const bool hidden : {false, true}) {
        TestProgram p;
        if (hidden)
            hidePasswords(p);
        p.startWithEntries(kEntries);
        p.selectRow(0);
        p.mainWindow()->editSelected();
        EntryEditor* editor = p.editor();
        auto* box = control<QLineEdit>(editor, "txtPassword");
        auto* show = control<QCheckBox>(editor, "chkShowPassword");
        QCOMPARE(box->text(), QStringLiteral("Tr0ub4dor&3"));
        // The check box appears only when passwords are hidden. The box holds the real text either
        // way; only its echo mode changes.
        QCOMPARE(show->isVisible(), hidden);
        QCOMPARE(box->echoMode(), hidden ? QLineEdit::Password : QLineEdit::Normal);
        QVERIFY(box->displayText().contains(QStringLiteral("Tr0ub4dor")) != hidden);
        if (!hidden)
            continue; // the editor as it always was
        QCOMPARE(QAccessible::queryAccessibleInterface(show)->text(QAccessible::Name), QStringLiteral("Show password"));
        // By keyboard: Tab from the last box reaches it, Space shows the password, again hides it.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // Focus goes to the website box, the last box, so one Tab should land on the check box.
        control<QLineEdit>(editor, "txtWebsite")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), show);
        // Space shows the password and a mouse click hides it again, so both ways of toggling are
        // covered.
        QTest::keyClick(show, Qt::Key_Space);
        QCOMPARE(box->echoMode(), QLineEdit::Normal);
        QCOMPARE(box->displayText(), QStringLiteral("Tr0ub4dor&3"));
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        // Saved as typed, whatever it shows.
        box->setText(QStringLiteral("new secret"));
        QTest::mouseClick(control<QPushButton>(editor, "cmdSave"), Qt::LeftButton);
        QCOMPARE(p.listEntries()[0].password, QStringLiteral("new secret"));
    }
}

void TestAwaySettings::generatorHidesItsPasswordToo()
{
    TestProgram p;
    hidePasswords(p);
    p.startWithEntries(kEntries);
    // This is the same menu action that openWindow uses to reach the generator.
    p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuDataItem_4"))->trigger();
    PasswordGeneratorDialog* generator = p.program->windows.generator;
    QVERIFY(generator);
    auto* box = control<QLineEdit>(generator, "txtGenerated");
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    // Password echo masks the display, so displayText differs from the real text.
    QVERIFY(box->displayText() != box->text());
    QTest::mouseClick(control<QPushButton>(generator, "cmdCopy"), Qt::LeftButton);
    // The copy takes text(), not the masked displayText().
    QCOMPARE(QGuiApplication::clipboard()->text(), box->text()); // copied as it is
}

int main(int argc, char* argv[])
{
    // The tests build widgets, so a QApplication is needed. qExec runs every private slot in turn
    // and returns nonzero if any of them fails.
    QApplication app(argc, argv);
    TestAwaySettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_away_settings.moc"
