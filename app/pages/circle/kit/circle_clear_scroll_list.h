#pragma once

// The see-through scrolling list of a community dialog: a scroll area without a frame or
// a horizontal bar and a list widget for it, both on the dialog's own background. The
// caller fills `rows` and then puts `list` into `scroll`.

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

struct CircleClearScrollList {
    QScrollArea *scroll = nullptr;
    QWidget *list = nullptr;
    // The list's layout: `margins` inside, rows `spacing` apart.
    QVBoxLayout *rows = nullptr;
};

CircleClearScrollList circleClearScrollList(const QMargins &margins, int spacing);
