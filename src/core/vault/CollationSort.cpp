#include "core/vault/CollationSort.h"

#include "core/platform/InParallel.h"
#include "core/vault/ByteCollation.h"

#include <QtCore/private/qtcore-config_p.h>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

namespace collationsort {

namespace {

constexpr int kPieceBytes = 12; // with the row, one 16-byte record
constexpr int kTwoThreadsFrom = 8192;
constexpr int kSampledRows = 64;
constexpr qsizetype kSampledBytes = 64; // of a sampled key, for the start all keys share

using Collator = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// An ICU collator set up as QCollator sets up its own, so that both order text alike.
Collator openLike(const QCollator& like)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = like.locale().bcp47Name().replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    Collator collator(ucol_open(name.constData(), &status), &ucol_close);
    if (U_FAILURE(status))
        return {nullptr, &ucol_close};
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator.get(), UCOL_STRENGTH,
                      like.caseSensitivity() == Qt::CaseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY, &status);
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, like.numericMode() ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING,
                      like.ignorePunctuation() ? UCOL_SHIFTED : UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        return {nullptr, &ucol_close};
    return collator;
}

// The library's collator for this one, when it can sort here.
Collator sortingCollator(const QCollator& collator)
{
#if QT_CONFIG(icu)
    if (collator.locale().language() != QLocale::C)
        return openLike(collator);
#else
    Q_UNUSED(collator); // Qt orders text by another library here
#endif
    return {nullptr, &ucol_close};
}

