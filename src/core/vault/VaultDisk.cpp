#include "core/vault/VaultDisk.h"

#include "core/vault/ConflictCopies.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

constexpr int kSettleMs = 300;         // a sync tool writes, then renames: look once it is quiet
constexpr int kLookEveryMs = 2000;     // and look now and then anyway: not every folder reports changes
constexpr int kConflictNames = 100;    // conflict files of one second tried before giving up
constexpr int kRewriteDerivations = 8; // sealed files beside under salts of their own, at a change of password

// The classic bytes of a file read from disk, and the key that opened it when it is sealed.
struct Classic {
    Result read;
    QByteArray bytes;
    sealedformat::KeyPtr key;
    bool otherPassword = false; // sealed under a master password not this run's
    bool postponed = false;     // sealed under a key that may not be derived now
    bool tooCostly = false;     // sealed under a key that may never be derived here (read says why)
};

bool exceeds(const sealedformat::Params& asked, const sealedformat::Params& most)
{
    return asked.passes > most.passes || asked.memoryBytes > most.memoryBytes;
}

// What follows line 1 of a classic file: a line ends at CR, and an LF right after it goes with it.
QByteArrayView afterFirstLine(QByteArrayView classic)
{
    const qsizetype cr = classic.indexOf('\r');
    if (cr < 0)
        return {};
    const qsizetype next = cr + 1 < classic.size() && classic[cr + 1] == '\n' ? cr + 2 : cr + 1;
    return classic.sliced(next);
}

} // namespace

// A sealed file opens with the key at hand when it fits, else with one derived from the master
// password (it was sealed again elsewhere, under a salt of its own), once for each salt; where
// derivations are limited, only within them.
static Classic classicOf(ResultWith<QByteArray> disk, const QString& master, const sealedformat::KeyPtr& key,
                         KeyCache& keys, const BusyReport& busy, VaultDisk::Derivations* derivations = nullptr)
{
    if (!disk.ok || !sealedformat::isSealed(disk.value))
        return {disk, std::move(disk.value), {}};
    const ResultWith<sealedformat::Header> header = sealedformat::readHeader(disk.value);
    if (!header.ok)
        return {Result::failure(header.reason), {}, {}};
    sealedformat::KeyPtr opener = key;
    if (!opener || !sealedformat::keyMatches(*opener, header.value)) {
        if (derivations && !keys.has(header.value)) {
            const sealedformat::Params& asked = header.value.params;
            if (exceeds(asked, derivations->most))
                return {
                    Result::failure(QStringLiteral("its key derivation asks for more than this vault's (%1 passes "
                                                   "over %2 MiB), so it was not opened")
                                        .arg(QString::number(asked.passes), QString::number(asked.memoryBytes >> 20))),
                    {},
                    {}};
            if (derivations->left <= 0)
                return {{}, {}, {}, false, true};
            --derivations->left;
        }
        const ResultWith<sealedformat::KeyPtr> derived = keys.keyFor(master, header.value, busy);
        if (!derived.ok)
            return {Result::failure(derived.reason), {}, {}};
        opener = derived.value;
    }
    sealedformat::Opened opened = sealedformat::openWithKey(std::move(disk.value), opener);
    if (opened.status == sealedformat::Status::WrongPassword)
        return {{}, {}, {}, true};
    if (opened.status == sealedformat::Status::Damaged)
        return {Result::failure(opened.reason), {}, {}};
    return {{}, std::move(opened.classic), opener};
}

// The lines of a classic file's bytes, as far as they can be trusted: a file that does not end as
// a save ends it may have been cut, and its last line then with it.
static vaultformat::FileLines linesOf(QByteArray classic, bool* cutShort)
{
    *cutShort = !vaultformat::endsAsSaved(classic);
    if (*cutShort)
        classic.truncate(vaultformat::wholeLines(classic).size());
    return vaultformat::readLines(std::move(classic));
}

VaultDisk::VaultDisk(QString path, QObject* parent) : QObject(parent), m_path(std::move(path))
{
    m_busy = [this](bool busy) { emit working(busy); };
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &VaultDisk::changed);
}

vaultfile::Read VaultDisk::open()
{
    // Looked at before reading: a change after this look shows at the next one.
    DiskState state = DiskState::of(m_path);
    ContentDigest digest;
    vaultfile::Read read = vaultfile::read(m_path, &digest);
    if (read.ok) {
        if (!state.exists)
            state = DiskState::of(m_path); // created just now
        state.digest = digest;
        m_known = state;
        // A classic file's bytes become the rows' storage, and are compared with as they lie
        // there: hashing them here would cost as much again as reading their lines.
        m_knownAsRead = read.lines.has_value();
    }
    return read;
}

