#pragma once
#include "core/vault/Entry.h"

#include <QByteArray>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

// Merging the conflict copy a sync engine left beside the data file with the data file itself,
// against the last version both machines had (the base), known only by keyed digests of its
// entries. An edit is the old entry gone and the new one added:
//   added on either side: kept; deleted on one side and unchanged on the other: deleted;
//   changed on one side: the change; changed differently on both sides, or deleted on one and
//   changed on the other: every version kept, and counted as needing a look.
// Nothing that only one side had is dropped unless the other side deleted it. Without a base,
// every entry of both is kept. A side that looks cut short (it does not end as a save ends a
// file) deletes nothing: what it lacks may only be missing, so only what it adds or changes counts.
namespace copymerge {

// A digest of 16 bytes, held in two numbers: a million of them cost 16 MB.
struct Digest {
    quint64 high = 0;
    quint64 low = 0;
    static Digest of(QByteArrayView sixteenBytes);
    QByteArray bytes() const;
    friend bool operator==(const Digest&, const Digest&) = default;
    friend bool operator<(const Digest& a, const Digest& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};
inline size_t qHash(const Digest& d, size_t seed = 0)
{
    return size_t(d.high ^ (d.low * 0x9E3779B97F4A7C15ull)) ^ seed;
}

// The keyed digest of a whole entry, and of what says which credential it is (username and
// location), so that two versions of one credential are told apart from two credentials. Both are
// taken of the fields as the file holds them, enciphered, so that a list kept in the file's bytes
// is digested without making a text of each field.
struct Digests {
    // A keyed digest of the pieces, one after another.
    using Keyed = std::function<Digest(std::initializer_list<QByteArrayView> pieces)>;
    Keyed keyed;

    Digest entry(QByteArrayView username, QByteArrayView password, QByteArrayView location) const;
    Digest credential(QByteArrayView username, QByteArrayView location) const;
    Digest entry(const Entry& e) const;
    Digest credential(const Entry& e) const;
};

struct Version {
    std::vector<Digest> entries;     // the entries' digests, one each, in any order
    std::vector<Digest> credentials; // the credential digest of each, in the same order
};

// The version of a list of entries, as a record keeps it.
Version versionOf(const std::vector<Entry>& entries, const Digests& digests);

// Which sides may take entries away.
struct Whole {
    bool file = true;
    bool copy = true;
};

// An entry one side holds that the other does not hold alike: its row on that side, and its
// digests.
struct Differing {
    int row = 0;
    Digest entry;
    Digest credential;
};

// What the merge asks of the last version both sides had, about an entry: how often that version
// held it, and how often the entries both sides hold alike do. Asked only of the entries that
// differ, and of the base's entries whose credential one of those has.
struct Known {
    int base = 0;
    int alike = 0;
};
class BaseView {
public:
    virtual ~BaseView() = default;
    virtual bool exists() const = 0; // else there is no base: every entry of both is kept
    virtual Known known(const Digest& entry) const = 0;
    virtual std::vector<Digest> entriesOfCredential(const Digest& credential) const = 0;
};

// What a merge decided about the entries that differ.
struct Plan {
    std::vector<int> fileDropped; // rows of the data file's entries taken away, in order
    std::vector<int> copyTaken;   // rows of the copy's entries added, in order
    int needLook = 0;             // entries kept in more than one version, or changed where deleted elsewhere
    int deleted = 0;              // the data file's entries taken away with no version of their credential left
    bool changed() const { return !fileDropped.empty() || !copyTaken.empty(); }
};

// The merge: of the entries only the data file or only the copy holds, which stay and which go.
// Everything else both hold alike, and stays.
Plan plan(const std::vector<Differing>& fileOnly, const std::vector<Differing>& copyOnly, const BaseView& base,
          Whole whole = {});

// The same for whole lists of entries, with the base as a version; the merged entries are the data
// file's entries in their order, then the copy's new entries in theirs; when the data file's
// entries are in order (sortedPlace says where an entry goes then, or -1 when they are not in any
// order), the copy's new entries go to their sorted places instead.
struct Merged {
    std::vector<Entry> entries;
    bool changed = false; // differs from the data file's entries
    int needLook = 0;
    int deleted = 0;
};
using SortedPlace = std::function<int(const std::vector<Entry>& sortedEntries, const Entry& entry)>;
Merged merge(const std::optional<Version>& base, const std::vector<Entry>& file, const std::vector<Entry>& copy,
             const Digests& digests, const SortedPlace& sortedPlace = {}, Whole whole = {});

// Whether a list holds every change between two versions of a record: what the later one added,
// as often, and not what it removed.
bool holdsChange(const Version& list, const Version& before, const Version& after);

} // namespace copymerge
