// Locking the open vault, without windows: what is let go and overwritten, what is asked before,
// and what comes back at the next unlock.
#include "core/vault/EntryStore.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultSession.h"
#include "support/LetteredEntries.h"
#include "support/VaultBytes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(bytes) == bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool allZero(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

bool allZero(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() == 0; });
}

// A session in a folder of its own, unlocked on a classic file with these entries.
struct OpenVault {
    explicit OpenVault(const std::vector<Entry>& entries)
    {
        writeFile(path, fullVault(QStringLiteral("master"), entries));
        session.setRecordFolder(dir.filePath(QStringLiteral("record")));
        if (!session.open().ok || session.unlock(QStringLiteral("master")) != VaultSession::Unlock::Unlocked)
            qFatal("the test vault does not open");
    }
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("data.enc"));
    VaultSession session{path};
};

} // namespace

class TestSessionLock : public QObject {
    Q_OBJECT
private slots:
    void rowsAreOverwrittenWhereTheyLie();
    void lockLetsGoAndTheUnlockReadsAgain();
    void wrongPasswordKeepsItLocked();
    void unsavedChangeIsNeverLostQuietly();
    void orderAndMarkedRowComeBack_data();
    void orderAndMarkedRowComeBack();
    void sealedVaultLocks();
    void fileGoneMeanwhileIsNotMadeAnew();
};

void TestSessionLock::rowsAreOverwrittenWhereTheyLie()
{
    // The test keeps a second handle on each buffer the rows use: after the wipe it reads zeros
    // there, so the bytes were overwritten in place, not merely let go.
    QByteArray file = fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B C")));
    vaultformat::FileLines lines = vaultformat::readLines(std::move(file));
    const QByteArray rowsBuffer = lines.bytes;
    EntryStore store;
    store.replaceAll(std::move(lines));
    QVERIFY(rowsBuffer.contains(store.storedField(1, 1).toByteArray())); // the rows lie in it
    // An entry the code page cannot hold is kept as it is, as text.
    const Entry wide{QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"),
                     QString::fromUtf8("\xe5\xaf\x86\xe7\xa0\x81 secret"), QString::fromLatin1("wide.example")};
    store.insert(0, wide);
    QVERIFY(store.keptAsIs(0));
    QCOMPARE(store.count(), 4);

    store.wipe();
    QCOMPARE(store.count(), 0);
    QVERIFY(store.entries().empty());
    QVERIFY(!rowsBuffer.isEmpty() && allZero(rowsBuffer));
    QVERIFY(!wide.password.isEmpty() && allZero(wide.password) && allZero(wide.username) && allZero(wide.location));
    // New rows after a wipe take new identities.
    store.insert(0, lettered(u'D'));
    QCOMPARE(store.at(0), lettered(u'D'));
}

