// The data file without windows: code page, cipher, the file's shapes, reading rules, storage.
#include "core/platform/CodePage.h"
#include "core/vault/DiskState.h"
#include "core/vault/EntryRules.h"
#include "core/vault/LineCipher.h"
#include "core/vault/SealedFormat.h"
#include "core/vault/VaultFile.h"
#include "core/vault/VaultFormat.h"
#include "core/vault/VaultStorage.h"
#include "support/ReferenceReader.h"
#include "support/VaultBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <unistd.h>

// Tests the vault data file apart from any window: the code page and the top-bit cipher, the exact
// bytes of each file shape, the parsing rules, agreement with a reference reader at awkward
// offsets, the field rules, and storage. Each slot named x_data adds rows that QtTest feeds one by
// one to the slot x through QFETCH. Registering std::vector<Entry> as a metatype lets it be a
// column. Storage tests work in a fresh QTemporaryDir, which is removed when the test ends.
Q_DECLARE_METATYPE(std::vector<Entry>)

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// An effective user id of 0 writes past mode bits, so a read-only folder cannot make a save fail;
// saveFailuresLeaveOldFile_data drops that row for root.
bool isRoot()
{
    return ::geteuid() == 0;
}

// Plain text as the file holds it: every byte with its top bit flipped (line ends are not).
QByteArray enciphered(QByteArray plain)
{
    // Every byte given is flipped, so callers append CR LF after the call. For example 'a' (0x61)
    // becomes 0xE1 and '|' (0x7C) becomes 0xFC, and flipping twice gives the input back.
    for (char& c : plain)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ 0x80u);
    return plain;
}

// What the reader makes of the file is what the reference reader makes of it.
void compareWithPlain(const QByteArray& file, const QByteArray& where)
{
    // Both readers get the same bytes, and the label tells which file failed whichever check
    // trips.
    const ReferenceFile plain = referenceRead(file);
    const vaultformat::Contents read = vaultformat::parse(file);
    QVERIFY2(read.firstLine == plain.firstLine, where.constData());
    QVERIFY2(read.entries.size() == plain.entries.size(), where.constData());
    QVERIFY2(read.entries == plain.entries, where.constData());
    QVERIFY2(read.damagedLines == plain.damagedLines, where.constData());
}

// A place far into a file, past its first lines.
constexpr qsizetype kFarIn = qsizetype(16) << 10;

} // namespace

// Slots run in the order they are declared, and each one is a separate test case.
class TestVault : public QObject {
    Q_OBJECT
private slots:
    void cipher_data();
    void cipher();
    void everyByteRoundTrips();
    void fileShapes_data();
    void fileShapes();
    void reading_data();
    void reading();
    void savedLinesReadBack();
    void readsAsTheReferenceReader_data();
    void readsAsTheReferenceReader();
    void longLinesThenShortOnes();
    void fieldProblems_data();
    void fieldProblems();
    void fileNamePart_data();
    void fileNamePart();
    void ensureCreatesOwnerOnlyEmptyLine();
    void fileExistsOnlyForFiles();
    void readsWholeFilesAndTellsThemApart_data();
    void readsWholeFilesAndTellsThemApart();
    void saveReplacesAtomicallyAndKeepsPermissions();
    void saveFailuresLeaveOldFile_data();
    void saveFailuresLeaveOldFile();
    void fieldsPastFourGigabytesAddUp();
};

// Each row gives text and the bytes the file stores for it: the character's Windows-1252 byte with
// the top bit flipped. For example é is 0xE9 and is stored as 0x69 ('i'), and Š is 0x8A and is
// stored as 0x0A, a bare LF. The euro sign is 0x80 and is stored as 0x00. The unassigned byte 0x81
// decodes to U+0081 and is stored as 0x01.
void TestVault::cipher_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("abc") << QStringLiteral("abc") << hex("E1E2E3");
    QTest::newRow("separator") << QStringLiteral("|||") << hex("FCFCFC");
    QTest::newRow("e acute is stored as i") << QStringLiteral("\u00e9") << QByteArray("i");
    QTest::newRow("i is stored as e acute") << QStringLiteral("i") << hex("E9");
    QTest::newRow("code 138 becomes LF") << QStringLiteral("\u0160") << hex("0A");
    QTest::newRow("euro becomes byte 0") << QStringLiteral("\u20ac") << hex("00");
    QTest::newRow("unassigned 0x81 kept") << QStringLiteral("\u0081") << hex("01");
}

