/*
 * Builds and drives the main window: a fixed-size client area laid out in twips, holding command
 * buttons, the entry list and a one-panel status bar, plus menus whose items run the same slots as
 * the buttons. Positions come from twip rectangles converted by twipsSize and twipsRect, and the
 * copy buttons' widths also give the list's column widths. onLoad must run after construction to
 * fill in the product's names and add the columns. Save results arrive through reportSave and
 * copiesText, which turn each outcome into status-line words and, for conflicts, failures or
 * refused copies, a message box. Finds go through showMatching, which keeps the user's selection
 * across the filtered view by entry id.
 */
#include "windows/main/MainWindow.h"

#include "core/platform/MessageBoxes.h"
#include "core/platform/Twips.h"
#include "core/vault/VaultStorage.h"
#include "windows/context/AppContext.h"
#include "windows/main/EntryListModel.h"
#include "windows/main/EntryListView.h"
#include "windows/platform/Fonts.h"
#include "windows/platform/PictureButton.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

namespace {

// Client area in twips; the status bar sits on its bottom edge, since its top of 6240 plus its
// height of 315 gives 6555.
constexpr int kClientWidth = 9015;
constexpr int kClientHeight = 6555;
// These rectangles place the three copy buttons and, through columnWidthsTwips, size the list
// columns beneath them.
constexpr std::array<QRect, 3> kCopyButtons = {QRect(60, 1140, 2355, 795), QRect(2460, 1140, 2355, 795),
                                               QRect(4860, 1140, 4095, 795)};

// Status-line time stamp: the system locale's short date, a space, then its long time format with
// every run of t (the time zone field) and the spaces around it removed, then trimmed; a format
// such as "h:mm:ss AP t" becomes "h:mm:ss AP".
QString generalDateText(const QDateTime& now)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*"))); // no time zone
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), timeFormat.trimmed());
}

} // namespace

// Copy-button widths, slightly adjusted: 2355 - 10 = 2345, 2355 + 20 = 2375, and 4095, which sum
// to 8815 twips, inside the list's 8895-twip width.
std::array<int, 3> MainWindow::columnWidthsTwips()
{
    return {kCopyButtons[0].width() - 10, kCopyButtons[1].width() + 20, kCopyButtons[2].width()};
}

