#pragma once

// The boxes the community's screens lay their parts out in: a column or a row set in
// `owner` (none: the caller adds it to another layout), `margins` inside its edges and
// `spacing` between its items.

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>

inline QVBoxLayout *circleColumn(QWidget *owner, QMargins margins, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

inline QHBoxLayout *circleRow(QWidget *owner, QMargins margins, int spacing)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    return row;
}
