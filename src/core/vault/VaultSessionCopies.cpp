// The open vault's side of keeping in step with other machines: the record of the versions it
// had, and the conflict copies a sync engine leaves beside the file.
#include "core/vault/ConflictCopies.h"
#include "core/vault/VaultSession.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>

namespace {

// Sealed copies whose keys may be derived at one look: anyone who can write the synced folder can
// leave copies, and each derivation takes a while; the rest wait for the next look.
constexpr int kDerivationsPerLook = 2;

} // namespace

void VaultSession::loadRecord()
{
    if (m_recordFolder.isEmpty())
        return;
    m_record =
        std::make_unique<RecordStore>(m_recordFolder, path(), m_disk.keys(), [this](bool busy) { emit working(busy); });
    m_record->load(m_master, m_key);
}

const copymerge::Digests& VaultSession::digests() const
{
    // Without a record (none is kept) the merge still tells entries apart, by their text's hash.
    static const copymerge::Digests byText = {[](std::initializer_list<QByteArrayView> pieces) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QByteArrayView piece : pieces)
            hash.addData(piece);
        return copymerge::Digest::of(hash.result());
    }};
    return m_record ? m_record->digests() : byText;
}

copymerge::Version VaultSession::versionOf(const std::vector<Entry>& entries) const
{
    return copymerge::versionOf(entries, digests());
}

copymerge::Version VaultSession::versionOfRows() const
{
    // Row by row: the list is never copied whole.
    const copymerge::Digests& d = digests();
    copymerge::Version v;
    v.entries.reserve(size_t(m_store.count()));
    v.credentials.reserve(size_t(m_store.count()));
    for (int row = 0; row < m_store.count(); ++row) {
        if (m_store.keptAsIs(row)) {
            const Entry e = m_store.at(row);
            v.entries.push_back(d.entry(e));
            v.credentials.push_back(d.credential(e));
            continue;
        }
        const QByteArrayView username = m_store.storedField(row, 0);
        const QByteArrayView location = m_store.storedField(row, 2);
        v.entries.push_back(d.entry(username, m_store.storedField(row, 1), location));
        v.credentials.push_back(d.credential(username, location));
    }
    return v;
}

void VaultSession::noteRead(const copymerge::Version& file)
{
    if (m_record)
        m_record->startFrom(file, m_disk.knownIdentity());
}

bool VaultSession::standsOnRecordedFile(const copymerge::Version* file)
{
    if (!m_record || m_record->fileIdentity() == m_disk.knownIdentity())
        return true;
    // Put in place anew, maybe with the very entries this machine last had (a sync engine).
    if (file && m_record->hadRecord() && VersionRecord::sameEntries(*file, m_record->record().newest())) {
        m_record->sameEntriesIn(m_disk.knownIdentity());
        return true;
    }
    return false;
}

void VaultSession::afterWrite(bool written, bool wholeList)
{
    for (const QString& copy : std::as_const(m_mergedCopies))
        QFile::remove(copy);
    m_mergedCopies.clear();
    if (!written)
        return;
    if (m_rowsFromCutFile) {
        // What the cut file lacked is not known as deleted: the record starts again from what was
        // written, so that a whole copy with those entries brings them back.
        m_rowsFromCutFile = false;
        if (m_record)
            noteRead(versionOfRows());
        return;
    }
    if (!m_record)
        return;
    VersionRecord::Change change;
    if (wholeList) {
        change = VersionRecord::difference(m_record->record().newest(), versionOfRows());
    } else {
        // This run's changes, as they were made: cheap however long the list.
        const copymerge::Digests& d = m_record->digests();
        const auto add = [&](const Entry& e) {
            change.added.entries.push_back(d.entry(e));
            change.added.credentials.push_back(d.credential(e));
        };
        for (const vaultmerge::Change& c : m_pending) {
            switch (c.kind) {
            case vaultmerge::Change::Kind::Add: add(c.entry); break;
            case vaultmerge::Change::Kind::Edit:
                change.removed.push_back(d.entry(c.entry));
                add(c.edited);
                break;
            case vaultmerge::Change::Kind::Remove: change.removed.push_back(d.entry(c.entry)); break;
            case vaultmerge::Change::Kind::Sort: break;
            }
        }
    }
    m_record->wrote(std::move(change), m_disk.knownIdentity());
}

sealedformat::Params VaultSession::mostForCopies() const
{
    sealedformat::Params most = sealedformat::defaultParams();
    if (m_key) {
        most.passes = std::max(most.passes, m_key->params().passes);
        most.memoryBytes = std::max(most.memoryBytes, m_key->params().memoryBytes);
    }
    return most;
}

void VaultSession::takeKey(const sealedformat::KeyPtr& key)
{
    m_key = key;
    m_disk.keys().add(key);
    if (m_record)
        m_record->rewrap(m_master, m_key);
}

QStringList VaultSession::conflictCopies() const
{
    return conflictcopies::besides(path());
}

