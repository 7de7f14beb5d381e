// The main window: captions, list columns, loading, status line, saves that fail, shutdown.
#include "core/platform/Twips.h"
#include "support/TestProgram.h"
#include "windows/editor/EntryEditor.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void captionsAndColumns();
    void noAccessOrShortcutKeys();
    void loadsEntriesAndCountsDamagedLines();
    void failedSaveNeverClaimsSuccess();
    void closingEndsProgramWithoutSaving();
    void exitMenuClosesLikeCloseBox();
};

void TestMainWindow::captionsAndColumns()
{
    TestProgram p;
    p.startAndUnlock();
    MainWindow* w = p.mainWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("Keyhaven by Orrindale"));
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("cmdWebsite"))->text(),
             QStringLiteral("Visit orrindale.example"));
    // The three widths total 8815 twips, which fits inside the 9015-twip central area checked
    // below.
    QCOMPARE(MainWindow::columnWidthsTwips(), (std::array<int, 3>{2345, 2375, 4095}));
    QHeaderView* header = w->list().header();
    QCOMPARE(header->count(), 3);
    const QStringList titles = {QStringLiteral("Username"), QStringLiteral("Password"),
                                QStringLiteral("Website/Location")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w->list().model()->headerData(i, Qt::Horizontal).toString(), titles[i]);
        // Each header section must match its twips width after conversion, so any resizing of the
        // header by the view would show up here.
        QCOMPARE(header->sectionSize(i), twipsToPixels(MainWindow::columnWidthsTwips()[i]));
        // Each copy button stands above the column it copies.
        auto* copy = w->findChild<QPushButton*>(QStringLiteral("cmdCopy_%1").arg(i));
        // A column's left edge is the list's x plus the section's offset. For column 1 that offset
        // is the width of column 0.
        const int columnLeft = w->list().x() + header->sectionPosition(i);
        // A gap of up to 6 pixels between a copy button and its column is allowed before the check
        // fails.
        QVERIFY2(qAbs(copy->x() - columnLeft) <= 6, qPrintable(QStringLiteral("column %1").arg(i)));
    }
    QCOMPARE(w->centralWidget()->size(), twipsSize(9015, 6555));
    // No vault is written before starting, so unlocking creates one, and the status shows the
    // creation message.
    QCOMPARE(p.status(), QStringLiteral("Password created successfully"));
}

