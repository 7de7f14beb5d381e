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
    // The matching rows, ascending, into `rows` (its room kept: a list of a million rows would
    // otherwise pay for fresh memory at every keystroke): of every row, or of these (ascending).
    void rowsIn(const EntryStore& store, std::vector<int>& rows) const;
    void rowsIn(const EntryStore& store, const std::vector<int>& among, std::vector<int>& rows) const;
    // Every row this one matches, the earlier one matched too (the text only grew): a keystroke
    // then looks at the rows shown, not the whole list.
    bool narrows(const EntrySearch& earlier) const;

private:
    bool holdsAt(const quint8* line, qsizetype at) const;
    // A row's stored line (fields [0, end1), [start2, end2), [start3, size)) holds the text;
    // `readable` bytes from its start may be read.
    bool lineHolds(const quint8* line, qsizetype size, qsizetype readable, qsizetype end1, qsizetype start2,
                   qsizetype end2, qsizetype start3) const;

    QString m_text;
    QString m_folded;
    QByteArray m_needle;              // the folded text in the code page; empty when it cannot hold it
    bool m_storable = true;           // every character has a byte in the code page
    std::array<quint8, 256> m_fold{}; // a stored byte, folded, in the code page
    std::vector<quint8> m_firstBytes; // the stored bytes that fold to the text's first character (up to 4)
};