bool VaultSession::copiesToLookAt() const
{
    const QStringList copies = conflictCopies();
    return std::any_of(copies.begin(), copies.end(), [this](const QString& copy) {
        return !m_copiesLeft.contains(copy) || !m_copiesLeft.value(copy).sameFileAs(DiskState::of(copy));
    });
}

VaultSession::CopiesMerged VaultSession::mergeCopiesIntoRows(const copymerge::Version* file)
{
    CopiesMerged out;
    const QStringList copies = copiesAndConflictFiles();
    VaultDisk::Derivations derivations{mostForCopies(), kDerivationsPerLook};
    if (copies.isEmpty() || !unlocked())
        return out;
    std::vector<Entry> rows = m_store.entries();
    const copymerge::Version fileVersion = file ? *file : versionOf(rows);
    // A list in order keeps its order: the copy's new entries go to their sorted places.
    std::optional<SortSettings> order;
    const copymerge::SortedPlace sortedPlace = [&](const std::vector<Entry>& entries, const Entry& entry) {
        if (!order) {
            order = SortSettings{};
            for (int column = 0; column < 3 && !order->sorted && entries.size() > 1; ++column) {
                for (const Qt::SortOrder way : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                    const int sign = way == Qt::AscendingOrder ? 1 : -1;
                    bool inOrder = true;
                    for (size_t i = 1; i < entries.size() && inOrder; ++i)
                        inOrder = sign * m_sort.compare(entries[i - 1], entries[i], column) <= 0;
                    if (inOrder) {
                        order = SortSettings{true, column, way};
                        break;
                    }
                }
            }
        }
        if (!order->sorted)
            return -1;
        const int sign = order->order == Qt::AscendingOrder ? 1 : -1;
        const auto after = std::upper_bound(entries.begin(), entries.end(), entry, [&](const Entry& a, const Entry& b) {
            return sign * m_sort.compare(a, b, order->column) < 0;
        });
        return int(after - entries.begin());
    };
    for (const QString& copyPath : copies) {
        if (m_copiesLeft.contains(copyPath) && m_copiesLeft.value(copyPath).sameFileAs(DiskState::of(copyPath)))
            continue; // said before, and as it was
        const CopyRead copy = readCopyUnderAnyPassword(copyPath, derivations);
        if (copy.postponed)
            continue; // its key is derived at a later look
        if (copy.passedOver) {
            m_copiesLeft.insert(copyPath, copy.state);
            continue;
        }
        const auto leave = [&](const QString& reason) {
            m_copiesLeft.insert(copyPath, copy.state);
            out.refused.append(copyPath);
            out.reasons.append(reason);
        };
        if (!copy.ok) {
            leave(copy.reason);
            continue;
        }
        m_copiesLeft.remove(copyPath);
        const std::optional<copymerge::Version> base =
            m_record ? m_record->record().baseFor(fileVersion, versionOf(copy.entries)) : std::nullopt;
        const copymerge::Merged merged =
            copymerge::merge(base, rows, copy.entries, digests(), sortedPlace, {!m_rowsFromCutFile, !copy.cutShort});
        if (2 * merged.deleted > int(rows.size()) &&
            !(m_deletionCheck && m_deletionCheck(copyPath, merged.deleted, int(rows.size())))) {
            leave(QStringLiteral("it would delete %1 of the %2 entries, and that was not accepted")
                      .arg(QString::number(merged.deleted), QString::number(rows.size())));
            out.wouldDelete.append(copyPath);
            continue;
        }
        rows = merged.entries;
        out.copies += 1;
        out.needLook += merged.needLook;
        out.noRecord = out.noRecord || !base;
        out.changed = out.changed || merged.changed;
        // A copy sealed elsewhere keeps the vault sealed.
        if (copy.key && !m_key)
            takeKey(copy.key);
        if (copy.cutShort) {
            // Kept: what it lacks may still be on the machine it came from.
            m_copiesLeft.insert(copyPath, copy.state);
            out.cutShort.append(copyPath);
        } else if (!m_mergedCopies.contains(copyPath)) {
            m_mergedCopies.append(copyPath);
        }
    }
    if (out.changed)
        resetRows(rows);
    return out;
}

VaultSession::CopiesMerged VaultSession::mergeConflictCopies(bool save)
{
    if (save) {
        const Saved saved = commit(-1, true);
        CopiesMerged merged = saved.copies;
        merged.fileChanged = saved.merged;
        if (!saved.ok)
            merged.notSaved = saved.reason;
        return merged;
    }
    const bool identified = !m_record || m_record->fileIdentity() == m_disk.knownIdentity();
    const std::optional<copymerge::Version> file =
        identified ? std::nullopt : std::optional<copymerge::Version>(versionOfRows());
    const bool unrecorded = !standsOnRecordedFile(file ? &*file : nullptr);
    CopiesMerged merged = mergeCopiesIntoRows(file ? &*file : nullptr);
    if (unrecorded && merged.copies == 0)
        noteRead(*file); // nothing merged on top of it: it is what this machine read
    return merged;
}
