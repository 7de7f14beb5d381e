// One writer per data file.
#include "core/vault/VaultLock.h"
#include "core/vault/VaultStorage.h"
#include "support/TestProgram.h"
#include "windows/main/MainWindow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test runs each private slot as one test case, and a slot ending in _data supplies the rows
// for the slot of the same name without that suffix. Each case builds its own TestProgram, whose
// fake records the message boxes shown and the program ends asked for.
class TestVaultLock : public QObject {
    Q_OBJECT
private slots:
    void secondCopyEndsWithoutTouchingTheFile();
    void heldWhateverTheRuntimeFolder_data();
    void heldWhateverTheRuntimeFolder();
    void lockOfACrashedCopyIsTakenOver();
    void lockThatCannotBeMadeIsNotCalledAnotherCopy();
    void heldWhateverPathOrLinkReachesTheFile_data();
    void heldWhateverPathOrLinkReachesTheFile();
    void aFolderThatCannotBeWrittenOpensReadOnly();
    void whoMayOnlyReadTheFileCannotKeepItsOwnerOut();
};

void TestVaultLock::secondCopyEndsWithoutTouchingTheFile()
{
    TestProgram first;
    const QByteArray file = vaultFile({QStringLiteral("master"), QString()});
    first.writeVault(file);
    QVERIFY(first.program->claimVault());
    QVERIFY(first.fake.messages.boxes.empty());

    // Another run on the same file, reached through another spelling of the path.
    TestProgram second(first.folder() + QStringLiteral("/./"));
    QVERIFY(!second.program->claimVault());
    QCOMPARE(second.fake.programEnd.ends, 1);
    QCOMPARE(second.fake.messages.boxes.size(), size_t(1));
    QVERIFY(second.fake.messages.boxes[0].text.contains(QStringLiteral("already running")));
    QVERIFY(second.fake.messages.boxes[0].text.contains(first.vaultPath()));
    // The refused copy must end before it reads or writes anything, so the data file's bytes still
    // equal what the first copy wrote.
    QCOMPARE(first.vaultBytes(), file);
    // Beside the data file only its lock file, readable by its owner alone.
    QCOMPARE(QDir(first.folder()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("data.enc"), QStringLiteral("data.enc.lock")}));
    // The mask 0x0077 keeps only the group and other bits of QFile::Permissions, so an empty
    // result means that only the owner has any access to the lock file.
    QCOMPARE(QFile::permissions(first.vaultPath() + QStringLiteral(".lock")) & 0x0077, QFile::Permissions());

    // A different file is not held.
    TestProgram other;
    QVERIFY(other.program->claimVault());
}

void TestVaultLock::heldWhateverTheRuntimeFolder_data()
{
    QTest::addColumn<QByteArray>("runtime"); // the second copy's runtime folder; null: none set
    QTest::newRow("another runtime folder") << QByteArray("/tmp/another-session");
    QTest::newRow("no runtime folder") << QByteArray();
}

void TestVaultLock::heldWhateverTheRuntimeFolder()
{
    QFETCH(QByteArray, runtime);
    TestProgram first;
    first.writeVault(vaultFile({QStringLiteral("master"), QString()}));
    QVERIFY(first.program->claimVault());
    // The value is saved first, and it is put back before any check, because a failing QVERIFY
    // returns from the test at once and would leave the changed variable in place for the later
    // tests.
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
    TestProgram second(first.folder());
    const bool claimed = second.program->claimVault();
    before.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", before);
    QVERIFY(!claimed);
    QVERIFY(second.fake.messages.boxes[0].text.contains(QStringLiteral("already running")));
}

