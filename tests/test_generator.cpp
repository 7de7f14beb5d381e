// The password generator: opened from the Data menu, read by a screen reader by its labels, a new
// password for every choice, copied as a secret; and Ctrl+G or the password box's menu in the
// entry editor.
#include "core/generator/PasswordGenerator.h"
#include "support/TestProgram.h"
#include "windows/editor/EntryEditor.h"
#include "windows/generator/PasswordGeneratorDialog.h"
#include "windows/main/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <memory>

using passwordgenerator::CharacterClass;

namespace {

// Pairs each class check box's object name with the character class it toggles, in the order
// lower, upper, digits, symbols. holdsExactly treats this list as every class there is, so a
// character of a class left out here would count as unknown and fail the check.
const std::vector<std::pair<QString, CharacterClass>> kClassBoxes = {
    {QStringLiteral("chkLower"), CharacterClass::Lower},
    {QStringLiteral("chkUpper"), CharacterClass::Upper},
    {QStringLiteral("chkDigits"), CharacterClass::Digits},
    {QStringLiteral("chkSymbols"), CharacterClass::Symbols}};

// Triggers the Data menu item by its object name and returns whatever the program then holds as
// its generator window. The pointer is null if nothing opened, and equal to the old one when a
// dialog was already open.
PasswordGeneratorDialog* openGenerator(TestProgram& p)
{
    p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuDataItem_4"))->trigger();
    return p.program->windows.generator;
}

// Looks a child up by type and object name. A missing control ends the whole test run with qFatal
// instead of returning null, so every caller can use the result without checking it.
template <class W>
W* control(QWidget* window, const char* name)
{
    auto* found = window->findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QString shownPassword(QWidget* dialog)
{
    return control<QLineEdit>(dialog, "txtGenerated")->text();
}

// Whether the password holds exactly these classes, each at least once, and nothing else.
bool holdsExactly(const QString& password, passwordgenerator::Classes classes)
{
    // First pass: for each class, whether any character of the password falls in that class's set.
    // A class that is present but not asked for, or asked for but absent, fails. For example,
    // "ab12" passes for Lower|Digits, but fails for Lower alone because of the digits.
    for (const auto& [name, c] : kClassBoxes) {
        const QString set = passwordgenerator::characters(c);
        bool found = false;
        for (const QChar ch : password)
            found = found || set.contains(ch);
        if (found != classes.testFlag(c))
            return false;
    }
    // Second pass: any character in no class set, such as a space, fails. An empty password passes
    // this pass but fails the first one unless classes is empty.
    for (const QChar ch : password) {
        bool known = false;
        for (const auto& [name, c] : kClassBoxes)
            known = known || passwordgenerator::characters(c).contains(ch);
        if (!known)
            return false;
    }
    return true;
}

// One accessible node as a screen reader meets it. The object pointer lets a test find the node
// heard for a given widget.
struct Heard {
    QAccessible::Role role;
    QString name;
    QObject* object;
};

// What a screen reader is shown below a node.
void listen(QAccessibleInterface* node, QList<Heard>& heard)
{
    // Walks depth first, a parent before its children, so the list follows the accessibility
    // tree's order. A null or invisible child is skipped together with everything below it, since
    // the walk does not descend into it.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        heard.append({child->role(), child->text(QAccessible::Name), child->object()});
        listen(child, heard);
    }
}

// Waits until the editor is the active window, because the key clicks that follow, such as Ctrl+G,
// only act on the focused window. If it never becomes active, the run stops.
EntryEditor* openAddEditor(TestProgram& p)
{
    p.mainWindow()->addEntry();
    EntryEditor* editor = p.editor();
    editor->activateWindow();
    if (!QTest::qWaitForWindowActive(editor))
        qFatal("the editor did not become active");
    return editor;
}

} // namespace

class TestGenerator : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheDataMenuOnce();
    void everyControlIsReadByItsLabel();
    void choicesMakeNewPasswords_data();
    void choicesMakeNewPasswords();
    void copiesAsASecret();
    void ctrlGInTheEditorFillsThePassword();
    void passwordBoxMenuHasTheItem();
};

