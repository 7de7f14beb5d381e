#pragma once
#include "core/platform/Result.h"
#include "core/vault/Entry.h"
#include "core/vault/EntrySort.h"
#include "core/vault/EntryStore.h"
#include "core/vault/RecordStore.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultDisk.h"
#include "core/vault/VaultMerge.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The open vault, from the one reading of data.enc at start-up to every save: its master password,
// its entries and this run's changes to them. The windows and the command line change the vault
// only through here. Each operation returns whether it failed and the system's reason; the session
// reports how its rows change, in the order a list view needs (before and after), so that a list
// can follow them. What to tell the user stays with the caller.
//
// The file may change elsewhere meanwhile (a sync tool, another session): VaultDisk keeps in step
// with it. A save onto a file that changed replays this run's unsaved changes on it instead of
// writing over it, and a file that cannot take them (another master password, not readable, no
// longer a vault) is never written over: the changes go to a file beside it.
class VaultSession : public QObject {
    Q_OBJECT
public:
    explicit VaultSession(QString path, QObject* parent = nullptr);
    ~VaultSession() override;

    const QString& path() const { return m_disk.path(); }

    // Makes sure the file exists and reads it whole, once. creating: the file could not be
    // created, rather than read.
    struct Opened : Result {
        bool creating = false;
    };
    Opened open();
    // Line 1 of the file is empty: the master password is still to be created.
    bool needsNewPassword() const { return !m_openedSealed && m_storedPassword.isEmpty(); }

    // What a reading found.
    struct Loaded {
        int entries = 0;
        int damagedLines = 0;
    };
    // With the master password, the entries of the file read at open() become the rows. A sealed
    // file that opens with no password, because it was changed, is Damaged (damage() says how).
    enum class Unlock { Unlocked, WrongPassword, Damaged };
    Unlock unlock(const QString& typed, Loaded* loaded = nullptr);
    const QString& damage() const { return m_damage; }
    bool unlocked() const { return !m_master.isEmpty(); }

    // The conflict copies a sync engine left beside the file, merged into the list: how many, how
    // many entries need a look (changed on both machines, or changed where the other deleted
    // them), whether there was no record of the last version both machines had (entries deleted on
    // one may have come back), and the copies left where they are, with why.
    struct CopiesMerged {
        int copies = 0;
        int needLook = 0;
        bool noRecord = false;
        bool changed = false; // an entry of the list changed
        QStringList refused;
        QStringList reasons;
        QString notSaved;         // the merge is in the list, but could not be saved: why
        bool fileChanged = false; // the data file itself had changed elsewhere, and the list with it
        // Copies that do not end as a save ends a file: what they add or change was merged, nothing
        // they lack was deleted, and they were left where they are.
        QStringList cutShort;
        // Copies whose merge would delete more than half of the entries, which was not accepted:
        // left where they are, and named among the refused too.
        QStringList wouldDelete;
    };

    // How a save went. merged: the file had changed elsewhere, and the changes were replayed on
    // it. conflictFile: the file could not take them (reason says why); it was left as it was and
    // the rows were written to this file beside it instead.
    struct Saved : Result {
        int row = -1; // where the entry of the command is now
        bool merged = false;
        bool sealedElsewhere = false; // the file it merged with was sealed elsewhere: it was saved sealed
        bool cutShort = false;        // the file it merged with looked cut short: nothing was deleted because of it
        bool madeOwnerOnly = false;   // the file was readable by other accounts; the one written is not
        QString conflictFile;
        CopiesMerged copies;               // conflict copies merged with it
        QStringList sealedConflictFiles;   // sealing: conflict files beside it sealed too
        QStringList unsealedConflictFiles; // and those left as they were (another password, unreadable)
    };
    // Creates the master password and writes the file. Entries that a file without line 1
    // still holds are kept under it (and are the rows even when the write fails).
    struct Created : Result {
        Loaded loaded;
    };
    Created createPassword(const QString& password);

    const EntryStore& entries() const { return m_store; }
    const SortSettings& sortSettings() const { return m_sort.settings(); }

    // Each change is saved at once; when the save fails, the change stays in the rows and goes
    // with the next save.
    Saved add(const Entry& entry) { return addAll({entry}); }
    // Adds the entries, each where add() would put it, and saves once.
    Saved addAll(const std::vector<Entry>& entries);
    // Replaces the entry with this identity, which was `before`. When the identity is gone (a
    // reload), the first entry equal to `before` is replaced; when none is, the entry is added,
    // so that nothing typed is lost.
    Saved replace(quint64 id, const Entry& before, const Entry& entry);
    Saved remove(int row);
    // Sorting is saved with the next change.
    void sort(const SortSettings& settings);
    Saved save() { return commit(-1); }
    // Whether the file is sealed: only the master password opens it. Sealing and unsealing save
    // at once; unsealed, the file is exactly what a classic save writes. Sealing seals the classic
    // conflict files beside it too.
    bool sealed() const { return m_key != nullptr; }
    sealedformat::Params sealParams() const { return m_key ? m_key->params() : sealedformat::Params{}; }
    Saved setSealed(bool on, sealedformat::Params params = sealedformat::defaultParams());

