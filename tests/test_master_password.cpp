// The master password of the open vault: a change, saved at once, after which the old password
// opens nothing Keyhaven keeps (the file, its conflict files and copies, the record); and copies
// beside it under an earlier master password, merged once that password is given.
#include "core/vault/ConflictCopies.h"
#include "core/vault/KeyCache.h"
#include "core/vault/RecordStore.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultSession.h"
#include "support/LetteredEntries.h"
#include "support/VaultBytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString kOld = QStringLiteral("master");
const QString kNew = QStringLiteral("new master");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray sealedWith(const QString& password, const QByteArray& classic)
{
    const ResultWith<sealedformat::KeyPtr> key = sealedformat::newKey(password, sealedformat::minimumParams());
    return sealedformat::seal(classic, *key.value);
}

// The classic bytes of a file, sealed or not, when this password opens it; else nothing.
QByteArray openedWith(const QByteArray& bytes, const QString& password)
{
    if (!sealedformat::isSealed(bytes))
        return !bytes.isEmpty() && vaultformat::firstLine(bytes) == password ? bytes : QByteArray();
    const sealedformat::Opened opened = sealedformat::open(bytes, password);
    return opened.status == sealedformat::Status::Opened ? opened.classic : QByteArray();
}

// Every file below these folders that the password opens.
QStringList filesOpenedWith(const QStringList& folders, const QString& password)
{
    QStringList opened;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (!openedWith(readFile(file), password).isEmpty())
                opened.append(file);
        }
    }
    return opened;
}

// Whether the version record of the vault opens with this password (and the sealed vault's key).
bool recordOpensWith(const QString& recordFolder, const QString& vault, const QString& password)
{
    KeyCache keys;
    RecordStore record(recordFolder, vault, keys, {});
    const QByteArray bytes = readFile(vault);
    const sealedformat::KeyPtr key =
        sealedformat::isSealed(bytes) ? sealedformat::open(bytes, password).key : sealedformat::KeyPtr();
    record.load(password, key);
    return record.hadRecord();
}

// A vault in a folder of its own, with its record in another, unlocked.
struct Vault {
    QTemporaryDir folder;
    QTemporaryDir state;
    std::unique_ptr<VaultSession> session;
    QString path() const { return folder.filePath(QStringLiteral("data.enc")); }
    QString beside(const char* name) const { return folder.filePath(QLatin1String(name)); }
    void open(const QByteArray& file, const QString& password)
    {
        writeFile(path(), file);
        session = std::make_unique<VaultSession>(path());
        session->setRecordFolder(state.path());
        QVERIFY(session->open().ok);
        QVERIFY(session->unlock(password) == VaultSession::Unlock::Unlocked);
        session->mergeConflictCopies(true); // as the program starts: the record learns the file
    }
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Entry>)

class TestMasterPassword : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void afterAChangeTheOldPasswordOpensNothing_data();
    void afterAChangeTheOldPasswordOpensNothing();
    void whatChangedElsewhereIsMergedFirst();
    void aFileUnderAnotherPasswordIsNeverWrittenOver();
    void copiesUnderAnEarlierPasswordAreMerged_data();
    void copiesUnderAnEarlierPasswordAreMerged();
};

void TestMasterPassword::refusals_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("refused");
    QTest::newRow("wrong current") << "Master"
                                   << "new one"
                                   << "The current master password is not correct.";
    QTest::newRow("empty current") << ""
                                   << "new one"
                                   << "The current master password is not correct.";
    QTest::newRow("empty new") << "master"
                               << ""
                               << "You must enter a new master password.";
    QTest::newRow("too short") << "master"
                               << "abc"
                               << "You must enter a password that is at least 4 characters long";
    QTest::newRow("not storable") << "master" << QString::fromUtf8("pass\u5BC6\u7801")
                                  << QString::fromUtf8(
                                         "This password cannot be used: it holds the character \"\u5BC6\" "
                                         "(U+5BC6), which the data file cannot store.  Please choose "
                                         "another password.");
    QTest::newRow("the same") << "master"
                              << "master"
                              << "The new master password is the same as the current one.";
}

void TestMasterPassword::refusals()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, refused);
    Vault v;
    const QByteArray file = fullVault(kOld, lettered(QStringLiteral("A B")));
    v.open(file, kOld);
    const VaultSession::PasswordChanged changed = v.session->changeMasterPassword(current, next);
    QVERIFY(!changed.ok);
    QCOMPARE(changed.refused, refused);
    QCOMPARE(readFile(v.path()), file);
    QVERIFY(v.session->isMasterPassword(kOld));
    QVERIFY(next == kOld || !v.session->isMasterPassword(next));
}

void TestMasterPassword::afterAChangeTheOldPasswordOpensNothing_data()
{
    QTest::addColumn<bool>("sealed");
    QTest::newRow("classic") << false;
    QTest::newRow("sealed") << true;
}