// Checks that the cipher is its own inverse and that decoding the deciphered stored bytes gives
// the text back.
void TestVault::cipher()
{
    QFETCH(QString, plain);
    QFETCH(QByteArray, stored);
    const ResultWith<QByteArray> bytes = codepage::encode(plain);
    QVERIFY(bytes.ok);
    QCOMPARE(cipherBytes(bytes.value), stored);
    QCOMPARE(cipherBytes(cipherBytes(bytes.value)), bytes.value);
    QCOMPARE(codepage::decode(cipherBytes(stored)), plain);
}

// Every one of the 256 bytes must decode to exactly one character and encode back to itself, so no
// byte of a file is lost between reading and saving.
void TestVault::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = codepage::decode(all);
    QCOMPARE(text.size(), 256);
    const ResultWith<QByteArray> back = codepage::encode(text);
    QVERIFY(back.ok);
    QCOMPARE(back.value, all);
    // U+0080 has no byte even though byte 0x80 exists, because that byte decodes to the euro sign;
    // -1 means there is no byte for the character.
    QCOMPARE(codepage::byteFor(0x0080), -1); // not a Windows-1252 character
    QCOMPARE(codepage::byteFor(0x4e2d), -1);
}

// A missing file is written as a lone CR LF, and a password-only file as its enciphered line. A
// full vault ends in one extra CR LF after the entry lines. Entries keep the order they are given
// in, not sorted order, and an empty location still leaves its separator before the line end.
void TestVault::fileShapes_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("missing file") << vaultformat::emptyFile() << hex("0D0A");
    QTest::newRow("password only") << vaultformat::passwordOnly(QStringLiteral("abc")) << hex("E1E2E30D0A");
    QTest::newRow("empty list") << fullVault(QStringLiteral("abc"), {}) << hex("E1E2E30D0A0D0A");
    QTest::newRow("one entry, empty location")
        << fullVault(QStringLiteral("abc"), {{QStringLiteral("a"), QStringLiteral("b"), {}}})
        << hex("E1E2E30D0A"
               "E1FCFCFCE2FCFCFC0D0A"
               "0D0A");
    QTest::newRow("two entries in list order")
        << fullVault(QStringLiteral("i"), {{QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("c")},
                                           {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}})
        << hex("E90D0A"
               "E2FCFCFCE2FCFCFCE30D0A"
               "E1FCFCFCE1FCFCFCE10D0A"
               "0D0A");
}

void TestVault::fileShapes()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // Comparing the hex with spaces makes a failure show which byte differs.
    QCOMPARE(written.toHex(' '), expected.toHex(' '));
}

