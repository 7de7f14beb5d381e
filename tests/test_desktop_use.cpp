// What a person does: a screen reader reads each box by its label and each text once; pasted
// line breaks stay out of one-line boxes; a saved entry is in view.
#include "support/TestProgram.h"
#include "windows/editor/EntryEditor.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

// One accessible node as a screen reader meets it: its role and its name.
struct Heard {
    QAccessible::Role role;
    QString name;
};

// What a screen reader is shown below an object: every node that is not invisible.
void listen(QAccessibleInterface* node, QList<Heard>& heard)
{
    // Walks depth-first, parent before children; a missing or invisible child is skipped together
    // with everything below it.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || child->state().invisible)
            continue;
        heard.append({child->role(), child->text(QAccessible::Name)});
        listen(child, heard);
    }
}

} // namespace

class TestDesktopUse : public QObject {
    Q_OBJECT
private slots:
    void screenReadersHearEachLabelOnce_data();
    void screenReadersHearEachLabelOnce();
    void everyMenuItemIsReadByItsCaption();
    void messageBoxesBelongToTheirWindow_data();
    void messageBoxesBelongToTheirWindow();
    void pastedLineBreaksStayOut_data();
    void pastedLineBreaksStayOut();
    void entriesWithLineBreaksSaveUnchanged();
    void savedEntryIsInView();
};

void TestDesktopUse::screenReadersHearEachLabelOnce_data()
{
    TestProgram::addWindowRows();
}

void TestDesktopUse::screenReadersHearEachLabelOnce()
{
    QFETCH(QString, window);
    // The name each box must be read by, keyed by object name.
    const QHash<QString, QString> boxNames = {
        {QStringLiteral("txtPassword"), QStringLiteral("Password")},
        {QStringLiteral("txtRetype"), QStringLiteral("Retype Password")},
        {QStringLiteral("txtUsername"), QStringLiteral("Username")},
        {QStringLiteral("txtPassword"), QStringLiteral("Password")},
        {QStringLiteral("txtWebsite"), QStringLiteral("Website")},
        {QStringLiteral("txtAddress"), QStringLiteral("URL")},
        {QStringLiteral("entryList"), QStringLiteral("Entries")},
        {QStringLiteral("txtGenerated"), QStringLiteral("Generated password")},
        {QStringLiteral("spnLength"), QStringLiteral("Length")},
        {QStringLiteral("spnClipboardSeconds"), QStringLiteral("Clear the clipboard after (seconds)")},
        {QStringLiteral("spnLockMinutes"), QStringLiteral("Lock after idle time (minutes)")},
        {QStringLiteral("txtCurrent"), QStringLiteral("Current master password")},
        {QStringLiteral("txtNew"), QStringLiteral("New master password")},
        {QStringLiteral("txtConfirm"), QStringLiteral("Confirm new master password")},
        {QStringLiteral("txtMaster"), QStringLiteral("Master password")},
        {QStringLiteral("txtEarlier"), QStringLiteral("Earlier master password")},
        {QStringLiteral("txtFind"), QStringLiteral("Find")}};
    TestProgram p;
    QWidget* w = p.openWindow(window);
    QVERIFY(w);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(w);
    QCOMPARE(top->role(), QAccessible::Window);
    // The window itself must be read as a window named by its title.
    QCOMPARE(top->text(QAccessible::Name), w->windowTitle());

    for (QWidget* control : w->findChildren<QWidget*>()) {
        // Only controls visible within the window are checked; hidden ones are never read.
        if (!control->isVisibleTo(w))
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        // A spin box is read as one box, by its label; the line it is typed into is a part of it.
        if (qobject_cast<QAbstractSpinBox*>(control->parentWidget()))
            continue;
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
            control->objectName() == QLatin1String("entryList"))
            QCOMPARE(iface->text(QAccessible::Name), boxNames.value(control->objectName(), QStringLiteral("?")));
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(iface->text(QAccessible::Name), button->text());
    }

    QList<Heard> heard;
    listen(top, heard);
    QStringList texts;
    for (const Heard& h : heard) {
        // Only named static texts are collected; boxes and buttons were checked above.
        if (h.role == QAccessible::StaticText && !h.name.isEmpty())
            texts.append(h.name);
    }
    // Neither of these two names may be heard; on failure every text heard is printed.
    QVERIFY2(!texts.contains(QStringLiteral("Windowed Label")) && !texts.contains(QStringLiteral("SkinLabel1")),
             qPrintable(texts.join(QStringLiteral(" | "))));
    // Every text the window shows in a label is heard, and once only.
    for (QLabel* label : w->findChildren<QLabel*>()) {
        // Hidden and empty labels and those in the status bar are left out of the count.
        if (!label->isVisibleTo(w) || label->text().isEmpty() || label->parentWidget()->inherits("QStatusBar"))
            continue;
        QVERIFY2(
            texts.count(label->text()) == 1,
            qPrintable(QStringLiteral("\"%1\" heard %2 times").arg(label->text()).arg(texts.count(label->text()))));
    }
}

