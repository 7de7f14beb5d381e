// Letting the rows go when the vault locks.
#include "core/vault/EntryStore.h"
#include "core/vault/SecretMemory.h"

void EntryStore::wipe()
{
    secretmemory::wipe(m_text);
    for (Entry& entry : m_keptAsIs)
        secretmemory::wipe(entry);
    m_rows = {};
    m_keptAsIs = {};
    m_ids = {};
    m_usedBytes = 0;
    m_readBytes = -1;
    m_firstId = m_nextId; // identities are never given twice
}
