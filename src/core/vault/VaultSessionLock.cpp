// Locking the open vault: letting go of everything that could show an entry or open the file,
// and reading the file again at the next unlock, so that what changed elsewhere meanwhile shows.
#include "core/vault/SecretMemory.h"
#include "core/vault/VaultSession.h"

#include <algorithm>
#include <cstdlib>
#include <sodium.h>

Result VaultSession::lock(int markedRow, bool evenIfUnsaved)
{
    if (m_busy)
        return Result::failure(QStringLiteral("the data file is being saved"));
    if (m_reopenAtUnlock)
        return {};
    // A sort goes too: the list comes back in the order it had.
    if (unlocked() && !m_pending.empty()) {
        const Saved saved = commit(-1);
        if (!saved.ok && hasUnsavedChanges() && !evenIfUnsaved)
            return Result::failure(saved.reason);
    }
    sodium_memzero(&m_lockMark, sizeof m_lockMark);
    m_lockMark.row = -1;
    if (markedRow >= 0 && markedRow < m_store.count() && sodium_init() >= 0) {
        randombytes_buf(m_lockMark.key.data(), m_lockMark.key.size());
        m_lockMark.row = markedRow;
        m_lockMark.digest = digestOfRow(markedRow);
    }
    emit rowsAboutToBeReset();
    m_store.wipe();
    emit rowsReset();
    m_pending.clear();
    m_mergedCopies.clear(); // their entries went with the rows: they are merged again, not deleted
    m_rowsFromCutFile = false;
    m_record.reset(); // it holds the master password and keys too
    m_key.reset();
    m_disk.keys() = KeyCache();
    secretmemory::wipe(m_master);
    forgetFileRead();
    m_reopenAtUnlock = true;
    return {};
}

VaultSession::Unlock VaultSession::unlockAfterLock(const QString& typed, Loaded* loaded)
{
    m_reopenAtUnlock = false;
    Unlock result = Unlock::Damaged;
    // A file gone meanwhile is not made anew here: that would ask for a new master password.
    if (!DiskState::of(path()).exists) {
        m_damage = QStringLiteral("it is no longer there");
    } else {
        const Opened opened = open();
        if (opened.ok)
            result = unlock(typed, loaded);
        else
            m_damage = opened.reason;
    }
    if (result != Unlock::Unlocked) {
        forgetFileRead(); // nothing of the file waits in memory for the next try
        m_reopenAtUnlock = true;
    }
    return result;
}

void VaultSession::forgetFileRead()
{
    secretmemory::wipe(m_storedPassword);
    secretmemory::wipe(m_fileBytes);
    secretmemory::wipe(m_fileLines.bytes);
    secretmemory::wipe(m_fileLines.firstLine);
    for (Entry& entry : m_fileLines.oversized)
        secretmemory::wipe(entry);
    m_fileLines = {};
}

std::array<unsigned char, 32> VaultSession::digestOfRow(int row) const
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_lockMark.key.data(), m_lockMark.key.size(), 32);
    for (const int column : {0, 2}) {
        QString text = m_store.field(row, column);
        const auto length = quint64(text.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.constData()),
                                  size_t(text.size()) * sizeof(QChar));
        // A copy made for this alone is wiped; one that shares the row's own text is not.
        if (text.isDetached())
            secretmemory::wipe(text);
    }
    std::array<unsigned char, 32> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    sodium_memzero(&state, sizeof state);
    return digest;
}

int VaultSession::resumeAfterLock()
{
    if (m_sort.settings().sorted && m_store.count() > 1) {
        const std::vector<int> rows = m_sort.sortedOrder(m_store);
        if (!std::is_sorted(rows.begin(), rows.end())) {
            emit rowsAboutToBeReordered();
            m_store.reorder(rows);
            emit rowsReordered(rows);
        }
    }
    int found = -1;
    const int was = m_lockMark.row;
    if (was >= 0 && was < m_store.count() && digestOfRow(was) == m_lockMark.digest) {
        found = was;
    } else if (was >= 0) {
        // The nearest row with that username and location, when the file changed meanwhile.
        for (int row = 0; row < m_store.count(); ++row) {
            if ((found < 0 || std::abs(row - was) < std::abs(found - was)) && digestOfRow(row) == m_lockMark.digest)
                found = row;
        }
    }
    sodium_memzero(&m_lockMark, sizeof m_lockMark);
    m_lockMark.row = -1;
    return found;
}
