#include "entity/replay/replay_entities.h"

#include <stdexcept>

const ReplayFrame &ReplayDocument::seek(int target)
{
    if (target < 0 || target > edits.size())
        throw std::out_of_range("回放位置超出范围: " + std::to_string(target) + " / " + std::to_string(edits.size()));
    // Each frame is built before the position moves: a step that cannot be applied
    // leaves the document where the last good step put it.
    while (position < target) {
        current = edits.at(position).apply(current);
        ++position;
    }
    while (position > target) {
        const qint64 previousTime = position >= 2 ? edits.at(position - 2).time : baseline.time;
        current = edits.at(position - 1).apply(current, true, previousTime);
        --position;
    }
    return current;
}
