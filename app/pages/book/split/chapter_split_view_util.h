/*
 * Label, separator and focus helpers for the dialog's widgets, where a text colour travels through
 * a modified copy of the label's own palette, so its other colour roles keep their values.
 */
#pragma once

// Small pieces every view of the split dialog draws with.

#include "utils/theme_util.h"
#include "widget/separator_line.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace chapter_split_view {

inline QLabel *textLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

inline void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

inline QWidget *separator(QWidget *parent)
{
    return separatorLine(parent);
}

inline void clearFocus()
{
    // focusWidget() is null while no widget has keyboard focus, hence the guard.
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
}

} // namespace chapter_split_view
