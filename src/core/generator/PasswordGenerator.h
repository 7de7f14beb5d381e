#pragma once
#include "core/platform/Result.h"

#include <QFlags>
#include <QString>

// New passwords from libsodium's random source. Every password of the chosen length over the
// chosen classes that holds at least one character of each class is equally likely; no other
// password comes out. Every character is printable ASCII other than "|", so a generated password
// can always be stored in the data file, whose fields "|||" separates.
namespace passwordgenerator {

enum class CharacterClass : unsigned { Lower = 0x1, Upper = 0x2, Digits = 0x4, Symbols = 0x8 };
Q_DECLARE_FLAGS(Classes, CharacterClass)
Q_DECLARE_OPERATORS_FOR_FLAGS(Classes)

inline constexpr int kMinLength = 8;
inline constexpr int kMaxLength = 128;
inline constexpr int kDefaultLength = 20;
inline constexpr Classes kAllClasses =
    Classes(CharacterClass::Lower) | CharacterClass::Upper | CharacterClass::Digits | CharacterClass::Symbols;

struct Settings {
    int length = kDefaultLength;
    Classes classes = kAllClasses;
};

// The characters of one class: a-z, A-Z, 0-9, or the printable ASCII punctuation but "|".
QString characters(CharacterClass characterClass);

// Why these settings make no password (a length out of range, no class), in words for the user;
// empty when they make one.
QString problemWith(const Settings& settings);

// A new password, or why none was made.
ResultWith<QString> generate(const Settings& settings);

// How many bits of strength a password made with these settings has: log2 of how many passwords
// can come out, all equally likely. That is length * log2(alphabet size), less the share of those
// strings that miss a class; 0 for settings that make none.
double strengthBits(const Settings& settings);

} // namespace passwordgenerator