// The fixed-size hint and the cleared min/max buttons work with the fixed size constraint set at
// the end of the constructor, so the window cannot be resized.
MainWindow::MainWindow(AppContext& ctx)
    : QMainWindow(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_ctx(ctx)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, true);
    setFont(verdana());

    // Every control is a child of this widget at an absolute twip position; the window's layout is
    // later pinned to its fixed size.
    auto* client = new QWidget(this);
    client->setFixedSize(twipsSize(kClientWidth, kClientHeight));
    setCentralWidget(client);

    // Created in tab order.
    m_addButton = makeButton(client, "cmdAdd", QStringLiteral("Add"), QRect(60, 60, 1155, 1035), "add.png");
    m_editButton = makeButton(client, "cmdEdit", QStringLiteral("Edit"), QRect(2460, 60, 1155, 1035), "edit.png");
    // Delete lies between Add and Edit on screen (x 1260) but comes after Edit in creation and in
    // the tab chain, so tab order here follows the code, not the positions.
    m_deleteButton =
        makeButton(client, "cmdDelete", QStringLiteral("Delete"), QRect(1260, 60, 1155, 1035), "delete.png");
    m_websiteButton = makeButton(client, "cmdWebsite", QString(), QRect(4860, 60, 4095, 1035), "website.png");
    // The list is built on the context's vault; its model is reached later through entries().
    m_entryList = new EntryListView(ctx.vault, client);
    m_entryList->setObjectName(QStringLiteral("entryList"));
    m_entryList->setAccessibleName(QStringLiteral("Entries"));
    m_entryList->setGeometry(twipsRect(60, 1980, 8895, 4215));
    m_copyButtons[0] =
        makeButton(client, "cmdCopy_0", QStringLiteral("Copy Username"), kCopyButtons[0], "copy-user.png");
    m_goToButton = makeButton(client, "cmdGoto", QStringLiteral("Go To"), QRect(3660, 60, 1155, 1035), "goto.png");
    m_copyButtons[1] =
        makeButton(client, "cmdCopy_1", QStringLiteral("Copy Password"), kCopyButtons[1], "copy-password.png");
    m_copyButtons[2] =
        makeButton(client, "cmdCopy_2", QStringLiteral("Copy Used At"), kCopyButtons[2], "copy-location.png");
    // A child of the client widget placed by geometry, not the window's own status bar, so it
    // shares the client's fixed twip layout.
    m_statusBar = new QStatusBar(client);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setGeometry(twipsRect(0, 6240, kClientWidth, 315));
    m_statusPanel = new QLabel(m_statusBar);
    m_statusPanel->setObjectName(QStringLiteral("statusPanel"));
    m_statusPanel->setTextFormat(Qt::PlainText);
    // Stretch 1 lets the single label take the whole bar.
    m_statusBar->addWidget(m_statusPanel, 1);

    QWidget::setTabOrder(m_addButton, m_editButton);
    QWidget::setTabOrder(m_editButton, m_deleteButton);
    QWidget::setTabOrder(m_deleteButton, m_websiteButton);
    QWidget::setTabOrder(m_websiteButton, m_entryList);
    QWidget::setTabOrder(m_entryList, m_copyButtons[0]);
    QWidget::setTabOrder(m_copyButtons[0], m_goToButton);
    QWidget::setTabOrder(m_goToButton, m_copyButtons[1]);
    QWidget::setTabOrder(m_copyButtons[1], m_copyButtons[2]);

    connect(m_addButton, &QPushButton::clicked, this, &MainWindow::addEntry);
    connect(m_editButton, &QPushButton::clicked, this, &MainWindow::editSelected);
    connect(m_deleteButton, &QPushButton::clicked, this, &MainWindow::deleteSelected);
    connect(m_goToButton, &QPushButton::clicked, this, &MainWindow::goToLocation);
    connect(m_websiteButton, &QPushButton::clicked, this, &MainWindow::visitWebsite);
    // Each lambda captures its own i, so buttons 0, 1 and 2 copy columns 0, 1 and 2; the Copy menu
    // items are wired the same way.
    for (int i = 0; i < 3; ++i)
        connect(m_copyButtons[i], &QPushButton::clicked, this, [this, i] { copyField(i); });
    // sortByColumn takes the clicked column as 1-based and turns it into the vault's 0-based one.
    connect(m_entryList, &EntryListView::columnClicked, this, &MainWindow::sortByColumn);
    buildMenus();
    // Pins the window to the size of its fixed-size central widget.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MainWindow::buildMenus()
{
    // Plain captions: no access keys, no shortcut keys.
    auto* bar = menuBar();
    // Keeps the menu bar inside the window rather than in a system-wide menu bar.
    bar->setNativeMenuBar(false);
    auto menu = [&](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [](QMenu* m, const QString& name, const QString& caption) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    m_fileMenu = menu("mnuFile", QStringLiteral("File"));
    // Exit must exist first: addVaultItems, then Settings and Lock, are inserted before it, giving
    // Change Master Password, Seal, Unseal, Settings, Lock, then Exit.
    m_fileItems[0] = item(m_fileMenu, QStringLiteral("mnuFileItem_0"), QStringLiteral("Exit"));
    addVaultItems();
    // Added later, before Exit; Lock has a key of its own.
    m_settingsItem = new QAction(QStringLiteral("Settings..."), m_fileMenu);
    m_settingsItem->setObjectName(QStringLiteral("mnuFileSettings"));
    m_lockItem = new QAction(QStringLiteral("Lock"), m_fileMenu);
    m_lockItem->setObjectName(QStringLiteral("mnuFileLock"));
    m_lockItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_fileMenu->insertActions(m_fileItems[0], {m_settingsItem, m_lockItem});
    m_dataMenu = menu("mnuData", QStringLiteral("Data"));
    // The slot wiring below goes by index, so this order (Add, Delete, Edit, Go To, Generate) must
    // stay in step with it; the object names mnuDataItem_0 to _4 follow it too.
    const std::array<QString, 5> data = {QStringLiteral("Add Username/Password"),
                                         QStringLiteral("Delete Selected Item"), QStringLiteral("Edit Selected Item"),
                                         QStringLiteral("Goto \"Used At\" Location"),
                                         QStringLiteral("Generate Password...")};
    for (int i = 0; i < 5; ++i)
        m_dataItems[i] = item(m_dataMenu, QStringLiteral("mnuDataItem_%1").arg(i), data[i]);
    // Added later, after the data items; a key of its own.
    m_findItem = new QAction(QStringLiteral("Find..."), m_dataMenu);
    m_findItem->setObjectName(QStringLiteral("mnuDataFind"));
    // The platform's standard Find key.
    m_findItem->setShortcut(QKeySequence::Find);
    m_dataMenu->addAction(m_findItem);
    m_copyMenu = menu("mnuCopy", QStringLiteral("Copy"));
    const std::array<QString, 3> copy = {QStringLiteral("Selected Username"), QStringLiteral("Selected Password"),
                                         QStringLiteral("Selected Used At Location")};
    for (int i = 0; i < 3; ++i)
        m_copyItems[i] = item(m_copyMenu, QStringLiteral("mnuCopyItem_%1").arg(i), copy[i]);
    m_helpMenu = menu("mnuHelp", QStringLiteral("Help"));
    m_helpItems[0] = item(m_helpMenu, QStringLiteral("mnuHelpItem_0"), QStringLiteral("View Help"));
    m_aboutMenu = menu("mnuAbout", QStringLiteral("About"));
    m_aboutItems[0] = item(m_aboutMenu, QStringLiteral("mnuAboutItem_0"), QStringLiteral("About this software"));

    // Exit goes through close, so closeEvent still emits unloaded.
    connect(m_fileItems[0], &QAction::triggered, this, &QWidget::close);
    connect(m_lockItem, &QAction::triggered, this, &MainWindow::lockRequested);
    connect(m_settingsItem, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(m_dataItems[0], &QAction::triggered, this, &MainWindow::addEntry);
    connect(m_dataItems[1], &QAction::triggered, this, &MainWindow::deleteSelected);
    connect(m_dataItems[2], &QAction::triggered, this, &MainWindow::editSelected);
    connect(m_dataItems[3], &QAction::triggered, this, &MainWindow::goToLocation);
    connect(m_dataItems[4], &QAction::triggered, this, &MainWindow::generatorRequested);
    connect(m_findItem, &QAction::triggered, this, &MainWindow::findRequested);
    for (int i = 0; i < 3; ++i)
        connect(m_copyItems[i], &QAction::triggered, this, [this, i] { copyField(i); });
    connect(m_helpItems[0], &QAction::triggered, this, &MainWindow::viewHelp);
    connect(m_aboutItems[0], &QAction::triggered, this, &MainWindow::about);
}

// Runs once the window exists: the title and the website caption come from the product identity,
// and the three columns are added and sized here.
void MainWindow::onLoad()
{
    const ProductIdentity& id = m_ctx.identity;
    setWindowTitle(id.productName + QStringLiteral(" by ") + id.companyName);
    m_websiteButton->setText(QStringLiteral("Visit ") + id.companyWebsite);
    EntryListModel& model = m_entryList->entries();
    const std::array<QString, 3> titles = {QStringLiteral("Username"), QStringLiteral("Password"),
                                           QStringLiteral("Website/Location")};
    const auto widths = columnWidthsTwips();
    for (int i = 0; i < 3; ++i) {
        model.addColumn(titles[i]);
        // Each section is sized just after its column is added, converting the twip width to
        // pixels.
        m_entryList->header()->resizeSection(i, twipsToPixels(widths[i]));
    }
    m_statusPanel->setMinimumWidth(0); // the one panel fills the bar
    // The password column starts as the context's away settings say.
    setPasswordsHidden(m_ctx.away.hidePasswords);
}

void MainWindow::setPasswordsHidden(bool hidden)
{
    m_entryList->entries().setPasswordsHidden(hidden);
}

// The conflict case is tested before ok, so a save diverted beside the file is always reported
// that way whatever ok says; a failure shows a critical box, and only a success reaches the time
// stamp and the notes.
void MainWindow::reportSave(const VaultSession::Saved& saved, const QString& done)
{
    if (!saved.conflictFile.isEmpty()) {
        // Never written over: the change went beside it.
        const QString file = QDir::toNativeSeparators(m_ctx.vault.path());
        const QString beside = QDir::toNativeSeparators(saved.conflictFile);
        m_ctx.platform.messages.show(
            this,
            QStringLiteral("The data file was changed elsewhere, and %1:\n\n%2\n\n"
                           "It was left as it is. The list, with your change, was saved to this file beside it:"
                           "\n\n%3")
                .arg(saved.reason, file, beside),
            MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
        // Returning the void call ends the method once the status line is set.
        return showStatus(QStringLiteral("Not saved to the data file (%1); saved to %2").arg(saved.reason, beside));
    }
    if (!saved.ok) {
        reportSaveFailure(saved.reason, QStringLiteral("The entries"));
        return showStatus(QStringLiteral("Save failed: data NOT saved (") + saved.reason +
                          QStringLiteral("); the change is kept in the list"));
    }
    // A command's own words replace the time stamp, e.g. entrySaved's "Added new entry.  Data
    // saved.".
    QString status = done.isEmpty() ? QStringLiteral("Saved ") + generalDateText(QDateTime::currentDateTime()) : done;
    if (saved.merged)
        status += QStringLiteral("  Changes made elsewhere were merged.");
    if (saved.sealedElsewhere)
        status += QStringLiteral("  The data file was sealed elsewhere: it was saved sealed.");
    if (saved.cutShort)
        status += QStringLiteral("  The data file looked cut short: nothing was deleted because of it.");
    if (saved.madeOwnerOnly)
        status += QStringLiteral("  The data file was readable by other accounts: it is now readable by you alone.");
    // copiesText may open its own boxes before the status line is set; its words go after the save
    // notes.
    showStatus(status + copiesText(saved.copies));
}

// Merge notes appear only when at least one copy was merged, and needLook picks singular or
// plural: 1 gives "1 entry needs a look", 3 gives "3 entries need a look"; a merge that was not
// saved, cut-short copies and refused copies are reported either way, each with a box.
QString MainWindow::copiesText(const VaultSession::CopiesMerged& copies)
{
    QString text;
    if (copies.copies > 0) {
        text += QStringLiteral("  Changes from another machine were merged.");
        if (copies.needLook == 1)
            text += QStringLiteral("  1 entry needs a look: it was changed on both machines.");
        else if (copies.needLook > 1)
            text +=
                QStringLiteral("  %1 entries need a look: they were changed on both machines.").arg(copies.needLook);
        if (copies.noRecord)
            text += QStringLiteral("  Entries deleted on one machine may have come back.");
    }
    if (!copies.notSaved.isEmpty()) {
        reportSaveFailure(copies.notSaved, QStringLiteral("The merged entries"));
        text += QStringLiteral("  The merge was not saved (%1); it is kept in the list.").arg(copies.notSaved);
    }
    for (const QString& cut : copies.cutShort) {
        const QString copy = QDir::toNativeSeparators(cut);
        m_ctx.platform.messages.show(
            this,
            QStringLiteral("A copy of the data file that a sync tool left beside it looks cut short: it does not end "
                           "as every save ends it.\n\n%1\n\nWhat it adds or changes was merged; nothing it lacks was "
                           "deleted. It was left where it is.")
                .arg(copy),
            MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
        text += QStringLiteral("  Kept: %1 looks cut short; nothing it lacks was deleted.").arg(copy);
    }
    // refused and reasons are read index for index, so reasons must hold an entry for every
    // refused path.
    for (int i = 0; i < copies.refused.size(); ++i) {
        const QString copy = QDir::toNativeSeparators(copies.refused[i]);
        m_ctx.platform.messages.show(
            this,
            QStringLiteral("A copy of the data file that a sync tool left beside it cannot be merged, because "
                           "%1:\n\n%2\n\nIt was left where it is.")
                .arg(copies.reasons[i], copy),
            MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Warning);
        text += QStringLiteral("  Not merged: %1 (%2).").arg(copy, copies.reasons[i]);
    }
    return text;
}

// The box names what failed, the data file's native path and the reason.
void MainWindow::reportSaveFailure(const QString& reason, const QString& what)
{
    m_ctx.platform.messages.show(this,
                                 QStringLiteral("%1 could not be saved to the data file:\n\n%2\n\n%3\n\n"
                                                "The file still holds what was last saved.")
                                     .arg(what, QDir::toNativeSeparators(m_ctx.vault.path()), reason),
                                 MessageBoxes::Buttons::Ok, {}, MessageBoxes::Icon::Critical);
}

// saved.row is a vault row; shownRow maps it to the list's row in case a find is on, and the
// command's words replace the time stamp.
void MainWindow::entrySaved(const VaultSession::Saved& saved)
{
    // The user sees the entry just saved.
    m_entryList->scrollTo(m_entryList->entries().index(m_entryList->entries().shownRow(saved.row), 0));
    reportSave(saved, QStringLiteral("Added new entry.  Data saved."));
}

void MainWindow::showStatus(const QString& text)
{
    // The panel cuts the text off at its edge anyway; a field of megabytes from a damaged file
    // would otherwise be measured whole.
    m_statusPanel->setText(EntryStore::shownText(text));
}

QString MainWindow::statusText() const
{
    return m_statusPanel->text();
}

// firstSelectedRow is 1-based with 0 for none, so selected - 1 is the shown row; the id is taken
// before find renumbers the rows and survives keystrokes that leave nothing selected.
void MainWindow::showMatching(const QString& text)
{
    EntryListModel& model = m_entryList->entries();
    // The entry selected last is selected again when every row shows, even if a find hid it.
    if (const int selected = firstSelectedRow(); selected > 0)
        m_selectedWhileFinding = model.idAt(selected - 1);
    model.find(text);
    // Once the find ends, vault rows and shown rows are the same, so rowOfId gives the row to
    // select; a selection the user made meanwhile is kept instead.
    if (!model.finding()) {
        if (firstSelectedRow() == 0 && m_selectedWhileFinding)
            m_entryList->selectRow(model.rowOfId(*m_selectedWhileFinding));
        m_selectedWhileFinding.reset();
    }
    // The total is the vault's full count, e.g. "3 of 40 shown" while finding.
    const int total = m_ctx.vault.entries().count();
    showStatus(model.finding() ? QStringLiteral("%1 of %2 shown").arg(model.count()).arg(total)
                               : QStringLiteral("All %1 entries shown").arg(total));
    // Brings the selection into view, turning the 1-based row back into a 0-based index.
    const int row = firstSelectedRow();
    if (row > 0)
        m_entryList->scrollTo(model.index(row - 1, 0));
}

int MainWindow::firstSelectedRow() const
{
    return m_entryList->firstSelectedRow();
}

// The vault gets header1 - 1: with ascending order, clicking header 2 sorts column 1 descending,
// and clicking header 3 next sorts column 2 ascending.
void MainWindow::sortByColumn(int header1)
{
    // Every click turns the direction round, whichever column it names; an empty list is left
    // exactly as it is.
    if (m_ctx.vault.entries().count() == 0)
        return;
    const SortSettings now = m_ctx.vault.sortSettings();
    m_ctx.vault.sort({true, header1 - 1, now.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder});
}

// The close is always accepted; unloaded tells the rest of the program the window is going.
void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit unloaded();
}
