/*
 * Presents the vault's entries as a table, one row per entry and one column per added title, with
 * the password column masked on request. During a find, m_found holds the matching vault rows in
 * ascending order, and shown row i is m_found[i]; otherwise shown rows and vault rows are the
 * same. The vault's row signals become model signals for shown rows only. Entries added during a
 * find stay shown until the find ends. Find and reorder carry the persistent indexes to their
 * entries by way of vault rows.
 */
#include "windows/main/EntryListModel.h"

#include "core/platform/AwaySettings.h"
#include "core/vault/VaultSession.h"

#include <algorithm>

EntryListModel::EntryListModel(const VaultSession& vault, QObject* parent)
    : QAbstractTableModel(parent), m_vault(vault), m_store(vault.entries())
{
    connect(&vault, &VaultSession::rowsAboutToBeInserted, this, [this](int first, int last) {
        if (!m_finding)
            return beginInsertRows({}, first, last);
        // While finding, the range is only kept here; the model's insert is announced in
        // rowsInserted, once the shown positions are worked out.
        m_insertedFirst = first;
        m_insertedLast = last;
    });
    connect(&vault, &VaultSession::rowsInserted, this, [this] {
        if (!m_finding)
            return endInsertRows();
        // Added while finding: shown, whatever they hold.
        const int added = m_insertedLast - m_insertedFirst + 1;
        std::vector<int>& found = m_found;
        const auto at = std::lower_bound(found.begin(), found.end(), m_insertedFirst);
        const int shownAt = int(at - found.begin());
        beginInsertRows({}, shownAt, shownAt + added - 1);
        for (auto it = at; it != found.end(); ++it)
            *it += added;
        std::vector<int> rows(static_cast<size_t>(added));
        for (int i = 0; i < added; ++i) {
            rows[size_t(i)] = m_insertedFirst + i;
            // Ids, not rows, are remembered, so these entries stay shown through later reorders
            // and new find texts until the find ends.
            m_addedWhileFinding.insert(m_store.idAt(m_insertedFirst + i));
        }
        found.insert(found.begin() + shownAt, rows.begin(), rows.end());
        endInsertRows();
    });
    connect(&vault, &VaultSession::rowChanged, this, [this](int row) {
        const int shown = shownRow(row);
        if (shown >= 0)
            emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
    });
    connect(&vault, &VaultSession::rowsAboutToBeRemoved, this, [this](int first, int last) {
        if (!m_finding)
            return beginRemoveRows({}, first, last);
        // Here m_insertedFirst and m_insertedLast hold the removed range, for rowsRemoved to use.
        m_insertedFirst = first;
        m_insertedLast = last;
        const auto from = std::lower_bound(m_found.begin(), m_found.end(), first);
        const auto to = std::upper_bound(from, m_found.end(), last);
        // Only removals that touch shown rows are announced; the other removals just shift later
        // rows in rowsRemoved.
        if (from != to)
            beginRemoveRows({}, int(from - m_found.begin()), int(to - m_found.begin()) - 1);
    });
    connect(&vault, &VaultSession::rowsRemoved, this, [this] {
        if (!m_finding)
            return endRemoveRows();
        std::vector<int>& found = m_found;
        const auto from = std::lower_bound(found.begin(), found.end(), m_insertedFirst);
        const auto to = std::upper_bound(from, found.end(), m_insertedLast);
        const bool shownGone = from != to;
        const int removed = m_insertedLast - m_insertedFirst + 1;
        // Example: with m_found {2,5,6,9} and vault rows 5 to 6 removed, from and to cover shown
        // rows 1 to 2, 9 becomes 7, and m_found ends as {2,7}.
        for (auto it = to; it != found.end(); ++it)
            *it -= removed;
        found.erase(from, to);
        if (shownGone)
            endRemoveRows();
    });
    connect(&vault, &VaultSession::rowsAboutToBeReordered, this,
            [this] { emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); });
    connect(&vault, &VaultSession::rowsReordered, this, &EntryListModel::reordered);
    connect(&vault, &VaultSession::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&vault, &VaultSession::rowsReset, this, [this] {
        // m_found is rebuilt before endResetModel, so the count read after the reset matches the
        // new store.
        if (m_finding)
            refind();
        endResetModel();
    });
}

