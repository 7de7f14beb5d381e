/*
 * Reads and writes data.enc's classic line format, where every stored byte is the code page's byte
 * with its top bit flipped and a line ends at CR, with one LF right after it skipped. readLines
 * keeps the file's bytes and records each entry line as a span of three enciphered fields,
 * deciphered only when entryAt or contentsOf asks, while lineHashes compares lines without
 * deciphering them. FileWriter goes the other way: it gathers enciphered lines in a reused buffer
 * or a caller's array and hands pieces to a sink, and finish closes the file on the empty line
 * endsAsSaved looks for.
 */
#include "core/vault/VaultFormat.h"

#include "core/platform/CodePage.h"
#include "core/vault/LineCipher.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <xxhash.h>

namespace vaultformat {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
// The bar as stored: the cipher flips the top bit of each byte, so plain '|' is stored as '|' ^
// 0x80.
constexpr char kCipheredBar = static_cast<char>('|' ^ 0x80);

// Windows-1252 character of each enciphered byte, so a field deciphers in one pass.
const std::array<char16_t, 256>& decipherTable()
{
    // Built once on first use; a static local is initialised only once even when several threads
    // call in.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            // Deciphering a byte is the same top-bit flip; the plain byte is then decoded through
            // the code page.
            const char plain = static_cast<char>(b ^ 0x80);
            t[b] = codepage::decode(QByteArrayView(&plain, 1)).at(0).unicode();
        }
        return t;
    }();
    return table;
}

QString decipher(const char* data, qsizetype size)
{
    const auto& table = decipherTable();
    // One character per byte, so the string is sized to the byte count and filled in place.
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = table[static_cast<unsigned char>(data[i])];
    return text;
}

const char* findSeparator(const char* from, const char* end)
{
    // Fewer than three bytes left cannot hold a separator.
    while (end - from >= 3) {
        // Searching only up to end - 2 leaves two bytes after any hit to check.
        const void* hit = std::memchr(from, kCipheredBar, end - from - 2);
        if (!hit)
            return nullptr;
        const char* p = static_cast<const char*>(hit);
        if (p[1] == kCipheredBar && p[2] == kCipheredBar)
            return p;
        // Steps one byte on, so the leftmost run of three wins: in four bars the separator is the
        // first three and the fourth belongs to the next field.
        from = p + 1;
    }
    return nullptr;
}

// Calls visit(begin, end) for each line; stops when visit returns false.
template <class Visit>
void forEachLine(QByteArrayView bytes, Visit visit)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // Empty input visits no line, and bytes ending in CR LF visit no empty line after it:
    // "a\r\n\r\n" visits "a" and then "".
    while (p < end) {
        const void* hit = std::memchr(p, kCR, end - p);
        const char* lineEnd = hit ? static_cast<const char*>(hit) : end;
        if (!visit(p, lineEnd))
            return;
        p = lineEnd;
        if (p < end) {
            ++p; // the CR
            // Only one LF right after the CR is skipped; an LF anywhere else stays in the line's
            // bytes.
            if (p < end && *p == kLF)
                ++p;
        }
    }
}

void appendCiphered(QByteArray& out, QStringView text)
{
    const qsizetype at = out.size();
    // One output byte per UTF-16 unit, so a field's byte size equals its text size.
    out.resize(at + text.size());
    char* dst = out.data() + at;
    const char16_t* src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = src[i];
        // ASCII maps to itself; other characters go through the code page, and one with no byte
        // there becomes '?' before it is enciphered.
        const int b = ch < 0x80 ? int(ch) : codepage::byteFor(ch);
        dst[i] = static_cast<char>((b < 0 ? '?' : b) ^ 0x80);
    }
}

void appendLineEnd(QByteArray& out)
{
    out.append(kCR);
    out.append(kLF);
}