void TestSessionLock::lockLetsGoAndTheUnlockReadsAgain()
{
    OpenVault vault(lettered(QStringLiteral("A B")));
    VaultSession& session = vault.session;
    QSignalSpy reset(&session, &VaultSession::rowsReset);
    QVERIFY(session.lock().ok);
    QVERIFY(session.locked());
    QVERIFY(!session.unlocked());
    QCOMPARE(session.entries().count(), 0);
    QCOMPARE(reset.count(), 1); // a list following the session is empty too
    QVERIFY(!session.sealed());
    // Nothing is saved for a lock alone, and the watch leaves a locked vault alone.
    QCOMPARE(readFile(vault.path), fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B"))));
    writeFile(vault.path, fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B C"))));
    session.reloadIfChanged();
    QCOMPARE(session.entries().count(), 0);
    // The unlock reads the file as it is now.
    VaultSession::Loaded loaded;
    QCOMPARE(session.unlock(QStringLiteral("master"), &loaded), VaultSession::Unlock::Unlocked);
    QCOMPARE(loaded.entries, 3);
    QVERIFY(!session.locked());
    QCOMPARE(session.entries().entries(), lettered(QStringLiteral("A B C")));
    QCOMPARE(session.resumeAfterLock(), -1); // no row was marked
    // And it works on as before.
    QVERIFY(session.add(lettered(u'D')).ok);
    QCOMPARE(readFile(vault.path), fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B C D"))));
}

void TestSessionLock::wrongPasswordKeepsItLocked()
{
    OpenVault vault(lettered(QStringLiteral("A")));
    VaultSession& session = vault.session;
    QVERIFY(session.lock().ok);
    QCOMPARE(session.unlock(QStringLiteral("masterx")), VaultSession::Unlock::WrongPassword);
    QVERIFY(session.locked());
    QCOMPARE(session.entries().count(), 0);
    QCOMPARE(session.unlock(QString()), VaultSession::Unlock::WrongPassword);
    // Changed elsewhere to another master password meanwhile: that one opens it now.
    writeFile(vault.path, fullVault(QStringLiteral("other"), lettered(QStringLiteral("A B"))));
    QCOMPARE(session.unlock(QStringLiteral("master")), VaultSession::Unlock::WrongPassword);
    QCOMPARE(session.unlock(QStringLiteral("other")), VaultSession::Unlock::Unlocked);
    QCOMPARE(session.entries().entries(), lettered(QStringLiteral("A B")));
}

void TestSessionLock::unsavedChangeIsNeverLostQuietly()
{
    OpenVault vault(lettered(QStringLiteral("A")));
    VaultSession& session = vault.session;
    session.setReadOnly(QStringLiteral("read-only for the test"));
    QVERIFY(!session.add(lettered(u'B')).ok);
    QVERIFY(session.hasUnsavedChanges());
    const Result refused = session.lock();
    QVERIFY(!refused.ok);
    QCOMPARE(refused.reason, QStringLiteral("read-only for the test"));
    QVERIFY(session.unlocked());
    QCOMPARE(session.entries().entries(), lettered(QStringLiteral("A B")));
    // Saved when it can be: then it locks.
    session.setReadOnly(QString());
    QVERIFY(session.lock().ok);
    QCOMPARE(readFile(vault.path), fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B"))));
    // Asked for even so: locked, the change lost.
    QCOMPARE(session.unlock(QStringLiteral("master")), VaultSession::Unlock::Unlocked);
    session.setReadOnly(QStringLiteral("read-only for the test"));
    QVERIFY(!session.add(lettered(u'C')).ok);
    QVERIFY(session.lock(-1, true).ok);
    QVERIFY(session.locked());
    QCOMPARE(session.unlock(QStringLiteral("master")), VaultSession::Unlock::Unlocked);
    QCOMPARE(session.entries().entries(), lettered(QStringLiteral("A B")));
}

void TestSessionLock::orderAndMarkedRowComeBack_data()
{
    QTest::addColumn<QString>("elsewhere"); // what the file holds when it is unlocked again; empty: as it was
    QTest::addColumn<QString>("expected");  // the list after the unlock
    QTest::addColumn<int>("marked");        // the row of "B" after the unlock, -1 when it is gone
    QTest::newRow("unchanged") << QString() << "C B A" << 1;
    QTest::newRow("changed elsewhere") << "A B C D E"
                                       << "E D C B A" << 3;
    QTest::newRow("the marked entry deleted elsewhere") << "A C D"
                                                        << "D C A" << -1;
    QTest::newRow("the marked entry changed elsewhere") << "A B* C"
                                                        << "C B* A" << 1; // known by name and place
}

void TestSessionLock::orderAndMarkedRowComeBack()
{
    QFETCH(QString, elsewhere);
    QFETCH(QString, expected);
    QFETCH(int, marked);
    OpenVault vault(lettered(QStringLiteral("A B C")));
    VaultSession& session = vault.session;
    // Sorted by username, the other way round, and not saved yet: the lock saves it.
    session.sort({true, 0, Qt::DescendingOrder});
    QCOMPARE(session.entries().entries(), lettered(QStringLiteral("C B A")));
    QVERIFY(session.lock(1).ok);
    QCOMPARE(readFile(vault.path), fullVault(QStringLiteral("master"), lettered(QStringLiteral("C B A"))));
    if (!elsewhere.isEmpty())
        writeFile(vault.path, fullVault(QStringLiteral("master"), lettered(elsewhere)));
    QCOMPARE(session.unlock(QStringLiteral("master")), VaultSession::Unlock::Unlocked);
    QSignalSpy reordered(&session, &VaultSession::rowsReordered);
    QCOMPARE(session.resumeAfterLock(), marked);
    QCOMPARE(session.entries().entries(), lettered(expected));
    QCOMPARE(reordered.count(), elsewhere.isEmpty() ? 0 : 1); // already in order: left as it is
    QCOMPARE(session.sortSettings(), (SortSettings{true, 0, Qt::DescendingOrder}));
    QCOMPARE(session.resumeAfterLock(), -1); // the mark is used once
}

void TestSessionLock::sealedVaultLocks()
{
    OpenVault vault(lettered(QStringLiteral("A B")));
    VaultSession& session = vault.session;
    QVERIFY(session.setSealed(true, sealedformat::minimumParams()).ok);
    QVERIFY(session.lock(0).ok);
    QVERIFY(!session.sealed()); // the key is let go
    QCOMPARE(session.unlock(QStringLiteral("wrong")), VaultSession::Unlock::WrongPassword);
    QCOMPARE(session.unlock(QStringLiteral("master")), VaultSession::Unlock::Unlocked);
    QVERIFY(session.sealed());
    QCOMPARE(session.resumeAfterLock(), 0);
    QCOMPARE(session.entries().entries(), lettered(QStringLiteral("A B")));
    QVERIFY(session.add(lettered(u'C')).ok);
    const sealedformat::Opened opened = sealedformat::open(readFile(vault.path), QStringLiteral("master"));
    QCOMPARE(opened.status, sealedformat::Status::Opened);
    QCOMPARE(opened.classic, fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B C"))));
}

void TestSessionLock::fileGoneMeanwhileIsNotMadeAnew()
{
    OpenVault vault(lettered(QStringLiteral("A")));
    VaultSession& session = vault.session;
    QVERIFY(session.lock().ok);
    QVERIFY(QFile::remove(vault.path));
    QCOMPARE(session.unlock(QStringLiteral("master")), VaultSession::Unlock::Damaged);
    QCOMPARE(session.damage(), QStringLiteral("it is no longer there"));
    QVERIFY(!QFile::exists(vault.path));
    QVERIFY(session.locked());
}

QTEST_GUILESS_MAIN(TestSessionLock)
#include "test_session_lock.moc"