int EntryListModel::shownRow(int vaultRow) const
{
    if (!m_finding)
        return vaultRow;
    // This is a binary search on the sorted m_found; -1 means the find does not show that vault
    // row.
    const auto it = std::lower_bound(m_found.begin(), m_found.end(), vaultRow);
    return it != m_found.end() && *it == vaultRow ? int(it - m_found.begin()) : -1;
}

void EntryListModel::find(const QString& text)
{
    // The selection and the current row stay on their entries where those are still shown.
    emit layoutAboutToBeChanged();
    // Persistent indexes are turned into vault rows while m_found still holds the old find, then
    // mapped back after it changes. An entry that is no longer shown gets an invalid index and
    // drops out of the selection.
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> vaultRows;
    vaultRows.reserve(size_t(persistent.size()));
    for (const QModelIndex& idx : persistent)
        vaultRows.push_back(vaultRow(idx.row()));
    EntrySearch search(text);
    if (search.isEmpty()) {
        // An empty search ends the find and forgets the entries added during it.
        m_search.reset();
        m_finding = false;
        m_found.clear();
        m_addedWhileFinding.clear();
    } else if (m_finding && m_search && m_addedWhileFinding.empty() && search.narrows(*m_search)) {
        search.rowsIn(m_store, m_found, m_spare); // the text grew: among the rows shown
        std::swap(m_found, m_spare);
        m_search = std::move(search);
    } else {
        // Any other text searches the whole store again, and refind keeps the entries added during
        // the find shown.
        m_search = std::move(search);
        m_finding = true;
        refind();
    }
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i) {
        const int shown = shownRow(vaultRows[size_t(i)]);
        moved.append(shown < 0 ? QModelIndex() : index(shown, persistent[i].column()));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged();
}

void EntryListModel::refind()
{
    // With no added entries, rowsIn fills m_found from the whole store.
    if (m_addedWhileFinding.empty()) {
        m_search->rowsIn(m_store, m_found);
        return;
    }
    m_found.clear();
    // Scanning rows upward keeps m_found sorted, as the binary search in shownRow needs.
    for (int row = 0; row < m_store.count(); ++row) {
        if (m_search->matches(m_store, row) || m_addedWhileFinding.count(m_store.idAt(row)) > 0)
            m_found.push_back(row);
    }
}

QModelIndex EntryListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Rows here are shown rows, and columns are limited to the titles added so far.
    if (parent.isValid() || row < 0 || column < 0 || row >= count() || column >= m_titles.size())
        return {};
    return createIndex(row, column);
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int EntryListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    // Column 1 is masked while passwords are hidden; other cells are read from the vault row
    // behind the shown row.
    if (index.column() == 1 && m_passwordsHidden)
        return hiddenPassword();
    return m_store.shownField(vaultRow(index.row()), index.column());
}

void EntryListModel::setPasswordsHidden(bool hidden)
{
    if (hidden == m_passwordsHidden)
        return;
    m_passwordsHidden = hidden;
    // Only column 1 is refreshed, and only when there is a row and that column exists.
    if (count() > 0 && m_titles.size() > 1)
        emit dataChanged(index(0, 1), index(count() - 1, 1), {Qt::DisplayRole});
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void EntryListModel::addColumn(const QString& title)
{
    // Columns are only ever appended, so a title's position is the field index that data reads.
    const int at = static_cast<int>(m_titles.size());
    beginInsertColumns({}, at, at);
    m_titles.append(title);
    endInsertColumns();
}

void EntryListModel::reordered(const std::vector<int>& order)
{
    // Selection and current row move with their rows; a find shows the same entries, in the
    // list's new order.
    const int n = m_store.count();
    // order[i] is the old row now at position i, and newRowOf inverts it. Example: order {2,0,1}
    // gives newRowOf {1,2,0}, so old row 2 is now row 0.
    std::vector<int> newRowOf(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        newRowOf[size_t(order[size_t(i)])] = i;
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> vaultRows;
    vaultRows.reserve(size_t(persistent.size()));
    for (const QModelIndex& idx : persistent)
        vaultRows.push_back(newRowOf[size_t(vaultRow(idx.row()))]);
    if (m_finding) {
        for (int& row : m_found)
            row = newRowOf[size_t(row)];
        // The mapped rows are sorted again to keep m_found ascending, so the same entries are
        // shown in the list's new order.
        std::sort(m_found.begin(), m_found.end());
    }
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved.append(index(shownRow(vaultRows[size_t(i)]), persistent[i].column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
