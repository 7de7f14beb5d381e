#pragma once
#include "core/vault/EntrySearch.h"
#include "core/vault/VaultSession.h"

#include <QAbstractTableModel>
#include <optional>
#include <unordered_set>

// The entry list as the list view sees it: a view of the open vault's rows, following what the
// vault reports as it changes them. While a find is on, only the rows that match are shown (and
// those added meanwhile); its row numbers are then those shown, the vault's rows stay whole.
class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit EntryListModel(const VaultSession& vault, QObject* parent = nullptr);

    // The view asks for every row's index and flags on each layout: these answer directly.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Titles of the columns added so far (the main window adds them at load).
    void addColumn(const QString& title);

    const EntryStore& store() const { return m_store; }
    // Rows shown.
    int count() const { return m_finding ? int(m_found.size()) : m_store.count(); }
    Entry at(int row) const { return m_store.at(vaultRow(row)); }
    quint64 idAt(int row) const { return m_store.idAt(vaultRow(row)); }
    // The vault's row of an entry, shown or not; -1 when it is gone.
    int rowOfId(quint64 id) const { return m_store.rowOfId(id); }
    int vaultRow(int shownRow) const { return m_finding ? m_found[size_t(shownRow)] : shownRow; }
    // The shown row of a vault row, or -1 while a find hides it.
    int shownRow(int vaultRow) const;

    // Shows only the rows holding the text (ignoring case); an empty text shows every row.
    void find(const QString& text);
    bool finding() const { return m_finding; }
    std::vector<Entry> entries() const { return m_store.entries(); }
    const SortSettings& sortSettings() const { return m_vault.sortSettings(); }
    // The password column shows the same dots for every password.
    void setPasswordsHidden(bool hidden);
    bool passwordsHidden() const { return m_passwordsHidden; }

private:
    void reordered(const std::vector<int>& order);
    // While a find is on: what the vault reports, said of the rows shown.
    void connectWhileFinding(const VaultSession& vault);
    void refind(); // every row looked at again, the rows added meanwhile kept in view

    const VaultSession& m_vault;
    const EntryStore& m_store;
    QStringList m_titles;
    bool m_passwordsHidden = false;
    std::optional<EntrySearch> m_search;
    bool m_finding = false;
    std::vector<int> m_found; // vault rows shown, ascending, while a find is on
    std::vector<int> m_spare; // the room of the rows shown before, for the next keystroke
    std::unordered_set<quint64> m_addedWhileFinding;
    int m_insertedFirst = -1;
    int m_insertedLast = -1;
};
