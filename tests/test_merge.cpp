// Merging with a data file changed elsewhere, as pure functions: this run's changes replayed on
// the file as it is now, and whether a file can take them at all.
#include "core/vault/ConflictCopies.h"
#include "core/vault/CopyMerge.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultMerge.h"
#include "core/vault/VersionRecord.h"
#include "support/LetteredEntries.h"
#include "support/SyncedMachine.h"
#include "support/VaultBytes.h"

#include <QCryptographicHash>
#include <QTest>
#include <algorithm>

namespace {

// Turns a command name from the replay table into this run's changes. Any unlisted name, here
// "sort descending", becomes a single sort change.
std::vector<vaultmerge::Change> changesFor(const QString& command)
{
    using vaultmerge::Change;
    if (command == QLatin1String("add D"))
        return {Change::add(lettered(u'D'))};
    if (command == QLatin1String("edit B to E"))
        return {Change::edit(lettered(u'B'), lettered(u'E'))};
    if (command == QLatin1String("delete B"))
        return {Change::remove(lettered(u'B'))};
    if (command == QLatin1String("add D, then delete it"))
        return {Change::add(lettered(u'D')), Change::remove(lettered(u'D'))};
    return {Change::sortBy({true, 0, Qt::DescendingOrder})};
}

// Unkeyed digests: the merge needs them keyed only to keep them from strangers.
const copymerge::Digests kDigests = {[](std::initializer_list<QByteArrayView> pieces) {
    // Hashes the pieces in order with MD5 and wraps the result as a Digest.
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const QByteArrayView piece : pieces)
        hash.addData(piece);
    return copymerge::Digest::of(hash.result());
}};

// The version of lettered entries, digested with the unkeyed digests above.
copymerge::Version version(const QString& letters)
{
    return copymerge::versionOf(lettered(letters), kDigests);
}

// Where an entry goes in a list in order of its usernames; -1 when the list is in no order.
int byUsername(const std::vector<Entry>& entries, const Entry& entry)
{
    // Any neighbours out of ascending username order give -1, as with "E B", so the merge appends.
    // Otherwise upper_bound places the entry after equal names: C in "A B E F" goes at 2, giving
    // "A B C E F".
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].username > entries[i].username)
            return -1;
    return int(std::upper_bound(entries.begin(), entries.end(), entry,
                                [](const Entry& a, const Entry& b) { return a.username < b.username; }) -
               entries.begin());
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT
private slots:
    void replayedOnTheFileAsItIsNow_data();
    void replayedOnTheFileAsItIsNow();
    void onlyAFileUnderThisPasswordTakesChanges_data();
    void onlyAFileUnderThisPasswordTakesChanges();
    void copyMergedAgainstTheLastCommonVersion_data();
    void copyMergedAgainstTheLastCommonVersion();
    // Reuses the copy-merge table, so the open vault is checked against the same rows.
    void theOpenVaultMergesAsTheTableSays_data() { copyMergedAgainstTheLastCommonVersion_data(); }
    void theOpenVaultMergesAsTheTableSays();
    void theLastCommonVersionIsFound_data();
    void theLastCommonVersionIsFound();
    void conflictCopiesAreKnownByTheirNames_data();
    void conflictCopiesAreKnownByTheirNames();
};

// The table is the cross product of five commands and five file states, 25 rows named as "command,
// state elsewhere".
void TestMerge::replayedOnTheFileAsItIsNow_data()
{
    QTest::addColumn<QString>("command");   // what this run did to A B C
    QTest::addColumn<QString>("elsewhere"); // the file as it is now
    QTest::addColumn<QString>("merged");
    QTest::addColumn<int>("row"); // where the command's entry is now; -1 for none
    const struct {
        const char* name;
        const char* file;
    } elsewhere[] = {
        {"added", "A B C X"}, {"edited", "A B* C"}, {"deleted", "A C"}, {"reordered", "C B A"}, {"emptied", ""}};
    // results[i] and rows[i] line up with elsewhere[i].
    const struct {
        const char* command;
        const char* results[5];
        int rows[5];
    } commands[] = {
        {"add D", {"A B C X D", "A B* C D", "A C D", "C B A D", "D"}, {4, 3, 2, 3, 0}},
        // The entry edited here was changed or deleted elsewhere: what was typed is added.
        {"edit B to E", {"A E C X", "A B* C E", "A C E", "C E A", "E"}, {1, 3, 2, 1, 0}},
        {"delete B", {"A C X", "A B* C", "A C", "C A", ""}, {-1, -1, -1, -1, -1}},
        {"sort descending", {"X C B A", "C B* A", "C A", "C B A", ""}, {-1, -1, -1, -1, -1}},
        {"add D, then delete it", {"A B C X", "A B* C", "A C", "C B A", ""}, {-1, -1, -1, -1, -1}},
    };
    for (const auto& c : commands)
        for (int i = 0; i < 5; ++i)
            QTest::addRow("%s, %s elsewhere", c.command, elsewhere[i].name)
                << QString::fromLatin1(c.command) << QString::fromLatin1(elsewhere[i].file)
                << QString::fromLatin1(c.results[i]) << c.rows[i];
}

