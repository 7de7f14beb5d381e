#include "core/generator/PasswordGenerator.h"

#include <sodium.h>

#include <array>
#include <cmath>
#include <vector>

namespace passwordgenerator {

namespace {

constexpr std::array<CharacterClass, 4> kClasses = {CharacterClass::Lower, CharacterClass::Upper,
                                                    CharacterClass::Digits, CharacterClass::Symbols};

bool randomReady()
{
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::vector<QString> chosenCharacters(Classes classes)
{
    std::vector<QString> chosen;
    for (const CharacterClass c : kClasses) {
        if (classes.testFlag(c))
            chosen.push_back(characters(c));
    }
    return chosen;
}

bool holdsEach(const QString& password, const std::vector<QString>& chosen)
{
    for (const QString& set : chosen) {
        bool found = false;
        for (const QChar ch : password)
            found = found || set.contains(ch);
        if (!found)
            return false;
    }
    return true;
}

} // namespace

QString characters(CharacterClass characterClass)
{
    switch (characterClass) {
    case CharacterClass::Lower: return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    case CharacterClass::Upper: return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case CharacterClass::Digits: return QStringLiteral("0123456789");
    case CharacterClass::Symbols: return QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{}~");
    }
    return {};
}

QString problemWith(const Settings& settings)
{
    if (settings.length < kMinLength || settings.length > kMaxLength)
        return QStringLiteral("A password is from %1 to %2 characters long.").arg(kMinLength).arg(kMaxLength);
    if (!(settings.classes & kAllClasses))
        return QStringLiteral("Choose at least one kind of character for the password.");
    return {};
}

ResultWith<QString> generate(const Settings& settings)
{
    const QString problem = problemWith(settings);
    if (!problem.isEmpty())
        return {Result::failure(problem)};
    if (!randomReady())
        return {Result::failure(QStringLiteral("The system's random source cannot be used."))};
    const std::vector<QString> chosen = chosenCharacters(settings.classes);
    QString alphabet;
    for (const QString& set : chosen)
        alphabet += set;
    // Drawn whole and drawn again while a class is missing: placing the missing classes instead
    // would make some passwords likelier than others. At the shortest length at least two draws
    // in five hold every class.
    QString password(settings.length, QChar());
    do {
        for (QChar& ch : password)
            ch = alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))];
    } while (!holdsEach(password, chosen));
    return {{}, password};
}

double strengthBits(const Settings& settings)
{
    if (!problemWith(settings).isEmpty())
        return 0;
    std::vector<qsizetype> sizes;
    for (const QString& set : chosenCharacters(settings.classes))
        sizes.push_back(set.size());
    qsizetype all = 0;
    for (const qsizetype size : sizes)
        all += size;
    // The share of all strings of the length that holds every class, by inclusion and exclusion
    // over the classes left out; as a share, so that no count of 94^128 is ever formed.
    double share = 0;
    for (unsigned left = 0; left < (1u << sizes.size()); ++left) {
        qsizetype remaining = all;
        int missing = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (left & (1u << i)) {
                remaining -= sizes[i];
                ++missing;
            }
        }
        const double term = std::pow(double(remaining) / double(all), settings.length);
        share += missing % 2 == 0 ? term : -term;
    }
    return settings.length * std::log2(double(all)) + std::log2(share);
}

} // namespace passwordgenerator
