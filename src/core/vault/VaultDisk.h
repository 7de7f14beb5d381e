#pragma once
#include "core/platform/Result.h"
#include "core/vault/DiskState.h"
#include "core/vault/KeyCache.h"
#include "core/vault/SaveTurn.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFile.h"
#include "core/vault/VaultMerge.h"
#include "core/vault/VaultStorage.h"

#include <QObject>
#include <QTimer>

class QFileSystemWatcher;

// data.enc on disk as this run knows it: what it last read or wrote, reading a file that was
// changed elsewhere (a sync tool, another session, the command line) and merging this run's
// changes on it, writing the list in its place, the conflict file beside it when it cannot take
// them, and watching it. The session keeps the rows and the changes; the file is here.
class VaultDisk : public QObject {
    Q_OBJECT
public:
    explicit VaultDisk(QString path, QObject* parent = nullptr);

    const QString& path() const { return m_path; }

    // Makes sure the file exists and reads it whole; what it read is what this run knows.
    vaultfile::Read open();

    // What a look at the file found: it is as this run left it, or it changed elsewhere and the
    // changes were replayed on it (merged), or it cannot take them (refused, with the reason).
    struct Changes {
        enum class Kind { None, Merged, Refused };
        Kind kind = Kind::None;
        vaultmerge::Replayed merged;
        std::vector<Entry> file;  // Merged: the file's own entries
        sealedformat::KeyPtr key; // Merged: the key that opened the file, when it is sealed
        QString reason;           // Refused
        // Merged: the file does not end as a save ends it. Its entries are its whole lines only,
        // and merged was not made: what it lacks must not count as deleted.
        bool cutShort = false;
    };
    // Whether a look at the file's name, size and times finds it as this run last knew it.
    bool unchangedAtAGlance() const { return DiskState::of(m_path).sameFileAs(m_known); }
    // Looks at the file and, when it changed elsewhere, reads it (a sealed one under the master
    // password, with the key at hand when it fits) and replays the changes on its entries. A file
    // that is gone holds nothing to merge. rowsAsRead: the bytes of the classic file the rows
    // were read from, while the rows still hold them as read (else null); a file that has them
    // again is the one this run read.
    Changes mergeChangesMadeElsewhere(const QString& master, const sealedformat::KeyPtr& key,
                                      const std::vector<vaultmerge::Change>& changes, QByteArrayView rowsAsRead);

    // While the turn is held, other copies of this code saving the file wait for it.
    [[nodiscard]] SaveTurn takeTurn() const { return SaveTurn(m_path); }
    // A conflict copy a sync engine left beside the file, read as the file is read. Anyone who can
    // write the synced folder can leave one, so a sealed copy is opened only when its key is at
    // hand or costs no more than `most` to derive, and while derivations are left (each takes one).
    struct Copy {
        bool ok = false;
        vaultformat::FileLines lines;
        sealedformat::KeyPtr key; // a sealed copy's
        QString reason;           // why it cannot be merged
        DiskState state;
        bool cutShort = false;      // it does not end as a save ends a file: its whole lines only
        bool postponed = false;     // no derivation was left for it this time
        bool otherPassword = false; // it is a vault under another master password
    };
    struct Derivations {
        sealedformat::Params most;
        int left = 0;
    };
    Copy readCopy(const QString& path, const QString& master, const sealedformat::KeyPtr& key,
                  Derivations& derivations);
    // The same under an earlier master password of this vault, which the person gave: its keys are
    // derived apart from this run's, so that a mistyped password leaves no key behind.
    Copy readCopyWith(const QString& path, const QString& password, Derivations& derivations);

    // The file as this run last read or wrote it, as every process tells it.
    QByteArray knownIdentity() const { return m_known.identity(); }

    // Puts the bytes in place of the file, unless it changed since the last look: then
    // changedMeanwhile is set, the file stays, and the caller looks again.
    // The bytes are made as they are written (produce hands them to the sink in pieces).
    Result write(const vaultstorage::Producer& produce, bool* changedMeanwhile);
    // The bytes went to the file by other means (a new file): this run knows them.
    void wrote(const QByteArray& bytes);

    // Writes the bytes to a new file beside the data file, named for the time; its name, or an
    // empty one when none could be written.
    QString writeConflictFile(const QByteArray& bytes) const;

    // The conflict files this program wrote beside the data file.
    QStringList conflictFiles() const;
    // Seals the classic conflict files under this master password with the key, in place; the ones
    // sealed, and the ones left as they are (under another password, or unreadable).
    struct SealedConflicts {
        QStringList sealed;
        QStringList left;
    };
    SealedConflicts sealConflictFiles(const QString& master, const sealedformat::Key& key) const;
    // The master password changed from `from` to `to`: every file beside the data file that opens
    // with `from` and is this program's (named after the data file: conflict files, a save's file
    // still being written; the lock file aside) or a sync engine's copy of it, is written anew
    // under `to`: a classic one with its first line replaced, a sealed one sealed again with the
    // key sealUnder gives for its parameters. `most`: the most a sealed file's key may cost. The
    // files written, and those that open with `from` but could not be written anew.
    struct Rewritten {
        QStringList written;
        QStringList left;
    };
    using SealingKey = std::function<sealedformat::KeyPtr(const sealedformat::Params& params)>;
    Rewritten rewriteFilesBeside(const QString& from, const sealedformat::KeyPtr& fromKey, const QString& to,
                                 const SealingKey& sealUnder, const sealedformat::Params& most) const;

    // Watches the file and its folder; changed() comes once the file has been quiet for a moment,
    // and now and then anyway, since not every folder reports changes.
    void watch();
    // Whether the file as last looked at is refused for the first time: a refusal is said once
    // for each state of the file.
    bool firstRefusalOfThisFile();

    // The keys of sealed files this run met; the session adds the one it holds.
    KeyCache& keys() { return m_keys; }

signals:
    void changed();
    // This run put a new file in the data file's place.
    void replaced();
    // A key is being derived away from this thread: user input waits.
    void working(bool busy);

private:
    void wrote(const ContentDigest& digest);
    // Whether the bytes are the file as this run last read or wrote it.
    bool isKnown(QByteArrayView bytes, QByteArrayView rowsAsRead) const;

    QString m_path;
    DiskState m_known;          // the file as this run last read or wrote it
    bool m_knownAsRead = false; // its bytes are a classic file's the rows were read from, not digested
    DiskState m_looked;         // the file as the last look found it
    DiskState m_refused;        // the last state of the file that could not be merged
    QString m_refusedReason;    // why
    DiskState m_refusalSaid;    // the last state of the file whose refusal was said
    KeyCache m_keys;
    BusyReport m_busy;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_settle;
};
