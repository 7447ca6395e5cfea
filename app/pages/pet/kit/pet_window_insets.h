#pragma once

// What a panel placed inside the courtyard dialog needs of the window: its logical size,
// the insets of the dialog's box (or, with no box, the window's own safe area) and the
// height an on-screen keyboard takes at the bottom (none on the desktop).

#include <QMarginsF>
#include <QSizeF>

class QWidget;

struct PetWindowInsets {
    QSizeF size;
    QMarginsF insets;
    double keyboard = 0;

    // For a widget inside the main window.
    static PetWindowInsets of(const QWidget *context);
};
