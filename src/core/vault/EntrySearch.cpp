#include "core/vault/EntrySearch.h"

#include "core/platform/CodePage.h"
#include "core/vault/LineCipher.h"

#include <cstring>

namespace {

// The case-folded character of one code-page character, where the code page holds it.
int foldedByte(int byte)
{
    const QChar ch = codepage::decode(QByteArrayView(reinterpret_cast<const char*>(&byte), 1)).at(0);
    const int folded = codepage::byteFor(ch.toCaseFolded().unicode());
    return folded < 0 ? byte : folded;
}

} // namespace

EntrySearch::EntrySearch(const QString& text) : m_text(text), m_folded(text.toCaseFolded())
{
    for (int stored = 0; stored < 256; ++stored) {
        char plain = char(stored);
        cipherBytes(&plain, 1);
        m_fold[size_t(stored)] = quint8(foldedByte(quint8(plain)));
    }
    m_needle.reserve(m_folded.size());
    for (const QChar ch : std::as_const(m_folded)) {
        const int byte = codepage::byteFor(ch.unicode());
        if (byte < 0) {
            m_storable = false;
            m_needle.clear();
            break;
        }
        m_needle.append(char(foldedByte(byte)));
    }
}

bool EntrySearch::fieldHolds(QByteArrayView stored) const
{
    const qsizetype n = m_needle.size();
    const qsizetype last = stored.size() - n;
    if (last < 0)
        return false;
    const auto* bytes = reinterpret_cast<const quint8*>(stored.data());
    const auto* needle = reinterpret_cast<const quint8*>(m_needle.constData());
    const quint8 first = needle[0];
    for (qsizetype i = 0; i <= last; ++i) {
        if (m_fold[bytes[i]] != first)
            continue;
        qsizetype k = 1;
        while (k < n && m_fold[bytes[i + k]] == needle[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

bool EntrySearch::matches(const EntryStore& store, int row) const
{
    if (m_text.isEmpty())
        return true;
    if (store.keptAsIs(row)) {
        // Text the code page cannot hold: looked at as text.
        for (int column = 0; column < 3; ++column) {
            if (store.field(row, column).contains(m_text, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    if (!m_storable)
        return false; // a stored row holds no character the code page lacks
    return fieldHolds(store.storedField(row, 0)) || fieldHolds(store.storedField(row, 1)) ||
           fieldHolds(store.storedField(row, 2));
}

std::vector<int> EntrySearch::rowsIn(const EntryStore& store) const
{
    std::vector<int> rows;
    for (int row = 0; row < store.count(); ++row) {
        if (matches(store, row))
            rows.push_back(row);
    }
    return rows;
}

std::vector<int> EntrySearch::rowsIn(const EntryStore& store, const std::vector<int>& among) const
{
    std::vector<int> rows;
    for (const int row : among) {
        if (matches(store, row))
            rows.push_back(row);
    }
    return rows;
}

bool EntrySearch::narrows(const EntrySearch& earlier) const
{
    return m_folded.contains(earlier.m_folded);
}
