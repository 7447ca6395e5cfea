#pragma once

// The one-pixel rule dialogs draw under their header, in the theme's separator colour.

#include "utils/theme_util.h"

#include <QPalette>
#include <QWidget>

inline QWidget *separatorLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
    line->setPalette(palette);
    return line;
}