    // Where the record of the vault's versions is kept (RecordStore); empty: none is kept. Set
    // before the vault is unlocked.
    void setRecordFolder(const QString& folder) { m_recordFolder = folder; }

    // Asked before a conflict copy is merged that would delete more than half of the entries:
    // whether to go on. Without it, such a copy is left where it is.
    using DeletionCheck = std::function<bool(const QString& copy, int deleted, int entries)>;
    void setDeletionCheck(DeletionCheck check) { m_deletionCheck = std::move(check); }

    // Changing the master password (VaultSessionMaster.cpp). What changed elsewhere and the
    // conflict copies are merged and saved first, under the password they were written with; then
    // the file is saved under the new one at once (a sealed file sealed again under a key of a new
    // salt), the record is wrapped under it, and the files beside that opened with the old one are
    // written anew under it (VaultDisk::rewriteFilesBeside). refused: why the passwords given were
    // not taken, in the user's words; nothing was changed. When the save fails, the master
    // password stays as it was.
    struct PasswordChanged : Saved {
        QString refused;
        QStringList rewritten; // files beside that opened with the old password, now under the new one
        QStringList left;      // such files that could not be written anew
    };
    PasswordChanged changeMasterPassword(const QString& current, const QString& next);
    // Whether this is the master password of the open vault.
    bool isMasterPassword(const QString& typed) const { return unlocked() && typed == m_master; }

    // A conflict copy beside the file, or a conflict file this program wrote beside it, is under
    // another master password: asked for the earlier master password of this vault that opens
    // it. savedHere: it is this program's own conflict file; again: the password given last did
    // not open it. Each copy is asked for once while it stays as it is, and a password that opened
    // one is tried on the others first; a copy it opens is merged as the others are, and goes.
    // Without it, such copies are left where they are.
    struct EarlierPasswordQuestion {
        QString file;
        bool savedHere = false;
        bool again = false;
    };
    using EarlierPasswordAsk = std::function<std::optional<QString>(const EarlierPasswordQuestion& question)>;
    void setEarlierPasswordAsk(EarlierPasswordAsk ask) { m_earlierPasswordAsk = std::move(ask); }

    // Merges the conflict copies beside the file into the list. save: writes the merge (when it
    // changed an entry) and removes the merged copies; else the next save does.
    CopiesMerged mergeConflictCopies(bool save);
    // The conflict copies beside the file.
    QStringList conflictCopies() const;

    // Nothing may be written (no lock could be had, but no other copy holds the file): every save
    // fails with this reason, and the file stays as it is.
    void setReadOnly(const QString& reason) { m_readOnly = reason; }
    const QString& readOnlyReason() const { return m_readOnly; }

    // Whether a change is still to be saved (a sort alone does not count).
    bool hasUnsavedChanges() const;

    // Watches the file: when it changes elsewhere and nothing here is unsaved, the rows are
    // reloaded from it within a few seconds (reloaded()); a file that cannot be read under this
    // master password is left alone (notReloaded(), once for each state of the file).
    void watch();
    // Looks at the file now; what the watch does on each change.
    void reloadIfChanged();

