#pragma once

// Where a bullet comment runs: chat bubbles take lanes from 158 px down (as many as
// 0.42 of the window's height allows, 40 px apart), entry notices the one line at 86 px;
// each slides from the right edge until it is fully past the left one, an entry in 5 s,
// chat in 7.6 s divided by the bubble's speed.

#include <QtGlobal>

namespace spelling_danmaku_motion {

constexpr double kLaneHeight = 40;
constexpr double kTop = 86;
constexpr double kChatBase = 72;
constexpr qint64 kEntryMs = 5000;
constexpr double kChatMs = 7600;
constexpr double kTravel = 460;

qint64 durationMs(bool isEntry, double speed);
int lanes(double height, bool isEntry);
double topOffset(int laneNumber, double height, bool isEntry);
// `t` from 0 to 1 over the duration.
double leftOffset(double width, double t);

} // namespace spelling_danmaku_motion
