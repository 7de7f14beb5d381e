/*
 * Keeps, for each data file, an on-disk record of the versions this machine wrote: a start file
 * holding a wrapped record key, the file identity and a digest pair per entry, plus an appended
 * log of later changes. load() reads only the start's head and the log's identities; the record
 * key is unwrapped lazily in keyReady(), with the vault's key or one derived through KeyCache, and
 * a fresh random key is used when unwrapping fails. Entry digests are keyed SipHash under a key
 * hashed from the record key. The start and each log record end in a keyed BLAKE2b hash and are
 * dropped or cut short when it fails. Writing the start rewrites the log from the changes held in
 * memory.
 */
#include "core/vault/RecordStore.h"

#include "core/vault/VaultStorage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <array>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

namespace {

// Fixed bytes every start file opens with; a head that does not begin with them is not read.
constexpr char kMagic[] = "KHVR\x03\n";
constexpr qsizetype kMagicBytes = 6;
constexpr qsizetype kDigestBytes = 16;
constexpr qsizetype kKeyBytes = crypto_secretbox_KEYBYTES;
// The secretbox output for the record key: the sealed key plus its authentication tag.
constexpr qsizetype kBoxBytes = kKeyBytes + crypto_secretbox_MACBYTES;
// Length of every keyed hash in the record, both the start's trailer and each log record's.
constexpr qsizetype kMacBytes = 32;
constexpr qsizetype kHeadBytes = 4096;                  // more than the head ever takes
constexpr qsizetype kMostRecordBytes = qint64(1) << 30; // a record this large is no record of ours
// The start's digest pairs are passed to the sink in batches of this many, 32 bytes a pair, so one
// batch is at most 2 MiB however large the vault.
constexpr size_t kDigestsAPiece = 65536;                // digests written at a time
constexpr char kWrappingContext[] = "khrecord";

void appendNumber(QByteArray& out, quint64 value, int bytes)
{
    // Writes the low `bytes` bytes of value little-endian; e.g. 0x0102 with bytes 2 appends 02 01.
    // Bits above that width are dropped.
    char number[8];
    qToLittleEndian(value, number);
    out.append(number, bytes);
}

// Reads the buffer front to back; reading past its end marks it bad.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    QByteArrayView take(qsizetype n)
    {
        // A failed take returns an empty view and leaves the position unchanged; the bad mark
        // stays set, so callers test bad() after a run of reads.
        if (n < 0 || m_at + n > m_bytes.size()) {
            m_bad = true;
            return {};
        }
        const QByteArrayView out = m_bytes.sliced(m_at, n);
        m_at += n;
        return out;
    }
    quint64 number(int bytes)
    {
        // A short read yields an empty view, so the number reads as 0 and the reader is marked
        // bad.
        const QByteArrayView b = take(bytes);
        quint64 value = 0;
        for (int i = 0; i < b.size(); ++i)
            value |= quint64(quint8(b[i])) << (8 * i);
        return value;
    }
    bool bad() const { return m_bad; }
    bool done() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_bad = false;
};

// The record's integrity check: libsodium's generic hash keyed with the record key, size bytes
// long.
QByteArray keyedHash(QByteArrayView bytes, const QByteArray& key, qsizetype size)
{
    QByteArray out(size, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(size),
                       reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()),
                       reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
    return out;
}

void appendDigests(QByteArray& out, const copymerge::Version& v, size_t from, size_t to)
{
    // Each pair is the entry digest followed by its credential's digest, for indices [from, to).
    for (size_t i = from; i < to; ++i)
        out += v.entries[i].bytes() + v.credentials[i].bytes();
}

bool readVersion(Reader& in, copymerge::Version& v)
{
    // A 4-byte count, then that many entry/credential pairs; the loop stops as soon as a take
    // fails, and false is returned then.
    const quint64 n = in.number(4);
    for (quint64 i = 0; i < n && !in.bad(); ++i) {
        v.entries.push_back(copymerge::Digest::of(in.take(kDigestBytes)));
        v.credentials.push_back(copymerge::Digest::of(in.take(kDigestBytes)));
    }
    return !in.bad();
}

QByteArray readFile(const QString& path, qint64 most)
{
    const ResultWith<QByteArray> read = vaultstorage::readAll(path, most);
    // A failed read gives an empty array, which readLog treats as no changes and readStart as a
    // damaged start.
    return read.ok ? read.value : QByteArray();
}