void TestMerge::replayedOnTheFileAsItIsNow()
{
    QFETCH(QString, command);
    QFETCH(QString, elsewhere);
    QFETCH(QString, merged);
    QFETCH(int, row);
    // Replays this run's changes onto the file as it is now, returning the entries and the row of
    // the command's entry.
    const vaultmerge::Replayed replayed = vaultmerge::replay(lettered(elsewhere), changesFor(command));
    QCOMPARE(replayed.entries, lettered(merged));
    QCOMPARE(replayed.row, row);
}

void TestMerge::onlyAFileUnderThisPasswordTakesChanges_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason"); // empty: it takes them
    // A file under "master" with entries A and B; the check passes "master" as this vault's
    // password.
    const QByteArray entries = fullVault(QStringLiteral("master"), lettered(QStringLiteral("A B")));
    QTest::newRow("this password") << true << entries << QString();
    // A file holding only the password, with no entries, still takes changes.
    QTest::newRow("only this password") << true << vaultformat::passwordOnly(QStringLiteral("master")) << QString();
    QTest::newRow("another password") << true << fullVault(QStringLiteral("Master"), lettered(QStringLiteral("A")))
                                      << "it is under another master password";
    QTest::newRow("no password") << true << vaultformat::emptyFile() << "it no longer holds a master password";
    // For an unreadable file the bytes are ignored and the read failure's text is quoted in
    // parentheses.
    QTest::newRow("unreadable") << false << QByteArray() << "it cannot be read (Permission denied)";
}

void TestMerge::onlyAFileUnderThisPasswordTakesChanges()
{
    QFETCH(bool, readable);
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    // A default Result stands for a read that succeeded.
    const Result read = readable ? Result{} : Result::failure(QStringLiteral("Permission denied"));
    const Result can = vaultmerge::mergeable(read, file, QStringLiteral("master"));
    QCOMPARE(can.ok, reason.isEmpty());
    QCOMPARE(can.reason, reason);
}