void TestMasterPassword::afterAChangeTheOldPasswordOpensNothing()
{
    QFETCH(bool, sealed);
    Vault v;
    v.open(fullVault(kOld, lettered(QStringLiteral("A B C"))), kOld);
    if (sealed)
        QVERIFY(v.session->setSealed(true, sealedformat::minimumParams()).ok);
    QVERIFY(v.session->add(lettered(u'D')).ok);
    const QByteArray before = readFile(v.path());
    // Beside it: this program's conflict file (sealed with the vault), a copy the sync engine left
    // that looks cut short and stays, and a copy under a password of its own, which is not ours.
    const QByteArray conflict = fullVault(kOld, lettered(QStringLiteral("A X")));
    writeFile(v.beside("data.enc.conflict-20261211-101010"),
              sealed ? sealedformat::seal(conflict, *sealedformat::open(before, kOld).key) : conflict);
    const QByteArray cut = fullVault(kOld, lettered(QStringLiteral("A B C D Y"))).chopped(2);
    writeFile(v.beside("data.sync-conflict-20261211-101010-ABCDEF2.enc"), cut);
    const QByteArray foreign = fullVault(QStringLiteral("another"), lettered(QStringLiteral("F")));
    writeFile(v.beside("data (conflicted copy 2026-12-11 101010).enc"), foreign);
    QVERIFY(recordOpensWith(v.state.path(), v.path(), kOld));

    const VaultSession::PasswordChanged changed = v.session->changeMasterPassword(kOld, kNew);
    QVERIFY2(changed.ok, qPrintable(changed.reason));
    QVERIFY(changed.refused.isEmpty());
    QVERIFY(changed.left.isEmpty());
    QCOMPARE(changed.rewritten.size(), 2);
    QVERIFY(v.session->isMasterPassword(kNew));

    // The file: exactly what a save under the new password writes, with the cut copy's new entry
    // merged; sealed again under a salt of its own.
    const std::vector<Entry> rows = lettered(QStringLiteral("A B C D Y"));
    QCOMPARE(v.session->entries().entries(), rows);
    const QByteArray after = readFile(v.path());
    QCOMPARE(sealedformat::isSealed(after), sealed);
    QCOMPARE(openedWith(after, kNew), fullVault(kNew, rows));
    if (sealed) {
        QVERIFY(sealedformat::readHeader(after).value.salt != sealedformat::readHeader(before).value.salt);
        QCOMPARE(sealedformat::readHeader(after).value.params, sealedformat::minimumParams());
    }
    // Beside it, under the new password: this program's conflict file, still sealed as it was,
    // with its entries; the cut copy with its bytes but line 1.
    const QByteArray conflictNow = readFile(v.beside("data.enc.conflict-20261211-101010"));
    QCOMPARE(sealedformat::isSealed(conflictNow), sealed);
    QCOMPARE(openedWith(conflictNow, kNew), fullVault(kNew, lettered(QStringLiteral("A X"))));
    QCOMPARE(readFile(v.beside("data.sync-conflict-20261211-101010-ABCDEF2.enc")),
             fullVault(kNew, lettered(QStringLiteral("A B C D Y"))).chopped(2));
    QCOMPARE(readFile(v.beside("data (conflicted copy 2026-12-11 101010).enc")), foreign);
    // Nothing in the vault's folder or the record's opens with the old password; the record does
    // with the new one.
    QCOMPARE(filesOpenedWith({v.folder.path(), v.state.path()}, kOld), QStringList());
    QVERIFY(!recordOpensWith(v.state.path(), v.path(), kOld));
    QVERIFY(recordOpensWith(v.state.path(), v.path(), kNew));
    QCOMPARE(QDir(v.folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3 + 1);

    // The session goes on under the new password, and so does a new one.
    QVERIFY(v.session->add(lettered(u'E')).ok);
    QCOMPARE(openedWith(readFile(v.path()), kNew), fullVault(kNew, lettered(QStringLiteral("A B C D Y E"))));
    VaultSession reopened(v.path());
    reopened.setRecordFolder(v.state.path());
    QVERIFY(reopened.open().ok);
    QVERIFY(reopened.unlock(kOld) != VaultSession::Unlock::Unlocked);
    QVERIFY(reopened.unlock(kNew) == VaultSession::Unlock::Unlocked);
}

void TestMasterPassword::whatChangedElsewhereIsMergedFirst()
{
    Vault v;
    v.open(fullVault(kOld, lettered(QStringLiteral("A B"))), kOld);
    // Changed elsewhere under the old password; a copy beside it too.
    writeFile(v.path() + QStringLiteral(".x"), fullVault(kOld, lettered(QStringLiteral("A B C"))));
    QVERIFY(QFile::remove(v.path()) && QFile::rename(v.path() + QStringLiteral(".x"), v.path()));
    writeFile(v.beside("data_conflict-20261211-101010.enc"), fullVault(kOld, lettered(QStringLiteral("A B X"))));
    const VaultSession::PasswordChanged changed = v.session->changeMasterPassword(kOld, kNew);
    QVERIFY2(changed.ok, qPrintable(changed.reason));
    QVERIFY(changed.merged);
    QCOMPARE(changed.copies.copies, 1);
    QCOMPARE(readFile(v.path()), fullVault(kNew, lettered(QStringLiteral("A B C X"))));
    QVERIFY(conflictcopies::besides(v.path()).isEmpty());
}

void TestMasterPassword::aFileUnderAnotherPasswordIsNeverWrittenOver()
{
    Vault v;
    v.open(fullVault(kOld, lettered(QStringLiteral("A B"))), kOld);
    const QByteArray elsewhere = fullVault(QStringLiteral("changed elsewhere"), lettered(QStringLiteral("A B")));
    writeFile(v.path() + QStringLiteral(".x"), elsewhere);
    QVERIFY(QFile::remove(v.path()) && QFile::rename(v.path() + QStringLiteral(".x"), v.path()));
    const VaultSession::PasswordChanged changed = v.session->changeMasterPassword(kOld, kNew);
    QVERIFY(!changed.ok);
    QVERIFY(changed.refused.isEmpty());
    QCOMPARE(changed.reason, QStringLiteral("it is under another master password"));
    QCOMPARE(readFile(v.path()), elsewhere);
    QVERIFY(v.session->isMasterPassword(kOld));
    // The list went beside it, under the password it still has.
    QCOMPARE(readFile(changed.conflictFile), fullVault(kOld, lettered(QStringLiteral("A B"))));
}

void TestMasterPassword::copiesUnderAnEarlierPasswordAreMerged_data()
{
    QTest::addColumn<QStringList>("answers"); // "-": cancelled
    QTest::addColumn<bool>("sealedCopy");
    QTest::addColumn<std::vector<Entry>>("rows");
    QTest::addColumn<int>("asked");
    QTest::newRow("given, and tried on the next")
        << QStringList{kOld} << false << lettered(QStringLiteral("A B X Y")) << 1;
    QTest::newRow("mistyped, then given")
        << QStringList{QStringLiteral("masterr"), kOld} << false << lettered(QStringLiteral("A B X Y")) << 2;
    QTest::newRow("a sealed copy seals the vault")
        << QStringList{kOld} << true << lettered(QStringLiteral("A B X Y")) << 1;
    // Each file is asked for once, then left.
    QTest::newRow("cancelled") << QStringList{QStringLiteral("-"), QStringLiteral("-")} << false
                               << lettered(QStringLiteral("A B")) << 2;
}

void TestMasterPassword::copiesUnderAnEarlierPasswordAreMerged()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, sealedCopy);
    QFETCH(std::vector<Entry>, rows);
    QFETCH(int, asked);
    Vault v;
    v.open(fullVault(kNew, lettered(QStringLiteral("A B"))), kNew);
    // The other machine's edit, as the sync engine's copy, and this machine's own, written beside
    // the file when it was already under the new password.
    const QString copy = v.beside("data.sync-conflict-20261211-101010-ABCDEF2.enc");
    const QByteArray copyClassic = fullVault(kOld, lettered(QStringLiteral("A B X")));
    writeFile(copy, sealedCopy ? sealedWith(kOld, copyClassic) : copyClassic);
    const QString own = v.beside("data.enc.conflict-20261211-101011");
    writeFile(own, fullVault(kOld, lettered(QStringLiteral("A B Y"))));
    QList<VaultSession::EarlierPasswordQuestion> questions;
    v.session->setEarlierPasswordAsk([&](const VaultSession::EarlierPasswordQuestion& q) -> std::optional<QString> {
        questions.append(q);
        const QString answer = answers.value(int(questions.size()) - 1, QStringLiteral("-"));
        return answer == QLatin1String("-") ? std::nullopt : std::optional<QString>(answer);
    });
    const VaultSession::CopiesMerged merged = v.session->mergeConflictCopies(true);
    QCOMPARE(int(questions.size()), asked);
    QCOMPARE(questions.first().file, copy);
    QVERIFY(!questions.first().savedHere);
    QCOMPARE(v.session->entries().entries(), rows);
    const QByteArray file = readFile(v.path());
    QCOMPARE(openedWith(file, kNew), fullVault(kNew, rows));
    QCOMPARE(sealedformat::isSealed(file), sealedCopy);
    if (rows.size() > 2) {
        QCOMPARE(merged.copies, 2);
        QVERIFY(!QFile::exists(copy) && !QFile::exists(own));
        if (asked == 2)
            QVERIFY(questions[1].again);
        return;
    }
    // Left where they are, said once: the sync engine's copy by name, this program's own unsaid.
    QCOMPARE(merged.refused, QStringList{copy});
    QCOMPARE(questions[1].file, own);
    QVERIFY(questions[1].savedHere);
    QVERIFY(QFile::exists(copy) && QFile::exists(own));
    QVERIFY(v.session->add(lettered(u'C')).ok);
    QCOMPARE(int(questions.size()), asked);
}

QTEST_GUILESS_MAIN(TestMasterPassword)
#include "test_master_password.moc"
