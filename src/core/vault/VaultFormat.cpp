#include "core/vault/VaultFormat.h"

#include "core/platform/CodePage.h"
#include "core/platform/InParallel.h"
#include "core/vault/LineCipher.h"

#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KEYHAVEN_X86_KERNELS
#endif

// Reading a large file is mostly bit work on masks: where the processor has the newer
// instructions (shifts by a variable count in one step, among others), a second build of
// those functions is chosen when the program starts.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define KEYHAVEN_NEWER_X86 __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define KEYHAVEN_NEWER_X86
#endif

namespace vaultformat {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCipheredBar = static_cast<char>('|' ^ 0x80);

// Windows-1252 character of each enciphered byte, so a field deciphers in one pass.
const std::array<char16_t, 256>& decipherTable()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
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
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = table[static_cast<unsigned char>(data[i])];
    return text;
}

const char* findSeparator(const char* from, const char* end)
{
    while (end - from >= 3) {
        const void* hit = std::memchr(from, kCipheredBar, end - from - 2);
        if (!hit)
            return nullptr;
        const char* p = static_cast<const char*>(hit);
        if (p[1] == kCipheredBar && p[2] == kCipheredBar)
            return p;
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
    while (p < end) {
        const void* hit = std::memchr(p, kCR, end - p);
        const char* lineEnd = hit ? static_cast<const char*>(hit) : end;
        if (!visit(p, lineEnd))
            return;
        p = lineEnd;
        if (p < end) {
            ++p; // the CR
            if (p < end && *p == kLF)
                ++p;
        }
    }
}

// The ends of runs of three bars among a word's bars, the word before's bars given.
inline quint64 tripleEndsOf(quint64 bars, quint64 previousBars)
{
    return bars & ((bars << 1) | (previousBars >> 63)) & ((bars << 2) | (previousBars >> 62));
}

// Marks words [0, words) of data, each of 64 whole bytes, carrying the bars of the word before
// in previousBars; returns the number of line ends. One build for each instruction set, as
// marking is most of the work of reading a large file and the widest compares do it in a few
// instructions a word.
qsizetype markWordsPlain(const char* data, qsizetype words, quint64* lineEnds, quint64* tripleEnds,
                         quint64& previousBars)
{
    qsizetype count = 0;
#ifdef __SSE2__
    // Line ends are counted in byte lanes, emptied before they could overflow.
    __m128i counts = _mm_setzero_si128();
    const auto emptyCounts = [&] {
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        count += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        counts = _mm_setzero_si128();
    };
#endif
    for (qsizetype w = 0; w < words; ++w) {
        const char* bytes = data + 64 * w;
        quint64 ends = 0;
        quint64 bars = 0;
#ifdef __SSE2__
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + qsizetype(16) * i));
            const __m128i isEnd = _mm_cmpeq_epi8(v, _mm_set1_epi8(kCR));
            counts = _mm_sub_epi8(counts, isEnd);
            ends |= quint64(quint16(_mm_movemask_epi8(isEnd))) << (16 * i);
            bars |= quint64(quint16(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCipheredBar))))) << (16 * i);
        }
        if (w % 63 == 62) // four a word and lane, 252 at most
            emptyCounts();
#else
        for (int i = 0; i < 64; ++i) {
            ends |= quint64(bytes[i] == kCR) << i;
            bars |= quint64(bytes[i] == kCipheredBar) << i;
        }
        count += std::popcount(ends);
#endif
        lineEnds[w] = ends;
        tripleEnds[w] = tripleEndsOf(bars, previousBars);
        previousBars = bars;
    }
#ifdef __SSE2__
    emptyCounts();
#endif
    return count;
}