// Any line after the first: username|||password|||location, split at the first two separators
// from the left; a line with fewer leaves the later fields empty and counts as damaged. Empty and
// single-blank lines stand for no entry. A field too long for a span makes the line an Entry of
// its own.
void readEntryLine(const char* data, qsizetype begin, qsizetype end, FileLines& file)
{
    // The empty line a save ends with, and a line of one blank, add neither a span nor a count.
    if (begin == end || (end - begin == 1 && data[begin] == ' '))
        return;
    const char* const lineEnd = data + end;
    const char* one = findSeparator(data + begin, lineEnd);
    // The second separator is looked for only after the first; missing fields start and end at
    // lineEnd, so they are empty. Example: "a|||b" gives username a, password b, an empty
    // location, and counts as damaged.
    const char* two = one ? findSeparator(one + 3, lineEnd) : nullptr;
    if (!two)
        ++file.damagedLines;
    const char* starts[3] = {data + begin, one ? one + 3 : lineEnd, two ? two + 3 : lineEnd};
    const char* ends[3] = {one ? one : lineEnd, two ? two : lineEnd, lineEnd};
    EntrySpan span;
    span.start = begin;
    bool fits = true;
    for (int i = 0; i < 3; ++i) {
        const qsizetype n = ends[i] - starts[i];
        // A field of kOversized bytes or more would not fit the 32-bit size or would match the
        // marker, so the line is kept as a deciphered Entry instead.
        fits = fits && n < kOversized;
        span.sizes[i] = static_cast<quint32>(n);
    }
    if (fits) {
        // Only span lines add to spanBytes; oversized entries are not counted there.
        file.spanBytes += lineBytes(span);
    } else {
        Entry entry;
        entry.username = decipheredText(QByteArrayView(starts[0], ends[0]));
        entry.password = decipheredText(QByteArrayView(starts[1], ends[1]));
        entry.location = decipheredText(QByteArrayView(starts[2], ends[2]));
        // The span's start becomes the Entry's index in oversized, and the marker in sizes[0]
        // sends entryAt and lineHashes there.
        span = EntrySpan{static_cast<qint64>(file.oversized.size()), {kOversized, 0, 0}};
        file.oversized.push_back(std::move(entry));
    }
    file.spans.push_back(span);
}

} // namespace

QString firstLine(QByteArrayView bytes)
{
    QString line;
    forEachLine(bytes, [&](const char* b, const char* e) {
        // Returning false stops after the first line, so the rest of the file is not scanned.
        line = decipher(b, e - b);
        return false;
    });
    return line;
}

FileLines readLines(QByteArray bytes)
{
    FileLines file;
    // Room for the lines the file holds, and no more: a line end ends each but the last.
    qsizetype lines = 1;
    // A first pass counts the lines so spans is reserved once; the lambda's result keeps the pass
    // going.
    forEachLine(bytes, [&lines](const char*, const char*) { return ++lines > 0; });
    file.spans.reserve(size_t(lines));
    const char* const data = bytes.constData();
    bool first = true;
    forEachLine(bytes, [&](const char* b, const char* e) {
        if (first)
            file.firstLine = decipher(b, e - b);
        else
            readEntryLine(data, b - data, e - data, file);
        first = false;
        return true;
    });
    // The spans are offsets into these bytes, so the bytes move into the result with them and must
    // stay unchanged while the spans are used.
    file.bytes = std::move(bytes);
    return file;
}

Contents parse(QByteArrayView bytes)
{
    // Copies the view into an array of its own, since readLines keeps the bytes.
    return contentsOf(readLines(bytes.toByteArray()));
}

Entry entryAt(const FileLines& file, size_t row)
{
    const EntrySpan& span = file.spans[row];
    // The marker sends the row to its Entry in oversized, returned as a copy.
    if (span.sizes[0] == kOversized)
        return file.oversized[size_t(span.start)];
    return {decipheredText(spanField(file.bytes, span, 0)), decipheredText(spanField(file.bytes, span, 1)),
            decipheredText(spanField(file.bytes, span, 2))};
}

Contents contentsOf(const FileLines& file)
{
    Contents contents;
    contents.firstLine = file.firstLine;
    contents.damagedLines = file.damagedLines;
    contents.entries.reserve(file.spans.size());
    for (size_t row = 0; row < file.spans.size(); ++row)
        contents.entries.push_back(entryAt(file, row));
    return contents;
}

QString decipheredText(QByteArrayView bytes)
{
    return decipher(bytes.data(), bytes.size());
}

