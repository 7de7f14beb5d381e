// The open vault's master password: changing it, and the copies beside the file that are still
// under an earlier one.
#include "core/vault/ConflictCopies.h"
#include "core/vault/EntryRules.h"
#include "core/vault/VaultSession.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <sodium.h>

namespace {

// Tries of the earlier master password for one copy, as the gate allows for the vault.
constexpr int kEarlierPasswordTries = 3;

} // namespace

ResultWith<sealedformat::KeyPtr> VaultSession::freshKey(const QString& password, const sealedformat::Params& params)
{
    if (sodium_init() < 0)
        return {Result::failure(QStringLiteral("the cryptography library cannot be started"))};
    sealedformat::Header header;
    header.params = params;
    header.salt = QByteArray(crypto_pwhash_SALTBYTES, '\0');
    randombytes_buf(header.salt.data(), size_t(header.salt.size()));
    return deriveAway(password, header, [this](bool busy) { emit working(busy); });
}

VaultSession::PasswordChanged VaultSession::changeMasterPassword(const QString& current, const QString& next)
{
    PasswordChanged out;
    const auto refuse = [&out](const QString& why) {
        out.ok = false;
        out.reason = why;
        out.refused = why;
        return out;
    };
    if (!isMasterPassword(current))
        return refuse(QStringLiteral("The current master password is not correct."));
    const QString problem = entryrules::problemWithNewMasterPassword(next);
    if (!problem.isEmpty())
        return refuse(problem);
    if (next == current)
        return refuse(QStringLiteral("The new master password is the same as the current one."));
    if (!m_readOnly.isEmpty()) {
        out.ok = false;
        out.reason = m_readOnly;
        return out;
    }
    const QString old = m_master;
    const sealedformat::KeyPtr oldKey = m_key;
    // The new key before anything is saved, so that its derivation does not stand between the
    // two saves.
    sealedformat::KeyPtr newKey;
    if (oldKey) {
        const ResultWith<sealedformat::KeyPtr> made = freshKey(next, oldKey->params());
        if (!made.ok || !made.value) {
            out.ok = false;
            out.reason = made.reason;
            return out;
        }
        newKey = made.value;
    }
    // What changed elsewhere, and the copies, under the password they were written with.
    const Saved before = commit(-1);
    if (!before.ok) {
        static_cast<Saved&>(out) = before;
        return out;
    }
    m_master = next;
    m_storedPassword = next;
    m_key = newKey;
    m_disk.keys().add(m_key);
    Saved saved = commit(-1);
    if (!saved.ok) {
        // The file is still under the old password, and so is the vault.
        m_master = old;
        m_storedPassword = old;
        m_key = oldKey;
        if (!saved.conflictFile.isEmpty())
            m_disk.rewriteFilesBeside(
                next, newKey, old, [&oldKey](const sealedformat::Params&) { return sealedformat::KeyPtr(oldKey); },
                mostForCopies());
        static_cast<Saved&>(out) = saved;
        return out;
    }
    static_cast<Saved&>(out) = saved;
    out.merged = before.merged || saved.merged;
    out.sealedElsewhere = before.sealedElsewhere || saved.sealedElsewhere;
    out.cutShort = before.cutShort || saved.cutShort;
    out.madeOwnerOnly = before.madeOwnerOnly || saved.madeOwnerOnly;
    if (before.copies.copies > 0 || !before.copies.refused.isEmpty() || !before.copies.cutShort.isEmpty())
        out.copies = before.copies;
    if (m_record)
        m_record->rewrap(m_master, m_key);
    // A sealed copy beside a classic vault stays sealed, under a key of the new password.
    std::vector<sealedformat::KeyPtr> made;
    const auto sealUnder = [&](const sealedformat::Params& params) -> sealedformat::KeyPtr {
        if (m_key)
            return m_key;
        for (const sealedformat::KeyPtr& key : made)
            if (key->params() == params)
                return key;
        const ResultWith<sealedformat::KeyPtr> key = freshKey(m_master, params);
        if (key.ok && key.value)
            made.push_back(key.value);
        return key.ok ? key.value : nullptr;
    };
    const VaultDisk::Rewritten rewritten = m_disk.rewriteFilesBeside(old, oldKey, next, sealUnder, mostForCopies());
    out.rewritten = rewritten.written;
    out.left = rewritten.left;
    // A copy left where it is and said before is the same copy, written anew: not said again.
    for (const QString& file : rewritten.written)
        if (m_copiesLeft.contains(file))
            m_copiesLeft.insert(file, DiskState::of(file));
    return out;
}

QStringList VaultSession::copiesAndConflictFiles() const
{
    QStringList files = conflictCopies();
    for (const QString& own : m_disk.conflictFiles()) {
        // One passed over before, and as it was, is not read again.
        if (!m_copiesLeft.contains(own) || !m_copiesLeft.value(own).sameFileAs(DiskState::of(own)))
            files.append(own);
    }
    return files;
}

VaultSession::CopyRead VaultSession::readCopyUnderAnyPassword(const QString& path, VaultDisk::Derivations& derivations)
{
    CopyRead copy;
    static_cast<VaultDisk::Copy&>(copy) = m_disk.readCopy(path, m_master, m_key, derivations);
    const bool savedHere = !conflictcopies::isCopyOf(QFileInfo(path).fileName(), QFileInfo(this->path()).fileName());
    // This program's own conflict files under this master password stay as they are, as ever.
    copy.passedOver = savedHere && (copy.ok || !copy.otherPassword);
    if (copy.ok || copy.postponed || !copy.otherPassword)
        return copy;
    CopyRead earlier;
    const auto opened = [&](const QString& password) {
        VaultDisk::Derivations one{mostForCopies(), 1};
        static_cast<VaultDisk::Copy&>(earlier) = m_disk.readCopyWith(path, password, one);
        return earlier.ok;
    };
    // The person is asked while the file's watch waits, as during a save.
    const QScopedValueRollback busy(m_busy, true);
    bool open = false;
    for (const QString& given : std::as_const(m_earlierPasswords))
        open = open || opened(given);
    for (int tries = 0; !open && m_earlierPasswordAsk && tries < kEarlierPasswordTries; ++tries) {
        const std::optional<QString> given = m_earlierPasswordAsk({path, savedHere, tries > 0});
        if (!given)
            break;
        open = opened(*given);
        if (open)
            m_earlierPasswords.append(*given);
        else if (!earlier.otherPassword)
            break; // it cannot be opened by any password
        else
            copy.reason = QStringLiteral("it is under another master password, which the earlier master password "
                                         "given does not open");
    }
    copy.passedOver = savedHere;
    if (!open)
        return copy;
    // Never a key of the earlier password for the vault: a sealed copy keeps a classic vault
    // sealed, under a key of this master password.
    if (earlier.key && !m_key) {
        const ResultWith<sealedformat::KeyPtr> key = freshKey(m_master, earlier.key->params());
        if (!key.ok || !key.value) {
            copy.reason = key.reason;
            return copy;
        }
        earlier.key = key.value;
    } else {
        earlier.key.reset();
    }
    return earlier;
}