#ifdef KEYHAVEN_X86_KERNELS
__attribute__((target("avx2,popcnt"))) qsizetype markWordsAvx2(const char* data, qsizetype words, quint64* lineEnds,
                                                               quint64* tripleEnds, quint64& previousBars)
{
    const __m256i cr = _mm256_set1_epi8(kCR);
    const __m256i bar = _mm256_set1_epi8(kCipheredBar);
    qsizetype count = 0;
    quint64 previous = previousBars;
    for (qsizetype w = 0; w < words; ++w) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 64 * w));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 64 * w + 32));
        const quint64 ends = quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)))) |
                             quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)))) << 32;
        const quint64 bars = quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, bar)))) |
                             quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, bar)))) << 32;
        count += _mm_popcnt_u64(ends);
        lineEnds[w] = ends;
        tripleEnds[w] = tripleEndsOf(bars, previous);
        previous = bars;
    }
    previousBars = previous;
    return count;
}

__attribute__((target("avx512f,avx512bw,popcnt"))) qsizetype
markWordsAvx512(const char* data, qsizetype words, quint64* lineEnds, quint64* tripleEnds, quint64& previousBars)
{
    const __m512i cr = _mm512_set1_epi8(kCR);
    const __m512i bar = _mm512_set1_epi8(kCipheredBar);
    qsizetype count = 0;
    quint64 previous = previousBars;
    for (qsizetype w = 0; w < words; ++w) {
        const __m512i v = _mm512_loadu_si512(data + 64 * w);
        const quint64 ends = _mm512_cmpeq_epi8_mask(v, cr);
        const quint64 bars = _mm512_cmpeq_epi8_mask(v, bar);
        count += _mm_popcnt_u64(ends);
        lineEnds[w] = ends;
        tripleEnds[w] = tripleEndsOf(bars, previous);
        previous = bars;
    }
    previousBars = previous;
    return count;
}
#endif

qsizetype markWords(const char* data, qsizetype words, quint64* lineEnds, quint64* tripleEnds, quint64& previousBars)
{
#ifdef KEYHAVEN_X86_KERNELS
    if (__builtin_cpu_supports("avx512bw"))
        return markWordsAvx512(data, words, lineEnds, tripleEnds, previousBars);
    if (__builtin_cpu_supports("avx2"))
        return markWordsAvx2(data, words, lineEnds, tripleEnds, previousBars);
#endif
    return markWordsPlain(data, words, lineEnds, tripleEnds, previousBars);
}

// Gives put(n, place) the place of the nth set bit of bits[0, words), bit i of word w standing
// for place first + 64 * w + i; returns how many. Two are given from each word whatever it holds
// (one not counted is given again, or lies past the last), as places this close would otherwise
// cost a mispredicted branch each.
// Built into its callers, with their instructions: one on its own would be built for any processor.
template <typename Put>
[[gnu::always_inline]] inline qsizetype placesOfBits(const quint64* bits, qsizetype words, qsizetype first, Put put)
{
    qsizetype n = 0;
    for (qsizetype w = 0; w < words; ++w) {
        const quint64 one = bits[w];
        const quint64 two = one & (one - 1);
        const qsizetype at = first + 64 * w;
        put(n, at + std::countr_zero(one));
        n += one != 0;
        put(n, at + std::countr_zero(two));
        n += two != 0;
        for (quint64 more = two & (two - 1); more != 0; more &= more - 1)
            put(n++, at + std::countr_zero(more));
    }
    return n;
}

void appendCiphered(QByteArray& out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* dst = out.data() + at;
    const char16_t* src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = src[i];
        const int b = ch < 0x80 ? int(ch) : codepage::byteFor(ch);
        dst[i] = static_cast<char>((b < 0 ? '?' : b) ^ 0x80);
    }
}

void appendLineEnd(QByteArray& out)
{
    out.append(kCR);
    out.append(kLF);
}

} // namespace

QString firstLine(QByteArrayView bytes)
{
    QString line;
    forEachLine(bytes, [&](const char* b, const char* e) {
        line = decipher(b, e - b);
        return false;
    });
    return line;
}