void TestVaultLock::lockOfACrashedCopyIsTakenOver()
{
    TestProgram p;
    // Another process holds the lock, then dies without a word.
    QProcess holder;
    // The shell opens the lock path (its "$0") for appending on descriptor 9, takes an flock on it
    // and then execs sleep, so the same process keeps both the descriptor and the lock until it is
    // killed.
    holder.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\" && flock 9 && exec sleep 60"),
                  VaultLock::lockPathFor(p.vaultPath())});
    QVERIFY(holder.waitForStarted());
    VaultLock probe;
    // The probe polls for up to 5000 ms because the shell may not have taken the lock yet.
    // heldByOther separates a busy lock from one that could not be made at all.
    QTRY_VERIFY_WITH_TIMEOUT(!probe.tryAcquire(p.vaultPath()) && probe.heldByOther(), 5000);
    // Killing the holder closes its descriptor, and that releases the flock. The claim that
    // follows must then succeed with no message box and no request to end the program.
    holder.kill();
    QVERIFY(holder.waitForFinished());
    QVERIFY(p.program->claimVault());
    QVERIFY(p.fake.messages.boxes.empty());
    QCOMPARE(p.fake.programEnd.ends, 0);
}

void TestVaultLock::lockThatCannotBeMadeIsNotCalledAnotherCopy()
{
    TestProgram p;
    const QByteArray file = vaultFile({QStringLiteral("master"), QString()});
    p.writeVault(file);
    // Something that is no file has the lock file's name: no lock can be made there.
    QVERIFY(QDir(p.folder()).mkdir(QStringLiteral("data.enc.lock")));
    const bool claimed = p.program->claimVault();

    QVERIFY(!claimed);
    QCOMPARE(p.fake.programEnd.ends, 1);
    QCOMPARE(p.fake.messages.boxes.size(), size_t(1));
    const QString text = p.fake.messages.boxes[0].text;
    QVERIFY2(text.contains(QStringLiteral("lock file cannot be created")) && !text.contains(QStringLiteral("already")),
             qPrintable(text));
    QVERIFY(text.contains(p.vaultPath()));
    QCOMPARE(p.vaultBytes(), file);
}

void TestVaultLock::heldWhateverPathOrLinkReachesTheFile_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("a symbolic link") << false;
    QTest::newRow("a hard link") << true;
}

void TestVaultLock::heldWhateverPathOrLinkReachesTheFile()
{
    QFETCH(bool, hardLink);
    TestProgram p;
    p.writeVault(savedVault({QStringLiteral("ann|||pw|||")}));
    QVERIFY(p.program->claimVault());
    p.startAndUnlock();
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("linked.enc"));
    const QByteArray from = QFile::encodeName(p.vaultPath());
    const QByteArray to = QFile::encodeName(other);
    // Both link() and symlink() return 0 on success. The new name lies in another temporary
    // folder, so no lock file beside the data file shares its folder.
    QVERIFY((hardLink ? ::link(from.constData(), to.constData()) : ::symlink(from.constData(), to.constData())) == 0);
    // Held before and after a save puts a new file in place (a hard link then reaches the old one).
    for (int save = 0; save < 2; ++save) {
        // This lock is scoped to one pass of the loop, so each pass makes a fresh attempt through
        // the linked path.
        VaultLock second;
        QVERIFY(!second.tryAcquire(other));
        QVERIFY(second.heldByOther());
        // QDir::System is included so that a dangling link or a special file would also be listed.
        // Only the link itself may be there, because the lock must be found from the file and not
        // made beside the path it was reached by.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 QStringList{QStringLiteral("linked.enc")}); // no lock file of its own
        QVERIFY(p.ctx->vault.add({QStringLiteral("bob"), QStringLiteral("pw2"), {}}).ok);
    }
}

