#pragma once

// Keeping the reader's place in a list whose rows above the visible region change: the
// visible keyed rows are remembered after each layout (anchors); after a change the
// scroll position moves so that the first usable anchor stands where it stood.

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

template<typename T>
struct CircleListAnchor {
    T key;
    // The row's leading edge minus the segment's scroll offset when captured: its
    // distance from the top of the visible region (negative when it began above it).
    double offset = 0;
    bool operator==(const CircleListAnchor &) const = default;
};

// The candidates whose first index differs between the two orders (-1 when absent): moved,
// added or removed. A candidate absent from both, or at the same index, is not relocated.
template<typename T>
QSet<T> circleListRelocatedItems(const QSet<T> &candidates, const QList<T> &currentItems, const QList<T> &previousItems)
{
    QSet<T> relocated;
    for (const T &candidate : candidates)
        if (currentItems.indexOf(candidate) != previousItems.indexOf(candidate)) relocated.insert(candidate);
    return relocated;
}

// How far to move the scroll offset so that the first usable anchor (not relocated,
// still laid out, finite) begins where it did; none for half a pixel or less.
template<typename T>
std::optional<double> circleListAnchorCorrection(const QList<CircleListAnchor<T>> &anchors, const QSet<T> &relocated,
                                                 const QHash<T, double> &currentOffsets, double scrollOffset)
{
    if (!std::isfinite(scrollOffset)) return std::nullopt;
    for (const CircleListAnchor<T> &anchor : anchors) {
        if (relocated.contains(anchor.key)) continue;
        const auto it = currentOffsets.constFind(anchor.key);
        if (it == currentOffsets.constEnd()) continue;
        if (!std::isfinite(*it) || !std::isfinite(anchor.offset)) continue;
        const double target = std::max(0.0, *it - anchor.offset);
        const double correction = target - scrollOffset;
        if (std::abs(correction) > 0.5) return correction;
        return std::nullopt;
    }
    return std::nullopt;
}

// When every anchored row was removed or relocated while rows remain: the scroll offset
// where the first of them began (never below 0), so what followed moves up into view.
template<typename T>
std::optional<double> circleListRemovedAnchorOffset(const QList<CircleListAnchor<T>> &anchors, const QSet<T> &relocated,
                                                    const QList<T> &currentItems, double scrollOffset)
{
    if (anchors.isEmpty() || !std::isfinite(scrollOffset)) return std::nullopt;
    QSet<T> remaining;
    for (const T &item : currentItems)
        if (!relocated.contains(item)) remaining.insert(item);
    if (remaining.isEmpty()) return std::nullopt;
    for (const CircleListAnchor<T> &anchor : anchors)
        if (remaining.contains(anchor.key)) return std::nullopt;
    const double value = scrollOffset + anchors.front().offset;
    if (!std::isfinite(value)) return std::nullopt;
    return std::max(0.0, value);
}