// needLook is the count the merge reports as needing a look. changed says whether the merged list
// differs from the file. B* and B** share B's username.
void TestMerge::copyMergedAgainstTheLastCommonVersion_data()
{
    QTest::addColumn<QString>("base"); // "none": no record
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<int>("needLook");
    QTest::addColumn<bool>("changed"); // from the file
    // B* is B with its password changed, B** changed another way.
    QTest::newRow("added in the file") << "A B C"
                                       << "A B C X"
                                       << "A B C"
                                       << "A B C X" << 0 << false;
    QTest::newRow("added in the copy") << "A B C"
                                       << "A B C"
                                       << "A B C Y"
                                       << "A B C Y" << 0 << true;
    QTest::newRow("added on both") << "A B C"
                                   << "A B C X"
                                   << "A B C Y"
                                   << "A B C X Y" << 0 << true;
    QTest::newRow("deleted in the file") << "A B C"
                                         << "A C"
                                         << "A B C"
                                         << "A C" << 0 << false;
    QTest::newRow("deleted in the copy") << "A B C"
                                         << "A B C"
                                         << "A C"
                                         << "A C" << 0 << true;
    QTest::newRow("deleted on both") << "A B C"
                                     << "A C"
                                     << "A C"
                                     << "A C" << 0 << false;
    // B's deletion in the file and its change in the copy leave B* appended after both additions,
    // with one entry to look at.
    QTest::newRow("deleted and added on one, changed and added on the other") << "A B C"
                                                                              << "A C X"
                                                                              << "A B* C Y"
                                                                              << "A C X B* Y" << 1 << true;
    QTest::newRow("changed in the copy") << "A B C"
                                         << "A B C"
                                         << "A B* C"
                                         << "A C B*" << 0 << true;
    QTest::newRow("changed in the file") << "A B C"
                                         << "A B* C"
                                         << "A B C"
                                         << "A B* C" << 0 << false;
    QTest::newRow("changed alike on both") << "A B C"
                                           << "A B* C"
                                           << "A B* C"
                                           << "A B* C" << 0 << false;
    // Two different edits of B are both kept, the file's in place and the copy's appended, and
    // both count for a look.
    QTest::newRow("changed differently on both") << "A B C"
                                                 << "A B* C"
                                                 << "A B** C"
                                                 << "A B* C B**" << 2 << true;
    QTest::newRow("deleted in the file, changed in the copy") << "A B C"
                                                              << "A C"
                                                              << "A B* C"
                                                              << "A C B*" << 1 << true;
    // An entry the copy deleted but the file changed stays as the file has it, so the file is
    // unchanged, though it still needs a look.
    QTest::newRow("changed in the file, deleted in the copy") << "A B C"
                                                              << "A B* C"
                                                              << "A C"
                                                              << "A B* C" << 1 << false;
    // Only one A is removed, so duplicates are counted, not treated as a set.
    QTest::newRow("a duplicate taken away on one side") << "A A B"
                                                        << "A B"
                                                        << "A A B"
                                                        << "A B" << 0 << false;
    QTest::newRow("the same entry added on both") << "A"
                                                  << "A X"
                                                  << "A X"
                                                  << "A X" << 0 << false;
    // With no record nothing counts as deleted, so the copy's B returns beside both additions.
    QTest::newRow("no record: every entry of both") << "none"
                                                    << "A C X"
                                                    << "A B C Y"
                                                    << "A C X B Y" << 0 << true;
    // Rows whose names contain "order" get byUsername as the place, so "A B E F" merged with "B C
    // E" keeps ascending order.
    QTest::newRow("a list in order stays in order") << "B E"
                                                    << "B C E"
                                                    << "A B E F"
                                                    << "A B C E F" << 0 << true;
    // "E C B" is in no order, so byUsername gives -1 and the copy's new A goes at the end.
    QTest::newRow("a list in no order takes them at its end") << "E B"
                                                              << "E C B"
                                                              << "E A B"
                                                              << "E C B A" << 0 << true;
}

void TestMerge::copyMergedAgainstTheLastCommonVersion()
{
    QFETCH(QString, base);
    QFETCH(QString, file);
    QFETCH(QString, copy);
    QFETCH(QString, merged);
    QFETCH(int, needLook);
    QFETCH(bool, changed);
    // Row "none" means no common version, so the merge has no base to tell deletions from
    // additions.
    const std::optional<copymerge::Version> common =
        base == QLatin1String("none") ? std::nullopt : std::optional(version(base));
    // The rows about order give the list's order; the others take the copy's new entries at the end.
    const copymerge::SortedPlace place =
        QByteArray(QTest::currentDataTag()).contains("order") ? copymerge::SortedPlace(byUsername) : nullptr;
    // Merges the copy into the file against the common version, placing the copy's new entries
    // with place when one is given.
    const copymerge::Merged result = copymerge::merge(common, lettered(file), lettered(copy), kDigests, place);
    QCOMPARE(result.entries, lettered(merged));
    QCOMPARE(result.needLook, needLook);
    QCOMPARE(result.changed, changed);
    // Nothing only one side had is lost, unless the other deleted it: merged again, nothing changes.
    const copymerge::Merged again = copymerge::merge(common, result.entries, lettered(copy), kDigests, place);
    QCOMPARE(again.entries, result.entries);
}