QByteArray readHead(const QString& path)
{
    QFile f(path);
    // Only the first 4096 bytes, so load() reads the head without loading every digest.
    return f.open(QIODevice::ReadOnly) ? f.read(kHeadBytes) : QByteArray();
}

bool paramsAllowed(const sealedformat::Params& p)
{
    const sealedformat::Params most = sealedformat::maximumParams();
    const sealedformat::Params least = sealedformat::minimumParams();
    // Parameters outside sealedformat's bounds make the head unusable, so a damaged file cannot
    // ask for a derivation beyond them.
    return p.passes <= most.passes && p.memoryBytes <= most.memoryBytes && p.passes >= least.passes &&
           p.memoryBytes >= least.memoryBytes;
}

// The head's fields up to the version's digests: the wrapping, the wrapped key, the file identity.
struct HeadFields {
    sealedformat::Header wrapping;
    QByteArray nonce;
    QByteArray box;
    QByteArray identity;
};

std::optional<HeadFields> readHeadFields(Reader& in)
{
    // Field order must match writeStart: magic, salt, passes and memory as 8 bytes each, nonce,
    // boxed key, then a 2-byte identity length and the identity.
    if (in.take(kMagicBytes) != QByteArrayView(kMagic, kMagicBytes))
        return std::nullopt;
    HeadFields head;
    head.wrapping.salt = in.take(crypto_pwhash_SALTBYTES).toByteArray();
    head.wrapping.params.passes = in.number(8);
    head.wrapping.params.memoryBytes = in.number(8);
    head.nonce = in.take(crypto_secretbox_NONCEBYTES).toByteArray();
    head.box = in.take(kBoxBytes).toByteArray();
    head.identity = in.take(qsizetype(in.number(2))).toByteArray();
    if (in.bad() || !paramsAllowed(head.wrapping.params))
        return std::nullopt;
    return head;
}

} // namespace

// The digests are SipHash-2-4 with 128 bits out (a keyed function made for short inputs, about
// 15 times quicker here than a keyed BLAKE2b of an entry), under a key of their own made from the
// record's.
struct RecordStore::KeyedState {
    unsigned char key[crypto_shorthash_siphashx24_KEYBYTES];
};

QString RecordStore::defaultFolder()
{
    // An empty or relative XDG_STATE_HOME is ignored in favour of ~/.local/state, as the XDG base
    // directory rules ask.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/keyhaven/versions");
}

RecordStore::RecordStore(const QString& folder, const QString& vaultPath, KeyCache& keys, BusyReport busy)
    : m_keys(keys), m_busy(std::move(busy)), m_keyed(std::make_unique<KeyedState>())
{
    // One record for each data file, whatever path reaches it.
    const QFileInfo info(vaultPath);
    // canonicalFilePath is empty when the file does not exist, so the absolute path is used then.
    const QString real = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // Both file names are the first 32 hex characters of the SHA-256 of the resolved path, so
    // paths that resolve to one file share a record.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(real), QCryptographicHash::Sha256).toHex().left(32));
    m_start = folder + QLatin1Char('/') + name + QStringLiteral(".start");
    m_log = folder + QLatin1Char('/') + name + QStringLiteral(".written");
    // Digests made through m_digests go to keyedDigest, which unwraps the key on first use.
    m_digests.keyed = [this](std::initializer_list<QByteArrayView> pieces) { return keyedDigest(pieces); };
}

RecordStore::~RecordStore()
{
    // The record key and the digest key are wiped when the store goes away.
    sodium_memzero(m_key.data(), size_t(m_key.size()));
    sodium_memzero(m_keyed.get(), sizeof(KeyedState));
}

