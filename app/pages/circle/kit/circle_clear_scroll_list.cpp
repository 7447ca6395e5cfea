/*
 * Builds the scroll area without a parent, so the caller owns it until it is placed in a layout or
 * given one.
 */
#include "pages/circle/kit/circle_clear_scroll_list.h"

#include <QPalette>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QScrollArea *circleClearScroll(bool clearViewport)
{
    auto *scroll = new QScrollArea;
    QPalette transparent = scroll->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    scroll->setPalette(transparent);
    // The viewport is a widget of its own that may fill its background, so this is switched off
    // separately from the palette.
    if (clearViewport) scroll->viewport()->setAutoFillBackground(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

CircleClearScrollList circleClearScrollList(const QMargins &margins, int spacing, bool clearViewport)
{
    CircleClearScrollList made;
    made.scroll = circleClearScroll(clearViewport);
    made.list = new QWidget;
    // The list takes over the transparent window colour, so it does not cover the dialog's
    // background with its own.
    made.list->setPalette(made.scroll->palette());
    made.rows = new QVBoxLayout(made.list);
    made.rows->setContentsMargins(margins);
    made.rows->setSpacing(spacing);
    return made;
}
