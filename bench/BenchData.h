#pragma once
#include "core/vault/Entry.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

// The benchmark's data: generated entries and the data files made of them.
namespace benchdata {

inline const QString kMaster = QStringLiteral("correct horse");

// Deterministic on every platform: usernames and passwords of letters and digits with a character
// from anywhere in the code page now and then, web addresses as locations.
std::vector<Entry> makeEntries(int count, quint64 seed = 42);

// The entries with `changed` of them, spread evenly, given a new password.
std::vector<Entry> withChanges(std::vector<Entry> entries, int changed, int round);

// The bytes a save writes for the entries.
QByteArray fileOf(const std::vector<Entry>& entries);

// Writes the bytes to a new file at the path, owner-only, in place of any there.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace benchdata
