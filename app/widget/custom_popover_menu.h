#pragma once

// The small floating menu opened from "more" buttons, right clicks and "add" buttons:
// a card of one-line rows hanging below an anchor (or at a point the caller computes),
// kept inside the window, closed by choosing a row or clicking elsewhere. Choosing a row
// closes the menu first; the row's action runs once it has closed.

#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

struct CustomPopoverMenuItem {
    QString title;
    std::optional<QColor> color{}; // icon and title; default the theme's title colour
    QString icon{};                // SVG asset path ("assets/svgs/sort.svg")
    std::function<void()> onTap{};
    std::optional<bool> toggled{};
};

class CustomPopoverMenu {
public:
    QList<CustomPopoverMenuItem> items;
    // The element the menu hangs from (none: the target offset decides alone).
    QPointer<QWidget> anchorContext{};
    // Preferred over anchorContext for measuring titles; plays no part in placement.
    QPointer<QWidget> anchorElement{};
    // From the anchor's top-left (window coordinates) and size to the opening point.
    std::function<QPoint(QPoint anchorPos, QSize anchorSize)> targetOffset{};
    double itemHeight = 34;
    double width = 95;
    bool autoWidth = false;

    static constexpr int kItemHeight = 34;
    static constexpr int kMinWidth = 85;
    static constexpr int kOuterMargin = 20;
    static constexpr double kInnerPadding = 8.5;

    DialogHandle show() const;
    // A context menu sized to its titles, opening at a point of the window (a right click).
    static DialogHandle showAtPoint(QList<CustomPopoverMenuItem> items, QWidget *anchor, QPoint windowPos);

    // The card's width for these items (see the row layout).
    int resolvedWidth() const;
    // The placement the menu hands to the dialog layer.
    QPoint adjustTarget(QPoint anchorPos, QSize anchorSize) const;
    // The card's height: items × 34 + 17.
    int cardHeight() const { return int(items.size()) * kItemHeight + int(2 * kInnerPadding); }
};