// Each row gives raw file bytes, the first line expected, the entries expected, and how many lines
// count as damaged. Only CR ends a line. A lone LF deciphers to 0x8A and stays in the field as Š.
// Fields split at the first two separators only, so the location keeps any later "|||". A line
// with fewer than two separators still gives an entry, with its missing fields empty, and counts
// as damaged. For example "a" gives (a, "", "") and "a|||b" gives (a, b, ""), so that row expects
// 2 damaged lines.
void TestVault::reading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<std::vector<Entry>>("entries");
    QTest::addColumn<int>("damaged");
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    QTest::newRow("zero bytes") << QByteArray() << QString() << std::vector<Entry>{} << 0;
    QTest::newRow("only CR LF") << hex("0D0A") << QString() << std::vector<Entry>{} << 0;
    QTest::newRow("password only") << hex("E1E2E30D0A") << QStringLiteral("abc") << std::vector<Entry>{} << 0;
    QTest::newRow("empty list") << hex("E10D0A0D0A") << a << std::vector<Entry>{} << 0;
    QTest::newRow("one entry") << hex("E10D0AE1FCFCFCE2FCFCFCE30D0A0D0A") << a << std::vector<Entry>{{a, b, c}} << 0;
    QTest::newRow("empty location") << hex("E10D0AE1FCFCFCE2FCFCFC0D0A") << a << std::vector<Entry>{{a, b, {}}} << 0;
    QTest::newRow("single blank line skipped")
        << hex("E10D0A200D0AE1FCFCFCE2FCFCFCE30D0A") << a << std::vector<Entry>{{a, b, c}} << 0;
    QTest::newRow("LF inside a line is code 138")
        << hex("E10D0AE10AFCFCFCE2FCFCFCE30D0A") << a << std::vector<Entry>{{QStringLiteral("a\u0160"), b, c}} << 0;
    QTest::newRow("CR without LF ends a line")
        << hex("E10DE1FCFCFCE2FCFCFCE30D") << a << std::vector<Entry>{{a, b, c}} << 0;
    QTest::newRow("no final line end") << hex("E10D0AE1FCFCFCE2FCFCFCE3") << a << std::vector<Entry>{{a, b, c}} << 0;
    QTest::newRow("location keeps further separators")
        << hex("E10D0AE1FCFCFCE2FCFCFCE3FCFCFCE30D0A") << a << std::vector<Entry>{{a, b, QStringLiteral("c|||c")}} << 0;
    QTest::newRow("missing separators leave fields empty")
        << hex("E10D0AE10D0AE1FCFCFCE20D0A") << a << std::vector<Entry>{{a, {}, {}}, {a, b, {}}} << 2;
}

void TestVault::reading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstLine);
    QFETCH(std::vector<Entry>, entries);
    QFETCH(int, damaged);
    // The full parse and the first-line-only read must agree on the master password.
    const auto contents = vaultformat::parse(bytes);
    QCOMPARE(contents.firstLine, firstLine);
    QCOMPARE(vaultformat::firstLine(bytes), firstLine);
    QCOMPARE(contents.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(contents.entries[i].username, entries[i].username);
        QCOMPARE(contents.entries[i].password, entries[i].password);
        QCOMPARE(contents.entries[i].location, entries[i].location);
    }
    QCOMPARE(contents.damagedLines, damaged);
}