void TestGenerator::opensFromTheDataMenuOnce()
{
    TestProgram p;
    p.startWithEntries({QStringLiteral("a|||b|||c")});
    auto* data = p.mainWindow()->findChild<QMenu*>(QStringLiteral("mnuData"));
    QVERIFY(data);
    QStringList captions;
    for (const QAction* item : data->actions())
        captions << item->text();
    // Compared in order, so a new or moved Data menu item fails here. "Generate Password..." is
    // fifth of the six.
    QCOMPARE(captions, (QStringList{QStringLiteral("Add Username/Password"), QStringLiteral("Delete Selected Item"),
                                    QStringLiteral("Edit Selected Item"), QStringLiteral("Goto \"Used At\" Location"),
                                    QStringLiteral("Generate Password..."), QStringLiteral("Find...")}));
    // No generator exists until the menu asks for one.
    QVERIFY(!p.program->windows.generator);
    PasswordGeneratorDialog* dialog = openGenerator(p);
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Generate Password"));
    // Copy starts with the focus, so Enter or Space copies at once.
    QCOMPARE(dialog->focusWidget(), control<QPushButton>(dialog, "cmdCopy"));
    QVERIFY(!dialog->styleSheet().isEmpty()); // skinned as it loads
    // As it opens: 20 characters of every class.
    QCOMPARE(control<QSpinBox>(dialog, "spnLength")->value(), 20);
    QCOMPARE(shownPassword(dialog).size(), 20);
    QVERIFY(holdsExactly(shownPassword(dialog), passwordgenerator::kAllClasses));
    const QString first = shownPassword(dialog);
    // A second trigger while the dialog is open brings back the same dialog and makes no new
    // password.
    QCOMPARE(openGenerator(p), dialog); // asked again: the same one, its password kept
    QCOMPARE(shownPassword(dialog), first);
    // Opening the generator writes nothing: the vault bytes are those it started with.
    QCOMPARE(p.vaultBytes(), savedVault({QStringLiteral("a|||b|||c")})); // nothing written
    // Escape closes it; the menu opens a new one.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!p.program->windows.generator);
    dialog = openGenerator(p);
    QVERIFY(dialog && dialog->isVisible());
    // The old pointer was cleared on Escape, so this is a new dialog with a password of its own.
    QVERIFY(shownPassword(dialog) != first);
    // It goes with the main window.
    p.mainWindow()->close();
    // Closing the main window clears the generator pointer too.
    QVERIFY(!p.program->windows.generator);
}

