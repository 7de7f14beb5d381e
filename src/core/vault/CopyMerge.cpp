/*
 * Merges a data file's entry list with its conflict copy by keyed digests. merge() turns each list
 * into a Version, counts every entry digest, and uses beyond() to keep only the rows one side
 * holds past what the other holds alike. plan() then decides, per entry digest, how many copies
 * survive against the base seen through a BaseView, and merge() builds the result from that Plan.
 * holdsChange() checks whether a list carries every addition and removal between two versions.
 */
#include "core/vault/CopyMerge.h"

#include "core/vault/VaultFormat.h"

#include <QHash>
#include <QSet>
#include <QtEndian>
#include <algorithm>

namespace copymerge {

Digest Digest::of(QByteArrayView sixteenBytes)
{
    Digest d;
    // Input shorter than 16 bytes yields the all-zero digest. Otherwise the first 8 bytes are read
    // little-endian into high and the next 8 into low.
    if (sixteenBytes.size() >= 16) {
        d.high = qFromLittleEndian<quint64>(sixteenBytes.data());
        d.low = qFromLittleEndian<quint64>(sixteenBytes.data() + 8);
    }
    return d;
}

QByteArray Digest::bytes() const
{
    QByteArray out(16, Qt::Uninitialized);
    // Same layout as Digest::of, so Digest::of(d.bytes()) gives d back.
    qToLittleEndian(high, out.data());
    qToLittleEndian(low, out.data() + 8);
    return out;
}

namespace {

using Counts = QHash<Digest, int>;

// A field's size before it, so that no two lists of fields give the same pieces.
struct Sized {
    char size[4];
    // The 4-byte little-endian length prefix keeps field boundaries apart. For example, fields
    // "ab","c" give prefixes 2 then 1, while "a","bc" give 1 then 2, so the two digests differ.
    explicit Sized(QByteArrayView field) { qToLittleEndian(quint32(field.size()), size); }
    QByteArrayView view() const { return {size, 4}; }
};

// A field as the file holds it; one the code page cannot hold (never in a file) as its UTF-8,
// told apart by the tag.
QByteArray storedOrText(const QString& field, bool& asText)
{
    ResultWith<QByteArray> stored = vaultformat::encipheredBytes(field);
    if (stored.ok)
        return stored.value;
    // asText is only ever set to true, never reset. The caller must start it at false, and any one
    // field that cannot be enciphered marks the whole entry.
    asText = true;
    return field.toUtf8();
}

Digest entryDigest(const Digests& d, char tag, QByteArrayView username, QByteArrayView password,
                   QByteArrayView location)
{
    const Sized u(username), p(password), l(location);
    // The tag goes first, so entry and credential digests, and stored versus UTF-8 fields, never
    // share an input.
    return d.keyed({QByteArrayView(&tag, 1), u.view(), username, p.view(), password, l.view(), location});
}

Digest credentialDigest(const Digests& d, char tag, QByteArrayView username, QByteArrayView location)
{
    const Sized u(username), l(location);
    return d.keyed({QByteArrayView(&tag, 1), u.view(), username, l.view(), location});
}

Counts countsOf(const std::vector<Digest>& digests)
{
    Counts counts;
    for (const Digest& d : digests)
        ++counts[d];
    return counts;
}

// How many of an entry the merge keeps, from how many the base, the file and the copy hold.
int kept(std::optional<int> base, int file, int copy)
{
    if (!base)
        return std::max(file, copy);
    const int b = *base;
    if (file == b)
        return copy;
    if (copy == b)
        return file;
    if (file > b && copy > b)
        return std::max(file, copy); // both added it: one is enough
    if (file < b && copy < b)
        return std::min(file, copy); // both removed it
    return std::max(0, file + copy - b);
}

} // namespace

Digest Digests::entry(QByteArrayView username, QByteArrayView password, QByteArrayView location) const
{
    return entryDigest(*this, 'e', username, password, location);
}

Digest Digests::credential(QByteArrayView username, QByteArrayView location) const
{
    return credentialDigest(*this, 'c', username, location);
}

Digest Digests::entry(const Entry& e) const
{
    bool asText = false;
    const QByteArray u = storedOrText(e.username, asText);
    const QByteArray p = storedOrText(e.password, asText);
    const QByteArray l = storedOrText(e.location, asText);
    // The upper-case tag separates entries holding a UTF-8 fallback field from those digested
    // purely in the file's enciphered bytes.
    return entryDigest(*this, asText ? 'E' : 'e', u, p, l);
}

Digest Digests::credential(const Entry& e) const
{
    bool asText = false;
    const QByteArray u = storedOrText(e.username, asText);
    const QByteArray l = storedOrText(e.location, asText);
    return credentialDigest(*this, asText ? 'C' : 'c', u, l);
}

Version versionOf(const std::vector<Entry>& entries, const Digests& digests)
{
    Version v;
    v.entries.reserve(entries.size());
    v.credentials.reserve(entries.size());
    for (const Entry& e : entries) {
        v.entries.push_back(digests.entry(e));
        v.credentials.push_back(digests.credential(e));
    }
    return v;
}

Plan plan(const std::vector<Differing>& fileOnly, const std::vector<Differing>& copyOnly, const BaseView& base,
          Whole whole)
{
    // This shadows the file-level countsOf and counts the entry digests of Differing rows.
    const auto countsOf = [](const std::vector<Differing>& side) {
        Counts counts;
        for (const Differing& d : side)
            ++counts[d.entry];
        return counts;
    };
    const Counts onFile = countsOf(fileOnly);
    const Counts onCopy = countsOf(copyOnly);
    // How many of each differing entry each side's own keep; the rest of what the merge keeps is
    // what both hold alike.
    QHash<Digest, Known> known;
    Counts keepOfFile;
    Counts takeOfCopy;
    for (const Counts* side : {&onFile, &onCopy}) {
        for (auto it = side->begin(); it != side->end(); ++it) {
            const Digest& d = it.key();
            // Each distinct digest is decided once, even when it appears on both sides. The cached
            // Known is reused later by newOn.
            if (known.contains(d))
                continue;
            const Known k = base.known(d);
            known.insert(d, k);
            // f and c are each side's full count of the entry: the rows both hold alike plus that
            // side's own differing rows.
            const int f = k.alike + onFile.value(d);
            const int c = k.alike + onCopy.value(d);
            int keep = 0;
            if (!base.exists()) {
                keep = kept(std::nullopt, f, c);
            } else {
                // A side cut short holds at least what the base held: its lack is no deletion.
                keep = kept(k.base, whole.file ? f : std::max(f, k.base), whole.copy ? c : std::max(c, k.base));
            }
            // The kept count beyond the alike rows is filled from the file's rows first, then from
            // the copy's. Example: alike 1, onFile 1, onCopy 2, keep 3 gives beyondAlike 2,
            // keepOfFile 1, takeOfCopy 1.
            const int beyondAlike = std::max(0, keep - k.alike);
            keepOfFile[d] = std::min(beyondAlike, onFile.value(d));
            takeOfCopy[d] = std::min(beyondAlike - keepOfFile[d], onCopy.value(d));
        }
    }

    Plan out;
    QSet<Digest> credentialsKept;
    std::vector<const Differing*> dropped;
    for (const Differing& d : fileOnly) {
        // The post-decrement spends the quota row by row, so the earliest rows of an entry are
        // kept and the later ones dropped.
        if (keepOfFile[d.entry]-- > 0) {
            credentialsKept.insert(d.credential);
        } else {
            out.fileDropped.push_back(d.row);
            dropped.push_back(&d);
        }
    }
    for (const Differing& d : copyOnly) {
        if (takeOfCopy[d.entry]-- > 0) {
            out.copyTaken.push_back(d.row);
            credentialsKept.insert(d.credential);
        }
    }
    for (const Differing* d : dropped)
        out.deleted += !credentialsKept.contains(d->credential);
    if (!base.exists())
        return out;

    // Versions that need a look: a credential of the base that both sides took away, where one
    // side or both put a version of their own.
    const auto newOn = [&](const std::vector<Differing>& side, bool fileSide) {
        QHash<Digest, QSet<Digest>> byCredential;
        for (const Differing& d : side) {
            const Known& k = known[d.entry];
            const int count = k.alike + (fileSide ? onFile.value(d.entry) : onCopy.value(d.entry));
            // A version is new on a side only when that side holds it more often than the base
            // did.
            if (count > k.base)
                byCredential[d.credential].insert(d.entry);
        }
        return byCredential;
    };
    const QHash<Digest, QSet<Digest>> fileNew = newOn(fileOnly, true);
    const QHash<Digest, QSet<Digest>> copyNew = newOn(copyOnly, false);
    QSet<Digest> credentials;
    for (const auto* side : {&fileNew, &copyNew})
        for (auto it = side->begin(); it != side->end(); ++it)
            credentials.insert(it.key());
    for (const Digest& credential : std::as_const(credentials)) {
        bool goneOnBoth = false;
        // If the base has no entry with this credential, the list is empty, goneOnBoth stays false
        // and the credential is skipped. The OR makes the set's iteration order irrelevant.
        for (const Digest& e : base.entriesOfCredential(credential)) {
            const Known k = known.contains(e) ? known.value(e) : base.known(e);
            goneOnBoth = goneOnBoth || (k.alike + onFile.value(e) < k.base && k.alike + onCopy.value(e) < k.base);
        }
        if (!goneOnBoth)
            continue;
        QSet<Digest> versions = fileNew.value(credential);
        versions.unite(copyNew.value(credential));
        // Example: both sides add the same single version, so versions has size 1, oneSideOnly is
        // false and nothing is counted.
        const bool oneSideOnly = fileNew.value(credential).isEmpty() || copyNew.value(credential).isEmpty();
        // The same change on both sides is no conflict.
        if (!versions.isEmpty() && (oneSideOnly || versions.size() > 1))
            out.needLook += int(versions.size());
    }
    return out;
}

namespace {

// A base given whole, and the two lists' counts of each entry.
class WholeBase : public BaseView {
public:
    // m_file and m_copy are references to the caller's counts. In merge() the object is a
    // temporary that lives only within the plan() call.
    WholeBase(const std::optional<Version>& base, const Counts& file, const Counts& copy)
        : m_exists(base.has_value()), m_file(file), m_copy(copy)
    {
        if (!base)
            return;
        m_counts = countsOf(base->entries);
        for (size_t i = 0; i < base->entries.size(); ++i)
            m_byCredential[base->credentials[i]].insert(base->entries[i]);
    }
    bool exists() const override { return m_exists; }
    Known known(const Digest& entry) const override
    {
        // alike is the smaller of the two sides' counts, which is how many rows beyond() pairs up.
        return {m_counts.value(entry), std::min(m_file.value(entry), m_copy.value(entry))};
    }
    std::vector<Digest> entriesOfCredential(const Digest& credential) const override
    {
        const QSet<Digest> entries = m_byCredential.value(credential);
        return {entries.begin(), entries.end()};
    }

private:
    bool m_exists;
    const Counts& m_file;
    const Counts& m_copy;
    Counts m_counts;
    QHash<Digest, QSet<Digest>> m_byCredential;
};

// Each entry's rows beyond those the other list holds alike, in order.
std::vector<Differing> beyond(const Version& side, const Counts& mine, const Counts& other)
{
    std::vector<Differing> out;
    Counts alikeLeft;
    for (auto it = mine.begin(); it != mine.end(); ++it)
        alikeLeft[it.key()] = std::min(it.value(), other.value(it.key()));
    for (size_t i = 0; i < side.entries.size(); ++i) {
        int& alike = alikeLeft[side.entries[i]];
        if (alike > 0)
            --alike;
        else
            out.push_back({int(i), side.entries[i], side.credentials[i]});
    }
    return out;
}

} // namespace

Merged merge(const std::optional<Version>& base, const std::vector<Entry>& file, const std::vector<Entry>& copy,
             const Digests& digests, const SortedPlace& sortedPlace, Whole whole)
{
    const Version fileVersion = versionOf(file, digests);
    const Version copyVersion = versionOf(copy, digests);
    const Counts fileCounts = countsOf(fileVersion.entries);
    const Counts copyCounts = countsOf(copyVersion.entries);
    const Plan decided = plan(beyond(fileVersion, fileCounts, copyCounts), beyond(copyVersion, copyCounts, fileCounts),
                              WholeBase(base, fileCounts, copyCounts), whole);
    Merged out;
    out.needLook = decided.needLook;
    out.deleted = decided.deleted;
    out.changed = decided.changed();
    // Removing the dropped rows keeps the remaining file entries in their original order.
    const QSet<int> dropped(decided.fileDropped.begin(), decided.fileDropped.end());
    for (size_t i = 0; i < file.size(); ++i)
        if (!dropped.contains(int(i)))
            out.entries.push_back(file[i]);
    // The file's entries count as ordered only if sortedPlace gives a place, rather than -1, for
    // the first entry. If not, every taken copy entry is appended.
    const bool inOrder = sortedPlace && !out.entries.empty() && sortedPlace(out.entries, out.entries.front()) >= 0;
    for (const int row : decided.copyTaken) {
        // Each lookup sees the list with the earlier insertions already made, so taken entries
        // fall into place among one another too.
        const int at = inOrder ? sortedPlace(out.entries, copy[size_t(row)]) : -1;
        if (at >= 0)
            out.entries.insert(out.entries.begin() + at, copy[size_t(row)]);
        else
            out.entries.push_back(copy[size_t(row)]);
    }
    return out;
}

bool holdsChange(const Version& list, const Version& before, const Version& after)
{
    const Counts has = countsOf(list.entries);
    const Counts was = countsOf(before.entries);
    const Counts is = countsOf(after.entries);
    // Example: before {A}, after {A,B}: B was added, so the list must hold B at least as often as
    // after does. Had after dropped A, the list must hold A no more often than after.
    for (auto it = is.begin(); it != is.end(); ++it)
        if (it.value() > was.value(it.key()) && has.value(it.key()) < it.value())
            return false; // added, and not there
    for (auto it = was.begin(); it != was.end(); ++it)
        if (is.value(it.key()) < it.value() && has.value(it.key()) > is.value(it.key()))
            return false; // removed, and still there
    return true;
}

} // namespace copymerge
