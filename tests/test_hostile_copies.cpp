// What arrives beside the vault from elsewhere never costs an entry nor makes work: a copy or a
// data file cut short deletes nothing, a copy that would take most of the list away waits for a
// yes, a sealed copy is opened only at no more than the vault's own cost, and the record of the
// versions is never easier to test a master password against than the vault itself.
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "support/LetteredEntries.h"
#include "support/SyncedMachine.h"
#include "support/VaultBytes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <algorithm>
#include <sodium.h>

namespace {

const QString kCopyName = QStringLiteral("data.sync-conflict-20261212-101010-OTHERMA.enc");

// Entries in any order, for comparing lists whose order the test does not pin.
std::vector<Entry> sorted(std::vector<Entry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.username, a.password, a.location) < std::tie(b.username, b.password, b.location);
    });
    return entries;
}

// The bytes cut where the row says: after the first line, or inside the nth entry line (1-based).
QByteArray cut(const QByteArray& file, const QString& where)
{
    if (where == QLatin1String("after the first line"))
        return file.left(file.indexOf('\n') + 1);
    qsizetype at = 0;
    const int line = where.section(QLatin1Char(' '), -1).toInt();
    for (int i = 0; i <= line; ++i)
        at = file.indexOf('\n', at) + 1;
    if (where.startsWith(QLatin1String("inside")))
        return file.left(at + 5);
    return file.left(at); // after that line's end, without the empty line a save ends with
}

// A sealed file whose header asks for this key derivation, with its digest made anew.
QByteArray askingFor(QByteArray sealed, const sealedformat::Params& params)
{
    qToLittleEndian(params.passes, sealed.data() + 10);
    qToLittleEndian(params.memoryBytes, sealed.data() + 18);
    crypto_generichash(reinterpret_cast<unsigned char*>(sealed.data() + 82), 16,
                       reinterpret_cast<const unsigned char*>(sealed.constData()), 82, nullptr, 0);
    return sealed;
}

// The record's head: the salt and key derivation its key is wrapped under.
struct RecordHead {
    QByteArray salt;
    sealedformat::Params params;
};
RecordHead recordHead(const Machine& m)
{
    const QStringList starts = QDir(m.state.path()).entryList({QStringLiteral("*.start")}, QDir::Files);
    if (starts.size() != 1)
        return {};
    const QByteArray bytes = readFile(m.state.filePath(starts.first()));
    return {bytes.mid(6, 16),
            {qFromLittleEndian<quint64>(bytes.constData() + 22), qFromLittleEndian<quint64>(bytes.constData() + 30)}};
}

} // namespace

class TestHostileCopies : public QObject {
    Q_OBJECT
private slots:
    void aCopyCutShortDeletesNothing_data();
    void aCopyCutShortDeletesNothing();
    void aDataFileCutShortDeletesNothing();
    void aCutDataFileAtUnlockTakesNothingAwayFromACopy();
    void aCopyTakingMostAwayWaitsForYes_data();
    void aCopyTakingMostAwayWaitsForYes();
    void sealedCopiesCostNoMoreThanTheVault();
    void theRecordIsNoWeakerThanTheVault();
};

void TestHostileCopies::aCopyCutShortDeletesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("copyHolds"); // the other machine's entries, before the cut
    QTest::addColumn<QString>("merged");
    QTest::newRow("after the first line") << "after the first line"
                                          << "A B C D E"
                                          << "A B C D E";
    QTest::newRow("inside the third entry") << "inside line 3"
                                            << "A B C D E"
                                            << "A B C D E";
    QTest::newRow("after the third entry's line end") << "after line 3"
                                                      << "A B C D E"
                                                      << "A B C D E";
    // What it changed before the cut is merged; the version it lacks is not taken as deleted.
    QTest::newRow("an edit and an addition before the cut") << "inside line 4"
                                                            << "A B* X C D E"
                                                            << "A B B* C D E X";
}