// The open vault finds what differs by the lines' hashes and asks its record only about that; it
// keeps what the table keeps, on the file it stands on with its record, and a copy beside it.
// (Which entries need a look follows the record's own finding of the common version: a deletion
// here that the copy lacks too counts as common, where the table's base says otherwise.)
void TestMerge::theOpenVaultMergesAsTheTableSays()
{
    QFETCH(QString, base);
    QFETCH(QString, file);
    QFETCH(QString, copy);
    QFETCH(QString, merged);
    // Machine comes from the support code and provides the folder, state folder and data path used
    // here.
    Machine m;
    const bool recorded = base != QLatin1String("none");
    m.session = std::make_unique<VaultSession>(m.path());
    // An empty record folder stands for the "none" rows, so the session keeps no record.
    m.session->setRecordFolder(recorded ? m.state.path() : QString());
    // With a record the file starts as the base, so the first merge records it. Without one it
    // starts as the file's version directly.
    writeFile(m.path(), fullVault(kMaster, lettered(recorded ? base : file)));
    QVERIFY(m.session->open().ok && m.session->unlock(kMaster) == VaultSession::Unlock::Unlocked);
    m.session->mergeConflictCopies(true); // the record learns the base
    if (recorded) {
        // This machine's own changes take the base to the file: an entry of the base the file has
        // another version of is edited, one it lacks is deleted, and the rest added.
        std::vector<Entry> toAdd = lettered(file);
        // Turns the base into the file by the session's own commands. Entries in both sides are
        // just struck from toAdd. Base A B C with file A B* C replaces B by B*, because B* has B's
        // username and is not yet a row.
        for (const Entry& e : lettered(base)) {
            const auto kept = std::find(toAdd.begin(), toAdd.end(), e);
            if (kept != toAdd.end()) {
                toAdd.erase(kept);
                continue;
            }
            // Rows are read again on each pass, since earlier replaces and removals shift them.
            const std::vector<Entry> rows = m.entries();
            const int row = int(std::find(rows.begin(), rows.end(), e) - rows.begin());
            const auto version = std::find_if(toAdd.begin(), toAdd.end(), [&](const Entry& a) {
                return a.username == e.username && std::find(rows.begin(), rows.end(), a) == rows.end();
            });
            if (version != toAdd.end()) {
                QVERIFY(m.session->replace(m.session->entries().idAt(row), e, *version).ok);
                toAdd.erase(version);
            } else {
                QVERIFY(m.session->remove(row).ok);
            }
        }
        // What is left in toAdd is only in the file, so it is added as this machine's own
        // additions.
        if (!toAdd.empty())
            QVERIFY(m.session->addAll(toAdd).ok);
    }
    // A conflict copy under the same password, named in the pattern isCopyOf accepts, so the next
    // merge takes it.
    writeFile(m.folder.filePath(QStringLiteral("data.sync-conflict-20261211-101010-OTHERMA.enc")),
              fullVault(kMaster, lettered(copy)));
    m.session->mergeConflictCopies(true);
    // Sorting by password compares only which entries there are and how many, not their order.
    const auto sorted = [](std::vector<Entry> entries) {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.password < b.password; });
        return entries;
    };
    QCOMPARE(sorted(m.entries()), sorted(lettered(merged)));
    // The data file on disk must hold the same merged entries as the session.
    QCOMPARE(sorted(vaultformat::parse(readFile(m.path())).entries), sorted(lettered(merged)));
}

void TestMerge::theLastCommonVersionIsFound_data()
{
    // This machine's record: the version it read ("read"), then each it wrote ("wrote", one
    // version a word group, separated by "|"). The other machine's version and this one's newest
    // meet as the file and its conflict copy, either way round.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("wrote");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("base");
    // Neither write shows in theirs, which has only Y beyond A B, so the base is what was read.
    QTest::newRow("apart after reading: what was read") << "A B"
                                                        << "A B X | A B X Z"
                                                        << "A B Y"
                                                        << "A B";
    // Theirs holds C from the first write, so that write went over and is the base.
    QTest::newRow("wrote, then it went over, then apart: what went over") << "A B"
                                                                          << "A B C | A B C X"
                                                                          << "A B C Y"
                                                                          << "A B C";
    QTest::newRow("wrote and deleted, then apart: both went over") << "A"
                                                                   << "A B | B"
                                                                   << "B Y"
                                                                   << "B";
    // Theirs lacks B from the first write, so the write is taken as not gone over and the base
    // stays A.
    QTest::newRow("the other deleted what went over: taken as not gone over, kept") << "A"
                                                                                    << "A B | A B X"
                                                                                    << "A Y"
                                                                                    << "A";
    // With no writes, the version read is the newest and also the base.
    QTest::newRow("nothing written since reading") << "A B"
                                                   << ""
                                                   << "A B Y"
                                                   << "A B";
}