void TestDesktopUse::everyMenuItemIsReadByItsCaption()
{
    TestProgram p;
    QWidget* main = p.openWindow(QStringLiteral("main"));
    auto* bar = main->findChild<QMenuBar*>();
    QVERIFY(bar);
    // The bar and its menus as a screen reader finds them from the window.
    QList<Heard> heard;
    listen(QAccessible::queryAccessibleInterface(main), heard);
    QStringList barItems;
    for (const Heard& h : heard) {
        // Only menu-item nodes are kept, which is how the bar's menus are exposed.
        if (h.role == QAccessible::MenuItem)
            barItems.append(h.name);
    }
    int items = 0;
    for (QAction* menuAction : bar->actions()) {
        // Each menu's title on the bar must be among the items heard from the window.
        QVERIFY2(barItems.contains(menuAction->text()), qPrintable(barItems.join(QStringLiteral(" | "))));
        QMenu* menu = menuAction->menu();
        QVERIFY(menu);
        menu->popup(main->mapToGlobal(QPoint(0, 0))); // as when the user opens it
        QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu);
        QCOMPARE(popup->role(), QAccessible::PopupMenu);
        QStringList read;
        for (int i = 0; i < popup->childCount(); ++i) {
            // Every child of the opened menu must be a menu item, and their names in order must
            // equal the actions' captions.
            QCOMPARE(popup->child(i)->role(), QAccessible::MenuItem);
            read.append(popup->child(i)->text(QAccessible::Name));
        }
        QStringList captions;
        for (QAction* item : menu->actions())
            captions.append(item->text());
        QCOMPARE(read, captions);
        items += int(read.size());
        // Closed again so only one menu is open at a time.
        menu->hide();
    }
    // Change Master Password..., Seal Vault..., Unseal Vault..., Settings..., Lock, Exit; five data
    // items and Find...; three copy items; View Help; About this software
    QCOMPARE(items, 17);
}

void TestDesktopUse::messageBoxesBelongToTheirWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("action");
    QTest::newRow("gate, password too short") << "gate create"
                                              << "ok";
    QTest::newRow("gate, wrong password") << "gate verify"
                                          << "ok";
    QTest::newRow("editor, no username") << "editor"
                                         << "save";
    QTest::newRow("main window, delete") << "main"
                                         << "delete";
    QTest::newRow("main window, save failed") << "main"
                                              << "add to a read-only file";
}

void TestDesktopUse::messageBoxesBelongToTheirWindow()
{
    QFETCH(QString, window);
    QFETCH(QString, action);
    TestProgram p;
    QWidget* w = p.openWindow(window);
    QVERIFY(w);
    if (action == QLatin1String("ok")) {
        // Two characters typed before OK, which in both gate rows must bring up a message box.
        w->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("ab"));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    } else if (action == QLatin1String("save")) {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
    } else if (action == QLatin1String("delete")) {
        p.selectRow(0);
        p.mainWindow()->deleteSelected();
    } else {
        // The vault file is made read-only so that saving the added entry fails and the failure is
        // reported.
        QVERIFY(QFile::setPermissions(p.vaultPath(), QFile::ReadOwner));
        p.ctx->vault.add({QStringLiteral("x"), QStringLiteral("y"), {}});
        p.mainWindow()->reportSave(p.ctx->vault.save());
    }
    QVERIFY(!p.fake.messages.boxes.empty());
    // Every message box recorded by the fake must have the window acted on as its owner.
    for (const MessageBoxes::Box& b : p.fake.messages.boxes)
        QCOMPARE(b.owner, w);
}