void RecordStore::load(const QString& master, const sealedformat::KeyPtr& vaultKey)
{
    // Everything from a previous load is dropped; m_startRead true with m_hadRecord false is the
    // state of having no record, kept when the head is missing or invalid.
    m_master = master;
    m_vaultKey = vaultKey;
    m_wrapper.reset();
    m_head.reset();
    m_key.clear();
    m_keyTried = false;
    m_record = VersionRecord();
    m_logged.clear();
    m_hadRecord = false;
    m_startRead = true;
    m_fileIdentity.clear();
    const QByteArray bytes = readHead(m_start);
    Reader in(bytes);
    const std::optional<HeadFields> head = readHeadFields(in);
    if (!head)
        return;
    m_head = Head{head->wrapping, head->nonce, head->box};
    m_fileIdentity = head->identity;
    m_hadRecord = true;
    // With a head read, m_startRead goes false: the digests are read from disk only later, once
    // the key is ready.
    m_startRead = false;
    // The newest file identity is the log's last; it is checked with the log once the key is there.
    const QByteArray log = readFile(m_log, kMostRecordBytes);
    Reader changes(log);
    // The log's hashes are not checked here; only each record's identity is taken, and the scan
    // stops at the first record that is cut short.
    while (!changes.done()) {
        const QByteArrayView payload = changes.take(qsizetype(changes.number(4)));
        changes.take(kMacBytes);
        Reader p(payload);
        const QByteArrayView identity = p.take(qsizetype(p.number(2)));
        if (changes.bad() || p.bad())
            break;
        m_fileIdentity = identity.toByteArray();
    }
}

bool RecordStore::keyReady()
{
    if (!m_key.isEmpty())
        return true;
    // One attempt per load: after it the key is set, unwrapped or fresh; only a failed sodium_init
    // leaves no key, and then every later call returns false at once.
    if (m_keyTried || sodium_init() < 0)
        return false;
    m_keyTried = true;
    if (m_head) {
        // Unwrapped with the sealed vault's key when it is the one, else with a key derived anew.
        const sealedformat::Header& wrapping = m_head->wrapping;
        // Reusing the vault's key avoids a second slow derivation when the record was wrapped
        // under the same salt and parameters.
        sealedformat::KeyPtr wrapper =
            m_vaultKey && m_vaultKey->salt() == wrapping.salt && m_vaultKey->params() == wrapping.params
                ? m_vaultKey
                : m_keys.keyFor(m_master, wrapping, m_busy).value;
        QByteArray recordKey(kKeyBytes, '\0');
        // The box is opened with a subkey of the wrapper, not the wrapper itself; with no wrapper,
        // opening is skipped and counts as failed.
        QByteArray unwrap = wrapper ? sealedformat::subkey(*wrapper, kWrappingContext) : QByteArray();
        const bool opened =
            wrapper && crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(recordKey.data()),
                                                  reinterpret_cast<const unsigned char*>(m_head->box.constData()),
                                                  size_t(m_head->box.size()),
                                                  reinterpret_cast<const unsigned char*>(m_head->nonce.constData()),
                                                  reinterpret_cast<const unsigned char*>(unwrap.constData())) == 0;
        sodium_memzero(unwrap.data(), size_t(unwrap.size()));
        // The head is dropped either way, so the unwrap is not retried in this load.
        m_head.reset();
        if (opened) {
            m_wrapper = wrapper;
            useKey(recordKey);
            sodium_memzero(recordKey.data(), size_t(recordKey.size()));
            readLog();
            // Kept under what the vault is now.
            if (!wrapperIsCurrent() && m_hadRecord) {
                record();
                if (m_hadRecord)
                    writeStart();
            }
            return true;
        }
        // The record is dropped from memory and the fresh key below starts a new one; clear()
        // leaves the files on disk.
        clear(); // another master password's, or damaged
    }
    QByteArray fresh(kKeyBytes, '\0');
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    useKey(fresh);
    sodium_memzero(fresh.data(), size_t(fresh.size()));
    return true;
}

void RecordStore::useKey(const QByteArray& key)
{
    // The digest key is the generic hash of a fixed context string keyed by the record key, so
    // every digest changes whenever the record key does.
    m_key = key;
    static constexpr char kDigestsContext[] = "keyhaven record digests";
    crypto_generichash(m_keyed->key, sizeof m_keyed->key, reinterpret_cast<const unsigned char*>(kDigestsContext),
                       sizeof kDigestsContext - 1, reinterpret_cast<const unsigned char*>(m_key.constData()),
                       size_t(m_key.size()));
}

void RecordStore::forget()
{
    clear();
    ::unlink(QFile::encodeName(m_start).constData());
    ::unlink(QFile::encodeName(m_log).constData());
}

void RecordStore::clear()
{
    m_record = VersionRecord();
    m_logged.clear();
    m_hadRecord = false;
    m_startRead = true;
    m_fileIdentity.clear();
}

