#pragma once
// One vault on two machines, as a sync engine keeps it: each machine's synced folder, its own
// record folder, and the program's session when it runs; and what the sync engine does to them.
#include "core/vault/ConflictCopies.h"
#include "core/vault/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

inline const QString kMaster = QStringLiteral("master");

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Owner-only, as the program keeps its files.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

// A machine: its synced folder, its own record folder, and the program's session when it runs.
struct Machine {
    QTemporaryDir folder;
    QTemporaryDir state;
    std::unique_ptr<VaultSession> session;
    QString path() const { return folder.filePath(QStringLiteral("data.enc")); }
    // The program starts: unlocks, and merges what it finds.
    VaultSession::CopiesMerged open()
    {
        session = std::make_unique<VaultSession>(path());
        session->setRecordFolder(state.path());
        if (!session->open().ok || session->unlock(kMaster) != VaultSession::Unlock::Unlocked)
            qFatal("cannot open the vault");
        return session->mergeConflictCopies(true);
    }
    void close() { session.reset(); }
    std::vector<Entry> entries() const { return session ? session->entries().entries() : std::vector<Entry>{}; }
    QStringList copies() const { return conflictcopies::besides(path()); }
};

// What the sync engine does when both changed the file apart: the newer stays, on both; the other
// becomes a conflict copy, on both.
inline void syncInConflict(Machine& newer, Machine& older, const QString& device)
{
    const QByteArray winner = readFile(newer.path());
    const QByteArray loser = readFile(older.path());
    const QString copyName = QStringLiteral("data.sync-conflict-20261211-101010-%1.enc").arg(device);
    for (Machine* m : {&newer, &older}) {
        writeFile(m->folder.filePath(copyName), loser);
        writeFile(m->path() + QStringLiteral(".tmp"), winner);
        QVERIFY(QFile::rename(m->path() + QStringLiteral(".tmp"), m->path()) ||
                (QFile::remove(m->path()) && QFile::rename(m->path() + QStringLiteral(".tmp"), m->path())));
    }
}

// Connected: what one machine wrote arrives at the other.
inline void syncFrom(const Machine& from, Machine& to)
{
    for (const QString& name : QDir(to.folder.path()).entryList({QStringLiteral("data*")}, QDir::Files))
        QFile::remove(to.folder.filePath(name));
    for (const QString& name : QDir(from.folder.path()).entryList({QStringLiteral("data*")}, QDir::Files))
        if (!name.endsWith(QLatin1String(".lock")))
            QFile::copy(from.folder.filePath(name), to.folder.filePath(name));
}