// Bars are left out because a run of them can join a separator. U+008D is left out because it
// enciphers to 0x0D, which would end the line. Every other code-page character goes into every
// field, including those stored as LF or byte 0.
void TestVault::savedLinesReadBack()
{
    // Every character the editor lets through, in every field, comes back unchanged.
    QString all;
    for (int b = 0; b < 256; ++b) {
        const QChar ch = codepage::decode(QByteArray(1, static_cast<char>(b))).at(0);
        if (ch != QChar('|') && ch != QChar(0x8D) && ch != QChar('\r'))
            all.append(ch);
    }
    // The location may hold a separator and end in a bar, since only the first two separators
    // split a line. A bar is allowed at the start of the username or password.
    std::vector<Entry> entries = {{all, all, all + QStringLiteral("|||x|")},
                                  {QStringLiteral("|a"), QStringLiteral("|b"), {}}};
    // And the entries of damaged lines whose last field ends in a bar ("||||", "a|", "a|||b||").
    entries.insert(entries.end(), {{{}, QStringLiteral("|"), {}},
                                   {QStringLiteral("a|"), {}, {}},
                                   {QStringLiteral("a"), QStringLiteral("b||"), {}}});
    // The euro sign in the master password is stored as byte 0, which must not end or cut the
    // first line.
    const QByteArray bytes = fullVault(QStringLiteral("\u20ac pass"), entries);
    const auto back = vaultformat::parse(bytes);
    QCOMPARE(back.firstLine, QStringLiteral("\u20ac pass"));
    QCOMPARE(back.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        QVERIFY(back.entries[i] == entries[i]);
}

// Line ends, separators and runs of bars at each place around a few offsets of the file, in lines
// of 63 to 65 bytes and in files that end there; far into the file, the line holding them starts
// right before them, or far before them, or is the master password.
void TestVault::readsAsTheReferenceReader_data()
{
    // The 11 patterns times 4 line lengths give 44 rows.
    QTest::addColumn<QByteArray>("pattern"); // as the file holds it
    QTest::addColumn<int>("lineLength");     // of the line holding it; 0: as it falls
    const QByteArray crlf("\r\n");
    const std::pair<const char*, QByteArray> patterns[] = {
        {"separator", enciphered("|||")},
        {"two bars", enciphered("||")},
        {"four bars", enciphered("||||")},
        {"five bars", enciphered("|||||")},
        {"CR alone", QByteArray("\r")},
        {"CR LF", crlf},
        {"LF alone", QByteArray("\n")},
        {"separator and CR", enciphered("|||") + "\r"},
        {"blank line", crlf + " " + crlf},
        {"empty line", crlf + crlf},
        {"separator, then a long password", enciphered("|||" + QByteArray(100, 'p'))}};
    for (const auto& [name, bytes] : patterns) {
        for (const int length : {0, 63, 64, 65})
            QTest::newRow(qPrintable(QStringLiteral("%1, line of %2").arg(QLatin1String(name)).arg(length)))
                << bytes << length;
    }
}

// The master line takes 8 bytes: "master" and CR LF. Three heads are used. With the master line as
// head, the pattern's line starts far before the 16 KiB place. With the short-entry head, it
// starts a few dozen bytes before it. With an empty head, the pattern sits in the master password
// line itself. Thirteen offsets around each edge are tried.
void TestVault::readsAsTheReferenceReader()
{
    QFETCH(QByteArray, pattern);
    QFETCH(int, lineLength);
    const QByteArray master = enciphered("master") + "\r\n";
    QByteArray lines = master; // short entry lines up to a little before the block's edge
    for (int i = 0; lines.size() < kFarIn - 40; ++i)
        lines += enciphered("user" + QByteArray::number(i) + "|||pw|||site") + "\r\n";
    const std::pair<qsizetype, QByteArray> places[] = {
        {64, master}, {128, master}, {kFarIn, lines}, {kFarIn, master}, {kFarIn, QByteArray()}};
    for (const auto& [edge, head] : places) {
        // For example, at edge 64 and offset 58 with the 8-byte master head, before is 50, so 50
        // 'a' bytes come first and the pattern begins at file offset 58.
        for (qsizetype offset = edge - 6; offset <= edge + 6; ++offset) {
            // The pattern starts at this offset of the file, inside a line of the given length.
            const qsizetype before = offset - head.size();
            // A third separator, in the location: a missed first one would shift the fields.
            QByteArray line = enciphered(QByteArray(before, 'a')) + pattern + enciphered("b|||c|||d");
            // A positive length cuts the line, possibly through the pattern, or pads it with 'z'
            // to exactly 63, 64 or 65 bytes. Length 0 keeps the line as built.
            if (lineLength > 0) {
                line = line.left(lineLength);
                if (line.size() < lineLength)
                    line += enciphered(QByteArray(lineLength - line.size(), 'z'));
            }
            // The last line has 63 bytes before its first separator, so a line near 64 bytes comes
            // after the pattern's line as well.
            const QByteArray full = head + line + "\r\n" + enciphered("next|||entry|||line") + "\r\n" +
                                    enciphered(QByteArray(63, 'y') + "|||x|||w") + "\r\n";
            // The file is cut at every length from 2 bytes before the pattern to 8 bytes past it.
            // The loop then jumps once to the whole file and stops after that turn.
            for (qsizetype end = offset - 2; end <= full.size(); ++end) {
                if (end > offset + 8 && end < full.size())
                    end = full.size(); // the file ends around the pattern, or whole
                const QByteArray file = full.left(end);
                const vaultformat::Contents fast = vaultformat::parse(file);
                const ReferenceFile plain = referenceRead(file);
                const QByteArray where = "offset " + QByteArray::number(offset) + ", " + QByteArray::number(end) +
                                         " bytes, head of " + QByteArray::number(head.size());
                QVERIFY2(fast.firstLine == plain.firstLine, where.constData());
                QVERIFY2(fast.entries == plain.entries, where.constData());
                QVERIFY2(fast.damagedLines == plain.damagedLines, where.constData());
            }
        }
    }
}

// Long lines first and short ones after them, in a large file: every row is read, whatever the
// first lines suggest of the rest.
void TestVault::longLinesThenShortOnes()
{
    // Builds at least 80 KiB of lines of over 400 bytes each, then short lines of 12 bytes each,
    // for example "u3|||p|||l" plus CR LF, until the part reaches the requested size.
    const auto longThenShort = [](const QByteArray& name, qsizetype bytes) {
        QByteArray part;
        for (int i = 0; part.size() < (qsizetype(80) << 10); ++i)
            part += enciphered(name + QByteArray::number(i) + "|||" + QByteArray(400, 'p') + "|||site") + "\r\n";
        for (int i = 0; part.size() < bytes; ++i)
            part += enciphered("u" + QByteArray::number(i % 10) + "|||p|||l") + "\r\n";
        return part;
    };
    const QByteArray master = enciphered("master") + "\r\n";
    // Each file is close to 1.4 MiB or more. The long lines come at the start, at the end, or in
    // both halves, so a reader that judges line length from the first lines would misjudge the
    // rest.
    const qsizetype half = qsizetype(700) << 10;
    QByteArray evenLines;
    for (int i = 0; evenLines.size() < half; ++i)
        evenLines += enciphered("even" + QByteArray::number(i) + "|||pw|||somewhere") + "\r\n";
    const QByteArray files[] = {master + longThenShort("first", half) + evenLines,
                                master + evenLines + longThenShort("second", half),
                                master + longThenShort("first", half) + longThenShort("second", half)};
    for (const QByteArray& file : files)
        compareWithPlain(file, "long lines first");
}

// A username or password may start with a bar but may not hold a separator or end in a bar. A
// location may do both. Any field is refused if it has a character outside the code page or
// U+008D, which enciphers to CR. The euro sign is accepted.
void TestVault::fieldProblems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isLocation");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << QStringLiteral("user") << false << false;
    QTest::newRow("leading bar") << QStringLiteral("|user") << false << false;
    QTest::newRow("separator in username") << QStringLiteral("a|||b") << false << true;
    QTest::newRow("trailing bar") << QStringLiteral("ab|") << false << true;
    QTest::newRow("separator in location") << QStringLiteral("a|||b|") << true << false;
    QTest::newRow("outside the code page") << QStringLiteral("\u4e2d") << true << true;
    QTest::newRow("enciphers to CR") << QStringLiteral("a\u008d") << true << true;
    QTest::newRow("euro") << QStringLiteral("\u20ac") << false << false;
}

