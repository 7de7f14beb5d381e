#include "core/vault/SecretMemory.h"

#include <sodium.h>

namespace secretmemory {

void wipe(QString& text)
{
    // Its whole room, so that text once cut off it goes too.
    if (text.data_ptr().isMutable())
        sodium_memzero(const_cast<QChar*>(text.constData()), size_t(text.capacity()) * sizeof(QChar));
    text = QString();
}

void wipe(QByteArray& bytes)
{
    if (bytes.data_ptr().isMutable())
        sodium_memzero(const_cast<char*>(bytes.constData()), size_t(bytes.capacity()));
    bytes = QByteArray();
}

void wipe(Entry& entry)
{
    wipe(entry.username);
    wipe(entry.password);
    wipe(entry.location);
}

} // namespace secretmemory
