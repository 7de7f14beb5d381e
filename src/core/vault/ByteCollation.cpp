/*
 * Builds, from an ICU collator, a table that turns enciphered field bytes straight into collation
 * keys, then streams those keys out in slices. of() checks the collator's attributes, deciphers
 * and case folds each of the 256 byte values, and takes each one's two-level weights from the
 * library's sort key. It then adds the collator's contractions made only of those characters,
 * longest first. token() picks the weights at a position, and part() walks the field with a Place:
 * primary weights, a separator, secondary weights, then a final zero, writing only the requested
 * slice.
 */
#include "core/vault/ByteCollation.h"

#include "core/vault/VaultFormat.h"

#include <QSet>
#include <algorithm>
#include <unicode/ucol.h>
#include <unicode/uset.h>

namespace {

// These are the bytes ICU puts between levels and at a key's end; weightsOf splits library keys at
// them, and part writes them the same way.
constexpr quint8 kLevelSeparator = 0x01;
constexpr quint8 kKeyEnd = 0x00;

// Also false when the query fails, so an attribute that cannot be read refuses the table.
bool attributeIs(const UCollator* collator, UColAttribute attribute, UColAttributeValue value)
{
    UErrorCode status = U_ZERO_ERROR;
    return ucol_getAttribute(collator, attribute, &status) == value && U_SUCCESS(status);
}

// The collator's contractions made only of these characters, and the characters weighed by
// those before them (with those). Nothing when the library cannot say.
std::optional<QStringList> contractionsOf(const UCollator* collator, const QSet<char16_t>& characters,
                                          bool withPrefixes)
{
    UErrorCode status = U_ZERO_ERROR;
    USet* set = uset_openEmpty();
    // With prefixes asked for, the set also holds strings whose last character is weighed by those
    // before it, which the table treats as contractions.
    ucol_getContractionsAndExpansions(collator, set, nullptr, static_cast<UBool>(withPrefixes), &status);
    std::optional<QStringList> out;
    if (U_SUCCESS(status)) {
        out.emplace();
        std::vector<UChar> item(64);
        for (int32_t i = 0; i < uset_getItemCount(set); ++i) {
            UChar32 start = 0;
            UChar32 end = 0;
            UErrorCode itemStatus = U_ZERO_ERROR;
            const int32_t length = uset_getItem(set, i, &start, &end, item.data(), int32_t(item.size()), &itemStatus);
            if (U_FAILURE(itemStatus) || length == 0)
                continue; // single characters: no contraction
            // A contraction holding any character that no byte folds to can never occur in a
            // field, so it is left out.
            bool all = true;
            for (int32_t c = 0; c < length && all; ++c)
                all = characters.contains(item[size_t(c)]);
            if (all)
                out->append(QString(reinterpret_cast<const QChar*>(item.data()), length));
        }
    }
    // The set is closed on the failure path as well as on success.
    uset_close(set);
    return out;
}

// A text's weights: its key at two levels, split at the level separator; false where the key is
// of another shape or the weights do not fit.
bool weightsOf(const UCollator* collator, const QString& text, ByteCollation::Weights& w)
{
    // ucol_getSortKey returns the size a key needs even when that size exceeds this buffer, so a
    // key longer than 64 bytes shows up as size and is refused below.
    quint8 key[64];
    const int32_t size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(text.constData()),
                                         int32_t(text.size()), key, int32_t(sizeof key));
    int32_t separator = 0;
    // Primary weights run up to the first separator, and secondary weights run from after it to
    // the final zero.
    while (separator < size && key[separator] != kLevelSeparator)
        ++separator;
    const int32_t secondary = separator + 1;
    const int32_t end = size - 1;
    // For a key [p1 p2 01 s1 00]: size is 5, separator 2, secondary 3 and end 4, giving primary p1
    // p2 and secondary s1. The key is refused when it is empty, truncated, has no separator before
    // its end, has more than 14 bytes at a level, or holds a second separator (a third level).
    if (size <= 0 || size > int32_t(sizeof key) || separator >= end || key[end] != kKeyEnd ||
        separator > int32_t(sizeof w.bytes[0]) || end - secondary > int32_t(sizeof w.bytes[1]) ||
        std::find(key + secondary, key + end, kLevelSeparator) != key + end)
        return false;
    w.size[0] = quint8(separator);
    w.size[1] = quint8(end - secondary);
    std::copy(key, key + separator, w.bytes[0]);
    std::copy(key + secondary, key + end, w.bytes[1]);
    return true;
}

} // namespace

