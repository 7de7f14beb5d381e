// New passwords: of the length asked, from the classes asked and holding each of them, always
// storable in the data file, drawn without bias, and their strength counted honestly.
#include "core/generator/PasswordGenerator.h"
#include "core/vault/EntryRules.h"

#include <QTest>
#include <array>
#include <cmath>
#include <map>

using namespace passwordgenerator;

Q_DECLARE_METATYPE(passwordgenerator::Classes)

namespace {

constexpr std::array<CharacterClass, 4> kEachClass = {CharacterClass::Lower, CharacterClass::Upper,
                                                      CharacterClass::Digits, CharacterClass::Symbols};

int classOf(QChar ch)
{
    for (size_t i = 0; i < kEachClass.size(); ++i) {
        if (characters(kEachClass[i]).contains(ch))
            return int(i);
    }
    return -1;
}

// How many strings of the length over the classes' characters hold every class, counted one
// character at a time by the set of classes seen so far; in doubles, whose rounding is far below
// what the check allows.
double countHoldingEach(int length, Classes classes)
{
    std::vector<int> sizes;
    for (const CharacterClass c : kEachClass) {
        if (classes.testFlag(c))
            sizes.push_back(int(characters(c).size()));
    }
    const unsigned full = (1u << sizes.size()) - 1;
    std::vector<double> bySeen(full + 1, 0.0);
    bySeen[0] = 1;
    for (int i = 0; i < length; ++i) {
        std::vector<double> next(full + 1, 0.0);
        for (unsigned seen = 0; seen <= full; ++seen) {
            for (size_t c = 0; c < sizes.size(); ++c)
                next[seen | (1u << c)] += bySeen[seen] * sizes[c];
        }
        bySeen = next;
    }
    return bySeen[full];
}

// Pearson's chi-square of counts against the counts expected.
double chiSquare(const std::vector<double>& counts, const std::vector<double>& expected)
{
    double sum = 0;
    for (size_t i = 0; i < counts.size(); ++i)
        sum += (counts[i] - expected[i]) * (counts[i] - expected[i]) / expected[i];
    return sum;
}

} // namespace

class TestPasswordGenerator : public QObject {
    Q_OBJECT
private slots:
    void classesHoldTheirCharacters();
    void passwords_data();
    void passwords();
    void refusedSettings_data();
    void refusedSettings();
    void charactersAreEquallyLikely();
    void positionsAreAlike();
    void strength_data();
    void strength();
};

void TestPasswordGenerator::classesHoldTheirCharacters()
{
    QCOMPARE(characters(CharacterClass::Lower), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(characters(CharacterClass::Upper), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    QCOMPARE(characters(CharacterClass::Digits), QStringLiteral("0123456789"));
    // The symbols: every printable ASCII character that is neither a letter nor a digit, nor a
    // blank, nor the bar the field separator is made of.
    QString symbols;
    for (char16_t ch = 0x21; ch < 0x7F; ++ch) {
        if (!QChar(ch).isLetterOrNumber() && ch != u'|')
            symbols += QChar(ch);
    }
    QCOMPARE(characters(CharacterClass::Symbols), symbols);
    QCOMPARE(symbols.size(), 31);
}

void TestPasswordGenerator::passwords_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<Classes>("classes");
    QTest::newRow("as it opens") << 20 << kAllClasses;
    QTest::newRow("shortest, every class") << 8 << kAllClasses;
    QTest::newRow("longest, every class") << 128 << kAllClasses;
    QTest::newRow("digits only") << 8 << Classes(CharacterClass::Digits);
    QTest::newRow("symbols only") << 30 << Classes(CharacterClass::Symbols);
    QTest::newRow("letters") << 9 << (CharacterClass::Lower | CharacterClass::Upper);
    QTest::newRow("digits and symbols") << 8 << (CharacterClass::Digits | CharacterClass::Symbols);
}

void TestPasswordGenerator::passwords()
{
    QFETCH(int, length);
    QFETCH(Classes, classes);
    QSet<QString> seen;
    for (int i = 0; i < 300; ++i) {
        const ResultWith<QString> made = generate({length, classes});
        QVERIFY2(made.ok, qPrintable(made.reason));
        const QString& password = made.value;
        QCOMPARE(password.size(), length);
        std::array<bool, 4> present{};
        for (const QChar ch : password) {
            const int c = classOf(ch);
            QVERIFY2(c >= 0 && classes.testFlag(kEachClass[size_t(c)]), qPrintable(password));
            QVERIFY(ch.unicode() > 0x20 && ch.unicode() < 0x7F && ch != QLatin1Char('|'));
            present[size_t(c)] = true;
        }
        for (size_t c = 0; c < kEachClass.size(); ++c)
            QCOMPARE(present[c], classes.testFlag(kEachClass[c]));
        QCOMPARE(entryrules::problemWithField(password, false), QString());
        seen.insert(password);
    }
    // A fixed password, or one of a few, would repeat at once; 300 of 8 digits hold one repeat about
    // once in 2,000 runs, and ten never.
    QVERIFY2(seen.size() > 290, qPrintable(QString::number(seen.size())));
}

void TestPasswordGenerator::refusedSettings_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<Classes>("classes");
    QTest::addColumn<QString>("reason");
    const QString length = QStringLiteral("A password is from 8 to 128 characters long.");
    QTest::newRow("one too short") << 7 << kAllClasses << length;
    QTest::newRow("one too long") << 129 << kAllClasses << length;
    QTest::newRow("negative") << -20 << kAllClasses << length;
    QTest::newRow("no class") << 20 << Classes()
                              << QStringLiteral("Choose at least one kind of character for the password.");
}