namespace {

// What one stretch of the file holds: its entries are written into the spans given.
struct Stretch {
    bool complete = true; // false: it had no room for all its lines
    qsizetype count = 0;
    std::vector<Entry> oversized;
    int damagedLines = 0;
    qint64 spanBytes = 0;
    QString firstLine;
};

// What the threads reading a file's two stretches at once share about the second. Its rows are
// written after room left for the first's, and must end up right behind the first's: the first's
// thread, usually done first, moves the rows written so far while the second is still read; the
// second's reader moves the rest when it sees them moved, or at its end. Where the second is done
// first, the rows are moved after. Its reader claims each block before reading it: the first's
// thread, once done, may end the second stretch at a line end past the blocks claimed and read
// the rest itself, so that a reader slowed down by the machine is helped.
struct SecondStretch {
    enum State { kReading, kMoving, kMoved, kDone };
    std::atomic<qsizetype> written{0}; // rows of the second stretch written whole so far
    std::atomic<int> state{kReading};
    qsizetype moved = 0; // rows moved by the first stretch's thread
    qsizetype to = 0;    // the row the second stretch's rows start at once moved
    // Above 0, the second's reader has claimed the bytes up to there; below 0, the second stretch
    // ends at -claimed; 0 before its first claim.
    std::atomic<qsizetype> claimed{0};
};

// On the first stretch's thread, once it is done with rows [0, to): moves the second stretch's
// rows written so far from row from to row to, unless the second is done already.
void moveWrittenRows(SecondStretch& second, SpanList& spans, qsizetype from, qsizetype to)
{
    second.moved = second.written.load(std::memory_order_acquire);
    second.to = to;
    int reading = SecondStretch::kReading;
    if (!second.state.compare_exchange_strong(reading, SecondStretch::kMoving, std::memory_order_acq_rel))
        return;
    std::memmove(static_cast<void*>(spans.data() + to), spans.data() + from, size_t(second.moved) * sizeof(EntrySpan));
    second.state.store(SecondStretch::kMoved, std::memory_order_release);
}

// Reads the lines of data[from, size) into spans from row firstRow on: into room rows at most
// (incomplete when they are too few), or any number when room is kFreeRoom, the list resized to
// end with them. The first line is the master password where the stretch starts the file, else
// an entry like the others. The stretch is marked and read a block at a time, so that a block's
// bytes and marks are still in the processor's nearest cache when its lines are read. Where second
// is given, this is the second of two stretches read at once, whose rows are moved while it is read
// and whose end may come sooner.
constexpr qsizetype kFreeRoom = -1;
KEYHAVEN_NEWER_X86 Stretch readStretch(const char* data, qsizetype from, qsizetype size, SpanList& spans,
                                       qsizetype firstRow, qsizetype room, SecondStretch* second = nullptr)
{
    constexpr qsizetype kBlockWords = kReadBlockBytes / 64;
    // One bit per byte of the block marking each line end and each place where a run of three
    // enciphered bars ends (bit i of word w stands for byte 64 * w + i of the block).
    std::array<quint64, kBlockWords> lineEnds{};
    std::array<quint64, kBlockWords> tripleEnds{};
    // The places in the block where runs of three bars end, in order, then two beyond any place.
    // On the heap: a thread's stack pages this deep are given back when it ends, and taken anew.
    constexpr qint32 kBeyond = qint32(1) << 30;
    const auto triples = std::make_unique_for_overwrite<qint32[]>(size_t(kReadBlockBytes + 3));
    Stretch part;
    const auto lineAfter = [&](qsizetype crAt) {
        return crAt + 1 + (crAt + 1 < size && data[std::min(crAt + 1, size - 1)] == kLF);
    };
    int damagedLines = 0;
    // Any line but username|||password|||location of usual length, as a span (false for empty and
    // single-blank lines, which are skipped); missing separators leave the later fields empty. It
    // holds no counter of the loop below, which stay in registers.
    const auto otherLine = [&](qsizetype b, qsizetype e, EntrySpan& span) {
        if (b == e || (e - b == 1 && data[b] == ' '))
            return false;
        const char* end = data + e;
        const char* one = findSeparator(data + b, end);
        const char* two = one ? findSeparator(one + 3, end) : nullptr;
        if (!two)
            ++damagedLines;
        const char* starts[3] = {data + b, one ? one + 3 : end, two ? two + 3 : end};
        const char* ends[3] = {one ? one : end, two ? two : end, end};
        span.start = b;
        bool fits = true;
        for (int i = 0; i < 3; ++i) {
            const qsizetype n = ends[i] - starts[i];
            fits = fits && n < kOversized;
            span.sizes[i] = static_cast<quint32>(n);
        }
        if (!fits) {
            Entry entry;
            entry.username = decipheredText(QByteArrayView(starts[0], ends[0]));
            entry.password = decipheredText(QByteArrayView(starts[1], ends[1]));
            entry.location = decipheredText(QByteArrayView(starts[2], ends[2]));
            span = EntrySpan{static_cast<qint64>(part.oversized.size()), {kOversized, 0, 0}};
            part.oversized.push_back(std::move(entry));
        }
        return true;
    };
    // Kept here, not in part, which the spans written could alias.
    qsizetype count = 0;
    qint64 spanBytes = 0;
    bool masterLine = from == 0;
    qsizetype lineBegin = from;
    quint64 previousBars = 0;
    // Says how many rows are written, and once the first stretch's thread moved those it saw,
    // moves the rest after them and goes on writing there; at the end, waits for a move begun.
    bool followedMove = second == nullptr;
    const auto followMove = [&](bool atEnd) {
        if (followedMove)
            return;
        if (!atEnd) {
            second->written.store(count, std::memory_order_release);
            if (second->state.load(std::memory_order_acquire) != SecondStretch::kMoved)
                return;
        } else {
            int reading = SecondStretch::kReading;
            if (second->state.compare_exchange_strong(reading, SecondStretch::kDone, std::memory_order_acq_rel))
                return;
            while (second->state.load(std::memory_order_acquire) != SecondStretch::kMoved)
                std::this_thread::yield();
        }
        std::memmove(static_cast<void*>(spans.data() + second->to + second->moved),
                     spans.data() + firstRow + second->moved, size_t(count - second->moved) * sizeof(EntrySpan));
        room += firstRow - second->to;
        firstRow = second->to;
        followedMove = true;
    };
    // Claims the block at `block`, unless the stretch was ended before it; the end may come
    // sooner, never inside a block claimed.
    const auto claim = [&](qsizetype block) {
        if (second == nullptr)
            return true;
        const qsizetype through = std::min(block + 64 * kBlockWords, size);
        qsizetype seen = second->claimed.load(std::memory_order_acquire);
        while (seen >= 0 && !second->claimed.compare_exchange_weak(seen, through, std::memory_order_acq_rel,
                                                                   std::memory_order_acquire)) {
        }
        if (seen < 0)
            size = -seen;
        return block < size;
    };
    for (qsizetype block = from; block < size; block += 64 * kBlockWords) {
        followMove(false);
        if (!claim(block))
            break;
        const qsizetype blockBytes = std::min(size - block, 64 * kBlockWords);
        const qsizetype whole = blockBytes / 64;
        const qsizetype words = (blockBytes + 63) / 64;
        qsizetype ends = markWords(data + block, whole, lineEnds.data(), tripleEnds.data(), previousBars);
        if (whole < words) {
            char tail[64] = {}; // zeros: neither a line end nor a bar
            std::memcpy(tail, data + block + 64 * whole, size_t(blockBytes - 64 * whole));
            ends += markWordsPlain(tail, 1, lineEnds.data() + whole, tripleEnds.data() + whole, previousBars);
        }
        const qsizetype needed = count + ends + 1; // a spare slot, for the word after the last end
        if (room == kFreeRoom && spans.size() < size_t(firstRow + needed)) {
            spans.resize(size_t(firstRow + needed));
        } else if (room != kFreeRoom && needed > room) {
            part.complete = false;
            return part;
        }
        // The line ends' places first, into the slots, then the triples' places.
        EntrySpan* const out = spans.data() + firstRow; // not through the vector, which calls below could change
        EntrySpan* const places = out + count;
        placesOfBits(lineEnds.data(), words, block, [places](qsizetype n, qsizetype at) { places[n].start = at; });
        qint32* const triple = triples.get();
        const qsizetype tripleCount =
            placesOfBits(tripleEnds.data(), words, 0, [triple](qsizetype n, qsizetype at) { triple[n] = qint32(at); });
        triple[tripleCount] = kBeyond;
        triple[tripleCount + 1] = kBeyond + 8; // three past the first: the search for a second one stops
        qsizetype nextTriple = 0;
        // Then each line: the first triple that starts in it, then the first that starts after
        // that one, both taken in order from the block's triples; a line whose separators are not
        // both in it, or of unusual length, takes the long way, as does one starting before the
        // block. Entries are written over the line ends already read.
        for (qsizetype k = 0; k < ends; ++k) {
            const qsizetype at = places[k].start;
            if (masterLine) {
                part.firstLine = decipheredText(QByteArrayView(data + lineBegin, data + at));
                masterLine = false;
                lineBegin = lineAfter(at);
                continue;
            }
            const qsizetype begin = lineBegin - block;
            while (triple[nextTriple] < begin + 2)
                ++nextTriple;
            const qsizetype firstAt = triple[nextTriple];
            qsizetype secondIndex = nextTriple + 1;
            while (triple[secondIndex] < firstAt + 3)
                ++secondIndex;
            const qsizetype firstEnd = block + firstAt;
            const qsizetype secondEnd = block + triple[secondIndex];
            if (begin >= 0 && secondEnd < at && at - lineBegin < kOversized) {
                nextTriple = secondIndex + 1;
                out[count++] = {lineBegin,
                                {quint32(firstEnd - 2 - lineBegin), quint32(secondEnd - firstEnd - 3),
                                 quint32(at - secondEnd - 1)}};
                spanBytes += at - lineBegin + kLineEndBytes; // the fields and both separators, then CR LF
            } else {
                EntrySpan span;
                if (otherLine(lineBegin, at, span)) {
                    if (span.sizes[0] != kOversized)
                        spanBytes += lineBytes(span);
                    out[count++] = span;
                }
            }
            lineBegin = lineAfter(at);
        }
    }
    // A last line without a line end.
    if (masterLine) {
        part.firstLine = decipheredText(QByteArrayView(data + lineBegin, data + size));
    } else if (lineBegin < size) {
        EntrySpan span;
        if (otherLine(lineBegin, size, span)) {
            if (span.sizes[0] != kOversized)
                spanBytes += lineBytes(span);
            spans[size_t(firstRow + count++)] = span; // in the spare slot
        }
    }
    followMove(true);
    if (room == kFreeRoom)
        spans.resize(size_t(firstRow + count));
    part.count = count;
    part.spanBytes = spanBytes;
    part.damagedLines = damagedLines;
    return part;
}

// From this size on a file is read in two stretches, one on each of two threads.
constexpr qsizetype kTwoThreadsFrom = qsizetype(1) << 20;
constexpr qsizetype kNotYet = -1;

// Where the second stretch starts, as far as data[from, filled) of the size bytes shows: right
// after the first line end from `from` on (after its LF, where one follows), or the file's end
// when there is none; kNotYet when the bytes so far do not tell.
qsizetype stretchStartFrom(const char* data, qsizetype from, qsizetype filled, qsizetype size)
{
    const void* cr = std::memchr(data + from, kCR, size_t(filled - from));
    if (!cr)
        return filled == size ? size : kNotYet;
    const qsizetype at = static_cast<const char*>(cr) - data + 1;
    if (at == size)
        return size;
    return at < filled ? at + (data[at] == kLF) : kNotYet;
}

// Where the second stretch starts in a whole file: from the middle on; the end for a small file.
qsizetype secondStretchAt(const char* data, qsizetype size)
{
    return size < kTwoThreadsFrom ? size : stretchStartFrom(data, size / 2, size, size);
}

// The lines of a file's first bytes, a sample of how long its lines are: the room for all of
// them is taken at once from it, and in the same place as at the last load.
struct LineSample {
    qsizetype lineEnds = 0;
    qsizetype bytes = 0;
};

LineSample sampleLines(const char* data, qsizetype from, qsizetype end)
{
    constexpr qsizetype kSampleBytes = qsizetype(64) << 10;
    LineSample sample;
    sample.bytes = std::min(end - from, kSampleBytes);
    // Counted without a branch a byte, so that the compiler compares many bytes at once.
    quint32 found = 0;
    for (const char* at = data + from; at < data + from + sample.bytes; ++at)
        found += *at == kCR;
    sample.lineEnds = found;
    return sample;
}

// A guess, a little high, at how many lines `bytes` bytes hold where they are like the sample.
qsizetype linesLike(const LineSample& sample, qsizetype bytes)
{
    return qsizetype(double(sample.lineEnds + 1) * double(bytes) / double(std::max<qsizetype>(sample.bytes, 1)) *
                     1.125) +
           64;
}

qsizetype expectedLines(const char* data, qsizetype from, qsizetype size)
{
    return linesLike(sampleLines(data, from, size), size - from);
}

// Where each stretch's rows go in the list, as guessed: the first's from row 0, the second's
// after room for the first's, and a part of the second taken over after room for both, with room
// for at most half of the second's. Rows never written cost no memory.
struct RowRooms {
    qsizetype first = 0;
    qsizetype second = 0;
    qsizetype takenRow() const { return first + second; }
    qsizetype rows() const { return takenRow() + second / 2 + 64; }
};

// From how much the second stretch's reader has left on, the first's thread takes over half of it.
constexpr qsizetype kTakeOverFrom = qsizetype(256) << 10;

// Ends the second stretch halfway through what its reader has left past its claimed blocks, at a
// line end, where that is much and the lines after fit in room rows; returns where the part taken
// over starts, or size where none is.
qsizetype takeOverRest(const char* data, qsizetype size, SecondStretch& second, qsizetype room)
{
    qsizetype seen = second.claimed.load(std::memory_order_acquire); // its bytes are filled once claimed
    while (seen > 0 && size - seen >= kTakeOverFrom) {
        const qsizetype at = stretchStartFrom(data, seen + (size - seen) / 2, size, size);
        if (at >= size || expectedLines(data, at, size) > room)
            return size;
        if (second.claimed.compare_exchange_weak(seen, -at, std::memory_order_acq_rel, std::memory_order_acquire))
            return at;
    }
    return size;
}

// The first stretch read, and the part of the second taken over.
struct FirstStretch {
    Stretch one;
    Stretch taken;
};

// The first of two stretches read at once, data[0, cut), into its room. Once it is complete, the
// end of the second, up to size, may be taken over and read into the rows past any the second's
// reader may write; and the rows the second has written so far are moved behind the first's.
FirstStretch readFirstStretch(const char* data, qsizetype cut, qsizetype size, SpanList& spans, RowRooms rooms,
                              SecondStretch& second)
{
    FirstStretch read;
    read.one = readStretch(data, 0, cut, spans, 0, rooms.first);
    if (!read.one.complete)
        return read;
    const qsizetype takenRoom = rooms.rows() - rooms.takenRow();
    const qsizetype takenAt = takeOverRest(data, size, second, takenRoom);
    moveWrittenRows(second, spans, rooms.first, read.one.count);
    if (takenAt < size)
        read.taken = readStretch(data, takenAt, size, spans, rooms.takenRow(), takenRoom);
    return read;
}

// The file's lines from its stretches, read into file.spans where the rooms say, where the second's
// and the taken part's are moved up behind the first's. Where a stretch had too little room, the
// file is read again here.
FileLines joinedStretches(FileLines file, FirstStretch first, Stretch two, RowRooms rooms, const SecondStretch& second,
                          QByteArray bytes)
{
    Stretch& one = first.one;
    Stretch& taken = first.taken;
    if (one.complete && two.complete && taken.complete) {
        EntrySpan* const rows = file.spans.data();
        if (second.state.load(std::memory_order_acquire) != SecondStretch::kMoved)
            std::memmove(static_cast<void*>(rows + one.count), rows + rooms.first,
                         size_t(two.count) * sizeof(EntrySpan));
        if (taken.count > 0)
            std::memmove(static_cast<void*>(rows + one.count + two.count), rows + rooms.takenRow(),
                         size_t(taken.count) * sizeof(EntrySpan));
        file.spans.resize(size_t(one.count + two.count + taken.count));
    } else {
        file.spans.clear();
        one = readStretch(bytes.constData(), 0, bytes.size(), file.spans, 0, kFreeRoom);
        two = Stretch();
        taken = Stretch();
    }
    // An oversized entry's span holds its index among its own stretch's.
    qsizetype row = one.count;
    qsizetype before = qsizetype(one.oversized.size());
    for (const Stretch* part : {&two, &taken}) {
        for (qsizetype i = 0; i < part->count && !part->oversized.empty(); ++i) {
            if (file.spans[size_t(row + i)].sizes[0] == kOversized)
                file.spans[size_t(row + i)].start += before;
        }
        row += part->count;
        before += qsizetype(part->oversized.size());
    }
    file.firstLine = std::move(one.firstLine);
    file.oversized = std::move(one.oversized);
    for (Stretch* part : {&two, &taken})
        std::move(part->oversized.begin(), part->oversized.end(), std::back_inserter(file.oversized));
    file.damagedLines = one.damagedLines + two.damagedLines + taken.damagedLines;
    file.spanBytes = one.spanBytes + two.spanBytes + taken.spanBytes;
    file.bytes = std::move(bytes);
    return file;
}

} // namespace