// A single refusal (an attribute, a byte that folds to more than one unit, or weights that do not
// fit) leaves no table, and sort then uses library keys.
std::optional<ByteCollation> ByteCollation::of(const UCollator* collator)
{
    // Keys of two levels read forwards, every character weighed.
    if (!collator || !attributeIs(collator, UCOL_STRENGTH, UCOL_SECONDARY) ||
        !attributeIs(collator, UCOL_FRENCH_COLLATION, UCOL_OFF) ||
        !attributeIs(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE) ||
        !attributeIs(collator, UCOL_CASE_LEVEL, UCOL_OFF) || !attributeIs(collator, UCOL_NUMERIC_COLLATION, UCOL_OFF))
        return std::nullopt;
    auto table = std::make_shared<Table>();
    QSet<char16_t> characters;
    // Every byte value is checked, so part never meets a byte without weights.
    for (int byte = 0; byte < 256; ++byte) {
        const char enciphered = static_cast<char>(byte);
        // Folding first gives the bytes for "A" and "a" the same weights, as the secondary
        // strength, which ignores case, would.
        const QString folded = vaultformat::decipheredText(QByteArrayView(&enciphered, 1)).toCaseFolded();
        if (folded.size() != 1 || !weightsOf(collator, folded, table->single[size_t(byte)]))
            return std::nullopt;
        // folded keeps the character each byte stands for, so token can match contractions byte by
        // byte.
        table->folded[size_t(byte)] = folded.at(0).unicode();
        characters.insert(folded.at(0).unicode());
    }
    // A character weighed by the one before it (the "·" after an "l") is as a contraction of the
    // two: the pair's weights are the first's, then the second's in that place.
    const std::optional<QStringList> contractions = contractionsOf(collator, characters, true);
    if (!contractions)
        return std::nullopt;
    for (const QString& chars : *contractions) {
        Contraction c{chars, {}};
        if (!weightsOf(collator, chars, c.weights))
            return std::nullopt;
        table->contractions.push_back(c);
        // Marks every byte that folds to the contraction's first character, so token searches the
        // list only where a match can start.
        for (int byte = 0; byte < 256; ++byte)
            table->startsContraction[size_t(byte)] =
                table->startsContraction[size_t(byte)] || table->folded[size_t(byte)] == chars.at(0).unicode();
    }
    // Longest first, and stable among equal lengths, so token's first match is the longest: "ch"
    // is found before "c".
    std::stable_sort(
        table->contractions.begin(), table->contractions.end(),
        [](const Contraction& a, const Contraction& b) { return a.characters.size() > b.characters.size(); });
    ByteCollation out;
    out.m_table = std::move(table);
    return out;
}

const ByteCollation::Weights& ByteCollation::token(QByteArrayView field, quint32 at, quint32* bytes) const
{
    const Table& t = *m_table;
    const auto byteAt = [&](qsizetype i) { return static_cast<quint8>(field[i]); };
    *bytes = 1;
    // A byte that starts no contraction goes straight to its single weights.
    if (t.startsContraction[byteAt(at)]) {
        for (const Contraction& c : t.contractions) {
            const qsizetype n = c.characters.size();
            // A contraction that would run past the field's end cannot match at this position.
            if (qsizetype(at) + n > field.size())
                continue;
            bool match = true;
            for (qsizetype i = 0; i < n && match; ++i)
                match = t.folded[byteAt(at + i)] == c.characters.at(i).unicode();
            if (match) {
                *bytes = quint32(n);
                return c.weights;
            }
        }
    }
    // *bytes stays 1 for a single byte.
    return t.single[byteAt(at)];
}

qsizetype ByteCollation::part(QByteArrayView field, qsizetype from, qsizetype count, Place& place, quint8* out) const
{
    if (place.made > from)
        place = Place(); // given past it: again from the start
    const qsizetype end = from + count;
    qsizetype given = 0;
    // Every byte produced counts in place.made, but only those at or past from are written, so a
    // call can resume or skip ahead without a buffer. For example, from 12 and count 12 after a
    // call that made 12 writes key bytes 12 to 23.
    const auto give = [&](quint8 byte) {
        if (qsizetype(place.made) >= from)
            out[given++] = byte;
        ++place.made;
    };
    // Stops at the request's end, or once level 2 is reached after the final zero; given is then
    // fewer than count.
    while (qsizetype(place.made) < end && place.level < 2) {
        if (place.at == quint32(field.size())) {
            // The level's end: the separator, or the key's end after the secondary weights.
            give(place.level == 0 ? kLevelSeparator : kKeyEnd);
            ++place.level;
            place.at = 0;
            place.within = 0;
            continue;
        }
        quint32 bytes = 1;
        const Weights& w = token(field, place.at, &bytes);
        // A size of 0 at this level gives nothing, and the check below moves past the token in the
        // same pass.
        const quint8 size = w.size[place.level];
        if (place.within < size) {
            give(w.bytes[place.level][place.within]);
            ++place.within;
        }
        // Not an else, so that a token with no weights at this level is passed over at once
        // instead of looping.
        if (place.within >= size) {
            place.at += bytes;
            place.within = 0;
        }
    }
    return given;
}
