#pragma once

// The plain list view under the side bar's painted row lists (characters, foreshadows,
// mind maps and their trash): no frame, no selection, pixel scrolling, no horizontal
// scroll bar, transparent, hover tracked, and the viewport's events handed to the owner
// (which paints hover and answers tool tips). Rows of one height may say so: the view
// then lays them out without asking each one.

#include <QColor>
#include <QListView>

#include <functional>

namespace row_list_view {

QListView *create(QWidget *parent, const QString &objectName, QObject *viewportEventFilter, bool uniformRowHeights);

// The owner's share of the viewport's events: a released button is handed to `onRelease`
// (where, which button) and taken; a move or the pointer leaving repaints the hover.
// True when the event was taken.
bool filterViewportEvent(QListView *list, QObject *watched, QEvent *event,
                         const std::function<void(QPoint viewportPos, Qt::MouseButton button)> &onRelease);

// The small still ring these lists show, centred, while their first load runs; its colour
// is asked at each paint, so it follows the appearance.
QWidget *createLoadingRing(QWidget *parent, std::function<QColor()> colour);

} // namespace row_list_view
