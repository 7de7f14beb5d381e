// A data.enc that changes elsewhere while the program runs (a sync tool, another session): changes
// are merged, shown by themselves, and what cannot be merged is never written over.
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "support/EarlierPasswordAnswers.h"
#include "support/TestProgram.h"
#include "windows/editor/EntryEditor.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The three starting entries, each as "username|||password|||location"; the tests use kStart[0],
// kStart[1] and kStart[2] for ann, bob and cid, which are rows 0, 1 and 2 of the list.
const QStringList kStart = {QStringLiteral("ann|||pw-a|||a.example.com"), QStringLiteral("bob|||pw-b|||b.example.com"),
                            QStringLiteral("cid|||pw-c|||c.example.com")};
// The entry another machine adds; it ends up in replaced files and conflict copies.
const QString kAdded = QStringLiteral("xan|||pw-x|||x.example.com");

// Replaces the file as a sync tool does: written beside it, then renamed over it.
void replaceElsewhere(TestProgram& p, const QByteArray& bytes)
{
    // The bytes go to a file beside the vault first, so the vault path briefly vanishes and a new
    // file takes its place, rather than the same file being rewritten. A failing QVERIFY here
    // returns from this helper only, and the calling test carries on.
    const QString beside = p.vaultPath() + QStringLiteral(".sync-tmp");
    QFile f(beside);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The old file is removed first because QFile::rename returns false when the target name
    // already exists.
    QVERIFY(QFile::remove(p.vaultPath()));
    QVERIFY(QFile::rename(beside, p.vaultPath()));
}

// Needs an editor already open, from addEntry or editSelected. It finds the three fields and the
// save button by object name, so renaming those widgets breaks every caller. An empty site is
// passed as QString().
void saveInEditor(TestProgram& p, const QString& user, const QString& pass, const QString& site)
{
    EntryEditor* editor = p.editor();
    QVERIFY(editor);
    editor->findChild<QLineEdit*>(QStringLiteral("txtUsername"))->setText(user);
    editor->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(pass);
    editor->findChild<QLineEdit*>(QStringLiteral("txtWebsite"))->setText(site);
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
}

// Names in file order, parsed from the plain bytes with vaultformat::parse, so comparing two
// results checks order as well as membership.
QStringList usernamesIn(const QByteArray& file)
{
    QStringList names;
    for (const Entry& e : vaultformat::parse(file).entries)
        names.append(e.username);
    return names;
}

} // namespace

class TestSyncedVault : public QObject {
    Q_OBJECT
private slots:
    void commandsMergeWithAReplacedFile_data();
    void commandsMergeWithAReplacedFile();
    void changesElsewhereShowByThemselves();
    void openEditorKeepsWhatWasTypedThroughAReload();
    void anotherMasterPasswordIsNeverWrittenOver();
    void twoWritersLoseNothing();
    void conflictCopiesAreMergedByThemselves();
    void aSlowSealedFileFromElsewhereLeavesTheWindowsAnswering();
    void aCopyTakingMostAwayAsksFirst();
    void aCopyCutShortIsKeptAndNamed();
};

// Each row runs one command after the file was replaced by kStart plus kAdded. The expected file
// is that replaced file with the local change applied: the add appends "dan" with an empty
// location after xan, the edit turns bob at row 1 into eve, and the delete drops bob.
void TestSyncedVault::commandsMergeWithAReplacedFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QString>("status");
    QTest::newRow("add") << "add" << QStringList{kStart[0], kStart[1], kStart[2], kAdded, "dan|||pw-d|||"}
                         << "Added new entry.  Data saved.  Changes made elsewhere were merged.";
    QTest::newRow("edit") << "edit" << QStringList{kStart[0], "eve|||pw-e|||", kStart[2], kAdded}
                          << "Added new entry.  Data saved.  Changes made elsewhere were merged.";
    QTest::newRow("delete") << "delete" << QStringList{kStart[0], kStart[2], kAdded}
                            << "Entry deleted successfully, data saved.  Changes made elsewhere were merged.";
}