void TestGenerator::everyControlIsReadByItsLabel()
{
    TestProgram p;
    QWidget* dialog = p.openWindow(QStringLiteral("generator"));
    QVERIFY(dialog);
    QList<Heard> heard;
    listen(QAccessible::queryAccessibleInterface(dialog), heard);
    // A linear search by object pointer. It returns null for a control that listen never reached,
    // such as a hidden one.
    const auto heardAs = [&](const QObject* object) -> const Heard* {
        for (const Heard& h : heard) {
            if (h.object == object)
                return &h;
        }
        return nullptr;
    };
    // Boxes by the label that names them on the screen, check boxes and buttons by their captions.
    const std::vector<std::pair<const char*, QAccessible::Role>> boxes = {{"spnLength", QAccessible::SpinBox},
                                                                          {"txtGenerated", QAccessible::EditableText}};
    // For each box, finds a visible label whose buddy is that box; if there are several, the last
    // one wins. The box must be heard with the label's text as its name, and the label itself must
    // be heard with its own text.
    for (const auto& [name, role] : boxes) {
        auto* box = control<QWidget>(dialog, name);
        QLabel* label = nullptr;
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (l->buddy() == box && l->isVisible())
                label = l;
        }
        QVERIFY2(label, name);
        const Heard* h = heardAs(box);
        QVERIFY2(h, name);
        QCOMPARE(h->role, role);
        QCOMPARE(h->name, label->text());
        QVERIFY(heardAs(label) && heardAs(label)->name == label->text());
    }
    const QStringList captions = {QStringLiteral("Lower case (a-z)"),
                                  QStringLiteral("Upper case (A-Z)"),
                                  QStringLiteral("Digits (0-9)"),
                                  QStringLiteral("Symbols (!#$%...)"),
                                  QStringLiteral("Generate again"),
                                  QStringLiteral("Copy"),
                                  QStringLiteral("Close")};
    QStringList read;
    // Buttons are taken in the order findChildren returns them, and that order must match captions
    // exactly. Check boxes must be heard as CheckBox, every other button as Button.
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        const Heard* h = heardAs(button);
        QVERIFY2(h, qPrintable(button->text()));
        QCOMPARE(h->name, button->text());
        QCOMPARE(h->role, qobject_cast<QCheckBox*>(button) ? QAccessible::CheckBox : QAccessible::Button);
        read << h->name;
    }
    QCOMPARE(read, captions);
    const QString strength = control<QLabel>(dialog, "lblStrength")->text();
    // At the opening settings of 20 characters and all classes. The data rows below give the other
    // values: 119 without symbols, 837 at 128 characters, 26 for eight digits.
    QCOMPARE(strength, QStringLiteral("Strength: 130 bits"));
    QVERIFY(heardAs(control<QLabel>(dialog, "lblStrength"))->name == strength);
    // Tab goes through the controls in the order they are read.
    QWidget* at = control<QWidget>(dialog, "spnLength");
    QStringList order;
    for (int i = 0; i < 9; ++i) {
        order << at->objectName();
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || !at->isVisible() ||
               at->objectName().startsWith(QLatin1String("qt_")))
            at = at->nextInFocusChain();
    }
    QCOMPARE(order,
             (QStringList{QStringLiteral("spnLength"), QStringLiteral("chkLower"), QStringLiteral("chkUpper"),
                          QStringLiteral("chkDigits"), QStringLiteral("chkSymbols"), QStringLiteral("txtGenerated"),
                          QStringLiteral("cmdGenerate"), QStringLiteral("cmdCopy"), QStringLiteral("cmdClose")}));
}

// Each row gives a length to type, boxes to clear one by one, and the length and strength expected
// afterwards. In the last row, Digits is the only class left when its box is pressed, so that
// press is refused.
void TestGenerator::choicesMakeNewPasswords_data()
{
    QTest::addColumn<QString>("typedLength"); // typed over the length; empty: left as it opens
    QTest::addColumn<QStringList>("cleared"); // boxes cleared, in this order
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("strength");
    QTest::newRow("as it opens") << QString() << QStringList() << 20 << "Strength: 130 bits";
    QTest::newRow("no symbols") << QString() << QStringList{QStringLiteral("chkSymbols")} << 20 << "Strength: 119 bits";
    QTest::newRow("longest") << "128" << QStringList() << 128 << "Strength: 837 bits";
    QTest::newRow("shortest, digits only")
        << "8" << QStringList{QStringLiteral("chkLower"), QStringLiteral("chkUpper"), QStringLiteral("chkSymbols")} << 8
        << "Strength: 26 bits";
    QTest::newRow("the last box stays ticked") << "8"
                                               << QStringList{QStringLiteral("chkLower"), QStringLiteral("chkUpper"),
                                                              QStringLiteral("chkSymbols"), QStringLiteral("chkDigits")}
                                               << 8 << "Strength: 26 bits";
}