namespace {

// The test folder made read-only: a read-only mount of it where this process may mount (as root,
// who may write anywhere else), its permissions otherwise.
class ReadOnlyFolder {
public:
    // Root's writes ignore permission bits, so for root a chmod would not stop writes. Root
    // instead unshares its mount namespace, makes "/" recursively private so that nothing
    // propagates out, bind-mounts the folder onto itself and remounts that bind read-only. Every
    // step must succeed for m_mounted to be set. For anyone else, mode 0555 leaves the folder
    // readable and searchable but not writable.
    explicit ReadOnlyFolder(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        if (::geteuid() != 0) {
            m_chmodded = ::chmod(m_folder.constData(), 0555) == 0;
            return;
        }
        m_mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                    ::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    // Only what the constructor managed to do is undone. The detached unmount and the 0700 mode
    // give the folder back so that the fixture can clean up its files.
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
        if (m_chmodded)
            ::chmod(m_folder.constData(), 0700);
    }
    // A false result means neither way worked, and the test is then skipped.
    bool made() const { return m_mounted || m_chmodded; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_chmodded = false;
};

} // namespace

void TestVaultLock::aFolderThatCannotBeWrittenOpensReadOnly()
{
    TestProgram p;
    const QByteArray file = savedVault({QStringLiteral("ann|||pw|||")});
    p.writeVault(file);
    // readOnly is declared after p, so it is destroyed first, and the folder is writable again
    // before p is torn down.
    const ReadOnlyFolder readOnly(p.folder());
    if (!readOnly.made())
        QSKIP("this process can make no folder read-only for itself here");
    // Here the claim succeeds with no message box, even though no lock file can be made in the
    // folder, unlike the case where something else already holds the lock file's name.
    QVERIFY(p.program->claimVault());
    QVERIFY(p.fake.messages.boxes.empty());
    p.startAndUnlock();
    QCOMPARE(p.listEntries().size(), size_t(1));
    const QString why = QStringLiteral("The data file's folder cannot be written, so the file was opened read-only.");
    QCOMPARE(p.status(), QStringLiteral("Loaded 1 entries  ") + why);
    // A change is kept in the list, and the box says why it was not saved.
    p.ctx->editRequest.mode = EntryEditRequest::Mode::Add;
    const VaultSession::Saved saved = p.ctx->vault.add({QStringLiteral("bob"), QStringLiteral("pw2"), {}});
    QVERIFY(!saved.ok && saved.conflictFile.isEmpty());
    QCOMPARE(saved.reason, why);
    QCOMPARE(p.vaultBytes(), file);
    // The folder still holds only data.enc: the failed save left no temporary file and no lock
    // file behind.
    QCOMPARE(QDir(p.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.enc")});
    // Another copy on it is still refused.
    TestProgram second(p.folder());
    // With no lock file in the folder, the second copy's refusal has to rest on the lock taken on
    // the data file itself.
    QVERIFY(!second.program->claimVault());
    QVERIFY(second.fake.messages.boxes[0].text.contains(QStringLiteral("already running")));
}

void TestVaultLock::whoMayOnlyReadTheFileCannotKeepItsOwnerOut()
{
    TestProgram p;
    p.writeVault(savedVault({QStringLiteral("ann|||pw|||")}));
    // The data file becomes readable by group and others while staying writable only by its owner.
    QVERIFY(QFile::setPermissions(p.vaultPath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // Another account, which may read the file, holds a lock on it.
    QProcess holder;
    holder.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9<\"$0\" && flock 9 && exec sleep 60"), p.vaultPath()});
    QVERIFY(holder.waitForStarted());
    // A fixed 300 ms wait gives the shell time to take its lock; nothing checks that it really
    // did.
    QTest::qWait(300);
    // The reader's lock must neither block the claim nor raise a message box.
    QVERIFY(p.program->claimVault());
    QVERIFY(p.fake.messages.boxes.empty());
    p.startAndUnlock();
    // The first save makes it the owner's alone, and says so; from then on it is held.
    p.selectRow(0);
    // The queued Ok answers the delete confirmation, so deleteSelected goes on to remove the row
    // and save.
    p.fake.messages.answers = {MessageBoxes::Answer::Ok};
    p.mainWindow()->deleteSelected();
    QCOMPARE(p.status(), QStringLiteral("Entry deleted successfully, data saved.  The data file was readable by other "
                                        "accounts: it is now readable by you alone."));
    QCOMPARE(QFile::permissions(p.vaultPath()) & 0x0077, QFile::Permissions());
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.filePath(QStringLiteral("linked.enc"));
    // Reaching the file through a hard link in another folder shows that, after the first save, a
    // second VaultLock sees the file as held by this program.
    QVERIFY(::link(QFile::encodeName(p.vaultPath()).constData(), QFile::encodeName(linked).constData()) == 0);
    VaultLock second;
    QVERIFY(!second.tryAcquire(linked) && second.heldByOther());
    holder.kill();
    holder.waitForFinished();
}

QTEST_MAIN(TestVaultLock)
#include "test_vault_lock.moc"