void TestSyncedVault::commandsMergeWithAReplacedFile()
{
    QFETCH(QString, command);
    QFETCH(QStringList, file);
    QFETCH(QString, status);
    // The program starts on kStart; the file then changes under it before any command, so every
    // save must merge with what is now on disk.
    TestProgram p;
    p.startWithEntries(kStart);
    // Another machine added an entry; the sync tool put its file in place.
    replaceElsewhere(p, savedVault(kStart + QStringList{kAdded}));
    if (command == QLatin1String("add")) {
        p.mainWindow()->addEntry();
        saveInEditor(p, QStringLiteral("dan"), QStringLiteral("pw-d"), QString());
    } else if (command == QLatin1String("edit")) {
        p.selectRow(1);
        p.mainWindow()->editSelected();
        saveInEditor(p, QStringLiteral("eve"), QStringLiteral("pw-e"), QString());
    } else {
        // Row 1 is bob; the delete asks for confirmation, so the Ok answer is queued before
        // deleteSelected.
        p.selectRow(1);
        p.fake.messages.answers = {MessageBoxes::Answer::Ok};
        p.mainWindow()->deleteSelected();
    }
    // The saved bytes must equal savedVault of the expected lines exactly, so the merge keeps the
    // order of the replaced file, with the local change in place.
    QCOMPARE(p.vaultBytes(), savedVault(file));
    QCOMPARE(p.status(), status);
    QCOMPARE(usernamesIn(p.vaultBytes()), usernamesIn(savedVault(file)));
    QStringList shown;
    // The list must show the same names in the same order as the file, so the window was refreshed
    // after the merge.
    for (const Entry& e : p.listEntries())
        shown.append(e.username);
    QCOMPARE(shown, usernamesIn(savedVault(file)));
}

// No command runs here: the status can only change through the program noticing the replaced file
// by itself, hence the wait of up to five seconds.
void TestSyncedVault::changesElsewhereShowByThemselves()
{
    TestProgram p;
    p.startWithEntries(kStart);
    // The selection is checked again after the reload, to see that it follows the entry rather
    // than the row number.
    p.selectRow(2); // cid
    // Elsewhere: bob deleted, xan added, the order changed.
    replaceElsewhere(p, savedVault({kAdded, kStart[2], kStart[0]}));
    QTRY_VERIFY_WITH_TIMEOUT(p.status().startsWith(QLatin1String("The data file was changed elsewhere: the list was "
                                                                 "reloaded")),
                             5000);
    QCOMPARE(p.status(), QStringLiteral("The data file was changed elsewhere: the list was reloaded (3 entries)"));
    QCOMPARE(p.listEntries().size(), size_t(3));
    QCOMPARE(p.listEntries()[0].username, QStringLiteral("xan"));
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 2); // cid, where it is now
    // A reload alone writes nothing: the file keeps exactly the bytes that were put there.
    QCOMPARE(p.vaultBytes(), savedVault({kAdded, kStart[2], kStart[0]}));
}

void TestSyncedVault::openEditorKeepsWhatWasTypedThroughAReload()
{
    TestProgram p;
    p.startWithEntries(kStart);
    p.selectRow(1);
    p.mainWindow()->editSelected();
    // The same widget pointer is read after the reload, so the typed text must survive it without
    // the editor being rebuilt.
    QLineEdit* password = p.editor()->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    password->setText(QStringLiteral("typed here"));
    replaceElsewhere(p, savedVault({kStart[2], kStart[1], kStart[0], kAdded}));
    QTRY_VERIFY_WITH_TIMEOUT(p.status().contains(QLatin1String("reloaded")), 5000);
    QCOMPARE(password->text(), QStringLiteral("typed here"));
    QTest::mouseClick(p.editor()->findChild<QPushButton*>(QStringLiteral("cmdSave")), Qt::LeftButton);
    // bob changed where he now is; nothing else touched.
    QCOMPARE(p.vaultBytes(),
             savedVault({kStart[2], QStringLiteral("bob|||typed here|||b.example.com"), kStart[0], kAdded}));
}