copymerge::Digest RecordStore::keyedDigest(std::initializer_list<QByteArrayView> pieces) const
{
    // With no key to be had, a default-constructed digest is returned.
    if (!const_cast<RecordStore*>(this)->keyReady())
        return {};
    // One message of the pieces: an entry's fit on the stack.
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    // Messages of up to 512 bytes are assembled on the stack; a longer one, say 600 bytes, goes
    // into a heap buffer sized to it.
    std::array<unsigned char, 512> near{};
    QByteArray far;
    unsigned char* message = near.data();
    if (size > qsizetype(near.size())) {
        far.resize(size);
        message = reinterpret_cast<unsigned char*>(far.data());
    }
    qsizetype at = 0;
    for (const QByteArrayView piece : pieces) {
        std::copy(piece.begin(), piece.end(), message + at);
        at += piece.size();
    }
    unsigned char out[crypto_shorthash_siphashx24_BYTES];
    static_assert(sizeof out == kDigestBytes);
    crypto_shorthash_siphashx24(out, message, size_t(size), m_keyed->key);
    return copymerge::Digest::of(QByteArrayView(reinterpret_cast<const char*>(out), kDigestBytes));
}

bool RecordStore::wrapperIsCurrent() const
{
    // With no wrapper the start must be rewritten. With a vault key, only m_vaultKey itself counts
    // as current; for a classic vault, any wrapper at least as strong as the default parameters is
    // kept.
    if (!m_wrapper)
        return false;
    if (m_vaultKey)
        return m_wrapper == m_vaultKey;
    const sealedformat::Params least = sealedformat::defaultParams();
    return m_wrapper->params().passes >= least.passes && m_wrapper->params().memoryBytes >= least.memoryBytes;
}