void TestDesktopUse::pastedLineBreaksStayOut_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("held");   // put there by the program
    QTest::addColumn<QString>("pasted"); // at the end
    QTest::addColumn<QString>("after");
    // A trailing line end is dropped.
    QTest::newRow("gate, trailing line end") << "gate create"
                                             << "txtPassword" << QString() << "secret\n"
                                             << "secret";
    // A CR LF pair inside the text is removed and the halves join.
    QTest::newRow("gate retype, CR LF inside") << "gate create"
                                               << "txtRetype" << QString() << "sec\r\nret"
                                               << "secret";
    QTest::newRow("username") << "editor"
                              << "txtUsername" << QString() << "\nalice\n"
                              << "alice";
    // The held line break is kept; only the pasted U+2028 line separator is dropped.
    QTest::newRow("password, a line break already held stays") << "editor"
                                                               << "txtPassword"
                                                               << "two\nlines"
                                                               << " more\u2028"
                                                               << "two\nlines more";
    // A lone CR is dropped too, and the paste joins the text already held.
    QTest::newRow("website") << "editor"
                             << "txtWebsite"
                             << "www."
                             << "example.com\r"
                             << "www.example.com";
}

void TestDesktopUse::pastedLineBreaksStayOut()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, held);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    TestProgram p;
    QWidget* w = p.openWindow(window);
    auto* edit = w->findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->setText(held);
    edit->setFocus();
    // Cursor to the end without selecting, so the paste appends rather than replaces.
    edit->end(false);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(edit, QKeySequence::Paste);
    QCOMPARE(edit->text(), after);
    // The cursor must end after the pasted text, not where the removed line breaks would have put
    // it.
    QCOMPARE(edit->cursorPosition(), int(after.size()));
    // Typing goes on where the paste ended.
    QTest::keyClicks(edit, QStringLiteral("!"));
    QCOMPARE(edit->text(), after + QLatin1Char('!'));
}

void TestDesktopUse::entriesWithLineBreaksSaveUnchanged()
{
    TestProgram p;
    // Fields are split on "|||"; the username and the password each hold a line break.
    const QStringList lines = {QStringLiteral("first\nuser|||pass\nword|||www.example.com")};
    p.startWithEntries(lines);
    QCOMPARE(p.listEntries().front().password, QStringLiteral("pass\nword"));
    p.selectRow(0);
    p.mainWindow()->editSelected();
    QTest::mouseClick(p.editor()->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
    // Saving an entry unedited must write back the same bytes the vault started with.
    QCOMPARE(p.status(), QStringLiteral("Added new entry.  Data saved."));
    QCOMPARE(p.vaultBytes(), savedVault(lines));
}

void TestDesktopUse::savedEntryIsInView()
{
    QStringList many;
    // 5000 entries, so rows 4000 and 5000 lie far below the first screen.
    for (int i = 0; i < 5000; ++i)
        many.append(QStringLiteral("user%1|||pw|||site%1").arg(i));
    TestProgram p;
    p.startWithEntries(many);
    EntryListView& list = p.mainWindow()->list();
    // Adds first, then edits; the edit therefore runs on 5001 entries.
    for (const bool edit : {false, true}) {
        list.scrollToTop();
        if (edit) {
            p.selectRow(4000);
            // Scrolled back to the top after selecting, so row 4000 is out of view before saving.
            list.scrollToTop();
            p.mainWindow()->editSelected();
        } else {
            p.mainWindow()->addEntry();
        }
        EntryEditor* editor = p.editor();
        editor->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->setText(QStringLiteral("zed"));
        editor->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("pw"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
        // An added entry is appended, at row 5000; an edited one stays at row 4000.
        const int row = edit ? 4000 : 5000;
        QCOMPARE(list.entries().at(row).username, QStringLiteral("zed"));
        const QRect shown = list.visualRect(list.entries().index(row, 0));
        // The whole row must lie inside the viewport; a save that leaves the list scrolled to the
        // top fails.
        QVERIFY2(list.viewport()->rect().contains(shown),
                 qPrintable(edit ? QStringLiteral("edit") : QStringLiteral("add")));
    }
}

int main(int argc, char* argv[])
{
    // Set before the application object exists, as Qt WebEngine requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestDesktopUse test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop_use.moc"