void TestSyncedVault::anotherMasterPasswordIsNeverWrittenOver()
{
    TestProgram p;
    p.startWithEntries(kStart);
    // The first element of the list is the file's first line, here a master password that is not
    // ours, so the program must refuse this file.
    QByteArray other = vaultFile({QStringLiteral("someone else"), kAdded, QString()});
    replaceElsewhere(p, other);
    QTRY_VERIFY_WITH_TIMEOUT(p.status().contains(QLatin1String("it was not reloaded")), 5000);
    QCOMPARE(p.listEntries().size(), size_t(3));
    p.mainWindow()->addEntry();
    saveInEditor(p, QStringLiteral("dan"), QStringLiteral("pw-d"), QString());
    // The add after the refusal must leave the data file byte for byte as the other password left
    // it.
    QCOMPARE(p.vaultBytes(), other);
    // The refused save goes to one file named after this program's own conflict pattern, beside
    // data.enc.
    const QStringList beside =
        QDir(p.folder()).entryList({QStringLiteral("data.enc.conflict-*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(beside.size(), 1);
    const QString conflict = p.folder() + QLatin1Char('/') + beside[0];
    QFile f(conflict);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The conflict file holds this session's entries plus dan, not a merge with the refused file.
    QCOMPARE(f.readAll(), savedVault(kStart + QStringList{QStringLiteral("dan|||pw-d|||")}));
    QCOMPARE(p.fake.messages.boxes.size(), size_t(1));
    QCOMPARE(p.fake.messages.boxes[0].icon, MessageBoxes::Icon::Warning);
    QVERIFY(p.fake.messages.boxes[0].text.contains(conflict));
    QVERIFY(p.fake.messages.boxes[0].text.contains(QLatin1String("under another master password")));
    QCOMPARE(p.status(),
             QStringLiteral("Not saved to the data file (it is under another master password); saved to ") + conflict);
}

void TestSyncedVault::twoWritersLoseNothing()
{
    TestProgram p;
    p.startWithEntries(kStart);
    QProcess other;
    // A separate writer process saves to the same file in its own turns, with the arguments it is
    // given; its entries are expected as there0 to there24.
    other.start(
        QStringLiteral(KEYHAVEN_VAULT_WRITER),
        {p.vaultPath(), QStringLiteral("master"), QStringLiteral("there"), QStringLiteral("25"), QStringLiteral("15")});
    QVERIFY(other.waitForStarted());
    QStringList expected = {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cid")};
    for (int i = 0; i < 25; ++i) {
        p.mainWindow()->addEntry();
        saveInEditor(p, QStringLiteral("here%1").arg(i), QStringLiteral("pw"), QString());
        // Every local save must report plain success, not a save diverted to a conflict file.
        QVERIFY2(p.status().startsWith(QLatin1String("Added new entry.  Data saved.")), qPrintable(p.status()));
        // The short wait lets events and the other writer run between saves, so the two kinds of
        // write interleave.
        QTest::qWait(12);
        expected << QStringLiteral("here%1").arg(i) << QStringLiteral("there%1").arg(i);
    }
    // It may have ended already, while the loop above let events run.
    if (other.state() != QProcess::NotRunning)
        QVERIFY(other.waitForFinished(30000));
    QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
             other.readAllStandardError().constData());
    // Both lists are sorted because the interleaving order is not fixed; the missing names are
    // gathered first so a failure names what was lost. All 53 names (3 + 25 + 25) must be there.
    QStringList saved = usernamesIn(p.vaultBytes());
    saved.sort();
    expected.sort();
    QStringList missing;
    for (const QString& name : expected)
        if (!saved.contains(name))
            missing.append(name);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("lost: ") + missing.join(QLatin1Char(' '))));
    QCOMPARE(saved, expected);
    // And the list shows them, once the file is looked at again.
    QTRY_COMPARE_WITH_TIMEOUT(p.listEntries().size(), size_t(expected.size()), 5000);
}

void TestSyncedVault::conflictCopiesAreMergedByThemselves()
{
    TestProgram p;
    p.startWithEntries(kStart);
    // Watching is started so that copies appearing in the folder are found without any command.
    p.ctx->vault.watch();
    p.selectRow(2); // cid
    // An empty answer means no earlier password is given for the refused copy.
    EarlierPasswordAnswers notGiven{QString()};
    // Another machine's version, with xan added, and one under another password.
    const QString copy = p.folder() + QStringLiteral("/data.sync-conflict-20261211-101010-ABCDEF2.enc");
    const QString foreign = p.folder() + QStringLiteral("/data (Ann's conflicted copy 2026-12-11).enc");
    // Each QFile closes as the loop iteration ends, before the next file is written.
    for (const auto& [path, bytes] : {std::pair{copy, savedVault(kStart + QStringList{kAdded})},
                                      std::pair{foreign, vaultFile({QStringLiteral("other"), kAdded})}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTRY_VERIFY_WITH_TIMEOUT(p.status().contains(QLatin1String("Changes from another machine were merged.")), 5000);
    QVERIFY2(p.status().contains(QStringLiteral("Not merged: %1 (it is under another master password)")
                                     .arg(QDir::toNativeSeparators(foreign))),
             qPrintable(p.status()));
    QCOMPARE(p.listEntries().size(), size_t(4));
    QCOMPARE(p.mainWindow()->firstSelectedRow(), 3); // cid, still selected
    QCOMPARE(usernamesIn(p.vaultBytes()), (QStringList{"ann", "bob", "cid", "xan"}));
    // The merged copy is deleted; the copy under another password is kept in place.
    QVERIFY(!QFile::exists(copy));
    QVERIFY(QFile::exists(foreign));
    // The one that cannot be merged was named in a box, once.
    QCOMPARE(p.fake.messages.boxes.size(), size_t(1));
    QVERIFY(p.fake.messages.boxes[0].text.contains(QDir::toNativeSeparators(foreign)));
    // The wait lets the folder be looked at again; the box count must stay at one, since a refused
    // copy is reported only once.
    QTest::qWait(2500);
    QCOMPARE(p.fake.messages.boxes.size(), size_t(1));
    QCOMPARE(notGiven.asked.size(), 1); // whether it is under an earlier password of this vault
}

void TestSyncedVault::aSlowSealedFileFromElsewhereLeavesTheWindowsAnswering()
{
    TestProgram p;
    p.startWithEntries(kStart);
    // Sealed under another password, asking for a slow key derivation.
    const sealedformat::KeyPtr key = sealedformat::newKey(QStringLiteral("not ours"), {8, quint64(256) << 20}).value;
    replaceElsewhere(p, sealedformat::seal(savedVault({kAdded}), *key));
    bool busyCursor = false;
    int paintedWhileBusy = 0;
    // Every 10 ms, while the busy cursor shows, the timer grabs the window; more than two grabs
    // prove the window kept answering during the derivation.
    QTimer painter;
    painter.setInterval(10);
    connect(&painter, &QTimer::timeout, this, [&] {
        if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor) {
            busyCursor = true;
            paintedWhileBusy += p.mainWindow()->grab().isNull() ? 0 : 1;
        }
    });
    painter.start();
    QTRY_VERIFY_WITH_TIMEOUT(p.status().contains(QLatin1String("it is under another master password")), 60000);
    QVERIFY(busyCursor);
    QVERIFY2(paintedWhileBusy > 2, qPrintable(QString::number(paintedWhileBusy)));
    // The busy cursor must be gone once the refusal is shown, and the list keeps its three
    // entries.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(p.listEntries().size(), size_t(3));
}

void TestSyncedVault::aCopyTakingMostAwayAsksFirst()
{
    const QString copyName = QStringLiteral("/data.sync-conflict-20261211-101010-ABCDEF2.enc");
    // One round per answer, each in a new folder, so nothing from the first round carries over.
    for (const MessageBoxes::Answer answer : {MessageBoxes::Answer::No, MessageBoxes::Answer::Yes}) {
        QTemporaryDir folder;
        {
            // This first program only teaches the machine's record all three entries; it is
            // destroyed at the end of the block, before the copy appears.
            TestProgram known(folder.path());
            known.startWithEntries(kStart); // this machine's record knows all three
            QVERIFY(known.waitUntilCaughtUp());
        }
        TestProgram p(folder.path());
        QFile copy(folder.path() + copyName);
        // The copy, holding only ann, is in place before the start, so the merge happens at
        // opening and would delete two of three entries.
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(savedVault({kStart[0]})) > 0);
        copy.close();
        p.fake.messages.answers = {answer};
        p.startAndUnlock();
        // Answering No brings a second box as well as the question; Yes brings none.
        QTRY_COMPARE(p.fake.messages.boxes.size(), size_t(answer == MessageBoxes::Answer::No ? 2 : 1));
        QVERIFY2(p.fake.messages.boxes[0].text.contains(QStringLiteral("would delete 2 of the 3 entries")),
                 qPrintable(p.fake.messages.boxes[0].text));
        QCOMPARE(p.fake.messages.boxes[0].buttons, MessageBoxes::Buttons::YesNo);
        QTRY_COMPARE(p.listEntries().size(), size_t(answer == MessageBoxes::Answer::No ? 3 : 1));
        // With No the copy stays and all three entries remain; with Yes the copy goes and one
        // entry is left.
        QCOMPARE(QFile::exists(copy.fileName()), answer == MessageBoxes::Answer::No);
        QCOMPARE(usernamesIn(p.vaultBytes()).size(), answer == MessageBoxes::Answer::No ? 3 : 1);
    }
}

void TestSyncedVault::aCopyCutShortIsKeptAndNamed()
{
    TestProgram p;
    p.startWithEntries(kStart);
    // The record must know the file before the copy appears, so the copy is weighed against what
    // this machine last saw.
    QVERIFY(p.waitUntilCaughtUp()); // the record learns the file, once the list is shown
    const QString copy = p.folder() + QStringLiteral("/data.sync-conflict-20261211-101010-ABCDEF2.enc");
    QFile f(copy);
    const QByteArray whole = savedVault(kStart + QStringList{kAdded});
    // The copy loses its last 12 bytes, so it no longer reads as whole.
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(whole.left(whole.size() - 12)) > 0);
    f.close();
    QTRY_VERIFY_WITH_TIMEOUT(p.status().contains(QLatin1String("looks cut short")), 5000);
    QCOMPARE(p.status(), QStringLiteral("Changes from another machine were merged.  Kept: %1 looks cut short; nothing "
                                        "it lacks was deleted.")
                             .arg(QDir::toNativeSeparators(copy)));
    // Nothing is deleted because of the cut copy: the file keeps ann, bob and cid, and the copy
    // stays, named in one box.
    QCOMPARE(usernamesIn(p.vaultBytes()), (QStringList{"ann", "bob", "cid"}));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(p.fake.messages.boxes.size(), size_t(1));
    QVERIFY(p.fake.messages.boxes[0].text.contains(QStringLiteral("looks cut short")));
}

// QTEST_MAIN rather than the guiless form, since these tests drive widgets.
QTEST_MAIN(TestSyncedVault)
#include "test_synced_vault.moc"
