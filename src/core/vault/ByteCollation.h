#pragma once
#include <QByteArrayView>
#include <QCollator>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

struct UCollator;

// A field's collation key made straight from its bytes as the file holds them (enciphered): each
// byte's character, case folded, has its weights in a table made once from the collation library,
// as has each contraction of such characters into one (the "l·" of Catalan, the "ch" of Czech),
// and a key is the primary weights of its characters (or contractions, the longest first) one
// after another, a level separator, then their secondary weights. That is the library's own order
// wherever the collator orders text of the code page so: secondary weights read forwards, no
// character folding to two. Where it does not, there is no table, and keys come from the library.
class ByteCollation {
public:
    // The table for an ICU collator set up as the list's, or none where it would order otherwise.
    static std::optional<ByteCollation> of(const UCollator* collator);

    // Bytes [from, from + count) of the field's key, into out; fewer where the key ends (its
    // final byte, zero, included). place carries where the key was left off, from one call to
    // the next for the same field; a new key starts from a default Place.
    struct Place {
        quint32 at = 0;     // the field's byte
        quint16 level = 0;  // 0 primary, 1 secondary, 2 ended
        quint16 within = 0; // bytes of that byte's weights given already
        quint32 made = 0;   // key bytes given so far
    };
    qsizetype part(QByteArrayView field, qsizetype from, qsizetype count, Place& place, quint8* out) const;

    struct Weights {
        quint8 size[2] = {0, 0}; // primary, secondary
        quint8 bytes[2][14] = {};
    };

private:
    struct Contraction {
        QString characters;
        Weights weights;
    };
    struct Table {
        std::array<Weights, 256> single;
        std::array<char16_t, 256> folded{};
        std::array<bool, 256> startsContraction{};
        std::vector<Contraction> contractions; // the longest first
    };
    // The weights of the field's character or contraction at `at`, and how many bytes it takes.
    const Weights& token(QByteArrayView field, quint32 at, quint32* bytes) const;

    std::shared_ptr<const Table> m_table;
};
