#pragma once
#include <QtGlobal>
#include <vector>

// Which lines of two versions of the data file differ, told by a hash of each line's fields: the
// lines both hold alike (as often on both) are paired and left out, the rest is what only one of
// them holds. Versions of one vault mostly hold their lines in the same order, so they are walked
// side by side, and only what is out of step is looked up; a version in another order costs a
// lookup of every line, and gives the same result.
namespace linediff {

struct Difference {
    std::vector<int> oursOnly;   // rows of ours that theirs does not hold alike, in order
    std::vector<int> theirsOnly; // rows of theirs that ours does not hold alike, in order
    bool none() const { return oursOnly.empty() && theirsOnly.empty(); }
};

// ours and theirs: each line's hash. Lines of equal hash count as alike.
Difference between(const std::vector<quint64>& ours, const std::vector<quint64>& theirs);

} // namespace linediff
