/*
 * Builds the merge's view of the last common version from this machine's record, counting entries
 * by digest. alikeCounts turns line hashes into per-entry counts of the lines both sides share.
 * RecordBase reads the record's start only for the entries and credentials in question and replays
 * the written changes to get the data file's side. It then replays them again from the start,
 * stopping at the first change the copy does not hold, to get the base. known() answers with the
 * base count and the alike count.
 */
#include "core/vault/MergeBases.h"

#include <QSet>
#include <algorithm>

namespace mergebases {

using copymerge::Differing;
using copymerge::Digest;
using Counts = QHash<Digest, int>;

QHash<Digest, int> alikeCounts(const std::vector<quint64>& fileHashes, const linediff::Difference& diff,
                               const std::vector<Differing>& fileOnly, const std::vector<quint64>& copyHashes,
                               const std::vector<Differing>& copyOnly)
{
    // The hashes of the differing lines, each with its entry; alike lines share their hash.
    QHash<quint64, Digest> differing;
    // A hash maps to one entry; if both sides list rows of the same hash, the later insert
    // replaces the earlier.
    for (const Differing& d : fileOnly)
        differing.insert(fileHashes[size_t(d.row)], d.entry);
    for (const Differing& d : copyOnly)
        differing.insert(copyHashes[size_t(d.row)], d.entry);
    QSet<int> fileOnlyRows(diff.oursOnly.begin(), diff.oursOnly.end());
    QHash<quint64, int> alikeLines;
    // A data-file line counts as alike when its hash belongs to a differing entry but the diff did
    // not put that row in oursOnly; e.g. two file rows hashing to h, one of them in oursOnly, give
    // h a count of 1.
    for (size_t row = 0; row < fileHashes.size(); ++row)
        if (differing.contains(fileHashes[row]) && !fileOnlyRows.contains(int(row)))
            ++alikeLines[fileHashes[row]];
    Counts out;
    for (auto it = alikeLines.begin(); it != alikeLines.end(); ++it)
        out[differing.value(it.key())] += it.value();
    return out;
}

namespace {

void add(Counts& counts, const Digest& d, int by)
{
    // Counts never drop below zero: removing an entry the counts do not hold leaves 0.
    counts[d] = std::max(0, counts.value(d) + by);
}

// The counts after a change, for the entries it names.
Counts afterChange(const Counts& before, const VersionRecord::Change& change)
{
    // Only the entries the change names are returned, so callers overwrite just those keys; e.g.
    // before {a:2}, a change removing a and adding b gives {a:1, b:1}.
    Counts next;
    for (const Digest& d : change.removed)
        next[d] = before.value(d);
    for (const Digest& d : change.added.entries)
        next[d] = before.value(d);
    for (const Digest& d : change.removed)
        add(next, d, -1);
    for (const Digest& d : change.added.entries)
        add(next, d, 1);
    return next;
}

// Whether a side holds a change: what it added, as often, and not what it took away.
bool holds(const std::function<int(const Digest&)>& side, const Counts& before, const Counts& next)
{
    for (auto it = next.begin(); it != next.end(); ++it) {
        const int was = before.value(it.key());
        // A side fails when an entry the change raised appears there fewer times than after the
        // change, or an entry it lowered appears more often; an entry added and removed once is
        // left equal and not checked.
        if (it.value() > was && side(it.key()) < it.value())
            return false;
        if (it.value() < was && side(it.key()) > it.value())
            return false;
    }
    return true;
}

} // namespace

RecordBase::RecordBase(RecordStore& record, QHash<Digest, int> alike, const QHash<Digest, int>& pending,
                       const std::vector<Differing>& fileOnly, const std::vector<Differing>& copyOnly)
    : m_alike(std::move(alike))
{
    QSet<Digest> entries;
    QSet<Digest> credentials;
    for (const std::vector<Differing>* side : {&fileOnly, &copyOnly}) {
        for (const Differing& d : *side) {
            entries.insert(d.entry);
            credentials.insert(d.credential);
        }
    }
    const std::vector<VersionRecord::Change> changes = record.changesWritten();
    for (const VersionRecord::Change& c : changes) {
        entries.unite(QSet<Digest>(c.added.entries.begin(), c.added.entries.end()));
        entries.unite(QSet<Digest>(c.removed.begin(), c.removed.end()));
    }
    for (auto it = pending.begin(); it != pending.end(); ++it)
        entries.insert(it.key());
    const RecordStore::StartHolds start = record.startHolds(entries, credentials);
    // Without a readable start, m_readable stays false and every map stays empty, so exists()
    // reports no base.
    if (!start.read)
        return;
    m_readable = true;
    for (const Differing& d : fileOnly)
        ++m_fileOnly[d.entry];
    Counts copyOnlyCounts;
    for (const Differing& d : copyOnly)
        ++copyOnlyCounts[d.entry];

    // The data file's side: the newest version written, with the changes not saved yet.
    m_mine = start.counts;
    for (const VersionRecord::Change& c : changes) {
        const Counts next = afterChange(m_mine, c);
        for (auto it = next.begin(); it != next.end(); ++it)
            m_mine[it.key()] = it.value();
    }
    for (auto it = pending.begin(); it != pending.end(); ++it)
        add(m_mine, it.key(), it.value());
    const auto copySide = [&](const Digest& d) {
        // The copy's side is the file's side with the file-only entries taken out and the
        // copy-only ones put in.
        return m_mine.value(d) - m_fileOnly.value(d) + copyOnlyCounts.value(d);
    };
    const auto fileSide = [&](const Digest& d) { return m_mine.value(d); };

    // From the start, each change while the copy (and the data file, where it has changes of its
    // own on top) holds it.
    m_base = start.counts;
    m_byCredential = start.byCredential;
    for (const VersionRecord::Change& c : changes) {
        const Counts next = afterChange(m_base, c);
        // Stops at the first change the copy lacks, and, when there are unsaved edits, the first
        // the file side lacks; later changes are not tried even if both sides hold them.
        if (!holds(copySide, m_base, next) || (!pending.isEmpty() && !holds(fileSide, m_base, next)))
            break;
        for (auto it = next.begin(); it != next.end(); ++it)
            m_base[it.key()] = it.value();
        // Credentials of added entries extend the by-credential sets only for credentials of the
        // differing entries.
        for (size_t i = 0; i < c.added.entries.size(); ++i)
            if (credentials.contains(c.added.credentials[i]))
                m_byCredential[c.added.credentials[i]].insert(c.added.entries[i]);
    }
}

copymerge::Known RecordBase::known(const Digest& entry) const
{
    const auto alike = m_alike.find(entry);
    // The alike count comes from the line hashes when the entry was counted there; otherwise it is
    // the file side minus what only the file holds, floored at zero.
    return {m_base.value(entry),
            alike != m_alike.end() ? alike.value() : std::max(0, m_mine.value(entry) - m_fileOnly.value(entry))};
}

std::vector<Digest> RecordBase::entriesOfCredential(const Digest& credential) const
{
    const QSet<Digest> entries = m_byCredential.value(credential);
    return {entries.begin(), entries.end()};
}

} // namespace mergebases
