#include "core/vault/EntryStore.h"

#include "core/platform/InParallel.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numeric>
#include <utility>

namespace {

// Rows are kept as the file's lines, line ends and all, so runs of them save in one copy.
constexpr char kLineEnd[] = {'\r', '\n'};

// How many rows ahead a save fetches the text of the row it will write.
constexpr qsizetype kFetchAhead = 24;

vaultformat::EntrySpan appendLine(QByteArray& text, QByteArrayView username, QByteArrayView password,
                                  QByteArrayView location)
{
    vaultformat::EntrySpan span;
    span.start = text.size();
    span.sizes[0] = static_cast<quint32>(username.size());
    span.sizes[1] = static_cast<quint32>(password.size());
    span.sizes[2] = static_cast<quint32>(location.size());
    text.append(username).append(vaultformat::kStoredSeparator, 3).append(password);
    text.append(vaultformat::kStoredSeparator, 3).append(location).append(kLineEnd, 2);
    return span;
}

// Adds an entry to a buffer as the file's line for it; an entry the code page cannot hold, or
// too long for a span, is kept as it is.
vaultformat::EntrySpan encodeInto(QByteArray& text, std::vector<Entry>& keptAsIs, const Entry& entry)
{
    QByteArray fields[3];
    const QString* texts[3] = {&entry.username, &entry.password, &entry.location};
    bool fits = true;
    for (int i = 0; i < 3 && fits; ++i) {
        ResultWith<QByteArray> bytes = vaultformat::encipheredBytes(*texts[i]);
        fields[i] = std::move(bytes.value);
        fits = bytes.ok && fields[i].size() < vaultformat::kOversized;
    }
    if (fits)
        return appendLine(text, fields[0], fields[1], fields[2]);
    vaultformat::EntrySpan span;
    span.start = static_cast<qint64>(keptAsIs.size());
    span.sizes[0] = vaultformat::kOversized;
    keptAsIs.push_back(entry);
    return span;
}

} // namespace

void EntryStore::insert(int row, const Entry& entry)
{
    ensureIds();
    m_rows.insert(m_rows.begin() + row, store(entry));
    m_ids.insert(m_ids.begin() + row, m_nextId++);
}

void EntryStore::replaceAll(const std::vector<Entry>& entries)
{
    vaultformat::FileLines file;
    qsizetype bytes = 0;
    for (const Entry& e : entries)
        bytes += vaultformat::lineBytes(e);
    file.bytes.reserve(bytes);
    file.spans.reserve(entries.size());
    for (const Entry& e : entries) {
        file.spans.push_back(encodeInto(file.bytes, file.oversized, e));
        if (!isKeptAsIs(file.spans.back()))
            file.spanBytes += vaultformat::lineBytes(file.spans.back());
    }
    replaceAll(std::move(file));
    m_readBytes = -1; // made here, not read
}

void EntryStore::replaceAll(vaultformat::FileLines file)
{
    m_text = std::move(file.bytes);
    m_readBytes = m_text.size(); // new rows go after them
    m_rows = std::move(file.spans);
    m_keptAsIs = std::move(file.oversized);
    m_usedBytes = file.spanBytes;
    m_ids = {};
    m_firstId = m_nextId;
    m_nextId += m_rows.size();
}

QByteArrayView EntryStore::fileBytesAsRead() const
{
    return m_readBytes < 0 ? QByteArrayView() : QByteArrayView(m_text.constData(), m_readBytes);
}

void EntryStore::setEntry(int row, const Entry& entry)
{
    release(m_rows[row]);
    m_rows[row] = store(entry);
    compactIfWasteful();
}

void EntryStore::remove(int row)
{
    ensureIds();
    release(m_rows[row]);
    m_rows.erase(m_rows.begin() + row);
    m_ids.erase(m_ids.begin() + row);
    compactIfWasteful();
}

void EntryStore::removeRows(const std::vector<int>& rows)
{
    ensureIds();
    size_t next = 0;
    size_t kept = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (next < rows.size() && size_t(rows[next]) == row) {
            release(m_rows[row]);
            ++next;
            continue;
        }
        m_rows[kept] = m_rows[row];
        m_ids[kept] = m_ids[row];
        ++kept;
    }
    m_rows.resize(kept);
    m_ids.resize(kept);
    compactIfWasteful();
}

