#pragma once
#include "core/vault/Entry.h"

#include <QByteArray>
#include <QString>

// Memory that held a secret is overwritten where it lies before it is let go (libsodium's
// sodium_memzero, which the compiler cannot leave out). A buffer shared by several copies is
// wiped for all of them: wipe only what nothing still reads. Text in the program's own image (a
// literal) is only let go.
namespace secretmemory {

void wipe(QString& text);
void wipe(QByteArray& bytes);
void wipe(Entry& entry);

} // namespace secretmemory
