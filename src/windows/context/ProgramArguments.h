#pragma once
#include <QString>
#include <QStringList>

// The program's command line, as the command line program takes the data file: --file PATH names
// it (a desktop entry may carry it); without it, the data.enc beside the program. Other options
// (Qt's own) are left to Qt. problem: why the command line cannot be followed, for the user.
struct ProgramArguments {
    QString vaultFile;
    QString problem;
};
ProgramArguments readProgramArguments(const QStringList& arguments, const QString& programFolder);
