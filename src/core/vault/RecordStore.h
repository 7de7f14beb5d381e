#pragma once
#include "core/vault/CopyMerge.h"
#include "core/vault/KeyCache.h"
#include "core/vault/VersionRecord.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// The version record of one vault on this machine, kept outside the synced folder (the user's
// state folder): its digests are keyed with a random key of the record's own, which is kept
// wrapped under a key derived from the master password with the sealed format's own derivation
// (the sealed vault's key itself, or for a classic vault one of the record's own salt), so that
// testing a guess of the master password against the record costs what it costs against a
// sealed vault. The record is its start version (written when it starts again) and a log of the
// versions written since (appended at each save); anything damaged reads as no record. Only the
// record's head is read when the vault is unlocked; its key is unwrapped, and its digests read,
// when a merge or a save first needs them.
class RecordStore {
public:
    // The folder where records are kept: $XDG_STATE_HOME/keyhaven/versions, ~/.local/state/...
    static QString defaultFolder();

    RecordStore(const QString& folder, const QString& vaultPath, KeyCache& keys, BusyReport busy);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Reads the record's head with the vault's master password and, when the vault is sealed, its
    // key. A missing or unreadable record, or one under another password, is no record: a new one
    // starts.
    void load(const QString& master, const sealedformat::KeyPtr& vaultKey);
    // The vault was sealed, unsealed or sealed again elsewhere, or its master password changed:
    // the record's key is wrapped anew at once under what the vault is now.
    void rewrap(const QString& master, const sealedformat::KeyPtr& vaultKey);

    const copymerge::Digests& digests() const { return m_digests; }
    // The record itself; its digests are read now if they were not yet.
    const VersionRecord& record();
    bool hadRecord();
    // Which data file this machine last read or wrote (DiskState's identity), as the head says.
    const QByteArray& fileIdentity() const { return m_fileIdentity; }

    // What the start version holds of some entries, read without holding the version whole: how
    // often it holds each entry asked for (or of a credential asked for), and which entries it
    // holds of each credential asked for.
    struct StartHolds {
        QHash<copymerge::Digest, int> counts;
        QHash<copymerge::Digest, QSet<copymerge::Digest>> byCredential;
        bool read = false; // false: no start could be read
    };
    StartHolds startHolds(const QSet<copymerge::Digest>& entries, const QSet<copymerge::Digest>& credentials);
    // The versions this machine wrote since the start, each as the change from the one before.
    std::vector<VersionRecord::Change> changesWritten();

    void startFrom(copymerge::Version read, const QByteArray& fileIdentity);
    // No version is known to be common any more: the record is gone, until the next start.
    void forget();
    void wrote(VersionRecord::Change change, const QByteArray& fileIdentity);
    // The data file was put in place anew with the newest version's entries (a sync engine).
    void sameEntriesIn(const QByteArray& fileIdentity) { wrote({}, fileIdentity); }

private:
    struct Head {
        sealedformat::Header wrapping; // salt and parameters of the key that wraps the record's
        QByteArray nonce;
        QByteArray box;
    };
    // The record's key, unwrapped or new; false when none can be had (no cryptography, no memory).
    bool keyReady();
    void useKey(const QByteArray& key);
    void clear();
    copymerge::Digest keyedDigest(std::initializer_list<QByteArrayView> pieces) const;
    // Whether the record is wrapped under what the vault is now: its sealed key, or for a classic
    // vault a key of the record's own, derived at least as a new sealed vault's would be.
    bool wrapperIsCurrent() const;
    // The key to wrap the record under now; a new one of its own is derived when none is current.
    sealedformat::KeyPtr wrappingKey();
    void readLog();
    void readStart();
    void writeStart();
    void append(const VersionRecord::Change& change, const QByteArray& fileIdentity);

    QString m_start; // the record's files
    QString m_log;
    KeyCache& m_keys;
    BusyReport m_busy;
    QString m_master;
    sealedformat::KeyPtr m_vaultKey;
    sealedformat::KeyPtr m_wrapper; // what the record on disk is wrapped under, once known
    std::optional<Head> m_head;     // read at load, until the key is unwrapped
    QByteArray m_key;               // the digests' key, 32 random bytes, once ready
    struct KeyedState;
    std::unique_ptr<KeyedState> m_keyed; // the digests' hash, keyed once
    copymerge::Digests m_digests;
    VersionRecord m_record;
    std::vector<VersionRecord::Change> m_logged; // read from the log, for when the start is read
    QByteArray m_fileIdentity;
    bool m_keyTried = false;
    bool m_hadRecord = false;
    bool m_startRead = true; // the start version's digests are in m_record
};
