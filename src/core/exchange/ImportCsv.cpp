/*
 * Reads CSV exports into entries. csv::read splits the bytes into records, and the first record is
 * the header. columnOf finds the username, password, location and optional title columns in it by
 * any of their accepted names. Each later record becomes an Entry through fieldOf, takes its title
 * as the username when it has none, and is checked by problemsWith: a record with problems gives
 * one refusal line per problem, and the others are kept in file order. header() and record() give
 * the three-column form this program writes.
 */
#include "core/exchange/ImportCsv.h"

#include "core/exchange/Csv.h"
#include "core/vault/EntryRules.h"
#include "core/vault/VaultFormat.h"

namespace importcsv {

namespace {

// The first of these names found in the header, or -1.
int columnOf(const QStringList& header, std::initializer_list<const char*> names)
{
    // The order of names outranks the order of columns: for {"location", "url", "login_uri"} the
    // header "url,location" gives 1, the location's column, not 0.
    for (const char* name : names) {
        for (qsizetype i = 0; i < header.size(); ++i) {
            // Trimmed and case-blind, so a header cell " Username " matches "username".
            if (header[i].trimmed().compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
                return int(i);
        }
    }
    return -1;
}

// Where a header has the fields of an entry, and a record's title; -1 where it has none.
struct Columns {
    int username = -1;
    int password = -1;
    int location = -1;
    int title = -1;
};

// A column past a short record's end, or the -1 of an absent title column, reads as empty instead
// of failing.
QString fieldOf(const csv::Record& record, int column)
{
    return column >= 0 && column < record.fields.size() ? record.fields[column] : QString();
}

// Why this entry of a record cannot be stored, one reason each; empty when it can.
// titled: its username is the record's title.
QStringList problemsWith(const Entry& entry, bool titled, bool hasTitleColumn)
{
    QStringList problems;
    // An empty username or password takes the entry rules' own reason, but the field checks below
    // still run, so one record can give several reasons.
    if (entry.username.isEmpty() || entry.password.isEmpty()) {
        QString problem = entryrules::problemWithEntry(entry);
        // With a title column present, an empty username here means the title was empty too, since
        // a non-empty title would have filled it.
        if (entry.username.isEmpty() && hasTitleColumn)
            problem += QStringLiteral(" (it has no title either to stand in for it)");
        problems.append(problem);
    }
    // The label names the title when it filled the username, so the refusal points at the column
    // the user wrote.
    const struct {
        const char* name;
        const QString& text;
        bool isLocation;
    } fields[] = {{titled ? "title, which stands in for the username," : "username", entry.username, false},
                  {"password", entry.password, false},
                  {"location", entry.location, true}};
    for (const auto& f : fields) {
        const QString problem = entryrules::problemWithField(f.text, f.isLocation);
        if (!problem.isEmpty())
            problems.append(QStringLiteral("the %1 cannot be stored: %2").arg(QLatin1String(f.name), problem));
    }
    return problems;
}

} // namespace

QStringList header()
{
    return {QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("location")};
}

QStringList record(const Entry& entry)
{
    return {entry.username, entry.password, entry.location};
}

ResultWith<Found> read(QByteArrayView csv)
{
    const ResultWith<std::vector<csv::Record>> read = csv::read(csv);
    if (!read.ok)
        return {Result::failure(read.reason)};
    const std::vector<csv::Record>& records = read.value;
    // Only a file with no records at all fails here; a file holding just a header succeeds with no
    // entries and no refusals.
    if (records.empty())
        return {Result::failure(QStringLiteral("the file holds no header"))};
    const QStringList& names = records.front().fields;
    const Columns columns{columnOf(names, {"username", "login_username"}),
                          columnOf(names, {"password", "login_password"}),
                          columnOf(names, {"location", "url", "login_uri"}), columnOf(names, {"title", "name"})};
    // The title is optional, but all three of the others must be found, or the whole file is
    // refused and nothing is read.
    if (columns.username < 0 || columns.password < 0 || columns.location < 0)
        return {Result::failure(
            QStringLiteral("the header is of no kind this program reads; it reads \"username,password,location\", "
                           "and exports whose columns include Username, Password and URL, login_username, "
                           "login_password and login_uri, or url, username and password"))};
    ResultWith<Found> out;
    // Starts at 1 to pass over the header record.
    for (size_t r = 1; r < records.size(); ++r) {
        const csv::Record& rec = records[r];
        Entry entry{fieldOf(rec, columns.username), fieldOf(rec, columns.password), fieldOf(rec, columns.location)};
        // Nothing in any of the three: a record of another kind (a secure note, a card).
        if (entry.username.isEmpty() && entry.password.isEmpty() && entry.location.isEmpty())
            continue;
        const QString title = fieldOf(rec, columns.title);
        // The title stands in only for an empty username; a record with both keeps its username
        // and ignores the title.
        const bool titled = entry.username.isEmpty() && !title.isEmpty();
        if (titled)
            entry.username = title;
        const QStringList problems = problemsWith(entry, titled, columns.title >= 0);
        for (const QString& problem : problems)
            out.value.refused.append(QStringLiteral("line %1: %2").arg(QString::number(rec.line), problem));
        // A refused record adds nothing to entries, so refused and entries are counted
        // independently.
        if (problems.isEmpty())
            out.value.entries.push_back(entry);
    }
    return out;
}

} // namespace importcsv
