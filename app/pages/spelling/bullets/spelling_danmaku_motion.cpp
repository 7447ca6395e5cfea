/*
 * Stateless arithmetic for a bullet's path: how long it lives, which lane it takes and where it
 * stands at a given progress.
 */
#include "pages/spelling/bullets/spelling_danmaku_motion.h"

#include <algorithm>
#include <cmath>

namespace spelling_danmaku_motion {

qint64 durationMs(bool isEntry, double speed)
{
    if (isEntry) return kEntryMs;
    const double s = speed > 0 ? speed : 1.0;
    return qint64(std::llround(kChatMs / s));
}

int lanes(double height, bool isEntry)
{
    const double base = isEntry ? 0 : kChatBase;
    // A chat window 800 px high gives (336 - 72) / 40 = 6.6, so 6 lanes.
    return std::max(1, int(std::floor(std::max(kLaneHeight, 0.42 * height - base) / kLaneHeight)));
}

double topOffset(int laneNumber, double height, bool isEntry)
{
    const double base = isEntry ? 0 : kChatBase;
    const int count = lanes(height, isEntry);
    // The second modulo keeps negative numbers in range: -1 of 6 becomes 5.
    const int lane = ((laneNumber % count) + count) % count;
    return base + kTop + kLaneHeight * lane;
}

double leftOffset(double width, double t)
{
    return width - (width + std::min(width, kTravel)) * std::clamp(t, 0.0, 1.0);
}

} // namespace spelling_danmaku_motion