void TestHostileCopies::aCopyCutShortDeletesNothing()
{
    QFETCH(QString, where);
    QFETCH(QString, copyHolds);
    QFETCH(QString, merged);
    Machine m;
    writeFile(m.path(), fullVault(kMaster, lettered(QStringLiteral("A B C D E"))));
    m.open(); // the record knows all five
    m.close();
    const QString copy = m.folder.filePath(kCopyName);
    writeFile(copy, cut(fullVault(kMaster, lettered(copyHolds)), where));
    const VaultSession::CopiesMerged result = m.open();
    QCOMPARE(sorted(m.entries()), sorted(lettered(merged)));
    QCOMPARE(result.cutShort, QStringList{copy});
    QCOMPARE(m.copies(), QStringList{copy}); // kept: the rest may still be on the other machine
    QCOMPARE(sorted(vaultformat::parse(readFile(m.path())).entries), sorted(lettered(merged)));
    // Said once while it stays as it is.
    QSignalSpy said(m.session.get(), &VaultSession::copiesMerged);
    m.session->reloadIfChanged();
    QCOMPARE(said.count(), 0);
}

void TestHostileCopies::aDataFileCutShortDeletesNothing()
{
    Machine m;
    writeFile(m.path(), fullVault(kMaster, lettered(QStringLiteral("A B C D E"))));
    m.open();
    QSignalSpy merged(m.session.get(), &VaultSession::cutShortFileMerged);
    // Elsewhere: X added, then the file cut inside what was C's line.
    writeFile(m.path() + QStringLiteral(".new"),
              cut(fullVault(kMaster, lettered(QStringLiteral("A B X C D E"))), QStringLiteral("inside line 4")));
    QVERIFY(QFile::rename(m.path() + QStringLiteral(".new"), m.path()) ||
            (QFile::remove(m.path()) && QFile::rename(m.path() + QStringLiteral(".new"), m.path())));
    m.session->reloadIfChanged();
    QCOMPARE(merged.count(), 1);
    QVERIFY(merged.first().first().value<VaultSession::Saved>().ok);
    const std::vector<Entry> all = lettered(QStringLiteral("A B C D E X"));
    QCOMPARE(sorted(m.entries()), sorted(all));
    // Written back whole at once.
    QCOMPARE(readFile(m.path()), fullVault(kMaster, m.entries()));
}

void TestHostileCopies::aCutDataFileAtUnlockTakesNothingAwayFromACopy()
{
    Machine m;
    writeFile(m.path(), fullVault(kMaster, lettered(QStringLiteral("A B C D E"))));
    m.open();
    m.close();
    // Meanwhile the file was cut inside C's line, and the other machine's whole version, with Y
    // added, arrived beside it.
    writeFile(m.path(),
              cut(fullVault(kMaster, lettered(QStringLiteral("A B C D E"))), QStringLiteral("inside line 3")));
    writeFile(m.folder.filePath(kCopyName), fullVault(kMaster, lettered(QStringLiteral("A B C D E Y"))));
    m.open();
    const std::vector<Entry> rows = m.entries();
    for (const Entry& e : lettered(QStringLiteral("A B C D E Y")))
        QVERIFY2(std::count(rows.begin(), rows.end(), e) == 1, qPrintable(e.username));
    // Saved whole, and what it lacked is no deletion for a later copy either.
    QCOMPARE(readFile(m.path()), fullVault(kMaster, rows));
    m.close();
    writeFile(m.folder.filePath(kCopyName), fullVault(kMaster, lettered(QStringLiteral("A B C D E Y"))));
    m.open();
    QCOMPARE(m.entries(), rows);
}

void TestHostileCopies::aCopyTakingMostAwayWaitsForYes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestHostileCopies::aCopyTakingMostAwayWaitsForYes()
{
    QFETCH(bool, yes);
    Machine m;
    writeFile(m.path(), fullVault(kMaster, lettered(QStringLiteral("A B C D E"))));
    m.open();
    m.close();
    QStringList asked;
    const auto openAsking = [&] {
        m.session = std::make_unique<VaultSession>(m.path());
        m.session->setRecordFolder(m.state.path());
        m.session->setDeletionCheck([&](const QString& which, int deleted, int entries) {
            asked << QStringLiteral("%1: %2 of %3").arg(which).arg(deleted).arg(entries);
            return yes;
        });
        if (!m.session->open().ok || m.session->unlock(kMaster) != VaultSession::Unlock::Unlocked)
            qFatal("cannot open the vault");
        return m.session->mergeConflictCopies(true);
    };
    const QString copy = m.folder.filePath(kCopyName);
    writeFile(copy, fullVault(kMaster, lettered(QStringLiteral("A B"))));
    const VaultSession::CopiesMerged merged = openAsking();
    QCOMPARE(asked, QStringList{copy + QStringLiteral(": 3 of 5")});
    QCOMPARE(m.entries(), lettered(yes ? QStringLiteral("A B") : QStringLiteral("A B C D E")));
    QCOMPARE(m.copies(), yes ? QStringList() : QStringList{copy});
    QCOMPARE(merged.wouldDelete, yes ? QStringList() : QStringList{copy});
    // Half of the list or less goes without a question.
    m.close();
    asked.clear();
    writeFile(copy, fullVault(kMaster, lettered(yes ? QStringLiteral("A") : QStringLiteral("A B C"))));
    openAsking();
    QVERIFY(asked.isEmpty());
    QCOMPARE(m.entries(), lettered(yes ? QStringLiteral("A") : QStringLiteral("A B C")));
}

