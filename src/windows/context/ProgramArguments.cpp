#include "windows/context/ProgramArguments.h"

#include "core/vault/VaultStorage.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

ProgramArguments readProgramArguments(const QStringList& arguments, const QString& programFolder)
{
    QCommandLineParser parser;
    const QCommandLineOption file(QStringLiteral("file"), QString(), QStringLiteral("PATH"));
    parser.addOption(file);
    // Options of Qt's that it did not take are passed over.
    parser.parse(arguments);
    ProgramArguments out;
    const QStringList given = parser.values(file);
    if (given.size() > 1 || (given.size() == 1 && given.first().isEmpty())) {
        out.problem = QStringLiteral("The command line was not understood: give --file PATH once, with the path of "
                                     "the data file.");
        return out;
    }
    if (given.isEmpty() && arguments.contains(QStringLiteral("--file"))) {
        out.problem = QStringLiteral("The command line was not understood: --file needs the path of the data file.");
        return out;
    }
    // A relative path is taken from where the program was started, as the command line takes it.
    out.vaultFile = given.isEmpty() ? vaultstorage::vaultPath(programFolder)
                                    : QDir::cleanPath(QFileInfo(given.first()).absoluteFilePath());
    return out;
}