FileLines readLines(QByteArray bytes)
{
    FileLines file;
    const char* const data = bytes.constData();
    const qsizetype size = bytes.size();
    const qsizetype cut = secondStretchAt(data, size);
    if (cut == size) {
        file.spans.reserve(size_t(expectedLines(data, 0, size)));
        Stretch one = readStretch(data, 0, size, file.spans, 0, kFreeRoom);
        return joinedStretches(std::move(file), {std::move(one), Stretch()}, Stretch(), RowRooms(), SecondStretch(),
                               std::move(bytes));
    }
    // One thread for each stretch: starting a thread costs about as much as reading a few
    // thousand lines, so it is done once. Each writes into its own part of the list, of the size
    // guessed, as does the first's thread for a part of the second it takes over.
    const RowRooms rooms{expectedLines(data, 0, cut), expectedLines(data, cut, size)};
    file.spans.resize(size_t(rooms.rows()));
    FirstStretch first;
    Stretch two;
    SecondStretch second;
    inParallel([&] { first = readFirstStretch(data, cut, size, file.spans, rooms, second); },
               [&] { two = readStretch(data, cut, size, file.spans, rooms.first, rooms.second, &second); });
    return joinedStretches(std::move(file), std::move(first), std::move(two), rooms, second, std::move(bytes));
}