void TestPasswordGenerator::refusedSettings()
{
    QFETCH(int, length);
    QFETCH(Classes, classes);
    QFETCH(QString, reason);
    const ResultWith<QString> made = generate({length, classes});
    QVERIFY(!made.ok);
    QCOMPARE(made.reason, reason);
    QCOMPARE(made.value, QString());
    QCOMPARE(problemWith({length, classes}), reason);
    QCOMPARE(strengthBits({length, classes}), 0.0);
}

void TestPasswordGenerator::charactersAreEquallyLikely()
{
    // 25,600 characters over 93: a byte taken modulo 93 would make 70 of them half as likely
    // again as the rest (chi-square near 630), and one fixed character adds about 150. Uniform
    // draws stay below 190 but about once in 100 million runs (92 degrees of freedom).
    const QString alphabet = characters(CharacterClass::Lower) + characters(CharacterClass::Upper) +
                             characters(CharacterClass::Digits) + characters(CharacterClass::Symbols);
    std::map<QChar, double> counts;
    const int passwords = 200;
    for (int i = 0; i < passwords; ++i) {
        for (const QChar ch : generate({kMaxLength, kAllClasses}).value)
            counts[ch] += 1;
    }
    QCOMPARE(counts.size(), size_t(alphabet.size()));
    std::vector<double> observed;
    for (const QChar ch : alphabet)
        observed.push_back(counts[ch]);
    const std::vector<double> expected(observed.size(), double(passwords) * kMaxLength / double(alphabet.size()));
    const double chi = chiSquare(observed, expected);
    QVERIFY2(chi < 190, qPrintable(QString::number(chi)));
}

void TestPasswordGenerator::positionsAreAlike()
{
    // Which class each of the 8 places holds, over 2,000 passwords: a class put at a place of its
    // own (the first, the last) stands out by hundreds; alike places stay below 80 but about once
    // in 100 million runs (21 degrees of freedom).
    const int passwords = 2000;
    std::array<std::array<double, 4>, kMinLength> table{};
    for (int i = 0; i < passwords; ++i) {
        const QString password = generate({kMinLength, kAllClasses}).value;
        QCOMPARE(password.size(), kMinLength);
        for (int at = 0; at < kMinLength; ++at)
            table[size_t(at)][size_t(classOf(password[at]))] += 1;
    }
    std::array<double, 4> byClass{};
    for (const auto& place : table) {
        for (size_t c = 0; c < 4; ++c)
            byClass[c] += place[c];
    }
    std::vector<double> observed;
    std::vector<double> expected;
    for (const auto& place : table) {
        for (size_t c = 0; c < 4; ++c) {
            observed.push_back(place[c]);
            expected.push_back(byClass[c] / kMinLength);
        }
    }
    const double chi = chiSquare(observed, expected);
    QVERIFY2(chi < 80, qPrintable(QString::number(chi)));
}

void TestPasswordGenerator::strength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<Classes>("classes");
    QTest::addColumn<double>("bits");
    // One class: length * log2(size), exactly.
    QTest::newRow("8 digits") << 8 << Classes(CharacterClass::Digits) << 8 * std::log2(10.0);
    QTest::newRow("20 lower case") << 20 << Classes(CharacterClass::Lower) << 20 * std::log2(26.0);
    // Several: fewer than length * log2(size), by the strings that miss a class.
    const auto counted = [](int length, Classes classes) { return std::log2(countHoldingEach(length, classes)); };
    const Classes letters = CharacterClass::Lower | CharacterClass::Upper;
    QTest::newRow("as it opens") << 20 << kAllClasses << counted(20, kAllClasses);
    QTest::newRow("shortest, every class") << 8 << kAllClasses << counted(8, kAllClasses);
    QTest::newRow("longest, every class") << 128 << kAllClasses << counted(128, kAllClasses);
    QTest::newRow("letters and digits") << 20 << (letters | CharacterClass::Digits)
                                        << counted(20, letters | CharacterClass::Digits);
    QTest::newRow("lower case and digits") << 8 << (CharacterClass::Lower | CharacterClass::Digits)
                                           << std::log2(std::pow(36.0, 8) - std::pow(26.0, 8) - std::pow(10.0, 8));
}

void TestPasswordGenerator::strength()
{
    QFETCH(int, length);
    QFETCH(Classes, classes);
    QFETCH(double, bits);
    const double got = strengthBits({length, classes});
    QVERIFY2(std::abs(got - bits) < 1e-9 * bits, qPrintable(QStringLiteral("%1, not %2").arg(got).arg(bits)));
    // What the dialog shows for the defaults: 20 characters of 93, less 0.16 bits for the
    // strings that miss a class.
    if (length == 20 && classes == kAllClasses) {
        QVERIFY(got < 20 * std::log2(93.0) && got > 20 * std::log2(93.0) - 0.2);
        QCOMPARE(int(std::floor(got)), 130);
    }
}

QTEST_GUILESS_MAIN(TestPasswordGenerator)
#include "test_password_generator.moc"
