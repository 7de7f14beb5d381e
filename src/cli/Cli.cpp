/*
 * Runs one command-line request against the vault file and turns every outcome into an exit
 * status. The steps come in a fixed order: parse the arguments, choose the file, take the file
 * lock or settle for reading only, open the session, read and check the master password, merge
 * conflict copies in memory, then hand a Context to the command's run function. Each failure
 * returns through Output::fail, which writes the message to err and gives back the step's status
 * at once. The lock, the session and the password counter all live on this stack frame, which is
 * why the callbacks capture by reference.
 */
#include "cli/Cli.h"

#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "core/platform/SecretInput.h"
#include "core/vault/VaultLock.h"
#include "core/vault/VaultSession.h"
#include "core/vault/VaultStorage.h"

#include <QDir>
#include <QIODevice>

namespace cli {

int run(const QStringList& arguments, const QString& programFolder, SecretInput& secrets, QIODevice& out,
        bool outIsTerminal, QIODevice& err)
{
    Output output(out, outIsTerminal, err);
    // No arguments at all counts as bad usage: the help text goes to err with BadInput. An
    // explicit help request instead writes it to out and returns Done.
    if (arguments.isEmpty()) {
        err.write(helpText().toUtf8());
        return BadInput;
    }
    const Request request = parseCommandLine(arguments);
    if (request.kind == Request::Kind::Help) {
        out.write(helpText().toUtf8());
        return Done;
    }
    if (request.kind == Request::Kind::Bad)
        return output.fail(BadInput, request.problem);
    // An explicit --file wins; otherwise the default path is derived from the program's folder.
    const QString path = request.file ? *request.file : vaultstorage::vaultPath(programFolder);
    const QString shownPath = QDir::toNativeSeparators(path);

    // The same lock as the program: never a write while it has the file open.
    if (!vaultstorage::fileExists(path))
        return output.fail(FileProblem, QStringLiteral("there is no data file at %1").arg(shownPath));
    VaultLock lock;
    QString readOnly; // why nothing may be written, when only reading is safe
    // On a refused lock, only a read-only folder or another user's lock file can still go on, and
    // only if readOnlyIsSafe holds and the command does not change the vault. Every other refusal
    // ends with FileProblem.
    if (!lock.tryAcquire(path)) {
        const QString lockFile = QDir::toNativeSeparators(lock.path());
        switch (lock.refusal()) {
        case VaultLock::Refusal::HeldByOther:
            return output.fail(FileProblem, QStringLiteral("a running Keyhaven holds %1").arg(shownPath));
        case VaultLock::Refusal::ReadOnlyFolder:
            readOnly = QStringLiteral("the folder of %1 cannot be written").arg(shownPath);
            break;
        case VaultLock::Refusal::ForeignLockFile:
            readOnly = QStringLiteral("its lock file belongs to another user: %1").arg(lockFile);
            break;
        default: return output.fail(FileProblem, QStringLiteral("its lock file cannot be created: %1").arg(lockFile));
        }
        if (!lock.readOnlyIsSafe())
            return output.fail(FileProblem, QStringLiteral("a running Keyhaven holds %1").arg(shownPath));
        if (request.command->changesVault)
            return output.fail(FileProblem, QStringLiteral("%1 cannot be changed: %2").arg(shownPath, readOnly));
    }
    VaultSession vault(path);
    vault.setReadOnly(readOnly);
    // The check ignores what it is asked about and answers with --accept-deletions alone.
    vault.setDeletionCheck([&request](const QString&, int, int) { return request.acceptDeletions; });
    // Asked once, one line as every secret: a wrong one is not asked for again.
    bool askedEarlier = false;
    if (request.earlierPassword)
        vault.setEarlierPasswordAsk([&](const VaultSession::EarlierPasswordQuestion&) -> std::optional<QString> {
            if (askedEarlier)
                return std::nullopt;
            askedEarlier = true;
            const ResultWith<QString> earlier = secrets.read(QStringLiteral("Earlier master password of this vault: "));
            return earlier.ok ? std::optional<QString>(earlier.value) : std::nullopt;
        });
    // Every save puts a new file in place: the lock holds it too.
    QObject::connect(&vault, &VaultSession::fileReplaced, [&lock] { lock.followReplacement(); });
    const VaultSession::Opened opened = vault.open();
    if (!opened.ok)
        return output.fail(FileProblem, QStringLiteral("%1 cannot be read: %2").arg(shownPath, opened.reason));
    // A file with no master password yet cannot be unlocked from here, so no password is read and
    // the user is sent to the desktop program.
    if (vault.needsNewPassword())
        return output.fail(
            BadInput, QStringLiteral("%1 has no master password yet: start Keyhaven once to create it").arg(shownPath));
    const ResultWith<QString> master = secrets.read(QStringLiteral("Master password: "));
    if (!master.ok)
        return output.fail(BadInput, master.reason);
    const VaultSession::Unlock unlocked = vault.unlock(master.value);
    if (unlocked == VaultSession::Unlock::Damaged)
        return output.fail(FileProblem, QStringLiteral("%1 cannot be read: %2").arg(shownPath, vault.damage()));
    // Every unlock result other than Unlocked or Damaged is reported as a wrong password, with
    // status WrongPassword.
    if (unlocked != VaultSession::Unlock::Unlocked)
        return output.fail(WrongPassword, QStringLiteral("wrong master password"));

    // What another machine's sync left beside the file: shown merged; written only with a change.
    const VaultSession::CopiesMerged copies = vault.mergeConflictCopies(false);
    // A merge that would delete entries stops everything before the command runs, with BadInput
    // and nothing written.
    if (!copies.wouldDelete.isEmpty())
        return output.fail(BadInput, QStringLiteral("nothing was done") + output.copiesText(copies) +
                                         QStringLiteral("; give --accept-deletions to merge it all the same"));
    // A reading command gets one report of everything merged for display. A changing command hears
    // here only of copies cut short or refused, because its save report names the merged ones.
    if (!request.command->changesVault && (copies.copies > 0 || !copies.refused.isEmpty())) {
        output.report(QStringLiteral("shown with the conflict copies merged, nothing written") +
                      output.copiesText(copies));
    } else if (!copies.cutShort.isEmpty() || !copies.refused.isEmpty()) {
        // The change's own report names the copies it merges; these stay beside the file.
        VaultSession::CopiesMerged left;
        left.cutShort = copies.cutShort;
        left.refused = copies.refused;
        left.reasons = copies.reasons;
        output.report(QStringLiteral("conflict copies beside the file") + output.copiesText(left));
    }

    // The last field is the session again only for commands that change the vault; reading
    // commands get nullptr, which changing() asserts against.
    Context context{request, output, secrets, vault, request.command->changesVault ? &vault : nullptr};
    const int status = request.command->run(context);
    // A cut-short copy noted by any copiesText call during the run turns Done into
    // DoneWithWarnings; other statuses pass unchanged. For example, list with a cut-short copy
    // beside the file exits with 4.
    return status == Done && output.sawCopyCutShort() ? DoneWithWarnings : status;
}

} // namespace cli