ResultWith<QByteArray> encipheredBytes(QStringView text)
{
    ResultWith<QByteArray> bytes = codepage::encode(text);
    if (bytes.ok)
        cipherBytes(bytes.value.data(), bytes.value.size());
    return bytes;
}

quint64 fieldsHash(QByteArrayView username, QByteArrayView password, QByteArrayView location)
{
    // Each field's hash seeds the next, so that no two lists of fields hash alike by their joins.
    XXH64_hash_t h = XXH3_64bits_withSeed(username.data(), size_t(username.size()), 0x6B687573);
    h = XXH3_64bits_withSeed(password.data(), size_t(password.size()), h);
    return XXH3_64bits_withSeed(location.data(), size_t(location.size()), h);
}

quint64 fieldsHash(const Entry& entry)
{
    // The text is enciphered as a save would write it, so an entry hashes like the stored line it
    // came from.
    const ResultWith<QByteArray> u = encipheredBytes(entry.username);
    const ResultWith<QByteArray> p = encipheredBytes(entry.password);
    const ResultWith<QByteArray> l = encipheredBytes(entry.location);
    if (u.ok && p.ok && l.ok)
        return fieldsHash(u.value, p.value, l.value);
    // Text no file holds: hashed as text, apart from all stored fields.
    const QString joined = entry.username + QChar(0) + entry.password + QChar(0) + entry.location;
    return XXH3_64bits_withSeed(joined.constData(), size_t(joined.size()) * sizeof(QChar), 0x74657874);
}

std::vector<quint64> lineHashes(const FileLines& file)
{
    std::vector<quint64> out;
    out.reserve(file.spans.size());
    for (const EntrySpan& span : file.spans)
        out.push_back(span.sizes[0] == kOversized
                          ? fieldsHash(file.oversized[size_t(span.start)])
                          : fieldsHash(spanField(file.bytes, span, 0), spanField(file.bytes, span, 1),
                                       spanField(file.bytes, span, 2)));
    return out;
}

bool endsAsSaved(QByteArrayView bytes)
{
    // finish writes CR LF after the last line's own CR LF, and those four bytes are what this
    // checks.
    return bytes.endsWith(QByteArrayView("\r\n\r\n"));
}

QByteArrayView wholeLines(QByteArrayView bytes)
{
    // Example: "x\r\ny" gives "x\r\n", "x\r" keeps its CR, and bytes with no CR give an empty
    // view.
    const qsizetype lastEnd = bytes.lastIndexOf(kCR);
    if (lastEnd < 0)
        return bytes.first(0);
    // The LF is kept only when it is present right after the last CR.
    return bytes.first(lastEnd + 1 + (lastEnd + 1 < bytes.size() && bytes[lastEnd + 1] == kLF));
}

QByteArray emptyFile()
{
    return QByteArrayLiteral("\r\n");
}

QByteArray passwordOnly(const QString& master)
{
    QByteArray out;
    appendCiphered(out, master);
    appendLineEnd(out);
    return out;
}

FileWriter::FileWriter(const QString& master, Sink sink) : m_sink(std::move(sink))
{
    // The gathering buffer is sized once; the master password's line is its first content, and
    // nothing is sent until the buffer fills or the file ends.
    m_buffer.resize(kGatherBytes);
    const QByteArray first = passwordOnly(master);
    std::copy(first.begin(), first.end(), room(first.size()));
}

// m_used starts at into's present size, so lines go after what into already holds.
FileWriter::FileWriter(QByteArray& into) : m_into(&into), m_used(into.size()) {}

char* FileWriter::room(qsizetype bytes)
{
    if (m_into) {
        if (m_used + bytes > m_into->size()) // grown in steps, so that a row rarely asks for room
            m_into->resize(std::max(m_used + bytes, m_into->size() + kWrittenWhereTheyLie));
        char* at = m_into->data() + m_used;
        m_used += bytes;
        return at;
    }
    // A piece that does not fit first sends what is gathered, keeping the file's order.
    if (m_used + bytes > m_buffer.size()) {
        flush();
        if (bytes > m_buffer.size())
            m_buffer.resize(bytes); // a line of megabytes, from a damaged file
    }
    char* at = m_buffer.data() + m_used;
    m_used += bytes;
    return at;
}