std::optional<FileLines> readLinesAsFilled(QByteArray bytes, const Fill& fill)
{
    char* const data = bytes.data();
    const qsizetype size = bytes.size();
    if (size < kTwoThreadsFrom) {
        if (!fill(data, 0, size))
            return std::nullopt;
        return readLines(std::move(bytes));
    }
    // One other thread, for the second half: it fills the bytes up to the line end the stretches
    // part at first and tells where that is, fills the rest and reads the second stretch, while
    // this thread fills the file's first bytes, takes the room for both stretches as those bytes
    // suggest, fills the rest of the first half and then reads the first stretch up to that line
    // end. The other thread is started before anything is filled: starting one takes a while.
    constexpr qsizetype kFailed = -2;
    constexpr qsizetype kProbeBytes = qsizetype(64) << 10;
    const qsizetype half = size / 2;
    FileLines file;
    RowRooms rooms;
    std::atomic<qsizetype> roomTaken{kNotYet}; // the first's room once the rooms are taken
    std::atomic<qsizetype> cutAt{kNotYet};
    // Each tells the other in every case, a failure or a throw included, so that neither waits in vain.
    const auto tellFailed = [](std::atomic<qsizetype>& told) {
        qsizetype notYet = kNotYet;
        told.compare_exchange_strong(notYet, kFailed, std::memory_order_release);
    };
    const auto awaited = [](const std::atomic<qsizetype>& told) {
        qsizetype value = kNotYet;
        while ((value = told.load(std::memory_order_acquire)) == kNotYet)
            std::this_thread::yield();
        return value;
    };
    bool filled[2] = {false, false};
    bool alone = false;
    FirstStretch first;
    Stretch two;
    SecondStretch second;
    inParallel(
        [&] {
            const auto told = qScopeGuard([&] { tellFailed(roomTaken); });
            if (!fill(data, 0, kProbeBytes))
                return;
            // The half's lines, and the one that starts in it and ends past it.
            const LineSample sample = sampleLines(data, 0, kProbeBytes);
            rooms = {linesLike(sample, half) + 1, linesLike(sample, size - half)};
            file.spans.resize(size_t(rooms.rows()));
            roomTaken.store(rooms.first, std::memory_order_release);
            filled[0] = fill(data, kProbeBytes, half);
            const qsizetype cut = awaited(cutAt);
            if (filled[0] && cut != kFailed)
                first = readFirstStretch(data, cut, size, file.spans, rooms, second);
        },
        [&] {
            const auto told = qScopeGuard([&] { tellFailed(cutAt); });
            qsizetype at = half;
            qsizetype cut = kNotYet;
            while (cut == kNotYet) {
                const qsizetype to = std::min(size, at + kProbeBytes);
                if (!fill(data, at, to))
                    return;
                at = to;
                cut = stretchStartFrom(data, half, at, size);
            }
            cutAt.store(cut, std::memory_order_release);
            filled[1] = fill(data, at, size);
            if (awaited(roomTaken) == kFailed)
                filled[1] = false;
            if (filled[1])
                two = readStretch(data, cut, size, file.spans, rooms.first, rooms.second, &second);
        },
        [&] {
            alone = true;
            filled[0] = fill(data, 0, half) && fill(data, half, size);
        });
    if (!filled[0] || (!alone && !filled[1]))
        return std::nullopt;
    if (alone)
        return readLines(std::move(bytes));
    return joinedStretches(std::move(file), std::move(first), std::move(two), rooms, second, std::move(bytes));
}