bool VaultDisk::isKnown(QByteArrayView bytes, QByteArrayView rowsAsRead) const
{
    if (m_known.digest.known())
        return m_known.digest.matches(bytes);
    return m_knownAsRead && !rowsAsRead.isNull() && rowsAsRead == bytes;
}

VaultDisk::Changes VaultDisk::mergeChangesMadeElsewhere(const QString& master, const sealedformat::KeyPtr& key,
                                                        const std::vector<vaultmerge::Change>& changes,
                                                        QByteArrayView rowsAsRead)
{
    Changes out;
    m_looked = DiskState::of(m_path);
    if (m_looked.kind == DiskState::Kind::Other) {
        // A pipe or a device in its place is never read nor written over.
        out.kind = Changes::Kind::Refused;
        out.reason = QStringLiteral("it is no longer a regular file");
        return out;
    }
    if (!m_looked.exists)
        return out; // a file that is gone is put back by the next save
    // Untouched since this run read or wrote it, to the nanosecond: nothing to read.
    if (m_looked.sameFileAs(m_known) && m_known.timesToTheNanosecond() && (m_known.digest.known() || m_knownAsRead)) {
        m_looked.digest = m_known.digest;
        return out;
    }
    if (!m_refusedReason.isEmpty() && m_looked.sameFileAs(m_refused)) {
        // Looked at already: nothing is read or derived again for the same file.
        out.kind = Changes::Kind::Refused;
        out.reason = m_refusedReason;
        return out;
    }
    // Read whole: a look at its size and times alone can be fooled by a file replaced within
    // the clock's last tick.
    ResultWith<QByteArray> disk = vaultstorage::readAll(m_path);
    if (disk.ok && isKnown(disk.value, rowsAsRead)) {
        m_looked.digest = m_known.digest;
        m_known = m_looked;
        return out;
    }
    if (disk.ok)
        m_looked.digest = ContentDigest::of(disk.value);
    Classic classic = classicOf(std::move(disk), master, key, m_keys, m_busy);
    const Result can = classic.otherPassword ? Result::failure(QStringLiteral("it is under another master password"))
                                             : vaultmerge::mergeable(classic.read, classic.bytes, master);
    if (!can.ok) {
        out.kind = Changes::Kind::Refused;
        out.reason = can.reason;
        m_refused = m_looked;
        m_refusedReason = can.reason;
        return out;
    }
    out.kind = Changes::Kind::Merged;
    out.file = vaultformat::contentsOf(linesOf(std::move(classic.bytes), &out.cutShort)).entries;
    if (!out.cutShort)
        out.merged = vaultmerge::replay(out.file, changes);
    out.key = classic.key;
    m_known = m_looked; // the rows now stand on this file, with the changes on top
    m_knownAsRead = false;
    return out;
}

// A copy read under this master password, its sealed keys from these.
static VaultDisk::Copy copyOf(const QString& path, const QString& master, const sealedformat::KeyPtr& key,
                              KeyCache& keys, const BusyReport& busy, VaultDisk::Derivations& derivations)
{
    VaultDisk::Copy copy;
    copy.state = DiskState::of(path);
    Classic classic = classicOf(vaultstorage::readAll(path), master, key, keys, busy, &derivations);
    if (classic.postponed) {
        copy.postponed = true;
        return copy;
    }
    const Result can = classic.otherPassword ? Result::failure(QStringLiteral("it is under another master password"))
                       : classic.tooCostly   ? classic.read
                                             : vaultmerge::mergeable(classic.read, classic.bytes, master);
    if (!can.ok) {
        copy.reason = can.reason;
        copy.otherPassword =
            classic.otherPassword || (classic.read.ok && !vaultformat::firstLine(classic.bytes).isEmpty());
        return copy;
    }
    copy.ok = true;
    copy.lines = linesOf(std::move(classic.bytes), &copy.cutShort);
    copy.key = classic.key;
    return copy;
}

VaultDisk::Copy VaultDisk::readCopy(const QString& path, const QString& master, const sealedformat::KeyPtr& key,
                                    Derivations& derivations)
{
    return copyOf(path, master, key, m_keys, m_busy, derivations);
}

VaultDisk::Copy VaultDisk::readCopyWith(const QString& path, const QString& password, Derivations& derivations)
{
    KeyCache apart;
    return copyOf(path, password, {}, apart, m_busy, derivations);
}

Result VaultDisk::write(const vaultstorage::Producer& produce, bool* changedMeanwhile)
{
    *changedMeanwhile = false;
    const DiskState expected = m_looked;
    ContentDigest digest;
    Result written = vaultstorage::saveAtomically(
        m_path,
        [&](const vaultstorage::Sink& sink) {
            return produce([&](QByteArrayView piece) {
                digest.add(piece);
                return sink(piece);
            });
        },
        [&] {
            *changedMeanwhile = !DiskState::of(m_path).sameFileAs(expected);
            return *changedMeanwhile ? Result::failure(QStringLiteral("the file changed while it was being saved"))
                                     : Result{};
        });
    if (written.ok)
        wrote(digest);
    return written;
}