    // Locks the vault (VaultSessionLock.cpp): what is unsaved is saved first; the rows are let go,
    // their text overwritten, the master password and the keys forgotten, and the next unlock
    // reads the file again; the sort stays. When the save fails, nothing is locked (unless
    // evenIfUnsaved: the change is lost) and the reason says why. markedRow is found again after
    // the unlock (-1: none).
    Result lock(int markedRow = -1, bool evenIfUnsaved = false);
    bool locked() const { return m_reopenAtUnlock; }
    // Once unlocked again: the rows in the sort's order, and where the marked row is now (-1: gone).
    int resumeAfterLock();

signals:
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowChanged(int row);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void rowsAboutToBeReordered();
    void rowsReordered(const std::vector<int>& order); // element i is the row that went to place i
    void rowsAboutToBeReset();
    void rowsReset();
    void reloaded(int entries);
    // The watch merged conflict copies, or found some that cannot be merged (said once each).
    void copiesMerged(const VaultSession::CopiesMerged& merged);
    void notReloaded(const QString& reason);
    // The file was replaced elsewhere by one that looks cut short: what it adds or changes was
    // merged into the list, which was saved whole (or why not, in saved).
    void cutShortFileMerged(const VaultSession::Saved& saved);
    // A key is being derived (a sealed file): the program goes on painting, user input waits.
    void working(bool busy);
    // A save put a new file in the data file's place (the lock follows it).
    void fileReplaced();

private:
    Loaded load(vaultformat::FileLines lines);
    void resetRows(const std::vector<Entry>& entries);
    // The file as this run writes it: the classic bytes, sealed when the vault is.
    QByteArray bytesToWrite() const;
    // The same, handed to the sink in pieces.
    bool writeFile(const vaultstorage::Sink& sink) const;
    // Reads the file when it changed elsewhere and puts this run's changes on top of it: the
    // rows become the merge. Used by every save and by the watch.
    VaultDisk::Changes takeChangesMadeElsewhere();
    // Writes the rows, merged with what changed elsewhere and with the conflict copies; when
    // onlyIfChanged, nothing is written unless an entry changed.
    Saved commit(int row, bool onlyIfChanged = false);
    // The record of the vault's versions, read once the vault is unlocked.
    void loadRecord();
    const copymerge::Digests& digests() const;
    copymerge::Version versionOf(const std::vector<Entry>& entries) const;
    copymerge::Version versionOfRows() const;
    // Merges every copy not refused before into the rows; file: the data file's entries (null: the
    // rows, which stand on it).
    CopiesMerged mergeCopiesIntoRows(const copymerge::Version* file);
    // After a save (written: the rows went to the file): the merged copies go, and the record
    // learns the version written, from this run's changes and what merging copies changed.
    void afterWrite(bool written);
    // The file was read from elsewhere: the record starts again from it.
    void noteRead(const copymerge::Version& file);
    // Whether the rows stand on the file the record last knew (or one with its very entries).
    bool standsOnRecordedFile(const copymerge::Version* file);
    // The rows' entries as a merge sees them, with their digests; the changes not saved yet, as
    // counts of the entries they add (above 0) and take away (below).
    std::vector<copymerge::Differing> differingRows(const std::vector<int>& rows) const;
    QHash<copymerge::Digest, int> pendingCounts() const;
    // Takes the rows the merge dropped away and puts the copy's it took in.
    void applyPlan(const copymerge::Plan& plan, const vaultformat::FileLines& copy);
    // Whether copies beside the file wait to be merged (ones left before, unchanged, do not).
    bool copiesToLookAt() const;
    // The most a sealed copy's key derivation may ask for: no more than this vault's own.
    sealedformat::Params mostForCopies() const;
    // The sealed key changed to one met elsewhere: the record is wrapped under it at once.
    void takeKey(const sealedformat::KeyPtr& key);
    // Locking: the file read again with the password typed; and what a reading left behind, let go.
    Unlock unlockAfterLock(const QString& typed, Loaded* loaded);
    void forgetFileRead();
    // The row to find again after a lock, known by a keyed digest of its username and location,
    // never by its text.
    struct LockMark {
        int row = -1;
        std::array<unsigned char, 32> key{};
        std::array<unsigned char, 32> digest{};
    };
    std::array<unsigned char, 32> digestOfRow(int row) const;
    // The copies to merge: the sync engine's, then this program's own conflict files, which are
    // merged only under an earlier master password (passedOver otherwise).
    QStringList copiesAndConflictFiles() const;
    struct CopyRead : VaultDisk::Copy {
        bool passedOver = false; // this program's own conflict file, left alone unsaid
    };
    // A copy under this master password, or under an earlier one given for it.
    CopyRead readCopyUnderAnyPassword(const QString& path, VaultDisk::Derivations& derivations);
    // A key of this password with these parameters and a new salt, derived away.
    ResultWith<sealedformat::KeyPtr> freshKey(const QString& password, const sealedformat::Params& params);

    VaultDisk m_disk;
    QByteArray m_fileBytes;             // a sealed file as read at open(), until it is opened
    vaultformat::FileLines m_fileLines; // a classic file's lines, until the rows take them over
    QString m_storedPassword;
    QString m_master;
    EntryStore m_store;
    EntrySort m_sort;
    bool m_openedSealed = false;
    sealedformat::KeyPtr m_key; // while the file is sealed
    QString m_damage;
    std::vector<vaultmerge::Change> m_pending; // this run's changes not yet in the file
    QString m_readOnly;                        // why nothing may be written; empty when it may
    QString m_recordFolder;
    std::unique_ptr<RecordStore> m_record;
    QStringList m_mergedCopies;             // to be removed by the next save
    VersionRecord::Change m_copyChange;     // what merging copies changed, for the record at the next save
    QHash<QString, DiskState> m_copiesLeft; // left where they are and said once each, while unchanged
    DeletionCheck m_deletionCheck;
    EarlierPasswordAsk m_earlierPasswordAsk;
    QStringList m_earlierPasswords; // given in this run, and each opened a copy
    // The rows were read from a file that does not end as a save ends it: until they are saved,
    // what they lack is not taken as deleted.
    bool m_rowsFromCutFile = false;
    bool m_busy = false; // inside a save or a look at the file, whose wait for a key lets events run
    // Locked: the next unlock reads the file again.
    bool m_reopenAtUnlock = false;
    LockMark m_lockMark;
};
Q_DECLARE_METATYPE(VaultSession::CopiesMerged)