// A row and a piece of its key, ordered as one unsigned 128-bit number: the piece, then the row,
// so that rows with equal keys keep their order.
struct Record {
    quint64 high = 0; // key bytes 0 to 7 of the piece
    quint64 low = 0;  // key bytes 8 to 11, then the row
    int row() const { return static_cast<int>(static_cast<quint32>(low)); }
    bool samePiece(const Record& other) const { return high == other.high && (low >> 32) == (other.low >> 32); }
    quint8 lastByte() const { return static_cast<quint8>(low >> 32); }
    friend bool operator<(const Record& a, const Record& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

// Runs work(begin, end, worker) over [0, count), on two threads when there is enough of it.
template <typename Work>
void shareOut(int count, Work&& work)
{
    if (count < kTwoThreadsFrom) {
        work(0, count, 0);
        return;
    }
    const int half = count / 2;
    inParallel([&] { work(0, half, 0); }, [&] { work(half, count, 1); });
}

// Keys from the collation library, made a piece at a time as far as the sort looks: each row's
// text, and where its key was left off. Ties that last this many pieces (long texts alike far in)
// are settled by comparing the texts.
class LibraryKeys {
public:
    static constexpr int kPiecesBeforeComparing = 6;
    struct Place {
        uint32_t state[2] = {0, 0};
        uint32_t made = 0;
    };
    struct Worker {
        Collator collator{nullptr, &ucol_close};
        QString text;
        QString other;
        std::vector<uint8_t> key = std::vector<uint8_t>(512);
    };

    LibraryKeys(Collator first, Collator second, const TextOf& textOf) : m_textOf(textOf)
    {
        m_workers[0].collator = std::move(first);
        m_workers[1].collator = std::move(second);
    }
    Worker& worker(int w) { return m_workers[w]; }

    qsizetype part(int row, qsizetype from, qsizetype count, Place& place, Worker& worker) const
    {
        if (place.made > from)
            place = Place(); // made past it: again from the start
        m_textOf(row, worker.text);
        UCharIterator text;
        uiter_setString(&text, reinterpret_cast<const UChar*>(worker.text.constData()),
                        static_cast<int32_t>(std::min<qsizetype>(worker.text.size(), INT_MAX)));
        const qsizetype wanted = from + count - place.made;
        if (worker.key.size() < static_cast<size_t>(wanted))
            worker.key.resize(static_cast<size_t>(wanted));
        UErrorCode status = U_ZERO_ERROR;
        const int32_t made = ucol_nextSortKeyPart(worker.collator.get(), &text, place.state, worker.key.data(),
                                                  static_cast<int32_t>(wanted), &status);
        if (U_FAILURE(status))
            return 0;
        const qsizetype skip = from - place.made;
        place.made += static_cast<uint32_t>(made);
        if (made <= skip)
            return 0;
        std::memmove(worker.key.data(), worker.key.data() + skip, static_cast<size_t>(made - skip));
        return made - skip;
    }

    // Whether the row a's text comes before b's.
    bool before(int a, int b, bool descending)
    {
        Worker& w = m_workers[0];
        m_textOf(a, w.text);
        m_textOf(b, w.other);
        const UCollationResult c = ucol_strcoll(w.collator.get(), reinterpret_cast<const UChar*>(w.text.constData()),
                                                static_cast<int32_t>(std::min<qsizetype>(w.text.size(), INT_MAX)),
                                                reinterpret_cast<const UChar*>(w.other.constData()),
                                                static_cast<int32_t>(std::min<qsizetype>(w.other.size(), INT_MAX)));
        return descending ? c == UCOL_GREATER : c == UCOL_LESS;
    }

private:
    const TextOf& m_textOf;
    Worker m_workers[2];
};

// Keys made straight from the fields' bytes by a table of weights: cheap to make to any length,
// so ties are settled by their keys alone.
class TableKeys {
public:
    static constexpr int kPiecesBeforeComparing = INT_MAX;
    using Place = ByteCollation::Place;
    struct Worker {
        QByteArray buffer;
        std::vector<uint8_t> key = std::vector<uint8_t>(64);
    };

    TableKeys(const ByteCollation& table, const BytesOf& bytesOf) : m_table(table), m_bytesOf(bytesOf) {}
    Worker& worker(int w) { return m_workers[w]; }

    qsizetype part(int row, qsizetype from, qsizetype count, Place& place, Worker& worker) const
    {
        if (worker.key.size() < static_cast<size_t>(count))
            worker.key.resize(static_cast<size_t>(count));
        return m_table.part(m_bytesOf(row, worker.buffer), from, count, place, worker.key.data());
    }
    bool before(int, int, bool) { return false; } // never asked: keys settle every tie

private:
    const ByteCollation& m_table;
    const BytesOf& m_bytesOf;
    Worker m_workers[2];
};

template <class Keys>
class Sorter {
public:
    Sorter(Keys& keys, Qt::SortOrder direction) : m_keys(keys), m_descending(direction == Qt::DescendingOrder) {}

    std::vector<int> sort(int count)
    {
        m_records.resize(static_cast<size_t>(count));
        m_places.assign(static_cast<size_t>(count), typename Keys::Place());
        m_skipped = sharedStart(count);
        if (!fillFirstPieces(count)) {
            m_skipped = 0; // a row does not share the sampled start: keys from their first byte
            fillFirstPieces(count);
        }
        sortRecords(0, count);
        std::vector<Run> runs;
        findTies(0, count, 0, runs);
        while (!runs.empty()) {
            const Run run = runs.back();
            runs.pop_back();
            if (run.piece >= Keys::kPiecesBeforeComparing) {
                std::stable_sort(
                    m_records.begin() + run.begin, m_records.begin() + run.end,
                    [&](const Record& a, const Record& b) { return m_keys.before(a.row(), b.row(), m_descending); });
                continue;
            }
            shareOut(run.end - run.begin, [&](int b, int e, int w) {
                for (int i = run.begin + b; i < run.begin + e; ++i)
                    m_records[i] = recordOf(m_records[i].row(), run.piece, m_keys.worker(w));
            });
            sortRecords(run.begin, run.end);
            findTies(run.begin, run.end, run.piece, runs);
        }
        std::vector<int> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[i] = m_records[i].row();
        return order;
    }

private:
    struct Run {
        int begin;
        int end;
        int piece; // the piece to look at next
    };
    using Worker = typename Keys::Worker;

    qsizetype keyPart(int row, qsizetype from, qsizetype count, Worker& worker)
    {
        return m_keys.part(row, from, count, m_places[static_cast<size_t>(row)], worker);
    }

    Record recordOf(int row, int piece, Worker& worker)
    {
        const qsizetype size = keyPart(row, m_skipped + qsizetype(piece) * kPieceBytes, kPieceBytes, worker);
        uint8_t bytes[kPieceBytes] = {}; // zeros after a key's end: no key byte is zero
        std::memcpy(bytes, worker.key.data(), static_cast<size_t>(std::min<qsizetype>(kPieceBytes, size)));
        if (m_descending) // the complement orders the other way; rows stay in their order
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(~b);
        Record record;
        for (int i = 0; i < 8; ++i)
            record.high = (record.high << 8) | bytes[i];
        for (int i = 8; i < kPieceBytes; ++i)
            record.low = (record.low << 8) | bytes[i];
        record.low = (record.low << 32) | static_cast<quint32>(row);
        return record;
    }

    // The bytes that the keys of a sample of rows start with alike, which most often all do (a
    // column of web addresses): pieces start after them.
    qsizetype sharedStart(int count)
    {
        Worker& worker = m_keys.worker(0);
        const int step = std::max(1, count / kSampledRows);
        qsizetype shared = -1;
        for (int row = 0; row < count; row += step) {
            const qsizetype size = keyPart(row, 0, kSampledBytes, worker);
            m_places[static_cast<size_t>(row)] = typename Keys::Place(); // made again with its first piece
            if (shared < 0) {
                shared = size;
                m_start.assign(worker.key.begin(), worker.key.begin() + shared);
                continue;
            }
            qsizetype same = 0;
            while (same < shared && same < size && worker.key[same] == m_start[same])
                ++same;
            shared = same;
        }
        m_start.resize(static_cast<size_t>(std::max<qsizetype>(shared, 0)));
        return std::max<qsizetype>(shared, 0);
    }

    // The first piece of every row's key; false when a row's key does not start as sampled.
    bool fillFirstPieces(int count)
    {
        std::atomic<bool> allShare{true};
        shareOut(count, [&](int begin, int end, int w) {
            Worker& worker = m_keys.worker(w);
            for (int row = begin; row < end && allShare.load(std::memory_order_relaxed); ++row) {
                m_places[static_cast<size_t>(row)] = typename Keys::Place();
                if (m_skipped > 0) {
                    const qsizetype start = keyPart(row, 0, m_skipped, worker);
                    if (start < m_skipped ||
                        std::memcmp(worker.key.data(), m_start.data(), static_cast<size_t>(m_skipped)) != 0) {
                        allShare = false;
                        return;
                    }
                }
                m_records[row] = recordOf(row, 0, worker);
            }
        });
        return allShare;
    }

    void sortRecords(int begin, int end)
    {
        const auto first = m_records.begin() + begin;
        const auto last = m_records.begin() + end;
        if (end - begin < kTwoThreadsFrom) {
            std::sort(first, last);
            return;
        }
        const auto middle = first + (end - begin) / 2;
        inParallel([&] { std::sort(first, middle); }, [&] { std::sort(middle, last); });
        std::inplace_merge(first, middle, last);
    }

    // Runs of rows whose pieces are equal and whose keys go on; they are looked at further.
    void findTies(int begin, int end, int piece, std::vector<Run>& runs) const
    {
        const quint8 ended = m_descending ? 0xFF : 0x00; // a key's final zero, or the padding after it
        for (int i = begin; i < end;) {
            int j = i + 1;
            while (j < end && m_records[j].samePiece(m_records[i]))
                ++j;
            if (j - i > 1 && m_records[i].lastByte() != ended)
                runs.push_back({i, j, piece + 1});
            i = j;
        }
    }

    Keys& m_keys;
    const bool m_descending;
    std::vector<Record> m_records;
    std::vector<typename Keys::Place> m_places; // each row's
    std::vector<uint8_t> m_start;
    qsizetype m_skipped = 0;
};

} // namespace

bool canSort(const QCollator& collator)
{
    return sortingCollator(collator) != nullptr;
}

std::vector<int> sort(const QCollator& collator, int count, const TextOf& textOf, Qt::SortOrder direction,
                      const BytesOf& bytesOf)
{
    Collator first = sortingCollator(collator);
    if (!first)
        return {};
    if (bytesOf) {
        if (const std::optional<ByteCollation> table = ByteCollation::of(first.get())) {
            TableKeys keys(*table, bytesOf);
            return Sorter<TableKeys>(keys, direction).sort(count);
        }
    }
    LibraryKeys keys(std::move(first), count >= kTwoThreadsFrom ? openLike(collator) : Collator(nullptr, &ucol_close),
                     textOf);
    return Sorter<LibraryKeys>(keys, direction).sort(count);
}

} // namespace collationsort