void VaultDisk::wrote(const QByteArray& bytes)
{
    wrote(ContentDigest::of(bytes));
}

void VaultDisk::wrote(const ContentDigest& digest)
{
    m_known = DiskState::of(m_path);
    m_known.digest = digest;
    m_knownAsRead = false;
    emit replaced();
}

QString VaultDisk::writeConflictFile(const QByteArray& bytes) const
{
    const QString stem = m_path + QStringLiteral(".conflict-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Owner-only, and never wider than the vault was when this run last read or wrote it.
    const mode_t mode = m_known.mode != 0 ? (m_known.mode & 0600) | 0400 : 0600;
    for (int n = 1; n <= kConflictNames; ++n) {
        QString name = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (vaultstorage::writeNewFile(name, bytes, mode).ok)
            return name;
        if (QFileInfo(name).exists() || QFileInfo(name).isSymLink())
            continue; // taken: the next name
        return {};
    }
    return {};
}

QStringList VaultDisk::conflictFiles() const
{
    const QFileInfo data(m_path);
    QStringList out;
    const QStringList names = QDir(data.absolutePath())
                                  .entryList({data.fileName() + QStringLiteral(".conflict-*")},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        if (!name.contains(QStringLiteral(".new-"))) // one being written
            out.append(data.absoluteDir().filePath(name));
    return out;
}

VaultDisk::SealedConflicts VaultDisk::sealConflictFiles(const QString& master, const sealedformat::Key& key) const
{
    SealedConflicts out;
    for (const QString& name : conflictFiles()) {
        const ResultWith<QByteArray> bytes = vaultstorage::readAll(name);
        if (bytes.ok && sealedformat::isSealed(bytes.value))
            continue; // sealed already
        if (!bytes.ok || vaultformat::firstLine(bytes.value) != master ||
            !vaultstorage::replaceWithNewFile(name, sealedformat::seal(bytes.value, key), 0600).ok) {
            out.left.append(name);
            continue;
        }
        out.sealed.append(name);
    }
    return out;
}

VaultDisk::Rewritten VaultDisk::rewriteFilesBeside(const QString& from, const sealedformat::KeyPtr& fromKey,
                                                   const QString& to, const SealingKey& sealUnder,
                                                   const sealedformat::Params& most) const
{
    const QFileInfo data(m_path);
    const QDir folder = data.absoluteDir();
    QStringList files;
    for (const QString& name : folder.entryList({data.fileName() + QStringLiteral(".*")},
                                                QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (name != data.fileName() + QStringLiteral(".lock"))
            files.append(folder.filePath(name));
    }
    files += conflictcopies::besides(m_path);
    Rewritten out;
    // Keys of `from` are derived apart from this run's: they open nothing after this.
    KeyCache keys;
    keys.add(fromKey);
    Derivations derivations{most, kRewriteDerivations};
    for (const QString& name : std::as_const(files)) {
        const Classic classic = classicOf(vaultstorage::readAll(name), from, fromKey, keys, m_busy, &derivations);
        if (!classic.read.ok || classic.otherPassword || classic.postponed ||
            vaultformat::firstLine(classic.bytes) != from)
            continue; // not under `from`: it stays as it is
        QByteArray bytes = vaultformat::passwordOnly(to) + afterFirstLine(classic.bytes).toByteArray();
        if (classic.key) {
            const sealedformat::KeyPtr key = sealUnder(classic.key->params());
            if (!key) {
                out.left.append(name);
                continue;
            }
            bytes = sealedformat::seal(std::move(bytes), *key);
        }
        if (vaultstorage::replaceWithNewFile(name, bytes, 0600).ok)
            out.written.append(name);
        else
            out.left.append(name);
    }
    return out;
}

bool VaultDisk::firstRefusalOfThisFile()
{
    if (m_looked.sameFileAs(m_refusalSaid))
        return false;
    m_refusalSaid = m_looked;
    return true;
}

void VaultDisk::watch()
{
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    const auto watchAgain = [this] {
        // A file replaced by a rename is a new file: watch it again.
        if (QFileInfo(m_path).isFile() && !m_watcher->files().contains(m_path))
            m_watcher->addPath(m_path);
        m_settle.start();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, watchAgain);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, watchAgain);
    m_watcher->addPath(m_path);
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    auto* look = new QTimer(this);
    look->setInterval(kLookEveryMs);
    connect(look, &QTimer::timeout, this, &VaultDisk::changed);
    look->start();
}
