#pragma once

// How much the user's text scale enlarges the program's text: a p-pixel font is drawn at
// p × factor. Qt draws pixel-sized fonts as asked and the desktop hands no text scale of
// its own to a Qt Widgets program, so this is the program's own setting, 1 unless set.
// Screens whose layout changes with large text (rows that stack, dialogs that narrow)
// read it.

class TextScale {
public:
    static double factor();
    // A factor of 0 or less is taken as 1.
    static void setFactor(double factor);
    static double scaled(double pixels) { return pixels * factor(); }
};
