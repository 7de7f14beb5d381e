/*
 * Implements Output, through which the command-line tool prints everything, and the command
 * functions the table points to. Output writes results to out and all reports and failures to err,
 * passing every report line through shown so that text from files cannot steer the terminal. Each
 * changing command reads any new password, checks the entry with the editor's rules, then passes
 * the session's save result to Output::saved, which turns it into one report and a status. Output
 * also remembers whether any conflict copy looked cut short, which run reads after the command
 * returns.
 */
#include "cli/Commands.h"

#include "cli/Cli.h"
#include "cli/ImportFile.h"
#include "cli/ShownText.h"
#include "core/exchange/Csv.h"
#include "core/exchange/ImportCsv.h"
#include "core/platform/SecretInput.h"
#include "core/vault/EntryRules.h"

#include <QDir>
#include <QIODevice>

namespace cli {

// Adds the prefix, reports to err and returns the given status, so a caller can fail with a single
// return.
int Output::fail(int status, const QString& text)
{
    report(QStringLiteral("keyhaven-cli: ") + text);
    return status;
}

void Output::say(const QString& text)
{
    m_out.write(text.toUtf8());
}

// Writes the bytes as given, unlike say, which encodes text as UTF-8; export uses it for the CSV
// bytes.
void Output::sayExactly(const QByteArray& bytes)
{
    m_out.write(bytes);
}

// Splits on newlines before cleaning so the line breaks of a multi-line report survive; the final
// newline is added here.
void Output::report(const QString& text)
{
    // Names from elsewhere (a conflict copy's, a reason quoting a file) never steer the terminal.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = shown(line);
    m_err.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

int Output::saved(const VaultSession::Saved& saved, const QString& done)
{
    // A conflict file is checked first: the change then went to another file, so the result is
    // FileProblem. A plain failure follows; otherwise the done text and every note of the save
    // result make one report.
    if (!saved.conflictFile.isEmpty())
        return fail(FileProblem, QStringLiteral("the data file was changed elsewhere, and %1: it was left as it "
                                                "is, and the entries with this change were saved to %2")
                                     .arg(saved.reason, saved.conflictFile));
    if (!saved.ok)
        return fail(FileProblem, QStringLiteral("not saved: %1").arg(saved.reason));
    QString said = done;
    if (saved.merged)
        said += QStringLiteral("; changes made elsewhere were merged");
    if (saved.sealedElsewhere)
        said += QStringLiteral("; the data file was sealed elsewhere, and was saved sealed");
    if (saved.cutShort)
        said += QStringLiteral("; the data file looked cut short: nothing was deleted because of it");
    if (saved.madeOwnerOnly)
        said += QStringLiteral("; the data file was readable by other accounts, and is now readable by you alone");
    said += copiesText(saved.copies);
    if (!saved.sealedConflictFiles.isEmpty())
        said += QStringLiteral("; the conflict files beside it were sealed too: %1")
                    .arg(saved.sealedConflictFiles.join(QStringLiteral(", ")));
    if (!saved.unsealedConflictFiles.isEmpty())
        said += QStringLiteral("; these conflict files beside it do not open with this master password and were left "
                               "as they are: %1")
                    .arg(saved.unsealedConflictFiles.join(QStringLiteral(", ")));
    report(said);
    return Done;
}

QString Output::copiesText(const VaultSession::CopiesMerged& copies)
{
    QString text;
    // The count picks the noun: 1 gives "1 conflict copy", 2 gives "2 conflict copies".
    if (copies.copies > 0)
        text += QStringLiteral("; changes from another machine were merged (%1 conflict %2)")
                    .arg(QString::number(copies.copies),
                         copies.copies == 1 ? QStringLiteral("copy") : QStringLiteral("copies"));
    if (copies.needLook > 0)
        text += QStringLiteral("; %1 %2 a look: changed on both machines")
                    .arg(QString::number(copies.needLook),
                         copies.needLook == 1 ? QStringLiteral("entry needs") : QStringLiteral("entries need"));
    // noRecord is mentioned only when at least one copy was merged.
    if (copies.copies > 0 && copies.noRecord)
        text += QStringLiteral("; entries deleted on one machine may have come back");
    for (const QString& copy : copies.cutShort)
        text += QStringLiteral("; the conflict copy %1 looks cut short: what it adds or changes was merged, nothing it "
                               "lacks was deleted, and it was left where it is")
                    .arg(QDir::toNativeSeparators(copy));
    // Once any call sees a cut-short copy, the flag stays set for the rest of the run.
    m_copyCutShort = m_copyCutShort || !copies.cutShort.isEmpty();
    // refused and reasons are read at the same index, so reasons needs one entry for each refused
    // copy.
    for (int i = 0; i < copies.refused.size(); ++i)
        text += QStringLiteral("; the conflict copy %1 cannot be merged, because %2: it was left where it is")
                    .arg(QDir::toNativeSeparators(copies.refused[i]), copies.reasons[i]);
    return text;
}

namespace commands {

namespace {

// The row its operand names, 1-based as the list shows them; -1 when there is none (said so).
int row(Context& c)
{
    // The table gives each row command exactly one operand, so first() has a value.
    const QString& word = c.request.operands.first();
    const int count = c.vault.entries().count();
    bool ok = false;
    const int n = word.toInt(&ok);
    // Rows are 1-based on the command line and 0-based in the store, so "2" gives index 1, while
    // "0", "abc" or a number above the count fail. The failure is already reported, so callers
    // only return BadInput.
    if (!ok || n < 1 || n > count) {
        c.output.fail(BadInput, QStringLiteral("there is no row %1 (rows 1 to %2)").arg(word, QString::number(count)));
        return -1;
    }
    return n - 1;
}

// The editor's rules: username and password not empty, nothing the file cannot hold.
int refuse(Context& c, const Entry& entry)
{
    // An empty problem lets the entry pass with Done (0). Otherwise the problem is reported and a
    // nonzero status returned, which lets callers test the result in an if.
    const QString problem = entryrules::problemWithEntry(entry);
    return problem.isEmpty() ? Done : c.output.fail(BadInput, problem);
}

VaultSession& changing(Context& c)
{
    Q_ASSERT(c.changing); // the table gives it to the commands that change the vault
    return *c.changing;
}

int setSealed(Context& c, bool seal)
{
    // Asking for the state the file already has writes nothing and still returns Done.
    if (c.vault.sealed() == seal) {
        c.output.say(seal ? QStringLiteral("already sealed\n") : QStringLiteral("already classic\n"));
        return Done;
    }
    return c.output.saved(changing(c).setSealed(seal), seal ? QStringLiteral("sealed") : QStringLiteral("unsealed"));
}

} // namespace

int list(Context& c)
{
    const EntryStore& rows = c.vault.entries();
    for (int i = 0; i < rows.count(); ++i)
        c.output.say(QStringLiteral("%1\t%2\t%3\n")
                         .arg(QString::number(i + 1), shown(rows.field(i, 0)), shown(rows.field(i, 2))));
    return Done;
}

int show(Context& c)
{
    const int at = row(c);
    if (at < 0)
        return BadInput;
    const Entry entry = c.vault.entries().at(at);
    c.output.say(QStringLiteral("Username: %1\nPassword: %2\nUsed At: %3\n")
                     .arg(shown(entry.username), shown(entry.password), shown(entry.location)));
    return Done;
}

// The exact text, for a file or a pipe; to a terminal, what list and show give.
int exportAll(Context& c)
{
    const EntryStore& rows = c.vault.entries();
    // The header record comes first, then one record for each entry, in store order.
    std::vector<QStringList> records{importcsv::header()};
    for (int i = 0; i < rows.count(); ++i) {
        QStringList fields = importcsv::record(rows.at(i));
        // Cleaned only for a terminal; to a file or a pipe the fields stay as stored, so the CSV
        // can be read back.
        if (c.output.toTerminal()) {
            for (QString& field : fields)
                field = shown(field);
        }
        records.push_back(fields);
    }
    c.output.sayExactly(csv::write(records));
    return Done;
}

int info(Context& c)
{
    const sealedformat::Params p = c.vault.sealParams();
    // memoryBytes >> 20 gives whole MiB, rounding down: 67108864 bytes shows as 64.
    const QString format = c.vault.sealed() ? QStringLiteral("sealed (key derivation Argon2id, %1 passes, %2 MiB)")
                                                  .arg(QString::number(p.passes), QString::number(p.memoryBytes >> 20))
                                            : QStringLiteral("classic");
    c.output.say(
        QStringLiteral("File: %1\nFormat: %2\nEntries: %3\n")
            .arg(QDir::toNativeSeparators(c.vault.path()), format, QString::number(c.vault.entries().count())));
    const QStringList copies = c.vault.conflictCopies();
    c.output.say(QStringLiteral("Conflict copies waiting: %1\n").arg(copies.size()));
    for (const QString& copy : copies)
        c.output.say(QStringLiteral("  %1\n").arg(shown(QDir::toNativeSeparators(copy))));
    return Done;
}

int add(Context& c)
{
    const ResultWith<QString> password = c.secrets.read(QStringLiteral("Password of the new entry: "));
    if (!password.ok)
        return c.output.fail(BadInput, password.reason);
    // The username is there because the table makes add require --username; a missing location
    // becomes an empty string.
    const Entry entry{*c.request.username, password.value, c.request.location.value_or(QString())};
    if (const int refused = refuse(c, entry))
        return refused;
    return c.output.saved(changing(c).add(entry), QStringLiteral("added"));
}

int edit(Context& c)
{
    const int at = row(c);
    if (at < 0)
        return BadInput;
    // before is passed to the save together with the new state. In after, only the fields the
    // command line gives change.
    const Entry before = c.vault.entries().at(at);
    Entry after = before;
    if (c.request.username)
        after.username = *c.request.username;
    if (c.request.location)
        after.location = *c.request.location;
    if (c.request.newPassword) {
        const ResultWith<QString> password = c.secrets.read(QStringLiteral("New password: "));
        if (!password.ok)
            return c.output.fail(BadInput, password.reason);
        after.password = password.value;
    }
    if (const int refused = refuse(c, after))
        return refused;
    // The id is looked up from the row index, while remove passes the index itself.
    return c.output.saved(changing(c).replace(c.vault.entries().idAt(at), before, after), QStringLiteral("changed"));
}

int remove(Context& c)
{
    const int at = row(c);
    if (at < 0)
        return BadInput;
    return c.output.saved(changing(c).remove(at), QStringLiteral("deleted"));
}

// All or none; with --skip-invalid, what can be stored, the rest named on standard error.
int importFile(Context& c)
{
    const QString& path = c.request.operands.first();
    const ResultWith<QByteArray> file = readImportFile(path);
    if (!file.ok)
        return c.output.fail(BadInput, QStringLiteral("%1 cannot be read: %2").arg(path, file.reason));
    const ResultWith<importcsv::Found> found = importcsv::read(file.value);
    if (!found.ok)
        return c.output.fail(BadInput, QStringLiteral("nothing was imported from %1:\n%2").arg(path, found.reason));
    const std::vector<Entry>& entries = found.value.entries;
    const QStringList& refused = found.value.refused;
    const QString reasons = refused.join(QLatin1Char('\n'));
    // When every record is refused, the import fails with BadInput, even with --skip-invalid.
    if (!refused.isEmpty() && entries.empty())
        return c.output.fail(
            BadInput, QStringLiteral("nothing was imported from %1, since none of its records can be stored:\n%2")
                          .arg(path, reasons));
    // Without --skip-invalid, any refused record stops the whole import; the message counts the
    // entries that would have been stored.
    if (!refused.isEmpty() && !c.request.skipInvalid)
        return c.output.fail(
            BadInput,
            QStringLiteral("nothing was imported from %1 (with --skip-invalid, the %2 that can be stored "
                           "would be):\n%3")
                .arg(path,
                     entries.size() == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries.size()),
                     reasons));
    if (!refused.isEmpty())
        c.output.report(QStringLiteral("keyhaven-cli: left out of the import from %1:\n%2").arg(path, reasons));
    // All accepted entries are saved in one addAll call, so the save gives one report and one
    // status.
    const int status =
        c.output.saved(changing(c).addAll(entries), QStringLiteral("imported %1 entries").arg(entries.size()));
    // A successful import that left out records returns DoneWithWarnings, 4; a failed save keeps
    // its own status.
    return status == Done && !refused.isEmpty() ? DoneWithWarnings : status;
}

int seal(Context& c)
{
    return setSealed(c, true);
}

int unseal(Context& c)
{
    return setSealed(c, false);
}

} // namespace commands

} // namespace cli
