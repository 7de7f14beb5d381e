/*
 * Reads data.enc whole after making sure it exists, passing a classic file on as its parsed lines
 * and a sealed one as its raw bytes. It writes an entry store back as a full file through
 * FileWriter, either piece by piece to a caller's sink or into one buffer.
 */
#include "core/vault/VaultFile.h"

#include "core/vault/EntryStore.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultStorage.h"

#include <new>

namespace vaultfile {

Read read(const QString& path, ContentDigest* digest)
{
    Read read;
    // A failure here is one of creating the file, which creating tells apart; nothing is read.
    const Result made = vaultstorage::ensureVaultFile(path);
    if (!made.ok) {
        read.ok = false;
        read.reason = made.reason;
        read.creating = true;
        return read;
    }
    try {
        // Assigning through the base keeps creating and lines as they are; only the result fields
        // and value come from readAll.
        static_cast<ResultWith<QByteArray>&>(read) = vaultstorage::readAll(path);
        if (!read.ok)
            return read;
        if (sealedformat::isSealed(read.value)) {
            if (digest)
                *digest = ContentDigest::of(read.value);
            return read;
        }
        // A classic file's lines hold its bytes, to compare the file with later.
        read.lines = vaultformat::readLines(std::move(read.value));
        // readLines took the bytes, so value is left empty and the bytes are held once, inside
        // lines.
        read.value.clear();
    } catch (const std::bad_alloc&) {
        // Starts over from an empty Read so that no half-built lines outlive the failure.
        read = Read();
        read.ok = false;
        read.reason = QStringLiteral("There is not enough memory to read it.");
    }
    return read;
}

bool write(const QString& master, const EntryStore& store, const vaultformat::FileWriter::Sink& sink)
{
    vaultformat::FileWriter writer(master, sink);
    store.writeTo(writer);
    return writer.finish();
}

QByteArray fileFor(const QString& master, const EntryStore& store)
{
    QByteArray out;
    out.reserve(master.size() + store.fileSize() + 2 * vaultformat::kLineEndBytes);
    // This sink takes every piece, so write's result is not needed here.
    write(master, store, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

} // namespace vaultfile