void FileWriter::flush()
{
    // Nothing goes to a sink in this mode; into is cut to exactly the bytes written.
    if (m_into) {
        m_into->resize(m_used); // what was gathered, without the room grown ahead
        return;
    }
    // Once a sink call fails, no later piece is sent, but gathering still starts over so the
    // writer can run on to finish.
    if (m_used > 0 && m_ok)
        m_ok = m_sink(QByteArrayView(m_buffer.constData(), m_used));
    m_used = 0;
}

int separatorsFor(QByteArrayView username, QByteArrayView password, QByteArrayView location)
{
    // A field ending in a bar would run into the separator after it. Such fields only come from
    // a damaged line, which had no separator after them: written the same way, without it,
    // the line reads back as it was read.
    const auto endsInBar = [](QByteArrayView field) { return !field.isEmpty() && field.back() == kCipheredBar; };
    // A password ending in a bar with an empty location is written with one separator, so the bar
    // stays in the password instead of joining a second separator.
    if (location.isEmpty() && endsInBar(password))
        return 1;
    // Example: a line "ab|" with no separator was read as username "ab|"; written with two
    // separators it would read back as username "ab", its bar taken into a separator, so it is
    // written with none.
    if (location.isEmpty() && password.isEmpty() && endsInBar(username))
        return 0;
    return 2;
}

void FileWriter::add(const Entry& e)
{
    QByteArray fields;
    appendCiphered(fields, e.username);
    appendCiphered(fields, e.password);
    appendCiphered(fields, e.location);
    const QByteArrayView all(fields);
    const qsizetype u = e.username.size();
    const qsizetype p = e.password.size();
    // Slices by character counts, which equal byte counts since appendCiphered writes one byte per
    // character.
    add(all.first(u), all.sliced(u, p), all.sliced(u + p));
}

void FileWriter::add(QByteArrayView username, QByteArrayView password, QByteArrayView location)
{
    const int separators = separatorsFor(username, password, location);
    // Each separator left out saves three bytes: with none, the line is just the fields and CR LF.
    char* to = room(lineBytes(username.size(), password.size(), location.size()) - kSeparatorBytes * (2 - separators));
    to = std::copy(username.begin(), username.end(), to);
    if (separators > 0) {
        to = std::fill_n(to, 3, kCipheredBar);
        to = std::copy(password.begin(), password.end(), to);
    }
    if (separators > 1) {
        to = std::fill_n(to, 3, kCipheredBar);
        to = std::copy(location.begin(), location.end(), to);
    }
    *to++ = kCR;
    *to = kLF;
}

void FileWriter::addLines(QByteArrayView lines)
{
    // Runs of kWrittenWhereTheyLie bytes or more skip the copy only when there is a sink; in the
    // into mode everything is copied.
    if (lines.size() >= kWrittenWhereTheyLie && !m_into) {
        // A long run goes as it lies in memory: no copy of it.
        flush();
        if (m_ok)
            m_ok = m_sink(lines);
        // The run has no line end of its own, so one is gathered after it.
        char* to = room(kLineEndBytes);
        *to++ = kCR;
        *to = kLF;
        return;
    }
    char* to = std::copy(lines.begin(), lines.end(), room(lines.size() + kLineEndBytes));
    *to++ = kCR;
    *to = kLF;
}

void FileWriter::addWritten(QByteArrayView lines)
{
    // As in addLines, but these lines bring their own ends, so none is added.
    if (lines.size() >= kWrittenWhereTheyLie && !m_into) {
        flush();
        if (m_ok)
            m_ok = m_sink(lines);
        return;
    }
    std::copy(lines.begin(), lines.end(), room(lines.size()));
}

bool FileWriter::sendGathered()
{
    flush();
    return m_ok;
}

bool FileWriter::finish()
{
    // This line end follows the last line's own, making the empty line endsAsSaved looks for.
    char* to = room(kLineEndBytes);
    *to++ = kCR;
    *to = kLF;
    flush();
    return m_ok;
}

} // namespace vaultformat