sealedformat::KeyPtr RecordStore::wrappingKey()
{
    if (wrapperIsCurrent())
        return m_wrapper;
    if (m_vaultKey)
        return m_vaultKey;
    // A classic vault: a key of the record's own salt, derived as a sealed vault's would be.
    sealedformat::Header own;
    // A fresh random salt each call, so KeyCache finds no match and derives a new key with the
    // default parameters.
    own.salt = QByteArray(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(own.salt.data(), size_t(own.salt.size()));
    own.params = sealedformat::defaultParams();
    return m_keys.keyFor(m_master, own, m_busy).value;
}

void RecordStore::readLog()
{
    // The versions written since, as far as they are whole and this key's.
    const QByteArray log = readFile(m_log, kMostRecordBytes);
    Reader changes(log);
    while (!changes.done()) {
        // Each log record: a 4-byte payload length, the payload, then a 32-byte keyed hash of the
        // payload.
        const quint64 size = changes.number(4);
        const QByteArrayView payload = changes.take(qsizetype(size));
        const QByteArrayView mac = changes.take(kMacBytes);
        // Reading stops at the first record that is cut short or fails its hash; records after it
        // are not read.
        if (changes.bad() || keyedHash(payload, m_key, kMacBytes) != mac)
            break;
        Reader p(payload);
        QByteArray fileIdentity = p.take(qsizetype(p.number(2))).toByteArray();
        VersionRecord::Change change;
        const bool whole = readVersion(p, change.added);
        const quint64 removed = p.number(4);
        // Payload: identity length and identity, the added version, then a 4-byte count of removed
        // digests and those digests; any bytes left over reject the record.
        for (quint64 i = 0; i < removed && whole && !p.bad(); ++i)
            change.removed.push_back(copymerge::Digest::of(p.take(kDigestBytes)));
        if (!whole || p.bad() || !p.done())
            break;
        m_logged.push_back(std::move(change));
        // The newest accepted record's identity replaces the one from the head.
        m_fileIdentity = std::move(fileIdentity);
    }
}

RecordStore::StartHolds RecordStore::startHolds(const QSet<copymerge::Digest>& entries,
                                                const QSet<copymerge::Digest>& credentials)
{
    StartHolds out;
    if (!keyReady() || !m_hadRecord)
        return out;
    // Once the start is in memory the counts come from it; otherwise the file is scanned and only
    // the asked pairs are kept. E.g. entry e with credential c is counted when e or c was asked,
    // but goes into byCredential only when c was.
    if (m_startRead) {
        const copymerge::Version& start = m_record.start();
        for (size_t i = 0; i < start.entries.size(); ++i) {
            const bool byEntry = entries.contains(start.entries[i]);
            const bool byCredential = credentials.contains(start.credentials[i]);
            if (byEntry || byCredential)
                ++out.counts[start.entries[i]];
            if (byCredential)
                out.byCredential[start.credentials[i]].insert(start.entries[i]);
        }
        out.read = true;
        return out;
    }
    const QByteArray bytes = readFile(m_start, kMostRecordBytes);
    // A start that fails its hash drops the record from memory, so later calls see no record.
    if (bytes.size() < kMacBytes || keyedHash(QByteArrayView(bytes).first(bytes.size() - kMacBytes), m_key,
                                              kMacBytes) != QByteArrayView(bytes).last(kMacBytes)) {
        clear();
        return out;
    }
    Reader in(QByteArrayView(bytes).first(bytes.size() - kMacBytes));
    if (!readHeadFields(in))
        return out;
    const quint64 n = in.number(4);
    for (quint64 i = 0; i < n && !in.bad(); ++i) {
        const copymerge::Digest entry = copymerge::Digest::of(in.take(kDigestBytes));
        const copymerge::Digest credential = copymerge::Digest::of(in.take(kDigestBytes));
        const bool byEntry = entries.contains(entry);
        const bool byCredential = credentials.contains(credential);
        if (byEntry || byCredential)
            ++out.counts[entry];
        if (byCredential)
            out.byCredential[credential].insert(entry);
    }
    // read is true only when the digests end exactly where the trailer begins.
    out.read = !in.bad() && in.done();
    return out;
}

std::vector<VersionRecord::Change> RecordStore::changesWritten()
{
    if (!keyReady() || !m_hadRecord)
        return {};
    // Until the start is read, the changes are held apart in m_logged; readStart moves them into
    // m_record.
    return m_startRead ? m_record.written() : m_logged;
}

const VersionRecord& RecordStore::record()
{
    // The full start is read only when asked for, and only once the key is ready.
    if (!m_startRead && keyReady())
        readStart();
    return m_record;
}

bool RecordStore::hadRecord()
{
    record();
    return m_hadRecord;
}

void RecordStore::readStart()
{
    m_startRead = true;
    const QByteArray bytes = readFile(m_start, kMostRecordBytes);
    // Damaged, or changed by someone without the key: no record.
    if (bytes.size() < kMacBytes || keyedHash(QByteArrayView(bytes).first(bytes.size() - kMacBytes), m_key,
                                              kMacBytes) != QByteArrayView(bytes).last(kMacBytes))
        return clear();
    Reader in(QByteArrayView(bytes).first(bytes.size() - kMacBytes));
    copymerge::Version start;
    // A short field or bytes left over before the trailer clear the record.
    if (!readHeadFields(in) || !readVersion(in, start) || !in.done())
        return clear();
    // The changes read from the log are replayed onto the start in their order.
    m_record.startFrom(std::move(start));
    for (VersionRecord::Change& change : m_logged)
        m_record.wrote(std::move(change));
    m_logged.clear();
}

void RecordStore::rewrap(const QString& master, const sealedformat::KeyPtr& vaultKey)
{
    if (!keyReady())
        return;
    // The record is read in full first, since writeStart writes both the start and the log from
    // memory.
    record();
    m_master = master;
    m_vaultKey = vaultKey;
    // With the wrapper reset, wrappingKey picks a key from the new master password and vault key.
    m_wrapper.reset(); // derived from what the vault was
    if (m_hadRecord)
        writeStart();
}

void RecordStore::startFrom(copymerge::Version read, const QByteArray& fileIdentity)
{
    if (!keyReady())
        return;
    // A new start replaces the whole record: the changes held are discarded, and writeStart
    // removes the log file.
    m_record.startFrom(std::move(read));
    m_logged.clear();
    m_startRead = true;
    m_fileIdentity = fileIdentity;
    m_hadRecord = true;
    writeStart();
}

void RecordStore::wrote(VersionRecord::Change change, const QByteArray& fileIdentity)
{
    // The identity is noted even when nothing is recorded, so a start written later carries it.
    m_fileIdentity = fileIdentity;
    if (!keyReady() || !m_hadRecord)
        return; // no start to build on: the next reading starts one
    // Appended to disk first; in memory it joins m_record when the start is loaded, else m_logged
    // until readStart.
    append(change, fileIdentity);
    if (m_startRead)
        m_record.wrote(std::move(change));
    else
        m_logged.push_back(std::move(change));
}

void RecordStore::writeStart()
{
    const sealedformat::KeyPtr wrapper = wrappingKey();
    if (!wrapper)
        return;
    m_wrapper = wrapper;
    const QString folder = QFileInfo(m_start).absolutePath();
    // With no folder, nothing is written and the key stays unsealed on disk.
    if (!QDir().mkpath(folder))
        return;
    // The folder is made readable only by its owner, and the start file below likewise.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray head(kMagic, kMagicBytes);
    head += wrapper->salt();
    // Passes and memory take 8 bytes each, as readHeadFields reads them.
    appendNumber(head, wrapper->params().passes, 8);
    appendNumber(head, wrapper->params().memoryBytes, 8);
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    QByteArray box(kBoxBytes, '\0');
    QByteArray wrap = sealedformat::subkey(*wrapper, kWrappingContext);
    // Seals the record key under a subkey of the wrapper with a random nonce; the subkey is wiped
    // right after.
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(box.data()),
                          reinterpret_cast<const unsigned char*>(m_key.constData()), size_t(m_key.size()),
                          reinterpret_cast<const unsigned char*>(nonce.constData()),
                          reinterpret_cast<const unsigned char*>(wrap.constData()));
    sodium_memzero(wrap.data(), size_t(wrap.size()));
    head += nonce + box;
    appendNumber(head, quint64(m_fileIdentity.size()), 2);
    head += m_fileIdentity;
    const copymerge::Version& start = m_record.start();
    // A 4-byte entry count, matching readVersion.
    appendNumber(head, start.entries.size(), 4);
    // Written in pieces, the keyed hash over all of them made as they go.
    crypto_generichash_state mac;
    // The trailer is the keyed hash of every byte before it, built up as pieces reach the sink, so
    // it equals the keyedHash that readStart checks over the body.
    crypto_generichash_init(&mac, reinterpret_cast<const unsigned char*>(m_key.constData()), size_t(m_key.size()),
                            size_t(kMacBytes));
    vaultstorage::saveAtomically(m_start, [&](const vaultstorage::Sink& sink) {
        const auto piece = [&](const QByteArray& bytes) {
            crypto_generichash_update(&mac, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                      size_t(bytes.size()));
            return sink(bytes);
        };
        bool ok = piece(head);
        // Stops at the first piece the sink refuses, and the writer then returns false.
        for (size_t from = 0; ok && from < start.entries.size(); from += kDigestsAPiece) {
            QByteArray digests;
            appendDigests(digests, start, from, std::min(start.entries.size(), from + kDigestsAPiece));
            ok = piece(digests);
        }
        QByteArray tag(kMacBytes, '\0');
        crypto_generichash_final(&mac, reinterpret_cast<unsigned char*>(tag.data()), size_t(tag.size()));
        return ok && sink(tag);
    });
    QFile::setPermissions(m_start, QFile::ReadOwner | QFile::WriteOwner);
    // The versions written since the start go with it.
    ::unlink(QFile::encodeName(m_log).constData());
    for (const VersionRecord::Change& change : m_record.written())
        append(change, m_fileIdentity);
}

void RecordStore::append(const VersionRecord::Change& change, const QByteArray& fileIdentity)
{
    QByteArray payload;
    appendNumber(payload, quint64(fileIdentity.size()), 2);
    payload += fileIdentity;
    appendNumber(payload, change.added.entries.size(), 4);
    appendDigests(payload, change.added, 0, change.added.entries.size());
    appendNumber(payload, change.removed.size(), 4);
    for (const copymerge::Digest& d : change.removed)
        payload += d.bytes();
    QByteArray record;
    appendNumber(record, quint64(payload.size()), 4);
    // The record as readLog expects it: 4-byte payload length, payload, then its 32-byte keyed
    // hash.
    record += payload + keyedHash(payload, m_key, kMacBytes);
    const int fd =
        ::open(QFile::encodeName(m_log).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const bool whole = ::write(fd, record.constData(), size_t(record.size())) == record.size();
    ::close(fd);
    if (!whole)
        ::unlink(QFile::encodeName(m_log).constData()); // a torn record would hide the next ones
}
