#pragma once

// The vertical scroll area of the rooms' dialogs: no frame and no fill of its own, so the
// dialog's paper shows through, its content following its width.

#include <QFrame>
#include <QScrollArea>
#include <QString>

inline QScrollArea *roomTransparentScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}
