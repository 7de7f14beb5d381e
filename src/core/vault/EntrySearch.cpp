#include "core/vault/EntrySearch.h"

#include "core/platform/CodePage.h"
#include "core/vault/LineCipher.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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
    // The stored bytes that fold to the first character, when few enough to look for at once.
    if (!m_needle.isEmpty()) {
        for (int stored = 0; stored < 256; ++stored) {
            if (m_fold[size_t(stored)] == quint8(m_needle[0]))
                m_firstBytes.push_back(quint8(stored));
        }
        if (m_firstBytes.size() > 4)
            m_firstBytes.clear();
    }
}

bool EntrySearch::holdsAt(const quint8* line, qsizetype at) const
{
    const auto* needle = reinterpret_cast<const quint8*>(m_needle.constData());
    for (qsizetype k = 0; k < m_needle.size(); ++k) {
        if (m_fold[line[at + k]] != needle[k])
            return false;
    }
    return true;
}

bool EntrySearch::lineHolds(const quint8* line, qsizetype size, qsizetype readable, qsizetype end1, qsizetype start2,
                            qsizetype end2, qsizetype start3) const
{
    const qsizetype n = m_needle.size();
    const qsizetype last = size - n;
    // Within one field: a match over a separator holds '|', which a field never has, so this
    // is asked only of matches whose text has one.
    const auto withinAField = [&](qsizetype at) {
        return at + n <= end1 || (at >= start2 && at + n <= end2) || at >= start3;
    };
    const auto found = [&](qsizetype at) { return holdsAt(line, at) && withinAField(at); };
    qsizetype i = 0;
#if defined(__SSE2__)
    if (!m_firstBytes.empty()) {
        // Sixteen bytes at a time (SSE2, which every x86-64 processor has): where none is a
        // stored form of the first character, none starts a match. Bytes past the line are read
        // where storage goes on, and never taken as a start.
        __m128i firsts[4];
        const size_t kinds = m_firstBytes.size();
        for (size_t k = 0; k < kinds; ++k)
            firsts[k] = _mm_set1_epi8(char(m_firstBytes[k]));
        for (; i <= last && i + 16 <= readable; i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            quint32 starts = 0;
            for (size_t k = 0; k < kinds; ++k)
                starts |= quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, firsts[k])));
            if (last - i < 15)
                starts &= (2U << (last - i)) - 1; // past the last place a match can start
            while (starts != 0) {
                const qsizetype at = i + std::countr_zero(starts);
                if (found(at))
                    return true;
                starts &= starts - 1;
            }
        }
    }
#endif
    for (; i <= last; ++i) {
        if (m_fold[line[i]] == quint8(m_needle[0]) && found(i))
            return true;
    }
    return false;
}

bool EntrySearch::matches(const EntryStore& store, int row) const
{
    if (m_text.isEmpty())
        return true;
    const vaultformat::EntrySpan& span = store.spanOf(row);
    if (span.sizes[0] == vaultformat::kOversized) {
        // Text the code page cannot hold: looked at as text.
        for (int column = 0; column < 3; ++column) {
            if (store.field(row, column).contains(m_text, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    if (!m_storable)
        return false; // a stored row holds no character the code page lacks
    // The row's line at once: its three fields lie one after the other, a separator between.
    constexpr qsizetype kSeparator = qsizetype(sizeof vaultformat::kStoredSeparator) - 1;
    const qsizetype end1 = span.sizes[0];
    const qsizetype start2 = end1 + kSeparator;
    const qsizetype end2 = start2 + span.sizes[1];
    const qsizetype start3 = end2 + kSeparator;
    const qsizetype size = start3 + span.sizes[2];
    const QByteArrayView storage = store.storage();
    const auto* line = reinterpret_cast<const quint8*>(storage.data() + span.start);
    return lineHolds(line, size, storage.size() - span.start, end1, start2, end2, start3);
}

void EntrySearch::rowsIn(const EntryStore& store, std::vector<int>& rows) const
{
    rows.clear();
    for (int row = 0; row < store.count(); ++row) {
        if (matches(store, row))
            rows.push_back(row);
    }
}

void EntrySearch::rowsIn(const EntryStore& store, const std::vector<int>& among, std::vector<int>& rows) const
{
    rows.clear();
    for (const int row : among) {
        if (matches(store, row))
            rows.push_back(row);
    }
}

bool EntrySearch::narrows(const EntrySearch& earlier) const
{
    return m_folded.contains(earlier.m_folded);
}