void TestGenerator::choicesMakeNewPasswords()
{
    QFETCH(QString, typedLength);
    QFETCH(QStringList, cleared);
    QFETCH(int, length);
    QFETCH(QString, strength);
    TestProgram p;
    QWidget* dialog = p.openWindow(QStringLiteral("generator"));
    QVERIFY(dialog);
    QString before = shownPassword(dialog);
    auto* lengthBox = control<QSpinBox>(dialog, "spnLength");
    // Selecting everything first makes the typed digits replace the value rather than append to
    // it. Each change of length must make a new password.
    if (!typedLength.isEmpty()) {
        lengthBox->selectAll();
        QTest::keyClicks(lengthBox, typedLength);
        QCOMPARE(lengthBox->value(), length);
        QCOMPARE(shownPassword(dialog).size(), length);
        QVERIFY(shownPassword(dialog) != before);
        before = shownPassword(dialog);
    }
    // Tracks the classes that should remain, starting from all four.
    passwordgenerator::Classes left = passwordgenerator::kAllClasses;
    for (const QString& name : cleared) {
        auto* box = dialog->findChild<QCheckBox*>(name);
        QVERIFY(box);
        // True when exactly one class is left, so this press is the one that must be refused. Last
        // row: after lower, upper and symbols are cleared, only Digits is left, so clearing
        // chkDigits counts 1.
        const bool last = std::count_if(kClassBoxes.begin(), kClassBoxes.end(),
                                        [&](const auto& b) { return left.testFlag(b.second); }) == 1;
        QTest::keyClick(box, Qt::Key_Space);
        if (last) {
            // The one kind left cannot go: its box stays ticked, and greyed so as to say so.
            QVERIFY(box->isChecked() && !box->isEnabled());
            // A refused press makes no new password.
            QCOMPARE(shownPassword(dialog), before);
            continue;
        }
        QVERIFY(!box->isChecked());
        // Drops the pressed box's class from left.
        for (const auto& [n, c] : kClassBoxes) {
            if (n == name)
                left.setFlag(c, false);
        }
        QVERIFY(shownPassword(dialog) != before);
        before = shownPassword(dialog);
    }
    // Three rounds, each checking length, classes and strength, then pressing Generate again.
    // Regenerating must change the password but not the strength shown.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(shownPassword(dialog).size(), length);
        QVERIFY2(holdsExactly(shownPassword(dialog), left), qPrintable(shownPassword(dialog)));
        QCOMPARE(control<QLabel>(dialog, "lblStrength")->text(), strength);
        QTest::mouseClick(control<QPushButton>(dialog, "cmdGenerate"), Qt::LeftButton);
        QVERIFY(shownPassword(dialog) != before);
        before = shownPassword(dialog);
    }
    // Ticking another box again frees the one that was kept.
    auto* lower = control<QCheckBox>(dialog, "chkLower");
    if (!lower->isChecked()) {
        QTest::keyClick(lower, Qt::Key_Space);
        for (auto* box : dialog->findChildren<QCheckBox*>())
            QVERIFY(box->isEnabled());
    }
    // No choice at any step brings up a message box.
    QVERIFY(p.fake.messages.boxes.empty());
}

