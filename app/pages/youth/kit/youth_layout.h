#pragma once

// The boxes every youth screen lays its parts out in: a column or a row set in `owner`,
// `margins` inside its edges and `spacing` between its items (none of either by default).

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>

inline QVBoxLayout *youthColumn(QWidget *owner, QMargins margins = {}, int spacing = 0)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

inline QHBoxLayout *youthRow(QWidget *owner, QMargins margins = {}, int spacing = 0)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    return row;
}
