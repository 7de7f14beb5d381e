#pragma once
#include "core/platform/Result.h"
#include "core/vault/Entry.h"

#include <QByteArrayView>
#include <QStringList>
#include <vector>

// Entries from the CSV export of a password keeper, told apart by its header (names matched
// without regard to case, in any column order): this program's own (username, password,
// location), and the exports whose columns are Username, Password and URL (with Group and Title
// besides), login_username, login_password and login_uri, or url, username and password. Where
// the header has a title (Title, or name), a record without a username (a Wi-Fi code, a PIN)
// takes its title for it.
namespace importcsv {

// What a file gives: the entries that can be stored, in the file's order, and one line for each
// reason a record cannot be ("line N: ...", N the line where the record starts, the header's 1):
// data.enc cannot hold its text, or the editor would refuse it (no username and no title, no
// password). Records with nothing in username, password and location (a secure note, a card)
// are neither.
struct Found {
    std::vector<Entry> entries;
    QStringList refused;
};

// Fails, giving nothing, when a quoted field is not closed or the header is of no known kind.
ResultWith<Found> read(QByteArrayView csv);

// The header this program writes, and its records.
QStringList header();
QStringList record(const Entry& entry);

} // namespace importcsv