void TestVault::fieldProblems()
{
    QFETCH(QString, text);
    QFETCH(bool, isLocation);
    QFETCH(bool, refused);
    // A refusal is a non-empty problem text.
    QCOMPARE(!entryrules::problemWithField(text, isLocation).isEmpty(), refused);
}

// The name is whatever follows the last slash or backslash. A path ending in a separator, or an
// empty path, gives an empty name.
void TestVault::fileNamePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("backslash") << QStringLiteral("C:\\Prog\\data.enc") << QStringLiteral("data.enc");
    QTest::newRow("slash") << QStringLiteral("/opt/k/data.enc") << QStringLiteral("data.enc");
    QTest::newRow("no separator") << QStringLiteral("data.enc") << QStringLiteral("data.enc");
    QTest::newRow("trailing separator") << QStringLiteral("C:\\Prog\\") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestVault::fileNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(vaultstorage::fileNamePart(path), name);
}

// A new file holds only CR LF, the same bytes as the missing-file shape. The mask checks only the
// read and write bits, which must be the owner's alone.
void TestVault::ensureCreatesOwnerOnlyEmptyLine()
{
    QTemporaryDir dir;
    const QString path = vaultstorage::vaultPath(dir.path());
    QVERIFY(vaultstorage::ensureVaultFile(path).ok);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), hex("0D0A"));
    QCOMPARE(f.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                QFile::ReadOther | QFile::WriteOther),
             QFile::ReadOwner | QFile::WriteOwner);
    f.close();
    // An existing file is left alone.
    QVERIFY(vaultstorage::saveAtomically(path, hex("E10D0A")).ok);
    QVERIFY(vaultstorage::ensureVaultFile(path).ok);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), hex("E10D0A"));
}

