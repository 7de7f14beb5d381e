#include "core/vault/LineDiff.h"

#include <QHash>
#include <algorithm>

namespace linediff {

namespace {

// How far ahead a line out of step is looked for on the other side before it is set aside.
constexpr int kLookAhead = 16;

// Where the line is among the next few of the other side, or -1.
int findAhead(const std::vector<quint64>& lines, size_t from, quint64 line)
{
    const size_t end = std::min(lines.size(), from + kLookAhead);
    for (size_t i = from; i < end; ++i)
        if (lines[i] == line)
            return int(i);
    return -1;
}

} // namespace

Difference between(const std::vector<quint64>& ours, const std::vector<quint64>& theirs)
{
    // Side by side: alike lines pair off; a line out of step is set aside, unless it turns up a
    // little further on the other side, where the lines before it are set aside instead.
    std::vector<int> oursAside;
    std::vector<int> theirsAside;
    size_t i = 0;
    size_t j = 0;
    while (i < ours.size() && j < theirs.size()) {
        if (ours[i] == theirs[j]) {
            ++i;
            ++j;
            continue;
        }
        const int inTheirs = findAhead(theirs, j + 1, ours[i]);
        const int inOurs = findAhead(ours, i + 1, theirs[j]);
        if (inTheirs >= 0 && (inOurs < 0 || size_t(inTheirs) - j <= size_t(inOurs) - i)) {
            for (; j < size_t(inTheirs); ++j)
                theirsAside.push_back(int(j));
        } else if (inOurs >= 0) {
            for (; i < size_t(inOurs); ++i)
                oursAside.push_back(int(i));
        } else {
            oursAside.push_back(int(i++));
            theirsAside.push_back(int(j++));
        }
    }
    for (; i < ours.size(); ++i)
        oursAside.push_back(int(i));
    for (; j < theirs.size(); ++j)
        theirsAside.push_back(int(j));

    // Lines set aside on both sides alike (moved, or out of step too long) pair off too.
    Difference out;
    QHash<quint64, int> unpaired;
    unpaired.reserve(qsizetype(oursAside.size()));
    for (const int row : oursAside)
        ++unpaired[ours[size_t(row)]];
    QHash<quint64, int> pairedOfOurs; // how many of each hash of ours were paired
    for (const int row : theirsAside) {
        auto it = unpaired.find(theirs[size_t(row)]);
        if (it != unpaired.end() && it.value() > 0) {
            --it.value();
            ++pairedOfOurs[theirs[size_t(row)]];
        } else {
            out.theirsOnly.push_back(row);
        }
    }
    for (const int row : oursAside) {
        auto it = pairedOfOurs.find(ours[size_t(row)]);
        if (it != pairedOfOurs.end() && it.value() > 0)
            --it.value();
        else
            out.oursOnly.push_back(row);
    }
    return out;
}

} // namespace linediff