void EntryStore::insertAll(const std::vector<std::pair<int, Entry>>& placed)
{
    if (placed.empty())
        return;
    ensureIds();
    vaultformat::SpanList rows;
    std::vector<quint64> ids;
    rows.reserve(m_rows.size() + placed.size());
    ids.reserve(m_rows.size() + placed.size());
    size_t next = 0;
    for (size_t row = 0; row <= m_rows.size(); ++row) {
        for (; next < placed.size() && size_t(placed[next].first) == row; ++next) {
            rows.push_back(store(placed[next].second));
            ids.push_back(m_nextId++);
        }
        if (row < m_rows.size()) {
            rows.push_back(m_rows[row]);
            ids.push_back(m_ids[row]);
        }
    }
    m_rows = std::move(rows);
    m_ids = std::move(ids);
}

void EntryStore::reorder(const std::vector<int>& order)
{
    const int n = count();
    vaultformat::SpanList rows(n); // every row is written below
    std::vector<quint64> ids(n);
    for (int i = 0; i < n; ++i) {
        rows[i] = m_rows[order[i]];
        ids[i] = idAt(order[i]);
    }
    m_rows = std::move(rows);
    m_ids = std::move(ids);
    // The text stays where it is: copying it into list order would hold the list's text twice.
}

QString EntryStore::field(const Entry& entry, int column)
{
    switch (column) {
    case 0: return entry.username;
    case 1: return entry.password;
    default: return entry.location;
    }
}

std::vector<quint64> EntryStore::lineHashes() const
{
    std::vector<quint64> out;
    out.reserve(m_rows.size());
    for (int row = 0; row < count(); ++row)
        out.push_back(keptAsIs(row)
                          ? vaultformat::fieldsHash(at(row))
                          : vaultformat::fieldsHash(storedField(row, 0), storedField(row, 1), storedField(row, 2)));
    return out;
}

bool EntryStore::keptAsIs(int row) const
{
    return isKeptAsIs(m_rows[row]);
}

QByteArrayView EntryStore::storedField(int row, int column) const
{
    return bytesOf(m_rows[row], column);
}

QByteArrayView EntryStore::bytesOf(const Span& span, int column) const
{
    return vaultformat::spanField(m_text, span, std::clamp(column, 0, 2));
}

QString EntryStore::field(int row, int column) const
{
    const Span& span = m_rows[row];
    if (isKeptAsIs(span))
        return field(m_keptAsIs[span.start], column);
    return vaultformat::decipheredText(bytesOf(span, column));
}

QString EntryStore::shownText(const QString& text)
{
    if (text.size() <= kShownCharacters)
        return text;
    const qsizetype cut = text.at(kShownCharacters - 1).isHighSurrogate() ? kShownCharacters - 1 : kShownCharacters;
    return text.left(cut) + QChar(0x2026);
}

QString EntryStore::shownField(int row, int column) const
{
    const Span& span = m_rows[row];
    if (isKeptAsIs(span))
        return shownText(field(m_keptAsIs[span.start], column));
    // Only what is shown is deciphered; one character more tells whether the field goes on.
    const QByteArrayView bytes = bytesOf(span, column);
    return shownText(vaultformat::decipheredText(bytes.first(std::min(bytes.size(), kShownCharacters + 1))));
}

Entry EntryStore::at(int row) const
{
    const Span& span = m_rows[row];
    if (isKeptAsIs(span))
        return m_keptAsIs[span.start];
    return {vaultformat::decipheredText(bytesOf(span, 0)), vaultformat::decipheredText(bytesOf(span, 1)),
            vaultformat::decipheredText(bytesOf(span, 2))};
}

std::vector<Entry> EntryStore::entries() const
{
    std::vector<Entry> all;
    all.reserve(m_rows.size());
    for (int row = 0; row < count(); ++row)
        all.push_back(at(row));
    return all;
}

