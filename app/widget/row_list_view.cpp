#include "widget/row_list_view.h"

namespace row_list_view {

QListView *create(QWidget *parent, const QString &objectName, QObject *viewportEventFilter, bool uniformRowHeights)
{
    auto *list = new QListView(parent);
    list->setObjectName(objectName);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(uniformRowHeights);
    // Rows of varying height are laid out in batches, so a long list shows at once.
    if (!uniformRowHeights) list->setLayoutMode(QListView::Batched);
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    if (viewportEventFilter) list->viewport()->installEventFilter(viewportEventFilter);
    return list;
}

} // namespace row_list_view
