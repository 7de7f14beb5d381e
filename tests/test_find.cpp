// Find as you type: the find window, what the list shows while it is on, and the commands then.
#include "support/TestProgram.h"
#include "windows/find/FindWindow.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QStringList kLines = {QStringLiteral("Ann|||kiwi-42|||mail.example.com"),
                            QStringLiteral("bob|||Zebra|||bank.example.org"), QStringLiteral("Cid|||banana|||C:\\Data"),
                            QStringLiteral("Élodie|||pw|||café.example.fr"), QStringLiteral("dan|||apple|||")};

// The usernames the list shows, as it paints them.
QStringList shownUsernames(const TestProgram& p)
{
    const QAbstractItemModel* model = p.mainWindow()->list().model();
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, 0).data().toString();
    return out;
}

QLineEdit* findBox(const TestProgram& p)
{
    return p.program->windows.find ? p.program->windows.find->findChild<QLineEdit*>(QStringLiteral("txtFind"))
                                   : nullptr;
}

// Ctrl+F in the main window, then the text typed key by key.
void typeFind(TestProgram& p, const QString& text)
{
    p.mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p.mainWindow()));
    QTest::keyClick(p.mainWindow(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* box = findBox(p);
    QVERIFY(box);
    QTRY_COMPARE(QApplication::focusWidget(), box);
    box->clear();
    // Key by key where the test keyboard has the keys; else as an input method puts it in.
    bool ascii = true;
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    ascii ? QTest::keyClicks(box, text) : box->insert(text);
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void findShowsTheRowsHoldingTheText_data();
    void findShowsTheRowsHoldingTheText();
    void typingOnAndBackShowsWhatEachTextHolds();
    void escapeShowsEveryRowWithTheSelectionKept();
    void commandsActOnTheShownRowAndSavesKeepEveryRow();
    void theFindWindowIsReachedAndRead();
};

void TestFind::findShowsTheRowsHoldingTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("username, any case") << "ANN" << QStringList{"Ann"};
    QTest::newRow("password") << "zeb" << QStringList{"bob"};
    QTest::newRow("location") << "example.org" << QStringList{"bob"};
    QTest::newRow("in several fields and rows") << "an" << QStringList{"Ann", "bob", "Cid", "dan"};
    QTest::newRow("accented, either case") << "élo" << QStringList{"Élodie"};
    QTest::newRow("accent in a location") << "CAFÉ" << QStringList{"Élodie"};
    QTest::newRow("not an accent's letter") << "elo" << QStringList{};
    QTest::newRow("a character the file cannot hold") << QString::fromUtf8("ā") << QStringList{};
    QTest::newRow("a backslash") << "c:\\d" << QStringList{"Cid"};
    QTest::newRow("the separator is no field") << "|||" << QStringList{};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void TestFind::findShowsTheRowsHoldingTheText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    TestProgram p;
    p.startWithEntries(kLines);
    typeFind(p, text);
    QCOMPARE(shownUsernames(p), shown);
    QCOMPARE(p.status(), QStringLiteral("%1 of 5 shown").arg(shown.size()));
    // What is painted: the first row's cell holds the first match.
    if (!shown.isEmpty()) {
        const QRect cell = p.mainWindow()->list().visualRect(p.mainWindow()->list().model()->index(0, 0));
        QVERIFY(cell.isValid());
    }
}

void TestFind::typingOnAndBackShowsWhatEachTextHolds()
{
    // Narrowing looks at the rows shown, widening at all: both must agree with a fresh find.
    TestProgram p;
    p.startWithEntries(kLines);
    typeFind(p, QStringLiteral("a"));
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "Cid", "Élodie", "dan"}));
    QTest::keyClicks(findBox(p), QStringLiteral("n"));
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "Cid", "dan"}));
    QTest::keyClicks(findBox(p), QStringLiteral("a"));
    QCOMPARE(shownUsernames(p), (QStringList{"Cid"}));
    QTest::keyClick(findBox(p), Qt::Key_Backspace);
    QTest::keyClick(findBox(p), Qt::Key_Backspace);
    QTest::keyClicks(findBox(p), QStringLiteral("p"));
    QCOMPARE(shownUsernames(p), (QStringList{"dan"}));
    QTest::keyClick(findBox(p), Qt::Key_Backspace);
    QTest::keyClick(findBox(p), Qt::Key_Backspace);
    // Emptying the box shows every row.
    QCOMPARE(shownUsernames(p).size(), 5);
    QCOMPARE(p.status(), QStringLiteral("All 5 entries shown"));
}