// vaultPath names "data.enc" in the folder, so making a folder of that name puts a folder at the
// path. A missing path, a folder and an empty path all count as no file.
void TestVault::fileExistsOnlyForFiles()
{
    QTemporaryDir dir;
    const QString path = vaultstorage::vaultPath(dir.path());
    QVERIFY(!vaultstorage::fileExists(path));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data.enc")));
    QVERIFY(!vaultstorage::fileExists(path));
    QVERIFY(!vaultstorage::ensureVaultFile(path).ok); // a folder is never written over
    QVERIFY(!vaultstorage::fileExists(QString()));
}

// Files are read in pieces, large ones in two halves on two threads; the digest made meanwhile
// knows the bytes again, and no others, however they are cut.
void TestVault::readsWholeFilesAndTellsThemApart_data()
{
    // The sizes fall on both sides of whole mebibytes, with 0 and 1 byte as edge cases, so pieces
    // and halves are cut at different places.
    QTest::addColumn<qsizetype>("size");
    constexpr qsizetype kMiB = qsizetype(1) << 20;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), kMiB - 1, kMiB + 1, 2 * kMiB - 1, 2 * kMiB, 5 * kMiB + 7})
        QTest::newRow(qPrintable(QString::number(size) + " bytes")) << size;
}

void TestVault::readsWholeFilesAndTellsThemApart()
{
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.enc"));
    QByteArray bytes(size, Qt::Uninitialized);
    // Byte i is the low 8 bits of (i*131) XOR (i>>9). For example, byte 1 is 0x83, and byte 512 is
    // 1, since 512*131 ends in a zero byte and 512>>9 is 1. The >>9 term makes blocks at different
    // offsets differ.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    // Written with mode 0600.
    QVERIFY(vaultstorage::replaceWithNewFile(path, bytes, 0600).ok);

    ContentDigest digest;
    // The digest is filled as the file is read, with largestFile() as the size limit.
    const ResultWith<QByteArray> read = vaultstorage::readAll(path, vaultstorage::largestFile(), &digest);
    QVERIFY(read.ok);
    QVERIFY(read.value == bytes);
    QVERIFY(digest.known());
    // The digest made during the read and one made from the bytes in memory must behave the same.
    // Each must match its own bytes, reject one extra byte, and reject one flipped bit at the
    // start, at either side of the middle, and at the end.
    for (const ContentDigest& d : {digest, ContentDigest::of(bytes)}) {
        QVERIFY(d.matches(bytes));
        QVERIFY(!d.matches(bytes + 'x'));
        for (const qsizetype at : {qsizetype(0), size / 2 - 1, size / 2, size - 1}) {
            // For sizes 0 and 1 some of these positions fall outside the bytes and are skipped.
            if (at < 0 || at >= size)
                continue;
            QByteArray other = bytes;
            other[at] = char(other[at] ^ 1);
            QVERIFY2(!d.matches(other), qPrintable(QStringLiteral("changed at %1").arg(at)));
        }
    }
    QVERIFY(!ContentDigest().matches(bytes)); // nothing known matches nothing

    // Read as a vault file: its lines found while it is read, or for a sealed one its bytes and
    // their digest (a classic file's bytes stay in its lines, which later reads are compared with).
    for (const bool sealed : {false, true}) {
        QByteArray contents = bytes;
        // The first 8 bytes, or all of a shorter file, are replaced by the marker or its first
        // bytes. Whether the file reads as sealed is taken from isSealed rather than assumed.
        if (sealed && size > 0)
            contents.replace(0, std::min<qsizetype>(size, 8),
                             QByteArray("\x01\x0FKHSEAL").left(std::min<qsizetype>(size, 8)));
        QVERIFY(vaultstorage::replaceWithNewFile(path, contents, 0600).ok);
        ContentDigest fileDigest;
        vaultfile::Read file = vaultfile::read(path, &fileDigest);
        QVERIFY(file.ok);
        const bool opensSealed = sealedformat::isSealed(contents);
        // A sealed file comes back as plain bytes with no lines. A classic one comes back as lines
        // holding its bytes.
        QCOMPARE(!file.lines, opensSealed);
        QVERIFY((opensSealed ? file.value : file.lines->bytes) == contents);
        if (!opensSealed) {
            // For a classic file, the lines found during the read must equal a separate readLines
            // over the same bytes, and no digest is made.
            QCOMPARE(file.lines->spans.size(), vaultformat::readLines(contents).spans.size());
            QVERIFY(!fileDigest.known());
            continue;
        }
        QVERIFY(fileDigest.matches(contents));
        QVERIFY(!fileDigest.matches(contents + 'x'));
        // The last byte lies past the marker only when the file is longer than 8 bytes.
        if (size > 8) {
            QByteArray other = contents;
            other[size - 1] = char(other[size - 1] ^ 1);
            QVERIFY(!fileDigest.matches(other));
        }
    }
}

