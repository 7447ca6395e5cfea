#pragma once

// The see-through scrolling area of a community dialog: no frame, no horizontal bar, on
// the dialog's own background. Where the viewport is cleared as well, nothing of the
// area itself is painted.

#include <QMargins>

class QScrollArea;
class QVBoxLayout;
class QWidget;

// The scroll area alone, for a caller that puts its own widget into it.
QScrollArea *circleClearScroll(bool clearViewport = true);

// The scroll area with a list widget for it on the same background. The caller fills
// `rows` and then puts `list` into `scroll`.
struct CircleClearScrollList {
    QScrollArea *scroll = nullptr;
    QWidget *list = nullptr;
    // The list's layout: `margins` inside, rows `spacing` apart.
    QVBoxLayout *rows = nullptr;
};

CircleClearScrollList circleClearScrollList(const QMargins &margins, int spacing, bool clearViewport = false);
