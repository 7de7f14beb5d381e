#pragma once
// keyhaven-cli run as its users run it, and the files it works on, for the tests of the command
// line. The test's target defines KEYHAVEN_CLI, the program's path.
#include "core/vault/VaultFormat.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <unistd.h>

struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs keyhaven-cli on this data file with these arguments, input as its standard input.
// asAnotherUser: as root, run as nobody, for whom permissions hold.
inline Ran runCli(const QString& file, const QStringList& args, const QByteArray& input, bool asAnotherUser = false)
{
    QProcess cli;
    const QStringList words = QStringList{QStringLiteral("--file"), file} + args;
    if (asAnotherUser && ::geteuid() == 0)
        cli.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral(KEYHAVEN_CLI)} +
                      words);
    else
        cli.start(QStringLiteral(KEYHAVEN_CLI), words);
    cli.write(input);
    cli.closeWriteChannel();
    Ran ran;
    if (!cli.waitForFinished(20000))
        return ran;
    ran.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    ran.out = cli.readAllStandardOutput();
    ran.err = cli.readAllStandardError();
    return ran;
}

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Owner-only, as the program keeps its files.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

inline std::vector<Entry> entriesIn(const QString& path)
{
    return vaultformat::parse(bytesOf(path)).entries;
}