void TestMainWindow::noAccessOrShortcutKeys()
{
    TestProgram p;
    p.startAndUnlock();
    for (QAction* a : p.mainWindow()->findChildren<QAction*>()) {
        // No action text may carry an ampersand, so no menu item gets a mnemonic access key.
        QVERIFY(!a->text().contains(QLatin1Char('&')));
        // The keys added since are shortcuts of new items: Lock's Ctrl+L, Find's Ctrl+F.
        if (a->objectName() == QLatin1String("mnuFileLock"))
            QCOMPARE(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        else if (a->objectName() == QLatin1String("mnuDataFind"))
            QCOMPARE(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        else
            QVERIFY(a->shortcut().isEmpty());
    }
    for (QPushButton* b : p.mainWindow()->findChildren<QPushButton*>())
        QVERIFY(!b->text().contains(QLatin1Char('&')));
    QStringList menus;
    for (QAction* a : p.mainWindow()->menuBar()->actions())
        menus << a->text();
    // The menu bar must hold exactly these five top-level menus, in this order.
    QCOMPARE(menus, (QStringList{QStringLiteral("File"), QStringLiteral("Data"), QStringLiteral("Copy"),
                                 QStringLiteral("Help"), QStringLiteral("About")}));
}

void TestMainWindow::loadsEntriesAndCountsDamagedLines()
{
    {
        TestProgram p;
        // A raw single blank between entry lines is skipped like an empty line.
        p.writeVault(vaultFile({QStringLiteral("master"), QStringLiteral("a|||b|||c")}) + " \r\n" +
                     vaultFile({QStringLiteral("d|||e|||"), QStringLiteral("g|||h|||i|||j"), QString()}));
        p.startAndUnlock();
        // Three entries load from "a|||b|||c", "d|||e|||" and "g|||h|||i|||j". The first line of
        // the file holds the master password, not an entry.
        QCOMPARE(p.status(), QStringLiteral("Loaded 3 entries"));
        // The first two separators split off username and password, and everything after them,
        // separators included, stays in the location.
        QCOMPARE(p.listEntries()[2].location, QStringLiteral("i|||j"));
        QVERIFY(p.mainWindow()->isVisible());
    }
    TestProgram p;
    p.writeVault(vaultFile({QStringLiteral("master"), QStringLiteral("only a name"), QStringLiteral("u|||p")}));
    p.startAndUnlock();
    // Only the start of the status is compared, because the damaged count follows it.
    QVERIFY2(p.status().startsWith(QLatin1String("Loaded 2 entries")), qPrintable(p.status()));
    // Both lines lack the full set of separators, yet they still load as entries; they are also
    // counted as damaged.
    QVERIFY(p.status().contains(QLatin1String("2 damaged")));
    QCOMPARE(p.listEntries()[0].username, QStringLiteral("only a name"));
    QCOMPARE(p.listEntries()[1].password, QStringLiteral("p"));
}

void TestMainWindow::failedSaveNeverClaimsSuccess()
{
    TestProgram p;
    const QByteArray file = vaultFile({QStringLiteral("master"), QStringLiteral("a|||b|||c"), QString()});
    p.writeVault(file);
    p.startAndUnlock();
    // A folder where the file was: the save cannot replace it.
    QVERIFY(QFile::remove(p.vaultPath()));
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("data.enc")));
    p.selectRow(0);
    // One Ok is queued for the delete confirmation. The second box is the failure notice, and it
    // must name the vault path.
    p.fake.messages.answers = {MessageBoxes::Answer::Ok};
    p.mainWindow()->deleteSelected();
    QCOMPARE(p.fake.messages.boxes.size(), size_t(2));
    QVERIFY(p.fake.messages.boxes[1].text.contains(p.vaultPath()));
    QVERIFY2(p.status().startsWith(QLatin1String("Save failed")), qPrintable(p.status()));
    QVERIFY(!p.status().contains(QLatin1String("data saved")));
    // The deletion stays in memory even though it could not be written.
    QVERIFY(p.listEntries().empty()); // kept in memory for the next save
    // The next save that can write, writes the change.
    QVERIFY(QDir(p.folder()).rmdir(QStringLiteral("data.enc")));
    p.mainWindow()->addEntry();
    p.editor()->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->setText(QStringLiteral("x"));
    p.editor()->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("y"));
    p.editor()->save();
    // The saved file holds only the new entry, with an empty location. This shows that the earlier
    // deletion of "a|||b|||c" went out with this later save.
    QCOMPARE(p.vaultBytes(), vaultFile({QStringLiteral("master"), QStringLiteral("x|||y|||"), QString()}));
    QCOMPARE(p.status(), QStringLiteral("Added new entry.  Data saved."));
}

void TestMainWindow::closingEndsProgramWithoutSaving()
{
    TestProgram p;
    const QByteArray file = vaultFile({QStringLiteral("master"), QStringLiteral("a|||b|||c"), QString()});
    p.writeVault(file);
    p.startAndUnlock();
    p.mainWindow()->addEntry();
    EntryEditor* editor = p.editor();
    editor->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->setText(QStringLiteral("typed"));
    editor->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("unsaved"));
    // Closing with the editor open and its text unsaved must dismiss the editor, request the
    // program end once, and leave the file bytes untouched.
    p.mainWindow()->close();
    QVERIFY(!p.editor());
    QCOMPARE(p.fake.programEnd.ends, 1);
    QCOMPARE(p.vaultBytes(), file);
    QVERIFY(!p.ctx->mainWindowClosed);
}

void TestMainWindow::exitMenuClosesLikeCloseBox()
{
    TestProgram p;
    p.startAndUnlock();
    // Triggering the first File menu item must end the program once and destroy the main window,
    // just as the close box does.
    p.mainWindow()->findChild<QAction*>(QStringLiteral("mnuFileItem_0"))->trigger();
    QCOMPARE(p.fake.programEnd.ends, 1);
    QVERIFY(!p.mainWindow());
}

// QTEST_MAIN builds a full application object, which these widget tests need.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
