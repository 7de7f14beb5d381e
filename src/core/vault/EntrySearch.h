#pragma once
#include "core/vault/EntryStore.h"

#include <QString>
#include <array>
#include <vector>

// Find as you type: the rows whose username, password or location holds a text, ignoring case.
// The rows are looked at as they are stored (enciphered, in the code page), never made into
// strings, so that a keystroke over a long list costs one pass over its bytes.
class EntrySearch {
public:
    explicit EntrySearch(const QString& text);

    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool matches(const EntryStore& store, int row) const;
    // The matching rows, ascending: of every row, or of these (ascending) alone.
    std::vector<int> rowsIn(const EntryStore& store) const;
    std::vector<int> rowsIn(const EntryStore& store, const std::vector<int>& among) const;
    // Every row this one matches, the earlier one matched too (the text only grew): a keystroke
    // then looks at the rows shown, not the whole list.
    bool narrows(const EntrySearch& earlier) const;

private:
    bool fieldHolds(QByteArrayView stored) const;

    QString m_text;
    QString m_folded;
    QByteArray m_needle;              // the folded text in the code page; empty when it cannot hold it
    bool m_storable = true;           // every character has a byte in the code page
    std::array<quint8, 256> m_fold{}; // a stored byte, folded, in the code page
};
