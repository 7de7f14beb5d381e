/*
 * Generates the benchmark's entries from a seeded generator of its own and turns them into data
 * files. makeEntries draws every length and character from one Random in a fixed order, so a seed
 * always yields the same entries. withChanges gives some of those entries new passwords for a
 * later round, and fileOf turns them into file bytes under kMaster. writeFile puts the bytes on
 * disk through a temporary file that is renamed over the path. The code page's 256 characters are
 * decoded once and shared by all calls.
 */
#include "BenchData.h"

#include "core/platform/CodePage.h"
#include "support/VaultBytes.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace benchdata {

namespace {

// Deterministic on every platform, unlike the standard distributions.
class Random {
public:
    // The state starts as the seed, so two generators with the same seed give the same sequence on
    // any platform.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // Only this step changes the state, adding a fixed increment that wraps at 2^64; the
        // returned value is a copy scrambled by xor-shifts and multiplies.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Reduces modulo n, so n must be positive: below(12) is 0 to 11.
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    // Inclusive at both ends: between(8, 30) is 8 + below(23), so 8 to 30.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    quint64 m_state;
};

const std::array<QChar, 256>& codePageChars()
{
    // Built on the first call only and kept for the process, each byte value decoded on its own.
    static const std::array<QChar, 256> chars = [] {
        std::array<QChar, 256> c{};
        for (int b = 0; b < 256; ++b)
            c[b] = codepage::decode(QByteArray(1, static_cast<char>(b))).at(0);
        return c;
    }();
    return chars;
}

// Mostly letters and digits; one character in twelve from anywhere in the code page but
// U+008D, which the editor refuses.
QChar randomChar(Random& rng, const char* common)
{
    // Each retry draws another byte from the same generator, so the entries that follow depend on
    // how many retries there were.
    if (rng.below(12) == 0) {
        for (;;) {
            const QChar ch = codePageChars()[rng.below(256)];
            if (ch.unicode() != 0x8D)
                return ch;
        }
    }
    // Otherwise a character of the common set, chosen uniformly by its length.
    const int n = static_cast<int>(std::strlen(common));
    return QLatin1Char(common[rng.below(n)]);
}

// Username and password may not hold "|||" nor end with "|": no two bars in a row, none last.
QString credential(Random& rng, int length)
{
    // This set holds no bar, so a bar can only come from the code-page draw.
    static const char* common = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        QChar ch = randomChar(rng, common);
        // A bar that would be last or would follow a bar becomes 'x', so the text "a||" comes out
        // as "a|x".
        if (ch == QLatin1Char('|') && (i == length - 1 || text.endsWith(QLatin1Char('|'))))
            ch = QLatin1Char('x');
        text.append(ch);
    }
    return text;
}

QString location(Random& rng, int length)
{
    static const char* common = "abcdefghijklmnopqrstuvwxyz0123456789-./";
    QString text = QStringLiteral("https://");
    while (text.size() < length)
        text.append(randomChar(rng, common));
    text.truncate(length);
    return text;
}

} // namespace

std::vector<Entry> makeEntries(int count, quint64 seed)
{
    Random rng(seed);
    std::vector<Entry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        Entry e;
        // Each length is drawn before its field's characters, in this order of fields; reordering
        // any draw changes every entry after it.
        e.username = credential(rng, rng.between(8, 30));
        e.password = credential(rng, rng.between(10, 24));
        e.location = location(rng, rng.between(15, 60));
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<Entry> withChanges(std::vector<Entry> entries, int changed, int round)
{
    // No changes asked for, or no entries, returns the list untouched.
    if (changed <= 0 || entries.empty())
        return entries;
    // Spreads the changes one step apart and shifts their start by the round: 100 entries, 3
    // changed, round 2 gives step 33 and rows 2, 35 and 68, with passwords "changed-2-2" and so
    // on.
    const size_t step = std::max<size_t>(1, entries.size() / size_t(changed));
    for (size_t i = size_t(round) % step, n = 0; i < entries.size() && n < size_t(changed); i += step, ++n)
        entries[i].password = QStringLiteral("changed-%1-%2").arg(round).arg(i);
    return entries;
}

QByteArray fileOf(const std::vector<Entry>& entries)
{
    return fullVault(kMaster, entries);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The bytes go to a file beside the path first, so the path never holds a partly written file
    // from this call.
    const QString temp = path + QStringLiteral(".tmp");
    QFile file(temp);
    // A failed open, a short write or a failed permission change ends the process.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qFatal("cannot write %s", qPrintable(temp));
    file.close();
    // Closed before the rename so buffered bytes reach the file; the rename replaces any file
    // already at the path.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot name %s", qPrintable(path));
}

} // namespace benchdata
