#pragma once
#include "core/vault/CopyMerge.h"
#include "core/vault/LineDiff.h"
#include "core/vault/RecordStore.h"

#include <QHash>
#include <optional>
#include <vector>

// The last version both sides had, as the merge asks it, found without digesting the entries both
// sides hold alike: those are told by their lines' hashes, and the record is asked only about the
// entries that differ.
namespace mergebases {

// How many lines both sides hold alike of each differing entry, from the lines' hashes.
// fileHashes: each line's hash on the data file's side; fileOnly and copyOnly: the differing rows,
// with the hash of each.
QHash<copymerge::Digest, int> alikeCounts(const std::vector<quint64>& fileHashes, const linediff::Difference& diff,
                                          const std::vector<copymerge::Differing>& fileOnly,
                                          const std::vector<quint64>& copyHashes,
                                          const std::vector<copymerge::Differing>& copyOnly);

// No base: every entry of both is kept.
class NoBase : public copymerge::BaseView {
public:
    explicit NoBase(QHash<copymerge::Digest, int> alike) : m_alike(std::move(alike)) {}
    bool exists() const override { return false; }
    copymerge::Known known(const copymerge::Digest& entry) const override { return {0, m_alike.value(entry)}; }
    std::vector<copymerge::Digest> entriesOfCredential(const copymerge::Digest&) const override { return {}; }

private:
    QHash<copymerge::Digest, int> m_alike;
};

// The base from this machine's record, where the data file's side is this machine's newest version
// with the changes not saved yet on top (pending: added ones counted up, removed ones down): from
// the start version, each version this machine wrote counts as common while the copy holds its
// change. The start is read once, for the entries that differ, those the changes name, and those
// of the differing entries' credentials.
class RecordBase : public copymerge::BaseView {
public:
    RecordBase(RecordStore& record, QHash<copymerge::Digest, int> alike, const QHash<copymerge::Digest, int>& pending,
               const std::vector<copymerge::Differing>& fileOnly, const std::vector<copymerge::Differing>& copyOnly);
    bool readable() const { return m_readable; } // false: the record could not be read; no base then
    bool exists() const override { return m_readable; }
    copymerge::Known known(const copymerge::Digest& entry) const override;
    std::vector<copymerge::Digest> entriesOfCredential(const copymerge::Digest& credential) const override;

private:
    QHash<copymerge::Digest, int> m_alike;
    QHash<copymerge::Digest, int> m_mine; // the data file's side, for the entries asked
    QHash<copymerge::Digest, int> m_fileOnly;
    QHash<copymerge::Digest, int> m_base;
    QHash<copymerge::Digest, QSet<copymerge::Digest>> m_byCredential;
    bool m_readable = false;
};

} // namespace mergebases