void TestGenerator::copiesAsASecret()
{
    TestProgram p;
    QWidget* dialog = p.openWindow(QStringLiteral("generator"));
    QVERIFY(dialog);
    const QString statusBefore = p.status();
    // A known value already on the clipboard, so a copy that did nothing cannot pass the
    // comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
    // By the button, and by the box's own copy key with part of the password selected.
    for (const bool byKey : {false, true}) {
        QTest::mouseClick(control<QPushButton>(dialog, "cmdGenerate"), Qt::LeftButton);
        const QString password = shownPassword(dialog);
        if (byKey) {
            auto* box = control<QLineEdit>(dialog, "txtGenerated");
            box->setSelection(2, 5);
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        } else {
            // The status only changes once something has been copied.
            QCOMPARE(p.status(), statusBefore);
            QTest::mouseClick(control<QPushButton>(dialog, "cmdCopy"), Qt::LeftButton);
        }
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        QVERIFY(offered);
        QCOMPARE(offered->text(), password);
        // The clipboard data must carry the KDE password-manager hint marked "secret", for
        // clipboard managers that honour it.
        QCOMPARE(offered->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(p.status(), QStringLiteral("Copied the generated password"));
        // Clearing the status makes the second round prove that its own copy set it again.
        p.mainWindow()->showStatus(QString());
    }
}

void TestGenerator::ctrlGInTheEditorFillsThePassword()
{
    TestProgram p;
    p.startWithEntries({QStringLiteral("z|||z|||z")});
    EntryEditor* editor = openAddEditor(p);
    auto* user = control<QLineEdit>(editor, "txtUsername");
    auto* password = control<QLineEdit>(editor, "txtPassword");
    user->setText(QStringLiteral("alice"));
    password->setFocus();
    // Text typed into the password box first, so the undo below has something to bring back.
    QTest::keyClicks(password, QStringLiteral("typed"));
    // From whichever control has the focus.
    QTest::keyClick(user, Qt::Key_G, Qt::ControlModifier);
    const QString first = password->text();
    QCOMPARE(first.size(), passwordgenerator::kDefaultLength);
    QVERIFY2(holdsExactly(first, passwordgenerator::kAllClasses), qPrintable(first));
    // Undo restores "typed", so the generated password went in as one edit that can be undone.
    QTest::keyClick(password, Qt::Key_Z, Qt::ControlModifier); // undo brings back what was typed
    QCOMPARE(password->text(), QStringLiteral("typed"));
    // Ctrl+G also works from the Cancel button, and it generates a different password.
    QTest::keyClick(control<QPushButton>(editor, "cmdCancel"), Qt::Key_G, Qt::ControlModifier);
    const QString second = password->text();
    QCOMPARE(second.size(), passwordgenerator::kDefaultLength);
    QVERIFY(second != first);
    // Nothing else in the editor changed: what it shows, and the tab order.
    QCOMPARE(user->text(), QStringLiteral("alice"));
    QCOMPARE(control<QLineEdit>(editor, "txtWebsite")->text(), QString());
    QStringList order;
    QWidget* at = control<QWidget>(editor, "cmdCancel");
    // Five steps along the focus chain from Cancel, skipping widgets that take no focus. Cancel
    // and Save must still come before the three fields.
    for (int i = 0; i < 5; ++i, at = at->nextInFocusChain()) {
        while (at->focusPolicy() == Qt::NoFocus)
            at = at->nextInFocusChain();
        order << at->objectName();
    }
    QCOMPARE(order, (QStringList{QStringLiteral("cmdCancel"), QStringLiteral("cmdSave"), QStringLiteral("txtUsername"),
                                 QStringLiteral("txtPassword"), QStringLiteral("txtWebsite")}));
    // And it saves as any password does.
    QTest::mouseClick(control<QPushButton>(editor, "cmdSave"), Qt::LeftButton);
    QVERIFY(p.fake.messages.boxes.empty());
    // The new line follows the old one: "alice|||", the second password, then "|||" for the empty
    // location.
    QCOMPARE(p.vaultBytes(),
             savedVault({QStringLiteral("z|||z|||z"), QStringLiteral("alice|||") + second + QStringLiteral("|||")}));
    QCOMPARE(p.status(), QStringLiteral("Added new entry.  Data saved."));
}

void TestGenerator::passwordBoxMenuHasTheItem()
{
    TestProgram p;
    // Starts with an empty vault; the menu does not depend on any entries.
    p.startWithEntries({});
    EntryEditor* editor = openAddEditor(p);
    auto* password = control<QLineEdit>(editor, "txtPassword");
    password->setText(QStringLiteral("old"));
    const QPoint at(5, password->height() / 2);
    // A mouse context-menu event at x = 5, halfway down the box, given in both local and global
    // coordinates. sendEvent delivers it at once, so the menu is the active popup afterwards.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, password->mapToGlobal(at));
    QApplication::sendEvent(password, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu && menu->isVisible());
    // The box's own menu, then the one item.
    const std::unique_ptr<QMenu> standard(password->createStandardContextMenu());
    QStringList own;
    for (const QAction* a : standard->actions())
        own << a->text();
    QStringList shown;
    for (const QAction* a : menu->actions())
        shown << a->text();
    // The menu shown must be the standard items, then a separator (empty text), then the one added
    // item.
    QCOMPARE(shown, own + QStringList({QString(), QStringLiteral("Generate Password")}));
    QAction* item = menu->actions().last();
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(menu);
    // The last accessible child of the menu is that item, read by its caption.
    QCOMPARE(read->child(read->childCount() - 1)->text(QAccessible::Name), QStringLiteral("Generate Password"));
    // Chosen as the user chooses it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(!menu->isVisible());
    // "old" is replaced by a new password of the default length.
    QCOMPARE(password->text().size(), passwordgenerator::kDefaultLength);
    QVERIFY(holdsExactly(password->text(), passwordgenerator::kAllClasses));
}

QTEST_MAIN(TestGenerator)
#include "test_generator.moc"
