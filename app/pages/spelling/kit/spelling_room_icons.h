#pragma once

// The small line icons of the rooms tab, drawn with the painter in one colour so that a
// card of many icons costs no picture loading and tints freely.

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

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
// Sets up a button that is only a drawn icon: its object name, what assistive technology
// hears, the pointing hand and its fixed size.
void setUpButton(QWidget *button, const QString &name, const QString &accessibleName, QSize size);

} // namespace spelling_icons