Contents parse(QByteArrayView bytes)
{
    return contentsOf(readLines(bytes.toByteArray()));
}

Contents contentsOf(const FileLines& file)
{
    Contents contents;
    contents.firstLine = file.firstLine;
    contents.damagedLines = file.damagedLines;
    contents.entries.reserve(file.spans.size());
    for (const EntrySpan& span : file.spans) {
        if (span.sizes[0] == kOversized) {
            contents.entries.push_back(file.oversized[span.start]);
            continue;
        }
        Entry entry;
        entry.username = decipheredText(spanField(file.bytes, span, 0));
        entry.password = decipheredText(spanField(file.bytes, span, 1));
        entry.location = decipheredText(spanField(file.bytes, span, 2));
        contents.entries.push_back(std::move(entry));
    }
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

bool endsAsSaved(QByteArrayView bytes)
{
    return bytes.endsWith(QByteArrayView("\r\n\r\n"));
}

QByteArrayView wholeLines(QByteArrayView bytes)
{
    const qsizetype lastEnd = bytes.lastIndexOf(kCR);
    if (lastEnd < 0)
        return bytes.first(0);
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
    m_buffer.resize(kGatherBytes);
    const QByteArray first = passwordOnly(master);
    std::copy(first.begin(), first.end(), room(first.size()));
}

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
    if (m_into) {
        m_into->resize(m_used); // what was gathered, without the room grown ahead
        return;
    }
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
    if (location.isEmpty() && endsInBar(password))
        return 1;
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
    add(all.first(u), all.sliced(u, p), all.sliced(u + p));
}

void FileWriter::add(QByteArrayView username, QByteArrayView password, QByteArrayView location)
{
    const int separators = separatorsFor(username, password, location);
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
    if (lines.size() >= kWrittenWhereTheyLie && !m_into) {
        // A long run goes as it lies in memory: no copy of it.
        flush();
        if (m_ok)
            m_ok = m_sink(lines);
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
    char* to = room(kLineEndBytes);
    *to++ = kCR;
    *to = kLF;
    flush();
    return m_ok;
}

} // namespace vaultformat