// The first save creates the file with no group or other bits. The second replaces its contents.
// Listing hidden files too shows that no temporary file is left beside data.enc.
void TestVault::saveReplacesAtomicallyAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = vaultstorage::vaultPath(dir.path());
    QVERIFY(vaultstorage::saveAtomically(path, hex("E10D0A0D0A")).ok);
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(vaultstorage::saveAtomically(path, hex("E20D0A0D0A")).ok);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), hex("E20D0A0D0A"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("data.enc")});
}

void TestVault::saveFailuresLeaveOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only file") << QStringLiteral("read-only");
    QTest::newRow("folder of that name") << QStringLiteral("folder");
    QTest::newRow("folder gone") << QStringLiteral("gone");
    // Only a non-root user is stopped by a folder without write permission.
    if (!isRoot())
        QTest::newRow("folder not writable") << QStringLiteral("locked");
}

// Every fault except "folder" first saves an old file. "read-only" leaves the owner read only.
// "folder" puts a folder at the path. "gone" deletes the folder and the file. "locked" leaves the
// folder readable and searchable but not writable.
void TestVault::saveFailuresLeaveOldFile()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog");
    QVERIFY(QDir().mkpath(folder));
    const QString path = vaultstorage::vaultPath(folder);
    const QByteArray old = hex("E10D0A0D0A");
    if (fault != QLatin1String("folder"))
        QVERIFY(vaultstorage::saveAtomically(path, old).ok);
    if (fault == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    else if (fault == QLatin1String("folder"))
        QVERIFY(QDir(folder).mkdir(QStringLiteral("data.enc")));
    else if (fault == QLatin1String("gone"))
        QVERIFY(QDir(folder).removeRecursively());
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    const auto result = vaultstorage::saveAtomically(path, hex("E20D0A0D0A"));
    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    // Only where the old file still exists can its bytes be checked as unchanged.
    if (fault == QLatin1String("read-only") || fault == QLatin1String("locked")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    }
    // Restores write permission so QTemporaryDir can delete the folder. For "gone" the folder is
    // missing and the result is not checked.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Each field start is the line start plus the earlier field sizes plus 3 bytes per separator,
// summed in 64 bits. For example, field 1 starts at 10 + 4294967294 + 3 = 4294967307. The line
// size adds 6 bytes for the two separators and 2 for CR LF: 4294967294 + 4294967280 + 7 + 8 =
// 8589934589.
void TestVault::fieldsPastFourGigabytesAddUp()
{
    // A line whose fields pass 4 GiB together: where each field starts, without the file itself.
    vaultformat::EntrySpan span;
    span.start = 10;
    span.sizes[0] = 0xFFFFFFFEu;
    span.sizes[1] = 0xFFFFFFF0u;
    span.sizes[2] = 7;
    QCOMPARE(vaultformat::spanFieldStart(span, 0), qint64(10));
    QCOMPARE(vaultformat::spanFieldStart(span, 1), qint64(10) + 0xFFFFFFFEll + 3);
    QCOMPARE(vaultformat::spanFieldStart(span, 2), qint64(10) + 0xFFFFFFFEll + 3 + 0xFFFFFFF0ll + 3);
    QCOMPARE(vaultformat::lineBytes(span), qsizetype(0xFFFFFFFEll + 0xFFFFFFF0ll + 7 + 6 + 2));
}

// Builds a main that runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestVault)
#include "test_vault.moc"
