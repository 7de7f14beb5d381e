#include "core/vault/VaultFile.h"

#include "core/vault/EntryStore.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultStorage.h"

namespace vaultfile {

Read read(const QString& path, ContentDigest* digest)
{
    Read read;
    const Result made = vaultstorage::ensureVaultFile(path);
    if (!made.ok) {
        read.ok = false;
        read.reason = made.reason;
        read.creating = true;
        return read;
    }
    ResultWith<vaultstorage::ReadingFile> file = vaultstorage::ReadingFile::open(path);
    if (!file.ok) {
        static_cast<Result&>(read) = file;
        return read;
    }
    const vaultstorage::ReadingFile& reading = file.value;
    const qint64 size = reading.size();
    QByteArray head(qMin<qint64>(size, sealedformat::kHeaderBytes), Qt::Uninitialized);
    const ResultWith<qint64> headRead = reading.readAt(head.data(), 0, head.size(), nullptr);
    if (headRead.ok && headRead.value == head.size() && !sealedformat::isSealed(head)) {
        std::optional<vaultformat::FileLines> lines = vaultformat::readLinesAsFilled(
            vaultstorage::bufferFor(size), [&](char* data, qsizetype from, qsizetype to) {
                const ResultWith<qint64> n = reading.readAt(data, from, to, nullptr);
                return n.ok && n.value == to - from;
            });
        if (lines && reading.endsAt(size)) {
            read.lines = std::move(lines);
            return read;
        }
    }
    // A sealed file, or one that changed while it was read: read whole, from the start.
    static_cast<ResultWith<QByteArray>&>(read) = vaultstorage::readAll(reading, digest);
    if (read.ok && !sealedformat::isSealed(read.value)) {
        read.lines = vaultformat::readLines(std::move(read.value));
        read.value.clear();
        if (digest)
            *digest = ContentDigest(); // its lines hold its bytes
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
    write(master, store, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

} // namespace vaultfile
