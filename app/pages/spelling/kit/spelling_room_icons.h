#pragma once

// The small line icons of the rooms tab, drawn with the painter in one colour so that a
// card of many icons costs no picture loading and tints freely.

#include <QColor>
#include <QRectF>

class QPainter;

enum class SpellingIcon {
    numbers,
    clock,
    flag,
    playCircle,
    logIn,
    hourglass,
    block,
    question,
    tag,
    lock,
    devices,
    group,
    premium,
    add,
    search,
    shuffle,
    history,
    rules,
    settings,
    refresh,
    more,
    close,
};

namespace spelling_icons {

// Draws `icon` into `box` (a square works best) with strokes of `color`.
void paint(QPainter &p, const QRectF &box, SpellingIcon icon, const QColor &color);

} // namespace spelling_icons
