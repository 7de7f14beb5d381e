// The open vault's side of keeping in step with other machines: the record of the versions it
// had, and the conflict copies a sync engine leaves beside the file.
#include "core/vault/ConflictCopies.h"
#include "core/vault/LineDiff.h"
#include "core/vault/MergeBases.h"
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
    // Rows from a file cut short are no version both machines had.
    if (m_record && !m_rowsFromCutFile)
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

void VaultSession::afterWrite(bool written)
{
    for (const QString& copy : std::as_const(m_mergedCopies))
        QFile::remove(copy);
    m_mergedCopies.clear();
    if (!written)
        return;
    if (m_rowsFromCutFile) {
        // No version since the cut is known to both machines: the record starts again when a
        // version is next read from elsewhere, and till then a copy keeps what either side has.
        m_rowsFromCutFile = false;
        if (m_record)
            m_record->forget();
        return;
    }
    if (!m_record)
        return;
    // This run's changes, as they were made, and what merging copies changed: cheap however long
    // the list.
    VersionRecord::Change change = std::move(m_copyChange);
    m_copyChange = {};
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

std::vector<copymerge::Differing> VaultSession::differingRows(const std::vector<int>& rows) const
{
    const copymerge::Digests& d = digests();
    std::vector<copymerge::Differing> out;
    out.reserve(rows.size());
    for (const int row : rows) {
        if (m_store.keptAsIs(row)) {
            const Entry e = m_store.at(row);
            out.push_back({row, d.entry(e), d.credential(e)});
            continue;
        }
        const QByteArrayView username = m_store.storedField(row, 0);
        const QByteArrayView location = m_store.storedField(row, 2);
        out.push_back(
            {row, d.entry(username, m_store.storedField(row, 1), location), d.credential(username, location)});
    }
    return out;
}

QHash<copymerge::Digest, int> VaultSession::pendingCounts() const
{
    const copymerge::Digests& d = digests();
    QHash<copymerge::Digest, int> out;
    for (const vaultmerge::Change& c : m_pending) {
        switch (c.kind) {
        case vaultmerge::Change::Kind::Add: ++out[d.entry(c.entry)]; break;
        case vaultmerge::Change::Kind::Edit:
            --out[d.entry(c.entry)];
            ++out[d.entry(c.edited)];
            break;
        case vaultmerge::Change::Kind::Remove: --out[d.entry(c.entry)]; break;
        case vaultmerge::Change::Kind::Sort: break;
        }
    }
    // And what merging copies changed, not saved yet either.
    for (const copymerge::Digest& e : m_copyChange.added.entries)
        ++out[e];
    for (const copymerge::Digest& e : m_copyChange.removed)
        --out[e];
    return out;
}

namespace {

std::vector<copymerge::Differing> differingLines(const vaultformat::FileLines& lines, const std::vector<int>& rows,
                                                 const copymerge::Digests& d)
{
    std::vector<copymerge::Differing> out;
    out.reserve(rows.size());
    for (const int row : rows) {
        const vaultformat::EntrySpan& span = lines.spans[size_t(row)];
        if (span.sizes[0] == vaultformat::kOversized) {
            const Entry& e = lines.oversized[size_t(span.start)];
            out.push_back({row, d.entry(e), d.credential(e)});
            continue;
        }
        const QByteArrayView username = vaultformat::spanField(lines.bytes, span, 0);
        const QByteArrayView location = vaultformat::spanField(lines.bytes, span, 2);
        out.push_back({row, d.entry(username, vaultformat::spanField(lines.bytes, span, 1), location),
                       d.credential(username, location)});
    }
    return out;
}

// Where the copy's rows differ from the rows of one version, as whole versions tell it.
std::vector<copymerge::Differing> beyondVersion(const copymerge::Version& side, const copymerge::Version& other)
{
    QHash<copymerge::Digest, int> alike;
    for (const copymerge::Digest& d : other.entries)
        ++alike[d];
    std::vector<copymerge::Differing> out;
    for (size_t i = 0; i < side.entries.size(); ++i) {
        int& left = alike[side.entries[i]];
        if (left > 0)
            --left;
        else
            out.push_back({int(i), side.entries[i], side.credentials[i]});
    }
    return out;
}

// A base given whole, for when neither side is known as this machine's newest version.
class VersionBase : public copymerge::BaseView {
public:
    VersionBase(const std::optional<copymerge::Version>& base, const copymerge::Version& file,
                const copymerge::Version& copy)
        : m_exists(base.has_value())
    {
        QHash<copymerge::Digest, int> fileCounts;
        QHash<copymerge::Digest, int> copyCounts;
        for (const copymerge::Digest& d : file.entries)
            ++fileCounts[d];
        for (const copymerge::Digest& d : copy.entries)
            ++copyCounts[d];
        for (auto it = fileCounts.begin(); it != fileCounts.end(); ++it)
            m_alike[it.key()] = std::min(it.value(), copyCounts.value(it.key()));
        if (!base)
            return;
        for (size_t i = 0; i < base->entries.size(); ++i) {
            ++m_base[base->entries[i]];
            m_byCredential[base->credentials[i]].insert(base->entries[i]);
        }
    }
    bool exists() const override { return m_exists; }
    copymerge::Known known(const copymerge::Digest& entry) const override
    {
        return {m_base.value(entry), m_alike.value(entry)};
    }
    std::vector<copymerge::Digest> entriesOfCredential(const copymerge::Digest& credential) const override
    {
        const QSet<copymerge::Digest> entries = m_byCredential.value(credential);
        return {entries.begin(), entries.end()};
    }

private:
    bool m_exists;
    QHash<copymerge::Digest, int> m_alike;
    QHash<copymerge::Digest, int> m_base;
    QHash<copymerge::Digest, QSet<copymerge::Digest>> m_byCredential;
};

// Changes beyond this many are shown by reading the list anew rather than row by row.
constexpr size_t kRowByRowChanges = 64;

} // namespace

VaultSession::CopiesMerged VaultSession::mergeCopiesIntoRows(const copymerge::Version* file)
{
    CopiesMerged out;
    const QStringList copies = copiesAndConflictFiles();
    VaultDisk::Derivations derivations{mostForCopies(), kDerivationsPerLook};
    if (copies.isEmpty() || !unlocked())
        return out;
    // The rows' hashes, made once for every copy the rows stay the same for.
    std::optional<std::vector<quint64>> rowHashes;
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
        const copymerge::Whole whole{!m_rowsFromCutFile, !copy.cutShort};
        // What differs is found by the lines' hashes; only that is digested, and the record asked
        // about it, where the rows stand on this machine's newest version. Else both sides whole.
        if (!rowHashes)
            rowHashes = m_store.lineHashes();
        const std::vector<quint64> copyHashes = vaultformat::lineHashes(copy.lines);
        const linediff::Difference diff = linediff::between(*rowHashes, copyHashes);
        const bool mine = !file && m_record && m_record->fileIdentity() == m_disk.knownIdentity();
        copymerge::Plan plan;
        bool noBase = false;
        if (diff.none()) {
            // Nothing but what the rows hold alike.
        } else if (!m_record || !m_record->hadRecord() || mine) {
            const std::vector<copymerge::Differing> fileOnly = differingRows(diff.oursOnly);
            const std::vector<copymerge::Differing> copyOnly = differingLines(copy.lines, diff.theirsOnly, digests());
            QHash<copymerge::Digest, int> alike =
                mergebases::alikeCounts(*rowHashes, diff, fileOnly, copyHashes, copyOnly);
            std::optional<mergebases::RecordBase> recorded;
            if (m_record && m_record->hadRecord())
                recorded.emplace(*m_record, alike, pendingCounts(), fileOnly, copyOnly);
            if (recorded && recorded->readable()) {
                plan = copymerge::plan(fileOnly, copyOnly, *recorded, whole);
            } else {
                noBase = true;
                plan = copymerge::plan(fileOnly, copyOnly, mergebases::NoBase(std::move(alike)), whole);
            }
        } else {
            // The rows (the file with this run's changes on top) are the side merged; the file as
            // read, where given, is what the record is asked about.
            const copymerge::Version rowsVersion = versionOfRows();
            const copymerge::Version copyVersion =
                copymerge::versionOf(vaultformat::contentsOf(copy.lines).entries, digests());
            const std::optional<copymerge::Version> base =
                m_record->record().baseFor(file ? *file : rowsVersion, copyVersion);
            noBase = !base;
            plan = copymerge::plan(beyondVersion(rowsVersion, copyVersion), beyondVersion(copyVersion, rowsVersion),
                                   VersionBase(base, rowsVersion, copyVersion), whole);
        }
        if (2 * plan.deleted > m_store.count() &&
            !(m_deletionCheck && m_deletionCheck(copyPath, plan.deleted, m_store.count()))) {
            leave(QStringLiteral("it would delete %1 of the %2 entries, and that was not accepted")
                      .arg(QString::number(plan.deleted), QString::number(m_store.count())));
            out.wouldDelete.append(copyPath);
            continue;
        }
        if (plan.changed()) {
            applyPlan(plan, copy.lines);
            rowHashes.reset();
        }
        out.copies += 1;
        out.needLook += plan.needLook;
        out.noRecord = out.noRecord || noBase;
        out.changed = out.changed || plan.changed();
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
    return out;
}

void VaultSession::applyPlan(const copymerge::Plan& plan, const vaultformat::FileLines& copy)
{
    // What the record learns at the next save: the entries the merge took away and added.
    const copymerge::Digests& d = digests();
    std::vector<int> dropped = plan.fileDropped;
    std::sort(dropped.begin(), dropped.end());
    for (const copymerge::Differing& gone : differingRows(dropped))
        m_copyChange.removed.push_back(gone.entry);
    const std::vector<copymerge::Differing> added = differingLines(copy, plan.copyTaken, d);
    for (const copymerge::Differing& a : added) {
        m_copyChange.added.entries.push_back(a.entry);
        m_copyChange.added.credentials.push_back(a.credential);
    }
    const bool rowByRow = dropped.size() + plan.copyTaken.size() <= kRowByRowChanges;
    if (!rowByRow)
        emit rowsAboutToBeReset();
    if (rowByRow) {
        for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
            emit rowsAboutToBeRemoved(*it, *it);
            m_store.removeRows({*it});
            emit rowsRemoved();
        }
    } else {
        m_store.removeRows(dropped);
    }
    // A list in order keeps its order: the copy's entries go to their sorted places; else after
    // the rows, in the copy's order.
    const SortSettings order = m_sort.orderOf(m_store);
    std::vector<std::pair<int, Entry>> placed;
    for (const int row : plan.copyTaken) {
        Entry e = vaultformat::entryAt(copy, size_t(row));
        placed.emplace_back(m_sort.insertPosition(m_store, e, order), std::move(e));
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (rowByRow) {
        // Each at its place among the rows as they are then.
        for (size_t i = 0; i < placed.size(); ++i) {
            const int at = placed[i].first + int(i);
            emit rowsAboutToBeInserted(at, at);
            m_store.insertAll({{at, placed[i].second}});
            emit rowsInserted();
        }
    } else {
        m_store.insertAll(placed);
        emit rowsReset();
    }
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
