#include "pages/circle/kit/circle_clear_scroll_list.h"

#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

CircleClearScrollList circleClearScrollList(const QMargins &margins, int spacing)
{
    CircleClearScrollList made;
    made.scroll = new QScrollArea;
    made.scroll->setFrameShape(QFrame::NoFrame);
    made.scroll->setWidgetResizable(true);
    made.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette transparent = made.scroll->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    made.scroll->setPalette(transparent);
    made.list = new QWidget;
    made.list->setPalette(transparent);
    made.rows = new QVBoxLayout(made.list);
    made.rows->setContentsMargins(margins);
    made.rows->setSpacing(spacing);
    return made;
}