int EntryStore::rowOfId(quint64 id) const
{
    if (m_ids.empty())
        return id >= m_firstId && id - m_firstId < m_rows.size() ? static_cast<int>(id - m_firstId) : -1;
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

void EntryStore::ensureIds()
{
    if (m_ids.empty() && !m_rows.empty()) {
        m_ids.resize(m_rows.size());
        std::iota(m_ids.begin(), m_ids.end(), m_firstId);
    }
}

EntryStore::Span EntryStore::store(const Entry& entry)
{
    const Span span = encodeInto(m_text, m_keptAsIs, entry);
    if (!isKeptAsIs(span))
        m_usedBytes += vaultformat::lineBytes(span);
    return span;
}

void EntryStore::release(const Span& span)
{
    if (isKeptAsIs(span))
        m_keptAsIs[span.start] = {};
    else
        m_usedBytes -= vaultformat::lineBytes(span);
}

// Edits and deletions leave text behind; once it is more than half the buffer, the live rows
// are copied into a new one.
void EntryStore::compactIfWasteful()
{
    if (m_text.size() > 2 * m_usedBytes + 65536)
        relayText();
}

// Copies the rows into a new buffer in list order, so that a save copies long runs of them.
void EntryStore::relayText()
{
    QByteArray text;
    text.reserve(m_usedBytes + m_usedBytes / 16 + 4096); // room for entries added later
    std::vector<Entry> kept;
    for (Span& span : m_rows) {
        if (isKeptAsIs(span)) {
            kept.push_back(std::move(m_keptAsIs[span.start]));
            span.start = static_cast<qint64>(kept.size() - 1);
        } else {
            span = appendLine(text, bytesOf(span, 0), bytesOf(span, 1), bytesOf(span, 2));
        }
    }
    m_text = std::move(text);
    m_readBytes = -1;
    m_keptAsIs = std::move(kept);
}

// Rows gathered a piece at a time into one of a few buffers, reused from piece to piece.
constexpr qsizetype kRowsAPiece = 8192;
constexpr size_t kPieceBuffers = 4;

void EntryStore::writeTo(vaultformat::FileWriter& writer) const
{
    const auto rowCount = static_cast<qsizetype>(m_rows.size());
    const qsizetype pieces = (rowCount + kRowsAPiece - 1) / kRowsAPiece;
    if (pieces < 2) {
        writeRows(writer, 0, rowCount);
        return;
    }
    // Sorted rows lie scattered in memory, and fetching them is most of a save's work; writing
    // them out (the system's copy of them) and their digest is the rest. This thread writes
    // every piece, in order, and gathers pieces only while the next to write is not ready; a
    // second thread gathers the pieces ahead. Piece p is gathered into buffer p % kPieceBuffers,
    // so gathering runs at most that many pieces ahead of writing. When no second thread can be
    // had, this one writes them all as it gathers them.
    struct Pieces {
        std::mutex lock;
        std::condition_variable changed;
        std::array<QByteArray, kPieceBuffers> gathered;
        std::array<bool, kPieceBuffers> ready{};
        qsizetype claimed = 0; // pieces a thread took to gather
        qsizetype written = 0;
        bool stopped = false; // a side left early (it threw): the other stops waiting
    } shared;
    const auto gather = [&](qsizetype piece) {
        QByteArray& lines = shared.gathered[size_t(piece) % kPieceBuffers];
        lines.resize(0); // keeps its room from the piece before
        vaultformat::FileWriter gatherer(lines);
        writeRows(gatherer, piece * kRowsAPiece, std::min(rowCount, (piece + 1) * kRowsAPiece));
        gatherer.sendGathered();
    };
    // The next piece to gather, once its buffer is free; -1 when none is left or the other side stopped.
    const auto claim = [&](std::unique_lock<std::mutex>& hold) {
        shared.changed.wait(hold, [&] {
            return shared.stopped || shared.claimed >= pieces ||
                   shared.claimed < shared.written + qsizetype(kPieceBuffers);
        });
        return shared.stopped || shared.claimed >= pieces ? qsizetype(-1) : shared.claimed++;
    };
    const auto gathered = [&](qsizetype piece) {
        const std::lock_guard<std::mutex> hold(shared.lock);
        shared.ready[size_t(piece) % kPieceBuffers] = true;
        shared.changed.notify_all();
    };
    const auto stop = [&] {
        const std::lock_guard<std::mutex> hold(shared.lock);
        shared.stopped = true;
        shared.changed.notify_all();
    };
    inParallel(
        [&] {
            const auto done = qScopeGuard(stop);
            std::unique_lock<std::mutex> hold(shared.lock);
            while (shared.written < pieces) {
                const size_t slot = size_t(shared.written) % kPieceBuffers;
                if (shared.ready[slot]) {
                    hold.unlock();
                    writer.addWritten(shared.gathered[slot]);
                    hold.lock();
                    shared.ready[slot] = false;
                    ++shared.written;
                    shared.changed.notify_all();
                } else if (shared.claimed == shared.written) {
                    // The next to write, and no one took it: written as it is gathered (long runs
                    // of rows straight from where they lie).
                    const qsizetype piece = shared.claimed++;
                    hold.unlock();
                    writeRows(writer, piece * kRowsAPiece, std::min(rowCount, (piece + 1) * kRowsAPiece));
                    hold.lock();
                    ++shared.written;
                    shared.changed.notify_all();
                } else if (shared.claimed < pieces && shared.claimed < shared.written + qsizetype(kPieceBuffers)) {
                    const qsizetype piece = shared.claimed++;
                    hold.unlock();
                    gather(piece);
                    hold.lock();
                    shared.ready[size_t(piece) % kPieceBuffers] = true;
                } else if (shared.stopped) {
                    return; // the other thread threw; inParallel throws it here
                } else {
                    shared.changed.wait(hold);
                }
            }
        },
        [&] {
            auto done = qScopeGuard(stop);
            while (true) {
                std::unique_lock<std::mutex> hold(shared.lock);
                const qsizetype piece = claim(hold);
                hold.unlock();
                if (piece < 0)
                    break;
                gather(piece);
                gathered(piece);
            }
            done.dismiss(); // everything it claimed is gathered
        },
        [&] { writeRows(writer, 0, rowCount); });
}

void EntryStore::writeRows(vaultformat::FileWriter& writer, qsizetype from, qsizetype to) const
{
    const char* text = m_text.constData();
    const qint64 size = m_text.size();
    const auto isSeparator = [&](qint64 at) { return std::memcmp(text + at, vaultformat::kStoredSeparator, 3) == 0; };
    // Whether a row lies in the buffer as the file has it, separators and all, and is written
    // with both (a damaged line may be written with fewer).
    const auto isWhole = [&](const Span& span) {
        const qint64 first = span.start + span.sizes[0];
        const qint64 second = first + 3 + span.sizes[1];
        return !isKeptAsIs(span) && second + 3 <= size && isSeparator(first) && isSeparator(second) &&
               (span.sizes[2] > 0 || // only a line without a location may have been written with fewer
                vaultformat::separatorsFor(bytesOf(span, 0), bytesOf(span, 1), bytesOf(span, 2)) == 2);
    };
    const qsizetype rowCount = to;
    for (qsizetype row = from; row < rowCount;) {
        // Sorted rows lie scattered in the buffer: their text is fetched ahead of its turn.
        if (row + kFetchAhead < rowCount && !isKeptAsIs(m_rows[row + kFetchAhead])) {
            const Span& ahead = m_rows[row + kFetchAhead];
            __builtin_prefetch(text + ahead.start);
            __builtin_prefetch(text + ahead.start + vaultformat::lineBytes(ahead) - 1);
        }
        const Span& span = m_rows[row];
        if (isKeptAsIs(span)) {
            writer.add(m_keptAsIs[span.start]);
            ++row;
            continue;
        }
        if (!isWhole(span)) {
            writer.add(bytesOf(span, 0), bytesOf(span, 1), bytesOf(span, 2));
            ++row;
            continue;
        }
        // Rows that follow each other in the buffer, line ends between them, go in one copy.
        qint64 end = span.start + vaultformat::lineBytes(span) - vaultformat::kLineEndBytes;
        for (++row; row < rowCount; ++row) {
            const Span& next = m_rows[row];
            if (next.start != end + vaultformat::kLineEndBytes || text[end] != kLineEnd[0] ||
                text[end + 1] != kLineEnd[1] || !isWhole(next))
                break;
            end = next.start + vaultformat::lineBytes(next) - vaultformat::kLineEndBytes;
        }
        writer.addLines(QByteArrayView(text + span.start, end - span.start));
    }
}

qsizetype EntryStore::fileSize() const
{
    qsizetype bytes = m_usedBytes;
    for (const Entry& e : m_keptAsIs)
        bytes += vaultformat::lineBytes(e);
    return bytes;
}
