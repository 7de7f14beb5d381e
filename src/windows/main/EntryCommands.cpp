// The main window's commands on the selected entry.
#include "core/main/GoToTarget.h"
#include "core/platform/AwaySettings.h"
#include "core/platform/MessageBoxes.h"
#include "core/platform/Shell.h"
#include "windows/context/AppContext.h"
#include "windows/main/EntryListModel.h"
#include "windows/main/EntryListView.h"
#include "windows/main/MainWindow.h"

#include <QClipboard>
#include <QGuiApplication>

void MainWindow::deleteSelected()
{
    // Rows from firstSelectedRow count from 1, with 0 meaning nothing is selected; the model's
    // rows are one less.
    const int row = firstSelectedRow();
    if (row == 0)
        return showStatus(QStringLiteral("You must first select an entry to delete."));
    const EntryListModel& model = m_entryList->entries();
    const quint64 id = model.idAt(row - 1);
    // The id and the entry are taken before the confirm box, because the box lets other windows
    // run meanwhile.
    const Entry entry = model.at(row - 1);
    // A field of megabytes (a damaged file) is cut, as the box could not show it anyway.
    const auto shown = &EntryStore::shownText;
    // The confirm text shows the password masked while the list masks passwords.
    const QString password = model.passwordsHidden() ? hiddenPassword() : shown(entry.password);
    const QString text = QStringLiteral("Are you sure you want to delete the following information?\r\n\r\n") +
                         QStringLiteral("Username: ") + shown(entry.username) + QStringLiteral("\r\n") +
                         QStringLiteral("Password: ") + password + QStringLiteral("\r\n") +
                         QStringLiteral("Used At: ") + shown(entry.location);
    const auto answer =
        m_ctx.platform.messages.show(this, text, MessageBoxes::Buttons::OkCancel, QStringLiteral("Confirm Delete"));
    if (answer != MessageBoxes::Answer::Ok)
        return showStatus(QStringLiteral("Entry not deleted, cancelled by user"));
    // The box let other windows run; remove the entry that was confirmed, wherever it stands now.
    const int current = model.rowOfId(id);
    // If the entry is gone by then, nothing is removed and the vault is only saved; either result
    // goes to reportSave with the same message.
    const VaultSession::Saved saved = current >= 0 ? m_ctx.vault.remove(current) : m_ctx.vault.save();
    reportSave(saved, QStringLiteral("Entry deleted successfully, data saved."));
}

void MainWindow::copyField(int index)
{
    // The clipboard is emptied first, so a copy that fails leaves nothing from before on it.
    QGuiApplication::clipboard()->clear();
    const int row = firstSelectedRow();
    if (row == 0)
        return showStatus(QStringLiteral("You must first select a row to copy from."));
    // The prefixes are indexed by index: 0 for username, 1 for password and 2 for location.
    static const std::array<QString, 3> prefixes = {
        QStringLiteral("Copied Username "), QStringLiteral("Copied Password "), QStringLiteral("Copied Location ")};
    const EntryListModel& model = m_entryList->entries();
    const QString value = EntryStore::field(model.at(row - 1), index);
    // Only the password, index 1, goes as a secret, and its status text is masked while the list
    // masks passwords.
    m_ctx.clipboard.copy(value, index == 1);
    showStatus(prefixes[index] + (index == 1 && model.passwordsHidden() ? hiddenPassword() : value));
}

void MainWindow::goToLocation()
{
    const int row = firstSelectedRow();
    if (row == 0)
        return showStatus(QStringLiteral("You must first select an entry to go to."));
    // The target that goToTarget makes from the stored location is what gets checked and opened,
    // not the raw field.
    const QString target = goToTarget(m_entryList->entries().at(row - 1).location);
    // A shared data file may hold any location: what would run is never handed over.
    if (startsAProgram(target))
        return showStatus(QStringLiteral("Go To did not open \"%1\": it is a program, and Go To never starts one.")
                              .arg(EntryStore::shownText(target)));
    // This status is replaced by the failure message when the shell cannot open the target.
    showStatus(QStringLiteral("Opening Location..."));
    const Result opened = m_ctx.platform.shell.open(target);
    if (!opened.ok)
        showStatus(
            QStringLiteral("Could not open the location \"%1\": %2").arg(EntryStore::shownText(target), opened.reason));
}

void MainWindow::visitWebsite()
{
    // These three commands only emit signals; the work is left to whatever is connected to them.
    emit websiteRequested();
}

void MainWindow::viewHelp()
{
    emit helpRequested();
}

void MainWindow::about()
{
    emit aboutRequested();
}