void TestHostileCopies::sealedCopiesCostNoMoreThanTheVault()
{
    Machine m;
    writeFile(m.path(), fullVault(kMaster, lettered(QStringLiteral("A"))));
    m.open();
    QVERIFY(m.session->setSealed(true, sealedformat::minimumParams()).ok);
    m.close();
    // One copy asks for the costliest derivation there is; three are sealed anew elsewhere, each
    // under a salt of its own, at no more than the vault's cost.
    const QByteArray sealed = readFile(m.path());
    const QString costly = m.folder.filePath(QStringLiteral("data_conflict-20261212-000000.enc"));
    writeFile(costly, askingFor(sealed, sealedformat::maximumParams()));
    QStringList fair;
    for (const QChar letter : {u'X', u'Y', u'Z'}) {
        fair << m.folder.filePath(
            QStringLiteral("data.sync-conflict-20261212-00000%1-OTHERMA.enc").arg(letter.unicode() - u'X'));
        const sealedformat::KeyPtr key = sealedformat::newKey(kMaster, sealedformat::minimumParams()).value;
        writeFile(fair.last(), sealedformat::seal(fullVault(kMaster, lettered(QStringLiteral("A ") + letter)), *key));
    }
    QElapsedTimer took;
    took.start();
    const VaultSession::CopiesMerged first = m.open();
    QCOMPARE(first.refused, QStringList{costly});
    QVERIFY2(first.reasons.first().contains(QStringLiteral("asks for more than this vault's")),
             qPrintable(first.reasons.first()));
    QCOMPARE(first.copies, 2); // two derived at a look; the third waits
    QCOMPARE(m.copies().size(), 2);
    const VaultSession::CopiesMerged second = m.session->mergeConflictCopies(true);
    QCOMPARE(second.copies, 1);
    QVERIFY(second.refused.isEmpty()); // the costly one said once
    QCOMPARE(m.copies(), QStringList{costly});
    QCOMPARE(sorted(m.entries()), sorted(lettered(QStringLiteral("A X Y Z"))));
    // Far less than one derivation of the costly kind, which takes minutes here.
    QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));
}

void TestHostileCopies::theRecordIsNoWeakerThanTheVault()
{
    Machine m;
    writeFile(m.path(), fullVault(kMaster, lettered(QStringLiteral("A B"))));
    m.open();
    // A classic vault's record is wrapped under a key derived as a new sealed vault's is.
    const RecordHead classic = recordHead(m);
    QCOMPARE(classic.params, sealedformat::defaultParams());
    // Sealed elsewhere under a costlier derivation: the record follows at once, before any save.
    const sealedformat::Params costlier{4, sealedformat::defaultParams().memoryBytes};
    const sealedformat::KeyPtr key = sealedformat::newKey(kMaster, costlier).value;
    writeFile(m.path() + QStringLiteral(".new"),
              sealedformat::seal(fullVault(kMaster, lettered(QStringLiteral("A B C"))), *key));
    QVERIFY(QFile::rename(m.path() + QStringLiteral(".new"), m.path()) ||
            (QFile::remove(m.path()) && QFile::rename(m.path() + QStringLiteral(".new"), m.path())));
    m.session->reloadIfChanged();
    QCOMPARE(m.entries(), lettered(QStringLiteral("A B C")));
    const RecordHead sealed = recordHead(m);
    QCOMPARE(sealed.salt, key->salt());
    QCOMPARE(sealed.params, costlier);
}

QTEST_GUILESS_MAIN(TestHostileCopies)
#include "test_hostile_copies.moc"