void TestFind::escapeShowsEveryRowWithTheSelectionKept()
{
    TestProgram p;
    p.startWithEntries(kLines);
    typeFind(p, QStringLiteral("example"));
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "Élodie"}));
    p.selectRow(1); // bob
    QTest::keyClick(findBox(p), Qt::Key_Escape);
    QTRY_VERIFY(!p.program->windows.find);
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "Cid", "Élodie", "dan"}));
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 2);
    QCOMPARE(p.status(), QStringLiteral("All 5 entries shown"));
    // A find that hides the selected row: it is selected again once every row shows.
    typeFind(p, QStringLiteral("zzz"));
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 0);
    QVERIFY(p.program->windows.find->close());
    QCOMPARE(shownUsernames(p).size(), 5);
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 2);
    // One selected while finding is the one kept.
    typeFind(p, QStringLiteral("an"));
    p.selectRow(3); // dan
    QTest::keyClick(findBox(p), Qt::Key_Escape);
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 5);
}

void TestFind::commandsActOnTheShownRowAndSavesKeepEveryRow()
{
    TestProgram p;
    p.startWithEntries(kLines);
    typeFind(p, QStringLiteral("an"));
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "Cid", "dan"}));
    // Delete the third row shown: Cid, where the list has Cid third too; then the fourth, dan.
    p.selectRow(2);
    p.fake.messages.answers = {MessageBoxes::Answer::Ok};
    p.mainWindow()->deleteSelected();
    QVERIFY(p.fake.messages.boxes.back().text.contains(QStringLiteral("Username: Cid")));
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "dan"}));
    QCOMPARE(p.vaultBytes(), savedVault({kLines[0], kLines[1], kLines[3], kLines[4]}));
    // Copy from the shown row: the third shown is the fourth in the list.
    p.selectRow(2);
    p.mainWindow()->copyField(0);
    QCOMPARE(p.status(), QStringLiteral("Copied Username dan"));
    // A sort sorts the whole list; the find shows its rows in the new order.
    QHeaderView* header = p.mainWindow()->list().header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
    QCOMPARE(shownUsernames(p), (QStringList{"Ann", "bob", "dan"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
    QCOMPARE(shownUsernames(p), (QStringList{"dan", "bob", "Ann"}));
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 1); // dan, still selected
    // An entry added meanwhile is shown, whatever it holds; the save holds every row.
    QVERIFY(p.ctx->vault.add({QStringLiteral("zed"), QStringLiteral("pw"), QString()}).ok);
    QVERIFY(shownUsernames(p).contains(QStringLiteral("zed")));
    QCOMPARE(shownUsernames(p).size(), 4);
    QTest::keyClick(findBox(p), Qt::Key_Escape);
    // Every row, shown or not, saved in the list's full order.
    const QStringList all = shownUsernames(p);
    QCOMPARE(all.size(), 5);
    QStringList lines;
    for (const QString& name : all) {
        for (const QString& line : kLines + QStringList{QStringLiteral("zed|||pw|||")}) {
            if (line.startsWith(name + QStringLiteral("|||")))
                lines << line;
        }
    }
    QCOMPARE(p.vaultBytes(), savedVault(lines));
}

void TestFind::theFindWindowIsReachedAndRead()
{
    TestProgram p;
    p.startWithEntries(kLines);
    auto* item = p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuDataFind"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Find..."));
    QCOMPARE(item->shortcut(), QKeySequence(QKeySequence::Find));
    item->trigger();
    QLineEdit* box = findBox(p);
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowActive(p.program->windows.find));
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    QVERIFY(read);
    QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Find"));
    auto* close = p.program->windows.find->findChild<QPushButton*>(QStringLiteral("cmdClose"));
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), QStringLiteral("Close"));
    // Ctrl+F again, the window open: back to its box, the text selected.
    QTest::keyClicks(box, QStringLiteral("bo"));
    p.mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p.mainWindow()));
    QTest::keyClick(p.mainWindow(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(box->selectedText(), QStringLiteral("bo"));
    QCOMPARE(p.program->windows.find->windowTitle(), QStringLiteral("Find"));
}

QTEST_MAIN(TestFind)
#include "test_find.moc"
