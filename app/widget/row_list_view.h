#pragma once

// The plain list view under the side bar's painted row lists (characters, foreshadows,
// mind maps and their trash): no frame, no selection, pixel scrolling, no horizontal
// scroll bar, transparent, hover tracked, and the viewport's events handed to the owner
// (which paints hover and answers tool tips). Rows of one height may say so: the view
// then lays them out without asking each one.

#include <QListView>

namespace row_list_view {

QListView *create(QWidget *parent, const QString &objectName, QObject *viewportEventFilter, bool uniformRowHeights);

} // namespace row_list_view