void TestMerge::theLastCommonVersionIsFound()
{
    QFETCH(QString, read);
    QFETCH(QString, wrote);
    QFETCH(QString, theirs);
    QFETCH(QString, base);
    VersionRecord record;
    // A record that has not started yet finds no base at all.
    QVERIFY(!record.baseFor(version(read), version(theirs)));
    record.startFrom(version(read));
    copymerge::Version last = version(read);
    // Each written version is recorded as its difference from the one before, starting from the
    // version read.
    for (const QString& next : wrote.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        record.wrote(VersionRecord::difference(last, version(next.trimmed())));
        last = version(next.trimmed());
    }
    // Replaying the differences must rebuild the newest written version.
    QVERIFY(VersionRecord::sameEntries(record.newest(), last));
    // Which of the two is the file and which the copy must not change the base found.
    for (const bool theirsIsTheFile : {true, false}) {
        const std::optional<copymerge::Version> found =
            theirsIsTheFile ? record.baseFor(version(theirs), last) : record.baseFor(last, version(theirs));
        QVERIFY(found);
        QVERIFY2(VersionRecord::sameEntries(*found, version(base)),
                 theirsIsTheFile ? "theirs the file" : "theirs the copy");
    }
}

// Each row is a file name, the data file it might be a copy of, and whether isCopyOf should say
// yes.
void TestMerge::conflictCopiesAreKnownByTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<bool>("copy");
    const QString data = QStringLiteral("data.enc");
    // Accepted names keep the data file's base name and extension, with a conflict marker from one
    // sync tool's pattern between them.
    QTest::newRow("Syncthing") << "data.sync-conflict-20261211-035724-NYCEVZ5.enc" << data << true;
    QTest::newRow("Nextcloud") << "data (conflicted copy 2026-12-11 035724).enc" << data << true;
    QTest::newRow("Nextcloud, numbered") << "data (conflicted copy 2026-12-11 035724) (2).enc" << data << true;
    QTest::newRow("ownCloud") << "data_conflict-20261211-035724.enc" << data << true;
    QTest::newRow("Dropbox") << "data (Ann Smith's conflicted copy 2026-12-11).enc" << data << true;
    QTest::newRow("Dropbox, numbered") << "data (Ann's conflicted copy 2026-12-11) (1).enc" << data << true;
    // The base name is taken from dataFile, so a copy of vault.enc is recognised too.
    QTest::newRow("another data file's") << "vault.sync-conflict-20261211-035724-NYCEVZ5.enc"
                                         << "vault.enc" << true;
    // The data file itself is not a copy of itself.
    QTest::newRow("the data file") << "data.enc" << data << false;
    // The program's own conflict file is not taken as a sync tool's copy.
    QTest::newRow("this program's conflict file") << "data.enc.conflict-20261211-035724" << data << false;
    // Refused: a seven-digit date, a lower-case device, or an eight-letter device.
    QTest::newRow("a short date") << "data.sync-conflict-2026121-035724-NYCEVZ5.enc" << data << false;
    QTest::newRow("a device in small letters") << "data.sync-conflict-20261211-035724-nycevz5.enc" << data << false;
    QTest::newRow("a device too long") << "data.sync-conflict-20261211-035724-NYCEVZ5A.enc" << data << false;
    // Refused: another file's base name or another extension.
    QTest::newRow("another file's copy") << "notes.sync-conflict-20261211-035724-NYCEVZ5.enc" << data << false;
    QTest::newRow("another extension") << "data.sync-conflict-20261211-035724-NYCEVZ5.txt" << data << false;
    // Refused: a pattern missing its time or with a non-number in the count.
    QTest::newRow("no time") << "data (conflicted copy 2026-12-11).enc" << data << false;
    QTest::newRow("no owner") << "data (conflicted copy 2026-12-11) (x).enc" << data << false;
    // Refused: anything after the extension, or a hidden part file.
    QTest::newRow("something after it") << "data_conflict-20261211-035724.enc.bak" << data << false;
    QTest::newRow("a sync tool's part file") << ".syncthing.data.enc.tmp" << data << false;
}

void TestMerge::conflictCopiesAreKnownByTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QString, dataFile);
    QFETCH(bool, copy);
    QCOMPARE(conflictcopies::isCopyOf(name, dataFile), copy);
}

// QTEST_GUILESS_MAIN runs these tests without widgets, since every check here is on pure functions
// and files.
QTEST_GUILESS_MAIN(TestMerge)
#include "test_merge.moc"
